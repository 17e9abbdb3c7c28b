#include "shell/ShellMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

#include "core/MainQueue.h"
#include "core/Worker.h"
#include "graphics/DrawingMemory.h"
#include "ui/Device.h"
#include "ui/SharedDrawings.h"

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
        // The drawings shared among equal labels are mostly the screen's
        // (its dates, names and counts), and the store of drawings' free
        // pixels is filled by the views that went with it; the next screen
        // draws little against what they keep. The shared drawings go first
        // but for the latest: their pixels go to the store, then the store
        // lets all go.
        ui::SharedDrawings::shared().keepAtMost(sharedDrawingsKeptOnLeave());
        gfx::releaseReusedPixels();
        returnFreedMemoryOffMain();
    });
}

int64_t sharedDrawingsKeptOnLeave() {
    const auto size = ui::Device::screenSize();
    const double scale = ui::Device::screenScale();
    return int64_t(size.width * scale * size.height * scale * 4 / 6);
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
