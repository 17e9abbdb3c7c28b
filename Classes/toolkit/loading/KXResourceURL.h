// "bundle://" and "documents://" addresses: images and files that the
// application ships in its resource folder or keeps in its documents folder.
// An address reaches files inside its folder only.
#pragma once

#include <string>
#include <string_view>

#include "core/Error.h"

// At least 9 characters whose first 9 are "bundle://" exactly (case-sensitive).
bool KXIsBundleURL(std::string_view url);
// At least 12 characters beginning with "documents://".
bool KXIsDocumentsURL(std::string_view url);
// The path of a "bundle://" address (what follows the prefix); "" for any
// other address.
std::string_view KXBundlePath(std::string_view url);
// The file of a relative path inside the application's resource folder. Paths
// that would lead outside it ("..", an absolute path, a link pointing out) and
// empty paths are refused with an error.
core::Result<std::string> KXPathForBundleResource(std::string_view relativePath);
// The same inside the documents folder.
core::Result<std::string> KXPathForDocumentsResource(std::string_view relativePath);
// The file behind a "bundle://" or "documents://" address, by the two
// functions above; an error for any other address.
core::Result<std::string> KXPathForResourceURL(std::string_view url);
