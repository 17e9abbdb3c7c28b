// Who is online as the user sees it, compared with a stored view-tree dump
// (expected/; ZB_REBASELINE=1 re-makes it): three members and the guests,
// answered in process, each avatar a picture fetched at once.
#include <gtest/gtest.h>

#include "Classes/content/loader_test_support.h"
#include "members/ZBOnlieController.h"
#include "services/ZBCacheManager.h"
#include "stored_dump_support.h"

namespace {

// Renders the online list from canned data and checks the resulting view tree against the stored
// text. SetUp runs the base fixture, then writes account and forum settings into the shared cache
// and queues two answers on the fake forum. The test creates the controller with its own picture
// loader, shows it and compares the dump. Settings and answers have to be in place before the
// controller is shown, since the dump reflects what it finds then.
class OnlineStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        ZBCacheManager& cache = ZBCacheManager::sharedInstance();
        ASSERT_TRUE(cache.setCurrentAccount(forum.url(), "anna").ok());
        (void)cache.SaveForumConfigStringKeyForumURL(core::Value("anna"), kZBCurrentAccountKey, forum.url());
        (void)cache.SaveForumConfigStringKeyForumURL(core::Value("1"), "VTRS_forumsAdvancedOnlineUsersKey:%@",
                                                     forum.url());
        (void)cache.SaveAccountConfigStringKeyForumURL(core::Value("1"), "account_canWhosOnLine", forum.url());
        core::Value list = core::Value::array();
        const char* members[][3] = {{"Anna", "Viewing who is online", "1"},
                                    {"basil", "Reading [TOPIC]Tomatoes in pots[/TOPIC]", "2"},
                                    {"cress", "Replying to a topic", "3"}};
        // The login name doubles as the display name, and all three rows share topic 20, so the
        // rows differ only in name, activity text and user id.
        for (const auto& m : members)
            list.push(core::Value{{"user_name", core::Value::data(m[0])},
                                  {"display_name", core::Value::data(m[0])},
                                  {"display_text", core::Value::data(m[1])},
                                  {"user_id", m[2]},
                                  {"topic_id", "20"}});
        // member_count repeats the length of the list; a row added above needs this number raised
        // and the stored dump made again.
        forum.answer("get_online_users", core::Value{{"member_count", 3}, {"guest_count", 4}, {"list", list}});
        forum.answer("get_user_info", core::Value{{"user_id", "1"}, {"display_text", core::Value::data("Away")}});
    }
};

TEST_F(OnlineStoredDumpTest, WhoIsOnline) {
    auto s = members::ZBOnlieController::create(
        [](const std::string&, const std::string&) -> core::Result<std::string> { return loadertest::png(48, 48); });
    ASSERT_NE(show(s), nullptr);
    EXPECT_TRUE(matchesStoredDump("members/expected/who_is_online.txt"));
}

}  // namespace
