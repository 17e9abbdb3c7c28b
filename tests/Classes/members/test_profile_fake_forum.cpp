// Profiles against the fake forum's members.json answered in process: members with
// 0, a few and 500 topics and posts, a member who takes no messages and whose
// record carries no ban keys, a name that looks like a path, and the
// forum's refusals.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "overlay_taps.h"
#include "profile_taps.h"
#include "members/MembersScreens.h"
#include "members/ZBUserInfoController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using core::Value;
using members::ProfileTab;
using members::ZBUserInfoController;

// Opens member profiles by name against in-process answers and checks records, table sections,
// action rows and alerts. SetUp stores a forum configuration, parses it and registers the screens.
// The tests log in, call open, move between tabs with selectTab and leave with back. open and
// selectTab both wait on settled, so the checks after them read finished loads. The configuration
// lives in shared settings, which is why TearDown replaces it before the base fixture goes.
class ProfileFakeForumTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "members.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        Value config{{"is_open", 1}, {"api_level", 4}, {"version", "pb-demo"}};
        // Storing only saves the answer; parseForumConfig then reads it in. The API level of 4
        // matters to the test of a member who takes no messages, as accept_pm is only heeded above
        // level 2.
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        members::registerScreens();
    }
    void TearDown() override {
        // The same answer without the version, so the "pb-demo" set for these tests does not stay
        // in the shared settings for a later one.
        Value config{{"is_open", 1}, {"api_level", 4}};
        (void)ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config);
        ZBDataManager::sharedInstance()->parseForumConfig();
        ForumScreensTest::TearDown();
    }
    // Takes the arguments by value, so adding userName leaves the caller's copy alone. A null
    // return has already been recorded as a failure, but callers still assert on it before using
    // the screen. A profile that fails to settle is returned all the same.
    std::shared_ptr<ZBUserInfoController> open(const std::string& name, Value args = Value{{"isOther", true}}) {
        args.set("userName", Value(name));
        auto s = std::dynamic_pointer_cast<ZBUserInfoController>(shell::makeScreen("ZBUserInfoController", args));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        show(s);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    // Three signs must agree: no tab is loading, no worker is alive and the activity label has
    // left the view. The tab flags are asked first, and one loading tab is enough to keep waiting.
    bool settled(ZBUserInfoController& s) {
        return waitUntil([&] {
            for (ProfileTab t : {ProfileTab::General, ProfileTab::Topics, ProfileTab::Posts})
                if (s.isLoading(t)) return false;
            return core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    // A failed ASSERT here ends only this helper, not the test that called it; the caller's next
    // checks still run.
    void selectTab(ZBUserInfoController& s, ProfileTab tab) {
        ASSERT_TRUE(memberstest::tapProfileTab(*screen, s, tab));
        screen->advance(0.2);
        ASSERT_TRUE(settled(s));
    }
    void back() {
        nav()->popViewController(false);
        screen->advance(0.5);
    }
    // A hidden label counts as no label, so a list with rows gives an empty text even if its label
    // is still in the table.
    std::string emptyText(ZBUserInfoController& s, ProfileTab tab) {
        auto* label = dynamic_cast<ui::Label*>(s.table(tab)->viewWithTag(ZBUserInfoController::kEmptyLabelTag));
        return label && !label->isHidden() ? label->text() : std::string();
    }
    ui::AlertView* shownAlert() { return ui::topAlertView(screen->window()); }
};

TEST_F(ProfileFakeForumTest, ListsOfNoneAFewAnd500) {
    loginAs("mod", "mod");
    struct Case {
        const char* member;
        size_t topics, posts;
    };
    for (const Case c : {Case{"quiet", 0, 0}, Case{"alice", 7, 5}, Case{"prolific", 500, 500}}) {
        SCOPED_TRACE(c.member);
        auto s = open(c.member);
        ASSERT_NE(s, nullptr);
        selectTab(*s, ProfileTab::Topics);
        EXPECT_EQ(s->records(ProfileTab::Topics).size(), c.topics);
        EXPECT_EQ(s->cells(ProfileTab::Topics).size(), c.topics);
        // Each record has a table section of its own, so 500 topics make 500 sections and an empty
        // list makes none.
        EXPECT_EQ(s->table(ProfileTab::Topics)->numberOfSections(), int(c.topics));
        selectTab(*s, ProfileTab::Posts);
        EXPECT_EQ(s->records(ProfileTab::Posts).size(), c.posts);
        // With 0 posts "quiet" must read "There are no posts by quiet"; the other two members must
        // show no text.
        EXPECT_EQ(emptyText(*s, ProfileTab::Posts), c.posts ? "" : std::string("There are no posts by ") + c.member);
        back();
    }
}

TEST_F(ProfileFakeForumTest, AMemberWithoutMessagesOrBanKeys) {
    loginAs("mod", "mod");
    // The opener said the member may be banned; the forum's record says
    // nothing about bans, and that the member takes no messages.
    auto s = open("quiet", Value{{"isOther", true}, {"canBeBanned", true}});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->flags().acceptPM);
    EXPECT_TRUE(s->flags().canBeBanned);
    // Sending a message is dropped because acceptPM is false, while Ban stays because the opener's
    // flag survives a record without ban keys.
    EXPECT_EQ(s->actionRows(), std::vector<members::ActionRow>{members::ActionRow::Ban});
    back();
    // The forum says who is banned.
    auto banned = open("banned");
    ASSERT_NE(banned, nullptr);
    EXPECT_EQ(banned->actionRows(), std::vector<members::ActionRow>{members::ActionRow::Banned});
}

TEST_F(ProfileFakeForumTest, ANameLikeAPathStaysAName) {
    loginAs("demo", "demo");
    const std::string odd = "../../etc/passwd?x=1&y";
    auto s = open(odd);
    ASSERT_NE(s, nullptr);
    selectTab(*s, ProfileTab::Topics);
    ASSERT_EQ(s->records(ProfileTab::Topics).size(), 1u);
    // Kept under its record name in the forum's own folder of the store.
    const Value kept = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(forum, members::topicsListKey(odd),
                                                                                Value());
    EXPECT_EQ(kept.size(), 1u);
    // The avatar address the forum gave is used as it came (encoded).
    EXPECT_NE(s->userRecord()["icon_url"].str().find("..%2F..%2Fetc%2Fpasswd%3Fx%3D1%26y"), std::string::npos)
        << s->userRecord()["icon_url"].str();
}

TEST_F(ProfileFakeForumTest, RefusalsAndFaults) {
    loginAs("demo", "demo");
    // An unknown member: the General rows say so.
    auto s = open("nobody");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isError());
    ASSERT_NE(shownAlert(), nullptr);
    // The alert is answered before going back, so that the next profile is not opened beneath it.
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *shownAlert(), 0));
    back();
    // A fault on the Posts list after it showed: what it showed stays.
    auto alice = open("alice");
    ASSERT_NE(alice, nullptr);
    selectTab(*alice, ProfileTab::Posts);
    ASSERT_EQ(alice->records(ProfileTab::Posts).size(), 5u);
    // The fault is set only after the first load gave 5 posts, so it is the refresh that meets it.
    ASSERT_TRUE(control(R"({"method": "get_user_reply_post", "fault": [5, "Busy."]})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *alice->table(alice->shownKey())));
    ASSERT_TRUE(settled(*alice));
    // An alert is allowed but not required; if one shows, it is closed before the list is checked.
    if (auto* alert = shownAlert()) {
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
    }
    EXPECT_EQ(alice->records(ProfileTab::Posts).size(), 5u);
    // The table is checked as well as the records, since rows could vanish from the screen while
    // the data stayed.
    EXPECT_EQ(alice->table(ProfileTab::Posts)->numberOfSections(), 5);
}

}  // namespace
