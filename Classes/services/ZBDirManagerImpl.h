// Internals shared by the directory clients' source files (not a public header).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Value.h"
#include "services/DirectoryConfig.h"
#include "services/ZBDirManager.h"

// What a client was made with. Copies of a client, and the threads it
// detaches, share it (and through it the settings store).
struct ZBDirManager::Context {
    std::optional<DirectoryConfig> fixedConfig;
    std::shared_ptr<core::Settings> settings;
    PasswordKeeper* keeper = nullptr;
    std::optional<std::string> deviceIdentifier;
    std::function<double()> now;

    DirectoryConfig config() const;
    // MD5 of the device identifier, 32 lower-case hex digits.
    std::string deviceIDHash() const;
    double nowSeconds() const;
    bool backupFlag() const;
    void setBackupFlag(bool on) const;
};

namespace zbdir {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// "<host><path>?n1=v1&n2=v2...", every value percent-encoded (names are
// program constants). No pairs: no "?".
std::string makeURL(std::string_view host, std::string_view path, const Pairs& pairs);

// "<directory host><path>?app_id=..&app_key=.." followed by the pairs; the
// host is the backup host while the flag is set, else the primary host.
std::string directoryURL(const ZBDirManager::Context& ctx, std::string_view path, const Pairs& pairs);
// "<log host><path>?app_id=..[&app_key=..]" followed by the pairs.
std::string logURL(const ZBDirManager::Context& ctx, std::string_view path, const Pairs& pairs, bool withKey = true);

// Sends a GET; the body of a 2xx answer, or nothing when the request failed,
// the answer has another status (an error page, even one holding JSON) or the
// address has no http(s) host. Nothing is logged.
std::optional<std::string> fetch(const DirectoryConfig& config, const std::string& url);

// The JSON value of a body read as UTF-8 text; nothing for no body, bytes that
// are not UTF-8 or text that is not JSON.
core::Value readJson(const std::optional<std::string>& body);

// The text a value gives where the design writes it with "%@": a string as it
// is, a number in decimal, anything else the empty text.
std::string text(const core::Value& value);
// True for a non-empty string.
bool isNonEmptyText(const core::Value& value);
// Elements written as integers ("%d" of their integer value), joined by ",".
std::string joinIntegers(const core::Value& array);
// Elements written with text(), joined by ",".
std::string joinTexts(const core::Value& array);

// Records "network/<name>" when usage analytics are on.
void recordPageView(std::string_view name);

// Runs `fn` on a detached thread counted as a pending log until `fn` and what
// it holds are gone; false (and `fn` is dropped) when no thread could be
// started. `fn` must hold what it uses (values, shared_ptrs).
bool startLogThread(std::function<void()> fn, std::string_view name);

}  // namespace zbdir
