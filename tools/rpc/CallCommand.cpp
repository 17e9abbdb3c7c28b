// zubrik-rpc call --forum URL [--user NAME --password PW] [--profile DIR] METHOD [PARAMS]
//
// Runs one connector call the way the program does: the network check, a
// get_config first when the forum's configuration is not known in this run
// (it never is at the start of a run, so every run asks), the login with the
// given account (its rights and cookies are kept like the program's), the
// silent re-login and repeat, the get_config fallbacks. Settings, caches and
// cookies live in DIR (config/, cache/, data/ below it), or in a temporary
// folder removed at the end; credentials go to an in-memory keychain only (and
// with them the key of the sealed cookie files, so a session lasts one run).
//
// Standard output: {"value":V} with V in the JSON mapping of XMLRPCJson, or
// {"error":{"domain":"...","code":N,"message":"..."}}. Standard error: one
// {"alert":{"title":"...","message":"..."}} line per alert the program would
// show. The password is never printed; "--password -" reads it from the first
// line of standard input, out of sight of the process list.
#include "CallCommand.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/Files.h"
#include "core/Settings.h"
#include "json/Json.h"
#include "keychain/Keychain.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "Terminal.h"
#include "services/XMLRPCJson.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;

namespace {

int usage(const std::string& message) {
    if (!message.empty()) std::cerr << "zubrik-rpc call: " << rpctool::terminalText(message) << "\n";
    std::cerr << "usage: zubrik-rpc call --forum URL [--user NAME --password PW] [--profile DIR] METHOD [PARAMS]\n"
                 "  PARAMS is a JSON array (see 'zubrik-rpc help' for dates and data)\n";
    return 2;
}

// Alerts as JSON lines on standard error.
class StderrPresenter : public ZBAlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>&,
                   int64_t) override {
        Value alert{{"title", title}, {"message", message}};
        std::cerr << rpctool::terminalJson(Value{{"alert", alert}}) << "\n" << std::flush;
    }
    void presentLoginController(const ShellState::Screen&, bool) override {}
};

// A private temporary folder, removed when the object dies.
class TempFolder {
public:
    TempFolder() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "zubrik-rpc-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void printError(const core::Error& error) {
    Value e{{"domain", error.domain}, {"code", error.code}, {"message", error.message}};
    std::cout << rpctool::terminalJson(Value{{"error", e}}) << "\n";
}

struct Arguments {
    std::string forum;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string profile;
    std::string method;
    XMLRPCParams params;
};

// Parses the arguments; an error text for a usage error.
std::optional<std::string> parse(const std::vector<std::string>& args, Arguments& out) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--forum" || a == "--user" || a == "--password" || a == "--profile") {
            auto v = value();
            if (!v) return a + " needs a value";
            if (a == "--forum") out.forum = *v;
            if (a == "--user") out.user = *v;
            if (a == "--password") out.password = *v;
            if (a == "--profile") out.profile = *v;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return "unknown option " + a;
        } else {
            positional.push_back(a);
        }
    }
    if (out.forum.empty()) return std::string("--forum is required");
    if (out.user.has_value() != out.password.has_value()) return std::string("--user and --password go together");
    if (out.user && out.user->empty()) return std::string("--user must not be empty");
    if (positional.empty() || positional.size() > 2) return std::string("give METHOD and an optional PARAMS array");
    out.method = positional[0];
    if (out.method.empty()) return std::string("METHOD must not be empty");
    if (positional.size() == 2) {
        core::Result<Value> v = XMLRPCJson::parse(positional[1]);
        if (!v.ok()) return "PARAMS: " + v.error().message;
        if (!v->isArray()) return std::string("PARAMS must be a JSON array");
        out.params = v->items();
    }
    return std::nullopt;
}

int run(const Arguments& a) {
    core::Settings::Options so;
    so.flushDelay = 0;
    core::Settings settings(core::Paths::config() + "/settings.plist", so);
    // Credentials and the key of the cookie files live in memory only: a later
    // run over the same profile starts without the session.
    keychain::Keychain keychain(keychain::makeMemoryBackend());
    ZBCacheManager::Options co;
    co.settings = &settings;
    co.keychain = &keychain;
    auto made = ZBCacheManager::create(co);
    if (!made.ok()) {
        std::cerr << "zubrik-rpc call: " << rpctool::terminalText(made.error().message) << "\n";
        return 1;
    }
    std::unique_ptr<ZBCacheManager> cache = std::move(made).value();
    PasswordKeeper keeper(keychain);

    ShellState::setCurrentForum(a.forum, "", 0);
    const std::string forumURL = ShellState::currentForumURL();
    ZBAlertPresenter::setShared(std::make_shared<StderrPresenter>());

    ZBDataManager::Options o;
    o.context.settings = &settings;
    o.context.cache = cache.get();
    o.context.passwordKeeper = &keeper;
    ZBDataManager dm(o);

    int status = 0;
    do {
        if (a.method != "get_config" && !cache->LoadForumConfig(forumURL).has(kZBPluginIsOpenKey)) {
            if (!dm.isForumOpen()) {
                printError(core::Error(kForumCallErrorDomain, kForumCallNoAnswer,
                                       NSStringZubrik::ZBdisplayInEnglish(kZBForumClosedTitle)));
                status = 1;
                break;
            }
            dm.parseForumConfig();
        }
        if (a.user) {
            const std::string key = PasswordKeeper::credentialKey(forumURL, *a.user);
            keeper.setObjectForKey(*a.user, PasswordKeeper::nameFieldKey(key));
            keeper.setObjectForKey(*a.password, PasswordKeeper::passwordFieldKey(key));
            cache->SaveForumConfigStringKeyForumURL(Value(*a.user), kZBCurrentAccountKey, forumURL);
            dm.removeCookieBeforeLogin();
            if (dm.authorizeWithUserNameAndPassword(*a.user, *a.password) != ZBLoginResult::Succeeded) {
                printError(core::Error(kForumReloginErrorDomain, kForumCallReloginFailed, "the login was refused"));
                status = 1;
                break;
            }
        }
        core::Result<Value> result = dm.callMethodWithParas(a.method, a.params);
        if (result.ok()) {
            std::cout << rpctool::terminalJson(Value{{"value", XMLRPCJson::toJsonValue(*result)}}) << "\n";
        } else {
            ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, result.error(), "", 0);
            printError(result.error());
            status = 1;
        }
    } while (false);

    ZBAlertPresenter::setShared(nullptr);
    // A failed write is logged on standard error; the call's own status stands.
    (void)settings.synchronize();
    return std::cout.good() ? status : 1;
}

}  // namespace

int runCallCommand(const std::vector<std::string>& args) {
    Arguments a;
    if (auto problem = parse(args, a)) return usage(*problem);
    if (a.password && *a.password == "-") {
        std::string line;
        if (!std::getline(std::cin, line)) return usage("no password on standard input");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        a.password = line;
    }

    std::unique_ptr<TempFolder> temp;
    std::string profile = a.profile;
    if (profile.empty()) {
        temp = std::make_unique<TempFolder>();
        if (temp->path().empty()) {
            std::cerr << "zubrik-rpc call: cannot make a temporary folder\n";
            return 1;
        }
        profile = temp->path();
    } else if (auto made = core::createDirectories(profile); !made.ok()) {
        std::cerr << "zubrik-rpc call: cannot use the profile folder: " << rpctool::terminalText(made.error().message)
                  << "\n";
        return 1;
    }
    core::Paths::setRoot(profile);
    const int status = run(a);
    core::Paths::setRoot("");
    return status;
}
