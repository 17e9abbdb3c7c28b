// What the composer screen tests share: the fake forum of threads.json with
// hana logged in and the composers registered, the calls as the fake forum
// decoded them, and the alerts a user answers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/ZBPostController.h"
#include "core/Settings.h"
#include "forum_screens_support.h"
#include "json/Json.h"
#include "services/ShellState.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace composetest {

class ComposerScreensTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "threads.json"; }

    void SetUp() override {
        ForumScreensTest::SetUp();
        compose::registerScreens();
        // This data file's connector sits at the server's root.
        forum = "http://127.0.0.1:" + std::to_string(fake.port()) + "/";
        ShellState::setCurrentForum(forum, "Threads", 1);
        core::Value record{{"id", "1"}, {"name", "Threads"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
        loginAs("hana", "hana-pw");
    }

    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        settings.remove("VTRL_hasDraftKey");
        settings.removeKeysWithPrefix("VTRL_hasDraftKey:");
        ForumScreensTest::TearDown();
    }

    bool composerClosed() { return nav()->presentedViewController() == nullptr; }
    std::string dump() { return screen->window().dumpTree(); }

    // The parameters of the last call of `method`, as the fake forum decoded them.
    core::Value lastParams(const std::string& method) {
        const std::vector<std::string> all = shelltest::fakeForumLoggedParams(fake.port(), method);
        if (all.empty()) return core::Value();
        auto parsed = json::parse(all.back());
        return parsed.ok() ? *parsed : core::Value();
    }
    static core::Value b64(const std::string& text) { return core::Value{{"base64", core::Value(text)}}; }

    void pressAlertButton(const std::string& title) {
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
        ui::AlertView* alert = topAlert();
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == title) {
                alert->clickButton(i);
                return;
            }
        FAIL() << "no button " << title << " in " << alert->message();
    }

    std::string alertText() {
        ui::AlertView* alert = topAlert();
        return alert ? alert->title() + "|" + alert->message() : std::string();
    }
};

}  // namespace composetest
