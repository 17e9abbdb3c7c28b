#include "support/TestSupport.h"

#include "core/Files.h"
#include "core/Settings.h"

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

void TempFoldersEnvironment::SetUp() {
    dir_ = std::make_unique<TempDir>();
    core::Paths::setRoot(dir_->path());
}

void TempFoldersEnvironment::TearDown() {
    // Written now, so that the exit handler finds nothing left to write into
    // the folder that is removed below.
    core::Settings::shared().synchronize();
    core::Paths::setRoot("");
    dir_.reset();
}

}  // namespace testsupport
