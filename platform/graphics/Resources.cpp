#include "graphics/Resources.h"

#include "core/Files.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#ifndef ZB_RESOURCE_DIR_DEFAULT
// The last resort of defaultRoot(), unless the build defines another value.
#define ZB_RESOURCE_DIR_DEFAULT ""
#endif

namespace fs = std::filesystem;

namespace gfx {

namespace {

// Guards both settings below. As a function-local static it is also ready for callers that run
// during static initialisation.
std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}
std::string& rootSetting() {
    static std::string s;
    return s;
}
std::string& documentsSetting() {
    static std::string s;
    return s;
}
std::atomic<double> gScreenScale{1.0};

std::string defaultRoot() {
    // The environment variable wins, and an empty one counts as unset.
    if (const char* env = std::getenv("ZB_RESOURCE_DIR"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        // Looks beside the executable and in three folders above: for /opt/app/build/bin/prog it
        // tries "resources" in /opt/app/build/bin, /opt/app/build, /opt/app and /opt.
        for (int up = 0; up < 4 && !dir.empty(); ++up) {
            fs::path cand = dir / "resources";
            if (fs::is_directory(cand, ec)) return cand.string();
            dir = dir.parent_path();
        }
    }
    return ZB_RESOURCE_DIR_DEFAULT;
}

std::string defaultDocuments() {
    std::string data = core::Paths::data();
    return data.empty() ? std::string() : data + "/Documents";
}

core::Error escapeError(std::string_view what) {
    return core::Error(resourceerr::kDomain, resourceerr::Escape, "path leaves its folder: " + std::string(what));
}

// The real path of `p`: its deepest existing ancestor resolved with links, the
// rest appended as written (the rest was checked to hold no "..").
fs::path realPath(const fs::path& p) {
    std::error_code ec;
    fs::path existing = p;
    fs::path rest;
    // symlink_status does not follow links, so a dangling link counts as existing. canonical()
    // then fails on it and the result is an empty path, which callers treat as an error.
    while (!existing.empty() && !fs::exists(fs::symlink_status(existing, ec))) {
        // Collects the missing tail from the back: for /res/new/a.png with only /res present,
        // `rest` becomes "a.png" and then "new/a.png".
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        if (existing == existing.parent_path()) break;
        existing = existing.parent_path();
    }
    fs::path canon = fs::canonical(existing, ec);
    if (ec) return {};
    return rest.empty() ? canon : canon / rest;
}

}  // namespace

void Resources::setRoot(std::string folder) {
    std::lock_guard<std::mutex> lock(folderMutex());
    rootSetting() = std::move(folder);
}

std::string Resources::root() {
    std::lock_guard<std::mutex> lock(folderMutex());
    // The default is searched for once and remembered, so later changes of the environment have no
    // effect. Setting an empty root makes the next call search again.
    if (rootSetting().empty()) rootSetting() = defaultRoot();
    return rootSetting();
}

void Resources::setDocumentsFolder(std::string folder) {
    std::lock_guard<std::mutex> lock(folderMutex());
    documentsSetting() = std::move(folder);
}

std::string Resources::documentsFolder() {
    std::lock_guard<std::mutex> lock(folderMutex());
    // Not remembered: the data folder may be moved (tests point it elsewhere).
    return documentsSetting().empty() ? defaultDocuments() : documentsSetting();
}

// Returns the real path of `relative` inside `folder`. The file itself need not exist, so callers
// still have to handle a failed open.
core::Result<std::string> Resources::resolveInside(const std::string& folder, std::string_view relative) {
    if (folder.empty()) return core::Error(resourceerr::kDomain, resourceerr::NoFolder, "no folder set");
    if (relative.empty()) return core::Error(resourceerr::kDomain, resourceerr::BadAddress, "empty path");
    // System calls end a path at the first NUL, so the path opened would differ from the one
    // checked.
    if (relative.find('\0') != std::string_view::npos)
        return core::Error(resourceerr::kDomain, resourceerr::BadAddress, "NUL in path");
    if (relative.front() == '/') return escapeError(relative);
    // Every component is checked as written: ".." is refused even where it
    // would stay inside.
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        // Only a whole component counts, so a name such as "a..b" is allowed.
        if (part == "..") return escapeError(relative);
        start = end + 1;
    }
    fs::path base = realPath(fs::path(folder));
    if (base.empty())
        return core::Error(resourceerr::kDomain, resourceerr::NoFolder, "folder does not exist: " + folder);
    // Drops "." components and doubled slashes, so "." comes out as the folder itself, which the
    // last check refuses.
    fs::path joined = (base / fs::path(std::string(relative))).lexically_normal();
    fs::path real = realPath(joined);
    if (real.empty()) return escapeError(relative);
    // Inside means: the folder itself is a prefix of the real path, component by component.
    auto b = base.begin(), r = real.begin();
    for (; b != base.end(); ++b, ++r) {
        // Comparing components and not characters keeps /res from matching /resources/a.png.
        if (r == real.end() || *b != *r) return escapeError(relative);
    }
    if (r == real.end()) return escapeError(relative);  // the folder itself is no file inside it
    return real.string();
}

core::Result<std::string> Resources::resolve(std::string_view address) {
    static constexpr std::string_view kBundle = "bundle://", kDocs = "documents://";
    if (address.substr(0, kBundle.size()) == kBundle) return resolveInside(root(), address.substr(kBundle.size()));
    if (address.substr(0, kDocs.size()) == kDocs)
        return resolveInside(documentsFolder(), address.substr(kDocs.size()));
    return core::Error(resourceerr::kDomain, resourceerr::BadAddress,
                       "not a bundle:// or documents:// address: " + std::string(address));
}

double screenScale() { return gScreenScale.load(); }

void setScreenScale(double scale) {
    // Other values, NaN included, are ignored and the previous scale stays, so screenScale() is
    // always above 0 and below 16.
    if (scale > 0 && scale < 16) gScreenScale.store(scale);
}

}  // namespace gfx
