// The composer as the user sees it, compared with a stored view-tree dump
// (expected/; ZB_REBASELINE=1 re-makes it): a new topic, presented over the
// list as its openers present it, with the forum answered in process.
#include <gtest/gtest.h>

#include "compose/ZBPostController.h"
#include "shell/Screens.h"
#include "stored_dump_support.h"

namespace {

class ComposeStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        compose::registerScreens();
    }
};

TEST_F(ComposeStoredDumpTest, NewTopicComposer) {
    compose::PostComposerArgs args;
    args.operation = compose::PostOperation::NewTopic;
    args.forumID = "7";
    auto s = std::dynamic_pointer_cast<compose::ZBPostController>(shell::makeScreen("ZBPostController", args.toValue()));
    ASSERT_NE(s, nullptr);
    nav().presentViewController(shell::navigationFor(s), true);
    ASSERT_TRUE(waitUntil([&] { return s->appearanceState() == ui::AppearanceState::Appeared && !s->isLoadingText(); }))
        << screen->window().dumpTree();
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(matchesStoredDump("compose/expected/new_topic.txt"));
}

}  // namespace
