// Shared by the resume, unread-count and app-lock tests: a probe screen that
// records what the shell asks of the visible screen (and on which thread), a
// fixture that can start the fake forum, and the moves in and out of the
// background on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "json/Json.h"
#include "net/Http.h"
#include "services/ShellState.h"
#include "shell/AutoRefresh.h"
#include "shell/Screens.h"
#include "shell/UnreadPoller.h"
#include "shell_test_support.h"
#include "support/FakeServer.h"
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
        waitUntil([] {
            return shell::AppDelegate::pendingResumeWorkers() == 0 &&
                   !shell::ZBPollingManager::sharedInstance().isLoopRunning();
        });
        if (fake.running()) fake.stop();
        shell::clearRegisteredScreens();
        probes().clear();
        AppFixture::TearDown();
    }

    // The fake forum with the shell's data; `forum` is its address.
    void startForum() {
        ASSERT_TRUE(fake.start(testsupport::FakeServer::fakesDir() + "/fake_forum.py",
                               {"--data", testsupport::FakeServer::fakesDir() + "/forum_data/shell.json"}))
            << fake.error();
        forum = "http://127.0.0.1:" + std::to_string(fake.port()) + "/forum/";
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

    // The connector methods the fake forum received, in order.
    std::vector<std::string> loggedMethods() { return shelltest::fakeForumLoggedMethods(fake.port()); }

    // Scripts the fake forum (POST /__control).
    void control(const core::Value& command) {
        ASSERT_TRUE(shelltest::fakeForumControl(fake.port(), json::toJson(command))) << json::toJson(command);
    }

    testsupport::FakeServer fake;
    std::string forum;
};

}  // namespace resumetest
