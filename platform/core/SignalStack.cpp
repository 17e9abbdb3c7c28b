/*
 * Maps a block of memory and registers it as the calling thread's alternate signal stack,
 * remembering the stack it displaced. sigaltstack acts on one thread, so the object must be made,
 * asked and destroyed on the same thread.
 */
#include "core/SignalStack.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstring>

namespace core {

static_assert(sizeof(stack_t) <= 32, "the kept stack_t must fit");

ThreadSignalStack::ThreadSignalStack() {
    void* memory = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = memory;
    stack_t mine{};
    mine.ss_sp = memory_;
    mine.ss_size = kBytes;
    mine.ss_flags = 0;
    stack_t previous{};
    // On failure the mapping stays in memory_ with installed_ false, so the destructor only unmaps
    // it.
    if (::sigaltstack(&mine, &previous) != 0) return;
    std::memcpy(previous_, &previous, sizeof previous);
    installed_ = true;
}

ThreadSignalStack::~ThreadSignalStack() {
    if (installed_) {
        stack_t previous{};
        std::memcpy(&previous, previous_, sizeof previous);
        stack_t current{};
        // Only while the stack in place is still this one.
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_) {
            if (previous.ss_flags & SS_DISABLE) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                (void)::sigaltstack(&off, nullptr);
            } else {
                (void)::sigaltstack(&previous, nullptr);
            }
        }
    }
    // Unmapping comes last: a signal arriving while the kernel still pointed here would run its
    // handler on unmapped memory.
    if (memory_) (void)::munmap(memory_, kBytes);
}

bool ThreadSignalStack::active() const {
    if (!installed_) return false;
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_ && !(current.ss_flags & SS_DISABLE);
}

}  // namespace core
