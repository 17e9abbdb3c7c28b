// The delete dialog as the lists open it (through the installed maker) over
// a host screen against the fake forum: the controls a user sees for the
// forum's and the item's choices (view-tree dumps), the Spam Cleaner only
// with a name to ban, and the ids as the forum sent them.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Worker.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ZBThreadDeleteController.h"
#include "moderation_test_support.h"
#include "shell/Screens.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace {

using core::Value;
using moderation::ZBThreadDeleteController;
using modtest::ResultLog;

// Opens the delete dialog over the fixture's host screen and drives it by calling its handlers
// directly instead of tapping. The tests then compare three things: the view tree, the calls the
// forum logged and the notifications a ResultLog recorded. The host can be reused once closed()
// has seen that it presents nothing, so a test that opens several dialogs in turn dismisses or
// completes one before the next.
class DeleteDialogTest : public modtest::HostedModerationTest {
protected:
    bool inProcess() const override { return true; }
    // Mode 1 is a topic's dialog and mode 2 a post's. The result is null when the installed maker
    // returns nothing or another type of dialog; nothing has been presented in that case.
    std::shared_ptr<ZBThreadDeleteController> open(const Value& record, int mode) {
        auto dialog =
            std::dynamic_pointer_cast<ZBThreadDeleteController>(moderation::makeDeleteDialog(host, record, mode));
        if (!dialog) return nullptr;
        host->presentViewController(shell::navigationFor(dialog), false);
        // Moves the screen's time on by half a second after presenting, before a test reads or
        // drives the controls.
        screen->advance(0.5);
        return dialog;
    }
    // A topic's dialog.
    std::shared_ptr<ZBThreadDeleteController> open1(const Value& record) { return open(record, 1); }
    // Runs one turn of the screen first, so work queued by the last change can run before the tree
    // is read.
    std::string dump(ZBThreadDeleteController& d) {
        screen->runTurn();
        return ui::dumpViewTree(*d.view());
    }
    bool closed() {
        return waitUntil([&] { return host->presentedViewController() == nullptr; });
    }
};

TEST_F(DeleteDialogTest, TheControlsFollowTheForumsFlagsAndTheItem) {
    struct Case {
        bool reason, advanced;
        Value record;
        bool cleaner;
    };
    const Case cases[] = {
        {true, false, Value{{"topic_id", "3004"}}, false},
        {false, true, Value{{"topic_id", "3004"}}, false},
        {false, false, Value{{"topic_id", "3004"}, {"can_ban", true}, {"topic_author_name", Value::data("dave")}}, true},
        {true, true, Value{{"post_id", "9301"}, {"can_ban", true}, {"post_author_name", Value::data("alice")}}, true},
        // May be banned, but nobody named to ban: no Spam Cleaner.
        {true, false, Value{{"topic_id", "3004"}, {"can_ban", true}}, false},
        {true, false, Value{{"post_id", "9301"}, {"can_ban", true}, {"post_author_name", Value::data("")}}, false},
        {false, false, Value{{"topic_id", "3004"}, {"can_ban", true}, {"topic_author_name", "  "}}, false},
        // A post record without its author's name falls back to the topic's.
        {false, false,
         Value{{"post_id", "9301"}, {"can_ban", true}, {"post_author_name", Value::data("")},
               {"topic_author_name", Value::data("carol")}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.description());
        // Both flags are written for every case, the false ones too, so a true from the case
        // before does not carry over.
        setForumFlag("plugin_deleteReason", c.reason);
        setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", c.advanced);
        // The record decides the mode: one with a post_id, such as 9301, opens as a post (2), one
        // with just a topic_id as a topic (1).
        auto dialog = open(c.record, c.record.has("post_id") ? 2 : 1);
        ASSERT_NE(dialog, nullptr);
        const std::string d = dump(*dialog);
        EXPECT_EQ(d.find("\"Spam Cleaner\"") != std::string::npos, c.cleaner) << d;
        EXPECT_EQ(d.find("SegmentedControl") != std::string::npos, c.advanced) << d;
        // A reason field that exists but is not a direct child of the dialog's view counts as not
        // shown, and so does a null one.
        EXPECT_EQ(dialog->reasonField() && dialog->reasonField()->superview() == dialog->view(), c.reason);
        // The ban text must be absent while the switch is still off, even in the cases that offer
        // the Spam Cleaner.
        EXPECT_EQ(d.find("delete all his posts") != std::string::npos, false) << d;
        if (c.cleaner) {
            // One call turns the cleaner on, and only then does the ban text have to appear in the
            // tree.
            dialog->switchValueChanged();
            const std::string on = dump(*dialog);
            EXPECT_NE(on.find("and delete all his posts."), std::string::npos) << on;
        }
        dialog->dismiss();
        ASSERT_TRUE(closed());
    }
    // Eight dialogs were opened and dismissed by now, some with the cleaner on; none of them may
    // have sent a delete or a ban.
    EXPECT_TRUE(calls("m_delete_topic").empty());
    EXPECT_TRUE(calls("m_ban_user").empty());
}

TEST_F(DeleteDialogTest, IdsGoOutAsTheForumSentThem) {
    struct Case {
        Value record;
        int mode;
        const char* method;
        const char* params;
        const char* notification;
        const char* key;
    };
    // The id is expected as a string whatever form the record holds: the number 3004 goes out as
    // "3004", "007" keeps its zeros and "p-77" need not be numeric. The same text must come back
    // as the notification's key.
    const Case cases[] = {
        {Value{{"post_id", "9301"}}, 2, "m_delete_post", R"(["9301",1,{"base64":""}])",
         moderation::kDeletePostFinished, "9301"},
        {Value{{"post_id", "p-77"}}, 2, "m_delete_post", R"(["p-77",1,{"base64":""}])",
         moderation::kDeletePostFinished, "p-77"},
        {Value{{"post_id", Value::data("9302")}}, 2, "m_delete_post", R"(["9302",1,{"base64":""}])",
         moderation::kDeletePostFinished, "9302"},
        {Value{{"topic_id", Value(int64_t(3004))}}, 1, "m_delete_topic", R"(["3004",1,{"base64":""}])",
         moderation::kDeleteTopicFinished, "3004"},
        {Value{{"topic_id", "007"}}, 1, "m_delete_topic", R"(["007",1,{"base64":""}])",
         moderation::kDeleteTopicFinished, "007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        // A fresh log for each case, so size 1 and entry 0 belong to this case's delete.
        ResultLog log;
        auto dialog = open(c.record, c.mode);
        dialog->DeleteThread();
        // Waits for a result of either kind; its success flag is left unchecked because the forum
        // may refuse an id it does not know.
        ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));
        ASSERT_TRUE(closed());
        EXPECT_EQ(calls(c.method), std::vector<std::string>{c.params});
        EXPECT_EQ(log.all()[0].name, c.notification);
        EXPECT_EQ(log.all()[0].key, c.key);
        // Compared by address: the result names the host under the dialog, not the dialog itself.
        EXPECT_EQ(log.all()[0].screen, host.get());
        // A refused id (unknown to the forum) is announced as refused.
        while (topAlert()) ASSERT_TRUE(answer(0));
    }
}

// With the cleaner on, DeleteThread sends m_ban_user in place of m_delete_post, yet the result is
// still posted under the post's deletion with the post's id as key. A list waiting for that post
// therefore needs no separate handling of a ban.
TEST_F(DeleteDialogTest, SpamCleanerOnAPostBansItsAuthorAndAnnouncesThePostsDeletion) {
    setForumFlag("plugin_deleteReason", true);
    ResultLog log;
    auto dialog = open(Value{{"post_id", "9301"}, {"can_ban", true}, {"post_author_name", Value::data("alice")}}, 2);
    dialog->reasonField()->setText("Spam links");
    // On and off again: the typed reason stays and the delete goes.
    dialog->switchValueChanged();
    // Each call flips the switch: on, off, and on again below, so the delete runs with the cleaner
    // on.
    dialog->switchValueChanged();
    EXPECT_EQ(dialog->reasonField()->text(), "Spam links");
    EXPECT_EQ(dump(*dialog).find("delete all his posts"), std::string::npos);
    dialog->switchValueChanged();
    dialog->DeleteThread();
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(calls("m_ban_user"), std::vector<std::string>{R"([{"base64":"alice"},2,{"base64":"Spam links"}])"});
    EXPECT_TRUE(calls("m_delete_post").empty());
    EXPECT_EQ(log.all()[0].name, moderation::kDeletePostFinished);
    EXPECT_EQ(log.all()[0].key, "9301");
    EXPECT_TRUE(log.all()[0].result);
    // "Cancel" sends nothing.
    auto cancelled = open(Value{{"post_id", "9302"}}, 2);
    cancelled->dismiss();
    ASSERT_TRUE(closed());
    // Nothing sent cannot be waited for directly, so the workers are left to finish before the log
    // is checked; its one entry is the ban's.
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(calls("m_delete_post").empty());
}

TEST_F(DeleteDialogTest, DeleteDialogShowsTheChoicesTheForumAndTheItemOffer) {
    struct Case {
        bool reason, advanced, canBan;
    };
    // Each choice is offered alone first, then all three together, which shows that none depends
    // on or hides another.
    for (const Case& c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                          Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.reason) + std::to_string(c.advanced) + std::to_string(c.canBan));
        setForumFlag("plugin_deleteReason", c.reason);
        setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", c.advanced);
        // The Spam Cleaner needs a name to ban.
        auto dialog = open1(
            core::Value{{"topic_id", "3004"}, {"can_ban", c.canBan}, {"topic_author_name", core::Value::data("dave")}});
        // Shown means a direct child of the dialog's view; a null control gives false instead of
        // being dereferenced.
        auto shown = [&](ui::View* v) { return v && v->superview() == dialog->view(); };
        EXPECT_EQ(shown(dialog->reasonField()), c.reason);
        EXPECT_EQ(shown(dialog->segmentedControl()), c.advanced);
        // The switch sits inside a container, so it is the container's parent that is compared
        // with the dialog's view.
        EXPECT_EQ(shown(dialog->spamCleanerSwitch() ? dialog->spamCleanerSwitch()->superview() : nullptr), c.canBan);
        // The ban label stays out of the view until the switch is turned on, also where banning is
        // offered.
        EXPECT_FALSE(shown(dialog->banLabel()));
        dialog->dismiss();
        ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
    }
    EXPECT_TRUE(calls("m_delete_topic").empty());
}

TEST_F(DeleteDialogTest, DeleteDialogSendsTheChoiceAndAnnouncesTheAnswer) {
    setForumFlag("plugin_deleteReason", true);
    setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", true);
    // One log serves the whole test: the delete is entry 0, the ban entry 1 and the refused delete
    // entry 2, so the steps can't be reordered without changing the indexes.
    ResultLog log;
    {
        auto dialog = open1(core::Value{{"topic_id", "3004"}});
        dialog->reasonField()->setText("Duplicate");
        dialog->segmentedControl()->setSelectedSegmentIndex(1);
        // The handler is called by hand after the index is set. Segment index 1 goes out as the 2
        // in the expected parameters.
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
        auto again = open1(core::Value{{"topic_id", "3003"}});
        // This dialog was never touched, so its index 1 comes from the choice made in the one
        // before.
        EXPECT_EQ(again->segmentedControlIndex(), 1);
        again->dismiss();
        ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
    }
    // The setting's key ends in the forum's address, which is why another address has no entry.
    EXPECT_EQ(core::Settings::shared().integerForKey("deleteThreadSegmentIndexKey:" + forum), 1);
    EXPECT_FALSE(core::Settings::shared().exists("deleteThreadSegmentIndexKey:http://elsewhere.example/"));

    // Spam Cleaner: the topic's author is banned with all their content, and
    // the result is the topic's deletion.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    auto dialog = open1(core::Value{{"topic_id", "3005"}, {"can_ban", true}, {"topic_author_name", core::Value::data("alice")}});
    dialog->switchValueChanged();
    ASSERT_TRUE(dialog->banUser());
    EXPECT_EQ(dialog->banLabel()->text(), "Ban 'alice' and delete all his posts.");
    EXPECT_EQ(dialog->banLabel()->superview(), dialog->view());
    dialog->reasonField()->setText("Spammer");
    dialog->DeleteThread();
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(calls("m_ban_user"), std::vector<std::string>{R"([{"base64":"alice"},2,{"base64":"Spammer"}])"});
    // Holds only because the forum's log was cleared before this step; the first delete of topic
    // 3004 would otherwise still be listed.
    EXPECT_TRUE(calls("m_delete_topic").empty());
    EXPECT_EQ(log.all()[1].name, moderation::kDeleteTopicFinished);
    EXPECT_EQ(log.all()[1].key, "3005");

    // A refused delete is announced as refused.
    ASSERT_TRUE(control(R"({"method":"m_delete_topic","answer":{"result":false}})"));
    auto refused = open1(core::Value{{"topic_id", "3003"}});
    refused->DeleteThread();
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    // The refusal still posts a result, so a screen waiting for one gets its answer with the flag
    // false.
    EXPECT_FALSE(log.all()[2].result);
}

}  // namespace
