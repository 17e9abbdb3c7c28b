// The message composer against the fake forum: recipients typed and picked
// from the suggestions, an ambiguous shown name stopped before sending, a
// forward with its quote, a failed send that keeps the text, the controls of
// each type; the calls as the fake forum decoded them.
#include <gtest/gtest.h>

#include "compose/ZBConversationComposeController.h"
#include "compose/ZBConversationDatasource.h"
#include "compose/ZBPostController.h"
#include "core/Settings.h"
#include "composer_test_support.h"
#include "forum_screens_support.h"
#include "json/Json.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "toolkit/navigation/KXPickerTextField.h"
#include "toolkit/navigation/KXTableView.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

using compose::MessageComposerArgs;
using compose::MessageType;
using compose::ZBConversationComposeController;

namespace {

class MessageComposerTest : public composetest::ComposerScreensTest {
protected:
    void SetUp() override {
        ComposerScreensTest::SetUp();
        // The names the member lists stored: two members show as "Lin".
        ZBCacheManager& cache = ZBCacheManager::sharedInstance();
        for (auto [user, shown] : {std::pair{"reader", "Reader"}, {"hana", "花子"}, {"lin", "Lin"}, {"oleg", "Lin"}})
            ASSERT_TRUE(cache.SaveForumConfigStringUserKeyForumURL(core::Value(shown), user, forum));
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }

    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        for (const char* key : {"NewConversationBgRefresh", "VTRS_ReplyConversationResult",
                                "VTRS_ReplyMessageResult", "VTRS_ForwardMessageResult", "newEnabledSignature",
                                "newSignatureString"})
            settings.remove(key);
        settings.removeKeysWithPrefix("VTRS_enabledZBSignature:");
        ComposerScreensTest::TearDown();
    }

    // Opens the composer by name as its openers do, presented over the list.
    std::shared_ptr<ZBConversationComposeController> open(const MessageComposerArgs& args) {
        auto s = std::dynamic_pointer_cast<ZBConversationComposeController>(
            shell::makeScreen("ZBConversationComposeController", args.toValue()));
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        nav()->presentViewController(shell::navigationFor(s), true);
        EXPECT_TRUE(waitUntil([&] {
            return s->appearanceState() == ui::AppearanceState::Appeared && !s->isLoadingQuote();
        }));
        return s;
    }

    static core::Value list(std::vector<core::Value> items) { return core::Value(std::move(items)); }

    KXPickerTextField* toField(ZBConversationComposeController& s) {
        return dynamic_cast<KXPickerTextField*>(s.viewForFieldAtIndex(0));
    }
    std::vector<std::string> tokens(ZBConversationComposeController& s) {
        std::vector<std::string> out;
        if (KXPickerTextField* field = toField(s))
            for (const auto& cell : field->cellViews()) out.push_back(cell->label());
        return out;
    }
    void type(const std::string& text) {
        ASSERT_TRUE(screen->text(text));
        screen->runTurn();
        screen->runTurn();
    }
    void pressReturn() {
        screen->key(ui::key::Return);
        screen->runTurn();
    }

    void tapSend(ZBConversationComposeController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << dump();
        item->action()(*item);
    }
    void tapCancel(ZBConversationComposeController& s) {
        auto item = s.navigationItem().leftBarButtonItem();
        ASSERT_NE(item, nullptr);
        item->action()(*item);
    }
};

TEST_F(MessageComposerTest, APrivateMessageToTwoRecipientsWithOneAmbiguousName) {
    auto s = open(MessageComposerArgs{MessageType::NewMessage});
    ASSERT_NE(s, nullptr);
    KXPickerTextField* to = toField(*s);
    ASSERT_NE(to, nullptr);
    EXPECT_TRUE(to->isFirstResponder()) << "the first empty row takes the focus";

    // A shown name typed in full, then one shared by two members.
    type("花子");
    pressReturn();
    type("Lin");
    pressReturn();
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"花子", "Lin"}));
    ASSERT_TRUE(s->subjectField()->becomeFirstResponder());
    type("Lunch");
    s->setEditorFirstResponder();
    type("See you at noon");
    tapSend(*s);

    // Nothing is guessed: the send stops and names both members.
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    EXPECT_EQ(alertText(), "Which Member?|More than one member shows under this name. Enter the user name of the one "
                           "you mean:\n\"Lin\": lin, oleg");
    pressAlertButton("OK");
    for (const std::string& m : loggedMethods()) EXPECT_NE(m, "create_message");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body(), "See you at noon");
    EXPECT_EQ(s->subject(), std::optional<std::string>("Lunch"));

    // The user drops "Lin" and picks the member from the suggestions, which
    // show each of the two by user name.
    to->removeCellWithObject(to->cells().back());
    ASSERT_TRUE(to->becomeFirstResponder());
    screen->runTurn();
    type("li");
    ASSERT_TRUE(waitUntil([&] { return to->isShowingSearchResults(); })) << dump();
    ui::TableView& table = *to->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(s->suggestions()->userInfo()->userInfoArray(), (std::vector<std::string>{"li", "lin", "oleg"}));
    const std::string tree = dump();
    EXPECT_NE(tree.find("oleg"), std::string::npos) << tree;
    ui::Rect row = table.rectForRowAtIndexPath(ui::IndexPath(0, 2));
    screen->tap(table.convertPointTo(ui::Point(row.midX(), row.midY()), nullptr));
    ASSERT_TRUE(waitUntil([&] { return tokens(*s).size() == 2; })) << dump();
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"花子", "oleg"}));

    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("create_message"),
              list({list({b64("hana"), b64("oleg")}), b64("Lunch"), b64("See you at noon")}));
    EXPECT_EQ(s->sentNames(), (std::vector<std::string>{"hana", "oleg"}));
    // A new message leaves no flag and no draft.
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_ReplyMessageResult"));
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

TEST_F(MessageComposerTest, AForwardLoadsTheQuoteAndSendsActionTwo) {
    MessageComposerArgs args{MessageType::ForwardMessage};
    args.messageID = "901";
    args.messageTitle = "Hello";
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isQuoteLoaded());
    EXPECT_EQ(s->body(), "[quote=reader]Hi there[/quote]\n");
    EXPECT_NE(dump().find("Forward"), std::string::npos);
    ASSERT_TRUE(toField(*s)->becomeFirstResponder());
    type("Reader");
    pressReturn();
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("get_quote_pm"), list({core::Value("901")}));
    EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Hello"),
                                                  b64("[quote=reader]Hi there[/quote]\n"), core::Value(2),
                                                  core::Value("901")}));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_ForwardMessageResult"));
}

TEST_F(MessageComposerTest, AFailedQuoteFetchLeavesTheCachedBody) {
    MessageComposerArgs args{MessageType::QuoteMessage};
    args.messageID = "999";  // the forum has no such message
    args.messageBody = "The text as cached";
    args.recipients = {"Reader"};
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isQuoteLoaded());
    EXPECT_EQ(lastParams("get_quote_pm"), list({core::Value("999")}));
    EXPECT_EQ(s->body(), "The text as cached");
    EXPECT_EQ(s->activityView(), nullptr) << "the loading overlay is gone";
    EXPECT_TRUE(s->navigationItem().rightBarButtonItem()->isEnabled());
}

TEST_F(MessageComposerTest, AReplyCarriesTheSignatureAndAReportNever) {
    core::Settings& settings = core::Settings::shared();
    settings.set("newEnabledSignature", core::Value(true));
    settings.set("newSignatureString", core::Value("-- hana"));
    settings.set(ZBKey("VTRS_enabledZBSignature:%@", forum), core::Value(1));
    MessageComposerArgs reply{MessageType::ReplyMessage};
    reply.messageID = "901";
    reply.messageTitle = "Re:Hello";
    reply.recipients = {"Reader"};
    auto s = open(reply);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"Reader"}));
    s->setEditorFirstResponder();
    type("Thanks");
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Re:Hello"), b64("Thanks\n\n\n-- hana"),
                                                  core::Value(1), core::Value("901")}));
    EXPECT_TRUE(settings.boolForKey("VTRS_ReplyMessageResult"));

    MessageComposerArgs report{MessageType::ReportMessage};
    report.messageID = "901";
    auto r = open(report);
    ASSERT_NE(r, nullptr);
    r->setEditorFirstResponder();
    type("Others");
    tapSend(*r);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("report_pm"), list({core::Value("901"), b64("Others")}));
}

TEST_F(MessageComposerTest, AFailedSendKeepsTheTextSaysWhyAndCancelKeepsADraft) {
    ASSERT_TRUE(control(R"({"method":"new_conversation","fault":[5,"The forum is busy"]})"));
    MessageComposerArgs args{MessageType::NewConversation};
    args.recipients = {"Reader"};
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    s->setEditorFirstResponder();
    type("Worth keeping");
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    // The facade's alert for the error.
    EXPECT_FALSE(alertText().empty());
    pressAlertButton("OK");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body(), "Worth keeping");
    EXPECT_EQ(s->activityView(), nullptr) << "the overlay is gone";
    EXPECT_FALSE(core::Settings::shared().boolForKey("NewConversationBgRefresh"));

    // A refusal without the forum's own words still says why.
    ASSERT_TRUE(control(R"({"method":"new_conversation","answer":{"result":false}})"));
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    EXPECT_EQ(alertText(), "Conversation Error|The forum did not accept the message.");
    pressAlertButton("OK");

    tapCancel(*s);
    pressAlertButton("Save Draft");
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

TEST_F(MessageComposerTest, AnEmptyConversationIdRefusesToSend) {
    auto s = open(MessageComposerArgs{MessageType::ReplyInConversation});
    ASSERT_NE(s, nullptr);
    s->setEditorFirstResponder();
    type("Hello all");
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    EXPECT_EQ(alertText(), "Conversation Error|Sending the message: no conversation id");
    pressAlertButton("OK");
    for (const std::string& m : loggedMethods()) EXPECT_NE(m, "reply_conversation");
    EXPECT_EQ(s->body(), "Hello all");
}

TEST_F(MessageComposerTest, ControlsFollowTheType) {
    struct Case {
        MessageType type;
        const char* title;
        const char* send;
        bool to, subject, body, options;
    };
    const Case cases[] = {
        {MessageType::NewConversation, "New Conversation", "Send", true, true, true, true},
        {MessageType::ReplyInConversation, "Reply", "Reply", false, false, true, true},
        {MessageType::InviteToConversation, "Invite", "Send", true, false, false, false},
        {MessageType::NewMessage, "New Message", "Send", true, true, true, true},
        {MessageType::ReplyMessage, "Reply", "Reply", true, false, true, true},
        {MessageType::ReportMessage, "Report", "Report", false, false, true, true},
    };
    for (const Case& c : cases) {
        MessageComposerArgs args{c.type};
        args.conversationID = "701";
        auto s = open(args);
        ASSERT_NE(s, nullptr);
        const std::string tree = dump();
        EXPECT_NE(tree.find(std::string("\"") + c.title + "\""), std::string::npos) << c.title << "\n" << tree;
        EXPECT_NE(tree.find(std::string("\"") + c.send + "\""), std::string::npos) << c.title;
        EXPECT_EQ(tree.find("\"To:\"") != std::string::npos, c.to) << c.title;
        EXPECT_EQ(s->subjectField() != nullptr, c.subject) << c.title;
        EXPECT_EQ(s->textEditor() != nullptr, c.body) << c.title;
        EXPECT_EQ(s->view()->viewWithTag(ZBConversationComposeController::kOptionsButtonTag) != nullptr, c.options)
            << c.title;
        auto send = s->navigationItem().rightBarButtonItem();
        ASSERT_NE(send, nullptr);
        EXPECT_FALSE(send->isEnabled()) << c.title << ": nothing written yet";
        tapCancel(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << c.title;
    }
}

TEST_F(MessageComposerTest, TheOptionsTableAppendsALinkAtTheEnd) {
    MessageComposerArgs args{MessageType::ReplyInConversation};
    args.conversationID = "701";
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    s->setEditorFirstResponder();
    type("Look");
    s->switchAdvancedOptionsStatus();
    EXPECT_TRUE(s->advancedOptionsIsOn());
    ASSERT_TRUE(waitUntil([&] { return dump().find("\"Close\"") != std::string::npos; })) << dump();
    std::string tree = dump();
    EXPECT_NE(tree.find("Advanced Options"), std::string::npos) << tree;
    EXPECT_NE(tree.find("URL Link"), std::string::npos);
    auto* table = dynamic_cast<ui::TableView*>(s->view()->viewWithTag(ZBConversationComposeController::kOptionsTableTag));
    ASSERT_NE(table, nullptr);
    s->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath(0, 0));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "Insert Link|");
    pressAlertButton("OK");
    EXPECT_FALSE(s->advancedOptionsIsOn());
    EXPECT_EQ(s->body(), "Look[URL]http://[/URL]");
    EXPECT_TRUE(waitUntil([&] { return dump().find("\"Close\"") == std::string::npos; })) << dump();
    EXPECT_NE(dump().find("\"Reply\""), std::string::npos);
}

}  // namespace
