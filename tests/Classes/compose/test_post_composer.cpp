// The post composer against the forum answered in process: what the user
// sees while writing, sending, loading a quote or a post to edit, reporting,
// keeping a draft and inserting a link; the calls as the forum decoded them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>

#include "compose/HostedUpload.h"
#include "compose/ZBPostController.h"
#include "compose/ZBPrefixPickerController.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "crypto/Crypto.h"
#include "composer_test_support.h"
#include "tried_windows.h"
#include "forum_screens_support.h"
#include "json/Json.h"
#include "test_dir_support.h"
#include "net/Http.h"
#include "net/Reachability.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBDataManager.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDirManager.h"
#include "settings/SettingsScreens.h"
#include "settings/ZBSettingsOptionController.h"
#include "shell/AppSettings.h"
#include "shell/ImagePicker.h"
#include "shell/ActivityLabel.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "thread/ZBPageController.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Application.h"
#include "ui/Window.h"

using compose::PostComposerArgs;
using compose::PostOperation;
using compose::ZBPostController;

namespace {

class PostComposerTest : public composetest::ComposerScreensTest {
protected:
    void SetUp() override {
        ComposerScreensTest::SetUp();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(4), "plugin_APILevelKey",
                                                                              forum);
        core::Settings::shared().set("postCancelConfirm", core::Value(true));
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }

    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        for (const char* key : {"VTRS_PostNewTopicResult", "VTRS_ReplyTopicResult",
                                "VTRS_EditPostResult", "postCancelConfirm"})
            settings.remove(key);
        settings.removeKeysWithPrefix("VTRS_selectedPrefix");
        settings.removeKeysWithPrefix("VTRS_prefixArray:");
        ComposerScreensTest::TearDown();
    }

    // Opens the composer by name as its openers do, presented over the list.
    std::shared_ptr<ZBPostController> open(const PostComposerArgs& args) {
        auto s = std::dynamic_pointer_cast<ZBPostController>(shell::makeScreen("ZBPostController", args.toValue()));
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        nav()->presentViewController(shell::navigationFor(s), true);
        EXPECT_TRUE(waitUntil([&] {
            return (s->appearanceState() == ui::AppearanceState::Appeared && !s->isLoadingText()) ||
                   s->presentedViewController() != nullptr;
        }));
        return s;
    }


    // The bar's buttons, tapped where they show.
    void tapRight(ZBPostController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        tapBarButton(*item);
    }

    void tapLeft(ZBPostController& s) {
        auto item = s.navigationItem().leftBarButtonItem();
        ASSERT_NE(item, nullptr);
        tapBarButton(*item);
    }

};

TEST_F(PostComposerTest, ControlsFollowTheOperation) {
    struct Case {
        PostOperation op;
        const char* title;
        const char* send;
        bool subject;
        bool options;
    };
    const Case cases[] = {
        {PostOperation::NewTopic, "New Topic", "Send", true, true},
        {PostOperation::Reply, "Reply to Topic", "Send", false, true},
        {PostOperation::Edit, "Edit Post", "Save", false, true},
        {PostOperation::Report, "Report Post", "Report", false, false},
    };
    for (const Case& c : cases) {
        auto s = open(PostComposerArgs{c.op, true, "10", "301", "Hello, one post only", "3010000"});
        ASSERT_NE(s, nullptr);
        const std::string tree = dump();
        EXPECT_NE(tree.find(c.title), std::string::npos) << c.title;
        EXPECT_NE(tree.find(std::string("\"") + c.send + "\""), std::string::npos) << c.title << "\n" << tree;
        EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kSubjectTag) != nullptr, c.subject) << c.title;
        EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kOptionsButtonTag) != nullptr, c.options) << c.title;
        EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kBodyTag)->isFirstResponder(), !c.subject) << c.title;
        tapLeft(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << c.title;
    }
}

TEST_F(PostComposerTest, NewTopicWithoutSubjectIsRefusedThenSentAndListed) {
    auto s = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->subject()->isFirstResponder());
    tapAndType(*s->body(), "A fresh topic body");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "Failed to Create Topic|You need to enter a subject for this new topic.");
    pressAlertButton("OK");
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
    // A subject of blanks and line breaks is no subject either.
    tapAndType(*s->subject(), "   ");
    tapRight(*s);
    EXPECT_EQ(alertText(), "Failed to Create Topic|You need to enter a subject for this new topic.");
    pressAlertButton("OK");
    for (const std::string& m : loggedMethods()) EXPECT_NE(m, "new_topic");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body()->text(), "A fresh topic body");

    ASSERT_TRUE(shelltest::typeAfresh(*screen, *s->subject(), "Brand new subject"));
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("new_topic"),
              core::Value(std::vector<core::Value>{core::Value("10"), b64("Brand new subject"),
                                                   b64("A fresh topic body"), core::Value("")}));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_PostNewTopicResult"));
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));

    // The topic list of the sub-forum shows it at the top.
    core::Value node{{"forum_id", 10}, {"forum_name", core::Value::data("Reading Room")}};
    auto list = shell::makeScreen("ZBTopicsController", node);
    show(list);
    EXPECT_TRUE(waitUntil([&] { return dump().find("Brand new subject") != std::string::npos; })) << dump();
}

TEST_F(PostComposerTest, PrefixIsChosenFirstOnAForumWithPrefixes) {
    core::Value prefixes(std::vector<core::Value>{
        core::Value{{"prefix_id", "ZB_DUMMYID"}, {"prefix_display_name", "[None]"}},
        core::Value{{"prefix_id", "q"}, {"prefix_display_name", core::Value::data("Question")}}});
    core::Settings::shared().set(ZBKey("VTRS_prefixArray:%@:%@", "10", forum), prefixes);
    auto s = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
    ASSERT_NE(s, nullptr);
    compose::ZBPrefixPickerController* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* pnav = dynamic_cast<ui::NavigationController*>(s->presentedViewController());
        picker = pnav ? dynamic_cast<compose::ZBPrefixPickerController*>(pnav->topViewController()) : nullptr;
        return picker && picker->appearanceState() == ui::AppearanceState::Appeared;
    })) << dump();
    // The first entry is stored and checked; the subject has no focus yet.
    EXPECT_FALSE(s->subject()->isFirstResponder());
    std::string tree = dump();
    EXPECT_NE(tree.find("Choose A Prefix"), std::string::npos);
    EXPECT_NE(tree.find("Question"), std::string::npos);
    EXPECT_EQ(picker->markedRow(), std::optional<int>(0));
    ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), ui::IndexPath{0, 1}));
    EXPECT_EQ(core::Settings::shared().stringForKey(ZBKey("VTRS_selectedPrefixName:%@", forum)), "Question");
    ASSERT_NE(picker->navigationItem().rightBarButtonItem(), nullptr);
    tapBarButton(*picker->navigationItem().rightBarButtonItem());  // Done
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr && s->subject()->isFirstResponder(); }));
    EXPECT_EQ(s->prefixID(), "q");

    type("With a prefix");
    tapAndType(*s->body(), "Body");
    // The options panel shows the choice.
    toggleOptions(*s);
    ASSERT_TRUE(waitUntil([&] { return dump().find("Prefixes") != std::string::npos; }));
    tree = dump();
    EXPECT_NE(tree.find("Question"), std::string::npos);
    EXPECT_NE(tree.find("URL Link"), std::string::npos);
    toggleOptions(*s);
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("new_topic")[3].stringValue(), "q");
}

// The options of a new topic in a forum with prefixes, in a window of a
// tablet's size, upright or sideways, and of a phone's (each resized by a
// script step), and turned while they show: the prefix chosen and the
// signature's state end 10 points before their row does, on every width.
TEST_F(PostComposerTest, OptionRowValuesEndAtTheirRowOnEveryWindowAndFollowATurn) {
    core::Value prefixes(std::vector<core::Value>{
        core::Value{{"prefix_id", "ZB_DUMMYID"}, {"prefix_display_name", "[None]"}},
        core::Value{{"prefix_id", "q"}, {"prefix_display_name", core::Value::data("Question")}}});
    core::Settings::shared().set(ZBKey("VTRS_prefixArray:%@:%@", "10", forum), prefixes);
    auto n = [](double v) { return core::format("%g", {v}); };
    // Each value's row lies inside the screen; the value spans from 120 to
    // 10 points before the row's end, its text right aligned there.
    auto expectAtTheEnd = [&](double w) {
        const std::string tree = dump();
        const std::pair<const char*, const char*> rows[] = {
            {"\\[0, 0\\] \"Prefixes\"", "0,{W},40) \"[None]\""},
            {"\\[1, 2\\] \"Signature\"", "10,{W},22) \"Disabled by forum\""},
        };
        for (const auto& [row, value] : rows) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(tree, m, std::regex("TableViewCell \\(([0-9.]+),[0-9.]+,([0-9.]+),44\\) " +
                                                              std::string(row))))
                << row << tree;
            const double x = std::stod(m[1]), cw = std::stod(m[2]);
            EXPECT_LE(x + cw, w) << row << tree;
            std::string label = "Label (120," + std::string(value);
            label.replace(label.find("{W}"), 3, n(cw - 130));
            EXPECT_NE(tree.find(label), std::string::npos) << label << "\n" << tree;
        }
    };
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    for (const shelltest::TriedWindow& window : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(play(player, std::string(R"([{"resize": )") + window.resize + "}]"));
        auto s = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
        ASSERT_NE(s, nullptr);
        if (&window == &shelltest::kTabletAndPhoneWindows[0]) {
            // The picker comes first while no prefix is chosen: Done takes its first entry.
            ASSERT_TRUE(waitUntil([&] {
                auto* pnav = dynamic_cast<ui::NavigationController*>(s->presentedViewController());
                return pnav && pnav->topViewController()->appearanceState() == ui::AppearanceState::Appeared;
            })) << dump();
            ASSERT_TRUE(play(player, R"([{"tap": "Done"}])"));
        }
        ASSERT_TRUE(waitUntil([&] {
            return s->presentedViewController() == nullptr && s->appearanceState() == ui::AppearanceState::Appeared;
        })) << dump();
        toggleOptions(*s);
        ASSERT_TRUE(waitUntil([&] { return dump().find("\"Prefixes\"") != std::string::npos; })) << dump();
        expectAtTheEnd(window.width);
        if (window.width == 768) {
            // Turned sideways with the options up: the values follow.
            ASSERT_TRUE(play(player, R"([{"resize": [1100, 800]}])"));
            expectAtTheEnd(1024);
        }
        toggleOptions(*s);
        tapLeft(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    }
}

TEST_F(PostComposerTest, QuoteLoadsTheQuotedPostWithTheCaretAtItsEnd) {
    auto s = open(PostComposerArgs{PostOperation::Quote, true, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(s, nullptr);
    const std::string body = s->body()->text();
    ASSERT_EQ(body.rfind("[quote=hana]Welcome!", 0), 0u) << body;
    EXPECT_TRUE(s->body()->isFirstResponder());
    EXPECT_EQ(s->body()->selectedRange().location, compose::charCount(body));
    EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kBusyLabelTag), nullptr);
    type("I agree.");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    const core::Value params = lastParams("reply_post");
    EXPECT_EQ(params[0].stringValue(), "10");
    EXPECT_EQ(params[1].stringValue(), "301");
    EXPECT_EQ(params[2], b64("Hello, one post only"));
    EXPECT_EQ(params[3], b64(body + "I agree."));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_ReplyTopicResult"));
}

TEST_F(PostComposerTest, AFailedQuoteFetchLeavesTheBodyAsItWas) {
    ASSERT_TRUE(control(R"({"method":"get_quote_post","fault":[4,"gone"]})"));
    auto s = open(PostComposerArgs{PostOperation::Quote, true, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->body()->text(), "");
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kBusyLabelTag), nullptr);
}

TEST_F(PostComposerTest, EditLoadsTheRawPostAndSavesIt) {
    auto s = open(PostComposerArgs{PostOperation::Edit, true, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->body()->text().rfind("Welcome!", 0), 0u);
    EXPECT_EQ(s->rawTitle(), "Hello, one post only");
    EXPECT_EQ(s->body()->selectedRange().location, 0u);
    type("Edited: ");
    const std::string body = s->body()->text();
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("save_raw_post"),
              core::Value(std::vector<core::Value>{core::Value("3010000"), b64("Hello, one post only"), b64(body)}));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_EditPostResult"));
    // The forum now serves the new text.
    auto again = open(PostComposerArgs{PostOperation::Edit, true, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->body()->text(), body);
}

TEST_F(PostComposerTest, AReportSendsItsReason) {
    auto s = open(PostComposerArgs{PostOperation::Report, true, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(s, nullptr);
    type("Others");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("report_post"), core::Value(std::vector<core::Value>{core::Value("3010000"), b64("Others")}));
}

TEST_F(PostComposerTest, AReportAnsweredFalseFailsAndKeepsTheText) {
    ASSERT_TRUE(control(R"({"method":"report_post","answer":false})"));
    auto s = open(PostComposerArgs{PostOperation::Report, true, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(s, nullptr);
    type("Spam");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    EXPECT_EQ(alertText(), "Post Error|The forum did not accept the post.");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body()->text(), "Spam");
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

TEST_F(PostComposerTest, AReplyGoesToTheComposersForumAfterTheShellEntersAnother) {
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    // The shell enters another forum (as an opened push notification does)
    // while the composer stays up.
    ShellState::setCurrentForum("http://localhost:9/other/", "Other", 5);
    type("Still for this forum");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed() || topAlert() != nullptr; })) << dump();
    EXPECT_EQ(topAlert(), nullptr) << alertText();
    EXPECT_TRUE(composerClosed());
    EXPECT_EQ(lastParams("reply_post")[3], b64("Still for this forum"));
    ShellState::setCurrentForum(forum, "Threads", 1);
}

TEST_F(PostComposerTest, AFailedReplyKeepsTheTextAndCancelOffersTheDraft) {
    ASSERT_TRUE(control(R"({"method":"reply_post","fault":[5,"The forum is busy"]})"));
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    type("Worth keeping");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    // The facade's alert for the error, under the composer's title.
    EXPECT_FALSE(alertText().empty());
    pressAlertButton("OK");
    EXPECT_EQ(s->body()->text(), "Worth keeping");
    EXPECT_TRUE(s->body()->isEditable());
    tapLeft(*s);
    EXPECT_EQ(alertText(), "|Are you sure to discard this post?");
    pressAlertButton("Save Draft");
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

TEST_F(PostComposerTest, ARefusedOrFailedReplySaysWhyAndKeepsTheText) {
    // The forum's own words show as its message; a refusal with none (no
    // text, an empty one, empty bytes) still says the post did not go; a
    // fault of the forum's own says its text, and an error page or a script's
    // message that the answer could not be read.
    const std::vector<FailedSend> cases = {
        {R"({"result":false,"result_text":"Please wait 30 seconds between posts."})", "System Message",
         "Please wait 30 seconds between posts."},
        {R"({"result":false,"result_text":""})", "Post Error", "The forum did not accept the post."},
        {R"({"result":false,"result_text":{"$b64":""}})", "Post Error", "The forum did not accept the post."},
        {R"({"result":false})", "Post Error", "The forum did not accept the post."},
        {R"("fault":[77,"Flood control: one post a minute."])", "Post Error", "Flood control: one post a minute."},
        {R"("malformed":"html")", "Post Error", "The forum's answer could not be read."},
        {R"("malformed":"nonxml")", "Post Error", "The forum's answer could not be read."},
    };
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/refused-reply");
    ASSERT_TRUE(play(player, R"([{"type": "Worth keeping"}])"));
    ASSERT_TRUE(eachSendFails(player, "reply_post", cases, [&] { return s->isSending(); }, "Worth keeping", [&] {
        EXPECT_TRUE(s->body()->isEditable());
        EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
        EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_ReplyTopicResult"));
    }));
    // The same text goes once the forum takes it.
    ASSERT_TRUE(play(player, R"([{"tap": "Send"}])"));
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(loggedParams("reply_post").size(), cases.size() + 1);
    EXPECT_EQ(lastParams("reply_post")[3], b64("Worth keeping"));
}

// The forum reports the session lost when the reply comes: the program signs
// in again with the kept password and sends the reply once more, and the
// composer closes as after any accepted reply.
TEST_F(PostComposerTest, ASessionLostDuringAReplySignsInAgainAndTheReplyGoes) {
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/session-lost");
    ASSERT_TRUE(play(player, R"([{"type": "Still worth keeping"}])"));
    recorded->forum().answerNext("reply_post", recorded::Answer::lostLogin());
    auto logins = [&] { return loggedParams("login").size() + loggedParams("authorize_user").size(); };
    const size_t loginsBefore = logins();
    ASSERT_TRUE(play(player, R"([{"tap": "Send"}])"));
    ASSERT_TRUE(waitUntil([&] { return composerClosed() || topAlert() != nullptr; })) << dump();
    EXPECT_EQ(topAlert(), nullptr) << alertText();
    EXPECT_TRUE(composerClosed());
    EXPECT_EQ(logins(), loginsBefore + 1);
    EXPECT_EQ(loggedParams("reply_post").size(), 2u);
    EXPECT_EQ(lastParams("reply_post")[3], b64("Still worth keeping"));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_ReplyTopicResult"));
}

TEST_F(PostComposerTest, AReplyLostOnTheNetworkSaysSoOnEverySendAndKeepsTheText) {
    // Every connection to reply_post drops before an answer comes.
    ASSERT_TRUE(control(R"({"method":"reply_post","malformed":"drop_connection","times":0})"));
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/lost-reply");
    ASSERT_TRUE(play(player, R"([{"type": "Worth keeping"}])"));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(sendFails(player, "Post Error", kLostSend, [&] { return s->isSending(); }, "Worth keeping"));
        // The text stays, editable, and is kept as a draft if the user gives up.
        EXPECT_EQ(s->body()->text(), "Worth keeping");
        EXPECT_TRUE(s->body()->isEditable());
        EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
    }
    // Off the network every failed send, the first as the later ones, says
    // so in one alert: the composer's, with the network's text.
    ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
    net::Reachability::setOverride(false);
    const size_t sentBefore = loggedParams("reply_post").size();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(sendFails(player, "Post Error", kOffline, [&] { return s->isSending(); }, "Worth keeping"));
        EXPECT_EQ(s->body()->text(), "Worth keeping");
    }
    EXPECT_EQ(loggedParams("reply_post").size(), sentBefore);
    // The user keeps the text as a draft; in the same offline stretch a list
    // still gets the facade's network alert.
    ASSERT_TRUE(play(player, R"([{"tap": "Cancel"}, {"answer": "Save Draft"}])"));
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    s.reset();
    ASSERT_TRUE(offlineListShowsTheNetworkAlert(player));
    net::Reachability::setOverride(true);
    // With the network back the same text goes.
    s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    EXPECT_EQ(alertText(), "Draft|Do you want to restore from the previously saved drafted?");
    ASSERT_TRUE(play(player, R"([{"answer": "Yes"}])"));
    EXPECT_EQ(s->body()->text(), "Worth keeping");
    ASSERT_TRUE(play(player, R"([{"tap": "Send"}])"));
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("reply_post")[3], b64("Worth keeping"));
}

TEST_F(PostComposerTest, CancelSaveDraftThenReopenRestores) {
    auto s = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
    ASSERT_NE(s, nullptr);
    type("Kept subject");
    tapAndType(*s->body(), "Kept body");
    tapLeft(*s);
    pressAlertButton("Save Draft");
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
    s.reset();

    auto again = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "Draft|Do you want to restore from the previously saved drafted?");
    pressAlertButton("Yes");
    EXPECT_EQ(again->subject()->text(), "Kept subject");
    EXPECT_EQ(again->body()->text(), "Kept body");
    const std::string tree = dump();
    EXPECT_NE(tree.find("Kept body"), std::string::npos);
}

TEST_F(PostComposerTest, InsertLinkReplacesTheSelection) {
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    type("see word here");
    // "word" chosen from the keyboard: back past " here", then Shift-Left over it.
    for (int i = 0; i < 5; ++i) screen->key(ui::key::Left);
    for (int i = 0; i < 4; ++i) screen->key(ui::key::Left, ui::ModShift);
    ASSERT_EQ(s->body()->selectedRange(), (ui::TextRange{4, 4}));
    toggleOptions(*s);
    ASSERT_TRUE(s->advancedOptionsIsOn());
    std::string tree = dump();
    EXPECT_NE(tree.find("Advanced Options"), std::string::npos);
    EXPECT_NE(tree.find("Disabled by forum"), std::string::npos);
    EXPECT_EQ(tree.find("Prefixes"), std::string::npos);
    auto* table = dynamic_cast<ui::TableView*>(s->view()->viewWithTag(ZBPostController::kOptionsTableTag));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(shelltest::tapRow(*screen, *table, ui::IndexPath{0, 0}));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ui::AlertView* prompt = topAlert();
    EXPECT_EQ(prompt->title(), "Insert Link");
    ui::AlertTextField* field = prompt->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "http://");
    ASSERT_TRUE(shelltest::typeAfresh(*screen, *field, "http://zubrik.example/"));
    pressAlertButton("OK");
    EXPECT_FALSE(s->advancedOptionsIsOn());
    EXPECT_EQ(s->body()->text(), "see [URL]http://zubrik.example/[/URL] here");
    EXPECT_TRUE(waitUntil([&] { return s->body()->isFirstResponder(); }));
    EXPECT_EQ(s->body()->selectedRange(), (ui::TextRange{37, 0}));
}

TEST_F(PostComposerTest, AReplyOpenedByNameWithThePagesArgumentsSendsToThatTopic) {
    PostComposerArgs args;
    args.operation = PostOperation::Reply;
    args.canUpload = false;
    args.forumID = "10";
    args.topicID = "301";
    args.topicTitle = "Hello, one post only";
    const PostComposerArgs back = PostComposerArgs::fromValue(args.toValue());
    EXPECT_EQ(back.topicID, "301");
    EXPECT_EQ(back.topicTitle, "Hello, one post only");
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->operationType(), PostOperation::Reply);
    // A body of blanks is refused.
    type(" \n ");
    tapRight(*s);
    EXPECT_EQ(alertText(), "Failed to Submit Post|The post contains an empty field");
    pressAlertButton("OK");
    tapAndType(*s->body(), "A reply");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("reply_post")[3], b64(" \n A reply"));
    // The thread now holds the reply as its last post.
    core::Result<core::Value> thread = ZBDataManager::shared().callMethodWithParas(
        ForumRef::current(), "get_thread", std::vector<core::Value>{core::Value("301"), core::Value(0), core::Value(19)});
    ASSERT_TRUE(thread.ok());
    const auto& posts = thread.value()["posts"].items();
    ASSERT_FALSE(posts.empty());
    EXPECT_NE(ShellState::getStrFromData(posts.back()["post_content"]).value_or("").find("A reply"), std::string::npos);
}

// The method and its argument list follow the forum's API level: below 3 the
// older create_topic / reply_topic (no attachments; the prefix after an
// empty text, only when one is chosen), from 3 on new_topic / reply_post. A
// reply opened without a topic title sends an empty subject.
TEST_F(PostComposerTest, TheSentCallFollowsTheForumsApiLevel) {
    using V = core::Value;
    auto list = [](std::vector<V> items) { return V(std::move(items)); };
    struct Case {
        const char* name;
        std::optional<int> apiLevel;  // none: the forum's value is empty
        PostOperation op;
        const char* topicTitle;
        const char* chosenPrefix;  // stored before the composer opens ("" none)
        const char* method;
        V params;
    };
    const Case cases[] = {
        {"no level, new topic", std::nullopt, PostOperation::NewTopic, "", "", "create_topic",
         list({V("10"), b64("Old subject"), b64(""), b64("Old body")})},
        {"level 2, new topic with a prefix", 2, PostOperation::NewTopic, "", "q", "create_topic",
         list({V("10"), b64("Old subject"), b64(""), b64("Old body"), V(""), V("q")})},
        {"level 2, new topic with [None]", 2, PostOperation::NewTopic, "", "ZB_DUMMYID", "create_topic",
         list({V("10"), b64("Old subject"), b64(""), b64("Old body"), V(""), V("")})},
        {"level 3, new topic", 3, PostOperation::NewTopic, "", "", "new_topic",
         list({V("10"), b64("Old subject"), b64("Old body"), V("")})},
        {"no level, reply", std::nullopt, PostOperation::Reply, "Hello, one post only", "", "reply_topic",
         list({V("301"), b64(""), b64("Old body"), b64("Hello, one post only")})},
        {"level 2, reply without a title", 2, PostOperation::Reply, "", "", "reply_topic",
         list({V("301"), b64(""), b64("Old body"), b64("")})},
        {"level 3, reply", 3, PostOperation::Reply, "Hello, one post only", "", "reply_post",
         list({V("10"), V("301"), b64("Hello, one post only"), b64("Old body")})},
        {"level 4, reply without a title", 4, PostOperation::Reply, "", "", "reply_post",
         list({V("10"), V("301"), b64(""), b64("Old body")})},
    };
    core::Settings& settings = core::Settings::shared();
    const V prefixes(std::vector<V>{V{{"prefix_id", "ZB_DUMMYID"}, {"prefix_display_name", "[None]"}},
                                    V{{"prefix_id", "q"}, {"prefix_display_name", V::data("Question")}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(
            c.apiLevel ? V(*c.apiLevel) : V(std::string()), "plugin_APILevelKey", forum);
        settings.removeKeysWithPrefix("VTRS_selectedPrefix");
        settings.removeKeysWithPrefix("VTRS_prefixArray:");
        if (*c.chosenPrefix) {
            settings.set(ZBKey("VTRS_prefixArray:%@:%@", "10", forum), prefixes);
            settings.set(ZBKey("VTRS_selectedPrefixID:%@", forum), V(c.chosenPrefix));
        }
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        const bool newTopic = c.op == PostOperation::NewTopic;
        auto s = open(PostComposerArgs{c.op, true, "10", newTopic ? "" : "301", c.topicTitle});
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->presentedViewController(), nullptr) << "a chosen prefix asks for none";
        if (newTopic) {
            tapAndType(*s->subject(), "Old subject");
        }
        tapAndType(*s->body(), "Old body");
        tapRight(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
        const std::vector<std::string> methods = loggedMethods();
        EXPECT_NE(std::find(methods.begin(), methods.end(), c.method), methods.end());
        EXPECT_EQ(lastParams(c.method), c.params);
        EXPECT_TRUE(settings.boolForKey(newTopic ? "VTRS_PostNewTopicResult" : "VTRS_ReplyTopicResult"));
        settings.remove("VTRS_PostNewTopicResult");
        settings.remove("VTRS_ReplyTopicResult");
    }
}

// The whole road of a reply: the thread page's Reply button opens the
// composer, the reply is sent, and the page, shown again, lands on its last
// page with the new post at its end: a page of 21 posts gets a second post on
// its second page; a full first page of 20 gets a second page of its own.
TEST_F(PostComposerTest, AReplyFromTheThreadPagesBarLandsOnTheLastPageShowingIt) {
    threadpage::registerScreens();
    struct Case {
        const char* topic;
        int64_t replies;
        const char* title;
        size_t onSecondPage;  // posts on page 2 after the reply
    };
    const Case cases[] = {
        {"303", 20, "Twenty-one posts", 2},
        {"302", 19, "Exactly twenty posts", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        shell::ThreadPageArgs a;
        a.topicID = c.topic;
        a.number = c.replies;
        a.landingBehavior = 1;
        a.topicTitle = c.title;
        a.forumID = "10";
        auto page = std::dynamic_pointer_cast<threadpage::ZBPageController>(shell::threadPageScreen(a));
        ASSERT_NE(page, nullptr);
        show(page);
        auto settled = [&] {
            return page->isLoaded() && !page->isLoading() && page->presentedViewController() == nullptr &&
                   page->view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr && core::liveWorkers() == 0;
        };
        ASSERT_TRUE(waitUntil(settled)) << dump();
        ASSERT_EQ(page->curPageNum(), 1);
        ASSERT_EQ(page->posts().items().size(), 20u);

        auto* reply =
            dynamic_cast<ui::Button*>(page->replyBar()->viewWithTag(threadpage::ZBPageController::kReplyButtonTag));
        ASSERT_NE(reply, nullptr) << dump();
        shelltest::tapView(*screen, *reply);
        ZBPostController* composer = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            auto* pnav = dynamic_cast<ui::NavigationController*>(page->presentedViewController());
            composer = pnav ? dynamic_cast<ZBPostController*>(pnav->topViewController()) : nullptr;
            return composer && composer->appearanceState() == ui::AppearanceState::Appeared;
        })) << dump();
        EXPECT_NE(dump().find("Reply to Topic"), std::string::npos);
        EXPECT_TRUE(composer->body()->isFirstResponder());
        const std::string text = std::string("Landing on the second page of ") + c.topic;
        type(text);
        tapRight(*composer);
        composer = nullptr;

        ASSERT_TRUE(waitUntil([&] {
            return settled() && page->curPageNum() == 2 && dump().find(text) != std::string::npos;
        })) << dump();
        EXPECT_EQ(lastParams("reply_post"),
                  core::Value(std::vector<core::Value>{core::Value("10"), core::Value(c.topic), b64(c.title),
                                                       b64(text)}));
        ASSERT_EQ(page->posts().items().size(), c.onSecondPage);
        EXPECT_EQ(ShellState::getStrFromData(page->posts().items().back()["post_content"]).value_or(""), text);
        // The flag was read once: the page does not jump again.
        EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_ReplyTopicResult"));
        nav()->popViewController(false);
        screen->advance(0.1);
        page.reset();
        ASSERT_TRUE(waitUntil([] { return core::liveWorkers() == 0; }));
    }
}

// ---- pictures attached to the forum -------------------------------------------------------

// The forum's log entry of the last upload (the multipart body as it
// arrived and as the forum read it).
core::Value lastUpload(const recordedtest::DataForum& forum) {
    const std::vector<core::Value> all = forum.uploads();
    return all.empty() ? core::Value() : all.back();
}

class PostAttachmentTest : public PostComposerTest {
protected:
    void SetUp() override {
        PostComposerTest::SetUp();
        core::Settings& settings = core::Settings::shared();
        settings.set(ZBKey("VTRS_maxAttachments:%@", forum), core::Value(3));
        settings.set(ZBKey("VTRS_maxJPGFileSize:%@", forum), core::Value(2000000));
        // The forum is a phpBB forum (its version says so).
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(true), "plugin_isPBForum",
                                                                              forum);
    }
    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        settings.removeKeysWithPrefix("VTRS_maxAttachments:");
        settings.removeKeysWithPrefix("VTRS_maxJPGFileSize:");
        for (const char* key : {"VTRS_hasAttachedImage", "VTRS_attachedImage", "VTRS_uploadToZubrik"})
            settings.remove(key);
        PostComposerTest::TearDown();
    }

    // Opens the chooser from the album button and picks the file as a user
    // would: the folder lists it, its row opens the preview, "Upload" (or
    // "Zubrik Hosted" when `hosted`) hands it on.
    void pickThroughTheChooser(ZBPostController& s, const std::string& folder, bool hosted = false) {
        KXPhotoPreviewController* preview = openPreview(s, ZBPostController::kAlbumButtonTag, folder);
        ASSERT_NE(preview, nullptr) << dump();
        EXPECT_TRUE(preview->offersForumUpload());
        if (hosted) {
            ASSERT_TRUE(preview->offersHostedUpload());
            EXPECT_NE(dump().find("Zubrik Hosted"), std::string::npos) << dump();
            tapUpload(*preview, true);
            return;
        }
        EXPECT_FALSE(preview->offersHostedUpload()) << "no hosted road without its settings";
        tapUpload(*preview, false);
    }
};

TEST_F(PostAttachmentTest, APictureFromTheFileChooserGoesThroughThePreviewIntoAnAttachmentAndTheBody) {
    testsupport::TempDir pictures;
    const core::Bytes png = writePicture(pictures.file("photo.png"));
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    type("Look: ");
    pickThroughTheChooser(*s, pictures.path());

    // The size chooser offers the picture's sizes.
    ASSERT_TRUE(waitUntil([&] { return s->shownSheet() != nullptr && s->presentedViewController() == nullptr; })) << dump();
    ui::ActionSheet* sheet = s->shownSheet();
    EXPECT_EQ(sheet->tag(), ZBPostController::kSizeSheetTag);
    std::vector<std::string> buttons;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) buttons.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Best 800x600", "Medium 640x480", "Small 320x240", "Cancel"}));
    EXPECT_EQ(sheet->title().rfind("The original image size is ", 0), 0u) << sheet->title();
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, 1));

    // Uploaded: listed, and its tag stands at the caret.
    ASSERT_TRUE(waitUntil([&] { return !s->attachments().empty() && !s->isUploading(); })) << dump();
    const std::string name = s->attachments()[0].fileName;
    EXPECT_EQ(s->attachments()[0].position, "0");
    EXPECT_EQ(s->body()->text(), "Look: [attachment=0]" + name + "[/attachment]");
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
    EXPECT_TRUE(core::Settings::shared().valueForKey("VTRS_attachedImage").isNull());

    // What arrived: one well-formed multipart form, the file a JPEG of the Medium size.
    const core::Value e = lastUpload(*recorded);
    ASSERT_FALSE(e.isNull());
    EXPECT_TRUE(e["defects"].empty()) << json::toJson(e["defects"]);
    EXPECT_EQ(e["upload"]["fields"],
              (core::Value{{"method_name", "upload_attach"}, {"forum_id", "10"}}));
    const core::Value& file = e["upload"]["files"][0];
    EXPECT_EQ(file["field"], core::Value("fileupload"));
    EXPECT_EQ(file["content_type"], core::Value("image/jpeg"));
    EXPECT_EQ(file["filename"].stringValue(), name);
    EXPECT_EQ(name.rfind("ImageUploadedByZubrik", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    auto sent = crypto::base64Decode(file["data_b64"].stringValue());
    ASSERT_TRUE(sent.ok());
    auto sentPicture = gfx::Image::decode(*sent);
    ASSERT_TRUE(sentPicture.ok());
    EXPECT_EQ(sentPicture->pixelWidth(), 640);
    EXPECT_EQ(sentPicture->pixelHeight(), 480);
    // Byte for byte: the form as the forum's upload script reads it.
    auto body = crypto::base64Decode(e["body_b64"].stringValue());
    ASSERT_TRUE(body.ok());
    const std::string B = kZBUploadBoundary;
    auto part = [&](const std::string& n, const std::string& v) {
        return "Content-Disposition: form-data; name=\"" + n + "\"\r\n\r\n" + v + "\r\n--" + B + "\r\n";
    };
    EXPECT_EQ(*body, "--" + B + "\r\n" + part("method_name", "upload_attach") + part("forum_id", "10") +
                         "Content-Disposition: form-data; name=\"fileupload\"; filename=\"" + name +
                         "\"\r\nContent-Type: image/jpeg\r\n\r\n" + *sent + "\r\n--" + B + "--\r\n");

    const std::string group = s->attachmentsGroupID();
    EXPECT_FALSE(group.empty()) << "the forum's group id is kept";

    // A second picture: it takes position 0, the first moves to 1 (its tag
    // with it), and the upload carries the group id.
    pickThroughTheChooser(*s, pictures.path());
    ASSERT_TRUE(waitUntil([&] { return s->shownSheet() != nullptr && s->presentedViewController() == nullptr; }));
    ASSERT_TRUE(tapTitle("Small 320x240"));
    ASSERT_TRUE(waitUntil([&] { return s->attachments().size() == 2 && !s->isUploading(); })) << dump();
    EXPECT_EQ(lastUpload(*recorded)["upload"]["fields"]["group_id"], core::Value(group));
    const std::string second = s->attachments()[1].fileName;
    EXPECT_EQ(s->attachments()[0].position, "1");
    EXPECT_EQ(s->attachments()[1].position, "0");
    EXPECT_EQ(s->body()->text(),
              "Look: [attachment=1]" + name + "[/attachment][attachment=0]" + second + "[/attachment]");

    // The options panel lists them; the sheet of the newest removes it from
    // the list and the body, and the first goes back to position 0.
    toggleOptions(*s);
    EXPECT_NE(dump().find("Manage Attachments"), std::string::npos);
    EXPECT_NE(dump().find(second), std::string::npos);
    auto* table = dynamic_cast<ui::TableView*>(s->view()->viewWithTag(ZBPostController::kOptionsTableTag));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(shelltest::tapRow(*screen, *table, ui::IndexPath(1, 2)));
    ASSERT_NE(s->shownSheet(), nullptr);
    EXPECT_EQ(s->shownSheet()->tag(), ZBPostController::kAttachmentSheetTag);
    EXPECT_EQ(s->shownSheet()->title(), second);
    const std::string secondID = s->attachments()[1].id;
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownSheet(), s->shownSheet()->destructiveButtonIndex()));
    ASSERT_EQ(s->attachments().size(), 1u);
    EXPECT_EQ(s->attachments()[0].position, "0");
    EXPECT_EQ(s->body()->text(), "Look: [attachment=0]" + name + "[/attachment]");
    EXPECT_FALSE(s->advancedOptionsIsOn()) << "the panel closes";
    ASSERT_TRUE(waitUntil([&] { return !lastParams("remove_attachment").isNull(); }));
    EXPECT_EQ(lastParams("remove_attachment"),
              core::Value(std::vector<core::Value>{core::Value(secondID), core::Value("10"), core::Value(group),
                                                   core::Value("")}));
}

TEST_F(PostAttachmentTest, TheCapRefusesAFurtherPictureAndANegativeCapHidesTheAlbum) {
    core::Settings& settings = core::Settings::shared();
    settings.set(ZBKey("VTRS_maxAttachments:%@", forum), core::Value(-1));
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kAlbumButtonTag), nullptr);
    tapLeft(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));

    // A picture handed over while the cap is reached is dropped with a word.
    settings.set(ZBKey("VTRS_maxAttachments:%@", forum), core::Value(1));
    testsupport::TempDir pictures;
    writePicture(pictures.file("photo.png"));
    auto again = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(again, nullptr);
    pickThroughTheChooser(*again, pictures.path());
    ASSERT_TRUE(waitUntil([&] { return again->shownSheet() != nullptr; })) << dump();
    ASSERT_TRUE(tapTitle("Small 320x240"));
    ASSERT_TRUE(waitUntil([&] { return again->attachments().size() == 1 && !again->isUploading(); })) << dump();
    auto* album = dynamic_cast<ui::Button*>(again->view()->viewWithTag(ZBPostController::kAlbumButtonTag));
    ASSERT_NE(album, nullptr);
    shelltest::tapView(*screen, *album);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "|You can only upload 1 image attachments per post");
    EXPECT_EQ(again->presentedViewController(), nullptr) << "the chooser does not open";
}

// ---- pictures sent to the hosted picture service ------------------------------------------

class PostHostedPictureTest : public PostAttachmentTest {
protected:
    static void TearDownTestSuite() { composetest::HostedService::stopSuiteHost(); }
    void SetUp() override {
        PostAttachmentTest::SetUp();
        ASSERT_TRUE(service.start(forum));
    }
    void TearDown() override {
        service.stop();
        PostAttachmentTest::TearDown();
    }
    std::vector<core::Value> uploads() const { return service.uploads(); }

    // A reply composer, a picture picked on the hosted road, and the privacy
    // notice it brings up (null when any step fails).
    std::shared_ptr<ZBPostController> pickHosted(const testsupport::TempDir& pictures) {
        writePicture(pictures.file("photo.png"));
        auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
        if (!s) return s;
        type("Look: ");
        pickThroughTheChooser(*s, pictures.path(), true);
        if (!waitUntil([&] { return topAlert() != nullptr && s->presentedViewController() == nullptr; })) return nullptr;
        return s;
    }

    composetest::HostedService service;
    dirtest::FakeDirectory& host = service.host;
};

// A forum that takes no attachments of its own still offers the album when it
// allows hosted pictures and the service is set; the forum's switch alone, or
// the service alone, offers nothing.
TEST_F(PostHostedPictureTest, AForumWithoutAttachmentsOffersTheAlbumForHostedPicturesOnly) {
    core::Settings& settings = core::Settings::shared();
    settings.set(ZBKey("VTRS_maxAttachments:%@", forum), core::Value(-1));
    struct Case {
        bool forumAllows;
        bool serviceSet;
        bool album;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.forumAllows) + std::to_string(c.serviceSet));
        settings.set(ZBKey("VTRS_enableZBAttachment:%@", forum), core::Value(c.forumAllows));
        if (c.serviceSet)
            settings.set(compose::kHostedServiceKey, core::Value(host.primary()));
        else
            settings.remove(compose::kHostedServiceKey);
        auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kAlbumButtonTag) != nullptr, c.album) << dump();
        tapLeft(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
    }
}

TEST_F(PostHostedPictureTest, AgreeingUploadsThePictureAndItsAddressGoesIntoTheBody) {
    testsupport::TempDir pictures;
    auto s = pickHosted(pictures);
    ASSERT_NE(s, nullptr) << dump();
    EXPECT_EQ(topAlert()->tag(), ZBPostController::kPrivacyAlertTag);
    EXPECT_EQ(topAlert()->title(), "Privacy Notice");
    EXPECT_NE(topAlert()->message().find("Inline images are uploaded to Zubrik hosted server"), std::string::npos);
    pressAlertButton("I agree");
    EXPECT_TRUE(core::Settings::shared().boolForKey(compose::kHostedPrivacyKey)) << "consent recorded";

    // The hosted size chooser; Best sends a picture that fits the service.
    ASSERT_TRUE(waitUntil([&] { return s->shownSheet() != nullptr; })) << dump();
    EXPECT_EQ(s->shownSheet()->tag(), ZBPostController::kHostedSizeSheetTag);
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownSheet(), 0));
    ASSERT_TRUE(waitUntil([&] { return !s->isUploading() && s->body()->text().find("[/IMG]") != std::string::npos &&
                                       uploads().size() == 1; }))
        << dump();

    const core::Value e = uploads().front();
    EXPECT_EQ(s->body()->text(),
              "Look: [IMG]https://images.example.invalid/hosted/" + e["seq"].stringValue() + ".jpg[/IMG]");
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
    EXPECT_TRUE(core::Settings::shared().valueForKey("VTRS_attachedImage").isNull());

    // The form as Python's email package read it: the fields in order, no auid
    // (the identity is not signed in), the picture a JPEG.
    EXPECT_TRUE(e["defects"].empty()) << json::toJson(e["defects"]);
    const core::Value& fields = e["upload"]["fields"];
    ASSERT_EQ(fields.size(), 6u) << json::toJson(fields);
    std::vector<std::string> names;
    for (const auto& f : fields.items()) names.push_back(f[0].stringValue());
    EXPECT_EQ(names, (std::vector<std::string>{"device_id", "fid", "username", "app_id", "app_key", "uid"}));
    EXPECT_EQ(fields[2][1], core::Value(crypto::base64Encode("hana")));
    EXPECT_EQ(fields[3][1], core::Value("2"));
    EXPECT_EQ(fields[4][1], core::Value(dirtest::kTestAppKey));
    EXPECT_EQ(fields[0][1].stringValue().size(), 32u);
    const core::Value& file = e["upload"]["files"][0];
    EXPECT_EQ(file["field"], core::Value("file"));
    EXPECT_EQ(file["filename"], core::Value("ImageUploadedByZubrik.jpg"));
    EXPECT_EQ(file["content_type"], core::Value("image/jpeg"));
    auto sent = crypto::base64Decode(file["data_b64"].stringValue());
    ASSERT_TRUE(sent.ok());
    EXPECT_LE(sent->size(), static_cast<size_t>(compose::kHostedByteLimit));
    EXPECT_TRUE(gfx::Image::decode(*sent).ok());
}

TEST_F(PostHostedPictureTest, DecliningSendsNothingAndAsksAgainNextTime) {
    testsupport::TempDir pictures;
    auto s = pickHosted(pictures);
    ASSERT_NE(s, nullptr) << dump();
    pressAlertButton("I don't agree");
    ASSERT_TRUE(core::waitForIdle(10));
    EXPECT_FALSE(core::Settings::shared().boolForKey(compose::kHostedPrivacyKey)) << "no consent recorded";
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
    EXPECT_TRUE(core::Settings::shared().valueForKey("VTRS_attachedImage").isNull());
    EXPECT_EQ(s->shownSheet(), nullptr);
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(s->body()->text(), "Look: ");

    // The notice comes back with the next hosted picture.
    pickThroughTheChooser(*s, pictures.path(), true);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && s->presentedViewController() == nullptr; })) << dump();
    EXPECT_EQ(topAlert()->tag(), ZBPostController::kPrivacyAlertTag);
    pressAlertButton("I don't agree");
}

// What the service may answer besides an address: a failure alert, the body unchanged.
TEST_F(PostHostedPictureTest, AnAnswerThatIsNotOnePlainAddressInsertsNothing) {
    struct Case {
        const char* name;
        core::Value behaviour;
        const char* message;
    };
    const Case cases[] = {
        {"two lines", core::Value{{"raw", "OKAY: https://a.example/1.jpg\nhttps://b.example/2.jpg"}, {"content_type", "text/plain"}},
         "The picture service answered an address that cannot be used."},
        {"bracketed", core::Value{{"raw", "OKAY: https://a.example/1.jpg[/IMG][URL]x"}, {"content_type", "text/plain"}},
         "The picture service answered an address that cannot be used."},
        {"javascript", core::Value{{"raw", "OKAY: javascript:alert(1)"}, {"content_type", "text/plain"}},
         "The picture service answered an address that cannot be used."},
        {"refused", core::Value{{"raw", "Image is too large"}, {"content_type", "text/plain"}}, "Image is too large"},
        {"status 500", core::Value{{"raw", "OKAY: https://a.example/1.jpg"}, {"status", 500}, {"content_type", "text/plain"}},
         "Failed to connect image server, please retry later."},
    };
    core::Settings::shared().set(compose::kHostedPrivacyKey, core::Value(true));
    testsupport::TempDir pictures;
    writePicture(pictures.file("photo.png"));
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    type("Look: ");
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.script("primary", "/app/upload.php", c.behaviour);
        pickThroughTheChooser(*s, pictures.path(), true);
        ASSERT_TRUE(waitUntil([&] { return s->shownSheet() != nullptr && s->presentedViewController() == nullptr; }))
            << dump();
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->shownSheet(), 0));
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return !s->isUploading() && topAlert() != nullptr && uploads().size() == sent; }))
            << dump();
        EXPECT_EQ(alertText(), std::string("Mobile Upload Failed|") + c.message);
        EXPECT_EQ(s->body()->text(), "Look: ");
        EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
        pressAlertButton("OK");
    }
}

// ---- the options table's Signature row -------------------------------------------------

TEST_F(PostComposerTest, TheSignatureRowOpensTheSignaturePageOfTheSettings) {
    settings::registerScreens();
    core::Settings& settings = core::Settings::shared();
    settings.set("newEnabledSignature", core::Value(true));
    settings.set("newSignatureString", core::Value("-- hana, from the desk"));
    struct Case {
        const char* name;
        int forumValue;
        const char* shown;
        bool opens;
    };
    const Case cases[] = {
        {"the forum allows", 1, "-- hana, from the desk", true},
        {"the forum turned signatures off", 0, "Disabled by forum", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(ZBKey("VTRS_enabledZBSignature:%@", forum), core::Value(c.forumValue));
        auto s = open(PostComposerArgs{PostOperation::Reply, false, "10", "301", "Hello, one post only"});
        ASSERT_NE(s, nullptr);
        toggleOptions(*s);
        ASSERT_TRUE(waitUntil([&] { return dump().find(c.shown) != std::string::npos; })) << dump();
        auto* table = dynamic_cast<ui::TableView*>(s->view()->viewWithTag(ZBPostController::kOptionsTableTag));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(shelltest::tapRow(*screen, *table, ui::IndexPath(0, 2)));
        ui::NavigationController* composerNav = s->navigationController();
        ASSERT_NE(composerNav, nullptr);
        if (c.opens) {
            settings::ZBSettingsOptionController* page = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                page = dynamic_cast<settings::ZBSettingsOptionController*>(composerNav->topViewController());
                return page && page->appearanceState() == ui::AppearanceState::Appeared;
            })) << dump();
            EXPECT_EQ(page->tType(), 10);
            // The page as the user sees it: its title, the switch and the text.
            const std::string tree = dump();
            EXPECT_NE(tree.find("\"Signature\""), std::string::npos) << tree;
            EXPECT_NE(tree.find("-- hana, from the desk"), std::string::npos) << tree;
            composerNav->popViewController(false);
            ASSERT_TRUE(waitUntil([&] { return composerNav->topViewController() == s.get(); }));
        } else {
            screen->runTurn();
            EXPECT_EQ(composerNav->topViewController(), s.get()) << "nothing opens";
        }
        toggleOptions(*s);
        tapLeft(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    }
    settings.remove("newEnabledSignature");
    settings.remove("newSignatureString");
    settings.removeKeysWithPrefix("VTRS_enabledZBSignature:");
}

// ---- usage logs of a sent post ------------------------------------------------------------

class PostUsageLogTest : public PostComposerTest {
protected:
    static void TearDownTestSuite() { composetest::HostedService::stopSuiteHost(); }
    void SetUp() override {
        PostComposerTest::SetUp();
        ASSERT_TRUE(service.start(forum));
        core::Settings::shared().set(ZBKey("accountStr:%@:%@", forum, "hana"), core::Value("7"));
    }
    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        (void)ZBDirManager::waitForPendingLogs(20);
        settings.remove(ZBKey("accountStr:%@:%@", forum, "hana"));
        settings.remove("NotificationAllNotificationsKey");
        settings.removeKeysWithPrefix("plugin_forumsPushNotification:");
        service.stop();
        PostComposerTest::TearDown();
    }

    // The log host's records of `path` (their decoded parameters), once every log was sent.
    std::vector<core::Value> logged(const std::string& path) {
        EXPECT_TRUE(ZBDirManager::waitForPendingLogs(20));
        std::vector<core::Value> out;
        const core::Value entries = host.entries("log");
        for (const auto& e : entries.items())
            if (e["path"].stringValue() == path) out.push_back(dirtest::params(e));
        return out;
    }
    // No record names what was written.
    void expectNoText(const std::string& text) {
        for (const std::string& target : host.targets("log"))
            EXPECT_EQ(target.find(text), std::string::npos) << target;
    }

    composetest::HostedService service;
    dirtest::FakeDirectory& host = service.host;
};

TEST_F(PostUsageLogTest, ANewTopicIsLoggedWithItsIdAndSubjectNeverItsBody) {
    auto s = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
    ASSERT_NE(s, nullptr);
    type("Logged subject");
    tapAndType(*s->body(), "Unlogged body words");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    const std::vector<core::Value> records = logged("/new_topic.php");
    ASSERT_EQ(records.size(), 1u);
    const core::Value& r = records[0];
    EXPECT_EQ(r["fid"], core::Value("1"));
    EXPECT_EQ(r["title"], core::Value("Logged subject"));
    EXPECT_EQ(r["author_id"], core::Value("7"));
    EXPECT_EQ(r["author"], core::Value("hana"));
    // The new topic's id, as the forum answered it.
    const std::string tid = r["tid"].stringValue();
    EXPECT_FALSE(tid.empty());
    EXPECT_EQ(tid.find_first_not_of("0123456789"), std::string::npos) << tid;
    expectNoText("Unlogged");
    expectNoText("hana-pw");
    EXPECT_TRUE(logged("/reply_post.php").empty());
}

// The reply log names the title, the post and the author's id only when the
// directory sends the push notices; otherwise the forum, the topic and the account.
TEST_F(PostUsageLogTest, AReplyIsLoggedFullyOnlyWhereTheDirectorySendsPushNotices) {
    struct Case {
        const char* name;
        bool notificationsOn, forumPushes, full;
    };
    const Case cases[] = {
        {"notifications on", true, false, true},
        {"the forum pushes itself", true, true, false},
        {"notifications off", false, false, false},
    };
    core::Settings& settings = core::Settings::shared();
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set("NotificationAllNotificationsKey", core::Value(c.notificationsOn));
        settings.set(ZBKey("plugin_forumsPushNotification:%@", forum), core::Value(c.forumPushes));
        auto s = open(PostComposerArgs{PostOperation::Reply, false, "10", "301", "Hello, one post only"});
        ASSERT_NE(s, nullptr);
        type("Private reply words");
        tapRight(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
        const std::vector<core::Value> records = logged("/reply_post.php");
        ASSERT_EQ(records.size(), ++n);
        const core::Value& r = records.back();
        EXPECT_EQ(r["fid"], core::Value("1"));
        EXPECT_EQ(r["tid"], core::Value("301"));
        EXPECT_EQ(r["author"], core::Value("hana"));
        EXPECT_EQ(r["title"], core::Value(c.full ? "Hello, one post only" : ""));
        EXPECT_EQ(r["author_id"], core::Value(c.full ? "7" : ""));
        const std::string pid = r["pid"].stringValue();
        EXPECT_EQ(!pid.empty(), c.full) << pid;
        EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << pid;
    }
    expectNoText("Private");
    // A report is not logged.
    auto report = open(PostComposerArgs{PostOperation::Report, false, "10", "301", "Hello, one post only", "3010000"});
    ASSERT_NE(report, nullptr);
    type("Spam");
    tapRight(*report);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(logged("/reply_post.php").size(), n);
}

// ---- the layout --------------------------------------------------------------------------

class PostLayoutTest : public PostComposerTest {
protected:
    void SetUp() override {
        PostComposerTest::SetUp();
        shell::displayGlobals().landscape = true;
    }
    void TearDown() override {
        if (screen && ui::Application::shared().state() != ui::ApplicationState::NotRunning &&
            screen->window().orientation() != 1)
            (void)screen->rotate(1);
        if (screen && ui::Application::shared().state() != ui::ApplicationState::NotRunning)
            screen->window().setOnScreenKeyboardEnabled(false);
        shell::displayGlobals().landscape = false;
        core::Settings& settings = core::Settings::shared();
        settings.removeKeysWithPrefix("VTRS_maxAttachments:");
        settings.removeKeysWithPrefix("VTRS_maxJPGFileSize:");
        for (const char* key : {"VTRS_hasAttachedImage", "VTRS_attachedImage", "VTRS_uploadToZubrik"})
            settings.remove(key);
        PostComposerTest::TearDown();
    }
    // Where a view of the composer stands, as the view tree shows it.
    static std::string at(const char* kind, double x, double y, double w, double h) {
        std::ostringstream out;
        out << kind << " (" << x << "," << y << "," << w << "," << h << ")";
        return out.str();
    }
    // The strip's shadows, shown (not hidden) where the view tree puts them:
    // the edge shadow's picture and the white band behind the strip.
    static std::string edgeShadowAt(double x, double y, double w) {
        return at("ImageView", x, y, w, 20) + " image=\"PostComposeShadow\"";
    }
    static std::string blankShadowAt(double x, double y, double w) { return "  " + at("View", x, y, w, 41) + "\n"; }
    // Forum attachments allowed: the album button shows.
    void allowPictures() {
        core::Settings::shared().set(ZBKey("VTRS_maxAttachments:%@", forum), core::Value(3));
        core::Settings::shared().set(ZBKey("VTRS_maxJPGFileSize:%@", forum), core::Value(2000000));
        // The forum is a phpBB forum (its version says so).
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(true), "plugin_isPBForum",
                                                                              forum);
    }
};

// The frames in the view tree are the layout tables' keyboard-hidden rows:
// the window's height from its top edge is the screen height, the strip ends
// at the root view's bottom edge and the body fills what is above it.
TEST_F(PostLayoutTest, TheComposerStandsWhereTheLayoutTablesSay) {
    allowPictures();
    struct Case {
        const char* name;
        int orientation;  // 1 upright, 3 sideways
        bool tablet;
        PostOperation op;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"phone, upright, reply", 1, false, PostOperation::Reply,
         {at("TextView", 0, 0, 320, 411), at("View", 0, 412, 256, 5), at("Button", 256, 376, 64, 41),
          at("Button", 209, 383, 27, 27), edgeShadowAt(0, 402, 320), blankShadowAt(0, 422, 320)}},
        {"phone, upright, new topic", 1, false, PostOperation::NewTopic,
         {at("TextField", 8, 8, 304, 32), at("TextView", 0, 40, 320, 371), at("View", 0, 412, 256, 5),
          at("Button", 256, 376, 64, 41), edgeShadowAt(0, 402, 320), blankShadowAt(0, 422, 320)}},
        {"phone, upright, report", 1, false, PostOperation::Report, {at("TextView", 0, 0, 320, 416)}},
        {"phone, sideways, reply", 3, false, PostOperation::Reply,
         {at("TextView", 0, 0, 480, 257), at("View", 0, 264, 416, 5), at("Button", 416, 228, 64, 41),
          at("Button", 369, 235, 27, 27), edgeShadowAt(0, 208, 480), blankShadowAt(0, 228, 480)}},
        {"tablet, upright, reply", 1, true, PostOperation::Reply,
         {at("TextView", 0, 0, 768, 953), at("View", 0, 956, 704, 5), at("Button", 704, 920, 64, 41),
          at("Button", 657, 927, 27, 27), edgeShadowAt(0, 946, 768), blankShadowAt(0, 966, 768)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tablet) useTablet();
        auto s = open(PostComposerArgs{c.op, true, "10", "301", "Hello, one post only", "3010000"});
        ASSERT_NE(s, nullptr);
        const std::string tree = dumpTurnedTo(c.orientation);
        for (const std::string& frame : c.frames) EXPECT_NE(tree.find(frame), std::string::npos) << frame << "\n" << tree;
        // Shadows come with the options strip: a report has neither.
        EXPECT_EQ(tree.find("PostComposeShadow") != std::string::npos, c.op != PostOperation::Report) << tree;
        tapLeft(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
        if (c.tablet) usePhone();
    }
}

// While the options panel is open the strip is left alone: the shadows stay
// where they were, under the open table, even when the window turns. Closing
// the panel lays the strip out for the window as it is then.
TEST_F(PostLayoutTest, TheShadowsStayUnderTheOpenPanelAndFollowTheWindowWhenItCloses) {
    allowPictures();
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    std::string tree = dump();
    EXPECT_NE(tree.find(edgeShadowAt(0, 402, 320)), std::string::npos) << tree;
    EXPECT_NE(tree.find(blankShadowAt(0, 422, 320)), std::string::npos) << tree;

    toggleOptions(*s);
    ASSERT_TRUE(s->advancedOptionsIsOn());
    ASSERT_TRUE(screen->rotate(3));
    screen->advance(0.5);
    tree = dump();
    EXPECT_NE(tree.find(at("TableView", 0, 0, 480, 270)), std::string::npos) << "the open table\n" << tree;
    EXPECT_NE(tree.find(edgeShadowAt(0, 402, 320)), std::string::npos) << tree;
    EXPECT_NE(tree.find(blankShadowAt(0, 422, 320)), std::string::npos) << tree;
    // Under the table: the shadows come before it among the root view's children.
    const ui::View& root = *s->view();
    auto indexOf = [&](const ui::View* v) {
        for (size_t i = 0; i < root.subviews().size(); ++i)
            if (root.subviews()[i].get() == v) return static_cast<int>(i);
        return -1;
    };
    ui::View* table = root.viewWithTag(ZBPostController::kOptionsTableTag);
    EXPECT_GE(indexOf(s->edgeShadow()), 0);
    EXPECT_LT(indexOf(s->edgeShadow()), indexOf(table));
    EXPECT_LT(indexOf(s->blankShadow()), indexOf(table));

    toggleOptions(*s);
    ASSERT_FALSE(s->advancedOptionsIsOn());
    tree = dump();
    EXPECT_NE(tree.find(edgeShadowAt(0, 208, 480)), std::string::npos) << tree;
    EXPECT_NE(tree.find(blankShadowAt(0, 228, 480)), std::string::npos) << tree;
    EXPECT_NE(tree.find(at("View", 0, 264, 416, 5)), std::string::npos) << tree;
    EXPECT_NE(tree.find(at("Button", 416, 228, 64, 41) + " \"\" image=\"advanced_open\""), std::string::npos) << tree;
    EXPECT_NE(tree.find(at("Button", 369, 235, 27, 27)), std::string::npos) << "the album button\n" << tree;
}

// A window with an on-screen keyboard: the body ends and the strip stands by
// the layout tables' keyboard-shown rows for the keyboard's height (216
// upright, 162 sideways on a phone); the open panel takes the keyboard away,
// and a body without the focus has the keyboard-hidden rows again.
TEST_F(PostLayoutTest, AnOnScreenKeyboardLiftsTheBodyAndTheStripOntoIt) {
    allowPictures();
    ui::Window& window = screen->window();
    window.setOnScreenKeyboardEnabled(true);
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window.isKeyboardVisible(); })) << dump();
    struct Case {
        const char* name;
        int orientation;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"upright", 1,
         {at("TextView", 0, 0, 320, 195), at("View", 0, 196, 256, 5), at("Button", 256, 160, 64, 41),
          at("Button", 209, 167, 27, 27), edgeShadowAt(0, 150, 320), blankShadowAt(0, 170, 320)}},
        {"sideways", 3,
         {at("TextView", 0, 0, 480, 95), at("View", 0, 102, 416, 5), at("Button", 416, 66, 64, 41),
          at("Button", 369, 73, 27, 27), edgeShadowAt(0, 56, 480), blankShadowAt(0, 76, 480)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tree = dumpTurnedTo(c.orientation);
        for (const std::string& frame : c.frames) EXPECT_NE(tree.find(frame), std::string::npos) << frame << "\n" << tree;
    }

    toggleOptions(*s);
    ASSERT_TRUE(s->advancedOptionsIsOn());
    EXPECT_TRUE(waitUntil([&] { return !window.isKeyboardVisible(); }));
    toggleOptions(*s);
    ASSERT_TRUE(waitUntil([&] { return window.isKeyboardVisible(); })) << dump();
    std::string tree = dump();
    EXPECT_NE(tree.find(at("Button", 256, 160, 64, 41) + " \"\" image=\"advanced_open\""), std::string::npos) << tree;
    EXPECT_NE(tree.find(at("TextView", 0, 0, 320, 195)), std::string::npos) << tree;

    s->body()->resignFirstResponder();
    ASSERT_TRUE(waitUntil([&] { return !window.isKeyboardVisible(); }));
    tree = dump();
    EXPECT_NE(tree.find(at("TextView", 0, 0, 320, 411)), std::string::npos) << tree;
    EXPECT_NE(tree.find(at("Button", 256, 376, 64, 41) + " \"\" image=\"advanced_open\""), std::string::npos) << tree;
    EXPECT_NE(tree.find(edgeShadowAt(0, 402, 320)), std::string::npos) << tree;
}

// The picture chooser covers the composer on a phone. On a tablet it shows in
// a popover whose arrow points at the album button's top edge, the composer
// staying on screen; its Cancel closes the popover, and a picture handed over
// by the preview closes it and goes on to the size chooser and the forum.
TEST_F(PostLayoutTest, TheChooserIsAPopoverFromTheAlbumOnATabletAndFullScreenOnAPhone) {
    allowPictures();
    core::Settings::shared().set("postCancelConfirm", core::Value(false));  // Cancel closes at once
    testsupport::TempDir pictures;
    writePicture(pictures.file("photo.png"));
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        if (tablet) useTablet();
        auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
        ASSERT_NE(s, nullptr);
        if (tablet) {
            // The phone pass's Cancel kept its text (the picture's tag) as a
            // draft, which this composer offers; the user declines it.
            ASSERT_TRUE(waitUntil([&] {
                return dump().find("\"Draft\" message=\"Do you want to restore") != std::string::npos;
            })) << dump();
            shell::ScriptPlayer player(*screen, dir.path() + "/draft");
            ASSERT_TRUE(play(player, R"([{"answer": "No"}])"));
            ASSERT_TRUE(waitUntil([&] { return dump().find("AlertView") == std::string::npos; }, kTransitionWait))
                << dump();
        }
        auto* album = dynamic_cast<ui::Button*>(s->view()->viewWithTag(ZBPostController::kAlbumButtonTag));
        ASSERT_NE(album, nullptr) << dump();
        shelltest::tapView(*screen, *album);
        ASSERT_TRUE(waitUntil([&] { return shownChooser(*s) != nullptr; })) << dump();
        if (tablet) {
            EXPECT_EQ(s->presentedViewController(), nullptr) << "the composer stays on screen";
            ASSERT_NE(s->imagePopover(), nullptr);
            const std::optional<ui::Rect> shown = popoverPanelInWindow(*s->imagePopover());
            ASSERT_TRUE(shown.has_value()) << dump();
            EXPECT_NE(dump().find("PopoverPanel"), std::string::npos);
            // The panel hangs above the button, its arrow's tip on the button's top edge.
            EXPECT_EQ(s->imagePopover()->popoverArrowDirection(), ui::ArrowDown);
            const ui::Rect button = album->convertRectTo(album->bounds(), nullptr);
            const ui::Rect bubble = *shown;
            EXPECT_NEAR(bubble.maxY(), button.minY(), 0.5);
            EXPECT_LE(bubble.minX(), button.midX());
            EXPECT_GE(bubble.maxX(), button.midX());
            ASSERT_TRUE(tapTitle("Cancel"));
            ASSERT_TRUE(waitUntil(
                [&] { return shownChooser(*s) == nullptr && dump().find("PopoverPanel") == std::string::npos; },
                kTransitionWait))
                << dump();
        } else {
            EXPECT_EQ(s->imagePopover(), nullptr);
            EXPECT_EQ(dump().find("PopoverPanel"), std::string::npos) << dump();
            ASSERT_TRUE(tapTitle("Cancel"));
            ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; })) << dump();
        }
        EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage")) << "nothing handed over";

        KXPhotoPreviewController* preview = openPreview(*s, ZBPostController::kAlbumButtonTag, pictures.path());
        ASSERT_NE(preview, nullptr) << dump();
        tapUpload(*preview, false);
        ASSERT_TRUE(waitUntil([&] { return s->shownSheet() != nullptr && shownChooser(*s) == nullptr; })) << dump();
        EXPECT_EQ(s->shownSheet()->tag(), ZBPostController::kSizeSheetTag);
        ASSERT_TRUE(tapTitle("Small 320x240"));
        ASSERT_TRUE(waitUntil([&] { return s->attachments().size() == 1 && !s->isUploading(); })) << dump();
        if (tablet) {
            // A tap on the bar's Cancel while the popover shows lands on the
            // shade around it: the popover closes and the composer stays; the
            // next tap on Cancel closes the composer, no popover left behind.
            shelltest::tapView(*screen, *album);
            ASSERT_TRUE(waitUntil([&] { return shownChooser(*s) != nullptr; })) << dump();
            tapLeft(*s);
            ASSERT_TRUE(waitUntil(
                [&] { return shownChooser(*s) == nullptr && dump().find("PopoverPanel") == std::string::npos; },
                kTransitionWait))
                << dump();
            EXPECT_FALSE(composerClosed()) << dump();
            tapLeft(*s);
            ASSERT_TRUE(waitUntil([&] { return composerClosed(); }, kTransitionWait)) << dump();
            s.reset();
            EXPECT_TRUE(waitUntil([&] { return dump().find("PopoverPanel") == std::string::npos; }, kTransitionWait))
                << dump();
            usePhone();
            continue;
        }
        tapLeft(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    }
}

}  // namespace
