#include "support/TestSupport.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zbtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string sourceDir() {
    const char* s = std::getenv("ZB_SOURCE_DIR");
    return s ? s : ZB_SOURCE_DIR_DEFAULT;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return bool(f.flush());
}

std::string buildDir() {
    if (const char* b = std::getenv("ZB_BUILD_DIR"); b && *b) return b;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return dir.string();
    return {};
}

namespace {
// One word for the shell, whatever it holds.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& input) {
    TempDir dir;
    ProgramRun run;
    if (!writeFile(dir.file("in"), input)) return run;
    std::string cmd = shellQuoted(exe);
    for (const std::string& a : args) cmd += " " + shellQuoted(a);
    cmd += " <" + shellQuoted(dir.file("in")) + " >" + shellQuoted(dir.file("out")) + " 2>" +
           shellQuoted(dir.file("err"));
    const int rc = std::system(cmd.c_str());
    run.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.out = readFile(dir.file("out"));
    run.err = readFile(dir.file("err"));
    return run;
}

}  // namespace testsupport
