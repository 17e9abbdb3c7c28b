// Push notifications: each payload kind opens its screen over the top-level
// tab bar with the forum and account it names (the fake forum's shell data,
// answered in process), the state before comes back when the screen is done,
// and payloads for no saved account, broadcasts and pushes in front behave as
// users expect.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/Format.h"
#include "core/Files.h"
#include "core/Notifications.h"
#include "core/Plist.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "net/Reachability.h"
#include "services/DirectoryConfig.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/PushNotifications.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "recorded_data_forum.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace {

// A text that does not parse is reported with the text itself and gives an empty Value, so the
// caller carries on. ASSERT_TRUE cannot be used here, as it needs a function returning void.
core::Value payloadFrom(const char* text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? parsed.value() : core::Value();
}

// The current account is kept per forum address. That lets a test look at the account of the
// pushed forum and at that of the forum the user came from, whichever of the two is current.
std::string currentAccount(const std::string& forum) {
    return ZBCacheManager::sharedInstance()
        .LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum)
        .stringValue();
}

// Each test starts launched, with the user in the "other" forum as dora, and with saved accounts a
// payload can match by forum id and user id. A test opens a payload, checks what came up, and then
// checks that the "other" forum is back. The launch has to come before the user's forum and bob's
// credential are set.
class PushTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        forum = data.url();
        const std::string hostPort = forum.substr(7, forum.size() - 8);  // "http://" and the final "/" left out
        core::Settings& settings = core::Settings::shared();
        // Two accounts of forum 1 (stored without scheme or final slash, as the
        // directory may give it), bob's name in the credential store, and a
        // second forum.
        std::vector<core::Value> accounts{
            core::Value{{"id", "1"}, {"url", hostPort}, {"name", "Shell test forum"},
                        {"MultiAccount", "bob"}, {"ext", "vb"}, {"viglink_support", true}},
            core::Value{{"id", "1"}, {"url", hostPort}, {"name", "Shell test forum"},
                        {"MultiAccount", "alice"}},
            core::Value{{"id", "7"}, {"url", "http://localhost:9/seven/"}, {"name", "Seven"},
                        {"MultiAccount", "carol"}},
        };
        // The order counts: bob is the first account of forum 1, which is the one a broadcast
        // topic takes when its user id matches nobody.
        settings.set("VTRL_accountsArray", core::Value(accounts));
        // The user ids 22, 11 and 33 are what a payload's "uid" is matched with. They are stored
        // under the full address while the accounts of forum 1 hold only host and port, so a match
        // depends on both forms being treated as the same forum.
        settings.set(core::format(kZBAccountStrKey, {core::Value(forum), core::Value("bob")}), int64_t(22));
        settings.set(core::format(kZBAccountStrKey, {core::Value(forum), core::Value("alice")}), int64_t(11));
        settings.set("accountStr:http://localhost:9/seven/:carol", int64_t(33));
        // Addresses meant for outside the app are collected in `opened` and reported as opened, so
        // no browser starts. The hook holds `this` and must be taken out before the fixture goes.
        ui::setExternalOpenerHookForTesting([this](const std::string& url) {
            opened.push_back(url);
            return core::okStatus();
        });
        launch(true);
        // The helpers below use the tab bar controller without a check. A fatal failure in SetUp
        // keeps the test body from running, so they never meet a null one.
        ASSERT_NE(app->tabBarController(), nullptr);
        // After the launch, whose first run empties the credential store.
        PasswordKeeper::sharedInstance().setObjectForKey("bob", PasswordKeeper::nameFieldKey(forum + "bob"));
        // The user is in another forum when the push is tapped.
        ShellState::setCurrentForum(other, "Other forum", 5);
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("dora"),
                                                                                "connection_forumCurrentAccount", other);
    }
    // The order matters: the hook and the recorder go first, then the workers are waited for while
    // `data` can still answer them, and only then does the base fixture take the app down.
    void TearDown() override {
        ui::setExternalOpenerHookForTesting({});
        recorder.reset();
        // Workers still talking to the forum finish before it goes.
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        AppFixture::TearDown();
    }

    // The root screen of the presented navigation controller.
    const shell::NamedScreen* presentedRoot() {
        // The cast gives null both when nothing is presented and when something other than a
        // navigation controller is, so callers check a single null. The first controller is taken,
        // not the top one, as the pushed screen is the root of its own stack.
        auto* nav = dynamic_cast<ui::NavigationController*>(app->tabBarController()->presentedViewController());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return dynamic_cast<const shell::NamedScreen*>(nav->viewControllers().front().get());
    }
    // Null when no alert is up, which several tests rely on to show that nothing was asked.
    ui::AlertView* topAlert() { return ui::topAlertView(*app->window()); }

    // The 0.6 seconds give the presentation time to finish before a test looks. A test that must
    // see the state right after the call uses openNotification directly instead.
    void open(const core::Value& payload) {
        app->openNotification(payload);
        screen->advance(0.6);
    }

    // Besides forum and account, the saved state itself must be gone. A saved state is kept when
    // another push arrives, so one left behind would later be restored in place of the newer
    // forum.
    void expectBackInOtherForum() {
        EXPECT_EQ(ShellState::currentForumURL(), other);
        EXPECT_EQ(ShellState::currentForumName(), "Other forum");
        EXPECT_EQ(ShellState::currentForumID(), 5);
        EXPECT_EQ(currentAccount(other), "dora");
        EXPECT_FALSE(core::Settings::shared().exists(shell::kCurrentStateKey));
    }

    recordedtest::DataForum data{"shell.json"};
    std::string forum;
    const std::string other = "http://localhost:9/other/";
    // Filled by the opener hook. A test that runs several payloads has to clear it between them.
    std::vector<std::string> opened;
    // Keeps the arguments with which the listed screens are opened. It is held by pointer so that
    // TearDown can drop it before the base fixture's own teardown.
    std::unique_ptr<shelltest::ScreenRecorder> recorder = std::make_unique<shelltest::ScreenRecorder>(
        std::vector<std::string>{"ZBMPViewController", "ZBConversationController", "ZBPageController"});
};

// One row per payload. `args` is a JSON dictionary naming just the entries that matter to the row,
// and `account` is the name expected as the forum's current account after the opening.
struct PayloadCase {
    const char* name;
    const char* payload;
    const char* screenClass;
    const char* args;  // entries the screen must be opened with
    const char* account;
};

// All rows run in one launched app, so each must end as it began: the screen's done notification
// restores the forum, then the screen is dismissed. A row that left something behind would spoil
// the next one.
TEST_F(PushTest, EachPayloadKindOpensItsScreenWithTheForumAndAccountItNames) {
    // A quoted title is cut out of the alert, an alert without the marker is used whole, and an
    // empty one becomes "PM". For "sub", "did" is the topic: without "pid" the page type is 2,
    // with "pid": "p8" it is 1 and the post is passed on. A "bc" takes its topic from "tid", gets
    // type 0, and opens although no account has user id 999. The second account expects an empty
    // name because SetUp puts only bob's in the credential store.
    const PayloadCase cases[] = {
        {"pm with a quoted title",
         R"({"aps": {"alert": "bob sent you a message \"Hello there\" - Shell test forum"}, "type": "pm", "fid": 1, "uid": 22, "did": "m5"})",
         "ZBMPViewController", R"({"title": "Hello there", "msgID": "m5", "isNotification": true})", "bob"},
        {"pm without the marker, ids as texts, the second account",
         R"({"aps": {"alert": "You have a new message"}, "type": "pm", "fid": "1", "uid": "11", "did": "m6"})",
         "ZBMPViewController", R"({"title": "You have a new message", "msgID": "m6"})", ""},
        {"pm with an empty alert",
         R"({"aps": {"alert": ""}, "type": "pm", "fid": 1, "uid": 22, "did": "m7"})", "ZBMPViewController",
         R"({"title": "PM"})", "bob"},
        {"conversation", R"({"aps": {"alert": "bob added a message \"Trip\" - Forum"}, "type": "conv", "fid": 1, "uid": 22, "did": "c9", "pos": 42})",
         "ZBConversationController", R"({"conversationID": "c9", "position": 42, "conversationTitle": "Trip", "isNotification": true})",
         "bob"},
        {"subscribed topic at the first unread post",
         R"({"aps": {"alert": "bob replied to \"Welcome\" - Forum"}, "type": "sub", "fid": 1, "uid": 22, "did": "t3"})",
         "ZBPageController",
         R"({"topicID": "t3", "topicTitle": "Welcome", "pType": 2, "landingBehavior": 2, "number": 0, "needForceRefresh": false, "needShowVisitForum": false, "isNotification": true})",
         "bob"},
        {"subscribed topic at a post", R"({"aps": {"alert": "x"}, "type": "sub", "fid": 1, "uid": 22, "did": "t3", "pid": "p8"})",
         "ZBPageController", R"({"topicID": "t3", "postIDForByPost": "p8", "pType": 1})", "bob"},
        {"broadcast topic takes the forum's first account",
         R"({"aps": {"alert": "Big news"}, "type": "bc", "fid": 1, "uid": 999, "tid": "t4"})", "ZBPageController",
         R"({"topicID": "t4", "topicTitle": "Big news", "pType": 0, "landingBehavior": 2})", "bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(payloadFrom(c.payload));
        const shell::NamedScreen* root = presentedRoot();
        // Fatal, since the next line reads the root; the remaining rows are then not run.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->className(), c.screenClass);
        const core::Value args = recorder->lastArgs(c.screenClass);
        const core::Value want = payloadFrom(c.args);
        // Only the entries the row names are compared, so further arguments do not fail it.
        // Comparing descriptions puts both sides into text form first.
        for (const auto& key : want.keys()) EXPECT_EQ(args[key].description(), want[key].description()) << key;
        EXPECT_EQ(ShellState::currentForumURL(), forum);
        EXPECT_EQ(ShellState::currentForumName(), "Shell test forum");
        EXPECT_EQ(ShellState::currentForumID(), 1);
        EXPECT_EQ(currentAccount(forum), c.account);
        // The flag is on once a push has opened a screen. The tests in which no screen opens
        // expect it to be off.
        EXPECT_TRUE(core::Settings::shared().boolForKey(shell::kNotificationLoadingKey));
        // The screen is done: the forum the user was in comes back.
        core::NotificationCenter::shared().post(shell::kPushNotificationDoneNotification);
        // Checked while the screen is still presented: the notification alone brings the old forum
        // back, without waiting for the dismissal.
        expectBackInOtherForum();
        // Without this the next row's push would find a screen already in front, which is the case
        // another test covers.
        app->tabBarController()->dismissViewController(false);
        screen->runTurn();
    }
}

// User id 22 picks bob's record, which holds "ext" and "viglink_support" and none of the other
// flags; alice's record for the same forum has neither. So the test shows both that the matching
// account is used and what becomes of flags its record lacks.
TEST_F(PushTest, TheMatchingAccountsDirectoryFlagsBecomeTheForumsSettings) {
    core::Settings& settings = core::Settings::shared();
    settings.set("SupportMap", true);
    // A value from before, for a flag bob's record does not have. It must be removed, not left
    // standing.
    settings.set("VTRS_hasPlexoDir:" + forum, "old");
    open(payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 1, "uid": 22, "did": "m1"})"));
    EXPECT_EQ(settings.stringForKey("VTRS_hasExt:" + forum), "vb");
    EXPECT_FALSE(settings.exists("VTRS_hasPlexoDir:" + forum));
    // The key must have been written. Reading the bool alone would not tell a stored false from a
    // missing key.
    EXPECT_TRUE(settings.exists("VTRS_iAdSupport:" + forum));
    EXPECT_FALSE(settings.boolForKey("VTRS_iAdSupport:" + forum));
    EXPECT_FALSE(settings.boolForKey("directory_footprintSupport:" + forum));
    EXPECT_TRUE(settings.boolForKey("VTRS_enableZBAttachment:" + forum));
    // With -1 as the default, a missing key would read as -1, so 0 shows that the setting was
    // written.
    EXPECT_EQ(settings.integerForKey("VTRS_enabledZBSignature:" + forum, -1), 0);
    EXPECT_TRUE(settings.boolForKey("VTRS_viglinkSupport:" + forum));
}

// Both ids have to fit the same account. User id 77 belongs to nobody in forum 1, and user id 22
// is bob's but not in a forum 404, so both payloads lead to the question and open no screen.
TEST_F(PushTest, APayloadForNoSavedAccountAsksAndLeavesTheForumAsItWas) {
    core::Settings& settings = core::Settings::shared();
    // A known forum with a user id no account has, then an unknown forum.
    for (const char* text : {R"({"aps": {"alert": "x"}, "type": "pm", "fid": 1, "uid": 77, "did": "m1"})",
                             R"({"aps": {"alert": "x"}, "type": "sub", "fid": 404, "uid": 22, "did": "t1"})"}) {
        SCOPED_TRACE(text);
        const core::Value payload = payloadFrom(text);
        open(payload);
        EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
        ui::AlertView* alert = topAlert();
        ASSERT_NE(alert, nullptr);
        // The tag tells this question from the alert of a push arriving in front, which has a tag
        // of its own.
        EXPECT_EQ(alert->tag(), shell::kPushNoAccountAlertTag);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(),
                  "There is no account associated with this forum. Do you want to stop receiving notification from "
                  "this forum?");
        // The buttons are found by their role and not by a fixed index, here and when they are
        // tapped.
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "Remove");
        // The whole payload is kept while the question is open, and each answer has to clear it:
        // "Cancel" is checked below, "Remove" in the next test.
        EXPECT_EQ(settings.dictForKey(shell::kPushInfoKey).dump(), payload.dump());
        // The user's forum is back while the alert is still up; it does not wait for the answer.
        expectBackInOtherForum();
        // Nothing of the forum 1 accounts changed on the way.
        EXPECT_EQ(currentAccount(forum), "");
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, alert->cancelButtonIndex()));
        // The alert must be gone before the next payload, or topAlert could find the old one.
        screen->advance(0.5);
        EXPECT_FALSE(settings.exists(shell::kPushInfoKey));
    }
}

// The host is changed before the payload opens, so that the tap on "Remove" already meets the
// refusing directory. The payload needs no "did", as the missing account is noticed before any
// screen would need it.
TEST_F(PushTest, RemoveAsksTheDirectoryOnAWorkerAndForgetsThePayload) {
    DirectoryConfig config = DirectoryConfig::current();
    config.primaryHost = "http://127.0.0.1:1";  // refused at once
    DirectoryConfig::setCurrent(config);
    open(payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 404, "uid": 22})"));
    ui::AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, alert->firstOtherButtonIndex()));
    // The removal's worker forgets the payload, then asks the (refusing) directory.
    ASSERT_TRUE(core::waitForIdle(10));
    // The payload is gone although the directory refused: forgetting it does not depend on the
    // request succeeding.
    EXPECT_FALSE(core::Settings::shared().exists(shell::kPushInfoKey));
}

// An address takes precedence over a topic: the first row has both "url" and "tid", and only the
// address opens. The scheme is compared without regard to case, and the address is handed on as
// written. Other schemes open nothing and do not fall back to the text. Only a broadcast with
// neither address nor topic shows its alert. The unknown type does nothing, even with a user id
// that bob has.
TEST_F(PushTest, BroadcastsOpenOnlyWebAddressesOutsideOrShowTheirText) {
    struct Case {
        const char* payload;
        std::vector<std::string> opened;
        const char* alertMessage;  // the "Broadcast" alert's message, or null
    };
    const Case cases[] = {
        {R"({"aps": {"alert": "See"}, "type": "bc", "fid": 1, "url": "https://example.com/news", "tid": "t1"})",
         {"https://example.com/news"}, nullptr},
        {R"({"aps": {"alert": "See"}, "type": "bc", "fid": 1, "url": "HTTP://example.com/a"})", {"HTTP://example.com/a"},
         nullptr},
        {R"({"aps": {"alert": "See"}, "type": "bc", "fid": 1, "url": "file:///etc/passwd"})", {}, nullptr},
        {R"({"aps": {"alert": "See"}, "type": "bc", "fid": 1, "url": "mailto:a@example.com"})", {}, nullptr},
        {R"({"aps": {"alert": "Maintenance tonight"}, "type": "bc", "fid": 1})", {}, "Maintenance tonight"},
        {R"({"aps": {"alert": "?"}, "type": "weird", "fid": 1, "uid": 22})", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // The hook only appends, so without this a row would also see the addresses of the rows
        // before it.
        opened.clear();
        open(payloadFrom(c.payload));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
        EXPECT_FALSE(core::Settings::shared().boolForKey(shell::kNotificationLoadingKey));
        // Even a payload that opens nothing must leave no saved state and no changed forum behind.
        expectBackInOtherForum();
        ui::AlertView* alert = topAlert();
        // A null message means that no alert may be up at all, not that its text is left open.
        if (c.alertMessage) {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "Broadcast");
            EXPECT_EQ(alert->message(), c.alertMessage);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "Okay");
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
            screen->advance(0.5);
        } else {
            EXPECT_EQ(alert, nullptr);
        }
    }
}

// A broadcast's text of 64 KB is cut as the services cut the texts of their
// alerts, and the alert shows (laid out and drawn).
TEST_F(PushTest, ALongBroadcastIsCutAsTheServicesCutTheirAlerts) {
    const std::string text(64 * 1024, 'z');
    // The text is put into the JSON by hand, which works because a run of 'z' needs no escaping.
    open(payloadFrom((R"({"aps": {"alert": ")" + text + R"("}, "type": "bc", "fid": 1})").c_str()));
    expectBackInOtherForum();
    ui::AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Broadcast");
    // The ellipsis counts towards the limit: kMaxTextChars - 1 letters and the one character make
    // kMaxTextChars. In UTF-8 that character takes three bytes, so the string is two bytes longer
    // than the limit.
    EXPECT_EQ(alert->message(), std::string(ZBAlerts::kMaxTextChars - 1, 'z') + "\u2026");
    (void)screen->snapshot();
    // The panel's lower edge has to stay inside the window, or the button tapped next would be out
    // of reach.
    EXPECT_LE(alert->panel().frame().maxY(), screen->window().bounds().maxY());
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
    screen->advance(0.5);
}

// The user goes from the "other" forum to forum 1 and then to forum 7. When the second screen is
// done, the "other" forum must come back and not forum 1, because the state is saved at the first
// push and left alone by the second.
TEST_F(PushTest, ASecondPushReplacesTheFirstScreenAndTheFirstSavedStateStays) {
    open(payloadFrom(R"({"aps": {"alert": "x"}, "type": "sub", "fid": 1, "uid": 22, "did": "t1"})"));
    auto* first = app->tabBarController()->presentedViewController();
    ASSERT_NE(first, nullptr);
    // The second push: its screen takes the place of the first at once.
    app->openNotification(payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 7, "uid": 33, "did": "m2"})"));
    // Read before any time passes, so the replacement cannot be waiting for an animation. The
    // pointer to the first controller is only compared from here on, as its screen may be gone.
    auto* second = app->tabBarController()->presentedViewController();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    screen->advance(0.6);
    ASSERT_NE(presentedRoot(), nullptr);
    EXPECT_EQ(presentedRoot()->className(), "ZBMPViewController");
    EXPECT_EQ(ShellState::currentForumURL(), "http://localhost:9/seven/");
    core::NotificationCenter::shared().post(shell::kPushNotificationDoneNotification);
    expectBackInOtherForum();
}

// The same kind of payload opens a screen for bob in the other tests, so it is the screen in front
// that holds it back here. A notification screen in front is replaced, while any other stays and
// the push is given up.
TEST_F(PushTest, AnotherModalScreenInFrontPresentsNothingAndRestores) {
    // The app lock (or any screen that is not a notification screen) is up.
    auto lock = shell::navigationFor(std::make_shared<shell::NamedScreen>("GCPINViewController", "PIN"));
    app->tabBarController()->presentViewController(lock, false);
    open(payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 1, "uid": 22, "did": "m1"})"));
    // The very same controller must still be presented, neither replaced nor covered by another.
    EXPECT_EQ(app->tabBarController()->presentedViewController(), lock.get());
    EXPECT_FALSE(core::Settings::shared().boolForKey(shell::kNotificationLoadingKey));
    expectBackInOtherForum();
}

// While the app is in front a push only shows an alert, and needs neither forum nor account for
// it. A "pm" has a fixed title. "sub" and "conv" split the text at the first " - ": "A - B - C"
// gives the title "B - C" and the message "A". With nothing after the separator the text stays
// whole under the title "Conversation". A "bc" has no title.
TEST_F(PushTest, APushInFrontShowsAnAlertByKind) {
    struct Case {
        const char* payload;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {R"({"aps": {"alert": "Hi there"}, "type": "pm"})", "New Message", "Hi there"},
        {R"({"aps": {"alert": "New reply - Shell forum"}, "type": "sub"})", "Shell forum", "New reply"},
        {R"({"aps": {"alert": "A - B - C"}, "type": "conv"})", "B - C", "A"},
        {R"({"aps": {"alert": "ends with - "}, "type": "conv"})", "Conversation", "ends with - "},
        {R"({"aps": {"alert": "plain"}, "type": "bc"})", "", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // The second argument says whether the app is in front. True leads to the alert, false
        // opens the payload as a tap does.
        app->didReceiveRemoteNotification(payloadFrom(c.payload), true);
        ui::AlertView* alert = topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), shell::kPushAlertTag);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
        screen->advance(0.5);
        // Answering the alert with its first button opens no screen.
        EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
    }
    // Without an alert text, or with one that is not text, nothing shows.
    app->didReceiveRemoteNotification(payloadFrom(R"({"aps": {}, "type": "pm"})"), true);
    app->didReceiveRemoteNotification(payloadFrom(R"({"aps": {"alert": {"body": "x"}}, "type": "pm"})"), true);
    EXPECT_EQ(topAlert(), nullptr);
    // A tapped push opens.
    app->didReceiveRemoteNotification(
        payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 1, "uid": 22, "did": "m1"})"), false);
    screen->advance(0.6);
    ASSERT_NE(presentedRoot(), nullptr);
}

TEST_F(PushTest, TheScriptsDeliverStepOpensThePayload) {
    // The player writes its snapshots to this folder. File names are built from a running number
    // and the step's name, so the first "snap" called "pushed" becomes "01-pushed.txt".
    shell::ScriptPlayer player(*screen, dir.file("snaps"));
    core::Status played = player.play(payloadFrom(
        R"([{"deliver": {"aps": {"alert": "bob replied to \"Welcome\" - F"}, "type": "sub", "fid": 1, "uid": 22, "did": "t3"}},
            {"snap": "pushed"}])"));
    ASSERT_TRUE(played.ok()) << played.error().message;
    ASSERT_NE(presentedRoot(), nullptr);
    EXPECT_EQ(presentedRoot()->className(), "ZBPageController");
    EXPECT_NE(testsupport::readFile(dir.file("snaps") + "/01-pushed.txt").find("ZBPageController"), std::string::npos);
    // A "deliver" that is not a dictionary makes the whole play fail instead of being passed over.
    EXPECT_FALSE(player.play(payloadFrom(R"([{"deliver": "not a payload"}])")).ok());
    // With "active" set, the payload takes the path of a push arriving in front, so the result is
    // an alert and not a screen.
    ASSERT_TRUE(player.play(payloadFrom(R"([{"deliver": {"aps": {"alert": "In front"}, "type": "pm"}, "active": true}])")).ok());
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), "New Message");
}

// The type decides which marker the text must contain: "a message" in any case for "pm" and
// "conv", "replied to" in exactly this case for "sub". Without its marker the text comes back
// unchanged, as it does when no title can be cut out.
TEST(PushTexts, QuotedTitleTakesTheTextBetweenTheQuotesBeforeTheForumName) {
    struct Case {
        const char* alert;
        const char* type;
        const char* title;
    };
    // The title runs from the first usable quote to the last quote followed by " -" on the same
    // line, so inner quotes stay: "A" - x "B" - F gives A" - x "B. It must not be empty: two
    // quotes in a row give the whole text, three give the middle one. The opening quote need not
    // be on the marker's line: in the "One" row the line break rules out the first quote, and the
    // one before Two is used.
    const Case cases[] = {
        {"bob sent you a message \"Hello\" - Forum", "pm", "Hello"},
        {"bob sent you A MESSAGE \"Hello\" - Forum", "pm", "Hello"},
        {"bob sent you a message \"Say \"hi\" now\" - Forum - x", "pm", "Say \"hi\" now"},
        {"bob sent you a message \"Hello\" but no forum", "pm", "bob sent you a message \"Hello\" but no forum"},
        {"no marker \"Hello\" - Forum", "conv", "no marker \"Hello\" - Forum"},
        {"bob replied to \"Topic\" - Forum", "sub", "Topic"},
        {"bob Replied To \"Topic\" - Forum", "sub", "bob Replied To \"Topic\" - Forum"},
        {"bob replied to \"Topic\" - Forum", "pm", "bob replied to \"Topic\" - Forum"},
        {"", "pm", ""},
        // The quotes and " -" must be on one line, with something between them.
        {"a message \"One\nTwo\" - F", "pm", "a message \"One\nTwo\" - F"},
        {"a message \"One\r\n\"Two\" - F", "pm", "Two"},
        {"a message \"\" - F", "pm", "a message \"\" - F"},
        {"a message \"\"\" - F", "pm", "\""},
        {"a message \"A\" - x \"B\" - F", "pm", "A\" - x \"B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::PushNotifications::quotedTitle(c.alert, c.type), c.title) << c.alert << " / " << c.type;
    }
    // Hostile lengths: a title of 30 000 characters, and a line of quotes
    // with no " -" at all, both answered in one pass.
    const std::string longTitle(30000, 'x');
    EXPECT_EQ(shell::PushNotifications::quotedTitle("a message \"" + longTitle + "\" - F", "pm"), longTitle);
    // A search starting again at each quote would look at about 200000 * 200000 / 2 = 20 billion
    // characters here. As no end is found, the text comes back whole.
    const std::string quotes = "a message \"" + std::string(200000, '"');
    EXPECT_EQ(shell::PushNotifications::quotedTitle(quotes, "conv"), quotes);
}

TEST(PushTexts, TheDeviceTokenIsTwoUpperCaseHexDigitsPerByte) {
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty. 0x00 and 0x0f also show that leading zeros are kept.
    EXPECT_EQ(shell::PushNotifications::stringWithDeviceToken(std::string("\x00\x0f\xa5\xff", 4)), "000FA5FF");
    EXPECT_EQ(shell::PushNotifications::stringWithDeviceToken(""), "");
}

// Nothing is launched in SetUp, so each test can put its settings in place first and see what the
// launch makes of them.
class PushLaunchTest : public shelltest::AppFixture {};

TEST_F(PushLaunchTest, AStateSavedByAnEarlierRunIsForgottenAtLaunch) {
    core::Settings& settings = core::Settings::shared();
    settings.set(shell::kCurrentStateKey,
                 core::Value{{"current_forum_url", "http://stale.example/"}, {"current_forum_id_number", 3}});
    settings.set(shell::kNotificationLoadingKey, true);
    launch(true);
    EXPECT_FALSE(settings.exists(shell::kCurrentStateKey));
    EXPECT_FALSE(settings.exists(shell::kNotificationLoadingKey));
    // A push for no account restores at once: the stale forum must not come back.
    app->openNotification(payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 404, "uid": 1})"));
    // No forum was current after the launch, so an empty address is what has to be restored. Had
    // the old state survived, the push would have kept it and brought stale.example back.
    EXPECT_EQ(ShellState::currentForumURL(), "");
}

TEST_F(PushLaunchTest, AParkedPayloadOpensOnceTheTabBarExists) {
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRL_accountsArray",
                 core::Value(std::vector<core::Value>{
                     core::Value{{"id", "7"}, {"url", "http://localhost:9/seven/"}, {"MultiAccount", "carol"}}}));
    settings.set("accountStr:http://localhost:9/seven/:carol", int64_t(33));
    shelltest::ScreenRecorder recorder({"ZBMPViewController"});
    // The network counts as reachable whatever the state of the machine running the test.
    net::Reachability::setOverride(true);
    shell::AppDelegate::Options options;
    options.crashFile = dir.file("crash.txt");
    // Crash handlers would apply to the whole process, which is the test runner here.
    options.installCrashHandlers = false;
    app = std::make_shared<shell::AppDelegate>(options);
    core::Value launchOptions = core::Value::dict();
    // The payload comes with the launch options, before there is a tab bar to present over. The
    // app is therefore started by hand here and not with the fixture's launch().
    launchOptions.set(ui::kLaunchOptionsRemoteNotificationKey,
                      payloadFrom(R"({"aps": {"alert": "x"}, "type": "pm", "fid": 7, "uid": 33, "did": "m9"})"));
    screen->launch(app, launchOptions);
    screen->advance(0.6);
    ASSERT_NE(app->tabBarController(), nullptr);
    auto* nav = dynamic_cast<ui::NavigationController*>(app->tabBarController()->presentedViewController());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(recorder.lastArgs("ZBMPViewController")["msgID"].stringValue(), "m9");
    EXPECT_EQ(ShellState::currentForumURL(), "http://localhost:9/seven/");
    // The parked copy must be gone once it has been opened.
    EXPECT_FALSE(settings.exists("pushNotificationUserInfo"));
}

TEST_F(PushLaunchTest, ARegisteredTokenIsStoredButNeverPrinted) {
    DirectoryConfig config = DirectoryConfig::current();
    config.logHost = "https://127.0.0.1:1";  // the registration is refused at once
    DirectoryConfig::setCurrent(config);
    launch(true);
    // Cleared after the launch, so that the flag turning true below can only follow from this
    // registration.
    core::Settings::shared().set(kZBNeedChangeToBackupServerKey, false);
    testing::internal::CaptureStderr();
    app->didRegisterForRemoteNotificationsWithDeviceToken(std::string("\xde\xad\xbe\xef", 4));
    // The worker's last step: a registration without an answer turns the
    // directory's backup flag on.
    const bool ended = waitUntil([] { return core::Settings::shared().boolForKey(kZBNeedChangeToBackupServerKey); });
    // The capture is ended before the assertion on `ended`. A fatal failure first would return
    // with the error stream still captured.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(core::Settings::shared().stringForKey(shell::kCurrentTokenKey), "DEADBEEF");
    EXPECT_FALSE(core::Settings::shared().stringForKey("udid").empty());
    // Both spellings are looked for, as the bytes could be printed in either case.
    EXPECT_EQ(log.find("DEADBEEF"), std::string::npos) << log;
    EXPECT_EQ(log.find("deadbeef"), std::string::npos) << log;
}

}  // namespace

#ifdef ZB_PROGRAM_PATH
namespace {

// Runs the program headless with its output folders under `dir`; answers the
// exit status and what it wrote to its error stream.
std::pair<int, std::string> runProgram(const testsupport::TempDir& dir, const std::string& options) {
    // The XDG folders keep the program away from the user's own settings, and the refused loopback
    // address keeps it off the real directory. Paths go to the shell in single quotes, so they
    // must not contain one.
    const std::string command = "env XDG_CONFIG_HOME='" + dir.file("config") + "' XDG_CACHE_HOME='" +
                                dir.file("cache") + "' XDG_DATA_HOME='" + dir.file("data") +
                                "' ZB_DIRECTORY_PRIMARY=http://127.0.0.1:1 '" ZB_PROGRAM_PATH "' --headless --script '" +
                                dir.file("script.json") + "' --out '" + dir.file("out") + "' " + options + " 2>'" +
                                dir.file("err.txt") + "' >/dev/null";
    const int status = std::system(command.c_str());
    // A run that does not end normally gives -1, which no exit status from 0 to 255 can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::readFile(dir.file("err.txt"))};
}

TEST(ProgramOptions, OpenPayloadStartsAsIfThePushWasTapped) {
    testsupport::TempDir dir;
    // The snapshot is taken once "Network" is on screen, so the launch is finished by then.
    testsupport::writeFile(dir.file("script.json"), R"([{"wait": "Network", "timeout": 20}, {"snap": "start"}])");
    testsupport::writeFile(dir.file("push.json"),
                           R"({"aps": {"alert": "x"}, "type": "pm", "fid": 424242, "uid": 1, "did": "5"})");
    auto [status, err] = runProgram(dir, "--open-payload '" + dir.file("push.json") + "'");
    ASSERT_EQ(status, 0) << err;
    // This first run has no account for the forum: the program asks.
    const std::string tree = testsupport::readFile(dir.file("out") + "/01-start.txt");
    EXPECT_NE(tree.find("There is no account associated with this forum."), std::string::npos) << tree;

    struct Bad {
        const char* content;
        const char* message;
    };
    // The first text is valid JSON of the wrong kind and gets its own message. The second does not
    // parse, and the error has to name the option it came from.
    const Bad bad[] = {{"[1, 2]", "does not hold a dictionary"}, {"{not json", "--open-payload"}};
    for (const auto& b : bad) {
        testsupport::writeFile(dir.file("push.json"), b.content);
        auto [badStatus, badErr] = runProgram(dir, "--open-payload '" + dir.file("push.json") + "'");
        EXPECT_EQ(badStatus, 2) << b.content;
        EXPECT_NE(badErr.find(b.message), std::string::npos) << badErr;
    }
    // This file is never written, so a payload that cannot be read must end the program with
    // status 2 too.
    auto [missingStatus, missingErr] = runProgram(dir, "--open-payload '" + dir.file("missing.json") + "'");
    EXPECT_EQ(missingStatus, 2);
    EXPECT_NE(missingErr.find("--open-payload"), std::string::npos) << missingErr;
}

// A push whose alert quotes a title of 30 000 characters opens its screen
// with that title: the title is found in one pass, with no recursion that
// grows with the text.
TEST(ProgramOptions, APushQuotingAVeryLongTitleOpensItsScreen) {
    testsupport::TempDir dir;
    const std::string forum = "http://127.0.0.1:1/seven/";
    // The account is written to the program's settings before it starts, with forum id 7 and user
    // id 33 as in the payload. Without it the program would ask about the missing account instead
    // of opening the screen.
    core::Value settings{{"VTRL_accountsArray", core::Value(std::vector<core::Value>{core::Value{
                                                    {"id", "7"}, {"url", forum}, {"MultiAccount", "carol"}}})},
                         {"accountStr:" + forum + ":carol", int64_t(33)}};
    auto xml = core::plist::toXml(settings);
    ASSERT_TRUE(xml.ok());
    // runProgram points XDG_CONFIG_HOME at this "config" folder, and the program reads its
    // settings from "zubrik" inside it.
    ASSERT_TRUE(core::createDirectories(dir.file("config") + "/zubrik").ok());
    ASSERT_TRUE(testsupport::writeFile(dir.file("config") + "/zubrik/settings.plist", *xml));
    testsupport::writeFile(dir.file("script.json"), R"([{"wait": "Network", "timeout": 20}, {"snap": "start"}])");
    const std::string title(30000, 'x');
    core::Value payload{{"aps", core::Value{{"alert", "carol sent you a message \"" + title + "\" - Seven"}}},
                        {"type", "pm"},
                        {"fid", 7},
                        {"uid", 33},
                        {"did", "5"}};
    testsupport::writeFile(dir.file("push.json"), json::toJson(payload));
    auto [status, err] = runProgram(dir, "--open-payload '" + dir.file("push.json") + "'");
    // The output is cut to 4000 characters, since it may repeat the very long title.
    ASSERT_EQ(status, 0) << err.substr(0, 4000);
    const std::string tree = testsupport::readFile(dir.file("out") + "/01-start.txt");
    EXPECT_NE(tree.find("ZBMPViewController"), std::string::npos) << tree.substr(0, 4000);
    EXPECT_NE(tree.find(title.substr(0, 60)), std::string::npos);
}

}  // namespace
#endif
