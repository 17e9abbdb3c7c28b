#include "toolkit/loading/KXResourceURL.h"

#include "graphics/Resources.h"

namespace {

constexpr std::string_view kBundlePrefix = "bundle://";
constexpr std::string_view kDocumentsPrefix = "documents://";

}  // namespace

// substr clamps the length, so an address shorter than the prefix compares unequal instead of
// throwing.
bool KXIsBundleURL(std::string_view url) { return url.substr(0, kBundlePrefix.size()) == kBundlePrefix; }

std::string_view KXBundlePath(std::string_view url) {
    return KXIsBundleURL(url) ? url.substr(kBundlePrefix.size()) : std::string_view();
}

bool KXIsDocumentsURL(std::string_view url) { return url.substr(0, kDocumentsPrefix.size()) == kDocumentsPrefix; }

core::Result<std::string> KXPathForBundleResource(std::string_view relativePath) {
    return gfx::Resources::resolveInside(gfx::Resources::root(), relativePath);
}

core::Result<std::string> KXPathForDocumentsResource(std::string_view relativePath) {
    return gfx::Resources::resolveInside(gfx::Resources::documentsFolder(), relativePath);
}

core::Result<std::string> KXPathForResourceURL(std::string_view url) {
    if (KXIsBundleURL(url)) return KXPathForBundleResource(url.substr(kBundlePrefix.size()));
    if (KXIsDocumentsURL(url)) return KXPathForDocumentsResource(url.substr(kDocumentsPrefix.size()));
    return core::Error(gfx::resourceerr::kDomain, gfx::resourceerr::BadAddress,
                       "not a bundle:// or documents:// address");
}
