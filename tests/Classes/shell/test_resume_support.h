// Shared by the resume, unread-count and app-lock tests: a probe screen that
// records what the shell asks of the visible screen (and on which thread), a
// fixture that can open the shell's forum in process, and the moves in and out
// of the background on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Worker.h"
#include "core/Settings.h"
#include "json/Json.h"
#include "services/ShellState.h"
#include "shell/AutoRefresh.h"
#include "shell/Screens.h"
#include "shell/UnreadPoller.h"
#include "recorded_data_forum.h"
#include "shell_test_support.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace resumetest {

// A screen that answers every question the shell may ask of the visible screen.
class ProbeScreen : public shell::NamedScreen, public shell::RefreshableScreen, public shell::PromptingScreen {
public:
    using shell::NamedScreen::NamedScreen;
    void resetLoadedFlags() override { note("resetLoadedFlags"); }
    void refreshContent() override { note("refreshContent"); }
    void showWhereAmIPrompt() override { note("showWhereAmIPrompt"); }
    void setPMNotification(const std::string& text) override { pmTexts.push_back(text); }
    void showPMPrompt() override { note("showPMPrompt"); }

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
    std::vector<std::string> calls;
    std::vector<std::string> pmTexts;
    bool allOnMainThread = true;

private:
    void note(const std::string& call) {
        allOnMainThread = allOnMainThread && core::MainQueue::isMainThread();
        calls.push_back(call);
    }
};

// The probes made so far, by class name (the latest of each).
inline std::map<std::string, std::weak_ptr<ProbeScreen>>& probes() {
    static std::map<std::string, std::weak_ptr<ProbeScreen>> made;
    return made;
}

// Screens of these classes are probes from now on.
inline void registerProbes(const std::vector<std::pair<std::string, std::string>>& classesAndTitles) {
    for (const auto& [cls, title] : classesAndTitles) {
        shell::registerScreen(cls, [cls = cls, title = title](const core::Value&) {
            auto probe = std::make_shared<ProbeScreen>(cls, title);
            probes()[cls] = probe;
            return std::shared_ptr<ui::ViewController>(probe);
        });
    }
}

inline std::shared_ptr<ProbeScreen> probe(const std::string& cls) { return probes()[cls].lock(); }

class ResumeFixture : public shelltest::AppFixture {
protected:
    void TearDown() override {
        shell::ZBPollingManager::sharedInstance().StopPollingMessage();
        // Workers still talking to the forum finish before it goes.
        EXPECT_TRUE(waitUntil([] {
            return shell::AppDelegate::pendingResumeWorkers() == 0 &&
                   !shell::ZBPollingManager::sharedInstance().isLoopRunning() && core::liveWorkers() == 0;
        })) << core::liveWorkers() << " workers still live";
        shell::clearRegisteredScreens();
        probes().clear();
        AppFixture::TearDown();
        recorded.reset();
    }

    // The fake forum's shell data answered in process; `forum` is its address.
    void startForum() {
        recorded = std::make_unique<recordedtest::DataForum>("shell.json");
        forum = recorded->url();
    }

    // The program launched with the shell's forum current and in the history.
    void launchInShellForum() {
        startForum();
        launch(true);
        ASSERT_NE(app->tabBarController(), nullptr);
        ShellState::setCurrentForum(forum, "Shell test forum", 1);
        core::Value record{{"id", "1"}, {"name", "Shell test forum"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
    }

    // Until the resume workers started so far have finished.
    bool settleWorkers() {
        return waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; });
    }

    // Minimised for `seconds` of the manual clock, then restored.
    void goAway(double seconds) {
        screen->minimize();
        screen->advance(seconds);
        screen->restore();
    }

    ui::AlertView* topAlert() { return ui::topAlertView(screen->window()); }

    // The connector methods the forum received, in order.
    std::vector<std::string> loggedMethods() {
        return recorded ? recorded->forum().methods() : std::vector<std::string>{};
    }

    // Scripts the forum with one of the fake forum's control commands.
    void control(const core::Value& command) {
        ASSERT_NE(recorded, nullptr);
        ASSERT_TRUE(recorded->control(json::toJson(command))) << json::toJson(command);
    }

    std::unique_ptr<recordedtest::DataForum> recorded;  // once startForum was called
    std::string forum;
};

}  // namespace resumetest
