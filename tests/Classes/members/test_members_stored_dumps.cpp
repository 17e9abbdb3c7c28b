// A member's profile as the user sees it, compared with a stored view-tree
// dump (expected/; ZB_REBASELINE=1 re-makes it), answered in process.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "members/MembersScreens.h"
#include "members/ZBUserInfoController.h"
#include "stored_dump_support.h"

namespace {

// Gives the profile test a forum whose answers are fixed in SetUp, so the text compared with the
// stored dump comes from the same records on each run.
class MembersStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        // The test opens the profile by its class name, so the members' screens are registered
        // before its body runs.
        members::registerScreens();
        // Both dates are set from kRecordTime, not from the clock; registration lies 400 * 86400 =
        // 34,560,000 seconds before the last activity.
        forum.answer("get_user_info",
                     core::Value{{"user_id", "42"},
                                 {"username", core::Value::data("hana")},
                                 {"post_count", 128},
                                 {"reg_time", core::Value::date(dumptest::kRecordTime - 400 * 86400.0)},
                                 {"last_activity_time", core::Value::date(dumptest::kRecordTime)},
                                 {"is_online", false},
                                 {"display_text", core::Value::data("Gardens and rain")},
                                 {"custom_fields_list",
                                  core::Value(std::vector<core::Value>{core::Value{
                                      {"name", core::Value::data("Location")}, {"value", core::Value::data("Haifa")}}})}});
        // Topics and replies are answered with empty lists, although post_count says 128.
        forum.answer("get_user_topic", core::Value::array());
        forum.answer("get_user_reply_post", core::Value::array());
    }
};

TEST_F(MembersStoredDumpTest, Profile) {
    // An ASSERT, so a profile that did not open ends the test before any dump is compared.
    ASSERT_NE(open("ZBUserInfoController", core::Value{{"isOther", true}, {"userName", "hana"}}), nullptr);
    EXPECT_TRUE(matchesStoredDump("members/expected/profile.txt"));
}

}  // namespace
