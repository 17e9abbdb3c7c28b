// The credential store's per-identifier items: one keychain item per
// identifier, its text as UTF-8 bytes.
#include "keychain/Keychain.h"
#include "services/ZBDataManager.h"

namespace {

// The items' service text; the identifier is the account text.
constexpr const char* kZBItemService = "Zubrik Forum Items";

}  // namespace

std::optional<std::string> ZBDataManager::searchKeychainCopyMatching(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    auto found = keychain::Keychain::shared().get(kZBItemService, std::string(identifier));
    if (!found.ok()) return std::nullopt;
    return std::string(found->begin(), found->end());
}

bool ZBDataManager::createKeychainValueForIdentifier(std::string_view text, std::string_view identifier) {
    if (identifier.empty()) return false;
    return keychain::Keychain::shared()
        .set(kZBItemService, std::string(identifier), core::Bytes(text.begin(), text.end()))
        .ok();
}

bool ZBDataManager::updateKeychainValueForIdentifier(std::string_view text, std::string_view identifier) {
    if (identifier.empty()) return false;
    return keychain::Keychain::shared()
        .update(kZBItemService, std::string(identifier), core::Bytes(text.begin(), text.end()))
        .ok();
}

void ZBDataManager::deleteKeychainValue(std::string_view identifier) {
    if (identifier.empty()) return;
    (void)keychain::Keychain::shared().remove(kZBItemService, std::string(identifier));
}
