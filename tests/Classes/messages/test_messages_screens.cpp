// The message boxes, the message viewer and the dashboard against the fake
// forum's demo data answered in process: boxes read to their end in both answer shapes, opening,
// answering, forwarding, reporting and deleting messages, a message opened
// from a payload, spoilers, and the dashboard's lists, badges and pull flag.
// What the user sees is read from view-tree dumps.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "forum_screens_support.h"
#include "overlay_taps.h"
#include "json/Json.h"
#include "content/ZBContentDrawer.h"
#include "content/ZBImageLoader.h"
#include "../thread/thread_test_support.h"
#include "content/ZBPhotoFullScreenController.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBDashboardController.h"
#include "messages/ZBMPViewController.h"
#include "messages/ZBPMsController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/AppDelegate.h"
#include "shell/PostStyle.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

namespace {

using messages::Box;
using messages::ZBDashboardController;
using messages::ZBMPViewController;
using messages::ZBPMsController;

class MessagesScreensTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        savedLandscape = shell::displayGlobals().landscape;
        loginAs("demo", "demo");
        setFlag("plugin_APILevelKey", "4");
        core::Settings::shared().set("VTRL_forumConfig:" + forum, core::Value{{"disable_bbcode", false}});
        core::Settings::shared().set("enableBBcode", core::Value(true));
        messages::registerScreens();
        composed.clear();
        // The composer is another module's: its arguments are what counts here.
        shell::registerScreen("ZBConversationComposeController", [this](const core::Value& args) {
            composed.push_back(args);
            return std::make_shared<shell::NamedScreen>("ZBConversationComposeController", "Composer");
        });
        shell::registerScreen("ZBUserInfoController", [](const core::Value&) {
            return std::make_shared<shell::NamedScreen>("ZBUserInfoController", "Profile");
        });
    }
    void TearDown() override {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = savedLandscape;
        for (const char* key : {messages::kReplyResultKey, messages::kForwardResultKey, messages::kSentBoxRefreshKey,
                                messages::kNoReplyButtonKey, "enableBBcode", "newEnableShakeToReply"})
            core::Settings::shared().remove(key);
        core::Settings::shared().remove("VTRL_forumConfig:" + forum);
        ForumScreensTest::TearDown();
    }
    void setFlag(const char* key, const char* value) {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(value), key, forum);
    }
    void serveBoxes(int inbox, int sent, int unread, const char* shape = "list", bool refuseDelete = false) {
        ASSERT_TRUE(control(std::string(R"({"action": "settings", "messages": {"inbox": )") + std::to_string(inbox) +
                            R"(, "sent": )" + std::to_string(sent) + R"(, "unread": )" + std::to_string(unread) +
                            R"(, "info_shape": ")" + shape + R"(", "refuse_delete": )" +
                            (refuseDelete ? "true" : "false") + "}}"));
    }
    std::vector<std::string> calls(const std::string& method) {
        return loggedParams(method);
    }
    bool boxesSettled(ZBPMsController& s) {
        return waitUntil([&] {
            return !s.isLoading(Box::Inbox) && !s.isLoading(Box::Sent) && s.isLoaded(s.shownKey()) &&
                   core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::shared_ptr<ZBPMsController> openBoxes() {
        auto s = std::dynamic_pointer_cast<ZBPMsController>(shell::makeScreen("ZBPMsController"));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        show(s);
        EXPECT_TRUE(boxesSettled(*s)) << screen->window().dumpTree();
        return s;
    }
    // An inbox of 45 messages with its first two pages (40 rows) read.
    std::shared_ptr<ZBPMsController> openInboxOfTwoPages() {
        serveBoxes(45, 0, 0);
        auto s = openBoxes();
        if (!s) return s;
        EXPECT_TRUE(pullMore(*s));
        EXPECT_TRUE(boxesSettled(*s));
        EXPECT_EQ(s->records(Box::Inbox).size(), 40u);
        return s;
    }
    // The viewer's fetch ended (it loaded, or it failed when `loads` is false).
    bool viewerSettled(ZBMPViewController& v, bool loads = true) {
        return waitUntil([&] {
            return !v.isLoading() && core::liveWorkers() == 0 && (v.isLoaded() || !loads) &&
                   v.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::shared_ptr<ZBMPViewController> topViewer() {
        ui::ViewController* top = nav()->topViewController();
        return top ? std::dynamic_pointer_cast<ZBMPViewController>(top->shared_from_this()) : nullptr;
    }
    // Taps the message of `row` in the shown box, as a reader opens it.
    void tapMessage(ZBPMsController& s, int row) {
        ASSERT_TRUE(shelltest::tapRow(*screen, *s.table(s.shownKey()), ui::IndexPath{0, row}))
            << screen->window().dumpTree();
        screen->advance(0.5);
    }
    // Taps the box's sub-tab (0 the inbox, 1 the sent box) and waits until it settled.
    void selectBox(ZBPMsController& s, int index) {
        ASSERT_TRUE(forumtest::tapTab(*screen, *s.tabBar(s.shownKey()), index));
        screen->advance(0.3);
        ASSERT_TRUE(boxesSettled(s));
    }
    // Pulls the shown box up past its end, as a reader does for the next
    // page; whether that asked the forum for one.
    bool pullMore(ZBPMsController& s) {
        return shelltest::pullUpAsksAPage(*screen, *s.table(s.shownKey()), [&] { return calls("get_box").size(); });
    }
    // Opens the message of `row` in the shown box and waits until it is read.
    std::shared_ptr<ZBMPViewController> openMessage(ZBPMsController& s, int row) {
        tapMessage(s, row);
        auto v = topViewer();
        EXPECT_NE(v, nullptr);
        if (v) {
            EXPECT_TRUE(viewerSettled(*v)) << screen->window().dumpTree();
        }
        return v;
    }
    // The screen under a pushed one appears again.
    void reappear() {
        nav()->pushViewController(std::make_shared<shell::NamedScreen>("Other", "Other"), false);
        screen->advance(0.3);
        nav()->popViewController(false);
        screen->advance(0.5);
    }
    std::string dump(const ui::View& v) { return ui::dumpViewTree(v); }
    // Taps the viewer's action button on the bar, as a reader opens its sheet.
    ::testing::AssertionResult openViewerSheet(ZBMPViewController& v) {
        auto action = v.navigationItem().rightBarButtonItem();
        if (!action || !action->view()) return ::testing::AssertionFailure() << "no action button\n" << dump(*v.view());
        shelltest::tapView(*screen, *action->view());
        screen->advance(0.5);
        if (!v.shownSheet()) return ::testing::AssertionFailure() << "no sheet\n" << screen->window().dumpTree();
        return ::testing::AssertionSuccess();
    }
    // Taps the message's Reply or Reply to All button (`tag`), brought into
    // sight first, and waits for the sheet it opens.
    ::testing::AssertionResult tapReplyButton(ZBMPViewController& v, int tag) {
        ui::TableView* table = v.messageTableView();
        if (!table) return ::testing::AssertionFailure() << "no message table\n" << dump(*v.view());
        auto where = [&]() -> std::optional<ui::Rect> {
            ui::View* b = table->viewWithTag(tag);
            if (!b) return std::nullopt;
            return b->convertRectTo(b->bounds(), nullptr);
        };
        if (auto seen = shelltest::wheelIntoSight(*screen, *table, where); !seen) return seen;
        ui::View* button = table->viewWithTag(tag);
        shelltest::tapView(*screen, *button);
        screen->advance(0.5);
        if (!v.shownSheet()) return ::testing::AssertionFailure() << "no sheet\n" << screen->window().dumpTree();
        return ::testing::AssertionSuccess();
    }
    // Taps the entry of the viewer's sheet shown.
    ::testing::AssertionResult chooseOnViewerSheet(ZBMPViewController& v, const std::string& title) {
        ::testing::AssertionResult tapped = forumtest::tapButton(*screen, v.shownSheet().get(), title);
        screen->advance(0.5);
        return tapped;
    }
    // A get_message answer from bob whose body is `count` smilies between
    // "First words of the smilies." and "Last words of the smilies.".
    static core::Value smileyMessage(int count) {
        std::string body = "First words of the smilies. ";
        for (int i = 0; i < count; ++i) body += ":) ";
        body += "Last words of the smilies.";
        return core::Value{{"msg_from", "bob"},
                           {"msg_to", core::Value::array({core::Value{{"username", "demo"}}})},
                           {"msg_subject", "Smilies"},
                           {"text_body", body},
                           {"allow_smilie", true}};
    }
    // The steps settle by the clock alone, as a single tap does: a test may
    // look at the screen while its work still runs.
    ::testing::AssertionResult playSteps(const std::string& steps) {
        shell::ScriptPlayer player(*screen, dir.path() + "/script");
        player.setSettleUntilIdle(false);
        return play(player, steps);
    }

    std::vector<core::Value> composed;
    bool savedLandscape = false;
};

// ---- boxes -----------------------------------------------------------------------

TEST_F(MessagesScreensTest, BoxesAreReadToTheirEndInBothAnswerShapes) {
    struct Case {
        int messages;
        const char* shape;
        std::vector<std::string> calls;
        bool footerAfterFirstPage;
    };
    const Case cases[] = {
        {0, "list", {R"(["1",0,19])"}, false},
        {5, "posts", {R"(["1",0,19])"}, false},
        {6, "list", {R"(["1",0,19])"}, false},
        {20, "posts", {R"(["1",0,19])"}, false},
        {21, "list", {R"(["1",0,19])", R"(["1",20,39])"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.messages) + " " + c.shape);
        serveBoxes(c.messages, 0, 0, c.shape);
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        core::Settings::shared().remove(std::string(messages::kInboxIDKey) + forum);
        shell::AppDelegate::removeForceRefreshCache();
        auto s = openBoxes();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->loadMoreView(Box::Inbox) != nullptr, c.footerAfterFirstPage);
        while (pullMore(*s)) ASSERT_TRUE(boxesSettled(*s));
        EXPECT_EQ(calls("get_box_info").size(), 1u);
        EXPECT_EQ(calls("get_box"), c.calls);
        EXPECT_EQ(s->records(Box::Inbox).size(), size_t(c.messages));
        EXPECT_EQ(s->totalCount(Box::Inbox), c.messages);
        ASSERT_TRUE(shelltest::scrollToTop(*screen, *s->table(Box::Inbox)));
        const std::string shown = dump(*s->table(Box::Inbox));
        EXPECT_EQ(shown.find("Inbox Empty") != std::string::npos, c.messages == 0) << shown;
        if (c.messages > 0) {
            EXPECT_NE(shown.find("Meeting 0"), std::string::npos) << shown;
        }
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// The forum out of reach: a box that could not be fetched says so, and a pull
// once the forum answers again lists its messages.
TEST_F(MessagesScreensTest, ABoxThatCouldNotBeFetchedSaysSoRatherThanEmpty) {
    serveBoxes(8, 3, 2);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_box", "malformed": "drop_connection", "times": 0})"));
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    const char* failed = "The messages could not be loaded.";
    std::string shown = dump(*s->table(Box::Inbox));
    EXPECT_NE(shown.find(failed), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Inbox Empty"), std::string::npos) << shown;
    // The forum was never reached: no count of messages beside the failure.
    EXPECT_EQ(shown.find("0 messages"), std::string::npos) << shown;
    ASSERT_TRUE(playSteps(R"([{"tap": "Sent Items"}])")) << screen->window().dumpTree();
    ASSERT_TRUE(boxesSettled(*s));
    shown = dump(*s->table(Box::Sent));
    EXPECT_NE(shown.find(failed), std::string::npos) << shown;
    EXPECT_EQ(shown.find("No Message"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("0 messages"), std::string::npos) << shown;
    ASSERT_TRUE(control(R"({"action": "clear_queue"})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(Box::Sent)));
    ASSERT_TRUE(boxesSettled(*s));
    shown = dump(*s->table(Box::Sent));
    EXPECT_EQ(shown.find(failed), std::string::npos) << shown;
    EXPECT_NE(shown.find("3 messages"), std::string::npos) << shown;
}

TEST_F(MessagesScreensTest, TheUnreadCountIsTheBadgeAndTheTitleAndOpeningLowersIt) {
    serveBoxes(8, 0, 3);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->inboxUnreadCount(), 3);
    EXPECT_EQ(s->tabBarItem().badgeValue(), std::optional<std::string>("3"));
    EXPECT_NE(screen->window().dumpTree().find("Messages (3)"), std::string::npos);
    EXPECT_NE(dump(*s->table(Box::Inbox)).find("8 messages (3 unread)"), std::string::npos);
    tapMessage(*s, 0);
    auto v = topViewer();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(viewerSettled(*v));
    EXPECT_EQ(s->inboxUnreadCount(), 2);
    EXPECT_EQ(s->records(Box::Inbox)[0]["msg_state"].integerValue(), 2);
    EXPECT_EQ(s->tabBarItem().badgeValue(), std::optional<std::string>("2"));
    EXPECT_FALSE(core::Settings::shared().boolForKey(messages::kNoReplyButtonKey));
}

TEST_F(MessagesScreensTest, ABoxWhoseMarkIsGoneStartsOverAndNeverAppendsAPageTwice) {
    auto s = openInboxOfTwoPages();
    ASSERT_NE(s, nullptr);
    // The shell's auto-refresh removes the marks: the held 40 are stale.
    shell::AppDelegate::removeForceRefreshCache();
    reappear();
    ASSERT_TRUE(boxesSettled(*s));
    EXPECT_EQ(calls("get_box"), (std::vector<std::string>{R"(["1",0,19])", R"(["1",20,39])", R"(["1",0,19])"}));
    EXPECT_EQ(s->records(Box::Inbox).size(), 20u);
    EXPECT_EQ(s->loadedCount(Box::Inbox), 20);
    // Paging goes on from there, each record once.
    while (pullMore(*s)) ASSERT_TRUE(boxesSettled(*s));
    std::set<std::string> ids;
    for (const core::Value& r : s->records(Box::Inbox).items()) ids.insert(r["msg_id"].stringValue());
    EXPECT_EQ(ids.size(), 45u);
    EXPECT_EQ(s->records(Box::Inbox).size(), 45u);
}

// A forum answering a box with pages that repeat what it sent, or with
// counts no box can have: each message is listed once, the header counts no
// fewer messages than it lists and never below zero, and the title carries no
// unread count that is none.
TEST_F(MessagesScreensTest, HostilePagesListEachMessageOnceUnderSensibleCounts) {
    auto messagesFrom = [](int first, int last) {
        core::Value list = core::Value::array();
        for (int i = first; i < last; ++i)
            list.push(core::Value{{"msg_id", "h" + std::to_string(i)},
                                  {"msg_state", int64_t(2)},
                                  {"msg_from", core::Value::data("bob")},
                                  {"msg_subject", core::Value::data("Hostile " + std::to_string(i))}});
        return list;
    };
    auto page = [](const core::Value& list, const core::Value& total, const core::Value& unread) {
        return core::Value{{"result", true}, {"list", list}, {"total_message_count", total}, {"total_unread_count", unread}};
    };
    struct Case {
        const char* what;
        std::vector<core::Value> answers;  // the get_box answers, in order
        int rows;                          // listed after one pull
        const char* header;
        const char* title;
    };
    const core::Value first = messagesFrom(0, 20);
    const Case cases[] = {
        {"a later page repeating the first",
         {page(first, core::Value(int64_t(45)), core::Value(int64_t(1))),
          page(first, core::Value(int64_t(45)), core::Value(int64_t(1)))},
         20, "45 messages (1 unread)", "Messages (1)"},
        {"a later page overlapping the first",
         {page(first, core::Value(int64_t(45)), core::Value(int64_t(0))),
          page(messagesFrom(10, 30), core::Value(int64_t(45)), core::Value(int64_t(0)))},
         30, "45 messages (0 unread)", "Messages"},
        {"negative counts", {page(messagesFrom(0, 3), core::Value(int64_t(-3)), core::Value("-4"))}, 3,
         "3 messages (0 unread)", "Messages"},
        {"counts beyond any forum",
         {page(first, core::Value(INT64_MAX), core::Value(INT64_MAX))}, 20, "20 messages (0 unread)", "Messages"},
        {"counts of another kind",
         {page(messagesFrom(0, 2), core::Value::array({core::Value(int64_t(9))}),
               core::Value{{"unread", int64_t(1)}})},
         2, "2 messages (0 unread)", "Messages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serveBoxes(0, 0, 0);
        core::Settings::shared().remove(std::string(messages::kInboxIDKey) + forum);
        shell::AppDelegate::removeForceRefreshCache();
        for (const core::Value& a : c.answers) recorded->answerNext("get_box", a);
        auto s = openBoxes();
        ASSERT_NE(s, nullptr);
        if (c.answers.size() > 1) {
            ASSERT_TRUE(pullMore(*s));
            ASSERT_TRUE(boxesSettled(*s));
        }
        // Nothing beyond what the box lists is asked for by a box that holds it all.
        if (c.answers.size() == 1) {
            EXPECT_FALSE(pullMore(*s));
        }
        std::set<std::string> ids;
        for (const core::Value& r : s->records(Box::Inbox).items()) ids.insert(r["msg_id"].stringValue());
        EXPECT_EQ(ids.size(), size_t(c.rows));
        EXPECT_EQ(s->records(Box::Inbox).size(), size_t(c.rows));
        EXPECT_EQ(s->table(Box::Inbox)->numberOfRowsInSection(0), c.rows);
        ASSERT_TRUE(shelltest::scrollToTop(*screen, *s->table(Box::Inbox)));
        const std::string shown = dump(*s->table(Box::Inbox));
        EXPECT_NE(shown.find(c.header), std::string::npos) << shown;
        EXPECT_EQ(shown.find("(-"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\"-"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Hostile 0"), std::string::npos) << shown;
        const std::string window = screen->window().dumpTree();
        EXPECT_NE(window.find(ui::describeQuoted(c.title)), std::string::npos) << window;
        EXPECT_EQ(window.find("Messages (-"), std::string::npos) << window;
        EXPECT_EQ(window.find("Messages (9"), std::string::npos) << window;
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(MessagesScreensTest, AFailedFirstLoadSaysSoAndAPullAsksAgain) {
    serveBoxes(3, 0, 0);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_box", "fault": [18, "The forum is busy."]})"));
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    ui::AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Message Error");
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
    EXPECT_TRUE(s->records(Box::Inbox).empty());
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(Box::Inbox)));
    ASSERT_TRUE(boxesSettled(*s));
    EXPECT_EQ(s->records(Box::Inbox).size(), 3u);
}

TEST_F(MessagesScreensTest, DeletingRemovesTheRowAndARefusalShowsMessageErrorAndReloads) {
    struct Case {
        bool refused;
        size_t messages, rowsAfter;
    };
    // A refused message is still on the forum: the box fetched again shows it.
    for (const Case c : {Case{false, 5, 4}, Case{true, 6, 6}}) {
        SCOPED_TRACE(c.refused ? "refused" : "deleted");
        serveBoxes(int(c.messages), 0, 0, "list", c.refused);
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        shell::AppDelegate::removeForceRefreshCache();
        auto s = openBoxes();
        ASSERT_NE(s, nullptr);
        // Swiped sideways, the row offers Delete.
        ASSERT_TRUE(shelltest::swipeRow(*screen, *s->table(Box::Inbox), ui::IndexPath{0, 1}));
        // The forum's answer waits until the row is seen gone: a refusal that
        // came within the tap's settling would bring the row back first.
        ASSERT_TRUE(control(R"({"action": "queue", "method": "delete_message", "hold": "delete"})"));
        ASSERT_TRUE(shelltest::tapText(*screen, "Delete")) << screen->window().dumpTree();
        EXPECT_EQ(s->records(Box::Inbox).size(), c.messages - 1);  // at once
        ASSERT_TRUE(control(R"({"action": "release", "gate": "delete"})"));
        ASSERT_TRUE(waitUntil([&] { return calls("delete_message").size() == 1; }));
        ASSERT_TRUE(boxesSettled(*s));
        EXPECT_EQ(calls("delete_message"), std::vector<std::string>{R"(["500001"])"});
        ui::AlertView* alert = topAlert();
        EXPECT_EQ(alert != nullptr, c.refused);
        if (alert) {
            // The forum's words, said once.
            EXPECT_EQ(alert->title(), "System Message");
            EXPECT_EQ(alert->message(), "You may not delete this message.");
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
            ASSERT_TRUE(boxesSettled(*s));
            EXPECT_TRUE(waitUntil([&] { return topAlert() == nullptr; })) << screen->window().dumpTree();
            EXPECT_EQ(calls("get_box").size(), 2u);
        }
        EXPECT_EQ(s->records(Box::Inbox).size(), c.rowsAfter);
        EXPECT_EQ(s->table(Box::Inbox)->numberOfRowsInSection(0), int(c.rowsAfter));
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(MessagesScreensTest, ASentReplyMarksTheRowAndTheSentBoxReloads) {
    serveBoxes(4, 2, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    tapMessage(*s, 1);
    ASSERT_TRUE(viewerSettled(*topViewer()));
    // The composer answered a reply.
    core::Settings::shared().set(messages::kReplyResultKey, core::Value(true));
    nav()->popViewController(false);
    screen->advance(0.5);
    ASSERT_TRUE(boxesSettled(*s));
    EXPECT_EQ(s->records(Box::Inbox)[1]["msg_state"].integerValue(), 3);
    EXPECT_FALSE(core::Settings::shared().boolForKey(messages::kReplyResultKey));
    EXPECT_TRUE(core::Settings::shared().boolForKey(messages::kSentBoxRefreshKey));
    EXPECT_NE(dump(*s->table(Box::Inbox)).find("reply"), std::string::npos);
    // The sent box is fetched when shown, and again once the mark says so.
    selectBox(*s, 1);
    EXPECT_EQ(s->shownKey(), Box::Sent);
    EXPECT_EQ(calls("get_box").back(), R"(["2",0,19])");
    EXPECT_NE(dump(*s->table(Box::Sent)).find("and 2 other(s)"), std::string::npos);
}

// ---- the viewer --------------------------------------------------------------------

TEST_F(MessagesScreensTest, GetMessageParametersByLevelAndBox) {
    struct Case {
        const char* level;
        bool fromSent;
        int row;
        const char* expected;
        const char* subject;
        const char* body;
    };
    const Case cases[] = {
        {"4", false, 1, R"(["500001","1",true])", "RE: Meeting 1", "What did you think of the meeting?"},
        {"2", false, 2, R"(["500002",true])", "Meeting 2", "Look at this picture:"},
        {"4", true, 0, R"(["600000","2",true])", "Meeting 0", "this is message 0"},
    };
    serveBoxes(3, 3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        setFlag("plugin_APILevelKey", c.level);
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        shell::AppDelegate::removeForceRefreshCache();
        auto s = openBoxes();
        ASSERT_NE(s, nullptr);
        if (c.fromSent) {
            selectBox(*s, 1);
        }
        tapMessage(*s, c.row);
        auto v = topViewer();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(viewerSettled(*v));
        EXPECT_EQ(calls("get_message"), std::vector<std::string>{c.expected});
        ASSERT_TRUE(v->isLoaded());
        const std::string shown = dump(*v->view());
        EXPECT_NE(shown.find(c.subject), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.body), std::string::npos) << shown;
        // From the sent box: no reply buttons.
        EXPECT_EQ(shown.find("\"Reply\"") != std::string::npos, !c.fromSent) << shown;
        nav()->popViewController(false);
        screen->advance(0.3);
        nav()->popViewController(false);
        screen->advance(0.3);
    }
}

TEST_F(MessagesScreensTest, ACachedMessageShowsWithoutAFetch) {
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    tapMessage(*s, 0);
    ASSERT_TRUE(viewerSettled(*topViewer()));
    nav()->popViewController(false);
    screen->advance(0.3);
    auto v = openMessage(*s, 0);
    ASSERT_TRUE(v && v->isLoaded());
    EXPECT_TRUE(v->isLoaded());
    EXPECT_EQ(calls("get_message").size(), 1u);
    // What the cache kept shows: the subject and the body.
    const std::string shown = dump(*v->view());
    EXPECT_NE(shown.find("Meeting 0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("this is message 0"), std::string::npos) << shown;
}

// A message kept in the cache is read and parsed off the main loop: right
// after the tap that opens it the viewer is still loading, shows no body and
// has fetched nothing; the body comes in a later turn, still with no fetch.
// Left before it comes, the viewer is released and nothing is fetched.
TEST_F(MessagesScreensTest, ACachedMessageIsReadOffTheMainLoopAndMayBeLeftBeforeItShows) {
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(openMessage(*s, 0), nullptr);  // the first opening keeps it in the cache
    nav()->popViewController(false);
    screen->advance(0.3);
    ASSERT_TRUE(core::waitForIdle(30));
    ASSERT_TRUE(control(R"({"action": "clear_log"})"));
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left before the body shows" : "staying");
        const auto row = shell::findTextOnScreen(screen->window(), "Meeting 0");
        ASSERT_TRUE(row.has_value()) << screen->window().dumpTree();
        const ui::Point at(row->midX(), row->midY());
        // The finger lifted with no turn of the main loop after it: what the
        // tap itself did, before any worker's answer could be applied.
        screen->touchDown(at);
        screen->window().handleTouchUp(0, at, screen->now());
        auto v = topViewer();
        ASSERT_NE(v, nullptr) << screen->window().dumpTree();
        EXPECT_TRUE(v->isLoading());
        EXPECT_FALSE(v->isLoaded());
        EXPECT_EQ(v->cellContentArray().size(), 0u);  // the body not parsed by the tap
        EXPECT_EQ(dump(*v->view()).find("this is message 0"), std::string::npos) << dump(*v->view());
        EXPECT_GT(core::liveWorkers(), 0);
        if (!leave) {
            ASSERT_TRUE(viewerSettled(*v));
            const std::string shown = dump(*v->view());
            EXPECT_NE(shown.find("Meeting 0"), std::string::npos) << shown;
            EXPECT_NE(shown.find("this is message 0"), std::string::npos) << shown;
            nav()->popViewController(false);
            screen->advance(0.3);
            continue;
        }
        std::weak_ptr<ZBMPViewController> weak = v;
        v.reset();
        nav()->popViewController(false);
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(nav()->topViewController(), s.get());
    }
    EXPECT_TRUE(calls("get_message").empty());
}

TEST_F(MessagesScreensTest, RepliesForwardsAndReportsOpenTheComposerWithTheRightFields) {
    setFlag("plugin_reportPM", "1");
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    tapMessage(*s, 0);  // "Meeting 0" from marta to demo and two more
    auto v = topViewer();
    ASSERT_TRUE(viewerSettled(*v));
    const std::string shown = dump(*v->view());
    EXPECT_NE(shown.find("Reply to All"), std::string::npos) << shown;

    // Each opens the composer over the viewer (closed again here): the
    // message's Reply and Reply to All buttons, then their sheets' choices,
    // and the action button's Forward.
    struct Road {
        int button;  // the message's button tapped, or 0 for the action button
        const char* choice;
    };
    for (const Road road : {Road{ZBMPViewController::kReplyButtonTag, "Reply"},
                            Road{ZBMPViewController::kReplyAllButtonTag, "Reply All with Quote"},
                            Road{0, "Forward"}}) {
        SCOPED_TRACE(road.choice);
        ASSERT_TRUE(road.button ? tapReplyButton(*v, road.button) : openViewerSheet(*v));
        ASSERT_TRUE(chooseOnViewerSheet(*v, road.choice));
        // A quoted or forwarded body is read from the cache on a worker first.
        ASSERT_TRUE(waitUntil([&] { return v->presentedViewController() != nullptr && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        screen->advance(0.5);
        v->dismissViewController(false);
        screen->advance(0.5);
        // Shown again, the viewer reads the cached message once more and
        // rebuilds its row: its buttons answer once that is done.
        ASSERT_TRUE(viewerSettled(*v)) << screen->window().dumpTree();
    }
    ASSERT_EQ(composed.size(), 3u);
    EXPECT_EQ(composed[0]["MCType"].integerValue(), 5);
    EXPECT_EQ(composed[0]["messageTitle"].stringValue(), "Re:Meeting 0");
    EXPECT_FALSE(composed[0].has("messageBody"));
    EXPECT_EQ(composed[1]["MCType"].integerValue(), 6);
    const core::Value& to = composed[1]["recipients"];
    ASSERT_GE(to.size(), 2u);
    for (const core::Value& name : to.items()) EXPECT_NE(name.stringValue(), "demo");
    EXPECT_NE(composed[1]["messageBody"].stringValue().find("this is message 0"), std::string::npos);
    EXPECT_EQ(composed[2]["MCType"].integerValue(), 7);
    EXPECT_EQ(composed[2]["messageTitle"].stringValue(), "Meeting 0");
    EXPECT_FALSE(composed[2].has("recipients"));

    // "RE: Meeting 1" keeps its title.
    nav()->popViewController(false);
    screen->advance(0.3);
    tapMessage(*s, 1);
    v = topViewer();
    ASSERT_TRUE(viewerSettled(*v));
    ASSERT_TRUE(tapReplyButton(*v, ZBMPViewController::kReplyButtonTag));
    ASSERT_TRUE(chooseOnViewerSheet(*v, "Reply"));
    ASSERT_NE(v->presentedViewController(), nullptr) << screen->window().dumpTree();
    EXPECT_EQ(composed.back()["messageTitle"].stringValue(), "RE: Meeting 1");
    v->dismissViewController(false);
    screen->advance(0.5);
    ASSERT_TRUE(viewerSettled(*v)) << screen->window().dumpTree();

    // A preset report reason goes with report_pm: the action button, its
    // "Report", then the first reason.
    ASSERT_TRUE(openViewerSheet(*v));
    ASSERT_TRUE(chooseOnViewerSheet(*v, "Report"));
    ASSERT_NE(v->shownSheet(), nullptr);
    ASSERT_EQ(v->shownSheet()->buttonTitleAtIndex(v->shownSheet()->firstOtherButtonIndex()), "It's spam!");
    ASSERT_TRUE(chooseOnViewerSheet(*v, "It's spam!"));
    ASSERT_TRUE(waitUntil([&] { return calls("report_pm").size() == 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("report_pm"), std::vector<std::string>{R"(["500001",{"base64":"It's spam!"}])"});
}

TEST_F(MessagesScreensTest, AViewerReportsToItsOwnForumAfterTheShellEntersAnother) {
    setFlag("plugin_reportPM", "1");
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    auto v = openMessage(*s, 0);
    ASSERT_NE(v, nullptr);
    // The shell enters another forum (as an opened push notification does)
    // while the viewer stays on screen.
    ShellState::setCurrentForum("http://localhost:9/other/", "Other", 5);
    // The action button, its "Report", then the first reason.
    ASSERT_TRUE(openViewerSheet(*v));
    ASSERT_TRUE(chooseOnViewerSheet(*v, "Report"));
    ASSERT_NE(v->shownSheet(), nullptr);
    ASSERT_TRUE(chooseOnViewerSheet(*v, v->shownSheet()->buttonTitleAtIndex(v->shownSheet()->firstOtherButtonIndex())));
    ASSERT_TRUE(waitUntil([&] { return calls("report_pm").size() == 1 && core::liveWorkers() == 0; }))
        << dump(*v->view());
    screen->advance(0.5);
    EXPECT_EQ(topAlert(), nullptr) << "the report went to the other forum";
    EXPECT_EQ(dump(*v->view()).find("Reporting..."), std::string::npos);
    ShellState::setCurrentForum(forum, "Tree Forum", 1);
}

TEST_F(MessagesScreensTest, AShakeOpensTheReplyChoiceOncePerAppearanceWhenItIsOn) {
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    auto v = openMessage(*s, 1);
    ASSERT_TRUE(v && v->isLoaded());
    screen->window().shake();
    screen->advance(0.3);
    EXPECT_EQ(v->shownSheet(), nullptr);  // shake-to-reply is off
    core::Settings::shared().set("newEnableShakeToReply", core::Value(true));
    screen->window().shake();
    screen->advance(0.3);
    ASSERT_NE(v->shownSheet(), nullptr);
    EXPECT_EQ(v->shownSheet()->tag(), ZBMPViewController::kReplySheetTag);
    EXPECT_EQ(v->shownSheet()->buttonTitleAtIndex(v->shownSheet()->firstOtherButtonIndex() + 1), "Reply with Quote");
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *v->shownSheet(), v->shownSheet()->cancelButtonIndex()));
    screen->advance(0.3);
    const auto first = v->shownSheet();
    screen->window().shake();
    screen->advance(0.3);
    EXPECT_EQ(v->shownSheet(), first);  // once per appearance
    core::Settings::shared().remove("newEnableShakeToReply");
}

// A body far taller than the row draws (thirty thousand smilies): the
// viewer shows its beginning, scrolls to the buttons under the drawing and
// answers a tap on them.
TEST_F(MessagesScreensTest, AMessageOfThousandsOfSmiliesShowsAndStaysUsable) {
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(control(
        json::toJson(core::Value{{"action", "queue"}, {"method", "get_message"}, {"answer", smileyMessage(30000)}})));
    auto v = openMessage(*s, 0);
    ASSERT_TRUE(v && v->isLoaded());
    ui::TableView* table = v->messageTableView();
    ASSERT_NE(table, nullptr);
    std::string shown = dump(*v->view());
    EXPECT_NE(shown.find("First words of the smilies."), std::string::npos) << shown;
    // The row stops where its drawing does, not after the whole body.
    const double drawn = 2 * shell::displayGlobals().maxPostHeight;
    EXPECT_GT(table->contentSize().height, table->bounds().height());
    EXPECT_LT(table->contentSize().height, drawn + 300);

    // Dragged up a screen at a time until the Reply button is in sight.
    auto* reply = dynamic_cast<ui::Button*>(table->viewWithTag(ZBMPViewController::kReplyButtonTag));
    ASSERT_NE(reply, nullptr) << shown;
    const ui::Rect area = table->convertRectTo(table->bounds(), nullptr);
    const double x = area.midX();
    for (int i = 0; i < 40 && table->contentOffset().y < table->maximumContentOffset().y; ++i) {
        screen->drag({{x, area.maxY() - 40}, {x, area.midY()}, {x, area.y() + 40}}, 0.3);
        screen->advance(1.0);
    }
    ASSERT_GE(table->contentOffset().y, table->maximumContentOffset().y - 1);
    const ui::Rect button = reply->convertRectTo(reply->bounds(), nullptr);
    ASSERT_TRUE(area.contains(ui::Point(button.midX(), button.midY()))) << dump(*table);
    shown = dump(*table);
    EXPECT_NE(shown.find("Reply"), std::string::npos) << shown;
    screen->tap(ui::Point(button.midX(), button.midY()));
    screen->advance(0.3);
    ASSERT_NE(v->shownSheet(), nullptr) << screen->window().dumpTree();
    EXPECT_EQ(v->shownSheet()->tag(), ZBMPViewController::kReplySheetTag);
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *v->shownSheet(), v->shownSheet()->cancelButtonIndex()));
    screen->advance(0.3);
}

// A heavy body is parsed and measured on the worker that fetches it: its
// text heights are kept by the drawer while the main loop has not turned.
// Then the turn that takes the answer leaves the loading label up and no
// body in sight, and the next one shows the first words. Back pressed while
// the worker measures takes the viewer away: it is released and nothing of
// its work runs after it.
TEST_F(MessagesScreensTest, AHeavyMessageIsMeasuredOffTheMainLoopAndMayBeLeftMeanwhile) {
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    const core::Value answer = smileyMessage(20000);
    const ZBContentDrawer& drawer = ZBContentDrawer::sharedInstance();
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "Back while the worker measures" : "staying");
        ASSERT_TRUE(core::waitForIdle(30));
        ZBCacheManager::sharedInstance().ClearForumCache(forum);
        // A new post style sheet: no height kept from before.
        shell::installPostStyleSheet();
        const std::string gate = leave ? "heavy-left" : "heavy";
        ASSERT_TRUE(control(json::toJson(
            core::Value{{"action", "queue"}, {"method", "get_message"}, {"hold", gate}, {"answer", answer}})));
        ASSERT_TRUE(playSteps(R"([{"tap": "Meeting 0"}])")) << screen->window().dumpTree();
        ASSERT_TRUE(waitUntil([&] { return topViewer() != nullptr && calls("get_message").size() == (leave ? 2u : 1u); }))
            << screen->window().dumpTree();
        auto v = topViewer();
        screen->advance(0.5);  // the push's slide ends
        ui::View* back = nav()->navigationBar().backButton();
        ASSERT_NE(back, nullptr);
        const ui::Point backAt = back->convertPointTo(ui::Point(back->bounds().midX(), back->bounds().midY()), nullptr);
        if (leave) screen->touchDown(backAt);
        const size_t keptBefore = drawer.cachedTextHeights();

        // The answer comes in; the main loop does not turn until the worker
        // has measured the body and posted it to the main queue.
        core::MainQueue& queue = core::MainQueue::shared();
        uint64_t posted = queue.postedCount();
        ASSERT_TRUE(control(R"({"action":"release","gate":")" + gate + R"("})"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (drawer.cachedTextHeights() == keptBefore && std::chrono::steady_clock::now() < end) {
            const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (queue.waitForPostAfter(posted, left)) posted = queue.postedCount();
        }
        ASSERT_GT(drawer.cachedTextHeights(), keptBefore);
        EXPECT_TRUE(v->isLoading());
        EXPECT_EQ(v->cellContentArray().size(), 0u);  // not yet taken by the main loop

        if (leave) {
            std::weak_ptr<ZBMPViewController> weak = v;
            v.reset();
            screen->touchUp(backAt);
            ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
            ASSERT_TRUE(core::waitForIdle(30));
            EXPECT_EQ(nav()->topViewController(), s.get());
            EXPECT_NE(screen->window().dumpTree().find("Meeting 0"), std::string::npos);
            continue;
        }
        // Turn by turn until the turn that takes the answer.
        while (v->cellContentArray().size() == 0 && std::chrono::steady_clock::now() < end) {
            screen->runTurn();
            std::this_thread::yield();
        }
        ASSERT_GT(v->cellContentArray().size(), 0u);
        EXPECT_TRUE(v->isLoading());
        EXPECT_NE(v->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << dump(*v->view());
        EXPECT_EQ(dump(*v->view()).find("First words of the smilies."), std::string::npos) << dump(*v->view());
        screen->runTurn();
        EXPECT_EQ(v->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);
        EXPECT_NE(dump(*v->view()).find("First words of the smilies."), std::string::npos) << dump(*v->view());
        ASSERT_TRUE(viewerSettled(*v));
        ASSERT_TRUE(playSteps(R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == s.get(); }));
    }
}

TEST_F(MessagesScreensTest, SpoilerButtonsOpenAndCloseTheirSpoiler) {
    serveBoxes(5, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    auto v = openMessage(*s, 3);
    ASSERT_TRUE(v && v->isLoaded());
    const std::string hidden = "The hidden part of message 3.";
    EXPECT_EQ(dump(*v->view()).find(hidden), std::string::npos);
    ASSERT_TRUE(shelltest::tapText(*screen, "Show Spoiler")) << dump(*v->view());
    screen->advance(0.2);
    EXPECT_NE(dump(*v->view()).find(hidden), std::string::npos) << dump(*v->view());
    ASSERT_TRUE(shelltest::tapText(*screen, "Hide Spoiler")) << dump(*v->view());
    screen->advance(0.2);
    EXPECT_EQ(dump(*v->view()).find(hidden), std::string::npos);
}

TEST_F(MessagesScreensTest, AMessageOpenedFromAPayloadSendsItsIdAloneAndCloses) {
    serveBoxes(3, 0, 0);
    auto v = std::dynamic_pointer_cast<ZBMPViewController>(shell::makeScreen(
        "ZBMPViewController", core::Value{{"msgID", "500002"}, {"isNotification", true}, {"title", "Meeting 2"}}));
    ASSERT_NE(v, nullptr);
    auto holder = std::make_shared<ui::NavigationController>(v);
    nav()->presentViewController(holder, false);
    screen->advance(0.5);
    ASSERT_TRUE(viewerSettled(*v));
    EXPECT_EQ(calls("get_message"), std::vector<std::string>{R"(["500002"])"});
    EXPECT_TRUE(v->isLoaded());
    EXPECT_NE(dump(*v->view()).find("Look at this picture:"), std::string::npos) << dump(*v->view());
    // The configuration kept for the forum names no API level: the reader
    // is told the forum's plugin is old, and answers.
    ui::AlertView* old = topAlert();
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->title(), "Compatibility Mode");
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *old, 0));
    ASSERT_NE(v->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_EQ(v->navigationItem().leftBarButtonItem()->title(), "Close");
    ASSERT_NE(v->navigationItem().leftBarButtonItem()->view(), nullptr);
    shelltest::tapView(*screen, *v->navigationItem().leftBarButtonItem()->view());
    screen->advance(0.5);
    EXPECT_EQ(nav()->presentedViewController(), nullptr);
}

TEST_F(MessagesScreensTest, APayloadOpenedViewerShowsNoAlertWhenTheFetchFails) {
    // The viewer fetches the forum's configuration itself before it logs in.
    core::Settings::shared().remove("VTRL_forumConfig:" + forum);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_message", "fault": [18, "No such message."]})"));
    auto v = std::dynamic_pointer_cast<ZBMPViewController>(shell::makeScreen(
        "ZBMPViewController", core::Value{{"msgID", "1"}, {"isNotification", true}, {"title", "PM"}}));
    nav()->presentViewController(std::make_shared<ui::NavigationController>(v), false);
    screen->advance(0.5);
    ASSERT_TRUE(viewerSettled(*v, false));
    EXPECT_FALSE(v->isLoaded());
    ui::AlertView* alert = topAlert();
    EXPECT_EQ(alert, nullptr) << alert->title() << ": " << alert->message();
    auto close = v->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(close && close->view());
    shelltest::tapView(*screen, *close->view());
    screen->advance(0.5);
    EXPECT_EQ(nav()->presentedViewController(), nullptr);
}

// ---- pictures, turning and pulling ----------------------------------------------------

TEST_F(MessagesScreensTest, AMessagesPictureOpensTheGalleryOnIt) {
    serveBoxes(5, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    auto v = openMessage(*s, 2);
    ASSERT_TRUE(v && v->isLoaded());
    ASSERT_NE(dump(*v->view()).find("Look at this picture:"), std::string::npos) << dump(*v->view());
    auto buttons = threadtest::galleryButtons(*v->view());
    ASSERT_EQ(buttons.size(), 1u) << dump(*v->view());
    shelltest::tapView(*screen, *buttons[0]);
    screen->advance(0.5);
    auto* holder = dynamic_cast<ui::NavigationController*>(v->presentedViewController());
    ASSERT_NE(holder, nullptr) << screen->window().dumpTree();
    auto* gallery = dynamic_cast<ZBPhotoFullScreenController*>(holder->topViewController());
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->selectedIndex(), 0);
    ASSERT_EQ(gallery->fullSizeImageURLArray().size(), 1u);
    EXPECT_EQ(gallery->fullSizeImageURLArray()[0], forum + "images/view-2.png");
    EXPECT_EQ(gallery->description(), v->navigationItem().title());
    // The gallery covers the message; Done gives it back.
    ASSERT_TRUE(waitUntil([&] { return gallery->view()->window() != nullptr; }));
    ASSERT_TRUE(gallery->doneButton() && gallery->doneButton()->view());
    shelltest::tapView(*screen, *gallery->doneButton()->view());
    ASSERT_TRUE(waitUntil([&] { return v->presentedViewController() == nullptr; }));
    EXPECT_NE(dump(*v->view()).find("Look at this picture:"), std::string::npos);
    // The gallery took its own loader with it: the message's still loads pictures.
    holder = nullptr;
    gallery = nullptr;
    screen->advance(0.5);
    ASSERT_NE(v->imageLoader(), nullptr);
    EXPECT_FALSE(v->imageLoader()->isCancelled());
}

TEST_F(MessagesScreensTest, TheViewerLaysItsMessageOutAgainWhenTurned) {
    shell::displayGlobals().landscape = true;
    serveBoxes(5, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    auto v = openMessage(*s, 0);
    ASSERT_TRUE(v && v->isLoaded());
    struct Step {
        int orientation;
        ui::Rect table;
    } steps[] = {
        {3, ui::Rect(0, 0, 480, 320 - 100)},  // a phone in landscape
        {1, ui::Rect(0, 0, 320, 480 - 113)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.orientation);
        ASSERT_TRUE(screen->rotate(step.orientation));
        screen->advance(0.5);
        ui::TableView* table = v->messageTableView();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->frame(), step.table);
        // What the reader sees: the rows drawn again across the new width.
        const std::string shown = dump(*table);
        const std::string wide = "(0,0," + std::to_string(int(step.table.width())) + ",";
        EXPECT_NE(shown.find(wide), std::string::npos) << shown;
        EXPECT_NE(shown.find("this is message 0"), std::string::npos) << shown;
        for (const auto& cell : table->visibleCells()) EXPECT_EQ(cell->frame().width(), step.table.width());
    }
}

class MessageComposerSheetTest : public MessagesScreensTest {
protected:
    void TearDown() override {
        shelltest::backToAPhonesWindow(screen.get());
        MessagesScreensTest::TearDown();
    }
};

TEST_F(MessageComposerSheetTest, OnATabletTheNewMessageSheetStaysWholeThroughATurn) {
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"resize": [800, 1100]}])"));
    serveBoxes(5, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    // The compose button at the bar's right end, where it shows on a tablet.
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *s));
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() != nullptr; }));
    ASSERT_TRUE(core::waitForIdle(15));
    ASSERT_EQ(composed.size(), 1u);
    // The sheet, 768 points wide, in the middle below the status bar down to
    // the bottom, with its bar at its top: upright, sideways, upright again.
    const struct {
        const char* resize;
        const char* sheet;
    } windows[] = {
        {"[800, 1100]", "View (0,20,768,1004)"},
        {"[1100, 800]", "View (128,20,768,748)"},
        {"[800, 1100]", "View (0,20,768,1004)"},
    };
    for (const auto& c : windows) {
        SCOPED_TRACE(c.resize);
        ASSERT_TRUE(shelltest::playSteps(*screen, std::string(R"([{"resize": )") + c.resize + "}]"));
        screen->runTurn();
        const std::string whole = screen->window().dumpTree();
        const size_t at = whole.find("PresentationHost");
        ASSERT_NE(at, std::string::npos) << whole;
        const std::string shown = whole.substr(at);
        EXPECT_NE(shown.find("\n    " + std::string(c.sheet) + "\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("NavigationBar (0,0,768,44) \"Composer\""), std::string::npos) << shown;
    }
}

TEST_F(MessagesScreensTest, APullReloadsTheFirstPageOfTheBox) {
    auto s = openInboxOfTwoPages();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(control(R"({"action": "clear_log"})"));
    shell::ZBTableView& table = *s->table(Box::Inbox);
    table.setContentOffset(ui::Point(0, 0));
    screen->runTurn();
    const ui::Rect r = table.convertRectTo(table.bounds(), nullptr);
    const double x = r.midX(), y = r.y() + 60;
    screen->drag({{x, y}, {x, y + 80}, {x, y + 160}}, 0.6);
    ASSERT_TRUE(waitUntil([&] { return !calls("get_box").empty(); })) << table.contentOffset().y;
    ASSERT_TRUE(boxesSettled(*s));
    EXPECT_EQ(calls("get_box"), std::vector<std::string>{R"(["1",0,19])"});
    EXPECT_EQ(s->records(Box::Inbox).size(), 20u);
    EXPECT_EQ(s->loadedCount(Box::Inbox), 20);
    const std::string shown = dump(table);
    EXPECT_NE(shown.find("Meeting 0"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Meeting 39"), std::string::npos) << shown;
}

// ---- the dashboard -----------------------------------------------------------------

class DashboardScreenTest : public MessagesScreensTest {
protected:
    void TearDown() override {
        for (const char* key : {"newAutoRefreshEnabled", "newAutoRefreshTime"}) core::Settings::shared().remove(key);
        MessagesScreensTest::TearDown();
    }
    // The program sent to the background and brought back after the
    // auto-refresh interval, as a user does: the shell reloads the screen in
    // front. Returns once the shell's resume work ended.
    ::testing::AssertionResult comeBackAfterTheRefreshInterval() {
        core::Settings::shared().set("newAutoRefreshEnabled", core::Value(true));
        core::Settings::shared().set("newAutoRefreshTime", core::Value(int64_t(0)));  // every return refreshes
        screen->minimize();
        screen->advance(5);
        screen->restore();
        if (!waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }))
            return ::testing::AssertionFailure() << "the resume work did not end";
        return ::testing::AssertionSuccess();
    }
    void serveDashboard(int alerts, int feed, int likes, int newAlerts) {
        ASSERT_TRUE(control(R"({"action": "settings", "dashboard": {"alerts": )" + std::to_string(alerts) +
                            R"(, "feed": )" + std::to_string(feed) + R"(, "likes": )" + std::to_string(likes) +
                            R"(, "new_alerts": )" + std::to_string(newAlerts) + "}}"));
    }
    bool settled(ZBDashboardController& d) {
        return waitUntil([&] {
            return !d.isDashboardLoading() && d.isDashboardLoaded() && core::liveWorkers() == 0 &&
                   d.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::shared_ptr<ZBDashboardController> openDashboard() {
        auto d = std::dynamic_pointer_cast<ZBDashboardController>(shell::makeScreen("ZBDashboardController"));
        EXPECT_NE(d, nullptr);
        if (!d) return d;
        show(d);
        EXPECT_TRUE(settled(*d)) << screen->window().dumpTree();
        return d;
    }
};

TEST_F(DashboardScreenTest, BadgesShowTheNewAlerts) {
    struct Case {
        int newAlerts;
        std::optional<std::string> tabBadge;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{3, "3"}}) {
        SCOPED_TRACE(c.newAlerts);
        serveDashboard(2, 1, 0, c.newAlerts);
        shell::AppDelegate::removeForceRefreshCache();
        auto d = openDashboard();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->tabBarItem().badgeValue(), c.tabBadge);
        for (int type : {500, 501, 502}) EXPECT_EQ(d->tabBar(type)->tabItems()[0]->badgeNumber(), c.newAlerts);
        nav()->popViewController(false);
        screen->advance(0.3);
    }
}

TEST_F(DashboardScreenTest, ThreeListsFromOneCallAndTheirEmptyTexts) {
    serveDashboard(3, 0, 2, 1);
    auto d = openDashboard();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(calls("get_dashboard"), std::vector<std::string>{"[false]"});
    EXPECT_EQ(d->entries(500).size(), 3u);
    EXPECT_EQ(d->entries(502).size(), 2u);
    const std::string alerts = dump(*d->table(500));
    EXPECT_NE(alerts.find("replied to the thread"), std::string::npos) << alerts;
    for (int i : {1, 2, 1}) ASSERT_TRUE(forumtest::tapTab(*screen, *d->tabBar(d->shownKey()), i));
    screen->advance(0.3);
    EXPECT_EQ(d->shownKey(), 501);
    const std::string feeds = dump(*d->table(501));
    EXPECT_NE(feeds.find("There are no feeds."), std::string::npos) << feeds;
    // Sub-tabs never call again.
    EXPECT_EQ(calls("get_dashboard").size(), 1u);
    EXPECT_EQ(core::Settings::shared().integerForKey("VTRL_dashBoardSubTabKey:demo:" + forum), 501);
}

TEST_F(DashboardScreenTest, OnlyAPullSendsTrue) {
    serveDashboard(1, 1, 1, 0);
    auto d = openDashboard();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *d->table(d->shownKey())));
    ASSERT_TRUE(settled(*d));
    // The shell's auto-refresh reloads the dashboard in front.
    ASSERT_TRUE(comeBackAfterTheRefreshInterval());
    ASSERT_TRUE(waitUntil([&] { return calls("get_dashboard").size() == 3; }));
    ASSERT_TRUE(settled(*d));
    EXPECT_EQ(calls("get_dashboard"), (std::vector<std::string>{"[false]", "[true]", "[false]"}));
}

TEST_F(DashboardScreenTest, AFailedFirstLoadIsRetriedWhenShownAgain) {
    serveDashboard(2, 0, 0, 0);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_dashboard", "fault": [18, "Busy."]})"));
    auto d = openDashboard();
    ASSERT_NE(d, nullptr);
    ui::AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Dashboard Error");
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
    EXPECT_TRUE(d->entries(500).empty());
    reappear();
    ASSERT_TRUE(settled(*d));
    EXPECT_EQ(calls("get_dashboard").size(), 2u);
    EXPECT_EQ(d->entries(500).size(), 2u);
    // After a successful load, a failed reload keeps the lists and the next
    // appearance does not call again.
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_dashboard", "fault": [18, "Busy."]})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *d->table(d->shownKey())));
    ASSERT_TRUE(settled(*d));
    if (ui::AlertView* again = topAlert()) {
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *again, 0));
    }
    reappear();
    ASSERT_TRUE(settled(*d));
    EXPECT_EQ(calls("get_dashboard").size(), 3u);
    EXPECT_EQ(d->entries(500).size(), 2u);
}

TEST_F(DashboardScreenTest, AnAutoRefreshNeverClearsTheFlagOfARunningLoad) {
    serveDashboard(1, 0, 0, 0);
    auto d = openDashboard();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_dashboard", "hold": "dash"})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *d->table(d->shownKey())));
    ASSERT_TRUE(waitUntil([&] { return calls("get_dashboard").size() == 2; }) || d->isDashboardLoading());
    // The shell's auto-refresh while the pull runs: refused, one load at a time.
    ASSERT_TRUE(comeBackAfterTheRefreshInterval());
    EXPECT_TRUE(d->isDashboardLoading());
    ASSERT_TRUE(control(R"({"action": "release", "gate": "dash"})"));
    ASSERT_TRUE(settled(*d));
    EXPECT_EQ(calls("get_dashboard").size(), 2u);
}

}  // namespace

// A forum's hostile message: a subject of one word a megabyte long, texts
// that are not UTF-8, a body of 10 000 quotes nested or of closers alone,
// dates of 1800 or of the wrong kind. The viewer shows what could be read:
// the subject's row stops as a post row does, so that the body below it is
// a few turns of the wheel away.
TEST_F(MessagesScreensTest, AHostileMessageShowsWhatCouldBeReadWithItsBodyInReach) {
    serveBoxes(3, 0, 0);
    auto s = openBoxes();
    ASSERT_NE(s, nullptr);
    std::string nested, closers;
    for (int i = 0; i < 10000; ++i) nested += "[quote]";
    nested += "Deep inside.";
    for (int i = 0; i < 5000; ++i) closers += "[/quote]";
    const std::string word(size_t(1) << 20, 'w');
    struct Case {
        const char* what;
        std::string answer;  // the get_message answer, as JSON
        const char* body;    // words of the body that show
        const char* time;    // the time shown ("" none)
    };
    const Case cases[] = {
        {"a subject of a megabyte",
         R"({"msg_from":"bob","msg_subject":")" + word + R"(","text_body":"The body under a long subject.",
             "sent_date":"yesterday"})",
         "The body under a long subject.", ""},
        {"texts that are not UTF-8 and quotes nested 10 000 deep",
         R"({"msg_from":{"$hex":"80616263"},"msg_to":[{"username":{"$hex":"eda08061"}}],
             "msg_subject":{"$hex":"6f6e65c0af2000f0"},"text_body":{"$b64":")" + nested + R"("},
             "sent_date":{"$date":"1800-01-01T00:00:00Z"}})",
         "Deep inside.", "Jan 1, 1800 12:00 AM"},
        {"a body of closers alone", R"({"msg_from":"bob","msg_subject":"Closers","text_body":")" + closers + R"("})",
         "[/quote][/quote]", ""},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control(R"({"action":"queue","method":"get_message","answer":)" + c.answer + "}"));
        auto v = openMessage(*s, row++ % 3);
        ASSERT_TRUE(v && v->isLoaded());
        ui::TableView* table = v->messageTableView();
        ASSERT_NE(table, nullptr);
        EXPECT_LE(table->rectForRowAtIndexPath({0, 0}).height(), shell::displayGlobals().maxPostHeightLimit + 30);
        // The message's first lines come into sight below the subject.
        ASSERT_TRUE(shelltest::wheelIntoSight(*screen, *table, [&] {
            const ui::Rect message = table->rectForRowAtIndexPath({0, 1});
            return std::optional<ui::Rect>(table->convertRectTo(
                ui::Rect(message.x(), message.y(), message.width(), std::min(message.height(), 120.0)), nullptr));
        }));
        screen->advance(0.5);
        const std::string shown = dump(*table);
        EXPECT_NE(shown.find(c.body), std::string::npos) << shown.substr(0, 4000);
        if (*c.time) {
            EXPECT_NE(shown.find(c.time), std::string::npos) << shown.substr(0, 4000);
        }
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(boxesSettled(*s));
    }
}
