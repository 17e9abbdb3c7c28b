// Coming back after the refresh interval reloads the screen in front: the
// thread page, a conversation, the conversation list and the search results,
// each opened in turn on one running program against a recorded forum. Each
// asks its own method once more and stays where the reader was; a screen
// whose first load still runs asks nothing more, and a screen closed while
// its refresh runs drops the answer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationController.h"
#include "messages/ZBConversationListController.h"
#include "recorded_forum.h"
#include "search/SearchScreens.h"
#include "search/ZBNewSearchResultViewController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "shell_test_support.h"
#include "thread/ZBPageController.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/NavigationController.h"

namespace resumerefreshtest {

using core::Value;
using messages::ZBConversationController;
using messages::ZBConversationListController;
using search::ResultTab;
using search::ZBNewSearchResultViewController;
using threadpage::ZBPageController;

// The edition of the forum's data: the n-th answer of a method shows edition n.
using Edition = std::shared_ptr<std::atomic<int>>;

// For 2 this gives " (edition 2)". The closing bracket matters to the searches in the dumps: a
// search for edition 1 cannot match edition 12.
std::string edition(int n) { return " (edition " + std::to_string(n) + ")"; }

Value person(const std::string& name) { return Value{{"username", Value::data(name)}}; }

// One screen of the table: how it is opened, when it has settled, where the
// reader goes and what the reader sees after the refresh.
struct Subject {
    const char* name;
    const char* method;  // the screen's own fetch
    // Builds a new screen at each call; the caller has to push it before anything loads into view.
    std::function<std::shared_ptr<ui::ViewController>()> make;
    // Polled inside waitUntil, after the first load and again after the refresh, so it must only
    // look and change nothing.
    std::function<bool(ui::ViewController&)> settled;
    // Runs once the first load has settled and before the program is minimised. It may fetch by
    // itself, as the conversation's page turn does.
    std::function<void(ui::ViewController&)> moveReader;
    // The edition passed in is the method's call count so far, since every answer raises its
    // counter by one. Edition n - 1 is then what the screen showed before the refresh.
    std::function<void(ui::ViewController&, int edition)> expectPlace;
};

// The recorded forum stamps each answer with a rising edition number, so a dump of the table tells
// which fetch filled it. Both tests run the same table of subjects: open a screen, minimise and
// restore the program, then compare the call count and the edition on screen. The counters and
// call lists run on from one subject to the next within a test, so the tests compare against a
// count taken beforehand, not against fixed numbers.
class ResumeRefreshTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        threadpage::registerScreens();
        messages::registerScreens();
        search::registerScreens();
        launch(true);
        ASSERT_NE(nav(), nullptr);
        ShellState::setCurrentForum(forum.url(), "Home Forum", 1);
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "alice").ok());
        core::Settings& s = core::Settings::shared();
        // Id 10 is alice in the participants of the conversation answers, and the author of every
        // second message.
        s.set("accountStr:" + forum.url() + ":alice", "10");
        // This length agrees with the ranges the subjects expect: 0 to 19 for the first page, 20
        // to 39 for the second.
        s.set("newKLengthKey", int64_t(20));
        s.set("newAutoRefreshEnabled", true);
        s.set("newAutoRefreshTime", int64_t(0));  // every return refreshes
        forum.answer("get_config", Value{{"is_open", true}});
        serve();
    }
    void TearDown() override {
        // The waits come before the clean-up, so no worker is still running when the registered
        // screens and the fixture go. They are EXPECT checks, so a worker that hangs fails the
        // test but the clean-up still takes place.
        EXPECT_TRUE(waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }));
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        shell::AppDelegate::setClearOnExit(false);
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }

    ui::NavigationController* nav() { return app->selectedNavigation(); }
    // Height of row 13 before the refresh, set by the thread page's moveReader and compared in its
    // expectPlace.
    double editedRowHeight_ = 0;
    // A held request counts as soon as it reaches the forum, before it is answered; the second
    // test relies on this to know that a load is under way.
    size_t calls(const std::string& method) const { return forum.calls(method).size(); }
    // The parameters of the latest call as JSON text, or an empty string when the method was never
    // called, so that a missing call shows up as a failed comparison.
    std::string lastParams(const std::string& method) const {
        const auto c = forum.calls(method);
        return c.empty() ? std::string() : json::toJson(c.back().params);
    }

    // Each answer carries the edition of its method's data.
    void serve() {
        // fetch_add returns the old value, hence the + 1: a counter at 0 makes the first answer
        // edition 1.
        auto next = [](const Edition& e) { return e->fetch_add(1) + 1; };
        // The parameters are ignored: every call gets the same 20 posts, 900 to 919, with only the
        // edition and the text of post 12 changing.
        forum.handle("get_thread", [this, next](const Value&) {
            const int n = next(threadEdition);
            Value posts = Value::array();
            for (int i = 0; i < 20; ++i) {
                // Post 12 is edited on the forum between editions: it grows.
                std::string text = "Post " + std::to_string(i) + " says hello.";
                // From edition 2 on, post 12 has six more lines. Its row must then be taller than
                // the one measured on edition 1, which a height kept from the first load would not
                // show.
                if (i == 12 && n > 1)
                    for (int k = 1; k <= 6; ++k) text += "\nIt was edited to say a good deal more, line " + std::to_string(k) + ".";
                posts.push(Value{{"post_id", std::to_string(900 + i)},
                                 {"post_author_name", Value::data("member" + std::to_string(i) + edition(n))},
                                 {"post_content", Value::data(text)},
                                 {"time_string", Value::data("Today")}});
            }
            return recorded::Answer::of(Value{{"topic_id", "55"}, {"forum_id", "3"},
                                              {"topic_title", Value::data("Long topic")},
                                              {"total_post_num", 20}, {"posts", posts}});
        });
        forum.handle("get_conversation", [this, next](const Value& p) {
            const int n = next(conversationEdition);
            Value list = Value::array();
            // Both bounds are zero-based and inclusive, and 44 is the last of the 45 messages. A
            // request for 20 to 39 gives "Message 21" to "Message 40"; one for 40 to 59 would stop
            // at "Message 45".
            for (int64_t i = p[1].integerValue(); i <= std::min<int64_t>(44, p[2].integerValue()); ++i)
                list.push(Value{{"msg_id", std::to_string(i + 1)},
                                {"msg_author_id", i % 2 == 0 ? "11" : "10"},
                                {"msg_content", Value::data("Message " + std::to_string(i + 1) + edition(n))},
                                {"time_string", Value::data("Today")}});
            return recorded::Answer::of(Value{{"list", list},
                                              {"conv_title", Value::data("Weekend plans")},
                                              {"participants", Value{{"10", person("alice")}, {"11", person("bob")}}},
                                              {"total_message_num", 45}});
        });
        // All five conversations come whatever range is asked for, and conversation_count is 5
        // too, so one answer completes the list.
        forum.handle("get_conversations", [this, next](const Value&) {
            const int n = next(listEdition);
            Value list = Value::array();
            for (int i = 0; i < 5; ++i)
                list.push(Value{{"conv_id", std::to_string(500 + i)},
                                {"conv_subject", Value::data("Conversation " + std::to_string(i) + edition(n))},
                                {"reply_count", 2},
                                {"new_post", false},
                                {"participants", Value{{"10", person("alice")}, {"11", person("bob")}}},
                                {"last_user_id", "11"},
                                {"time_string", Value::data("Yesterday")}});
            return recorded::Answer::of(Value{{"list", list}, {"conversation_count", 5}, {"unread_count", 0}});
        });
        forum.handle("search_post", [this, next](const Value&) {
            const int n = next(searchEdition);
            Value posts = Value::array();
            for (int i = 0; i < 3; ++i)
                posts.push(Value{{"topic_id", std::to_string(700 + i)},
                                 {"post_id", std::to_string(800 + i)},
                                 {"forum_id", "1"},
                                 {"forum_name", Value::data("Board")},
                                 {"topic_title", Value::data("Result " + std::to_string(i) + edition(n))},
                                 {"post_author_name", Value::data("user" + std::to_string(i))},
                                 {"short_content", Value::data("Text of result " + std::to_string(i))}});
            // The search id handed out here is what the refresh is expected to send back.
            return recorded::Answer::of(Value{{"search_id", "posts-7"}, {"posts", posts}});
        });
    }

    // Minimised for a while, then back: the refresh interval has passed.
    void goAwayAndComeBack() {
        // The interval is set to 0, so any time away is enough. Nothing here waits for the refresh
        // that follows; the callers do that by watching the pending resume workers and the call
        // count.
        screen->minimize();
        screen->advance(5);
        screen->restore();
    }

    // True when the activity label is gone from the screen's view. Each settled check asks for
    // this besides the loading flags.
    static bool noLabel(ui::ViewController& s) { return s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr; }

    // Several of these functions capture the fixture, so the list must not outlive the test. The
    // casts are to references: a screen of the wrong class throws and fails the test at once.
    std::vector<Subject> subjects() {
        std::vector<Subject> out;
        out.push_back(Subject{
            "thread page", "get_thread",
            [] {
                shell::ThreadPageArgs a;
                a.topicID = "55";
                a.number = 19;
                a.landingBehavior = 1;
                a.topicTitle = "Long topic";
                return shell::threadPageScreen(a);
            },
            [](ui::ViewController& v) {
                auto& p = dynamic_cast<ZBPageController&>(v);
                return p.isLoaded() && !p.isLoading() && noLabel(p);
            },
            [this](ui::ViewController& v) {
                auto& p = dynamic_cast<ZBPageController&>(v);
                // Post i sits in row i + 1, so row 7 is post 6. The jump is not animated, and the
                // short advance after it lets the table settle before the visible rows are read.
                p.table()->scrollToRowAtIndexPath({0, 7}, ui::TableViewScrollPosition::Top, false);
                screen->advance(0.1);
                // An ASSERT inside a lambda leaves only the lambda, not the test. Here it keeps
                // front() from being called on an empty list.
                ASSERT_FALSE(p.table()->indexPathsForVisibleRows().empty());
                ASSERT_EQ(p.table()->indexPathsForVisibleRows().front().row, 7);
                // Row 13 is post 12, the one that grows; this is its height before the edit
                // arrives.
                editedRowHeight_ = p.table()->rectForRowAtIndexPath({0, 13}).height();
            },
            [this](ui::ViewController& v, int n) {
                auto& p = dynamic_cast<ZBPageController&>(v);
                screen->advance(0.1);
                // Post 6 is still the first row on screen, in its new edition.
                ASSERT_FALSE(p.table()->indexPathsForVisibleRows().empty());
                EXPECT_EQ(p.table()->indexPathsForVisibleRows().front().row, 7);
                const std::string tree = ui::dumpViewTree(*p.table());
                // The quotation marks make the whole label match, so the name must carry exactly
                // this edition. After one load and one refresh, n is 2: "member6 (edition 2)" must
                // be there and "member6 (edition 1)" gone.
                EXPECT_NE(tree.find("\"member6" + edition(n) + "\""), std::string::npos) << tree;
                EXPECT_EQ(tree.find("member6" + edition(n - 1)), std::string::npos) << tree;
                // The first post's author would be in the tree if the reload had thrown the reader
                // back to the top.
                EXPECT_EQ(tree.find("\"member0"), std::string::npos) << tree;
                // The post edited meanwhile is measured again: its row grows with its text.
                EXPECT_GT(p.table()->rectForRowAtIndexPath({0, 13}).height(), editedRowHeight_ + 20);
            }});
        out.push_back(Subject{
            "conversation", "get_conversation",
            [] { return shell::makeScreen("ZBConversationController", Value{{"conversationID", "77"}}); },
            [](ui::ViewController& v) {
                auto& c = dynamic_cast<ZBConversationController&>(v);
                return c.isLoaded() && !c.isLoading() && noLabel(c);
            },
            [this](ui::ViewController& v) {
                auto& c = dynamic_cast<ZBConversationController&>(v);
                c.showPage(2);
                // Turning the page starts work of its own, so the screen has to settle again
                // before the scroll; otherwise the new rows could replace the ones scrolled to.
                ASSERT_TRUE(waitUntil([&] { return c.isLoaded() && !c.isLoading() && noLabel(c); }));
                ASSERT_EQ(c.shownPage(), 2);
                c.table()->scrollToRowAtIndexPath({0, 5}, ui::TableViewScrollPosition::Top, false);
                screen->advance(0.1);
                // The reader must really be away from the top, or the later check for offset 0
                // would prove nothing.
                ASSERT_GT(c.table()->contentOffset().y, 0);
            },
            [this](ui::ViewController& v, int n) {
                auto& c = dynamic_cast<ZBConversationController&>(v);
                // The same page again, from its top, with the strip on it.
                EXPECT_TRUE(waitUntil([&] { return c.table()->contentOffset().y == 0; }));
                // With 20 to a page, page 2 starts at (2 - 1) * 20 = 20 and ends at 20 + 19 = 39.
                // Its first row is therefore "Message 21", looked for below.
                EXPECT_EQ(lastParams("get_conversation"), "[\"77\",20,39]");
                EXPECT_EQ(c.shownPage(), 2);
                auto tab = c.strip()->selectedTabItem();
                ASSERT_NE(tab, nullptr);
                EXPECT_EQ(tab->title(), " 2 ");
                const std::string tree = ui::dumpViewTree(*c.table());
                EXPECT_NE(tree.find("Message 21" + edition(n)), std::string::npos) << tree;
                // No text of the older edition may remain anywhere in the table, which shows that
                // the rows were replaced and not added to.
                EXPECT_EQ(tree.find(edition(n - 1)), std::string::npos) << tree;
            }});
        out.push_back(Subject{
            "conversation list", "get_conversations",
            [] { return shell::makeScreen("ZBConversationListController"); },
            [](ui::ViewController& v) {
                auto& l = dynamic_cast<ZBConversationListController&>(v);
                return l.isLoaded() && !l.isLoading() && noLabel(l);
            },
            [](ui::ViewController&) {},
            [this](ui::ViewController& v, int n) {
                auto& l = dynamic_cast<ZBConversationListController&>(v);
                // The first page again, replacing the list.
                EXPECT_EQ(lastParams("get_conversations"), "[0,19]");
                // A refresh that appended its answer would leave ten conversations here.
                EXPECT_EQ(l.conversations().size(), 5u);
                const std::string tree = ui::dumpViewTree(*l.table());
                EXPECT_NE(tree.find("\"Conversation 0" + edition(n) + "\""), std::string::npos) << tree;
                EXPECT_EQ(tree.find(edition(n - 1)), std::string::npos) << tree;
                EXPECT_NE(tree.find("\"Conversations (5 of 5)\""), std::string::npos) << tree;
            }});
        out.push_back(Subject{
            "search results", "search_post",
            [] {
                return shell::makeScreen("ZBNewSearchResultViewController",
                                         Value{{"str", "weekend"}, {"type", int64_t(1)}});
            },
            [](ui::ViewController& v) {
                auto& r = dynamic_cast<ZBNewSearchResultViewController&>(v);
                // Neither tab may be searching, but only the shown one has to be loaded, because
                // the Topics tab is never searched in this subject.
                return !r.isSearching(ResultTab::Topics) && !r.isSearching(ResultTab::Posts) &&
                       r.isLoaded(r.shownKey()) && noLabel(r);
            },
            [](ui::ViewController&) {},
            [this](ui::ViewController& v, int n) {
                auto& r = dynamic_cast<ZBNewSearchResultViewController&>(v);
                // The Posts tab searched again with its search id; Topics untouched.
                EXPECT_EQ(r.shownKey(), ResultTab::Posts);
                EXPECT_NE(lastParams("search_post").find("\"posts-7\""), std::string::npos)
                    << lastParams("search_post");
                // The count covers the whole test so far, so neither the opening nor the refresh
                // may have searched for topics.
                EXPECT_EQ(calls("search_topic"), 0u);
                EXPECT_FALSE(r.table(ResultTab::Posts)->isHidden());
                EXPECT_TRUE(r.table(ResultTab::Topics)->isHidden());
                const std::string tree = ui::dumpViewTree(*r.table(ResultTab::Posts));
                EXPECT_NE(tree.find("Result 0" + edition(n)), std::string::npos) << tree;
                EXPECT_EQ(tree.find(edition(n - 1)), std::string::npos) << tree;
            }});
        return out;
    }

    // Pushes the screen in front and waits for its first load.
    std::shared_ptr<ui::ViewController> open(const Subject& subject) {
        std::shared_ptr<ui::ViewController> s = subject.make();
        // The checks here are EXPECT because ASSERT needs a function that returns nothing. The
        // caller has to test the result for null itself.
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        nav()->pushViewController(s, false);
        screen->advance(0.5);
        // Waiting for the workers as well as the screen means no request is still to come when the
        // caller takes its call count.
        EXPECT_TRUE(waitUntil([&] { return subject.settled(*s) && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        return s;
    }
    // Takes the screen off the stack without animation. The caller's own pointer still keeps it
    // alive until that is reset.
    void close(const std::shared_ptr<ui::ViewController>& s) {
        (void)nav()->popViewController(false);
        screen->advance(0.5);
        EXPECT_NE(nav()->topViewController(), s.get());
    }

    recorded::RecordedForum forum;
    // One counter for each method, so a fetch by one screen does not shift the editions of
    // another. They start at 0 with each test, because every test gets a new fixture.
    Edition threadEdition = std::make_shared<std::atomic<int>>(0);
    Edition conversationEdition = std::make_shared<std::atomic<int>>(0);
    Edition listEdition = std::make_shared<std::atomic<int>>(0);
    Edition searchEdition = std::make_shared<std::atomic<int>>(0);
};

TEST_F(ResumeRefreshTest, TheScreenInFrontFetchesOnceMoreAndKeepsTheReadersPlace) {
    for (const Subject& subject : subjects()) {
        SCOPED_TRACE(subject.name);
        auto s = open(subject);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(app->visibleScreen(), s.get());
        subject.moveReader(*s);
        // Counted after the reader has moved, since a page turn there can add a call that is not
        // part of the refresh.
        const size_t before = calls(subject.method);
        goAwayAndComeBack();
        // Each condition alone could hold too early: the call is counted before its answer is
        // shown, and the screen also looks settled before the refresh has begun. Only together do
        // they mean that the new data is in place.
        ASSERT_TRUE(waitUntil([&] {
            return shell::AppDelegate::pendingResumeWorkers() == 0 && calls(subject.method) == before + 1 &&
                   subject.settled(*s) && core::liveWorkers() == 0;
        })) << screen->window().dumpTree();
        EXPECT_EQ(calls(subject.method), before + 1);
        subject.expectPlace(*s, int(calls(subject.method)));
        // Leaves the navigation ready for the next subject, whose screen must be the visible one
        // on the same running program.
        close(s);
    }
}

TEST_F(ResumeRefreshTest, ALoadStillRunningOrAScreenClosedMeanwhileTakesNoSecondFetch) {
    for (const Subject& subject : subjects()) {
        SCOPED_TRACE(subject.name);
        // The first load is still on its way when the program comes back: the
        // refresh starts nothing beside it.
        const size_t before = calls(subject.method);
        // The hold has to be in place before the screen is pushed, or the first answer could
        // arrive before the program is minimised.
        forum.hold(subject.method);
        std::shared_ptr<ui::ViewController> s = subject.make();
        ASSERT_NE(s, nullptr);
        nav()->pushViewController(s, false);
        // Once the request has reached the forum and is held there, the first load is certainly
        // still running during the trip away.
        ASSERT_TRUE(waitUntil([&] { return calls(subject.method) == before + 1; }));
        goAwayAndComeBack();
        // The resume work has to end while the first answer is still held, so it cannot be waiting
        // for that load. Only then is the answer released.
        ASSERT_TRUE(waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }));
        forum.release(subject.method);
        ASSERT_TRUE(waitUntil([&] { return subject.settled(*s) && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        // Checked after everything has gone quiet, so a second fetch that was merely put off until
        // the first one ended would be counted too.
        EXPECT_EQ(calls(subject.method), before + 1);

        // The screen is closed while its refresh waits for the forum: the
        // answer finds no screen and is dropped.
        forum.hold(subject.method);
        goAwayAndComeBack();
        // The refresh must have asked before the screen is closed; a screen closed earlier would
        // leave no answer to drop.
        ASSERT_TRUE(waitUntil([&] { return calls(subject.method) == before + 2; }));
        ASSERT_TRUE(waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }));
        // Watches the screen without keeping it alive. The pop and the reset below give up the
        // stack's hold and the test's own while the answer is still held back.
        std::weak_ptr<ui::ViewController> weak = s;
        close(s);
        s.reset();
        forum.release(subject.method);
        // The released answer is worked off first, as a worker still running might hold the screen
        // for a moment. After that the weak pointer must be empty: the late answer neither kept
        // the screen nor brought it back.
        EXPECT_TRUE(core::waitForIdle(30));
        screen->advance(0.5);
        EXPECT_TRUE(weak.expired());
        // The dropped answer is not asked for again: one first load and one refresh make two
        // calls.
        EXPECT_EQ(calls(subject.method), before + 2);
    }
}

}  // namespace resumerefreshtest
