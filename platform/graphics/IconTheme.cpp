/*
 * Finds the SVG file of a named icon through an in-memory index of the theme folders. Lookups and
 * the folder list both get the index from iconIndex(), which builds it under a lock on first use.
 * A reload only empties the slot, so the next call reads the environment and the folders again. A
 * built index is not changed afterwards, so callers read it without the lock.
 */
#include "graphics/IconTheme.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace gfx {

namespace {

// The order is the priority, and it outranks the data folders: an Adwaita icon in /usr/share wins
// over a hicolor one in /usr/local/share.
constexpr const char* kIconThemes[] = {"Adwaita", "hicolor"};

struct IconIndex {
    std::vector<std::string> folders;
    // std::less<> lets find() take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> files;  // icon name → SVG file
};

std::mutex& iconIndexMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const IconIndex>& iconIndexSlot() {
    static std::shared_ptr<const IconIndex> index;
    return index;
}

std::vector<std::string> iconDataDirs() {
    std::string dirs = "/usr/local/share:/usr/share";
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("XDG_DATA_DIRS"); env && *env) dirs = env;
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // Empty parts are dropped: "/a::/b" gives "/a" and "/b".
        if (end > start) out.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::shared_ptr<const IconIndex> buildIconIndex() {
    auto index = std::make_shared<IconIndex>();
    std::error_code ec;
    for (const char* theme : kIconThemes) {
        for (const std::string& data : iconDataDirs()) {
            const fs::path scalable = fs::path(data) / "icons" / theme / "scalable";
            if (!fs::is_directory(scalable, ec)) continue;
            index->folders.push_back(scalable.string());
            // Contexts in name order, so that the choice between two files of
            // one name does not depend on the folder's listing order.
            std::map<std::string, fs::path> contexts;
            // With ec, a folder that cannot be opened lists as empty instead of throwing.
            for (const auto& entry : fs::directory_iterator(scalable, ec))
                if (entry.is_directory(ec)) contexts.emplace(entry.path().filename().string(), entry.path());
            for (const auto& [context, folder] : contexts) {
                for (const auto& file : fs::directory_iterator(folder, ec)) {
                    const fs::path& p = file.path();
                    if (p.extension() != ".svg" || !file.is_regular_file(ec)) continue;
                    // The first theme and data folder that has a name keeps it.
                    index->files.emplace(p.stem().string(), p.string());
                }
            }
        }
    }
    return index;
}

std::shared_ptr<const IconIndex> iconIndex() {
    // Held during the build as well, so threads arriving together wait and share one index.
    std::lock_guard lock(iconIndexMutex());
    auto& slot = iconIndexSlot();
    if (!slot) slot = buildIconIndex();
    return slot;
}

}  // namespace

core::Result<std::string> IconTheme::file(std::string_view name) {
    // The length 2 is needed: without it the view would end at the NUL and hold only the slash.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return core::Error(iconerr::kDomain, iconerr::BadName, "not an icon name: " + std::string(name));
    // This pointer keeps the map and the iterator valid even if reload() empties the slot
    // meanwhile.
    auto index = iconIndex();
    auto it = index->files.find(name);
    if (it == index->files.end())
        return core::Error(iconerr::kDomain, iconerr::NotFound,
                           "no icon \"" + std::string(name) + "\" in the icon theme (is adwaita-icon-theme installed?)");
    return it->second;
}

std::vector<std::string> IconTheme::folders() { return iconIndex()->folders; }

void IconTheme::reload() {
    std::lock_guard lock(iconIndexMutex());
    iconIndexSlot().reset();
}

}  // namespace gfx
