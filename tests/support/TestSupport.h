// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

// Compares text with an expected file, `path` relative to the source tree
// (e.g. "tests/platform/ui/expected/alert.txt"); on a difference the failure
// shows the first lines that differ. With ZB_REBASELINE=1 in the environment
// the file is (re)written with `actual` instead and the check passes.
//     EXPECT_TRUE(testsupport::matchesExpectedFile(dump, "tests/…/x.txt"));
::testing::AssertionResult matchesExpectedFile(const std::string& actual, const std::string& path);

}  // namespace testsupport
