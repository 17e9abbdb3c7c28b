// An alternate signal stack for the thread that makes one, for its life.
//
// A crash handler installed with SA_ONSTACK (the program's crash capture)
// runs on the alternate stack of the thread that crashed; a thread without
// one cannot run any handler after a stack overflow, and ends without a
// word. Every thread the platform starts (workers of core::detach, the
// settings writer, the network loops) holds one of these in its body:
//
//   std::thread([] {
//       core::ThreadSignalStack stack;   // first thing
//       ...
//   });
//
// The stack is mapped when the object is made and unmapped when it goes; the
// one that was in place before (a sanitizer's) comes back first. Where no
// stack can be mapped, the thread runs as it would without one.
#pragma once

#include <cstddef>

namespace core {

class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    // Whether this thread runs its handlers on this object's stack now.
    bool active() const;

    // Bytes of each stack: room for the crash handler's backtrace.
    static constexpr size_t kBytes = 256 * 1024;

private:
    void* memory_ = nullptr;
    bool installed_ = false;
    // The stack in place before (stack_t, kept as bytes so that this header
    // needs no system header).
    alignas(16) unsigned char previous_[32];
};

}  // namespace core
