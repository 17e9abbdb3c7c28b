#include "shell/ShellMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shell {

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
#else
    (void)setOption;
#endif
    return out;
}

}  // namespace shell
