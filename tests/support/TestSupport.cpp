/*
 * Helpers for the tests: temporary folders, comparison with expected files, file access, running a
 * program, and temporary changes to the environment. runProgram() builds on the others, passing
 * input and output through files in a TempDir and quoting the command for the shell.
 * TempFoldersEnvironment keeps one TempDir as the root of the program's paths from SetUp() to
 * TearDown().
 */
#include "support/TestSupport.h"

#include <sys/wait.h>
#include "core/Files.h"
#include "core/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zbtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string sourceDir() {
    const char* s = std::getenv("ZB_SOURCE_DIR");
    return s ? s : ZB_SOURCE_DIR_DEFAULT;
}

namespace {

// The newlines are dropped, so "a" and "a\n" give the same single line; matchesExpectedFile()
// handles that case separately.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

::testing::AssertionResult matchesExpectedFile(const std::string& actual, const std::string& path) {
    std::string full = sourceDir() + "/" + path;
    const char* rebaseline = std::getenv("ZB_REBASELINE");
    if (rebaseline && std::string(rebaseline) == "1") {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << actual;
        // Closing first flushes the buffer, so a late write error shows in the check that follows.
        out.close();
        if (!out) return ::testing::AssertionFailure() << "could not write " << full;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    // Checked separately because readFile() returns an empty string for a missing file as well.
    if (!std::filesystem::exists(full)) {
        return ::testing::AssertionFailure() << "no expected file " << path
                                             << " (run with ZB_REBASELINE=1 to write it); the text was:\n"
                                             << actual;
    }
    std::string expected = readFile(full);
    if (expected == actual) return ::testing::AssertionSuccess();
    auto want = splitLines(expected), got = splitLines(actual);
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    auto failure = ::testing::AssertionFailure();
    failure << path << " differs from line " << (i + 1) << " (ZB_REBASELINE=1 rewrites it):\n";
    // Up to six lines from each side, starting at the first difference; the two sides are not
    // realigned after an inserted line.
    for (size_t k = i; k < want.size() && k < i + 6; ++k) failure << "- " << want[k] << "\n";
    for (size_t k = i; k < got.size() && k < i + 6; ++k) failure << "+ " << got[k] << "\n";
    // The texts differ although their split lines agree, as when only one ends with a newline.
    if (want.size() == got.size() && i == want.size()) failure << "(the line ends differ)\n";
    return failure;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Joins the files without separators, in whatever order the directory iteration gives, so it suits
// searching for text rather than comparing. A folder that cannot be opened adds nothing.
std::string readFilesUnder(const std::vector<std::string>& folders) {
    std::string all;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) all += readFile(it->path().string());
    }
    return all;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    // Flushing before the test makes write errors count; a file that could not be opened also
    // gives false.
    return bool(f.flush());
}

std::string buildDir() {
    // An empty variable is treated like an unset one.
    if (const char* b = std::getenv("ZB_BUILD_DIR"); b && *b) return b;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // Climbs from the executable's folder to the nearest one with a CMakeCache.txt: for
    // /b/tests/unit it tries /b/tests, then /b. The root itself is not tried, and an empty string
    // means nothing was found.
    for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return dir.string();
    return {};
}

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    // Inside single quotes only the quote itself is special, so it closes the string, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program to its end through the shell and returns its exit status and both output
// streams. The files are read before `dir` is destroyed, which removes them.
ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& input) {
    TempDir dir;
    ProgramRun run;
    if (!writeFile(dir.file("in"), input)) return run;
    std::string cmd = shellQuoted(exe);
    for (const std::string& a : args) cmd += " " + shellQuoted(a);
    cmd += " <" + shellQuoted(dir.file("in")) + " >" + shellQuoted(dir.file("out")) + " 2>" +
           shellQuoted(dir.file("err"));
    const int rc = std::system(cmd.c_str());
    // The value from std::system is a wait status that must be decoded; -1 stands for a failed
    // call or a shell that did not exit normally.
    run.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.out = readFile(dir.file("out"));
    run.err = readFile(dir.file("err"));
    return run;
}

// Copies the old value before setenv, which may invalidate the pointer from getenv. had_ tells an
// unset variable from one set to an empty string, so the destructor can restore either state.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
        had_ = true;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// The folder has to exist before its path becomes the root.
void TempFoldersEnvironment::SetUp() {
    dir_ = std::make_unique<TempDir>();
    core::Paths::setRoot(dir_->path());
}

void TempFoldersEnvironment::TearDown() {
    // Written now, so that the exit handler finds nothing left to write into
    // the folder that is removed below.
    EXPECT_TRUE(core::Settings::shared().synchronize().ok());
    core::Paths::setRoot("");
    // Removal comes last, after the settings are written and the root is replaced.
    dir_.reset();
}

}  // namespace testsupport
