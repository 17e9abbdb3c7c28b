// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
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

// Sets an environment variable for the life of the object, then puts back
// what was there (or removes it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// A test program's environment that points the program's folders (settings,
// caches, documents) into a temporary folder, before anything opens the
// settings store, and removes it at the end. Register one per program:
//   ::testing::AddGlobalTestEnvironment(new testsupport::TempFoldersEnvironment);
class TempFoldersEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempDir> dir_;
};

// The source tree's root (tests read fixtures from it).
std::string sourceDir();
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Every file below the folders (missing ones hold none), read whole and
// joined: what a secret must never be found in.
std::string readFilesUnder(const std::vector<std::string>& folders);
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

// Compares text with an expected file, `path` relative to the source tree
// (e.g. "tests/platform/ui/expected/alert.txt"); on a difference the failure
// shows the first lines that differ. With ZB_REBASELINE=1 in the environment
// the file is (re)written with `actual` instead and the check passes.
//     EXPECT_TRUE(testsupport::matchesExpectedFile(dump, "tests/…/x.txt"));
::testing::AssertionResult matchesExpectedFile(const std::string& actual, const std::string& path);
// The text as one word for the shell, in single quotes.
std::string shellQuoted(const std::string& s);

}  // namespace testsupport
