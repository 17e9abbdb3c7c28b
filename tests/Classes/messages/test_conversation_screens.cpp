// The conversation list and the conversation screen against a recorded
// forum, in process: list pages and their counts, large reply counts on the
// rows' badges, a failed later page, opening and leaving conversations (the
// list changes only once the forum accepted), pages of a conversation with
// their strip, a remembered page, a failed page load, a reply, the quote
// menu, spoilers, a closed conversation and a push-opened conversation left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "graphics/Text.h"
#include "json/Json.h"
#include "messages/ConversationRules.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationController.h"
#include "messages/ZBConversationListController.h"
#include "recorded_forum.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "conversation_taps.h"
#include "count_badge_checks.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "tried_windows.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "../../platform/ui/UiTestUtil.h"
#include "../thread/thread_test_support.h"
#include "content/ZBPhotoFullScreenController.h"

namespace {

using messages::ZBConversationController;
using messages::ZBConversationListController;

core::Value person(const std::string& name) { return core::Value{{"username", core::Value::data(name)}}; }

// Conversation i of a list: unread when i is below `unread`.
core::Value conversationRecord(int64_t i, int64_t unread) {
    return core::Value{{"conv_id", std::to_string(500 + i)},
                       {"conv_subject", core::Value::data("Conversation " + std::to_string(i))},
                       {"reply_count", i * 3},
                       {"new_post", i < unread},
                       {"participants", core::Value{{"10", person("alice")}, {"11", person("bob")}}},
                       {"last_user_id", "11"},
                       {"time_string", core::Value::data("Yesterday")}};
}

// Message i (0-based) of a conversation.
core::Value messageRecord(int64_t i, const std::string& body) {
    return core::Value{{"msg_id", std::to_string(i + 1)},
                       {"msg_author_id", i % 2 == 0 ? "11" : "10"},
                       {"msg_content", core::Value::data(body.empty() ? "Message " + std::to_string(i + 1) : body)},
                       {"time_string", core::Value::data("Today")},
                       {"is_online", false}};
}

// Stands in for the composer: it closes with its own Cancel, as the composer
// does, and is otherwise a titled placeholder.
class ComposerStandIn : public shell::NamedScreen {
public:
    ComposerStandIn() : NamedScreen("ZBConversationComposeController", "Compose") {}
    void loadView() override {
        NamedScreen::loadView();
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        navigationItem().setLeftBarButtonItem(
            ui::BarButtonItem::withTitle("Cancel", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
                auto self = weak.lock();
                if (!self) return;
                // What was presented is the navigation holding it.
                ui::ViewController* shown = self->navigationController();
                (shown ? shown : self.get())->dismissViewController(true);
            }));
    }
};

class ConversationScreensTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        messages::registerScreens();
        launch(true);
        ShellState::setCurrentForum(forum.url(), "Home Forum", 1);
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "alice").ok());
        core::Settings::shared().set("accountStr:" + forum.url() + ":alice", "10");
        core::Settings::shared().set("newKLengthKey", int64_t(20));
        serveList(25, 3);
        serveConversation(21);
    }
    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }
    void serveList(int64_t total, int64_t unread) {
        forum.handle("get_conversations", [total, unread](const core::Value& p) {
            core::Value list = core::Value::array();
            for (int64_t i = p[0].integerValue(); i <= std::min(total - 1, p[1].integerValue()); ++i)
                list.push(conversationRecord(i, unread));
            return recorded::Answer::of(
                core::Value{{"list", list}, {"conversation_count", total}, {"unread_count", unread}});
        });
    }
    void serveConversation(int64_t total, std::string body = "", core::Value extra = core::Value::dict()) {
        forum.handle("get_conversation", [total, body, extra](const core::Value& p) {
            core::Value list = core::Value::array();
            for (int64_t i = p[1].integerValue(); i <= std::min(total - 1, p[2].integerValue()); ++i)
                list.push(messageRecord(i, body));
            core::Value answer{{"list", list},
                               {"conv_title", core::Value::data("Weekend plans")},
                               {"participants", core::Value{{"10", person("alice")}, {"11", person("bob")},
                                                            {"12", person("cleo")}}},
                               {"total_message_num", total}};
            for (const std::string& key : extra.keys()) answer.set(key, extra[key]);
            return recorded::Answer::of(answer);
        });
    }
    ui::NavigationController* nav() { return app->selectedNavigation(); }
    std::vector<std::string> calls(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& c : forum.calls(method)) out.push_back(json::toJson(c.params));
        return out;
    }
    bool idle(ui::ViewController& s) {
        return waitUntil([&] {
            return core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::shared_ptr<ZBConversationListController> openList() {
        auto s = std::dynamic_pointer_cast<ZBConversationListController>(shell::makeScreen("ZBConversationListController"));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        nav()->pushViewController(s, false);
        screen->advance(0.5);
        EXPECT_TRUE(idle(*s));
        EXPECT_TRUE(s->isLoaded());
        return s;
    }
    std::shared_ptr<ZBConversationController> openConversation(core::Value args) {
        auto s = std::dynamic_pointer_cast<ZBConversationController>(shell::makeScreen("ZBConversationController", args));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        // Pushed as the list pushes it: over the tab bar.
        s->setHidesBottomBarWhenPushed(true);
        nav()->pushViewController(s, false);
        screen->advance(0.5);
        EXPECT_TRUE(idle(*s));
        return s;
    }
    std::string stored(const char* key) const {
        return ZBCacheManager::sharedInstance().LoadForumInfoKeyKeyForumID(forum.url(), key, core::Value()).description();
    }
    static std::string selectedTab(ZBConversationController& s) {
        auto item = s.strip()->selectedTabItem();
        return item ? item->title() : std::string();
    }
    static std::string dump(ZBConversationController& s) { return ui::dumpViewTree(*s.table()); }
    // The paging row under the messages, as the reader sees it scrolled down.
    static std::string pagingRow(ZBConversationController& s) {
        const int rows = s.tableViewNumberOfRowsInSection(*s.table(), 0);
        if (rows == 0) return {};
        return ui::dumpViewTree(*s.tableViewCellForRowAtIndexPath(*s.table(), {0, rows - 1}));
    }
    // Registers the composer's stand-in; what each one made was opened with
    // is added to the list returned.
    static std::shared_ptr<std::vector<core::Value>> standInComposer() {
        auto opened = std::make_shared<std::vector<core::Value>>();
        std::weak_ptr<std::vector<core::Value>> weak = opened;
        shell::registerScreen("ZBConversationComposeController",
                              [weak](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
                                  if (auto list = weak.lock()) list->push_back(args);
                                  return std::make_shared<ComposerStandIn>();
                              });
        return opened;
    }
    // Pulls the list down from its top, as a reader does to reload it.
    void pullDown(ZBConversationListController& s) {
        shell::ZBTableView& table = *s.table();
        table.setContentOffset(ui::Point(0, 0));
        screen->runTurn();
        const ui::Rect r = table.convertRectTo(table.bounds(), nullptr);
        const double x = r.midX(), y = r.y() + 60;
        screen->drag({{x, y}, {x, y + 80}, {x, y + 160}}, 0.6);
    }
    // Swipes row `row` of the list sideways and taps the "Leave" it brings up.
    ::testing::AssertionResult swipeToLeave(ZBConversationListController& s, int row) {
        auto swiped = shelltest::swipeRow(*screen, *s.table(), ui::IndexPath{0, row});
        if (!swiped) return swiped;
        return shelltest::playSteps(*screen, R"([{"tap": "Leave"}])");
    }
    // Taps the paging row's button showing `title` ("Previous Page", "Next
    // Page"), the row scrolled into sight first as the reader scrolls down.
    ::testing::AssertionResult tapPaging(ZBConversationController& s, const std::string& title) {
        const int rows = s.tableViewNumberOfRowsInSection(*s.table(), 0);
        if (rows == 0) return ::testing::AssertionFailure() << "no paging row";
        s.table()->scrollToRowAtIndexPath({0, rows - 1}, ui::TableViewScrollPosition::Bottom, false);
        screen->runTurn();
        return shelltest::tapText(*screen, title);
    }
    // Taps the page strip's tab titled `title`, the strip scrolled into sight.
    ::testing::AssertionResult tapTab(ZBConversationController& s, const std::string& title) {
        const auto& items = s.strip()->tabItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->title() != title) continue;
            s.table()->setContentOffset({0, 0});
            screen->runTurn();
            shelltest::tapView(*screen, *s.strip()->tabViews()[i]);
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no tab \"" << title << "\"\n" << dump(s);
    }
    // Taps the reply bar's Reply button.
    ::testing::AssertionResult tapReply(ZBConversationController& s) {
        for (const auto& item : s.replyBar()->items())
            if (item->title() == "Reply" && item->view()) {
                shelltest::tapView(*screen, *item->view());
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "no Reply button\n" << screen->window().dumpTree();
    }

    // The stored configuration of an IP.Board forum, which a push-opened
    // conversation reads before its first load.
    void useIPBoard() {
        core::Settings::shared().set("VTRL_forumConfig:" + forum.url(),
                                     core::Value{{"is_open", true}, {"version", "ip-test"}, {"api_level", 4}, {"conversation", 1}});
        ASSERT_TRUE(ZBCacheManager::sharedInstance()
                        .setForumConfigValue(forum.url(), "plugin_isIPForum", core::Value("1"))
                        .ok());
    }

    // What the window shows is what it shows when drawn whole. A scaled
    // picture (an avatar) may differ by one level where it was drawn in parts:
    // its resampling rounds by the part drawn.
    void expectLikeAWholeRedraw() {
        const gfx::Image shown = screen->snapshot();
        screen->window().setNeedsComposite();
        const gfx::Image whole = screen->window().picture();
        ASSERT_EQ(shown.pixelWidth(), whole.pixelWidth());
        ASSERT_EQ(shown.pixelHeight(), whole.pixelHeight());
        long differing = 0;
        for (int y = 0; y < shown.pixelHeight(); ++y) {
            auto a = reinterpret_cast<const uint32_t*>(shown.data() + size_t(y) * size_t(shown.stride()));
            auto b = reinterpret_cast<const uint32_t*>(whole.data() + size_t(y) * size_t(whole.stride()));
            for (int x = 0; x < shown.pixelWidth(); ++x) differing += !uitest::near(a[x], uitest::rgb(b[x]), 1);
        }
        EXPECT_EQ(differing, 0);
    }

    recorded::RecordedForum forum;
};

// ---- the list ----------------------------------------------------------------------------

TEST_F(ConversationScreensTest, ListShowsItsFirstPageWithCountsStoredAsText) {
    auto s = openList();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls("get_conversations"), std::vector<std::string>{"[0,19]"});
    const std::string tree = ui::dumpViewTree(*s->table());
    EXPECT_NE(tree.find("\"Conversation 0\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"With: alice\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Conversations (20 of 25)\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Yesterday\""), std::string::npos) << tree;
    EXPECT_EQ(s->tabBarItem().badgeValue(), std::optional<std::string>("3"));
    EXPECT_EQ(stored(messages::kTotalConversationKey), "25");
    EXPECT_TRUE(ZBCacheManager::sharedInstance()
                    .LoadForumInfoKeyKeyForumID(forum.url(), messages::kTotalConversationKey, core::Value())
                    .isString());
    EXPECT_EQ(stored(messages::kUnreadConversationKey), "3");
}

// Reply counts as large as a forum sends, each on a row of its own (a window
// of a tablet's height shows them all): each badge reads its count whole,
// with room on each side, and ends left of the subject.
TEST_F(ConversationScreensTest, LargeReplyCountsKeepRoomInsideTheirBadgeBesideTheSubject) {
    const auto& cases = forumtest::kLargeCounts;
    forum.handle("get_conversations", [&cases](const core::Value&) {
        core::Value list = core::Value::array();
        for (size_t i = 0; i < std::size(cases); ++i) {
            core::Value c = conversationRecord(int64_t(i), 0);
            c.set("reply_count", cases[i].replies);
            list.push(c);
        }
        return recorded::Answer::of(
            core::Value{{"list", list}, {"conversation_count", int64_t(std::size(cases))}, {"unread_count", 0}});
    });
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    ASSERT_TRUE(player.play(*json::parse(R"([{"resize": [800, 1100]}])")).ok());
    auto s = openList();
    ASSERT_NE(s, nullptr);
    (void)screen->snapshot();  // laid out and drawn, as the user sees it

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].replies);
        auto cell = s->table()->cellForRowAtIndexPath(ui::IndexPath(0, int(i)));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->window(), nullptr) << "row " << i << " is not on screen";
        const auto* count =
            dynamic_cast<const ui::Label*>(cell->contentView().viewWithTag(ZBConversationListController::kCountTag));
        ASSERT_NE(count, nullptr);
        forumtest::expectCountBadgeFits(ui::dumpViewTree(*cell), "View", "Conversation [0-9]+", *count, cases[i]);
    }
}

TEST_F(ConversationScreensTest, FailedLaterPagePutsTheCounterBack) {
    auto s = openList();
    ASSERT_NE(s, nullptr);
    forum.answerNext("get_conversations", recorded::Answer::none());
    shelltest::pullUpPastTheEnd(*screen, *s->table());
    ASSERT_TRUE(forum.waitForCalls("get_conversations", 2, 15));
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(s->pageCounter(), 0);
    EXPECT_EQ(s->conversations().size(), 20u);
    // The next pull asks for the same records again, and appends them.
    shelltest::pullUpPastTheEnd(*screen, *s->table());
    ASSERT_TRUE(forum.waitForCalls("get_conversations", 3, 15));
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversations"), (std::vector<std::string>{"[0,19]", "[20,39]", "[20,39]"}));
    EXPECT_EQ(s->conversations().size(), 25u);
    // All 25 are in: a pull past the end asks for nothing more.
    shelltest::pullUpPastTheEnd(*screen, *s->table());
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversations").size(), 3u);
    // A pull from the top starts over from the first page and replaces the list.
    pullDown(*s);
    ASSERT_TRUE(forum.waitForCalls("get_conversations", 4, 15));
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversations").back(), "[0,19]");
    EXPECT_EQ(s->conversations().size(), 20u);
}

// A forum answering the list with a page that repeats what it sent, or with
// counts no list can have: each conversation is listed once, the header counts
// no fewer than it lists, and no count shows below zero.
TEST_F(ConversationScreensTest, HostilePagesListEachConversationOnceUnderSensibleCounts) {
    auto page = [](int first, int last, const core::Value& total, const core::Value& unread,
                   const core::Value& replies = core::Value()) {
        core::Value list = core::Value::array();
        for (int i = first; i < last; ++i) {
            core::Value c = conversationRecord(i, 0);
            if (!replies.isNull()) c.set("reply_count", replies);
            list.push(c);
        }
        return core::Value{{"list", list}, {"conversation_count", total}, {"unread_count", unread}};
    };
    struct Case {
        const char* what;
        std::vector<core::Value> answers;  // the get_conversations answers, in order
        size_t listed;
        const char* header;
        std::optional<std::string> badge;
        const char* replies;  // the first row's count badge
    };
    const Case cases[] = {
        {"a later page repeating the first",
         {page(0, 20, core::Value(int64_t(45)), core::Value(int64_t(2))),
          page(0, 20, core::Value(int64_t(45)), core::Value(int64_t(2)))},
         20, "Conversations (20 of 45)", "2", "0"},
        {"a later page overlapping the first",
         {page(0, 20, core::Value(int64_t(45)), core::Value(int64_t(0))),
          page(15, 35, core::Value(int64_t(45)), core::Value(int64_t(0)))},
         35, "Conversations (35 of 45)", std::nullopt, "0"},
        {"negative counts",
         {page(0, 3, core::Value(int64_t(-1)), core::Value(int64_t(-2)), core::Value(int64_t(-5)))}, 3,
         "Conversations (3 of 3)", std::nullopt, "0"},
        {"counts beyond any forum",
         {page(0, 20, core::Value(INT64_MAX), core::Value("9223372036854775807"), core::Value(INT64_MAX))}, 20,
         "Conversations (20 of 20)", std::nullopt, "0"},
        {"counts of another kind",
         {page(0, 2, core::Value::array(), core::Value{{"n", int64_t(1)}}, core::Value::data("7"))}, 2,
         "Conversations (2 of 2)", std::nullopt, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forum.clearLog();
        shell::AppDelegate::removeForceRefreshCache();
        for (const core::Value& a : c.answers) forum.answerNext("get_conversations", recorded::Answer::of(a));
        auto s = openList();
        ASSERT_NE(s, nullptr);
        // A list holding all it counts asks for nothing more.
        EXPECT_EQ(shelltest::pullUpAsksAPage(*screen, *s->table(),
                                             [&] { return forum.calls("get_conversations").size(); }),
                  c.answers.size() > 1);
        ASSERT_TRUE(idle(*s));
        std::set<std::string> ids;
        for (const core::Value& r : s->conversations().items()) ids.insert(r["conv_id"].stringValue());
        EXPECT_EQ(ids.size(), c.listed);
        EXPECT_EQ(s->conversations().size(), c.listed);
        s->table()->setContentOffset(ui::Point(0, 0));
        screen->runTurn();
        const std::string tree = ui::dumpViewTree(*s->table());
        EXPECT_NE(tree.find(ui::describeQuoted(c.header)), std::string::npos) << tree;
        EXPECT_NE(tree.find(ui::describeQuoted("Conversation 0")), std::string::npos) << tree;
        EXPECT_EQ(tree.find("\"-"), std::string::npos) << tree;
        auto first = s->table()->cellForRowAtIndexPath(ui::IndexPath{0, 0});
        ASSERT_NE(first, nullptr);
        EXPECT_NE(ui::dumpViewTree(*first).find(ui::describeQuoted(c.replies)), std::string::npos)
            << ui::dumpViewTree(*first);
        EXPECT_EQ(s->tabBarItem().badgeValue(), c.badge);
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(15));
    }
}

TEST_F(ConversationScreensTest, OpeningTheOnlyUnreadConversationRemovesTheBadge) {
    serveList(3, 1);
    shelltest::ScreenRecorder recorder({"ZBConversationController"});
    auto s = openList();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tabBarItem().badgeValue(), std::optional<std::string>("1"));
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(), ui::IndexPath{0, 0}));
    ASSERT_TRUE(waitUntil([&] { return !recorder.made().empty(); })) << screen->window().dumpTree();
    EXPECT_EQ(s->tabBarItem().badgeValue(), std::nullopt);
    EXPECT_EQ(stored(messages::kUnreadConversationKey), "0");
    EXPECT_FALSE(s->conversations()[0]["new_post"].boolValue());
    EXPECT_EQ(recorder.lastArgs("ZBConversationController")["conversationID"].stringValue(), "500");
    EXPECT_EQ(recorder.lastArgs("ZBConversationController")["conversationTitle"].stringValue(), "Conversation 0");
    const core::Value cached = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(
        forum.url(), messages::kConversationListKey, core::Value());
    EXPECT_FALSE(cached[0]["new_post"].boolValue());
}

TEST_F(ConversationScreensTest, LeavingChangesTheListOnlyOnceTheForumAccepts) {
    auto s = openList();
    ASSERT_NE(s, nullptr);
    forum.answer("delete_conversation", core::Value{{"result", true}});
    forum.hold("delete_conversation");
    ASSERT_TRUE(swipeToLeave(*s, 1));
    ASSERT_TRUE(forum.waitForCalls("delete_conversation", 1, 15));
    EXPECT_EQ(calls("delete_conversation"), std::vector<std::string>{"[\"501\",2]"});
    EXPECT_EQ(s->conversations().size(), 20u);
    EXPECT_EQ(stored(messages::kTotalConversationKey), "25");
    forum.release("delete_conversation");
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(s->conversations().size(), 19u);
    EXPECT_EQ(s->conversations()[1]["conv_id"].stringValue(), "502");
    EXPECT_EQ(stored(messages::kTotalConversationKey), "24");
    EXPECT_EQ(stored(messages::kUnreadConversationKey), "2");  // it was unread
    // Refused: the row stays.
    forum.answerNext("delete_conversation", recorded::Answer::none());
    ASSERT_TRUE(swipeToLeave(*s, 0));
    ASSERT_TRUE(waitUntil([&] { return calls("delete_conversation").size() == 2 && core::liveWorkers() == 0; }));
    EXPECT_EQ(s->conversations().size(), 19u);
    EXPECT_EQ(stored(messages::kTotalConversationKey), "24");
}

// A leave the forum turns down (result false) leaves the row, the counts and
// the stored list as they were, and says so: in the forum's words when it
// gave some, else in the list's own.
TEST_F(ConversationScreensTest, ARefusedLeaveKeepsTheRowAndTheCountsAndSaysSo) {
    struct Case {
        core::Value answer;
        const char* title;
        const char* said;
    };
    const Case cases[] = {
        {core::Value{{"result", false}, {"result_text", core::Value::data("You started this conversation.")}},
         "System Message", "You started this conversation."},
        {core::Value{{"result", false}}, "Conversation Error", "The forum did not let you leave this conversation."},
        {core::Value{{"result", false}, {"result_text", core::Value::data("")}}, "Conversation Error",
         "The forum did not let you leave this conversation."},
    };
    auto s = openList();
    ASSERT_NE(s, nullptr);
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        forum.answerNext("delete_conversation", recorded::Answer::of(c.answer));
        ASSERT_TRUE(swipeToLeave(*s, 1));
        ASSERT_TRUE(waitUntil([&] { return calls("delete_conversation").size() == sent + 1 && core::liveWorkers() == 0; }));
        ++sent;
        ui::AlertView* alert = ui::topAlertView(screen->window());
        ASSERT_TRUE(alert != nullptr || waitUntil([&] { return (alert = ui::topAlertView(screen->window())); }))
            << screen->window().dumpTree();
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.said);
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
        ASSERT_TRUE(waitUntil([&] { return ui::topAlertView(screen->window()) == nullptr; }))
            << screen->window().dumpTree();
        // The row is still there, on screen and in the store, and the counts with it.
        EXPECT_EQ(s->conversations().size(), 20u);
        EXPECT_EQ(s->conversations()[1]["conv_id"].stringValue(), "501");
        EXPECT_EQ(s->table()->numberOfRowsInSection(0), 20);
        EXPECT_NE(ui::dumpViewTree(*s->table()).find("\"Conversation 1\""), std::string::npos);
        EXPECT_EQ(stored(messages::kTotalConversationKey), "25");
        EXPECT_EQ(stored(messages::kUnreadConversationKey), "3");
        const core::Value cached = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(
            forum.url(), messages::kConversationListKey, core::Value());
        EXPECT_EQ(cached.size(), 20u);
    }
}

// Leaving from the conversation's own sheet: the screen goes at once; a
// refusal keeps the conversation in the stored list and the list screen,
// and says so.
TEST_F(ConversationScreensTest, ARefusedLeaveFromTheConversationKeepsItListed) {
    auto list = openList();
    ASSERT_NE(list, nullptr);
    useIPBoard();
    auto s = openConversation(core::Value{{"conversationID", "501"}});
    ASSERT_NE(s, nullptr);
    forum.answerNext("delete_conversation", recorded::Answer::of(core::Value{{"result", false}}));
    ASSERT_TRUE(messagestest::openSheet(*screen, *s));
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Leave"));  // IP.Board: no question
    s.reset();
    ASSERT_TRUE(waitUntil([&] { return calls("delete_conversation").size() == 1 && core::liveWorkers() == 0; }));
    ui::AlertView* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = ui::topAlertView(screen->window())); })) << screen->window().dumpTree();
    EXPECT_EQ(alert->title(), "Conversation Error");
    EXPECT_EQ(alert->message(), "The forum did not let you leave this conversation.");
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
    ASSERT_TRUE(waitUntil([&] { return ui::topAlertView(screen->window()) == nullptr && nav()->topViewController() == list.get(); }))
        << screen->window().dumpTree();
    EXPECT_EQ(stored(messages::kTotalConversationKey), "25");
    const core::Value cached = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(
        forum.url(), messages::kConversationListKey, core::Value());
    EXPECT_EQ(cached.size(), 20u);
    screen->advance(0.5);
    EXPECT_EQ(list->conversations().size(), 20u);
    EXPECT_NE(ui::dumpViewTree(*list->table()).find("\"Conversation 1\""), std::string::npos);
}

TEST_F(ConversationScreensTest, LeavingTheLastConversationEndsEditingAndNeverStoresANegativeTotal) {
    forum.handle("get_conversations", [](const core::Value&) {
        // A forum whose count lags behind its list.
        return recorded::Answer::of(core::Value{{"list", core::Value::array({conversationRecord(0, 0)})},
                                                {"conversation_count", int64_t(0)},
                                                {"unread_count", int64_t(0)}});
    });
    forum.answer("delete_conversation", core::Value{{"result", true}});
    auto s = openList();
    ASSERT_NE(s, nullptr);
    // Edit, the row's delete control, then its "Leave".
    auto edit = s->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(edit && edit->view()) << screen->window().dumpTree();
    shelltest::tapView(*screen, *edit->view());
    ASSERT_TRUE(waitUntil([&] { return s->isEditing(); })) << screen->window().dumpTree();
    auto cell = s->table()->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_TRUE(cell && cell->editingControl()) << ui::dumpViewTree(*s->table());
    // Scripted taps: each lets the slide it starts end, as a reader waits
    // for the button to come in before tapping it.
    const ui::Rect control = cell->editingControl()->convertRectTo(cell->editingControl()->bounds(), nullptr);
    ASSERT_TRUE(shelltest::playSteps(
        *screen, core::format(R"([{"tap": [%g, %g]}, {"tap": "Leave"}])", {control.midX(), control.midY()})));
    ASSERT_TRUE(waitUntil([&] { return s->conversations().empty(); })) << screen->window().dumpTree();
    EXPECT_EQ(stored(messages::kTotalConversationKey), "0");
    EXPECT_FALSE(s->isEditing());
    EXPECT_NE(ui::dumpViewTree(*s->table()).find("You have no recent conversations."), std::string::npos);
}

TEST_F(ConversationScreensTest, XenForoAsksHowFutureMessagesAreHandled) {
    ASSERT_TRUE(ZBCacheManager::sharedInstance()
                    .setForumConfigValue(forum.url(), "plugin_isXenForoForum", core::Value("1"))
                    .ok());
    forum.answer("delete_conversation", core::Value{{"result", true}});
    auto s = openList();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(swipeToLeave(*s, 0));
    ASSERT_NE(s->shownAlert(), nullptr);
    EXPECT_EQ(s->shownAlert()->message(), "Future messages handling:");
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownAlert(), s->shownAlert()->cancelButtonIndex()));
    screen->advance(0.5);
    EXPECT_TRUE(calls("delete_conversation").empty());
    EXPECT_EQ(s->conversations().size(), 20u);
    ASSERT_TRUE(swipeToLeave(*s, 0));
    ASSERT_NE(s->shownAlert(), nullptr);
    // "Accept Future Messages"
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownAlert(), s->shownAlert()->firstOtherButtonIndex()));
    ASSERT_TRUE(waitUntil([&] { return s->conversations().size() == 19u; }));
    EXPECT_EQ(calls("delete_conversation"), std::vector<std::string>{"[\"500\",1]"});
}

TEST_F(ConversationScreensTest, EachFutureMessagesAnswerLeavesWithItsOwnOption) {
    ASSERT_TRUE(ZBCacheManager::sharedInstance()
                    .setForumConfigValue(forum.url(), "plugin_isXenForoForum", core::Value("1"))
                    .ok());
    forum.answer("delete_conversation", core::Value{{"result", true}});
    auto s = openList();
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* button;
        const char* call;  // the leave sent for the first row at that time
    };
    const Case cases[] = {
        {"Ignore Future Messages", "[\"500\",2]"},
        {"Accept Future Messages", "[\"501\",1]"},
    };
    size_t rows = s->conversations().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(swipeToLeave(*s, 0));
        ui::AlertView* alert = s->shownAlert();
        ASSERT_NE(alert, nullptr);
        int index = -1;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == c.button) index = i;
        ASSERT_GE(index, 0);
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, index));
        ASSERT_TRUE(waitUntil([&] { return s->conversations().size() == rows - 1; }));
        rows = s->conversations().size();
        EXPECT_EQ(calls("delete_conversation").back(), c.call);
    }
    EXPECT_EQ(calls("delete_conversation").size(), 2u);
}

// ---- the pages ---------------------------------------------------------------------------

TEST_F(ConversationScreensTest, TwentyOneMessagesShowTwoPagesInTheStrip) {
    auto s = openConversation(core::Value{{"conversationID", "77"}, {"conversationTitle", "Plans"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls("get_conversation"), std::vector<std::string>{"[\"77\",0,19]"});
    ASSERT_EQ(s->table()->tableHeaderView().get(), static_cast<ui::View*>(s->strip()));
    std::vector<std::string> tabs;
    for (const auto& item : s->strip()->tabItems()) tabs.push_back(item->title());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Page", " 1 ", " 2 "}));
    EXPECT_EQ(selectedTab(*s), " 1 ");
    const std::string tree = dump(*s);
    EXPECT_NE(tree.find("\"Started by: bob\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Participant(s): alice, cleo\""), std::string::npos) << tree;
    const std::string paging = pagingRow(*s);
    EXPECT_NE(paging.find("\"Page 1 of 2.\""), std::string::npos) << paging;
    EXPECT_NE(paging.find("Next Page"), std::string::npos) << paging;
    EXPECT_EQ(paging.find("Previous Page"), std::string::npos) << paging;
    EXPECT_NE(tree.find("\"#1\""), std::string::npos) << tree;
    EXPECT_EQ(s->conversationTitle(), "Weekend plans");
    ASSERT_NE(s->replyBar(), nullptr);
    EXPECT_NE(s->replyBar()->superview(), nullptr);
}

// A message quotes a picture and shows two of its own. With quoted pictures
// shown or left out (the display setting), its second picture opens the
// gallery at that very picture: the gallery numbers them as they were drawn.
TEST_F(ConversationScreensTest, AMessagesSecondPictureOpensTheGalleryThereWithQuotedPicturesShownOrLeftOut) {
    const std::string quoted = "http://pictures.invalid/quoted.png", first = "http://pictures.invalid/first.png",
                      second = "http://pictures.invalid/second.png";
    // A forum that takes BBCode: the quote is drawn as a quote.
    core::Settings::shared().set("VTRL_forumConfig:" + forum.url(), core::Value{{"disable_bbcode", false}});
    core::Settings::shared().set("enableBBcode", core::Value(true));
    serveConversation(1, "[quote]Look: [img]" + quoted + "[/img][/quote]Mine: [img]" + first +
                             "[/img] and [img]" + second + "[/img]");
    struct Case {
        bool hide;
        std::vector<std::string> gallery;
        std::string tapped;  // the second picture shown
    };
    const Case cases[] = {
        {false, {quoted, first, second}, first},
        {true, {first, second}, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hide ? "quoted pictures left out" : "quoted pictures shown");
        shell::displayGlobals().hideQuoteImages = c.hide;
        auto s = openConversation(core::Value{{"conversationID", "77"}});
        ASSERT_NE(s, nullptr);
        auto buttons = threadtest::galleryButtons(*s->table());
        ASSERT_EQ(buttons.size(), c.gallery.size()) << dump(*s);
        s->table()->scrollRectToVisible(buttons[1]->convertRectTo(buttons[1]->bounds(), s->table()), false);
        screen->runTurn();
        shelltest::tapView(*screen, *buttons[1]);
        ZBPhotoFullScreenController* gallery = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            auto* holder = dynamic_cast<ui::NavigationController*>(s->presentedViewController());
            gallery = holder ? dynamic_cast<ZBPhotoFullScreenController*>(holder->topViewController()) : nullptr;
            return gallery != nullptr;
        })) << screen->window().dumpTree();
        EXPECT_EQ(gallery->fullSizeImageURLArray(), c.gallery);
        ASSERT_GE(gallery->selectedIndex(), 0);
        ASSERT_LT(size_t(gallery->selectedIndex()), gallery->fullSizeImageURLArray().size());
        EXPECT_EQ(gallery->fullSizeImageURLArray()[size_t(gallery->selectedIndex())], c.tapped);
        ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Done"));
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; })) << screen->window().dumpTree();
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != s.get(); }));
        s.reset();
        ASSERT_TRUE(waitUntil([] { return core::liveWorkers() == 0; }));
    }
    shell::displayGlobals().hideQuoteImages = false;
    core::Settings::shared().remove("VTRL_forumConfig:" + forum.url());
    core::Settings::shared().remove("enableBBcode");
}

TEST_F(ConversationScreensTest, TwentyMessagesHaveNoStripAndAShortPagingRow) {
    serveConversation(20);
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->table()->tableHeaderView(), nullptr);
    EXPECT_EQ(s->tableViewHeightForRowAtIndexPath(*s->table(), {0, 21}), 50);
    const std::string paging = pagingRow(*s);
    EXPECT_EQ(paging.find("Next Page"), std::string::npos) << paging;
    EXPECT_NE(paging.find("\"Page 1 of 1.\""), std::string::npos) << paging;
}

TEST_F(ConversationScreensTest, TabsLoadTheirPageAndTheGapAndTheShownPageLoadNothing) {
    serveConversation(400);
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    // The shown page's tab: nothing.
    ASSERT_TRUE(tapTab(*s, "1"));
    screen->advance(0.2);
    EXPECT_EQ(calls("get_conversation").size(), 1u);
    // The gap: nothing loads and the shown page stays selected.
    ASSERT_TRUE(tapTab(*s, " . . . "));
    screen->advance(0.2);
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation").size(), 1u);
    EXPECT_EQ(selectedTab(*s), "1");
    EXPECT_EQ(core::Settings::shared().stringForKey(messages::kConvIDForJumpKey), "77");
    // A page tab: that page, remembered.
    ASSERT_TRUE(tapTab(*s, "3"));
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation").back(), "[\"77\",40,59]");
    EXPECT_EQ(selectedTab(*s), "3");
    EXPECT_EQ(s->shownPage(), 3);
    EXPECT_EQ(core::Settings::shared().integerForKey(messages::lastVisitedConvPageKey(forum.url(), "77")), 3);
    EXPECT_NE(dump(*s).find("\"#41\""), std::string::npos);
    // Back to page 2 (fetched) and page 1 (kept): one call.
    ASSERT_TRUE(tapPaging(*s, "Previous Page"));
    ASSERT_TRUE(tapPaging(*s, "Previous Page"));  // page 2 is on its way: one page at a time
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(s->shownPage(), 2);
    ASSERT_TRUE(tapPaging(*s, "Previous Page"));
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation").size(), 3u);
    EXPECT_EQ(s->shownPage(), 1);
    EXPECT_EQ(selectedTab(*s), "1");
}

TEST_F(ConversationScreensTest, AFailedPageLeavesTheStripOnThePageShown) {
    serveConversation(400);
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    forum.answerNext("get_conversation", recorded::Answer::none());
    ASSERT_TRUE(tapPaging(*s, "Next Page"));
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation").back(), "[\"77\",20,39]");
    EXPECT_EQ(s->curPageNum(), 1);
    EXPECT_EQ(s->shownPage(), 1);
    EXPECT_EQ(selectedTab(*s), "1");
    EXPECT_NE(pagingRow(*s).find("\"Page 1 of 20.\""), std::string::npos);
}

TEST_F(ConversationScreensTest, TheRememberedPageIsLoadedWhenTheConversationOpens) {
    serveConversation(400);
    core::Settings::shared().set(messages::lastVisitedConvPageKey(forum.url(), "77"), int64_t(3));
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls("get_conversation"), std::vector<std::string>{"[\"77\",40,59]"});
    EXPECT_EQ(selectedTab(*s), "3");
    EXPECT_NE(pagingRow(*s).find("\"Page 3 of 20.\""), std::string::npos);
}

TEST_F(ConversationScreensTest, AReplyLandsOnTheLastPage) {
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    auto opened = standInComposer();
    ASSERT_TRUE(tapReply(*s));
    ASSERT_TRUE(waitUntil([&] { return !opened->empty() && s->presentedViewController(); }))
        << screen->window().dumpTree();
    const core::Value args = opened->back();
    EXPECT_EQ(opened->size(), 1u);
    EXPECT_EQ(args["MCType"].integerValue(), 2);
    EXPECT_EQ(args["nextMsgPosition"].integerValue(), 22);
    EXPECT_EQ(json::toJson(args["recipientsUserIdArray"]), "[\"11\",\"12\"]");
    // The composer sent the reply (it stores so) and closed.
    serveConversation(22);
    core::Settings::shared().set(messages::kReplyConversationResultKey, true);
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; })) << screen->window().dumpTree();
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation").back(), "[\"77\",20,39]");
    EXPECT_EQ(s->shownPage(), 2);
    EXPECT_EQ(selectedTab(*s), " 2 ");
    EXPECT_FALSE(core::Settings::shared().boolForKey(messages::kReplyConversationResultKey));
}

TEST_F(ConversationScreensTest, InvitingOpensTheComposerWithTheConversationOnly) {
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    shelltest::ScreenRecorder recorder({"ZBConversationComposeController"});
    ASSERT_TRUE(messagestest::openSheet(*screen, *s));
    int invite = -1;
    for (int i = 0; i < s->shownSheet()->numberOfButtons(); ++i)
        if (s->shownSheet()->buttonTitleAtIndex(i) == "Invite") invite = i;
    ASSERT_GE(invite, 0);  // no can_invite in the answer: offered
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownSheet(), invite));
    ASSERT_TRUE(waitUntil([&] { return !recorder.made().empty(); })) << screen->window().dumpTree();
    screen->advance(0.5);
    const core::Value args = recorder.lastArgs("ZBConversationComposeController");
    EXPECT_EQ(args, (core::Value{{"MCType", 3}, {"conversationID", "77"}}));
    EXPECT_TRUE(calls("get_conversation").size() == 1u);  // an invitation reloads nothing
}

TEST_F(ConversationScreensTest, ListShownAgainAfterALeaveElsewhereRebuildsFromTheStoredList) {
    auto s = openList();
    ASSERT_NE(s, nullptr);
    // The list hidden under the composer (the bar's compose button) ...
    auto opened = standInComposer();
    auto compose = s->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(compose && compose->view()) << screen->window().dumpTree();
    shelltest::tapView(*screen, *compose->view());
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() != nullptr; })) << screen->window().dumpTree();
    EXPECT_EQ(opened->size(), 1u);
    // ... the conversation screen left conversation 500 meanwhile ...
    core::Value list = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(
        forum.url(), messages::kConversationListKey, core::Value());
    list.removeAt(0);
    ASSERT_TRUE(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        list, ForumRef::of(forum.url()), messages::kConversationListKey, core::Value()));
    core::Settings::shared().set(messages::kLeaveConversationRefreshKey, true);
    // ... and the list is shown again when the composer goes by its Cancel.
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; })) << screen->window().dumpTree();
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversations").size(), 1u);
    EXPECT_EQ(s->conversations().size(), 19u);
    EXPECT_FALSE(core::Settings::shared().boolForKey(messages::kLeaveConversationRefreshKey));
    EXPECT_EQ(ui::dumpViewTree(*s->table()).find("\"Conversation 0\""), std::string::npos);
}

TEST_F(ConversationScreensTest, TheReplyMenuQuotesTheSelectedMessage) {
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    shelltest::ScreenRecorder recorder({"ZBConversationComposeController"});
    ASSERT_TRUE(messagestest::tapMessage(*screen, *s, 2));
    EXPECT_EQ(s->selectedIndex(), 2);
    ASSERT_EQ(ui::MenuController::shared().menuItems().size(), 1u);
    EXPECT_EQ(ui::MenuController::shared().menuItems()[0].title, "Reply");
    EXPECT_EQ(core::Settings::shared().stringForKey(messages::kCurrentMessageIDKey), "3");
    // A second tap ends the selection; a third selects.
    ASSERT_TRUE(messagestest::tapMessage(*screen, *s, 4));
    EXPECT_EQ(s->selectedIndex(), ZBConversationController::kNoSelection);
    ASSERT_TRUE(messagestest::tapMessage(*screen, *s, 4));
    EXPECT_EQ(s->selectedIndex(), 4);
    // The menu's Reply, tapped where it shows as it fades in (it lies over the reply bar's button).
    ASSERT_TRUE(waitUntil([] { return ui::MenuController::shared().isMenuVisible(); }));
    ASSERT_TRUE(shelltest::tapText(*screen, "Reply"));
    ASSERT_TRUE(waitUntil([&] { return !recorder.made().empty(); })) << screen->window().dumpTree();
    const core::Value args = recorder.lastArgs("ZBConversationComposeController");
    EXPECT_EQ(args["MCType"].integerValue(), 1);
    EXPECT_EQ(args["messageID"].stringValue(), "5");
    EXPECT_EQ(args["conversationID"].stringValue(), "77");
    EXPECT_EQ(s->selectedIndex(), ZBConversationController::kNoSelection);
}

TEST_F(ConversationScreensTest, SpoilerButtonsOpenAndCloseTheirSpoiler) {
    serveConversation(1, "Before.\n[spoiler]The hidden ending[/spoiler]");
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    const double closed = s->tableViewHeightForRowAtIndexPath(*s->table(), {0, 1});
    EXPECT_EQ(dump(*s).find("The hidden ending"), std::string::npos);
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Show Spoiler"));
    screen->advance(0.1);
    EXPECT_EQ(s->spoilerStates(0)["0"].stringValue(), "1");
    EXPECT_NE(dump(*s).find("The hidden ending"), std::string::npos) << dump(*s);
    EXPECT_GT(s->tableViewHeightForRowAtIndexPath(*s->table(), {0, 1}), closed);
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Hide Spoiler"));
    screen->advance(0.1);
    EXPECT_EQ(dump(*s).find("The hidden ending"), std::string::npos);
    EXPECT_EQ(s->tableViewHeightForRowAtIndexPath(*s->table(), {0, 1}), closed);
}

TEST_F(ConversationScreensTest, AClosedConversationHasNoReplyBarAndNoSelection) {
    serveConversation(3, "", core::Value{{"is_close", true}, {"can_invite", false}});
    auto s = openConversation(core::Value{{"conversationID", "77"}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isClosed());
    EXPECT_EQ(s->replyBar()->superview(), nullptr);
    ASSERT_TRUE(messagestest::tapMessage(*screen, *s, 0));
    EXPECT_EQ(s->selectedIndex(), ZBConversationController::kNoSelection);
    ASSERT_TRUE(messagestest::openSheet(*screen, *s));
    std::vector<std::string> buttons;
    for (int i = 0; i < s->shownSheet()->numberOfButtons(); ++i) buttons.push_back(s->shownSheet()->buttonTitleAtIndex(i));
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "Invite"), 0);
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "Leave"), 1);
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownSheet(), s->shownSheet()->cancelButtonIndex()));
}

TEST_F(ConversationScreensTest, LeavingAPushOpenedConversationUpdatesTheStoredListOnceAccepted) {
    // The list was loaded before.
    auto list = openList();
    ASSERT_NE(list, nullptr);
    useIPBoard();
    serveConversation(5);
    auto s = std::dynamic_pointer_cast<ZBConversationController>(shell::makeScreen(
        "ZBConversationController",
        core::Value{{"conversationID", "503"}, {"position", int64_t(5)}, {"isNotification", true}}));
    ASSERT_NE(s, nullptr);
    std::weak_ptr<ZBConversationController> weak = s;
    list->presentViewController(std::make_shared<ui::NavigationController>(s), false);
    screen->advance(0.5);
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation"), std::vector<std::string>{"[\"503\",0,19]"});
    forum.answer("delete_conversation", core::Value{{"result", true}});
    forum.hold("delete_conversation");
    ASSERT_TRUE(messagestest::openSheet(*screen, *s));
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Leave"));  // IP.Board: no question
    s.reset();
    screen->advance(1);
    ASSERT_TRUE(forum.waitForCalls("delete_conversation", 1, 15));
    EXPECT_EQ(calls("delete_conversation"), std::vector<std::string>{"[\"503\",2]"});
    EXPECT_EQ(stored(messages::kTotalConversationKey), "25");
    forum.release("delete_conversation");
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(stored(messages::kTotalConversationKey), "24");
    const core::Value cached = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(
        forum.url(), messages::kConversationListKey, core::Value());
    EXPECT_EQ(cached.size(), 19u);
    // The list, shown again, holds it no more.
    screen->advance(0.5);
    EXPECT_EQ(list->conversations().size(), 19u);
    // A refused leave whose screen is gone is reported with no screen behind it.
    forum.answerNext("delete_conversation", recorded::Answer::none());
    messages::leaveConversation(ForumRef::current(), "504", 2, 1);
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(cached.size(), 19u);
    EXPECT_EQ(ZBCacheManager::sharedInstance()
                  .LoadForumArrayKeyForumID(forum.url(), messages::kConversationListKey, core::Value())
                  .size(),
              19u);
}

TEST_F(ConversationScreensTest, APushOpenedConversationFailsSilentlyAndClosesWithClose) {
    useIPBoard();
    forum.set("get_conversation", recorded::Answer::none());
    auto s = std::dynamic_pointer_cast<ZBConversationController>(shell::makeScreen(
        "ZBConversationController",
        core::Value{{"conversationID", "88"}, {"position", int64_t(41)}, {"isNotification", true}}));
    ASSERT_NE(s, nullptr);
    nav()->topViewController()->presentViewController(std::make_shared<ui::NavigationController>(s), false);
    screen->advance(0.5);
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation"), std::vector<std::string>{"[\"88\",40,59]"});
    ui::AlertView* alert = ui::topAlertView(screen->window());
    EXPECT_EQ(alert, nullptr) << (alert ? alert->title() + " / " + alert->message() : std::string());
    ASSERT_NE(s->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_EQ(s->navigationItem().leftBarButtonItem()->title(), "Close");
}

// ---- pulling the list and turning a page -----------------------------------------------

TEST_F(ConversationScreensTest, APullReloadsTheListsFirstPage) {
    auto s = openList();
    ASSERT_NE(s, nullptr);
    shelltest::pullUpPastTheEnd(*screen, *s->table());
    ASSERT_TRUE(forum.waitForCalls("get_conversations", 2, 15));
    ASSERT_TRUE(idle(*s));
    ASSERT_EQ(s->conversations().size(), 25u);
    shell::ZBTableView& table = *s->table();
    pullDown(*s);
    ASSERT_TRUE(forum.waitForCalls("get_conversations", 3, 15)) << table.contentOffset().y;
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversations"), (std::vector<std::string>{"[0,19]", "[20,39]", "[0,19]"}));
    EXPECT_EQ(s->conversations().size(), 20u);
    const std::string tree = ui::dumpViewTree(table);
    EXPECT_NE(tree.find("\"Conversation 0\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"Conversation 24\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Conversations (20 of 25)\""), std::string::npos) << tree;
}

// Landscape allowed while it lives.
struct ConversationLandscapeOn {
    bool saved = shell::displayGlobals().landscape;
    ConversationLandscapeOn() { shell::displayGlobals().landscape = true; }
    ~ConversationLandscapeOn() { shell::displayGlobals().landscape = saved; }
};

TEST_F(ConversationScreensTest, ATurnedPageLaysItsMessagesAndBarsOutAcrossTheNewWidth) {
    ConversationLandscapeOn landscape;
    auto s = openConversation(core::Value{{"conversationID", "77"}, {"conversationTitle", "Plans"}});
    ASSERT_NE(s, nullptr);
    struct Step {
        int orientation;
        double width;
        ui::Rect table;  // a phone, the reply bar shown
    } steps[] = {
        {3, 480, ui::Rect(0, 0, 480, 320 - 94)},
        {1, 320, ui::Rect(0, 0, 320, 480 - 108)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.orientation);
        ASSERT_TRUE(screen->rotate(step.orientation));
        screen->advance(0.5);
        EXPECT_EQ(s->table()->frame(), step.table);
        EXPECT_EQ(s->replyBar()->frame(), ui::Rect(0, step.table.height(), step.width, 44));
        EXPECT_EQ(s->strip()->frame(), ui::Rect(0, 0, step.width, 41));
        auto* title = UIViewControllerZubrik::titleViewOf(*s);
        ASSERT_NE(title, nullptr);
        // Made for the width less 170 (its prompt line reaches 90 points past it on each side).
        EXPECT_EQ(title->promptLabel().frame().width(), step.width - 170 + 180);
        // What the reader sees: rows built again at the new width.
        const std::string tree = ui::dumpViewTree(*s->view());
        EXPECT_NE(tree.find("\"Message 1\""), std::string::npos) << tree;
        for (const auto& cell : s->table()->visibleCells()) EXPECT_EQ(cell->frame().width(), step.width);
    }
}

TEST_F(ConversationScreensTest, ALoadingLabelIsPlacedAgainWhenThePageTurns) {
    ConversationLandscapeOn landscape;
    forum.hold("get_conversation");
    auto s = std::dynamic_pointer_cast<ZBConversationController>(
        shell::makeScreen("ZBConversationController", core::Value{{"conversationID", "77"}, {"conversationTitle", "Plans"}}));
    ASSERT_NE(s, nullptr);
    nav()->pushViewController(s, false);
    ASSERT_TRUE(forum.waitForCalls("get_conversation"));
    screen->advance(0.2);
    auto label = [&] { return dynamic_cast<KXActivityLabel*>(s->view()->viewWithTag(shell::kActivityLabelViewTag)); };
    ASSERT_NE(label(), nullptr);
    const std::string text = label()->text();
    EXPECT_EQ(text, "Loading\nPlans...");
    EXPECT_EQ(label()->frame().width(), 320);
    shelltest::expectLoadingLabelFollowsTurns(*screen, *s, text, {3, 1, 4});
    forum.release("get_conversation");
    ASSERT_TRUE(idle(*s));
    // The answer laid out for the orientation the page has now.
    EXPECT_EQ(s->table()->frame(), ui::Rect(0, 0, 480, 320 - 94));
    const std::string tree = ui::dumpViewTree(*s->view());
    EXPECT_EQ(tree.find("KXActivityLabel"), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Message 1\""), std::string::npos) << tree;
}

// Scrolling a page moves the pixels the window keeps and draws only the strip
// it uncovers, in every frame from the moment the page shows (nothing on the
// page fades meanwhile), and the window then shows what a whole redraw shows.
TEST_F(ConversationScreensTest, ScrollingAShownPageMovesThePixelsOnlyTheUncoveredStripIsDrawn) {
    auto s = openConversation(core::Value{{"conversationID", "77"}, {"conversationTitle", "Plans"}});
    ASSERT_NE(s, nullptr);
    ui::TableView& table = *s->table();
    struct Pass {
        const char* how;
        std::function<void()> show;
    } passes[] = {
        {"opened", [] {}},
        // Page 2 from the forum, then page 1 again from the store.
        {"shown again",
         [&] {
             ASSERT_TRUE(tapPaging(*s, "Next Page"));
             ASSERT_TRUE(idle(*s));
             ASSERT_EQ(s->shownPage(), 2);
             ASSERT_TRUE(tapPaging(*s, "Previous Page"));
             ASSERT_TRUE(idle(*s));  // read from the store on a worker
             table.setContentOffset({0, 0});
             screen->runTurn();
         }},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.how);
        pass.show();
        ASSERT_EQ(s->shownPage(), 1);
        table.layoutIfNeeded();
        const double end = table.maximumContentOffset().y;
        ASSERT_GT(end, 23 * 10);
        int frames = 0, movedFrames = 0, stayed = 0;
        for (double y = 23; y <= end; y += 23, ++frames) {
            screen->advance(0.05);  // the clock runs while the reader scrolls
            // Nothing moves the page but the reader.
            stayed += table.contentOffset().y == y - 23;
            const uint64_t before = screen->window().movedCompositeCount();
            table.setContentOffset({0, y});
            screen->runTurn();
            movedFrames += int(screen->window().movedCompositeCount() - before);
        }
        EXPECT_EQ(movedFrames, frames);
        EXPECT_EQ(stayed, frames);
        expectLikeAWholeRedraw();
        // The last messages of the page came into sight.
        const std::string tree = dump(*s);
        EXPECT_NE(tree.find("\"Message 20\""), std::string::npos) << tree;
    }
}

}  // namespace

// A conversation page kept in the cache is read on a worker: right after the
// tap that opens the conversation again, its label is up, no message shows
// and nothing is fetched; turn after turn the label stays until the messages
// show, still with no fetch. Left while the page is read, the conversation is
// released and its work ends with it.
TEST_F(ConversationScreensTest, AKeptPageIsReadOffTheMainLoopWithItsLabelUpAndMayBeLeftWhileRead) {
    auto list = openList();
    ASSERT_NE(list, nullptr);
    auto tapRow = [&](uint64_t finger) {
        const auto row = shell::findTextOnScreen(screen->window(), "Conversation 0");
        EXPECT_TRUE(row.has_value()) << screen->window().dumpTree();
        if (!row) return false;
        const ui::Point at(row->midX(), row->midY());
        // The finger lifted with no turn of the main loop after it.
        screen->touchDown(at, finger);
        screen->window().handleTouchUp(finger, at, screen->now());
        return true;
    };
    auto top = [&] { return std::dynamic_pointer_cast<ZBConversationController>(
                         nav()->topViewController()->shared_from_this()); };
    // The first opening loads the page and keeps it.
    ASSERT_TRUE(tapRow(0));
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    ASSERT_TRUE(idle(*top()));
    ASSERT_NE(dump(*top()).find("Message 1"), std::string::npos) << dump(*top());
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get() && core::liveWorkers() == 0; }));
    const size_t fetched = calls("get_conversation").size();
    ASSERT_EQ(fetched, 1u);

    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "Back while the page is read" : "staying");
        ASSERT_TRUE(tapRow(0));
        auto s = top();
        ASSERT_NE(s, nullptr) << screen->window().dumpTree();
        EXPECT_TRUE(s->isLoading());
        EXPECT_NE(s->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << ui::dumpViewTree(*s->view());
        EXPECT_EQ(dump(*s).find("Message 1"), std::string::npos) << dump(*s);
        EXPECT_GT(core::liveWorkers(), 0);
        if (!leave) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (dump(*s).find("Message 1") == std::string::npos && std::chrono::steady_clock::now() < end) {
                ASSERT_NE(s->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << ui::dumpViewTree(*s->view());
                screen->runTurn();
                std::this_thread::yield();
            }
            ASSERT_TRUE(idle(*s));
            EXPECT_NE(dump(*s).find("Message 1"), std::string::npos) << dump(*s);
            EXPECT_TRUE(s->isLoaded());
            ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
            ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get(); }));
            continue;
        }
        // Back before any turn: the push still slides, and its bar's button
        // takes no touch until it ends, so the pop Back asks for is asked here.
        nav()->popViewController(false);
        EXPECT_EQ(nav()->topViewController(), list.get()) << screen->window().dumpTree();
        std::weak_ptr<ZBConversationController> weak = s;
        s.reset();
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(nav()->topViewController(), list.get());
    }
    EXPECT_EQ(calls("get_conversation").size(), fetched);
}

// The conversation's kept record comes with its kept page, in one read on a
// worker. Opened again by a tap with that read held, the conversation shows
// its label and nothing of the record (no page strip); let go, it shows the
// page picked last (which the record's count allows), with its strip, and
// nothing is fetched. Left by Back with the read held, the conversation is
// released and the read, let go, runs nothing of it.
TEST_F(ConversationScreensTest, TheRecordIsReadWithTheKeptPageOnAWorkerAndMayBeLeftMeanwhile) {
    auto list = openList();
    ASSERT_NE(list, nullptr);
    const std::string openRow = R"([{"tap": "Conversation 0"}, {"advance": 0.5}])";
    auto top = [&] { return std::dynamic_pointer_cast<ZBConversationController>(
                         nav()->topViewController()->shared_from_this()); };
    auto stripShown = [](ZBConversationController& s) {
        return ui::dumpViewTree(*s.table()).find("KXTabStrip") != std::string::npos;
    };
    // The first opening loads page 1; its tab " 2 " loads page 2: both kept, page 2 remembered.
    ASSERT_TRUE(shelltest::playSteps(*screen, openRow)) << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    auto s = top();
    ASSERT_TRUE(idle(*s));
    ASSERT_TRUE(stripShown(*s)) << dump(*s);
    const auto& tabs = s->strip()->tabItems();
    const auto second = std::find_if(tabs.begin(), tabs.end(), [](const auto& t) { return t->title() == " 2 "; });
    ASSERT_NE(second, tabs.end());
    shelltest::tapView(*screen, *s->strip()->tabViews()[size_t(second - tabs.begin())]);
    ASSERT_TRUE(idle(*s));
    ASSERT_EQ(s->shownPage(), 2);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get() && core::liveWorkers() == 0; }));
    s.reset();
    const size_t fetched = calls("get_conversation").size();
    ASSERT_EQ(fetched, 2u);
    {
        SCOPED_TRACE("opened again with the read held");
        threadpage::KeptStoreHold hold;
        const uint64_t readsBefore = threadpage::keptPageReads();
        ASSERT_TRUE(shelltest::playSteps(*screen, openRow)) << screen->window().dumpTree();
        s = top();
        ASSERT_NE(s, nullptr) << screen->window().dumpTree();
        EXPECT_TRUE(s->isLoading());
        EXPECT_NE(s->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << ui::dumpViewTree(*s->view());
        EXPECT_FALSE(stripShown(*s)) << dump(*s);
        EXPECT_EQ(dump(*s).find("Message 21"), std::string::npos) << dump(*s);

        hold.release();
        ASSERT_TRUE(idle(*s));
        EXPECT_EQ(threadpage::keptPageReads() - readsBefore, 1u);
        EXPECT_EQ(s->shownPage(), 2);
        EXPECT_TRUE(stripShown(*s)) << dump(*s);
        EXPECT_EQ(selectedTab(*s), " 2 ");
        EXPECT_NE(dump(*s).find("Message 21"), std::string::npos) << dump(*s);
        EXPECT_EQ(calls("get_conversation").size(), fetched);
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get(); }));
        s.reset();
    }
    {
        SCOPED_TRACE("Back while the read is held");
        threadpage::KeptStoreHold hold;
        ASSERT_TRUE(shelltest::playSteps(*screen, openRow)) << screen->window().dumpTree();
        std::weak_ptr<ZBConversationController> weak = top();
        ASSERT_FALSE(weak.expired()) << screen->window().dumpTree();
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
        hold.release();
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(nav()->topViewController(), list.get());
        EXPECT_EQ(calls("get_conversation").size(), fetched);
    }
}

// Leaving a conversation writes its kept record on a worker, from copies of
// what the page held: Back does not wait for the file. With the write held,
// the page left by Back is released before anything is written; let go, the
// record is written once and holds the conversation the page showed.
TEST_F(ConversationScreensTest, LeavingWritesTheRecordOnAWorkerThatOutlivesThePage) {
    auto list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Conversation 0"}, {"advance": 0.5}])"))
        << screen->window().dumpTree();
    auto s = std::dynamic_pointer_cast<ZBConversationController>(nav()->topViewController()->shared_from_this());
    ASSERT_NE(s, nullptr) << screen->window().dumpTree();
    ASSERT_TRUE(idle(*s));
    EXPECT_NE(dump(*s).find("Message 1"), std::string::npos) << dump(*s);
    const core::Value tid(messages::conversationCacheID(s->conversationID()));
    std::weak_ptr<ZBConversationController> weak = s;
    s.reset();

    threadpage::KeptStoreHold hold;
    const uint64_t written = threadpage::keptRecordWrites();
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
    EXPECT_EQ(nav()->topViewController(), list.get());
    EXPECT_EQ(threadpage::keptRecordWrites(), written);
    EXPECT_GT(core::liveWorkers(), 0);  // the write waits on its worker

    hold.release();
    ASSERT_TRUE(core::waitForIdle(30));
    EXPECT_EQ(threadpage::keptRecordWrites(), written + 1);
    const records::ConversationRecord record(
        ZBCacheManager::sharedInstance().LoadTopicInfoTopicID(ForumRef::of(forum.url()), tid));
    EXPECT_EQ(record.title(), "Weekend plans");
    EXPECT_EQ(record.totalMessages(), 21);
}

// The conversation opened in a window of a tablet's size, upright or
// sideways, and of a phone's (each resized by a script step), and turned
// while it shows: the page strip, the messages and the reply bar reach across
// the screen, and the bar's Reply button shows its whole title. The first
// opening loads the page; the later ones show the page kept from it, with
// the reply bar as well.
TEST_F(ConversationScreensTest, ThePageAndItsReplyBarReachAcrossTheScreenItOpensOnAndFollowATurn) {
    auto n = [](double v) { return core::format("%g", {v}); };
    auto expectAcross = [&](ZBConversationController& s, double w) {
        const std::string tree = ui::dumpViewTree(*s.view());
        EXPECT_NE(tree.find("KXTabStrip (0,0," + n(w) + ",41)"), std::string::npos) << w << tree;
        EXPECT_NE(tree.find("styled=\"Message 1\""), std::string::npos) << tree;
        for (const auto& cell : s.table()->visibleCells()) EXPECT_EQ(cell->frame().width(), w);
        EXPECT_NE(tree.find("Toolbar (0," + n(s.table()->frame().maxY()) + "," + n(w) + ",44)"), std::string::npos)
            << w << tree;
        EXPECT_NE(tree.find("TextField (6,7," + n(w - 100) + ",30) \"\" placeholder=\"Write something...\""),
                  std::string::npos)
            << w << tree;
        // The Reply button as wide as its title with its padding asks, before the bar's end.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(tree, m, std::regex("BarItemButton \\(([0-9.]+),0,([0-9.]+),44\\) \"Reply\"")))
            << tree;
        const double x = std::stod(m[1]), bw = std::stod(m[2]);
        EXPECT_GE(bw, std::ceil(gfx::lineWidth("Reply", gfx::Font::boldSystem(17))) + 16) << tree;
        EXPECT_LE(x + bw, w - 6) << tree;
    };
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    for (const shelltest::TriedWindow& window : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(player.play(*json::parse(std::string(R"([{"resize": )") + window.resize + "}]")).ok());
        auto s = openConversation(core::Value{{"conversationID", "77"}, {"conversationTitle", "Plans"}});
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(idle(*s));
        expectAcross(*s, window.width);
        if (window.width == 768) {
            // Turned sideways while it shows: it follows.
            ASSERT_TRUE(player.play(*json::parse(R"([{"resize": [1100, 800]}])")).ok());
            expectAcross(*s, 1024);
        }
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != s.get(); }));
    }
    EXPECT_EQ(calls("get_conversation").size(), 1u);
}
