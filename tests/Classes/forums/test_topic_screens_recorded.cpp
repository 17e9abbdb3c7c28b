// The topic list screen against a recorded forum, in process on the manual
// clock: pages, refresh, failed lists, opening a topic, and what happens when
// the user leaves while a load runs; a re-login retry that stores its answer
// under the forum it was sent to.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "forum_screens_support.h"
#include "forums/TopicLoading.h"
#include "recorded_screens_support.h"
#include "services/PasswordKeeper.h"
#include "services/ZBDataManager.h"
#include "services/ZBAlertPresenter.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ZBTableView.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

class RecordedTopicListTest : public recordedtest::RecordedScreensTest {
protected:
    std::shared_ptr<ZBTopicsController> openForum(int forumID, bool waitLoaded = true) {
        auto s = showTopicList(forumID, "Forum " + std::to_string(forumID));
        if (s && waitLoaded) {
            EXPECT_TRUE(topicListSettled(*s)) << screen->window().dumpTree();
        }
        return s;
    }
    // Pulls the list past its end as a reader does; true when that asked the
    // forum for the next page.
    bool pullNextPage(ZBTopicsController& s) {
        return shelltest::pullUpAsksAPage(*screen, *s.table(TopicList::Normal), [&] { return topicCalls().size(); });
    }
    static std::string emptyText(ZBTopicsController& s, TopicList which) {
        auto* label = dynamic_cast<ui::Label*>(s.table(which)->viewWithTag(ZBTopicsController::kEmptyLabelTag));
        return label ? label->text() : std::string();
    }
};

TEST_F(RecordedTopicListTest, PagingEdges) {
    struct Case {
        int forum;
        int64_t total;
    };
    for (const Case& c : {Case{20, 0}, Case{21, 1}, Case{22, 19}, Case{23, 20}, Case{24, 21}, Case{25, 5000}}) {
        SCOPED_TRACE(c.forum);
        forum.clearLog();
        auto s = openForum(c.forum);
        ASSERT_NE(s, nullptr);
        const std::string id = std::to_string(c.forum);
        EXPECT_EQ(topicCalls(), std::vector<std::string>{"[\"" + id + "\",0,19]"});
        const size_t first = size_t(std::min<int64_t>(c.total, 20));
        EXPECT_EQ(s->list(TopicList::Normal).size(), first);
        EXPECT_EQ(s->table(TopicList::Normal)->numberOfRowsInSection(0), int(first));
        EXPECT_EQ(s->totalTopicNumber(), c.total);
        EXPECT_EQ(emptyText(*s, TopicList::Normal), c.total == 0 ? "There are no topics in this forum" : "");
        EXPECT_EQ(s->loadMoreView() != nullptr, c.total > 20);
        EXPECT_EQ(s->headerText(TopicList::Normal),
                  c.total == 5000 ? "Topics (20 of 5,000)"
                                  : "Topics (" + std::to_string(first) + " of " + std::to_string(c.total) + ")");

        // The next page only while the pages cover less than the total.
        EXPECT_EQ(pullNextPage(*s), c.total > 20);
        if (c.total > 20) {
            ASSERT_TRUE(topicListSettled(*s));
            EXPECT_EQ(topicCalls().back(), "[\"" + id + "\",20,39]");
            EXPECT_EQ(s->getThreadCounter(), 1);
            EXPECT_EQ(s->list(TopicList::Normal).size(), size_t(std::min<int64_t>(c.total, 40)));
            EXPECT_EQ(s->loadMoreView() != nullptr, c.total > 40);
            EXPECT_EQ(pullNextPage(*s), c.total > 40);
            ASSERT_TRUE(topicListSettled(*s));
        }
        nav()->popViewController(false);
        screen->advance(0.3);
    }
}

// Many pages, each brought by pulling the list past its end as a user does.
// Halfway a topic was posted meanwhile, so the forum's next page starts with
// the topic that ended the page before: it is listed once. The rows shown
// are the forum's topics in order, and the stored list reads back the same.
TEST_F(RecordedTopicListTest, ManyPagesPulledInListEveryTopicOnceInOrder) {
    auto shift = std::make_shared<int64_t>(0);
    forum.handle("get_topic", [shift](const core::Value& params) {
        core::Value shifted = params;
        shifted.setAt(1, core::Value(params[1].integerValue() - *shift));
        shifted.setAt(2, core::Value(params[2].integerValue() - *shift));
        return recordedtest::pagedTopics(shifted);
    });
    auto s = openForum(25);
    ASSERT_NE(s, nullptr);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    const int kPages = 14;
    for (int page = 1; page < kPages; ++page) {
        SCOPED_TRACE(page);
        if (page == 7) *shift = 1;
        const size_t before = s->list(TopicList::Normal).size();
        shelltest::pullUpPastTheEnd(*screen, table);
        ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() > before; }));
        ASSERT_TRUE(topicListSettled(*s));
    }
    // 14 pages of 20, less topic 140 that two pages brought.
    const size_t held = kPages * 20 - 1;
    std::vector<std::string> expected;
    for (int i = 1; i <= int(held); ++i) expected.push_back("Topic " + std::to_string(i) + " of forum 25");
    ASSERT_EQ(expected.size(), held);
    ASSERT_EQ(s->list(TopicList::Normal).size(), held);
    ASSERT_EQ(table.numberOfRowsInSection(0), int(held));
    EXPECT_EQ(s->headerText(TopicList::Normal), "Topics (279 of 5,000)");

    // Every row as the user pages down the list a screen at a time (Home,
    // then Page Down): the titles shown, top to bottom, are the forum's, each
    // once.
    ASSERT_TRUE(screen->key(ui::key::Home));
    std::vector<std::string> seen;
    for (;;) {
        screen->runTurn();
        const std::string dump = screen->window().dumpTree();
        for (const std::string& title : expected)
            if (dump.find('"' + title + '"') != std::string::npos &&
                std::find(seen.begin(), seen.end(), title) == seen.end())
                seen.push_back(title);
        const double y = table.contentOffset().y;
        if (y >= table.maximumContentOffset().y) break;
        // A screen on, less a little: the row cut at the bottom edge is still
        // in this dump and comes again at the top of the next.
        ASSERT_TRUE(screen->key(ui::key::PageDown));
        ASSERT_GT(table.contentOffset().y, y);
    }
    EXPECT_EQ(seen, expected);

    // The stored list is the one shown.
    const core::Value stored = forums::cachedTopicList(TopicList::Normal, "25", forum.url());
    ASSERT_EQ(stored.size(), held);
    for (size_t i = 0; i < held; ++i)
        EXPECT_EQ(stored[i]["topic_id"].stringValue(), s->list(TopicList::Normal)[i]["topic_id"].stringValue()) << i;
}

// A page pulled in adds its own rows below the ones shown: the rows made for
// the pages before it are kept, not made again.
TEST_F(RecordedTopicListTest, APulledPageAddsItsRowsAndKeepsTheRowsShown) {
    auto s = openForum(25);
    ASSERT_NE(s, nullptr);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    const std::vector<std::shared_ptr<ui::TableViewCell>> firstPage = s->cells(TopicList::Normal);
    ASSERT_EQ(firstPage.size(), 20u);
    ASSERT_EQ(table.cellForRowAtIndexPath({0, 0}), firstPage[0]);

    shelltest::pullUpPastTheEnd(*screen, table);
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() > 20; }));
    ASSERT_TRUE(topicListSettled(*s));

    const auto& rows = s->cells(TopicList::Normal);
    ASSERT_EQ(rows.size(), 40u);
    ASSERT_EQ(table.numberOfRowsInSection(0), 40);
    for (size_t i = 0; i < firstPage.size(); ++i) EXPECT_EQ(rows[i], firstPage[i]) << i;
    EXPECT_EQ(s->headerText(TopicList::Normal), "Topics (40 of 5,000)");
    // The new page's rows are the ones the table shows at the end.
    table.scrollToRowAtIndexPath({0, 39}, ui::TableViewScrollPosition::Bottom, false);
    screen->runTurn();
    EXPECT_NE(screen->window().dumpTree().find("\"Topic 40 of forum 25\""), std::string::npos);
}

TEST_F(RecordedTopicListTest, RefreshReplacesTheListAndRestartsPaging) {
    auto s = openForum(25);
    ASSERT_TRUE(pullNextPage(*s));
    ASSERT_TRUE(topicListSettled(*s));
    ASSERT_EQ(s->list(TopicList::Normal).size(), 40u);
    forum.clearLog();
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(TopicList::Normal)));
    ASSERT_TRUE(waitUntil([&] { return !topicCalls().empty(); }));
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(topicCalls(), std::vector<std::string>{R"(["25",0,19])"});
    EXPECT_EQ(s->getThreadCounter(), 0);
    EXPECT_EQ(s->list(TopicList::Normal).size(), 20u);
    EXPECT_EQ(s->list(TopicList::Normal)[0]["topic_id"].stringValue(), "2500001");
}

// The failed first load shows its alert over an empty list that says so; once
// the reader dismissed the alert, either of the screen's own ways to ask
// again brings the topics and drops the error.
TEST_F(RecordedTopicListTest, FailedFirstLoadShowsAnErrorNotAnEmptyForum) {
    struct Road {
        int forum;
        const char* name;
        std::function<::testing::AssertionResult(ZBTopicsController&)> askAgain;
    };
    const Road roads[] = {
        {24, "pull down",
         [&](ZBTopicsController& s) { return shelltest::pullDownToRefresh(*screen, *s.table(TopicList::Normal)); }},
        // A guest's list has Refresh on the bar's right.
        {25, "Refresh button", [&](ZBTopicsController& s) { return forumtest::tapRightBarButton(*screen, s); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        forum.answerNext("get_topic", recorded::Answer::faultOf(5, "Server busy"));
        auto s = openForum(road.forum);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->list(TopicList::Normal).empty());
        const std::string text = emptyText(*s, TopicList::Normal);
        EXPECT_NE(text, "There are no topics in this forum");
        EXPECT_NE(text.find("could not be loaded"), std::string::npos) << text;
        // The forum was never reached: the header counts nothing.
        const std::string failedView = screen->window().dumpTree();
        EXPECT_EQ(failedView.find("Topics ("), std::string::npos) << failedView;
        EXPECT_NE(failedView.find("AlertView"), std::string::npos);
        ASSERT_TRUE(shelltest::tapText(*screen, "OK"));
        ASSERT_TRUE(settled());
        EXPECT_EQ(screen->window().dumpTree().find("AlertView"), std::string::npos);

        forum.clearLog();
        ASSERT_TRUE(road.askAgain(*s));
        ASSERT_TRUE(waitUntil([&] { return !topicCalls().empty(); })) << screen->window().dumpTree();
        ASSERT_TRUE(topicListSettled(*s));
        EXPECT_EQ(topicCalls(), std::vector<std::string>{"[\"" + std::to_string(road.forum) + "\",0,19]"});
        EXPECT_EQ(s->list(TopicList::Normal).size(), 20u);
        EXPECT_EQ(s->table(TopicList::Normal)->numberOfRowsInSection(0), 20);
        EXPECT_EQ(emptyText(*s, TopicList::Normal), "");
        const std::string loadedView = screen->window().dumpTree();
        EXPECT_NE(loadedView.find("\"Topic 1 of forum " + std::to_string(road.forum) + "\""), std::string::npos);
        EXPECT_NE(loadedView.find("\"Topics (20 of "), std::string::npos) << loadedView;
        nav()->popViewController(false);
        screen->advance(0.3);
    }
}

TEST_F(RecordedTopicListTest, FailedLaterPageIsAskedForAgain) {
    auto s = openForum(25);
    forum.answerNext("get_topic", recorded::Answer::faultOf(5, "Server busy"));
    ASSERT_TRUE(pullNextPage(*s));
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(s->getThreadCounter(), 0);
    EXPECT_EQ(s->list(TopicList::Normal).size(), 20u);
    EXPECT_EQ(emptyText(*s, TopicList::Normal), "");
    // The foot of the list invites the next pull again, not a load that runs.
    ASSERT_NE(s->loadMoreView(), nullptr);
    EXPECT_EQ(s->loadMoreView()->state(), shell::EGORefreshTableBottomView::kStateNormal);
    EXPECT_EQ(s->headerText(TopicList::Normal), "Topics (20 of 5,000)");
    // The failed page is not counted: once the reader dismissed the failure's
    // alert, the next pull asks for it again.
    ASSERT_TRUE(shelltest::tapText(*screen, "OK"));
    ASSERT_TRUE(settled());
    forum.clearLog();
    ASSERT_TRUE(pullNextPage(*s)) << screen->window().dumpTree();
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(topicCalls(), std::vector<std::string>{R"(["25",20,39])"});
    ASSERT_EQ(s->list(TopicList::Normal).size(), 40u);
    EXPECT_EQ(s->list(TopicList::Normal)[20]["topic_id"].stringValue(), "2500021");
}

TEST_F(RecordedTopicListTest, TappingATopicOpensItsThreadPage) {
    auto s = openForum(22);
    const size_t depth = nav()->viewControllers().size();
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(TopicList::Normal), ui::IndexPath{0, 2}));
    ASSERT_TRUE(settled());
    ASSERT_EQ(nav()->viewControllers().size(), depth + 1);
    auto* page = dynamic_cast<shell::NamedScreen*>(nav()->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->className(), "ZBPageController");
    // Topic 3 was unread: it is read now, in the list and in the cache store.
    EXPECT_FALSE(s->list(TopicList::Normal)[2]["new_post"].boolValue());
    EXPECT_FALSE(forums::cachedTopicList(TopicList::Normal, "22", forum.url())[2]["new_post"].boolValue());
    EXPECT_EQ(s->moderationTopicIndex(), 2);
}

TEST_F(RecordedTopicListTest, ScreenGoneBeforeTheAnswerIsLeftAlone) {
    forum.hold("get_topic");
    std::weak_ptr<ZBTopicsController> weak;
    {
        auto s = openForum(25, false);
        weak = s;
        nav()->popViewController(false);
    }
    screen->advance(0.2);
    // The call still runs; nothing but the navigation stack held the screen.
    ASSERT_TRUE(forum.waitForCalls("get_topic"));
    EXPECT_EQ(forum.calls("get_topic").size(), 1u);
    EXPECT_EQ(core::liveWorkers(), 1);
    EXPECT_TRUE(weak.expired());
    forum.release("get_topic");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(weak.expired());
}

// A view that notes where it dies: a screen's views die with the screen.
struct DeathWatch : ui::View {
    std::shared_ptr<std::atomic<int>> diedOn;  // 1 main thread, 2 another thread
    explicit DeathWatch(std::shared_ptr<std::atomic<int>> on) : diedOn(std::move(on)) {}
    ~DeathWatch() override { diedOn->store(core::MainQueue::isMainThread() ? 1 : 2); }
};

// The alert of a failed load shows while the user leaves the screen: the
// last reference to the screen goes while its answer is being applied, and
// the screen dies on the main thread (no worker ever held it).
class LeavingPresenter : public ZBAlertPresenter {
public:
    std::function<void()> onAlert;
    std::vector<std::string> titles;
    void showAlert(const std::string& title, const std::string&, const std::vector<std::string>&, int64_t) override {
        titles.push_back(title);
        if (auto leave = std::move(onAlert)) leave();
    }
};

TEST_F(RecordedTopicListTest, AScreenLeftWhileItsCallRunsDiesOnTheMainThread) {
    auto presenter = std::make_shared<LeavingPresenter>();
    ZBAlertPresenter::setShared(presenter);
    auto diedOn = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<ZBTopicsController> weak;
    forum.hold("get_topic");
    forum.answerNext("get_topic", recorded::Answer::faultOf(5, "Server busy"));
    {
        auto s = openForum(25, false);
        weak = s;
        s->view()->addSubview(std::make_shared<DeathWatch>(diedOn));
        // The user leaves while the failure's alert comes up.
        presenter->onAlert = [this] { nav()->popViewController(false); };
    }
    ASSERT_FALSE(weak.expired());  // still on the navigation stack
    forum.release("get_topic");
    ASSERT_TRUE(settled());
    EXPECT_EQ(presenter->titles.size(), 1u);  // the failure's alert, over the screen
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(diedOn->load(), 1);
}

// A re-login retry goes to the forum the call was sent to, for the account
// it was sent for, and its answer is stored there, even when the user enters
// another forum while the call runs.
TEST_F(RecordedTopicListTest, AReloginRetryStoresUnderTheForumItWasSentTo) {
    const std::string a = forum.url();
    const std::string b = "http://forum-b.test/";
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    ASSERT_TRUE(cache.setCurrentAccount(a, "alice").ok());
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    keeper.setObjectForKey("alice", PasswordKeeper::nameFieldKey(PasswordKeeper::credentialKey(a, "alice")));
    keeper.setObjectForKey("secret", PasswordKeeper::passwordFieldKey(PasswordKeeper::credentialKey(a, "alice")));
    // The forum logs in with "login" (API level 4).
    ASSERT_TRUE(cache.setForumConfigValue(a, kZBPluginAPILevelKey, core::Value("4")).ok());
    const ForumRef bound = ForumRef::current();
    ASSERT_EQ(bound, (ForumRef{a, "alice"}));

    // The session is lost; while the program logs in again the user enters B.
    forum.answerNext("get_topic", recorded::Answer::lostLogin());
    forum.answer("login", core::Value{{"result", true}, {"user_id", 7}});
    forum.onCall("login", [b] {
        ShellState::setCurrentForum(b, "Forum B", 2);
        (void)ZBCacheManager::sharedInstance().setCurrentAccount(b, "bob");
    });
    // What a topic list's worker runs (here on the test's thread: the forum answers in process).
    const forums::TopicFetch fetched =
        forums::fetchTopicList(TopicList::Normal, "25", bound, 0, std::string("1"));
    ASSERT_FALSE(fetched.error) << fetched.error->describe();
    EXPECT_EQ(fetched.topics.size(), 20u);

    const auto calls = forum.calls();
    ASSERT_EQ(forum.methods(), (std::vector<std::string>{"get_topic", "login", "get_topic"}));
    for (const auto& c : calls) EXPECT_EQ(c.url.rfind(a, 0), 0u) << c.method << " went to " << c.url;
    EXPECT_EQ(ShellState::currentForumURL(), b);
    // Stored for A and the account it was sent for; nothing for B.
    EXPECT_EQ(cache.LoadForumArrayKeyForumID(bound, "connection_forumTopicArray", core::Value("25")).size(), 20u);
    EXPECT_TRUE(cache.LoadForumArrayKeyForumID(ForumRef{b, "bob"}, "connection_forumTopicArray", core::Value("25"))
                    .isNull());
    EXPECT_EQ(cache.LoadForumInfoKeyKeyForumID(bound, forums::kTopicTotalKey, core::Value("25")).integerValue(), 5000);
}

// The shell enters another forum while a topic list of the first stays on a
// stack: pulling that list past its end still pages its own forum, with the
// total its own forum reported (not the other forum's, which knows none).
TEST_F(RecordedTopicListTest, PagingKeepsTheListsOwnForumAfterTheShellChangesForum) {
    auto s = openForum(24);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->list(TopicList::Normal).size(), 20u);
    ASSERT_NE(s->loadMoreView(), nullptr);
    ShellState::setCurrentForum("http://elsewhere.example/mobiquo/mobiquo.php", "Elsewhere", 2);

    shell::ZBTableView& table = *s->table(TopicList::Normal);
    shelltest::pullUpPastTheEnd(*screen, table);
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() > 20; })) << screen->window().dumpTree();
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(topicCalls(), (std::vector<std::string>{"[\"24\",0,19]", "[\"24\",20,39]"}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 21);
    EXPECT_EQ(s->headerText(TopicList::Normal), "Topics (21 of 21)");
    ASSERT_TRUE(screen->key(ui::key::End));
    screen->runTurn();
    EXPECT_NE(screen->window().dumpTree().find("\"Topic 21 of forum 24\""), std::string::npos);
    EXPECT_EQ(s->loadMoreView(), nullptr);
}

}  // namespace
