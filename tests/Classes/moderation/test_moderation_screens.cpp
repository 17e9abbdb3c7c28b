// The forum picker of a move and the delete dialog against the fake forum.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Worker.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation/screens/ZBThreadDeleteController.h"
#include "moderation_test_support.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/TextView.h"

namespace {

using moderation::ZBModeration;
using moderation::ZBMoveController;
using moderation::ZBThreadDeleteController;
using modtest::ResultLog;

// Drives the move picker and the delete dialog on a hosted screen and checks what reaches the fake
// forum and what is announced. The openers fill in a controller, present it in its own navigation
// and advance the clock half a second. The tests then act on it, wait for a condition, and read
// the requests through calls() and the result notifications through ResultLog. Both records grow
// over a test, so a later step either clears the forum's log first or counts on from the earlier
// entries.
class ModerationScreensTest : public modtest::HostedModerationTest {
protected:
    // The topic, its own forum and the moderation object are set before the picker is presented,
    // because the list leaves out topicForum and a confirmed move goes out for this topic.
    std::shared_ptr<ZBMoveController> openPicker(const std::string& topicForum) {
        auto picker = ZBMoveController::initWithMoveType(0);
        picker->setItemID("3001");
        picker->setItemTitle("Everything allowed");
        picker->setItemForumID(topicForum);
        picker->setModeration(moderation);
        host->presentViewController(shell::navigationFor(picker), false);
        screen->advance(0.5);
        return picker;
    }
    // Keeps the order of the picker's flat list, the same order that pickRow and flatIndex count
    // in.
    static std::vector<std::string> names(const ZBMoveController& p) {
        std::vector<std::string> out;
        for (const auto& f : p.forums().items()) out.push_back(f["forum_name"].stringValue());
        return out;
    }
    // The record decides whether the ban part is offered, so it is set before the dialog is
    // presented. The dialog starts in delete mode 1.
    std::shared_ptr<ZBThreadDeleteController> openDialog(const core::Value& record) {
        auto dialog = ZBThreadDeleteController::initWithViewController(host);
        dialog->setInfo(record);
        dialog->setDeleteMode(1);
        host->presentViewController(shell::navigationFor(dialog), false);
        screen->advance(0.5);
        return dialog;
    }
};

TEST_F(ModerationScreensTest, PickerListsTheForumsButTheTopicsOwnAndMovesAfterYes) {
    auto picker = openPicker("30");
    // No tree in the cache yet: asked from the forum.
    ASSERT_TRUE(waitUntil([&] { return picker->isLoaded() && !picker->isLoading(); }));
    EXPECT_EQ(calls("get_forum").size(), 1u);
    // Categories are no destination; the topic's own forum is left out.
    EXPECT_EQ(names(*picker), (std::vector<std::string>{"Archive", "Bin", "Lounge"}));
    // Archive, Bin and Lounge have three different initials, so each gets a section of its own and
    // section 1 holds just Bin.
    ASSERT_EQ(picker->table()->numberOfSections(), 3);
    EXPECT_EQ(picker->table()->numberOfRowsInSection(1), 1);
    // Three forums only: no index.
    EXPECT_TRUE(picker->sectionIndexTitlesForTableView(*picker->table()).empty());
    auto cell = picker->tableViewCellForRowAtIndexPath(*picker->table(), {0, 0});
    auto* parent = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(3));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->text(), "In General");

    ResultLog log;
    picker->pickRow(0);
    ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
    // Button 0 declines: the picker stays open and nothing is sent. The clock moves on before the
    // checks, so that a move sent by mistake would have time to show.
    ASSERT_TRUE(answer(0));
    screen->advance(0.5);
    EXPECT_EQ(host->presentedViewController() != nullptr, true);
    EXPECT_TRUE(calls("m_move_topic").empty());
    picker->pickRow(0);
    ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
    ASSERT_TRUE(answer(1));
    // Waits for both the result and the closing of the picker, so the checks below do not depend
    // on which comes first.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1 && host->presentedViewController() == nullptr; }));
    // The parameters are the topic and then the forum chosen: flat row 0 is Archive, whose id is
    // 31. The same id comes back as the notification's extra.
    EXPECT_EQ(calls("m_move_topic"), std::vector<std::string>{R"(["3001","31"])"});
    EXPECT_EQ(log.all()[0].name, moderation::kMoveTopicFinished);
    EXPECT_EQ(log.all()[0].screen, host.get());
    EXPECT_EQ(log.all()[0].extras, std::vector<std::string>{"31"});
}

TEST_F(ModerationScreensTest, PickerReadsTheForumTreeTheForumIndexKeeps) {
    // Forum 1 is a category and forum 2 is the topic's own, so eight of the ten remain. Their
    // names cover mixed case, a digit, an accented letter and an empty name.
    const core::Value tree(std::vector<core::Value>{
        core::Value{{"forum_id", "1"}, {"forum_name", core::Value::data("cat")}, {"sub_only", true},
                    {"child", std::vector<core::Value>{
                                  core::Value{{"forum_id", "2"}, {"forum_name", core::Value::data("banana")}, {"parent_id", "1"}},
                                  core::Value{{"forum_id", "3"}, {"forum_name", core::Value::data("Apple")}, {"parent_id", "1"}},
                                  core::Value{{"forum_id", "4"}, {"forum_name", core::Value::data("about")}, {"parent_id", "1"}},
                                  core::Value{{"forum_id", "5"}, {"forum_name", core::Value::data("eggs")}},
                                  core::Value{{"forum_id", "6"}, {"forum_name", core::Value::data("Éclair")}},
                                  core::Value{{"forum_id", "7"}, {"forum_name", core::Value::data("fig")}},
                                  core::Value{{"forum_id", "8"}, {"forum_name", core::Value::data("gum")}},
                                  core::Value{{"forum_id", "9"}, {"forum_name", core::Value::data("")}},
                                  core::Value{{"forum_id", "10"}, {"forum_name", core::Value::data("7up")}}}}}});
    // The tree has to be stored before the picker opens, since the test expects it to be loaded
    // without any wait.
    ASSERT_TRUE(ZBCacheManager::sharedInstance().SaveForumArrayLongTermForumURLKeyForumID(tree, forum, kZBForumTreeCacheKey,
                                                                                         core::Value("-1")));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    auto picker = openPicker("2");
    EXPECT_TRUE(picker->isLoaded());
    // Letter case does not count in the order, so "about" stands before "Apple". The empty name
    // comes first and the accented one last.
    EXPECT_EQ(names(*picker), (std::vector<std::string>{"", "7up", "about", "Apple", "eggs", "fig", "gum", "Éclair"}));
    // One section per initial, letters compared exactly; the index shows
    // with more than five forums in more than one section.
    using Sections = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(picker->sections(), (Sections{{"#", 1}, {"7", 1}, {"A", 2}, {"E", 1}, {"F", 1}, {"G", 1}, {"É", 1}}));
    // The index starts with the search entry, so it has eight entries for seven sections and an
    // entry's position is one more than its section's.
    EXPECT_EQ(picker->sectionIndexTitlesForTableView(*picker->table()),
              (std::vector<std::string>{ui::kTableViewIndexSearch, "#", "7", "A", "E", "F", "G", "É"}));
    // The three sections before this one hold 1 + 1 + 2 = 4 forums, so its first row is flat index
    // 4, "eggs".
    EXPECT_EQ(picker->flatIndex({3, 0}), 4);
    auto cell = picker->tableViewCellForRowAtIndexPath(*picker->table(), {3, 0});
    auto* title = dynamic_cast<ui::Label*>(cell->contentView().subviews().front().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "eggs");

    // A search narrows the list to one section of the names that hold the
    // text, in list order; its rows pick the same forums.
    EXPECT_EQ(picker->searchBar()->tag(), ZBMoveController::kSearchBarTag);
    // The capital G also finds the small letter, anywhere in a name. The flat indexes still count
    // in the full list, so a row picked during a search means the same forum as without one.
    picker->setSearchText("G");
    ASSERT_EQ(picker->table()->numberOfSections(), 1);
    ASSERT_EQ(picker->table()->numberOfRowsInSection(0), 3);
    std::vector<int> found;
    for (int row = 0; row < 3; ++row) found.push_back(picker->flatIndex({0, row}));
    EXPECT_EQ(found, (std::vector<int>{4, 5, 6}));  // eggs, fig, gum
    EXPECT_TRUE(picker->sectionIndexTitlesForTableView(*picker->table()).empty());
    picker->setSearchText("");
    EXPECT_EQ(picker->table()->numberOfSections(), 7);
    // The kept tree served: no load started, none reached the forum.
    EXPECT_FALSE(picker->isLoading());
    // Background work has to end before the log is read, or a request still on its way would be
    // missed.
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(calls("get_forum").empty());
    // Cancel closes it and moves nothing.
    picker->cancelMove();
    ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
    EXPECT_TRUE(calls("m_move_topic").empty());
}

TEST_F(ModerationScreensTest, DeleteDialogShowsTheChoicesTheForumAndTheItemOffer) {
    struct Case {
        bool reason, advanced, canBan;
    };
    // Each condition is tried alone first, to show that it brings up its own control and no other,
    // and then all three together.
    for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                          Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.reason) + std::to_string(c.advanced) + std::to_string(c.canBan));
        // Both flags are written on every pass, so a true from the case before does not carry
        // over.
        setForumFlag("plugin_deleteReason", c.reason);
        setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", c.advanced);
        // The Spam Cleaner needs a name to ban.
        auto dialog = openDialog(
            core::Value{{"topic_id", "3004"}, {"can_ban", c.canBan}, {"topic_author_name", core::Value::data("dave")}});
        // A control counts as shown when it sits directly in the dialog's view; a null one counts
        // as not shown. The switch lies inside a container, so its superview is what gets checked.
        auto shown = [&](ui::View* v) { return v && v->superview() == dialog->view(); };
        EXPECT_EQ(shown(dialog->reasonField()), c.reason);
        EXPECT_EQ(shown(dialog->segmentedControl()), c.advanced);
        EXPECT_EQ(shown(dialog->spamCleanerSwitch() ? dialog->spamCleanerSwitch()->superview() : nullptr), c.canBan);
        // The ban text stays away even when banning is offered; it appears after the switch is
        // turned on.
        EXPECT_FALSE(shown(dialog->banLabel()));
        dialog->dismiss();
        // The next case presents on the same host, so this dialog has to be gone first.
        ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
    }
    EXPECT_TRUE(calls("m_delete_topic").empty());
}

TEST_F(ModerationScreensTest, DeleteDialogSendsTheChoiceAndAnnouncesTheAnswer) {
    setForumFlag("plugin_deleteReason", true);
    setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", true);
    ResultLog log;
    {
        auto dialog = openDialog(core::Value{{"topic_id", "3004"}});
        dialog->reasonField()->setText("Duplicate");
        dialog->segmentedControl()->setSelectedSegmentIndex(1);
        // The handler is called by hand after the index is set. Segment index 1 then goes out as
        // mode 2 in the request below.
        dialog->segmentControlChanged();
        dialog->DeleteThread();
        ASSERT_TRUE(waitUntil([&] { return log.size() == 1 && host->presentedViewController() == nullptr; }));
    }
    EXPECT_EQ(calls("m_delete_topic"), std::vector<std::string>{R"(["3004",2,{"base64":"Duplicate"}])"});
    EXPECT_EQ(log.all()[0].name, moderation::kDeleteTopicFinished);
    EXPECT_EQ(log.all()[0].key, "3004");
    EXPECT_TRUE(log.all()[0].result);

    // The permanent choice is kept for this forum only.
    {
        // A different topic opens with the segment already at 1, because the choice is stored
        // under a key that ends in the forum's address and not with the topic.
        auto again = openDialog(core::Value{{"topic_id", "3003"}});
        EXPECT_EQ(again->segmentedControlIndex(), 1);
        again->dismiss();
        ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
    }
    EXPECT_EQ(core::Settings::shared().integerForKey("deleteThreadSegmentIndexKey:" + forum), 1);
    EXPECT_FALSE(core::Settings::shared().exists("deleteThreadSegmentIndexKey:http://elsewhere.example/"));

    // Spam Cleaner: the topic's author is banned with all their content, and
    // the result is the topic's deletion.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    // The record carries both the right to ban and the author's name, as the ban request names the
    // member and not the topic.
    auto dialog = openDialog(core::Value{{"topic_id", "3005"}, {"can_ban", true}, {"topic_author_name", core::Value::data("alice")}});
    dialog->switchValueChanged();
    ASSERT_TRUE(dialog->banUser());
    EXPECT_EQ(dialog->banLabel()->text(), "Ban 'alice' and delete all his posts.");
    EXPECT_EQ(dialog->banLabel()->superview(), dialog->view());
    dialog->reasonField()->setText("Spammer");
    dialog->DeleteThread();
    // The first deletion is still in the log, so this result is the second entry, at index 1.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(calls("m_ban_user"), std::vector<std::string>{R"([{"base64":"alice"},2,{"base64":"Spammer"}])"});
    // With the switch on, the ban request goes out in place of the delete request. The earlier
    // delete call was removed by clear_log, so an empty list proves it.
    EXPECT_TRUE(calls("m_delete_topic").empty());
    EXPECT_EQ(log.all()[1].name, moderation::kDeleteTopicFinished);
    EXPECT_EQ(log.all()[1].key, "3005");

    // A refused delete is announced as refused.
    ASSERT_TRUE(control(R"({"method":"m_delete_topic","answer":{"result":false}})"));
    // The notification still comes when the forum says no, with a false result, so a listener has
    // to read the result and not just the name.
    auto refused = openDialog(core::Value{{"topic_id", "3003"}});
    refused->DeleteThread();
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    EXPECT_FALSE(log.all()[2].result);
}

}  // namespace
