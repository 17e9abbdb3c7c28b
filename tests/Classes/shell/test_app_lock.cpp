// The app lock: when it locks (start, later activations by the chosen
// interval, after a push-opened screen showed), the PIN screen typed through
// text and key events with right and wrong PINs, and a PIN missing from the
// credential store.
#include "test_resume_support.h"

#include "core/Worker.h"
#include "keychain/Keychain.h"
#include "shell/AppDelegate.h"
#include "shell/AppLock.h"
#include "shell/PINViewController.h"
#include "shell/ScriptPlayer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace {

class AppLockTest : public resumetest::ResumeFixture {
protected:
    void SetUp() override {
        ResumeFixture::SetUp();
        ASSERT_TRUE(shell::storeAppLockPin("4321"));
    }

    void turnOn(int64_t choice) {
        core::Settings::shared().set("appLock", true);
        core::Settings::shared().set("appLockTime", choice);
    }

    shell::GCPINViewController* pinScreen() {
        ui::NavigationController* nav = app ? app->appLockView() : nullptr;
        return nav ? dynamic_cast<shell::GCPINViewController*>(nav->topViewController()) : nullptr;
    }

    // How many PIN screens are presented, one over the other.
    int presentedPINScreens() {
        int n = 0;
        for (ui::ViewController* c = app->tabBarController()->presentedViewController(); c;
             c = c->presentedViewController()) {
            if (auto* nav = dynamic_cast<ui::NavigationController*>(c);
                nav && dynamic_cast<shell::GCPINViewController*>(nav->topViewController()))
                ++n;
        }
        return n;
    }

    std::string places() {
        std::string out;
        for (int i = 0; i < shell::GCPINViewController::kPINLength; ++i) {
            const std::string& t = pinScreen()->pinField(i)->text();
            out += t.empty() ? "_" : t == shell::GCPINViewController::kSecureDigit ? "*" : t;
        }
        return out;
    }

    bool errorShown() { return pinScreen()->errorLabel()->alpha() > 0.5; }
};

TEST_F(AppLockTest, TheLockComesAfterTheChosenInterval) {
    struct Case {
        bool on;
        int64_t choice;
        double away;
        bool locks;
    };
    const Case cases[] = {
        {true, 0, 1, true},         {true, 1, 14 * 60, false}, {true, 1, 16 * 60, true}, {true, 2, 29 * 60, false},
        {true, 3, 61 * 60, true},   {true, 9, 2, true},        {false, 0, 3600, false},
    };
    launch(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "on " << c.on << ", choice " << c.choice << ", away " << c.away);
        turnOn(c.choice);
        core::Settings::shared().set("appLock", c.on);
        goAway(c.away);
        screen->advance(1);
        EXPECT_EQ(pinScreen() != nullptr, c.locks);
        if (pinScreen()) {
            EXPECT_EQ(pinScreen()->title(), "Unlock Your Zubrik");
            EXPECT_EQ(pinScreen()->messageLabel()->text(), "PIN");
            ASSERT_TRUE(screen->text("4321"));
            screen->advance(1);
            EXPECT_EQ(app->appLockView(), nullptr);
            EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
        }
    }
}

TEST_F(AppLockTest, WrongPINsAreRefusedAndTheRightOneUnlocks) {
    turnOn(0);
    launch(true);
    // The lock is on at the start: the PIN screen comes with the tab bar.
    ASSERT_NE(pinScreen(), nullptr);
    EXPECT_EQ(presentedPINScreens(), 1);
    EXPECT_FALSE(errorShown());
    screen->advance(0.5);  // the presentation ends

    // Digits typed one by one; Backspace takes the last one back.
    ASSERT_TRUE(screen->text("1"));
    ASSERT_TRUE(screen->text("9"));
    EXPECT_EQ(places(), "**__");
    ASSERT_TRUE(screen->key(ui::key::Backspace));
    EXPECT_EQ(places(), "*___");
    ASSERT_TRUE(screen->text("2"));
    EXPECT_EQ(pinScreen()->PINText(), "12");
    // Letters do not reach the number pad's field.
    screen->text("x");
    EXPECT_EQ(pinScreen()->PINText(), "12");
    ASSERT_TRUE(screen->text("34"));
    screen->advance(1);
    // Refused: "Invalid", the places and the field are empty, still locked.
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(pinScreen()->errorLabel()->text(), "Invalid");
    EXPECT_EQ(places(), "____");
    EXPECT_EQ(pinScreen()->inputField()->text(), "");
    ASSERT_NE(app->appLockView(), nullptr);

    // The next digit hides the error and fills one place.
    ASSERT_TRUE(screen->text("4"));
    screen->advance(1);
    EXPECT_FALSE(errorShown());
    EXPECT_EQ(places(), "*___");
    // An activation while the lock shows brings no second PIN screen.
    screen->setFocused(false);
    screen->setFocused(true);
    screen->advance(1);
    EXPECT_EQ(presentedPINScreens(), 1);

    ASSERT_TRUE(screen->text("321"));
    screen->advance(1);
    EXPECT_EQ(app->appLockView(), nullptr);
    EXPECT_EQ(presentedPINScreens(), 0);
}

TEST_F(AppLockTest, APlainEntryShowsTheDigits) {
    turnOn(0);
    launch(true);
    ASSERT_NE(pinScreen(), nullptr);
    screen->advance(0.5);
    pinScreen()->setSecureTextEntry(false);
    ASSERT_TRUE(screen->text("43"));
    EXPECT_EQ(places(), "43__");
}

TEST_F(AppLockTest, AMissingPINTurnsTheLockOffInsteadOfLockingOut) {
    // At the start.
    shell::deleteAppLockPin();
    turnOn(0);
    launch(true);
    EXPECT_EQ(pinScreen(), nullptr);
    EXPECT_FALSE(core::Settings::shared().boolForKey("appLock"));

    // At a later activation: no item, or an empty one.
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no item", [] { shell::deleteAppLockPin(); }},
        {"empty item", [] { ASSERT_TRUE(shell::storeAppLockPin("")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        turnOn(0);
        goAway(5);
        screen->advance(1);
        EXPECT_EQ(pinScreen(), nullptr);
        EXPECT_FALSE(core::Settings::shared().boolForKey("appLock"));
    }

    // The PIN goes while the lock shows: the next code opens it and the lock is off.
    ASSERT_TRUE(shell::storeAppLockPin("4321"));
    turnOn(0);
    goAway(5);
    screen->advance(1);
    ASSERT_NE(pinScreen(), nullptr);
    shell::deleteAppLockPin();
    ASSERT_TRUE(screen->text("0000"));
    screen->advance(1);
    EXPECT_EQ(app->appLockView(), nullptr);
    EXPECT_FALSE(core::Settings::shared().boolForKey("appLock"));
}

TEST_F(AppLockTest, ThePINScreenComesOverAModalScreen) {
    launch(true);
    ui::NavigationController* directory = app->selectedNavigation();
    ASSERT_NE(directory, nullptr);
    // A form presented from the tab's own screen, as the login form is.
    auto form = shell::navigationFor(shell::makeScreen("ZBLoginController"));
    directory->topViewController()->presentViewController(form, false);
    screen->advance(0.5);
    turnOn(0);
    goAway(5);
    screen->advance(1);
    ASSERT_NE(pinScreen(), nullptr);
    EXPECT_EQ(form->presentedViewController(), app->appLockView());
    EXPECT_TRUE(shell::findTextOnScreen(screen->window(), "Unlock Your Zubrik").has_value());
    ASSERT_TRUE(screen->text("4321"));
    screen->advance(1);
    EXPECT_EQ(form->presentedViewController(), nullptr);
    EXPECT_NE(form->presentingViewController(), nullptr);  // the form stays
}

TEST_F(AppLockTest, APushOpenedScreenLoadsFirstThenTheLockShows) {
    launch(true);
    turnOn(0);
    core::Settings::shared().set("NotificationLoadingKey", true);
    goAway(5);
    screen->advance(1);
    EXPECT_EQ(pinScreen(), nullptr);
    // The opened screen appeared; it says so from a worker.
    ASSERT_TRUE(core::detach([] { core::NotificationCenter::shared().post("notificationDoneKey"); }).ok());
    ASSERT_TRUE(waitUntil([this] { return pinScreen() != nullptr; }));
    EXPECT_FALSE(core::Settings::shared().boolForKey("NotificationLoadingKey"));
}

TEST_F(AppLockTest, WhileAMessageScreenIsDismissedTheLockWaits) {
    launch(true);
    turnOn(0);
    core::Settings::shared().set("isDismissingModalViewKey", true);
    app->appLock();
    screen->advance(1.5);
    EXPECT_EQ(pinScreen(), nullptr);
    core::Settings::shared().set("isDismissingModalViewKey", false);
    screen->advance(1.5);
    EXPECT_NE(pinScreen(), nullptr);
    EXPECT_EQ(presentedPINScreens(), 1);
}

TEST_F(AppLockTest, TheScriptedModeShowsAndOpensTheLock) {
    launch(true);
    turnOn(1);
    shell::ScriptPlayer player(*screen, dir.path());
    auto played = player.play(json::parse(R"([{"background": 600}, {"snap": "no-lock"},
                                              {"background": 960}, {"wait": "Unlock Your Zubrik", "timeout": 5},
                                              {"snap": "lock"}, {"type": "1234"}, {"wait": "Invalid", "timeout": 5},
                                              {"type": "4321"}, {"wait_gone": "Unlock Your Zubrik", "timeout": 5}])")
                                  .value());
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    ASSERT_EQ(player.written().size(), 4u);
    EXPECT_EQ(app->appLockView(), nullptr);
}

}  // namespace
