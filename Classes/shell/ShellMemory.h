// The allocator's thresholds for this program. Posts are translated and laid
// out in several steps, each making a text of the post's size and freeing the
// one before; with glibc's defaults such blocks are mapped afresh and handed
// back to the kernel on every step, and re-faulting the pages costs more than
// the work. Called once at start, before the first window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace shell {

inline constexpr size_t kShellMmapThreshold = size_t(256) << 20;
inline constexpr size_t kShellTrimThreshold = size_t(256) << 20;
// The largest mmap threshold older glibc versions accept on 64-bit systems.
inline constexpr size_t kShellMmapThresholdFallback = size_t(32) << 20;

// The most malloc arenas the threads share. With glibc's default (eight per
// core) every thread that allocates much (downloads, decodes, reading and
// laying out a page) gets an arena of its own, and what it freed stays with
// that arena, unused by the others. The decodes' largest blocks (a
// progressive JPEG's coefficients) do not come from the arenas at all (the
// graphics module maps them and gives them back); for the rest two arenas
// keep the memory shared, while the threads that read and lay out a page of
// large posts do not all wait on one arena's lock.
inline constexpr int kShellArenaMax = 2;

struct AllocatorThresholds {
    size_t mmapThreshold = 0;  // 0: left at the allocator's default
    size_t trimThreshold = 0;
    int arenaMax = 0;
};

// Sets the thresholds and the arena cap through glibc's mallopt and answers
// what was accepted;
// does nothing (and answers zeros) on other C libraries. `setOption` replaces
// mallopt (tests): it gets the option and the value and answers non-zero when
// the value was taken.
AllocatorThresholds raiseAllocatorThresholds(std::function<int(int option, int value)> setOption = {});

// With the thresholds raised, what a screen freed stays with the process:
// after a screen that held much (a thread page read far) is let go, the
// allocator's free pages are handed back to the system once, by a worker
// started in a later turn of the main queue (when the screen's views and
// cells are gone too), so that no frame waits for it. Calls in the same turn
// make one return. The drawings shared among equal labels (but for the
// latest sharedDrawingsKeptOnLeave() bytes of them) and the free pixels kept
// for views' drawings are let go in that turn as well (views still shown
// keep their own). Main thread only.
void returnFreedMemorySoon();
// What the shared drawings keep when a screen goes: about a screen's labels
// (a sixth of the screen's pixels), met again when the same place is opened
// again.
int64_t sharedDrawingsKeptOnLeave();
// Replaces what hands the free pages back (glibc's malloc_trim): tests count
// the returns. It runs on the worker. An empty function restores it.
void setFreedMemoryReturner(std::function<void()> returner);

}  // namespace shell
