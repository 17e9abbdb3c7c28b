#include "ui/Opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Text.h"

extern char** environ;

namespace ui {
namespace {

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

std::function<core::Status(const std::string&)>& hookSlot() {
    static std::function<core::Status(const std::string&)> hook;
    return hook;
}

std::function<core::Status(const std::string&)> currentHook() {
    std::lock_guard<std::mutex> lock(hookMutex());
    return hookSlot();
}

// Letters, digits, "+", "-" and "." after a first letter: ASCII only, so that
// no look-alike letter can pass for an allowed scheme.
bool validScheme(std::string_view s) {
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (s.empty() || !alpha(s[0])) return false;
    for (char c : s) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

core::Error refusal(int code, const char* message) { return core::Error(kOpenerErrorDomain, code, message); }

// Nothing when the address may leave the program; otherwise why not.
std::optional<core::Error> checkAddress(std::string_view url) {
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return refusal(kOpenerMalformed, "the address holds spaces or control characters");
    }
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) return refusal(kOpenerRefusedScheme, "the address has no scheme");
    std::string_view scheme = url.substr(0, colon);
    if (!isExternallyOpenableScheme(scheme)) return refusal(kOpenerRefusedScheme, "only web and mail addresses are opened");
    std::string_view rest = url.substr(colon + 1);
    if (core::text::equalsIgnoringCase(scheme, "mailto")) {
        if (rest.empty()) return refusal(kOpenerMalformed, "the mail address is empty");
        return std::nullopt;
    }
    if (rest.substr(0, 2) != "//") return refusal(kOpenerMalformed, "the web address has no host");
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority[0] == ':') return refusal(kOpenerMalformed, "the web address has no host");
    return std::nullopt;
}

// The xdg-open program on the PATH, or nothing.
std::optional<std::string> findHandler() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        size_t end = dirs.find(':');
        std::string_view dir = dirs.substr(0, end);
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
        if (dir.empty() || dir[0] != '/') continue;  // relative PATH entries are not trusted
        std::string candidate = std::string(dir) + "/xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

bool isExternallyOpenableScheme(std::string_view scheme) {
    if (!validScheme(scheme)) return false;
    return core::text::equalsIgnoringCase(scheme, "http") || core::text::equalsIgnoringCase(scheme, "https") ||
           core::text::equalsIgnoringCase(scheme, "mailto");
}

bool canOpenExternalURL(std::string_view url) {
    if (checkAddress(url)) return false;
    if (currentHook()) return true;
    return findHandler().has_value();
}

core::Status openExternalURL(std::string_view url) {
    if (auto refused = checkAddress(url)) return *refused;
    std::string address(url);
    if (auto hook = currentHook()) return hook(address);

    std::optional<std::string> handler = findHandler();
    if (!handler) return refusal(kOpenerNoHandler, "xdg-open was not found");
    std::string program = "xdg-open";
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, handler->c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) return core::Error(kOpenerErrorDomain, kOpenerSpawnFailed, std::strerror(rc));
    // The opener hands the address on and ends; reap it without waiting here.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return core::okStatus();
}

void setExternalOpenerHookForTesting(std::function<core::Status(const std::string& url)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    hookSlot() = std::move(hook);
}

}  // namespace ui
