// The moderation queues' tour (scripts/tour-queues.json) against the fake
// forum's queues as its moderator: a topic approved, one deleted through the
// delete dialog, one moved with the forum picker and an author banned from
// the Moderated queue, then the Reported queue shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/Worker.h"
#include "latest/LatestLists.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBModerationController.h"
#include "moderation_test_support.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"

namespace {

using moderation::QueueList;

class QueuesTourTest : public modtest::ModerationTest {
protected:
    bool inProcess() const override { return true; }
    std::string dataFile() const override { return "queues.json"; }
};

TEST_F(QueuesTourTest, ApprovesDeletesMovesAndBansFromTheQueues) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-queues.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    for (const char* flag : {"plugin_modApprove", "plugin_modDelete", "plugin_modReport"}) setForumFlag(flag, true);
    moderation::registerScreens();
    auto queues =
        std::dynamic_pointer_cast<moderation::ZBModerationController>(shell::makeScreen("ZBModerationController"));
    ASSERT_NE(queues, nullptr);
    show(queues);

    shell::ScriptPlayer player(*screen, std::getenv("ZB_QUEUES_TOUR_OUT") ? std::getenv("ZB_QUEUES_TOUR_OUT")
                                                                          : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([] { return core::liveWorkers() == 0; }));
    EXPECT_EQ(player.written().size(), 12u);  // a picture and a view tree per snapshot
    auto dumpOf = [&](const std::string& snap) { return forumtest::snapshotText(player, snap); };
    // The forum was asked once for each action, for the first three topics and the fourth's author.
    const auto topicID = [&](int n) { return std::to_string(50000 + n); };
    EXPECT_EQ(calls("m_approve_topic"), std::vector<std::string>{"[\"" + topicID(1) + "\",1]"});
    ASSERT_EQ(calls("m_delete_topic").size(), 1u);
    EXPECT_EQ(calls("m_delete_topic")[0].rfind("[\"" + topicID(2) + "\",", 0), 0u) << calls("m_delete_topic")[0];
    EXPECT_EQ(calls("m_move_topic"), std::vector<std::string>{"[\"" + topicID(3) + "\",\"40\"]"});
    ASSERT_EQ(calls("m_ban_user").size(), 1u);
    // What the moderator saw: each acted-on topic gone from the queue, the
    // banned author's row still there.
    const std::string afterApprove = dumpOf("queues-after-approve");
    EXPECT_EQ(afterApprove.find("\"Waiting topic 1\""), std::string::npos) << afterApprove;
    EXPECT_NE(afterApprove.find("\"Waiting topic 2\""), std::string::npos) << afterApprove;
    const std::string afterBan = dumpOf("queues-after-ban");
    EXPECT_NE(afterBan.find("\"Waiting topic 4\""), std::string::npos) << afterBan;
    for (const char* gone : {"\"Waiting topic 1\"", "\"Waiting topic 2\"", "\"Waiting topic 3\""})
        EXPECT_EQ(afterBan.find(gone), std::string::npos) << gone;
    const core::Value& first = latest::groupTopics(queues->groups(QueueList::ModeratedTopics)[0])[0];
    EXPECT_EQ(first["is_ban"].stringValue(), "1");
    EXPECT_EQ(queues->shownKey(), QueueList::ReportedPosts);
    EXPECT_NE(dumpOf("queues-reported").find("\"@ "), std::string::npos);
}

}  // namespace
