// The rules of the who-is-online list, apart from the screen: paging by the
// forum's setting, pages of 20 offering more and 19 ending, the own record
// taken out (without regard to case) and kept, the header's counts, the
// activity markup and where each row's avatar comes from.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "members/MemberAvatars.h"
#include "members/OnlineList.h"
#include "services/ZBCacheManager.h"

namespace {

using namespace members;

core::Value member(const std::string& name, const std::string& text = "", const std::string& id = "") {
    core::Value r{{"user_name", core::Value::data(name)}, {"display_text", core::Value::data(text)}};
    if (!id.empty()) r.set("user_id", id);
    return r;
}

core::Value answerOf(int64_t count, const std::string& prefix = "m", core::Value memberCount = {}) {
    core::Value list = core::Value::array();
    for (int64_t i = 0; i < count; ++i) list.push(member(prefix + std::to_string(i), "Viewing the index"));
    core::Value a{{"list", list}, {"guest_count", 4}};
    if (!memberCount.isNull()) a.set("member_count", memberCount);
    return a;
}

TEST(OnlineRules, PagingFollowsTheForumsSetting) {
    struct Case {
        core::Value setting;
        bool paging;
    };
    const std::vector<Case> cases{{core::Value(), false},       {core::Value("0"), false}, {core::Value("3"), true},
                                  {core::Value("1"), true},     {core::Value(true), true}, {core::Value(false), false},
                                  {core::Value("4"), true},     {core::Value(int64_t(2)), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.stringValue());
        EXPECT_EQ(onlinePaging(c.setting), c.paging);
    }
    EXPECT_FALSE(onlineCallParams(false, 3).has_value());
    const auto params = onlineCallParams(true, 3);
    ASSERT_TRUE(params.has_value());
    ASSERT_EQ(params->size(), 2u);
    EXPECT_EQ((*params)[0].integerValue(), 3);
    EXPECT_EQ((*params)[1].integerValue(), 20);
}

// A page of 20 offers the next; 19 or fewer ends the list; later pages add
// to the members and their sizes are summed.
TEST(OnlineRules, AFullPageOffersMoreAndAShortOneEnds) {
    struct Case {
        std::vector<int64_t> pages;
        bool more;
        int64_t loaded;
        size_t shown;
    };
    const std::vector<Case> cases{
        {{0}, false, 0, 0},        {{19}, false, 19, 19},      {{20}, true, 20, 20},
        {{21}, true, 21, 21},      {{20, 19}, false, 39, 39},  {{20, 20}, true, 40, 40},
        {{20, 0}, false, 20, 20},
    };
    for (const Case& c : cases) {
        OnlineList list;
        int64_t pageNumber = 0;
        for (int64_t size : c.pages) {
            ++pageNumber;
            (void)applyOnlinePage(list, readOnlinePage(answerOf(size, "p" + std::to_string(pageNumber) + "-", 3000)),
                                  pageNumber, "anna");
        }
        SCOPED_TRACE(::testing::PrintToString(c.pages));
        EXPECT_EQ(list.canLoadMore, c.more);
        EXPECT_EQ(list.loaded, c.loaded);
        EXPECT_EQ(list.members.size(), c.shown);
        EXPECT_EQ(list.activity.size(), c.shown);
        EXPECT_EQ(list.total, 3000);
    }
    // Page 1 again replaces what was shown.
    OnlineList list;
    (void)applyOnlinePage(list, readOnlinePage(answerOf(20)), 1, "anna");
    (void)applyOnlinePage(list, readOnlinePage(answerOf(20, "n")), 2, "anna");
    const size_t from = applyOnlinePage(list, readOnlinePage(answerOf(5, "x")), 1, "anna");
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(list.members.size(), 5u);
    EXPECT_EQ(list.loaded, 5);
    EXPECT_EQ(loginName(list.members[0]), "x0");
}

// The signed-in user's record leaves the members for "Me", matched without
// regard to case; the own record is kept when later pages do not hold it
// and replaced when one does; the page's count still counts it.
TEST(OnlineRules, TheOwnRecordIsTakenOutAndKept) {
    struct Case {
        const char* account;
        const char* inList;
        bool found;
    };
    const std::vector<Case> cases{{"Anna", "anna", true},   {"anna", "ANNA", true}, {"anna", "annabel", false},
                                  {"", "anna", false},      {"Ölaf", "Ölaf", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + c.inList);
        core::Value a = answerOf(3);
        core::Value list = a["list"];
        core::Value withMe = core::Value::array();
        withMe.push(list[0]);
        withMe.push(member(c.inList, "Viewing [TOPIC]x[/TOPIC]", "7"));
        withMe.push(list[1]);
        a.set("list", withMe);
        OnlineList online;
        (void)applyOnlinePage(online, readOnlinePage(a), 1, c.account);
        EXPECT_EQ(online.hasMe(), c.found);
        EXPECT_EQ(online.members.size(), c.found ? 2u : 3u);
        EXPECT_EQ(online.loaded, 3);
        if (c.found) {
            EXPECT_EQ(loginName(online.me), c.inList);
            EXPECT_EQ(loginName(online.members[1]), "m1");
            EXPECT_EQ(online.activity.size(), 2u);
            EXPECT_EQ(online.activity[1], "Viewing the index");
        }
    }
    // Kept across a page that does not hold it.
    OnlineList online;
    online.me = ownRecordFromUserInfo("anna", core::Value{{"user_id", "7"}, {"icon_url", "http://x/a.png"}});
    ASSERT_TRUE(online.hasMe());
    (void)applyOnlinePage(online, readOnlinePage(answerOf(4)), 1, "anna");
    EXPECT_EQ(online.me["icon_url"].str(), "http://x/a.png");
    EXPECT_FALSE(online.me.has("display_text"));
    EXPECT_TRUE(pageHoldsAccount(core::Value::array({member("ANNA")}), "anna"));
    EXPECT_FALSE(pageHoldsAccount(core::Value::array({member("bob")}), "anna"));
    EXPECT_TRUE(ownRecordFromUserInfo("anna", core::Value("not a record")).isNull());
}

TEST(OnlineRules, TheHeaderCountsMembersAndGuests) {
    struct Case {
        core::Value members, guests;
        const char* text;
    };
    const std::vector<Case> cases{
        {core::Value(int64_t(25)), core::Value(int64_t(3)), "25 members, 3 guests"},
        {core::Value(int64_t(3000)), core::Value("1234"), "3,000 members, 1,234 guests"},
        {core::Value(), core::Value(int64_t(2)), "0 members, 2 guests"},
        {core::Value(int64_t(1)), core::Value(), "1 members, 0 guests"},
        {core::Value(), core::Value(), "0 members, 0 guests"},
    };
    for (const Case& c : cases) EXPECT_EQ(onlineHeaderText(c.members, c.guests), c.text);
    // Counts the answer lacked read as missing, whatever list came.
    OnlineList list;
    (void)applyOnlinePage(list, readOnlinePage(answerOf(2)), 1, "");
    EXPECT_EQ(onlineHeaderText(list.memberCount, list.guestCount), "0 members, 4 guests");
    EXPECT_EQ(list.total, 0);
}

// The activity text becomes markup with its members, posts and topics as
// elements (the topic with the record's topic id); an empty text says so.
TEST(OnlineRules, ActivityTextBecomesMarkupWithItsReferences) {
    struct Case {
        core::Value record;
        std::vector<std::string> contains;
    };
    const std::vector<Case> cases{
        {core::Value{{"display_text", core::Value::data("Reading [topic]Cats[/topic]")}, {"topic_id", "42"}},
         {"<topic id=\"42\">Cats</topic>"}},
        {core::Value{{"display_text", core::Value::data("Viewing [USERNAME]bob[/USERNAME] and [POST]a post[/POST]")}},
         {"<username>bob</username>", "<post>a post</post>"}},
        {core::Value{{"display_text", core::Value::data("")}}, {"Sorry, content not available."}},
        {core::Value{{"user_name", "x"}}, {"Sorry, content not available."}},
        {core::Value{{"display_text", "plain &amp; simple"}}, {"plain"}},
    };
    for (const Case& c : cases) {
        const std::string markup = activityMarkup(c.record);
        for (const std::string& part : c.contains) EXPECT_NE(markup.find(part), std::string::npos) << markup;
    }
    // Records that are not dictionaries are skipped; each member keeps its own text.
    core::Value list = core::Value::array({member("a", "one"), core::Value("junk"), member("b", "")});
    const OnlinePage page = readOnlinePage(core::Value{{"list", list}});
    ASSERT_EQ(page.list.size(), 2u);
    EXPECT_EQ(page.activity[0], "one");
    EXPECT_EQ(page.activity[1], "Sorry, content not available.");
}

class AvatarSourceTest : public ::testing::Test {
protected:
    void SetUp() override { core::Settings::shared().eraseAll(); }
    void TearDown() override { core::Settings::shared().eraseAll(); }
};

// A record's own address first; else the avatar script by user id (percent-
// encoded, in the forum's connector folder) where the forum has one; else the
// placeholder.
TEST_F(AvatarSourceTest, AvatarsComeFromTheRecordOrTheScriptByUserID) {
    const std::string forum = "http://forum.test/";
    core::Settings::shared().set("VTRS_hasPlexoDir:http://forum.test/", core::Value("mobiquo"));
    struct Case {
        core::Value record;
        bool script;
        std::string address;
        bool own;
    };
    const std::vector<Case> cases{
        {core::Value{{"icon_url", "http://cdn/a.png"}, {"user_id", "5"}}, true, "http://cdn/a.png", true},
        {core::Value{{"icon_url", "http://cdn/a.png"}}, false, "http://cdn/a.png", true},
        {core::Value{{"user_id", "5"}}, true, "http://forum.test/mobiquo/avatar.php?user_id=5", false},
        {core::Value{{"user_id", int64_t(77)}, {"icon_url", ""}}, true, "http://forum.test/mobiquo/avatar.php?user_id=77",
         false},
        {core::Value{{"user_id", "5&admin=1 x"}}, true, "http://forum.test/mobiquo/avatar.php?user_id=5%26admin%3D1%20x",
         false},
        {core::Value{{"user_id", "5"}}, false, "", false},
        {core::Value{{"user_name", "anna"}}, true, "", false},
    };
    for (const Case& c : cases) {
        const AvatarSource source = avatarSourceFor(c.record, forum, c.script);
        EXPECT_EQ(source.address, c.address);
        EXPECT_EQ(source.ownAddress, c.own);
    }
    // An unsafe folder setting falls back to the default folder.
    core::Settings::shared().set("VTRS_hasPlexoDir:http://forum.test/", core::Value("../admin"));
    EXPECT_EQ(avatarScriptAddress(forum, "9"), "http://forum.test/plexo/avatar.php?user_id=9");
    EXPECT_EQ(connectorFolderAddress(forum), "http://forum.test/plexo/");
}

}  // namespace
