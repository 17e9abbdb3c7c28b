// Helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh temporary directory, removed (with everything in it) when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The source tree's root (tests read fixtures from it).
std::string sourceDir();
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes a whole file (binary); false when it cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);

// The build folder: ZB_BUILD_DIR (CTest sets it), else the nearest folder
// above the running test program that holds CMakeCache.txt.
std::string buildDir();

// How a program run ended and what it printed.
struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit (a signal)
    std::string out, err;
};
// Runs `exe` with the arguments, each passed as it is, and `input` on its
// standard input.
ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& input = "");

}  // namespace testsupport
