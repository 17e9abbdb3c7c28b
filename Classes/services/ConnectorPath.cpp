/*
 * Builds the address of a forum's script from settings that come from outside. scriptURL asks
 * folder and scriptName for its two parts, and both rely on segmentOr, which keeps a value that
 * isSafeSegment accepts and otherwise takes the default. A refused value also goes to reportOnce,
 * whose set of reported values is shared by all threads under a mutex.
 */
#include "services/ConnectorPath.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "core/Text.h"

namespace {

bool isSegmentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// The value as it may go into a log line: printable ASCII, everything else
// as \xNN, cut after 64 bytes.
std::string printable(std::string_view value) {
    constexpr size_t kMax = 64;
    std::string out;
    for (size_t i = 0; i < value.size() && i < kMax; ++i) {
        // The unsigned cast matters for bytes from 0x80 up: where char is signed, 0xE9 would widen
        // to a negative int and print as ffffffe9 instead of e9.
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (value.size() > kMax) out += "...";
    return out;
}

// Reports a refused value once per kind and value (a bounded number of them).
void reportOnce(std::string_view what, std::string_view value, std::string_view fallback) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    constexpr size_t kMaxRemembered = 256;
    std::string key(what);
    key += '\n';
    key.append(value);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (reported.count(key)) return;
        // Once 256 values are remembered, new ones go unreported, which bounds both the memory and
        // the log.
        if (reported.size() >= kMaxRemembered) return;
        reported.insert(std::move(key));
    }
    const std::string line = "zubrik: ignoring the " + std::string(what) + " \"" + printable(value) +
                             "\" (not one plain path segment); using \"" + std::string(fallback) + "\"\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

namespace ConnectorPath {

bool isSafeSegment(std::string_view segment) {
    // Both dot names pass the character test below, yet in a path they mean the current and the
    // parent folder, so they are refused by name.
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment)
        if (!isSegmentChar(c)) return false;
    return true;
}

std::string segmentOr(std::string_view value, std::string_view fallback, std::string_view what) {
    if (value.empty()) return std::string(fallback);
    if (isSafeSegment(value)) return std::string(value);
    reportOnce(what, value, fallback);
    return std::string(fallback);
}

std::string folder(std::string_view setting) { return segmentOr(setting, kDefaultFolder, "connector folder"); }

std::string scriptName(std::string_view base, std::string_view extensionSetting) {
    if (core::text::containsIgnoringCase(extensionSetting, "none")) return std::string(base);
    return std::string(base) + "." + segmentOr(extensionSetting, kDefaultExtension, "connector extension");
}

std::optional<std::string> scriptURL(std::string_view forumURL, std::string_view folderSetting,
                                     std::string_view extensionSetting, std::string_view base) {
    if (forumURL.empty()) return std::nullopt;
    // Nothing is put between forumURL and the folder, so forumURL must already end in a slash.
    // With both settings empty and base "upload" the result is forumURL + "plexo/upload.php".
    return std::string(forumURL) + folder(folderSetting) + "/" + scriptName(base, extensionSetting);
}

}  // namespace ConnectorPath
