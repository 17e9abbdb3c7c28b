// The allocator set up as the program sets it at start (shell/ShellMemory.h):
// a benchmark program that includes this header runs with the program's
// thresholds and arena cap, taken before main and before any thread starts.
#pragma once

#include "shell/ShellMemory.h"

namespace bench {

inline const bool kAllocatorAsTheProgram = [] {
    (void)shell::raiseAllocatorThresholds();
    return true;
}();

}  // namespace bench
