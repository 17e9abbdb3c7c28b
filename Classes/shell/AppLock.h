// The app-lock PIN in the credential store: one generic-password item under
// the account "appLockPin". The settings pages write, replace and delete it;
// the lock only reads it.
#pragma once

#include <string>

namespace shell {

inline constexpr const char* kAppLockPinService = "Zubrik App Lock";
inline constexpr const char* kAppLockPinAccount = "appLockPin";

struct StoredAppLockPin {
    enum class State {
        Found,
        // No item, or an empty one: there is nothing to check a code against.
        Missing,
        // The store could not be read (a locked keyring, no answer).
        Unavailable,
    };
    State state = State::Missing;
    std::string pin;
};

StoredAppLockPin readAppLockPin();
bool storeAppLockPin(const std::string& pin);
void deleteAppLockPin();

}  // namespace shell
