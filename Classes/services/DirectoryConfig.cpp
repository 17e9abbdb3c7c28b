/*
 * Reads the directory settings and holds the one copy the program shares. load starts from the
 * struct's defaults, lets parse apply the file and then applyEnvironment the variables; both go
 * through setKey, so they obey the same checks and the environment wins. current loads on first
 * use and hands out copies under a mutex, while setCurrent and reload replace the held value. The
 * device identifier is cached apart from this, under its own mutex.
 */
#include "services/DirectoryConfig.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

#include "core/Files.h"
#include "core/Text.h"
#include "crypto/Crypto.h"
#include "net/Url.h"

namespace {

constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr double kMaxTimeout = 600.0;

void warn(std::string* warnings, const std::string& line) {
    if (warnings) *warnings += line + "\n";
}

// Sets one key; false for an unknown key.
bool setKey(DirectoryConfig& c, std::string_view key, std::string_view value, std::string_view origin,
            std::string* warnings) {
    // An address that fails normalizeHost empties the field, so a bad variable also clears a good
    // host from the file. An empty value does the same without a warning.
    auto host = [&](std::string& field) {
        field = DirectoryConfig::normalizeHost(value);
        if (field.empty() && !value.empty())
            warn(warnings, std::string(origin) + ": " + std::string(key) +
                               " is not an http(s) address; the host stays unconfigured");
    };
    if (key == "primary") {
        host(c.primaryHost);
    } else if (key == "backup") {
        host(c.backupHost);
    } else if (key == "log") {
        host(c.logHost);
    } else if (key == "app_id") {
        c.appID = value.empty() ? std::string("2") : std::string(value);
    } else if (key == "app_key") {
        c.appKey = std::string(value);
    } else if (key == "ca_file") {
        c.caFile = std::string(value);
    } else if (key == "timeout") {
        const std::string v(value);
        char* end = nullptr;
        // strtod stops at the first character it cannot use, so end must reach the terminator:
        // "30s" is refused. Writing !(t > 0) instead of t <= 0 also turns away NaN. A refused
        // value leaves the earlier time-out in place.
        double t = std::strtod(v.c_str(), &end);
        if (v.empty() || end == v.c_str() || *end != '\0' || !(t > 0) || t > kMaxTimeout)
            warn(warnings, std::string(origin) + ": timeout must be a number of seconds above 0 and at most 600");
        else
            c.timeoutSeconds = t;
    } else {
        return false;
    }
    return true;
}

struct CurrentState {
    std::mutex mutex;
    std::optional<DirectoryConfig> config;
};
CurrentState& current() {
    static CurrentState s;
    return s;
}

// Accepts the 8-4-4-4-12 text form of a UUID, with hex digits in either case and dashes at offsets
// 8, 13, 18 and 23. Version and variant digits are not checked.
bool isIdentifier(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (ch != '-') return false;
        } else if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string DirectoryConfig::normalizeHost(std::string_view address) {
    std::string a = core::text::trim(address);
    while (!a.empty() && a.back() == '/') a.pop_back();
    if (a.empty()) return {};
    auto url = net::Url::parse(a);
    if (!url || (!url->isHttp() && !url->isHttps()) || url->host.empty() || url->query || url->fragment ||
        !url->userInfo.empty())
        return {};
    // The scheme in lower case, so that "HTTPS://" counts as secure everywhere.
    return url->scheme + a.substr(a.find(':'));
}

DirectoryConfig DirectoryConfig::parse(std::string_view text, std::string* warnings) {
    DirectoryConfig c;
    int lineNumber = 0;
    for (const std::string& raw : core::text::split(text, "\n")) {
        ++lineNumber;
        const std::string line = core::text::trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Only the first '=' splits the line, so a value may itself contain more of them.
        const size_t eq = line.find('=');
        const std::string origin = "directory.conf line " + std::to_string(lineNumber);
        if (eq == std::string::npos) {
            warn(warnings, origin + ": no '=' (ignored)");
            continue;
        }
        const std::string key = core::text::trim(std::string_view(line).substr(0, eq));
        const std::string value = core::text::trim(std::string_view(line).substr(eq + 1));
        setKey(c, key, value, origin, warnings);
    }
    return c;
}

void DirectoryConfig::applyEnvironment(std::string* warnings) {
    static const std::pair<const char*, const char*> kVars[] = {
        {"ZB_DIRECTORY_PRIMARY", "primary"}, {"ZB_DIRECTORY_BACKUP", "backup"},   {"ZB_DIRECTORY_LOG", "log"},
        {"ZB_DIRECTORY_APP_ID", "app_id"},   {"ZB_DIRECTORY_APP_KEY", "app_key"}, {"ZB_DIRECTORY_CA_FILE", "ca_file"},
        {"ZB_DIRECTORY_TIMEOUT", "timeout"},
    };
    for (const auto& [var, key] : kVars) {
        const char* v = std::getenv(var);
        // A variable that is set but empty still counts: it clears a host, the key or the CA file
        // and puts app_id back to "2". Only an empty timeout is refused.
        if (v) setKey(*this, key, core::text::trim(v), var, warnings);
    }
}

std::string DirectoryConfig::filePath() {
    const char* f = std::getenv("ZB_DIRECTORY_CONF");
    if (f && *f) return f;
    return core::Paths::config() + "/directory.conf";
}

DirectoryConfig DirectoryConfig::load() {
    std::string warnings;
    DirectoryConfig c;
    const std::string path = filePath();
    if (core::fileExists(path)) {
        auto text = core::readFile(path, kMaxConfigBytes);
        if (text.ok())
            c = parse(*text, &warnings);
        else
            warnings += path + ": cannot be read (" + text.error().message + ")\n";
    }
    c.applyEnvironment(&warnings);
    if (!warnings.empty()) std::cerr << "zubrik: directory settings: " << warnings;
    return c;
}

DirectoryConfig DirectoryConfig::current() {
    auto& s = ::current();
    std::lock_guard<std::mutex> lock(s.mutex);
    // load runs while the mutex is held, so two threads cannot both do the first load. Nothing
    // that load calls may call current or setCurrent, since std::mutex does not lock recursively.
    if (!s.config) s.config = load();
    return *s.config;
}

void DirectoryConfig::setCurrent(const DirectoryConfig& config) {
    auto& s = ::current();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = config;
}

void DirectoryConfig::reload() {
    // Loading comes before setCurrent takes the mutex, so other threads can still get the old
    // settings while the file is read.
    DirectoryConfig c = load();
    setCurrent(c);
}

std::string DirectoryConfig::describe() const {
    auto show = [](const std::string& h) { return h.empty() ? std::string("(not configured)") : h; };
    return "primary=" + show(primaryHost) + " backup=" + show(backupHost) + " log=" + show(logHost) +
           " app_id=" + appID + " app_key=" + (appKey.empty() ? "(empty)" : "(set)") +
           (caFile.empty() ? std::string() : " ca_file=" + caFile);
}

std::string DirectoryConfig::deviceIdentifier() {
    static std::mutex mutex;
    static std::string cachedFolder;
    static std::string cachedID;
    // Held through the reading and writing below, so two threads at the first start cannot make
    // different identifiers.
    std::lock_guard<std::mutex> lock(mutex);
    const std::string folder = core::Paths::data();
    // The folder is compared so that a changed data folder gets its own identifier, read or newly
    // made, instead of the cached one.
    if (!cachedID.empty() && cachedFolder == folder) return cachedID;

    const std::string path = folder + "/device-id";
    std::string id;
    if (auto text = core::readFile(path, 1024, core::Links::Refuse); text.ok()) {
        std::string t = core::text::trim(*text);
        if (isIdentifier(t)) id = t;
    }
    if (id.empty()) {
        id = crypto::randomUUID();
        if (core::createDirectories(folder).ok()) (void)core::writeFileAtomic(path, id + "\n");
    }
    cachedFolder = folder;
    cachedID = id;
    return id;
}
