// The post composer against the fake forum: what the user sees while writing,
// sending, loading a quote or a post to edit, reporting, keeping a draft and
// inserting a link; the calls as the fake forum decoded them.
#include <gtest/gtest.h>

#include "compose/ZBPostController.h"
#include "compose/ZBPrefixPickerController.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "json/Json.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBDataManager.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using compose::PostComposerArgs;
using compose::PostOperation;
using compose::ZBPostController;

namespace {

class PostComposerTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "threads.json"; }

    void SetUp() override {
        ForumScreensTest::SetUp();
        compose::registerScreens();
        // This data file's connector sits at the server's root.
        forum = "http://127.0.0.1:" + std::to_string(fake.port()) + "/";
        ShellState::setCurrentForum(forum, "Threads", 1);
        core::Value record{{"id", "1"}, {"name", "Threads"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
        loginAs("hana", "hana-pw");
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(4), "plugin_APILevelKey",
                                                                              forum);
        core::Settings::shared().set("postCancelConfirm", core::Value(true));
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }

    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        for (const char* key : {"VTRL_hasDraftKey", "VTRS_currentPostID", "VTRS_PostNewTopicResult",
                                "VTRS_ReplyTopicResult", "VTRS_EditPostResult", "postCancelConfirm"})
            settings.remove(key);
        settings.removeKeysWithPrefix("VTRS_selectedPrefix");
        settings.removeKeysWithPrefix("VTRS_prefixArray:");
        settings.removeKeysWithPrefix("VTRL_hasDraftKey:");
        ForumScreensTest::TearDown();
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

    bool composerClosed() { return nav()->presentedViewController() == nullptr; }

    std::string dump() { return screen->window().dumpTree(); }

    // The parameters of the last call of `method`, as the fake forum decoded them.
    core::Value lastParams(const std::string& method) {
        const std::vector<std::string> all = shelltest::fakeForumLoggedParams(fake.port(), method);
        if (all.empty()) return core::Value();
        auto parsed = json::parse(all.back());
        return parsed.ok() ? *parsed : core::Value();
    }

    static core::Value b64(const std::string& text) { return core::Value{{"base64", core::Value(text)}}; }

    void tapRight(ZBPostController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->action()(*item);
    }

    void tapLeft(ZBPostController& s) {
        auto item = s.navigationItem().leftBarButtonItem();
        ASSERT_NE(item, nullptr);
        item->action()(*item);
    }

    void pressAlertButton(const std::string& title) {
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
        ui::AlertView* alert = topAlert();
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == title) {
                alert->clickButton(i);
                return;
            }
        FAIL() << "no button " << title << " in " << alert->message();
    }

    std::string alertText() {
        ui::AlertView* alert = topAlert();
        return alert ? alert->title() + "|" + alert->message() : std::string();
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
    core::Settings::shared().set("VTRS_currentPostID", core::Value("3010000"));
    for (const Case& c : cases) {
        auto s = open(PostComposerArgs{c.op, true, "10", "301", "Hello, one post only"});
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
    s->body()->becomeFirstResponder();
    s->body()->insertText("A fresh topic body");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "Failed to Create Topic|You need to enter a subject for this new topic.");
    pressAlertButton("OK");
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
    for (const std::string& m : loggedMethods()) EXPECT_NE(m, "new_topic");

    s->subject()->becomeFirstResponder();
    s->subject()->insertText("Brand new subject");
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
    picker->tableViewDidSelectRowAtIndexPath(*picker->table(), ui::IndexPath{0, 1});
    EXPECT_EQ(core::Settings::shared().stringForKey(ZBKey("VTRS_selectedPrefixName:%@", forum)), "Question");
    picker->dismissController();
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr && s->subject()->isFirstResponder(); }));
    EXPECT_EQ(s->prefixID(), "q");

    s->subject()->insertText("With a prefix");
    s->body()->becomeFirstResponder();
    s->body()->insertText("Body");
    // The options panel shows the choice.
    s->switchAdvancedOptionsStatus();
    ASSERT_TRUE(waitUntil([&] { return dump().find("Prefixes") != std::string::npos; }));
    tree = dump();
    EXPECT_NE(tree.find("Question"), std::string::npos);
    EXPECT_NE(tree.find("URL Link"), std::string::npos);
    s->switchAdvancedOptionsStatus();
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("new_topic")[3].stringValue(), "q");
}

TEST_F(PostComposerTest, QuoteLoadsTheQuotedPostWithTheCaretAtItsEnd) {
    core::Settings::shared().set("VTRS_currentPostID", core::Value("3010000"));
    auto s = open(PostComposerArgs{PostOperation::Quote, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    const std::string body = s->body()->text();
    ASSERT_EQ(body.rfind("[quote=hana]Welcome!", 0), 0u) << body;
    EXPECT_TRUE(s->body()->isFirstResponder());
    EXPECT_EQ(s->body()->selectedRange().location, compose::charCount(body));
    EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kBusyLabelTag), nullptr);
    s->body()->insertText("I agree.");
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
    core::Settings::shared().set("VTRS_currentPostID", core::Value("3010000"));
    ASSERT_TRUE(control(R"({"method":"get_quote_post","fault":[4,"gone"]})"));
    auto s = open(PostComposerArgs{PostOperation::Quote, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->body()->text(), "");
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(s->view()->viewWithTag(ZBPostController::kBusyLabelTag), nullptr);
}

TEST_F(PostComposerTest, EditLoadsTheRawPostAndSavesIt) {
    core::Settings::shared().set("VTRS_currentPostID", core::Value("3010000"));
    auto s = open(PostComposerArgs{PostOperation::Edit, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->body()->text().rfind("Welcome!", 0), 0u);
    EXPECT_EQ(s->rawTitle(), "Hello, one post only");
    EXPECT_EQ(s->body()->selectedRange().location, 0u);
    s->body()->insertText("Edited: ");
    const std::string body = s->body()->text();
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("save_raw_post"),
              core::Value(std::vector<core::Value>{core::Value("3010000"), b64("Hello, one post only"), b64(body)}));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_EditPostResult"));
    // The forum now serves the new text.
    auto again = open(PostComposerArgs{PostOperation::Edit, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->body()->text(), body);
}

TEST_F(PostComposerTest, AReportSendsItsReason) {
    core::Settings::shared().set("VTRS_currentPostID", core::Value("3010000"));
    auto s = open(PostComposerArgs{PostOperation::Report, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    s->body()->insertText("Others");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("report_post"), core::Value(std::vector<core::Value>{core::Value("3010000"), b64("Others")}));
}

TEST_F(PostComposerTest, AReportAnsweredFalseFailsAndKeepsTheText) {
    core::Settings::shared().set("VTRS_currentPostID", core::Value("3010000"));
    ASSERT_TRUE(control(R"({"method":"report_post","answer":false})"));
    auto s = open(PostComposerArgs{PostOperation::Report, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    s->body()->insertText("Spam");
    tapRight(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    EXPECT_EQ(alertText(), "Post Error|The forum did not accept the post.");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body()->text(), "Spam");
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

TEST_F(PostComposerTest, AFailedReplyKeepsTheTextAndCancelOffersTheDraft) {
    ASSERT_TRUE(control(R"({"method":"reply_post","fault":[5,"The forum is busy"]})"));
    auto s = open(PostComposerArgs{PostOperation::Reply, true, "10", "301", "Hello, one post only"});
    ASSERT_NE(s, nullptr);
    s->body()->insertText("Worth keeping");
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

TEST_F(PostComposerTest, CancelSaveDraftThenReopenRestores) {
    auto s = open(PostComposerArgs{PostOperation::NewTopic, true, "10", "", ""});
    ASSERT_NE(s, nullptr);
    s->subject()->insertText("Kept subject");
    s->body()->becomeFirstResponder();
    s->body()->insertText("Kept body");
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
    s->body()->insertText("see word here");
    s->body()->setSelectedRange({4, 4});
    s->switchAdvancedOptionsStatus();
    ASSERT_TRUE(s->advancedOptionsIsOn());
    std::string tree = dump();
    EXPECT_NE(tree.find("Advanced Options"), std::string::npos);
    EXPECT_NE(tree.find("Disabled by forum"), std::string::npos);
    EXPECT_EQ(tree.find("Prefixes"), std::string::npos);
    auto* table = dynamic_cast<ui::TableView*>(s->view()->viewWithTag(ZBPostController::kOptionsTableTag));
    ASSERT_NE(table, nullptr);
    s->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath{0, 0});
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ui::AlertView* prompt = topAlert();
    EXPECT_EQ(prompt->title(), "Insert Link");
    ui::AlertTextField* field = prompt->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "http://");
    field->setText("http://zubrik.example/");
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
    s->body()->insertText(" \n ");
    tapRight(*s);
    EXPECT_EQ(alertText(), "Failed to Submit Post|The post contains an empty field");
    pressAlertButton("OK");
    s->body()->becomeFirstResponder();
    s->body()->insertText("A reply");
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

}  // namespace
