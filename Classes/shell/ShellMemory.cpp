#include "shell/ShellMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

#include "core/MainQueue.h"
#include "core/Worker.h"
#include "graphics/DrawingMemory.h"

namespace shell {

namespace {

std::function<void()>& returner() {
    static std::function<void()> fn;
    return fn;
}

bool& returnPosted() {
    static bool posted = false;
    return posted;
}

// Hands the free pages back on a worker: the trim walks the heap and gives
// each free run of pages to the kernel (madvise, TLB flushes), which would
// otherwise stall the frame of the next screen's first draw.
void returnFreedMemoryOffMain() {
    std::function<void()> fn = returner();
    if (!fn) {
#if defined(__GLIBC__)
        fn = [] { (void)malloc_trim(0); };
#else
        return;
#endif
    }
    (void)core::runInBackground(std::move(fn), "memory-return");
}

}  // namespace

void returnFreedMemorySoon() {
    if (returnPosted()) return;
    returnPosted() = core::MainQueue::shared().postUnowned([] {
        returnPosted() = false;
        // The store of drawings' free pixels is filled by the views that
        // went with the screen; the next screen draws little against what
        // it keeps.
        gfx::releaseReusedPixels();
        returnFreedMemoryOffMain();
    });
}

void setFreedMemoryReturner(std::function<void()> fn) { returner() = std::move(fn); }

AllocatorThresholds raiseAllocatorThresholds(std::function<int(int option, int value)> setOption) {
    AllocatorThresholds out;
#if defined(__GLIBC__)
    if (!setOption) setOption = [](int option, int value) { return mallopt(option, value); };
    if (setOption(M_MMAP_THRESHOLD, int(kShellMmapThreshold)) != 0) {
        out.mmapThreshold = kShellMmapThreshold;
    } else if (setOption(M_MMAP_THRESHOLD, int(kShellMmapThresholdFallback)) != 0) {
        out.mmapThreshold = kShellMmapThresholdFallback;
    }
    if (setOption(M_TRIM_THRESHOLD, int(kShellTrimThreshold)) != 0) out.trimThreshold = kShellTrimThreshold;
    if (setOption(M_ARENA_MAX, kShellArenaMax) != 0) out.arenaMax = kShellArenaMax;
#else
    (void)setOption;
#endif
    return out;
}

}  // namespace shell
