// Helpers shared by the tests.
#pragma once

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
// The text as one word for the shell, in single quotes.
std::string shellQuoted(const std::string& s);

}  // namespace testsupport
