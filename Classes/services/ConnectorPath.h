// The pieces of a forum's script addresses that come from outside (a
// directory record's connector folder and extension, and what is copied from
// it into the settings): each must be one plain segment of an address path
// before it is joined to the forum's address.
//
// One rule for every caller: ASCII letters, digits, '_', '-' and '.', not
// empty and not "." or "..". A value that breaks it is ignored for the
// default and reported once on the standard error stream.
//
// Free of shared state except the set of values already reported; any
// thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ConnectorPath {

// The connector folder when the forum names none.
inline constexpr const char* kDefaultFolder = "plexo";
// The script extension when the forum names none.
inline constexpr const char* kDefaultExtension = "php";

// True for one plain segment of an address path (the rule above).
bool isSafeSegment(std::string_view segment);

// `value` when it is a safe segment; `fallback` when it is empty, or when it
// is not safe (then `what` and the value are reported, once per value).
std::string segmentOr(std::string_view value, std::string_view fallback, std::string_view what);

// The connector folder from its setting: the setting, or "plexo" when it is
// empty or unsafe.
std::string folder(std::string_view setting);

// The script file `base` ("plexo", "upload") with the extension setting:
// base + ".php" when the setting is empty, `base` alone when it contains
// "none" in any letter case, base + "." + setting for a safe segment, and
// base + ".php" for anything else.
std::string scriptName(std::string_view base, std::string_view extensionSetting);

// forumURL + folder + "/" + script name; nothing for an empty forum URL.
std::optional<std::string> scriptURL(std::string_view forumURL, std::string_view folderSetting,
                                     std::string_view extensionSetting, std::string_view base);

}  // namespace ConnectorPath
