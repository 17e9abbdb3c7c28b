// zubrik: the forum reader.
//
//   zubrik [--device phone|tall-phone|tablet] [--scale 1|2] [--landscape]
//   zubrik --headless --script FILE --out DIR [device options]
//   --open-payload FILE   starts as if the push notification in FILE (a JSON
//                         dictionary) had been tapped
//
// In a window the program runs until the window closes (or Ctrl+Q); the
// window's size chooses the phone or tablet layout and, unless --scale fixes
// it, the scale that shows that layout largest. Without --device the window
// opens as the largest layout the display holds. Headless, it runs on
// the headless screen with a manual clock, plays the script's steps and writes
// the snapshots the script asks for; a failed step ends it with status 1 and
// names the step.
//
// One program runs per settings folder: a second start asks the first one to
// come to the front, says that the program is already running, and ends
// (status 0 in a window, 3 headless, where its script was not played).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "core/Files.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "backend/SdlScreen.h"
#include "compose/ZBPostController.h"
#include "directory/DirectoryScreens.h"
#include "forums/ForumScreens.h"
#include "latest/ZBLatestController.h"
#include "members/MembersScreens.h"
#include "messages/MessagesScreens.h"
#include "moderation/screens/ModerationScreens.h"
#include "search/SearchScreens.h"
#include "settings/SettingsScreens.h"
#include "shell/AppDelegate.h"
#include "shell/ScriptPlayer.h"
#include "shell/ShellMemory.h"
#include "shell/SingleInstance.h"
#include "shell/WindowIcon.h"
#include "thread/ZBThreadExtController.h"
#include "thread/ZBPageController.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace {

int usage(const char* problem) {
    std::fprintf(stderr, "zubrik: %s\n", problem);
    std::fprintf(stderr,
                 "usage: zubrik [--device phone|tall-phone|tablet] [--scale 1|2] [--landscape]\n"
                 "       zubrik --headless --script FILE --out DIR [device options]\n"
                 "       [--open-payload FILE]\n");
    return 2;
}

// The launch options carrying a push payload read from a JSON file.
core::Result<core::Value> payloadLaunchOptions(const std::string& path) {
    if (path.empty()) return core::Value();
    auto text = core::readFile(path, 1 << 20);
    if (!text.ok()) return core::Error("zubrik", 2, "--open-payload: " + text.error().message);
    auto payload = json::parse(text.value());
    if (!payload.ok()) return core::Error("zubrik", 2, "--open-payload: " + payload.error().message);
    if (!payload.value().isDict()) {
        return core::Error("zubrik", 2, "--open-payload: the file does not hold a dictionary");
    }
    core::Value options = core::Value::dict();
    options.set(ui::kLaunchOptionsRemoteNotificationKey, payload.value());
    return options;
}

int runHeadless(const backend::StartOptions& o, const std::string& scriptPath, const core::Value& launchOptions) {
    auto script = shell::ScriptPlayer::load(scriptPath);
    if (!script.ok()) {
        std::fprintf(stderr, "zubrik: %s\n", script.error().message.c_str());
        return 2;
    }
    backend::HeadlessOptions ho;
    ho.device = o.device;
    ho.scale = o.scale > 0 ? o.scale : 1;
    // No display: pictures asked by the script are read from the window.
    ho.keepsPicture = false;
    int status = 0;
    {
        backend::HeadlessScreen screen(ho);
        if (o.orientation != 1) screen.rotate(o.orientation);
        screen.launch(std::make_shared<shell::AppDelegate>(), launchOptions);
        shell::ScriptPlayer player(screen, o.outDir);
        player.setNoteSink([](const std::string& note) { std::fprintf(stderr, "zubrik: %s\n", note.c_str()); });
        core::Status played = player.play(*script);
        for (const auto& path : player.written()) std::printf("%s\n", path.c_str());
        if (!played.ok()) {
            std::fprintf(stderr, "zubrik: %s\n", played.error().message.c_str());
            status = 1;
        }
        ui::Application::shared().terminate();
        // Workers still talking to a forum end (their answers applied or
        // dropped) before the screen and the delegate go.
        if (!core::waitForIdle(10)) std::fprintf(stderr, "zubrik: workers still running at exit\n");
        screen.runTurn();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    shell::raiseAllocatorThresholds();
    directory::registerScreens();
    forums::registerScreens();
    latest::registerScreens();
    moderation::registerScreens();
    threadpage::registerThreadExtScreen();
    threadpage::registerScreens();
    compose::registerScreens();
    search::registerScreens();
    members::registerScreens();
    messages::registerScreens();
    settings::registerScreens();
    std::vector<std::string> args;
    std::string script;
    std::string payloadPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device" && i + 1 < argc) {
            std::string d = argv[++i];
            if (d != "phone" && d != "tall-phone" && d != "tablet") return usage("--device is phone, tall-phone or tablet");
            args.push_back("--" + d);
        } else if (a.rfind("--device=", 0) == 0) {
            std::string d = a.substr(9);
            if (d != "phone" && d != "tall-phone" && d != "tablet") return usage("--device is phone, tall-phone or tablet");
            args.push_back("--" + d);
        } else if (a == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else if (a.rfind("--script=", 0) == 0) {
            script = a.substr(9);
        } else if (a == "--open-payload" && i + 1 < argc) {
            payloadPath = argv[++i];
        } else if (a.rfind("--open-payload=", 0) == 0) {
            payloadPath = a.substr(15);
        } else {
            args.push_back(a);
        }
    }
    auto parsed = backend::parseStartOptions(args);
    if (!parsed.ok()) return usage(parsed.error().message.c_str());
    const backend::StartOptions& o = parsed.value();
    if (!o.rest.empty()) return usage(("unknown option " + o.rest.front()).c_str());
    auto launchOptions = payloadLaunchOptions(payloadPath);
    if (!launchOptions.ok()) return usage(launchOptions.error().message.c_str());
    // One program per settings folder: a second start brings the first one
    // forward and ends, so that neither overwrites the other's settings.
    const std::string settingsFolder = core::Paths::config();
    shell::SingleInstance::Claim claim = shell::SingleInstance::claim(settingsFolder);
    if (claim.state == shell::SingleInstance::State::HeldElsewhere) {
        const bool forward = shell::SingleInstance::askToFront(settingsFolder);
        const std::string text = shell::SingleInstance::alreadyRunningText();
        std::fprintf(stderr, "zubrik: %s (settings folder %s)%s\n", text.c_str(), settingsFolder.c_str(),
                     forward ? "; its window was brought to the front" : "");
        if (o.headless) return 3;
        (void)backend::showStartupNotice("Zubrik", text);
        return 0;
    }
    if (claim.state == shell::SingleInstance::State::NoLock)
        std::fprintf(stderr, "zubrik: the settings folder cannot be locked (%s)\n", claim.why.c_str());
    if (claim.instance) {
        claim.instance->listen([] {
            ui::Window* window = ui::Application::shared().keyWindow();
            if (window && window->host()) window->host()->bringToFront();
            std::fprintf(stderr, "zubrik: another start of the program brought this window to the front\n");
        });
    }
    if (o.headless) {
        if (script.empty() || o.outDir.empty()) return usage("--headless needs --script FILE and --out DIR");
        return runHeadless(o, script, launchOptions.value());
    }
    if (!script.empty()) return usage("--script plays only with --headless");
    backend::SdlOptions so;
    // Without --device the window opens as the largest layout the display holds.
    if (o.deviceAsked) so.device = o.device;
    so.scale = o.scale;
    so.orientation = o.orientation;
    so.title = "Zubrik";
    so.icon = shell::windowIcon();
    return backend::runApplication(std::make_shared<shell::AppDelegate>(), so, launchOptions.value());
}
