// ZBModeration against the fake forum: what each action sends, the busy
// state while it runs, the prompts, refusals and errors, and the result
// notifications [screen, result, key, ...].
#include <gtest/gtest.h>

#include "core/Worker.h"
#include "moderation/ZBModeration.h"
#include "moderation_test_support.h"
#include "shell/ModalAlert.h"
#include "shell/Screens.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

using moderation::ZBModeration;
using modtest::Posted;
using modtest::ResultLog;

// Gives the hosted screen a right bar button of its own before each test, so that tests can
// compare pointers and tell the restored button from a busy item that took its place.
class ModerationActionsTest : public modtest::HostedModerationTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        // The base set-up goes first, because host belongs to the base class and is dereferenced
        // below.
        HostedModerationTest::SetUp();
        right = ui::BarButtonItem::withTitle("Edit");
        host->navigationItem().setRightBarButtonItem(right);
    }
    // Waits for at least n results, so a surplus one does not fail the wait. A test that must rule
    // out duplicates has to check the size itself afterwards.
    bool waitForResults(const ResultLog& log, size_t n) {
        return waitUntil([&] { return log.size() >= n; });
    }

    // This reference keeps the button alive while the navigation item shows something else, so
    // later comparisons are against the same living object.
    std::shared_ptr<ui::BarButtonItem> right;
};

// All rows share one screen and one moderation object. The check for a leftover alert at the end
// of a round therefore also protects the row that follows.
TEST_F(ModerationActionsTest, EachActionSendsItsMethodAndPostsTheAnswer) {
    struct Case {
        const char* what;
        // The object comes in as a parameter, so the rows capture nothing from the test.
        std::function<void(ZBModeration&)> act;
        const char* method;
        // Compared as exact text, so order, quoting and spacing count. With a delete, the id comes
        // first, then the mode, then the reason: passing mode 2 yields ["3003",2,...], while the
        // variant without a mode yields 1.
        const char* params;
        const char* notification;
        const char* key;
        // What follows the key in the notification. Only the move has something here: "31", the
        // forum the topic was moved to.
        std::vector<std::string> extras;
    };
    // Opposite actions share one method and differ only in the number. Approving and sticking send
    // 1 and their opposites 2, but locking sends 2 and unlocking 1, so the numbers cannot be
    // swapped by analogy. The unstick row passes false for the activity flag, which covers a call
    // without the busy state.
    const Case cases[] = {
        {"lock", [](ZBModeration& m) { m.closeTopicShowActivity("3001", true); }, "m_close_topic", R"(["3001",2])",
         moderation::kCloseTopicFinished, "3001", {}},
        {"unlock", [](ZBModeration& m) { m.openTopicShowActivity("3001", true); }, "m_close_topic", R"(["3001",1])",
         moderation::kOpenTopicFinished, "3001", {}},
        {"approve", [](ZBModeration& m) { m.approveTopicShowActivity("3002", true); }, "m_approve_topic",
         R"(["3002",1])", moderation::kApproveTopicFinished, "3002", {}},
        {"unapprove", [](ZBModeration& m) { m.unapproveTopicShowActivity("3002", true); }, "m_approve_topic",
         R"(["3002",2])", moderation::kUnapproveTopicFinished, "3002", {}},
        {"stick", [](ZBModeration& m) { m.stickTopicShowActivity("3004", true); }, "m_stick_topic", R"(["3004",1])",
         moderation::kStickTopicFinished, "3004", {}},
        {"unstick", [](ZBModeration& m) { m.unstickTopicShowActivity("3004", false); }, "m_stick_topic",
         R"(["3004",2])", moderation::kUnstickTopicFinished, "3004", {}},
        {"undelete", [](ZBModeration& m) { m.undeleteTopicShowActivity("3002", true); }, "m_undelete_topic",
         R"(["3002",{"base64":""}])", moderation::kUndeleteTopicFinished, "3002", {}},
        {"delete with a reason",
         [](ZBModeration& m) { m.deleteTopicWithIDReasonShowActivity("3004", "Spam ü", true); }, "m_delete_topic",
         R"(["3004",1,{"base64":"Spam ü"}])", moderation::kDeleteTopicFinished, "3004", {}},
        {"delete for good", [](ZBModeration& m) { m.deleteTopicWithIDModeReasonShowActivity("3003", 2, "", true); },
         "m_delete_topic", R"(["3003",2,{"base64":""}])", moderation::kDeleteTopicFinished, "3003", {}},
        {"move", [](ZBModeration& m) { m.moveTopicForumIDShowActivity("3005", "31", true); }, "m_move_topic",
         R"(["3005","31"])", moderation::kMoveTopicFinished, "3005", {"31"}},
        {"ban", [](ZBModeration& m) { m.banUserReasonDeleteShowActivity(core::Value("carol"), "", false, true); },
         "m_ban_user", R"([{"base64":"carol"},1,{"base64":""}])", moderation::kBanUserFinished, "carol", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lock and unlock both use m_close_topic. Without this clearing the unlock row would find
        // ["3001",2] in front of its own ["3001",1] and fail.
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        // Set up before the action, so the result cannot slip by unrecorded, and new for each row,
        // so the count starts again.
        ResultLog log;
        c.act(*moderation);
        ASSERT_TRUE(waitForResults(log, 1));
        // Comparing with a list of one entry checks the parameters and also that the method was
        // called exactly once.
        EXPECT_EQ(calls(c.method), std::vector<std::string>{c.params});
        const auto posted = log.all();
        // An assertion rather than an expectation, since the lines below index the first entry.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, c.notification);
        EXPECT_EQ(posted[0].screen, host.get());
        EXPECT_TRUE(posted[0].result);
        EXPECT_EQ(posted[0].key, c.key);
        EXPECT_EQ(posted[0].extras, c.extras);
        EXPECT_EQ(topAlert(), nullptr);
    }
}

// The fifteen actions: the connector method and its parameters (as the fake
// forum's Python xmlrpc reader decoded the methodCall document: base64 values
// as {"base64": text}), the busy text while the call runs, the result
// notification and, for a failed call, the error alert's title.
TEST_F(ModerationActionsTest, TheFifteenActionsTable) {
    struct Case {
        std::function<void(ZBModeration&)> act;
        const char* method;
        const char* params;
        // Only visible while the call is under way, which is why each successful round is held at
        // a gate.
        const char* label;
        const char* notification;
        const char* key;
        std::vector<std::string> extras;
        // Follows the kind of thing acted on: topic, post or user. Moving a thread fails with
        // "Topic Error", moving a post with "Post Error".
        const char* errorTitle;
    };
    // The last row shows a change of order: the call takes post, forum and title, the request
    // carries post, an empty string, title and then forum, and the notification's extras go back
    // to forum and title. For the ban, true for deleting turns the number into 2, where false
    // gives 1 in the table of the test before.
    const Case cases[] = {
        {[](ZBModeration& m) { m.deleteTopicWithIDReasonShowActivity("3004", "Spam", true); }, "m_delete_topic",
         R"(["3004",1,{"base64":"Spam"}])", "Deleting Thread...", moderation::kDeleteTopicFinished, "3004", {},
         "Topic Error"},
        {[](ZBModeration& m) { m.undeleteTopicShowActivity("3004", true); }, "m_undelete_topic",
         R"(["3004",{"base64":""}])", "Undeleting Thread...", moderation::kUndeleteTopicFinished, "3004", {},
         "Topic Error"},
        {[](ZBModeration& m) { m.deletePostWithIDReasonShowActivity("9301", "", true); }, "m_delete_post",
         R"(["9301",1,{"base64":""}])", "Deleting Post...", moderation::kDeletePostFinished, "9301", {},
         "Post Error"},
        {[](ZBModeration& m) { m.undeletePostShowActivity("9301", true); }, "m_undelete_post",
         R"(["9301",{"base64":""}])", "Undeleting Post...", moderation::kUndeletePostFinished, "9301", {},
         "Post Error"},
        {[](ZBModeration& m) { m.approveTopicShowActivity("3002", true); }, "m_approve_topic", R"(["3002",1])",
         "Approving Thread...", moderation::kApproveTopicFinished, "3002", {}, "Topic Error"},
        {[](ZBModeration& m) { m.unapproveTopicShowActivity("3002", true); }, "m_approve_topic", R"(["3002",2])",
         "Unapproving Thread...", moderation::kUnapproveTopicFinished, "3002", {}, "Topic Error"},
        {[](ZBModeration& m) { m.approvePostShowActivity("9301", true); }, "m_approve_post", R"(["9301",1])",
         "Approving Post...", moderation::kApprovePostFinished, "9301", {}, "Post Error"},
        {[](ZBModeration& m) { m.unapprovePostShowActivity("9301", true); }, "m_approve_post", R"(["9301",2])",
         "Unapproving Post...", moderation::kUnapprovePostFinished, "9301", {}, "Post Error"},
        {[](ZBModeration& m) { m.closeTopicShowActivity("3001", true); }, "m_close_topic", R"(["3001",2])",
         "Locking Thread...", moderation::kCloseTopicFinished, "3001", {}, "Topic Error"},
        {[](ZBModeration& m) { m.openTopicShowActivity("3001", true); }, "m_close_topic", R"(["3001",1])",
         "Unlocking Thread...", moderation::kOpenTopicFinished, "3001", {}, "Topic Error"},
        {[](ZBModeration& m) { m.stickTopicShowActivity("3004", true); }, "m_stick_topic", R"(["3004",1])",
         "Sticking Thread...", moderation::kStickTopicFinished, "3004", {}, "Topic Error"},
        {[](ZBModeration& m) { m.unstickTopicShowActivity("3004", true); }, "m_stick_topic", R"(["3004",2])",
         "Unsticking Thread...", moderation::kUnstickTopicFinished, "3004", {}, "Topic Error"},
        {[](ZBModeration& m) { m.banUserReasonDeleteShowActivity(core::Value("dave"), "Rude", true, true); },
         "m_ban_user", R"([{"base64":"dave"},2,{"base64":"Rude"}])", "Banning User...",
         moderation::kBanUserFinished, "dave", {}, "User Error"},
        {[](ZBModeration& m) { m.moveTopicForumIDShowActivity("3005", "31", true); }, "m_move_topic",
         R"(["3005","31"])", "Moving Thread...", moderation::kMoveTopicFinished, "3005", {"31"}, "Topic Error"},
        {[](ZBModeration& m) { m.movePostToForumAsThreadShowActivity("9302", "40", "Its own topic", true); },
         "m_move_post", R"(["9302","",{"base64":"Its own topic"},"40"])", "Moving Post...",
         moderation::kMovePostFinished, "9302", {"40", "Its own topic"}, "Post Error"},
    };
    // Looks the view up again on each call, so it reports what is on screen now. "(none)" stands
    // both for no view with this tag and for a view of another class, because the cast gives null
    // in either case.
    auto label = [&]() -> std::string {
        auto* l = dynamic_cast<KXActivityLabel*>(host->view()->viewWithTag(moderation::kModerationLabelTag));
        return l ? l->text() : std::string("(none)");
    };
    // Numbers the gates from table1 to table15, so no round meets a gate that an earlier one has
    // opened.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.notification);
        // Success, held until the busy text was seen (a released gate stays
        // open: one gate per round).
        const std::string gate = "table" + std::to_string(++round);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        // Has to be set before the action runs, or the answer could come back before the label is
        // read. In the ninth round the pieces join to {"method":"m_close_topic","hold":"table9"}.
        ASSERT_TRUE(control(std::string(R"({"method":")") + c.method + R"(","hold":")" + gate + R"("})"));
        ResultLog log;
        c.act(*moderation);
        // The forum logs a call even while it holds the answer, so a non-empty list means the
        // request has arrived and the busy text can be read without a race.
        ASSERT_TRUE(waitUntil([&] { return !calls(c.method).empty(); }));
        EXPECT_EQ(label(), c.label);
        ASSERT_TRUE(control(R"({"action":"release","gate":")" + gate + R"("})"));
        ASSERT_TRUE(waitForResults(log, 1));
        EXPECT_EQ(calls(c.method), std::vector<std::string>{c.params});
        Posted p = log.all()[0];
        EXPECT_EQ(p.name, c.notification);
        EXPECT_EQ(p.screen, host.get());
        EXPECT_TRUE(p.result);
        EXPECT_EQ(p.key, c.key);
        EXPECT_EQ(p.extras, c.extras);
        // Read without a further wait: by the time the result has been seen, the busy text must
        // already be gone.
        EXPECT_EQ(label(), "(none)");
        EXPECT_EQ(topAlert(), nullptr);

        // A fault: the alert names the action's kind, the result is no.
        ASSERT_TRUE(control(std::string(R"({"method":")") + c.method + R"(","fault":[77,"Server busy"]})"));
        // A second log, because the first already holds the success and a wait for one entry there
        // would return at once.
        ResultLog failed;
        c.act(*moderation);
        ASSERT_TRUE(waitForResults(failed, 1));
        EXPECT_FALSE(failed.all()[0].result);
        EXPECT_EQ(failed.all()[0].name, c.notification);
        // The result and the alert are waited for separately, so the test does not depend on which
        // of them comes first.
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
        EXPECT_EQ(topAlert()->title(), c.errorTitle);
        EXPECT_EQ(topAlert()->message(), "Server busy");
        // Dismisses the alert; left standing, it would fail the next round's check that a success
        // shows none.
        ASSERT_TRUE(answer(0));
    }
}

// Only a record with a true result counts as yes. A false or absent result and an answer that is
// no record at all must each end in a posted no, so that whoever listens still hears of the
// outcome.
TEST_F(ModerationActionsTest, RefusedAnswersOfThePostActionsAreNo) {
    struct Case {
        const char* what;
        const char* script;
    };
    const Case cases[] = {
        {"false", R"({"method":"m_approve_post","answer":{"result":false}})"},
        {"no result", R"({"method":"m_approve_post","answer":{"is_login_mod":true}})"},
        {"not a moderator", R"({"method":"m_approve_post","answer":{"result":false,"is_login_mod":false}})"},
        {"not a record", R"({"method":"m_approve_post","answer":"yes"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control(c.script));
        ResultLog log;
        moderation->approvePostShowActivity("9301", true);
        // A forum that wants a moderator login has its password asked: cancelled.
        for (int i = 0; i < 5 && log.size() == 0; ++i) {
            // Either event ends the wait, since the call may finish without asking or may stop at
            // a question that holds the result back. The surrounding loop gives up after five
            // rounds, so a prompt that keeps returning cannot trap the test.
            ASSERT_TRUE(waitUntil([&] { return log.size() > 0 || topAlert() != nullptr; }));
            if (topAlert()) {
                ASSERT_TRUE(answer(0));
            }
        }
        // Needed after the loop as well: answering the last alert may be what lets the result
        // through, and that can take a moment.
        ASSERT_TRUE(waitForResults(log, 1));
        EXPECT_FALSE(log.all()[0].result);
        while (topAlert()) ASSERT_TRUE(answer(0));
    }
    // The unscripted answer is yes.
    ResultLog log;
    // No script has been set since the loop, so this success also shows that the refusals came
    // from the scripts and not from the post or the action.
    moderation->approvePostShowActivity("9301", true);
    ASSERT_TRUE(waitForResults(log, 1));
    EXPECT_TRUE(log.all()[0].result);
}

TEST_F(ModerationActionsTest, AMovedPostWithoutATitleIsRefusedWithoutACall) {
    // A title of only spaces and a newline is treated like an empty one.
    for (const char* title : {"", "  \n"}) {
        SCOPED_TRACE(title);
        ResultLog log;
        moderation->movePostToForumAsThreadShowActivity("9302", "31", title, true);
        // The refusal is still announced with a result, although nothing is sent, so a listener is
        // not left waiting.
        ASSERT_TRUE(waitForResults(log, 1));
        EXPECT_FALSE(log.all()[0].result);
        EXPECT_EQ(log.all()[0].name, moderation::kMovePostFinished);
        ASSERT_TRUE(waitForAlert("The new topic needs a title."));
        EXPECT_EQ(topAlert()->title(), "Post Error");
        ASSERT_TRUE(answer(0));
        EXPECT_EQ(host->navigationItem().rightBarButtonItem(), right);
    }
    // Proving that no call was made needs the background work to finish first; looking at the log
    // earlier could miss one still on its way.
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(calls("m_move_post").empty());
}

TEST_F(ModerationActionsTest, DeletePostAsksAsDeleteTopicDoes) {
    ResultLog log;
    moderation->deletePostShowActivity("9301", true);
    // Checked without waiting, as the question is already pending when the call returns.
    ASSERT_NE(moderation->pendingAlert(), nullptr);
    EXPECT_EQ(moderation->pendingAlert()->tag(), moderation::kDeletePostAlertTag);
    EXPECT_EQ(topAlert()->message(), "Are you sure you want to delete this post?");
    ASSERT_TRUE(answer(0));
    // Turns the yes-or-cancel question into a prompt for a reason. The same method is called
    // before and after, so the flag alone makes the difference.
    setForumFlag("plugin_deleteReason", true);
    moderation->deletePostShowActivity("9301", true);
    ASSERT_TRUE(waitForAlert("Reason for Deletion"));
    ASSERT_TRUE(answer(1, std::string("")));
    ASSERT_TRUE(waitForResults(log, 1));
    // The cancelled question sent nothing; "OK" on an empty reason sends zero bytes.
    EXPECT_EQ(calls("m_delete_post"), std::vector<std::string>{R"(["9301",1,{"base64":""}])"});
    EXPECT_EQ(log.all()[0].name, moderation::kDeletePostFinished);
}

// The activity flag governs only what the screen shows. The request, the result and its delivery
// on the main thread are the same with true and with false.
TEST_F(ModerationActionsTest, BusyOnlyWhileTheCallRunsAndTheResultFollowsTheAnswer) {
    for (bool showActivity : {true, false}) {
        SCOPED_TRACE(showActivity);
        ASSERT_TRUE(control(R"({"method":"m_close_topic","hold":"lock"})"));
        ResultLog log;
        moderation->closeTopicShowActivity("3001", showActivity);
        ASSERT_TRUE(waitUntil([&] { return !calls("m_close_topic").empty(); }));
        // Nothing is announced before the forum has answered.
        EXPECT_EQ(log.size(), 0u);
        // The flag itself is the expected value here. With true, the label is there, the right
        // button is replaced and touches are off; with false, all three stay as they were.
        EXPECT_EQ(host->view()->viewWithTag(moderation::kModerationLabelTag) != nullptr, showActivity);
        EXPECT_EQ(host->navigationItem().rightBarButtonItem() != right, showActivity);
        EXPECT_EQ(host->view()->isUserInteractionEnabled(), !showActivity);
        ASSERT_TRUE(control(R"({"action":"release","gate":"lock"})"));
        ASSERT_TRUE(waitForResults(log, 1));
        EXPECT_TRUE(log.all()[0].result);
        EXPECT_TRUE(log.all()[0].onMainThread);
        // From here on the expectations no longer depend on the flag: both rounds must end with
        // the screen as it was before the action.
        EXPECT_EQ(host->view()->viewWithTag(moderation::kModerationLabelTag), nullptr);
        EXPECT_EQ(host->navigationItem().rightBarButtonItem(), right);
        EXPECT_TRUE(right->isEnabled());
        EXPECT_TRUE(host->view()->isUserInteractionEnabled());
        // Both rounds use the gate "lock" and wait for the first logged m_close_topic. Left over
        // from the first round, the open gate would let the second answer through early, and the
        // old log entry would end that wait at once.
        ASSERT_TRUE(control(R"({"action":"reset"})"));
    }
}

// The state to restore can be "no button", so the action has to remember a null as faithfully as a
// real item.
TEST_F(ModerationActionsTest, AScreenWithoutARightButtonHasNoneAgainAfterwards) {
    host->navigationItem().setRightBarButtonItem(nullptr);
    ResultLog log;
    moderation->stickTopicShowActivity("3004", true);
    // Read without a wait, so the busy item must be in place by the time the action call returns.
    EXPECT_NE(host->navigationItem().rightBarButtonItem(), nullptr);  // the busy item
    ASSERT_TRUE(waitForResults(log, 1));
    EXPECT_EQ(host->navigationItem().rightBarButtonItem(), nullptr);
}

TEST_F(ModerationActionsTest, RefusalsAndErrorsPostNoAndSaySo) {
    struct Case {
        const char* what;
        const char* script;
        const char* alertTitle;
        const char* alertText;  // nullptr: any
    };
    // The forum's own text wins and comes under "System Message". Without one, the title names the
    // action's kind and the text is a general sentence; an empty result_text counts as none. For a
    // fault, the fault's text is shown under the kind's title.
    const Case cases[] = {
        {"refused without a text", R"({"method":"m_close_topic","answer":{"result":false}})", "Topic Error",
         "The forum did not accept this action."},
        {"refused with the forum's text",
         R"({"method":"m_close_topic","answer":{"result":false,"result_text":{"$b64":"Not yours"}}})",
         "System Message", "Not yours"},
        {"no result at all", R"({"method":"m_close_topic","answer":{"result_text":""}})", "Topic Error",
         "The forum did not accept this action."},
        {"a fault the alert table does not know", R"({"method":"m_close_topic","fault":[77,"Server busy"]})",
         "Topic Error", "Server busy"},
        {"an unreadable answer", R"({"method":"m_close_topic","malformed":"html"})", "Topic Error", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control(c.script));
        ResultLog log;
        moderation->closeTopicShowActivity("3001", true);
        ASSERT_TRUE(waitForResults(log, 1));
        EXPECT_FALSE(log.all()[0].result);
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
        EXPECT_EQ(topAlert()->title(), c.alertTitle);
        if (c.alertText) {
            EXPECT_EQ(topAlert()->message(), c.alertText);
        }
        ASSERT_TRUE(answer(0));
        // The next row waits for an alert to appear, and one still on its way out would satisfy
        // that wait with the old title and text.
        ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));
        EXPECT_EQ(host->navigationItem().rightBarButtonItem(), right);
    }
}

TEST_F(ModerationActionsTest, DeleteAsksForAConfirmationOrAReason) {
    // One log serves the whole test, so the counts add up: one result from the confirmed delete,
    // then two from the prompts answered "OK", three at the end.
    ResultLog log;
    // Without reasons: "Cancel" sends nothing, "Yes" deletes with no reason.
    moderation->deleteTopicShowActivity("3004", true);
    ASSERT_NE(moderation->pendingAlert(), nullptr);
    EXPECT_EQ(moderation->pendingAlert()->tag(), moderation::kDeleteTopicAlertTag);
    EXPECT_EQ(topAlert()->message(), "Are you sure you want to delete this topic?");
    ASSERT_TRUE(answer(0));
    // The next question answered "Yes" sends the only call and the only result:
    // the cancelled one sent nothing.
    moderation->deleteTopicShowActivity("3004", true);
    ASSERT_TRUE(answer(1));
    ASSERT_TRUE(waitForResults(log, 1));
    EXPECT_EQ(calls("m_delete_topic"), std::vector<std::string>{R"(["3004",1,{"base64":""}])"});
    EXPECT_EQ(log.size(), 1u);

    // With reasons: the prompt; "Cancel" ends it, "OK" sends the typed text
    // (an empty one too).
    setForumFlag("plugin_deleteReason", true);
    // Drops the delete of topic 3004, so the calls checked below can only come from the prompts.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    moderation->deleteTopicShowActivity("3003", true);
    ASSERT_TRUE(waitForAlert("Reason for Deletion"));
    EXPECT_EQ(topAlert()->tag(), shell::kModalAlertTag);
    // Text is typed before cancelling to show that the button decides, not whether the field was
    // filled in.
    ASSERT_TRUE(answer(0, std::string("typed, then cancelled")));
    // Each later prompt answered "OK" sends the only call since the last one
    // (the first proves the cancelled prompt sent nothing).
    for (const char* reason : {"Off topic", ""}) {
        moderation->deleteTopicShowActivity("3003", true);
        ASSERT_TRUE(waitForAlert("Reason for Deletion"));
        ASSERT_TRUE(answer(1, std::string(reason)));
        // Waits for the call and not for the result, because the log already holds entries from
        // before. The expected text is built around the reason: "Off topic" gives
        // ["3003",1,{"base64":"Off topic"}].
        ASSERT_TRUE(waitUntil([&] { return !calls("m_delete_topic").empty(); }));
        EXPECT_EQ(calls("m_delete_topic"),
                  std::vector<std::string>{std::string(R"(["3003",1,{"base64":")") + reason + R"("}])"});
        // Without this the next pass would find the old call at once and compare it with the wrong
        // reason.
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }
    // The calls were seen inside the loop, but the last result may still be on its way, so it is
    // waited for before the exact count.
    EXPECT_TRUE(waitForResults(log, 3));
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ModerationActionsTest, BanAsksForAReasonThenWhetherTheContentGoesToo) {
    ResultLog log;
    // "Cancel" at the reason ends everything.
    moderation->banUserShowActivity("alice", true);
    ASSERT_TRUE(waitForAlert("Ban \"alice\""));
    ASSERT_TRUE(answer(0));
    struct Case {
        // Picks the answer to the second question. Button 0 is "No" here and still sends the ban,
        // unlike button 0 at the reason prompt, which ends everything.
        int button;
        const char* params;
    };
    // "No" still bans, keeping the member's posts; "Yes" removes them too.
    for (const Case& c : {Case{0, R"([{"base64":"alice"},1,{"base64":"rude"}])"},
                          Case{1, R"([{"base64":"alice"},2,{"base64":"rude"}])"}}) {
        // The log runs on through both passes, so the wait has to be relative: from 0 to 1 in the
        // first pass and from 1 to 2 in the second.
        const size_t before = log.size();
        moderation->banUserShowActivity("alice", true);
        ASSERT_TRUE(waitForAlert("Ban \"alice\""));
        ASSERT_TRUE(answer(1, std::string("rude")));
        ASSERT_TRUE(waitForAlert("Also delete posts and threads started by alice?"));
        EXPECT_EQ(topAlert()->tag(), moderation::kBanDeleteAlertTag);
        ASSERT_TRUE(answer(c.button));
        ASSERT_TRUE(waitForResults(log, before + 1));
        // The forum's log is not cleared between the passes, so this pass's ban is the last entry.
        EXPECT_EQ(calls("m_ban_user").back(), c.params);
        EXPECT_EQ(log.all().back().name, moderation::kBanUserFinished);
        EXPECT_EQ(log.all().back().key, "alice");
        EXPECT_TRUE(log.all().back().result);
    }
    // Two bans were sent and nothing is left asking: the cancelled one
    // neither sent nor asked more.
    EXPECT_EQ(calls("m_ban_user").size(), 2u);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(topAlert(), nullptr);
}

// The order matters throughout: the request must be out, then the screen must go, and only then
// may the answer arrive. Releasing the gate sooner would test an ordinary result instead.
TEST_F(ModerationActionsTest, NoResultOnceTheScreenIsGone) {
    ASSERT_TRUE(control(R"({"method":"m_close_topic","hold":"gone"})"));
    ResultLog log;
    moderation->closeTopicShowActivity("3001", true);
    ASSERT_TRUE(waitUntil([&] { return !calls("m_close_topic").empty(); }));
    nav()->popViewController(false);
    screen->advance(0.5);
    std::weak_ptr<shell::NamedScreen> gone = host;
    // Popping the screen is not enough, since the fixture holds a reference too. That the screen
    // then expires while the call is still held shows that a running action does not keep it
    // alive.
    host.reset();
    ASSERT_TRUE(waitUntil([&] { return gone.expired(); }));
    // The worker holds the moderation object until its answer has been dealt
    // with on the main thread: once it is gone, the answer came and went.
    std::weak_ptr<ZBModeration> worker = moderation;
    // Gives up the test's own reference, so that the expiry awaited below depends on the running
    // call alone.
    moderation.reset();
    ASSERT_TRUE(control(R"({"action":"release","gate":"gone"})"));
    ASSERT_TRUE(waitUntil([&] { return worker.expired(); }));
    // Meaningful only after the wait above; checked earlier, an empty log could just mean that the
    // answer had not been handled yet.
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace
