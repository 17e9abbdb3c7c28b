// The People tab and the list of a post's likers on the headless screen,
// against a recorded forum on the manual clock: pages of 20 offering more and
// 19 ending, a forum without paging, the own record in "Me" only, get_user_info
// asked once, a failed load keeping the list, rows and links opening
// members and topics, and the likers' rows. Avatars come from a fetch the
// test answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "Classes/content/loader_test_support.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "members/MembersScreens.h"
#include "members/ZBOnlieController.h"
#include "members/ZBPostLikeUserList.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "toolkit/style/KXStyledFrame.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace {

using members::ZBOnlieController;
using members::ZBPostLikeUserList;

core::Value onlineMember(const std::string& name, const std::string& text, const std::string& id,
                         const std::string& topic = "") {
    core::Value r{{"user_name", core::Value::data(name)},
                  {"display_name", core::Value::data("Shown " + name)},
                  {"display_text", core::Value::data(text)},
                  {"user_id", id}};
    if (!topic.empty()) r.set("topic_id", topic);
    return r;
}

// Avatar fetches answered at once with a picture, counted by address.
struct CountingFetch {
    struct State {
        std::mutex m;
        std::map<std::string, int> count;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    members::MemberAvatars::Fetch fetch() const {
        auto s = state;
        return [s](const std::string& address, const std::string&) -> core::Result<std::string> {
            std::lock_guard<std::mutex> lock(s->m);
            s->count[address] += 1;
            return loadertest::png(48, 48);
        };
    }
    int of(const std::string& address) const {
        std::lock_guard<std::mutex> lock(state->m);
        auto it = state->count.find(address);
        return it == state->count.end() ? 0 : it->second;
    }
    int total() const {
        std::lock_guard<std::mutex> lock(state->m);
        int n = 0;
        for (auto& [a, c] : state->count) n += c;
        return n;
    }
};

class OnlineScreenTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        ShellState::setCurrentForum(forum.url(), "Home Forum", 1);
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "anna").ok());
        setFlag(kZBCurrentAccountKey, "anna");
        setFlag("VTRS_forumsAdvancedOnlineUsersKey:%@", "1");
        setFlag("plugin_forumSupportAvatarPHP:%@", "1");
        ZBCacheManager::sharedInstance().SaveAccountConfigStringKeyForumURL(core::Value("1"), "account_canWhosOnLine",
                                                                            forum.url());
        forum.answer("get_user_info", core::Value{{"user_id", "1"}, {"display_text", core::Value::data("Away")}});
        forum.answer("get_thread", core::Value{{"topic_id", "20"}, {"topic_title", core::Value::data("First")},
                                               {"total_post_num", 1}, {"forum_id", "2"}, {"posts", core::Value::array()}});
    }
    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        recorder.reset();
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }
    void setFlag(const char* key, const char* value) {
        ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(value), key, forum.url());
    }
    // The forum has `total` members online (m0, m1, …), anna among them at
    // `annaAt` (none: -1); pages of the asked size, or all without paging.
    void serve(int64_t total, int64_t annaAt = -1) {
        forum.handle("get_online_users", [total, annaAt](const core::Value& p) {
            int64_t first = 0, last = total;
            if (p.size() == 2) {
                first = (p[0].integerValue() - 1) * p[1].integerValue();
                last = std::min(total, first + p[1].integerValue());
            }
            core::Value list = core::Value::array();
            for (int64_t i = first; i < last; ++i)
                list.push(i == annaAt ? onlineMember("Anna", "Viewing who is online", "1")
                                      : onlineMember("m" + std::to_string(i),
                                                     "Reading [TOPIC]Topic " + std::to_string(i) + "[/TOPIC]",
                                                     std::to_string(100 + i), "20"));
            return recorded::Answer::of(core::Value{{"member_count", total}, {"guest_count", 3}, {"list", list}});
        });
    }
    ui::NavigationController* nav() { return app->selectedNavigation(); }
    std::shared_ptr<ZBOnlieController> open() {
        auto s = ZBOnlieController::create(avatars.fetch());
        nav()->pushViewController(s, false);
        screen->advance(0.5);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    bool settled(ZBOnlieController& s) {
        return waitUntil([&] {
            return !s.isLoading() && s.isLoaded() && core::liveWorkers() == 0 &&
                   s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::vector<std::string> calls(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& c : forum.calls(method)) out.push_back(json::toJson(c.params));
        return out;
    }
    // Pulls the list up past its end, as a reader does for the next page;
    // whether that asked the forum for one.
    bool pullMore(ZBOnlieController& s) {
        return shelltest::pullUpAsksAPage(*screen, *s.table(), [&] { return forum.calls("get_online_users").size(); });
    }
    std::string dump(ZBOnlieController& s) { return ui::dumpViewTree(*s.table()); }
    static bool shows(const std::string& dump, const std::string& text) {
        return dump.find(ui::describeQuoted(text)) != std::string::npos;
    }
    // Taps the link of the activity text in the member row `row` whose
    // accessibility label is `label`, as a user would.
    ::testing::AssertionResult tapLink(ZBOnlieController& s, int section, int row, const std::string& label) {
        s.table()->scrollToRowAtIndexPath(ui::IndexPath{section, row}, ui::TableViewScrollPosition::Middle, false);
        screen->runTurn();
        auto cell = s.table()->cellForRowAtIndexPath(ui::IndexPath{section, row});
        if (!cell) return ::testing::AssertionFailure() << "no row " << row;
        auto* text = dynamic_cast<KXStyledTextLabel*>(cell->contentView().viewWithTag(ZBOnlieController::kActivityTag));
        if (!text) return ::testing::AssertionFailure() << "no activity text in row " << row;
        if (!text->text()) return ::testing::AssertionFailure() << "no styled text in row " << row;
        text->text()->layoutIfNeeded();
        // The link elements of the text's top level, where the references are.
        for (KXStyledNode* node = text->text()->rootNode().get(); node; node = node->nextSibling().get()) {
            if (!dynamic_cast<KXStyledLinkNode*>(node) || node->outerText() != label) continue;
            KXStyledFrame* frame = text->text()->getFrameForNode(node);
            if (!frame) break;
            const gfx::Point at = text->convertPointTo(
                gfx::Point(frame->bounds().midX(), frame->bounds().midY()), nullptr);
            screen->tap(at);
            screen->runTurn();
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no link " << label << " in " << ui::dumpViewTree(*text);
    }

    recorded::RecordedForum forum;
    CountingFetch avatars;
    std::unique_ptr<shelltest::ScreenRecorder> recorder;
};

// Pages of 20 offer the next page (the footer below the rows); a page of 19
// ends the list. The own record on a full page is taken out but the page
// still counts as full.
TEST_F(OnlineScreenTest, TwentyMembersOfferMoreAndNineteenEnd) {
    struct Case {
        int64_t total;
        int64_t annaAt;
        size_t firstRows;
        bool more;
        std::vector<std::string> calls;  // after one pull for more
        size_t rows;
    };
    const std::vector<Case> cases{
        {19, -1, 19, false, {"[1,20]"}, 19},
        {20, -1, 20, true, {"[1,20]", "[2,20]"}, 20},
        {21, -1, 20, true, {"[1,20]", "[2,20]"}, 21},
        {21, 4, 19, true, {"[1,20]", "[2,20]"}, 20},
        {0, -1, 0, false, {"[1,20]"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " members");
        forum.clearLog();
        serve(c.total, c.annaAt);
        auto s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->onlineList().members.size(), c.firstRows);
        EXPECT_EQ(s->loadMoreView() != nullptr, c.more) << dump(*s);
        EXPECT_EQ(pullMore(*s), c.more);
        ASSERT_TRUE(settled(*s));
        EXPECT_EQ(calls("get_online_users"), c.calls);
        EXPECT_EQ(s->onlineList().members.size(), c.rows);
        EXPECT_EQ(s->loadMoreView(), nullptr);
        EXPECT_TRUE(s->onlineList().hasMe());  // from the list, or get_user_info
        if (c.rows > 0) {
            // The last member shown, with its own activity text.
            const std::string last = "m" + std::to_string(c.total - 1);
            s->table()->scrollToRowAtIndexPath(ui::IndexPath{s->membersSection(), int(c.rows) - 1},
                                               ui::TableViewScrollPosition::Bottom, false);
            screen->runTurn();
            EXPECT_TRUE(shows(dump(*s), "Shown " + last)) << dump(*s);
            EXPECT_NE(dump(*s).find("Topic " + std::to_string(c.total - 1)), std::string::npos);
        }
        nav()->popToRootViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(15));
    }
}

// A forum answering every page with the same members, or with counts no
// forum has: each member is listed once, a page adding nobody ends the list,
// and the header shows no count below zero.
TEST_F(OnlineScreenTest, HostilePagesListEachMemberOnceUnderSensibleCounts) {
    auto fullPage = [](const core::Value& members, const core::Value& guests) {
        core::Value list = core::Value::array();
        for (int i = 0; i < 20; ++i)
            list.push(onlineMember("m" + std::to_string(i), "Here", std::to_string(100 + i)));
        return core::Value{{"member_count", members}, {"guest_count", guests}, {"list", list}};
    };
    struct Case {
        const char* what;
        core::Value answer;  // every page's
        const char* header;
    };
    const Case cases[] = {
        {"the same page again", fullPage(core::Value(int64_t(60)), core::Value(int64_t(3))), "60 members, 3 guests"},
        {"negative counts", fullPage(core::Value(int64_t(-60)), core::Value("-3")), "0 members, 0 guests"},
        {"counts beyond any forum", fullPage(core::Value(INT64_MAX), core::Value(INT64_MAX)), "0 members, 0 guests"},
        {"counts of another kind", fullPage(core::Value::array(), core::Value::data("3")), "0 members, 0 guests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forum.clearLog();
        forum.answer("get_online_users", c.answer);
        auto s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->onlineList().members.size(), 20u);
        // The second page brings nobody new: it is not listed, and no third is asked for.
        EXPECT_TRUE(pullMore(*s));
        ASSERT_TRUE(settled(*s));
        EXPECT_EQ(s->onlineList().members.size(), 20u);
        EXPECT_EQ(s->loadMoreView(), nullptr);
        EXPECT_FALSE(pullMore(*s));
        EXPECT_EQ(forum.calls("get_online_users").size(), 2u);
        s->table()->setContentOffset(ui::Point(0, 0));
        screen->runTurn();
        const std::string d = dump(*s);
        EXPECT_TRUE(shows(d, c.header)) << d;
        EXPECT_EQ(d.find("\"-"), std::string::npos) << d;
        EXPECT_EQ(s->table()->numberOfRowsInSection(s->membersSection()), 20);
        nav()->popToRootViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(15));
    }
}

// The own record shows in "Me" only (matched without regard to case), the
// header counts members and guests, and get_user_info is not asked.
TEST_F(OnlineScreenTest, TheOwnRecordShowsInMeOnly) {
    serve(25, 2);
    auto s = open();
    const std::string d = dump(*s);
    EXPECT_TRUE(shows(d, "Me")) << d;
    EXPECT_TRUE(shows(d, "25 members, 3 guests")) << d;
    EXPECT_TRUE(shows(d, "Shown Anna")) << d;
    EXPECT_EQ(s->membersSection(), 1);
    EXPECT_EQ(s->table()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(s->table()->numberOfRowsInSection(1), 19);
    for (size_t i = 0; i < s->onlineList().members.size(); ++i)
        EXPECT_NE(members::loginName(s->onlineList().members[i]), "Anna");
    EXPECT_TRUE(calls("get_user_info").empty());
    // Its avatar and the others' come through the queue, one download each.
    ASSERT_TRUE(waitUntil([&] { return dump(*s).find("avatar=48x48") != std::string::npos; }));
    EXPECT_EQ(avatars.of(members::avatarScriptAddress(forum.url(), "1")), 1);
}

// Without the user in the list, get_user_info gives the own row, once: later
// loads do not ask again.
TEST_F(OnlineScreenTest, GetUserInfoIsAskedOnceWhenTheUserIsNotListed) {
    serve(5);
    auto s = open();
    EXPECT_EQ(calls("get_user_info").size(), 1u);
    ASSERT_TRUE(s->onlineList().hasMe());
    EXPECT_TRUE(shows(dump(*s), "Away")) << dump(*s);
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table()));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("get_online_users").size(), 2u);
    EXPECT_EQ(calls("get_user_info").size(), 1u);
}

// A forum that does not page: one call without parameters, every member, no
// footer; without the right to see who is online, no call at all and only "Me".
TEST_F(OnlineScreenTest, ForumsWithoutPagingOrWithoutTheRight) {
    setFlag("VTRS_forumsAdvancedOnlineUsersKey:%@", "0");
    serve(45);
    {
        auto s = open();
        EXPECT_FALSE(s->canOnlinePagination());
        EXPECT_EQ(calls("get_online_users"), std::vector<std::string>{"[]"});
        EXPECT_EQ(s->onlineList().members.size(), 45u);
        EXPECT_EQ(s->loadMoreView(), nullptr);
        EXPECT_FALSE(pullMore(*s));
        nav()->popToRootViewController(false);
        screen->advance(0.5);
    }
    ASSERT_TRUE(core::waitForIdle(15));
    forum.clearLog();
    ZBCacheManager::sharedInstance().SaveAccountConfigStringKeyForumURL(core::Value("0"), "account_canWhosOnLine",
                                                                        forum.url());
    auto s = open();
    EXPECT_TRUE(calls("get_online_users").empty());
    EXPECT_EQ(s->membersSection(), -1);
    EXPECT_EQ(s->table()->numberOfSections(), 1);
    EXPECT_TRUE(shows(dump(*s), "Me")) << dump(*s);
}

// A failed load keeps what the list showed and says so; the screen counts as
// loaded. A failed later page is asked again by the next pull.
TEST_F(OnlineScreenTest, AFailedLoadKeepsTheList) {
    serve(30, 0);
    auto s = open();
    ASSERT_EQ(s->onlineList().members.size(), 19u);
    forum.answerNext("get_online_users", recorded::Answer::faultOf(3, "Server busy"));
    EXPECT_TRUE(pullMore(*s));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(s->onlineList().members.size(), 19u);
    EXPECT_TRUE(s->isLoaded());
    // A fault said in an alert is closed by the reader; the list's top shows what it held.
    for (const auto& v : screen->window().subviews())
        if (auto* alert = dynamic_cast<ui::AlertView*>(v.get())) {
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
            break;
        }
    ASSERT_TRUE(shelltest::scrollToTop(*screen, *s->table()));
    EXPECT_TRUE(shows(dump(*s), "Shown m1")) << dump(*s);
    EXPECT_TRUE(pullMore(*s));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("get_online_users"), (std::vector<std::string>{"[1,20]", "[2,20]", "[2,20]"}));
    EXPECT_EQ(s->onlineList().members.size(), 29u);
}

// While a load runs the list shows what it held, and the table takes no
// touches; the answer changes the list when it is applied on the main thread.
TEST_F(OnlineScreenTest, TheListChangesWhenTheAnswerIsApplied) {
    serve(25, 2);
    auto s = open();
    ASSERT_EQ(s->onlineList().members.size(), 19u);
    serve(3);
    forum.hold("get_online_users");
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table()));
    ASSERT_TRUE(forum.waitForCalls("get_online_users", 2));
    screen->runTurn();
    EXPECT_TRUE(s->isLoading());
    EXPECT_FALSE(s->table()->isUserInteractionEnabled());
    EXPECT_EQ(s->onlineList().members.size(), 19u);
    EXPECT_TRUE(shows(dump(*s), "Shown m0")) << dump(*s);
    forum.release("get_online_users");
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(s->table()->isUserInteractionEnabled());
    EXPECT_EQ(s->onlineList().members.size(), 3u);
    // The own record, once known, stays although the new list lacks it.
    EXPECT_TRUE(s->onlineList().hasMe());
    EXPECT_TRUE(shows(dump(*s), "3 members, 3 guests")) << dump(*s);
}

// A row opens the member's profile by name, with what the record says of a
// ban; the "Me" row opens the own one.
TEST_F(OnlineScreenTest, RowsOpenTheMembersProfile) {
    recorder = std::make_unique<shelltest::ScreenRecorder>(std::vector<std::string>{"ZBUserInfoController"});
    forum.answer("get_online_users",
                 core::Value{{"member_count", 2},
                             {"list", core::Value::array({core::Value{{"user_name", core::Value::data("bob")},
                                                                      {"user_id", "11"},
                                                                      {"can_ban", true},
                                                                      {"is_ban", false}},
                                                          onlineMember("ANNA", "", "1")})}});
    auto s = open();
    struct Case {
        int section, row;
        std::string name;
        bool banFlags;
    };
    for (const Case& c : std::vector<Case>{{1, 0, "bob", true}, {0, 0, "ANNA", false}}) {
        ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(), ui::IndexPath{c.section, c.row}));
        screen->advance(0.5);
        ASSERT_FALSE(recorder->made().empty());
        EXPECT_EQ(recorder->made().back().className, "ZBUserInfoController");
        EXPECT_EQ(recorder->lastArgs("ZBUserInfoController")["userName"].str(), c.name);
        const core::Value args = recorder->lastArgs("ZBUserInfoController");
        EXPECT_TRUE(args["isOther"].boolValue());
        EXPECT_FALSE(args["hasHiddenTabbars"].boolValue());
        EXPECT_EQ(args.has("canBeBanned"), c.banFlags);
        if (c.banFlags) {
            EXPECT_TRUE(args["canBeBanned"].boolValue());
        }
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// The topic and the member named in an activity text open when tapped; the
// row is not opened by that tap.
TEST_F(OnlineScreenTest, LinksInTheActivityTextOpenTopicsAndMembers) {
    recorder = std::make_unique<shelltest::ScreenRecorder>(
        std::vector<std::string>{"ZBUserInfoController", "ZBPageController"});
    forum.answer("get_online_users",
                 core::Value{{"member_count", 1},
                             {"list", core::Value::array({onlineMember(
                                          "bob", "Reading [TOPIC]Cats[/TOPIC] with [USERNAME]carol[/USERNAME]", "11",
                                          "20")})}});
    auto s = open();
    const int section = s->membersSection();
    ASSERT_TRUE(tapLink(*s, section, 0, "Cats"));
    ASSERT_TRUE(waitUntil([&] { return !recorder->made().empty(); }));
    screen->advance(0.5);
    ASSERT_EQ(recorder->made().size(), 1u);  // the row itself did not open
    EXPECT_EQ(recorder->made().back().className, "ZBPageController");
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["topicID"].stringValue(), "20");
    nav()->popToViewController(s.get(), false);
    screen->advance(0.5);
    ASSERT_TRUE(core::waitForIdle(15));
    ASSERT_TRUE(tapLink(*s, section, 0, "carol"));
    ASSERT_TRUE(waitUntil([&] { return recorder->made().size() == 2; }));
    screen->advance(0.5);
    EXPECT_EQ(recorder->made().size(), 2u);
    EXPECT_EQ(recorder->made().back().className, "ZBUserInfoController");
    EXPECT_EQ(recorder->lastArgs("ZBUserInfoController")["userName"].str(), "carol");
}

// The thread page's list of likers: one row per member in order, the avatar
// by user id through the queue, the placeholder under a frame without an id,
// no avatar at all while avatars are hidden; a row opens that profile.
TEST_F(OnlineScreenTest, LikersListTheirMembers) {
    members::registerScreens();
    const core::Value likers = core::Value::array({core::Value{{"username", core::Value::data("yael")}, {"user_id", "7"}},
                                                   core::Value{{"username", "reader"}},
                                                   core::Value{{"username", core::Value::data("yael")}, {"user_id", "7"}}});
    auto made = shell::makeScreen("ZBPostLikeUserList", core::Value{{"list", likers}});
    ASSERT_NE(std::dynamic_pointer_cast<ZBPostLikeUserList>(made), nullptr);
    auto s = ZBPostLikeUserList::initWithArrayList(likers, avatars.fetch());
    nav()->pushViewController(s, false);
    screen->advance(0.5);
    EXPECT_EQ(s->title(), "User List");
    ASSERT_TRUE(waitUntil([&] { return core::liveWorkers() == 0 && ui::dumpViewTree(*s->table()).find("avatar=48x48") != std::string::npos; }));
    const std::string d = ui::dumpViewTree(*s->table());
    EXPECT_TRUE(shows(d, "yael")) << d;
    EXPECT_TRUE(shows(d, "reader")) << d;
    // Two rows of one member: one download.
    EXPECT_EQ(avatars.of(members::avatarScriptAddress(forum.url(), "7")), 1);
    EXPECT_EQ(avatars.total(), 1);
    auto row = [&](int r) { return s->table()->cellForRowAtIndexPath(ui::IndexPath{0, r}); };
    ASSERT_NE(row(1), nullptr);
    EXPECT_NE(row(1)->contentView().viewWithTag(ZBPostLikeUserList::kFrameTag), nullptr);
    EXPECT_EQ(row(0)->contentView().viewWithTag(ZBPostLikeUserList::kFrameTag), nullptr);

    recorder = std::make_unique<shelltest::ScreenRecorder>(std::vector<std::string>{"ZBUserInfoController"});
    s->openRow(1);
    screen->advance(0.5);
    ASSERT_FALSE(recorder->made().empty());
    EXPECT_EQ(recorder->lastArgs("ZBUserInfoController")["userName"].str(), "reader");
    EXPECT_TRUE(recorder->lastArgs("ZBUserInfoController")["hasHiddenTabbars"].boolValue());
    nav()->popToRootViewController(false);
    screen->advance(0.5);

    core::Settings::shared().set("newSHowAvatarKey", core::Value(false));
    auto hidden = ZBPostLikeUserList::initWithArrayList(likers, avatars.fetch());
    nav()->pushViewController(hidden, false);
    screen->advance(0.5);
    const std::string h = ui::dumpViewTree(*hidden->table());
    EXPECT_EQ(h.find("avatar="), std::string::npos) << h;
    EXPECT_TRUE(shows(h, "yael"));
}

}  // namespace
