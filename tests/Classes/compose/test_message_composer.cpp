// The message composer against the forum answered in process: recipients typed and picked
// from the suggestions, an ambiguous shown name stopped before sending, a
// forward with its quote, a failed send that keeps the text, the controls of
// each type, pictures sent to the hosted picture service (the fake
// directory's image host); the calls as the forum and the fake decoded them.
#include <gtest/gtest.h>

#include <sstream>

#include "compose/HostedUpload.h"
#include "compose/ZBConversationComposeController.h"
#include "compose/ZBConversationDatasource.h"
#include "compose/ZBPostController.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "composer_test_support.h"
#include "crypto/Crypto.h"
#include "forum_screens_support.h"
#include "json/Json.h"
#include "net/Reachability.h"
#include "services/DirectoryConfig.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "toolkit/navigation/KXPickerTextField.h"
#include "toolkit/navigation/KXTableView.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "test_dir_support.h"

using compose::MessageComposerArgs;
using compose::MessageType;
using compose::ZBConversationComposeController;

namespace {

// Drives the message composer through a real screen, by taps, keys and scripted input, and checks
// the outcome in four places: the composer's own state, the view-tree dump, the settings flags it
// leaves, and the calls the forum logged. A test typically opens a composer with arguments,
// writes, taps Send, waits for it to close or for an alert, and then reads the last logged
// parameters. Settings, the current forum and the reachability override are shared by the whole
// process, so they are put back for the next test. The derived picture fixture adds a hosted
// service and pictures to choose from.
class MessageComposerTest : public composetest::ComposerScreensTest {
protected:
    // The base fixture goes first, because the names are stored under its forum and the log
    // belongs to its forum too.
    void SetUp() override {
        ComposerScreensTest::SetUp();
        // The names the member lists stored: two members show as "Lin".
        ZBCacheManager& cache = ZBCacheManager::sharedInstance();
        // Pairs run from user name to shown name. The first is spelled out as std::pair because
        // the list's element type is deduced from it; the bare braces after it could not supply
        // one.
        for (auto [user, shown] : {std::pair{"reader", "Reader"}, {"hana", "花子"}, {"lin", "Lin"}, {"oleg", "Lin"}})
            ASSERT_TRUE(cache.SaveForumConfigStringUserKeyForumURL(core::Value(shown), user, forum));
        // Emptying the log last leaves it with the calls the test itself causes, which the checks
        // that a method was not called rely on.
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }

    // Flags and signature settings outlive a composer, so one left behind could satisfy or spoil a
    // later test's check.
    void TearDown() override {
        core::Settings& settings = core::Settings::shared();
        for (const char* key : {"NewConversationBgRefresh", "VTRS_ReplyConversationResult",
                                "VTRS_ReplyMessageResult", "VTRS_ForwardMessageResult", "newEnabledSignature",
                                "newSignatureString"})
            settings.remove(key);
        // These keys end in the forum's address, so they are removed by their common prefix.
        settings.removeKeysWithPrefix("VTRS_enabledZBSignature:");
        // A test may have switched the on-screen keyboard on. It is switched off while the screen
        // is still at hand, before the base fixture's teardown, and skipped if there is no screen
        // or the application is not running.
        if (screen && ui::Application::shared().state() != ui::ApplicationState::NotRunning)
            screen->window().setOnScreenKeyboardEnabled(false);
        ComposerScreensTest::TearDown();
    }

    // Opens the composer by name as its openers do, presented over the list.
    std::shared_ptr<ZBConversationComposeController> open(const MessageComposerArgs& args) {
        // makeScreen returns a general view controller. The cast gives null if the name leads to
        // nothing or to another class.
        auto s = std::dynamic_pointer_cast<ZBConversationComposeController>(
            shell::makeScreen("ZBConversationComposeController", args.toValue()));
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // with EXPECT and null goes back; callers check for it.
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        nav()->presentViewController(shell::navigationFor(s), true);
        // Appearing and loading the quote end independently. Waiting for both means the caller
        // sees the body with its quote in place, or with the fallback if the fetch failed.
        EXPECT_TRUE(waitUntil([&] {
            return s->appearanceState() == ui::AppearanceState::Appeared && !s->isLoadingQuote();
        }));
        return s;
    }

    // A new message to Reader titled "Lunch", the body tapped to type into.
    std::shared_ptr<ZBConversationComposeController> openLunchForReader() {
        MessageComposerArgs args{MessageType::NewMessage};
        args.recipients = {"Reader"};
        args.messageTitle = "Lunch";
        auto s = open(args);
        // The editor is checked because some types have none, an invitation for example.
        if (!s || !s->textEditor()) return nullptr;
        // Converting to a null view gives window coordinates, which is what tap works in.
        screen->tap(s->textEditor()->convertPointTo(ui::Point(40, 10), nullptr));
        return s;
    }

    static core::Value list(std::vector<core::Value> items) { return core::Value(std::move(items)); }
    // A reply to message 901, "Hello", from Reader.
    static MessageComposerArgs replyToReader() {
        // The title already carries its Re: prefix and is sent as the subject, since a reply shows
        // no subject field.
        MessageComposerArgs reply{MessageType::ReplyMessage};
        reply.messageID = "901";
        reply.messageTitle = "Re:Hello";
        reply.recipients = {"Reader"};
        return reply;
    }

    KXPickerTextField* toField(ZBConversationComposeController& s) {
        // Row 0 is the To: row in the types that have one. The cast gives null for another kind of
        // row, so callers must check before using it.
        return dynamic_cast<KXPickerTextField*>(s.viewForFieldAtIndex(0));
    }
    // Reads the recipients as drawn, in order. Without a To: field the result is empty, the same
    // as for a field without recipients.
    std::vector<std::string> tokens(ZBConversationComposeController& s) {
        std::vector<std::string> out;
        if (KXPickerTextField* field = toField(s))
            for (const auto& cell : field->cellViews()) out.push_back(cell->label());
        return out;
    }
    // Return turns the typed text into a token; the extra turn lets the screen act on it before
    // the test looks.
    void pressReturn() {
        screen->key(ui::key::Return);
        screen->runTurn();
    }

    // An ASSERT in here ends this helper and not the calling test, which then goes on to its own
    // wait and fails there.
    void tapSend(ZBConversationComposeController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << dump();
        tapBarButton(*item);
    }
    // Types `text` into the body, sends and waits until the composer closed.
    void writeAndSend(ZBConversationComposeController& s, const std::string& text) {
        // The editor is used unchecked, so this is for types with a body. Text already there, such
        // as a quote, stays.
        tapAndType(*s.textEditor(), text);
        tapSend(s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    }
    // An untouched composer closes at once. With text written, Cancel first asks, and the test has
    // to answer that alert.
    void tapCancel(ZBConversationComposeController& s) {
        auto item = s.navigationItem().leftBarButtonItem();
        ASSERT_NE(item, nullptr);
        tapBarButton(*item);
    }
};

// Follows a recipient from typed text to the user name that is sent, first through a stop at an
// ambiguous name and then through the suggestions.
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
    // Return takes Lin as a token without complaint; whether a shown name is unique is decided
    // when sending, not when typing.
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"花子", "Lin"}));
    tapAndType(*s->subjectField(), "Lunch");
    tapAndType(*s->textEditor(), "See you at noon");
    tapSend(*s);

    // Nothing is guessed: the send stops and names both members.
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    // alertText joins title and message with a bar, so one comparison covers both.
    EXPECT_EQ(alertText(), "Which Member?|More than one member shows under this name. Enter the user name of the one "
                           "you mean:\n\"Lin\": lin, oleg");
    pressAlertButton("OK");
    // The stop comes before the network: the forum's log must hold no create_message at all.
    for (const std::string& m : loggedMethods()) EXPECT_NE(m, "create_message");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body(), "See you at noon");
    EXPECT_EQ(s->subject(), std::optional<std::string>("Lunch"));

    // The user drops "Lin" and picks the member from the suggestions, which
    // show each of the two by user name.
    // A tap on the token marks it and gives the field the keyboard; Backspace
    // takes it away.
    ASSERT_TRUE(shelltest::tapText(*screen, "Lin"));
    ASSERT_TRUE(to->isFirstResponder()) << dump();
    screen->key(ui::key::Backspace);
    // The other recipient must survive the Backspace, so the whole list is compared and not just
    // its length.
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"花子"})) << dump();
    // Two letters are enough to search, and they match the shown name Lin that both members share.
    type("li");
    ASSERT_TRUE(waitUntil([&] { return to->isShowingSearchResults(); })) << dump();
    ui::TableView& table = *to->tableView();
    // Three rows for two members: the first offers the typed text li itself, then come lin and
    // oleg.
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(s->suggestions()->userInfo()->userInfoArray(), (std::vector<std::string>{"li", "lin", "oleg"}));
    const std::string tree = dump();
    EXPECT_NE(tree.find("oleg"), std::string::npos) << tree;
    // Section 0, row 2 is oleg, as the list checked above shows. The row's rectangle is in the
    // table's coordinates and is converted before the tap.
    ui::Rect row = table.rectForRowAtIndexPath(ui::IndexPath(0, 2));
    screen->tap(table.convertPointTo(ui::Point(row.midX(), row.midY()), nullptr));
    ASSERT_TRUE(waitUntil([&] { return tokens(*s).size() == 2; })) << dump();
    // A picked suggestion becomes a token with the user name, where a typed one keeps the shown
    // name.
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"花子", "oleg"}));

    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    // The shown name 花子 has turned into hana, and oleg goes as picked. Names, subject and text
    // travel as bytes, and a new message has three parameters.
    EXPECT_EQ(lastParams("create_message"),
              list({list({b64("hana"), b64("oleg")}), b64("Lunch"), b64("See you at noon")}));
    // The composer keeps the resolved user names after closing, in the order of the tokens.
    EXPECT_EQ(s->sentNames(), (std::vector<std::string>{"hana", "oleg"}));
    // A new message leaves no flag and no draft.
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_ReplyMessageResult"));
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

// A forward starts with a body but no recipient, so the test adds one and sends the quote as it
// came.
TEST_F(MessageComposerTest, AForwardLoadsTheQuoteAndSendsActionTwo) {
    MessageComposerArgs args{MessageType::ForwardMessage};
    args.messageID = "901";
    args.messageTitle = "Hello";
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isQuoteLoaded());
    // The quote is put in by the forum's user name, reader, not the shown name, and ends with a
    // line break so that typed text starts on its own line.
    EXPECT_EQ(s->body(), "[quote=reader]Hi there[/quote]\n");
    EXPECT_NE(dump().find("Forward"), std::string::npos);
    tapAndType(*toField(*s), "Reader");
    pressReturn();
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    EXPECT_EQ(lastParams("get_quote_pm"), list({core::Value("901")}));
    // Unlike a new message, a forward adds two parameters: action 2 and the id of the message it
    // came from. A reply sends action 1 in the same place.
    EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Hello"),
                                                  b64("[quote=reader]Hi there[/quote]\n"), core::Value(2),
                                                  core::Value("901")}));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_ForwardMessageResult"));
}

// A conversation started, replied to plainly and with a quote, and joined by
// one more member: each send's method and arguments as the forum decoded
// them, and the flag each leaves for the screens below.
TEST_F(MessageComposerTest, AConversationIsStartedRepliedToQuotedAndJoined) {
    // The four sends share one forum and build on each other: the later ones need the conversation
    // that the first one creates.
    core::Settings& settings = core::Settings::shared();
    MessageComposerArgs start{MessageType::NewConversation};
    start.recipients = {"Reader"};
    auto s = open(start);
    ASSERT_NE(s, nullptr);
    tapAndType(*s->subjectField(), "Plans");
    writeAndSend(*s, "Meet on Friday");
    // The typed recipient Reader arrives as reader, resolved through the names stored in SetUp.
    EXPECT_EQ(lastParams("new_conversation"), list({list({b64("reader")}), b64("Plans"), b64("Meet on Friday")}));
    EXPECT_TRUE(settings.boolForKey("NewConversationBgRefresh"));
    // The forum numbers its first conversation 701.

    MessageComposerArgs reply{MessageType::ReplyInConversation};
    reply.conversationID = "701";
    reply.messageTitle = "Plans";
    auto r = open(reply);
    ASSERT_NE(r, nullptr);
    writeAndSend(*r, "Friday suits me");
    // A reply to a conversation carries its id and the text; the title given to the composer is
    // not sent.
    EXPECT_EQ(lastParams("reply_conversation"), list({core::Value("701"), b64("Friday suits me")}));
    EXPECT_TRUE(settings.boolForKey("VTRS_ReplyConversationResult"));
    // The flag is taken away so that the check after the quoted reply proves that this later send
    // set it again.
    settings.remove("VTRS_ReplyConversationResult");

    MessageComposerArgs quote{MessageType::QuoteInConversation};
    quote.conversationID = "701";
    // Message 1 is the text that started the conversation, as the loaded quote shows.
    quote.messageID = "1";
    auto q = open(quote);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->isQuoteLoaded());
    EXPECT_EQ(lastParams("get_quote_conversation"), list({core::Value("701"), core::Value("1")}));
    EXPECT_EQ(q->body(), "[quote=hana]Meet on Friday[/quote]\n");
    EXPECT_NE(dump().find("Meet on Friday"), std::string::npos);
    tapAndType(*q->textEditor(), "Me too");
    // The body is read back before sending and used as the expected value, so the test does not
    // depend on where in the quote the typed words land.
    const std::string quoted = q->body();
    EXPECT_NE(quoted.find("Me too"), std::string::npos);
    tapSend(*q);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    // A quoted reply uses the same method as a plain one; the quote is simply part of the text.
    EXPECT_EQ(lastParams("reply_conversation"), list({core::Value("701"), b64(quoted)}));
    EXPECT_TRUE(settings.boolForKey("VTRS_ReplyConversationResult"));
    settings.remove("VTRS_ReplyConversationResult");

    // A user name no member shows under goes as typed; an invite has no body.
    MessageComposerArgs invite{MessageType::InviteToConversation};
    invite.conversationID = "701";
    auto i = open(invite);
    ASSERT_NE(i, nullptr);
    // oleg shows as Lin, so this text matches a user name but no shown name.
    tapAndType(*toField(*i), "oleg");
    pressReturn();
    EXPECT_EQ(tokens(*i), (std::vector<std::string>{"oleg"}));
    tapSend(*i);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    // The invitation puts the names first and the conversation id second, the reverse of a reply's
    // id-first order.
    EXPECT_EQ(lastParams("invite_participant"), list({list({b64("oleg")}), core::Value("701")}));
    // The flag was removed before the invitation, so finding it unset shows that an invitation
    // does not raise it.
    EXPECT_FALSE(settings.boolForKey("VTRS_ReplyConversationResult"));
}

// The body passed in the arguments is the fallback for a quote that the forum cannot give.
TEST_F(MessageComposerTest, AFailedQuoteFetchLeavesTheCachedBody) {
    MessageComposerArgs args{MessageType::QuoteMessage};
    args.messageID = "999";  // the forum has no such message
    args.messageBody = "The text as cached";
    args.recipients = {"Reader"};
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    // Loaded here means that the attempt is over, not that it worked: it is true after the failed
    // fetch too.
    EXPECT_TRUE(s->isQuoteLoaded());
    EXPECT_EQ(lastParams("get_quote_pm"), list({core::Value("999")}));
    EXPECT_EQ(s->body(), "The text as cached");
    EXPECT_EQ(s->activityView(), nullptr) << "the loading overlay is gone";
    // Send must be usable again, as the recipient and the fallback text are enough for a message.
    EXPECT_TRUE(s->navigationItem().rightBarButtonItem()->isEnabled());
}

// The same signature settings hold for both composers below, so the difference comes from the
// message type alone.
TEST_F(MessageComposerTest, AReplyCarriesTheSignatureAndAReportNever) {
    core::Settings& settings = core::Settings::shared();
    settings.set("newEnabledSignature", core::Value(true));
    settings.set("newSignatureString", core::Value("-- hana"));
    // Besides the general switch and the text there is a switch for this forum, with its address
    // in the key.
    settings.set(ZBKey("VTRS_enabledZBSignature:%@", forum), core::Value(1));
    auto s = open(replyToReader());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tokens(*s), (std::vector<std::string>{"Reader"}));
    writeAndSend(*s, "Thanks");
    // The signature is added at sending, after three line breaks: Thanks becomes Thanks, two empty
    // lines, then -- hana. Action 1 and the id 901 mark it as a reply.
    EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Re:Hello"), b64("Thanks\n\n\n-- hana"),
                                                  core::Value(1), core::Value("901")}));
    EXPECT_TRUE(settings.boolForKey("VTRS_ReplyMessageResult"));

    MessageComposerArgs report{MessageType::ReportMessage};
    report.messageID = "901";
    auto r = open(report);
    ASSERT_NE(r, nullptr);
    writeAndSend(*r, "Others");
    // A report sends the id and the bare text, with no signature, recipient or subject.
    EXPECT_EQ(lastParams("report_pm"), list({core::Value("901"), b64("Others")}));
}

// Guards the rule that a composer belongs to the forum it was opened for, whatever the shell's
// current forum becomes.
TEST_F(MessageComposerTest, AMessageGoesToTheComposersForumAfterTheShellEntersAnother) {
    auto s = open(replyToReader());
    ASSERT_NE(s, nullptr);
    // The shell enters another forum (as an opened push notification does)
    // while the composer stays up: the message still goes to this forum.
    ShellState::setCurrentForum("http://localhost:9/other/", "Other", 5);
    writeAndSend(*s, "Thanks");
    EXPECT_EQ(topAlert(), nullptr);
    const core::Value sent = lastParams("create_message");
    // Checked before indexing, so that a message that went elsewhere gives a readable failure.
    ASSERT_TRUE(sent.isArray()) << "nothing reached this forum";
    // The lower-case reader also shows that the name was looked up for the composer's forum: no
    // names were stored for the other one.
    EXPECT_EQ(sent[0], list({b64("reader")}));
    EXPECT_EQ(sent[1], b64("Re:Hello"));
    // The current forum is shared by the process and is set back for the tests that follow.
    ShellState::setCurrentForum(forum, "Threads", 1);
}

// Runs one composer through a fault, then a refusal, then Cancel, to show that the written text
// outlasts all three.
TEST_F(MessageComposerTest, AFailedSendKeepsTheTextSaysWhyAndCancelKeepsADraft) {
    // The answer is scripted before the composer opens and waits for the first new_conversation
    // call.
    ASSERT_TRUE(control(R"({"method":"new_conversation","fault":[5,"The forum is busy"]})"));
    MessageComposerArgs args{MessageType::NewConversation};
    args.recipients = {"Reader"};
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    // The subject stays empty here; a recipient and a body are enough to enable Send.
    tapAndType(*s->textEditor(), "Worth keeping");
    tapSend(*s);
    // The alert and the end of sending are waited for together, because the checks below read the
    // state after the send is over.
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    // The facade's alert for the error.
    EXPECT_FALSE(alertText().empty());
    pressAlertButton("OK");
    EXPECT_FALSE(composerClosed());
    EXPECT_EQ(s->body(), "Worth keeping");
    EXPECT_EQ(s->activityView(), nullptr) << "the overlay is gone";
    // The flag tells the screens below to refresh, so a failed send must not leave it.
    EXPECT_FALSE(core::Settings::shared().boolForKey("NewConversationBgRefresh"));

    // A refusal without the forum's own words still says why.
    ASSERT_TRUE(control(R"({"method":"new_conversation","answer":{"result":false}})"));
    // Sent again without typing, which works because the failed attempt left the text and the
    // button as they were.
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !s->isSending(); })) << dump();
    EXPECT_EQ(alertText(), "Conversation Error|The forum did not accept the message.");
    pressAlertButton("OK");

    tapCancel(*s);
    // Since something was written, Cancel asks first. Saving closes the composer and sets the
    // draft key, which a completed send leaves unset.
    pressAlertButton("Save Draft");
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_hasDraftKey"));
}

// Covers two ways of losing the network, a connection that drops and a device known to be offline,
// followed by a send that works.
TEST_F(MessageComposerTest, AMessageLostOnTheNetworkSaysSoOnEverySendAndKeepsTheText) {
    // Every connection to create_message drops before an answer comes.
    ASSERT_TRUE(control(R"({"method":"create_message","malformed":"drop_connection","times":0})"));
    auto s = openLunchForReader();
    ASSERT_NE(s, nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/lost-message");
    ASSERT_TRUE(play(player, R"([{"type": "Worth keeping"}])"));
    // Two attempts, because a message shown for the first failure alone would leave the user
    // guessing after the second.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(
            sendFails(player, "Conversation Error", kLostSend, [&] { return s->isSending(); }, "Worth keeping"));
        EXPECT_EQ(s->body(), "Worth keeping");
        EXPECT_EQ(s->activityView(), nullptr) << "the overlay is gone";
    }
    // Off the network every failed send, the first as the later ones, says
    // so in one alert: the composer's, with the network's text.
    ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
    net::Reachability::setOverride(false);
    // The count taken here is compared after the offline attempts: they must fail on the device
    // without a call reaching the forum.
    const size_t sentBefore = loggedParams("create_message").size();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(
            sendFails(player, "Conversation Error", kOffline, [&] { return s->isSending(); }, "Worth keeping"));
        EXPECT_EQ(s->body(), "Worth keeping");
    }
    EXPECT_EQ(loggedParams("create_message").size(), sentBefore);
    // Like the current forum, the override counts for the whole process, so each part of the test
    // switches it back on.
    net::Reachability::setOverride(true);
    // With the network back the same message goes.
    ASSERT_TRUE(play(player, R"([{"tap": "Send"}])"));
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    // The message that finally goes is the original one, with recipient and subject as first
    // filled in.
    EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Lunch"), b64("Worth keeping")}));
    // Offline again, a list gets the facade's network alert.
    net::Reachability::setOverride(false);
    ASSERT_TRUE(offlineListShowsTheNetworkAlert(player));
    net::Reachability::setOverride(true);
}

// One composer lives through the whole table, so whatever a failure lost would be missing in the
// next row and in the last send.
TEST_F(MessageComposerTest, ARefusedOrFailedMessageSaysWhyAndKeepsWhatWasWritten) {
    // The forum's own words show as its message; a refusal with none (no
    // text, an empty one, empty bytes, a bare 0) still says the message did
    // not go; a fault of the forum's own says its text, and an error page
    // that the answer could not be read.
    const std::vector<FailedSend> cases = {
        {R"({"result":false,"result_text":"Reader does not take messages."})", "System Message",
         "Reader does not take messages."},
        {R"({"result":false,"result_text":""})", "Conversation Error", "The forum did not accept the message."},
        {R"({"result":false,"result_text":{"$b64":""}})", "Conversation Error",
         "The forum did not accept the message."},
        {R"({"result":false})", "Conversation Error", "The forum did not accept the message."},
        {"0", "Conversation Error", "The forum did not accept the message."},
        {R"("fault":[77,"Reader's inbox is closed."])", "Conversation Error", "Reader's inbox is closed."},
        {R"("malformed":"html")", "Conversation Error", "The forum's answer could not be read."},
    };
    auto s = openLunchForReader();
    ASSERT_NE(s, nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/refused-message");
    ASSERT_TRUE(play(player, R"([{"type": "Worth keeping"}])"));
    ASSERT_TRUE(eachSendFails(player, "create_message", cases, [&] { return s->isSending(); }, "Worth keeping", [&] {
        // The recipient and the subject stay with the text.
        const std::string tree = dump();
        // The quotation marks are part of the search, so a label must read exactly Reader and not
        // merely contain it.
        EXPECT_NE(tree.find("\"Reader\""), std::string::npos) << tree;
        EXPECT_NE(tree.find("\"Lunch\""), std::string::npos) << tree;
        EXPECT_EQ(s->activityView(), nullptr) << "the overlay is gone";
    }));
    // The same message goes once the forum takes it.
    ASSERT_TRUE(play(player, R"([{"tap": "Send"}])"));
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    // Seven rows and the final send make eight calls: a failed send is not repeated behind the
    // user's back.
    EXPECT_EQ(loggedParams("create_message").size(), cases.size() + 1);
    EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Lunch"), b64("Worth keeping")}));
}

// Both ways out are run with a fresh composer, from the typed name to the message as the forum
// received it.
TEST_F(MessageComposerTest, LeavingToByTabTakesTheTypedNameAsReturnDoes) {
    // The name typed into To: becomes a recipient when the keyboard leaves
    // the row (while typing, the suggestions cover the rows below, so Tab
    // and Shift+Tab are the ways out besides Return and a picked
    // suggestion); Send lights up once the body has text.
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {{"Tab", "Tab"}, {"Shift+Tab", "shift+Tab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second round could read the first round's message, which has the same
        // parameters.
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        auto s = open(MessageComposerArgs{MessageType::NewMessage});
        ASSERT_NE(s, nullptr);
        // The To: row must hold the focus already, since the script types without tapping a field
        // first.
        ASSERT_TRUE(toField(*s) && toField(*s)->isFirstResponder()) << dump();
        shell::ScriptPlayer player(*screen, dir.path() + "/leave-to");
        ASSERT_TRUE(play(player, R"([{"type": "Reader"}])"));
        ASSERT_TRUE(play(player, std::string(R"([{"key": ")") + c.key + R"("}])"));
        EXPECT_FALSE(toField(*s)->isFirstResponder()) << dump();
        // The recipient exists as soon as the focus has left, before any other field is touched.
        EXPECT_EQ(tokens(*s), std::vector<std::string>{"Reader"});
        EXPECT_NE(dump().find("token=\"Reader\""), std::string::npos) << dump();
        // A click into Subject, then into the body.
        screen->tap(s->subjectField()->convertPointTo(ui::Point(100, 15), nullptr));
        ASSERT_TRUE(play(player, R"([{"type": "Lunch"}])"));
        screen->tap(s->textEditor()->convertPointTo(ui::Point(40, 10), nullptr));
        ASSERT_TRUE(play(player, R"([{"type": "See you at noon"}])"));
        auto send = s->navigationItem().rightBarButtonItem();
        ASSERT_NE(send, nullptr);
        EXPECT_TRUE(send->isEnabled()) << dump();
        // The button's state and its drawing are checked separately: the bar must show what the
        // item says.
        EXPECT_EQ(dump().find("\"Send\" disabled"), std::string::npos) << dump();
        ASSERT_TRUE(play(player, R"([{"tap": "Send"}])"));
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
        EXPECT_EQ(lastParams("create_message"), list({list({b64("reader")}), b64("Lunch"), b64("See you at noon")}));
    }
}

// Both composers go through the same steps, so the part after the opening works on a plain view
// controller.
TEST_F(MessageComposerTest, TheOptionsButtonShowsItsPicturesInBothComposers) {
    // The button is the picture, the pressed picture while held down, and
    // opens the options when let go; no clipped title anywhere.
    struct Case {
        const char* name;
        bool post;
    };
    const Case cases[] = {{"post composer", true}, {"message composer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ui::ViewController> s;
        if (c.post) {
            // The post composer is opened by hand because open() casts to the message composer's
            // class.
            s = shell::makeScreen("ZBPostController", compose::PostComposerArgs{compose::PostOperation::Reply, true,
                                                                                "10", "301", "Hello, one post only"}
                                                          .toValue());
            ASSERT_NE(s, nullptr);
            nav()->presentViewController(shell::navigationFor(s), true);
            ASSERT_TRUE(waitUntil([&] { return s->appearanceState() == ui::AppearanceState::Appeared; }));
        } else {
            MessageComposerArgs args{MessageType::ReplyInConversation};
            args.conversationID = "701";
            s = open(args);
            ASSERT_NE(s, nullptr);
        }
        // One tag finds the button in both composers, so the two must keep using the same number.
        ui::View* button = s->view()->viewWithTag(ZBConversationComposeController::kOptionsButtonTag);
        ASSERT_NE(button, nullptr);
        const std::string tree = dump();
        EXPECT_EQ(tree.find("\"Options\""), std::string::npos) << tree;
        // Dumping the button alone keeps pictures elsewhere on the screen out of the search. The
        // empty quotes are its title.
        EXPECT_NE(ui::dumpViewTree(*button).find("\"\" image=\"advanced_open\""), std::string::npos) << tree;
        // About the middle of the 64 by 41 button, in window coordinates.
        const ui::Point centre = button->convertPointTo(ui::Point(32, 20), nullptr);
        // Down and up are sent apart so that the pressed picture can be looked at in between; a
        // tap would pass over it.
        screen->touchDown(centre);
        screen->runTurn();
        EXPECT_NE(ui::dumpViewTree(*button).find("image=\"advanced_open_pressed\" highlighted"), std::string::npos)
            << dump();
        screen->touchUp(centre);
        ASSERT_TRUE(waitUntil([&] { return dump().find("\"Close\"") != std::string::npos; })) << dump();
        EXPECT_NE(dump().find("NavigationBar (0,0,320,44) \"Advanced Options\""), std::string::npos) << dump();
        shell::ScriptPlayer player(*screen, dir.path() + "/options");
        // Close puts the options away, and then Cancel leaves at once, as nothing was written.
        ASSERT_TRUE(play(player, R"([{"tap": "Close"}, {"tap": "Cancel"}])"));
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << dump();
    }
}

// Send is enabled by the text, so the missing id comes to light when sending, and the refusal is
// made on the device.
TEST_F(MessageComposerTest, AnEmptyConversationIdRefusesToSend) {
    auto s = open(MessageComposerArgs{MessageType::ReplyInConversation});
    ASSERT_NE(s, nullptr);
    tapAndType(*s->textEditor(), "Hello all");
    tapSend(*s);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    EXPECT_EQ(alertText(), "Conversation Error|Sending the message: no conversation id");
    pressAlertButton("OK");
    // The alert could also follow a failed call, so the log is checked to show that none was made.
    for (const std::string& m : loggedMethods()) EXPECT_NE(m, "reply_conversation");
    EXPECT_EQ(s->body(), "Hello all");
}

// The last four columns say whether the To: row, the subject, the body and the options button
// exist. A reply to a message, for instance, has a To: row but no subject field.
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
        // Comparing two booleans tests both directions: a control that should be absent fails the
        // row as well.
        EXPECT_EQ(tree.find("\"To:\"") != std::string::npos, c.to) << c.title;
        EXPECT_EQ(s->subjectField() != nullptr, c.subject) << c.title;
        EXPECT_EQ(s->textEditor() != nullptr, c.body) << c.title;
        EXPECT_EQ(s->view()->viewWithTag(ZBConversationComposeController::kOptionsButtonTag) != nullptr, c.options)
            << c.title;
        auto send = s->navigationItem().rightBarButtonItem();
        ASSERT_NE(send, nullptr);
        // With no recipient and no text given, Send must start disabled in all six types.
        EXPECT_FALSE(send->isEnabled()) << c.title << ": nothing written yet";
        tapCancel(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); })) << c.title;
    }
}

// Follows a link from the options table through its alert into the text, and back to the plain
// composer.
TEST_F(MessageComposerTest, TheOptionsTableAppendsALinkAtTheEnd) {
    MessageComposerArgs args{MessageType::ReplyInConversation};
    args.conversationID = "701";
    auto s = open(args);
    ASSERT_NE(s, nullptr);
    tapAndType(*s->textEditor(), "Look");
    toggleOptions(*s);
    EXPECT_TRUE(s->advancedOptionsIsOn());
    ASSERT_TRUE(waitUntil([&] { return dump().find("\"Close\"") != std::string::npos; })) << dump();
    std::string tree = dump();
    EXPECT_NE(tree.find("Advanced Options"), std::string::npos) << tree;
    EXPECT_NE(tree.find("URL Link"), std::string::npos);
    auto* table = dynamic_cast<ui::TableView*>(s->view()->viewWithTag(ZBConversationComposeController::kOptionsTableTag));
    ASSERT_NE(table, nullptr);
    // The first row is the link row, as the alert that follows shows.
    ASSERT_TRUE(shelltest::tapRow(*screen, *table, ui::IndexPath(0, 0)));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "Insert Link|");
    pressAlertButton("OK");
    EXPECT_FALSE(s->advancedOptionsIsOn());
    // The tag goes behind the existing text with nothing in between.
    EXPECT_EQ(s->body(), "Look[URL]http://[/URL]");
    // The options state changes at once, but the bar needs time to change back, so its Close
    // button is waited for.
    EXPECT_TRUE(waitUntil([&] { return dump().find("\"Close\"") == std::string::npos; })) << dump();
    EXPECT_NE(dump().find("\"Reply\""), std::string::npos);
}

// ---- the layout --------------------------------------------------------------------------

// Where a view of the composer stands, as the view tree shows it.
std::string messageViewAt(const char* kind, double x, double y, double w, double h) {
    // A stream writes whole doubles without decimals, 320 and not 320.000000, which is the form
    // the dump uses.
    std::ostringstream out;
    out << kind << " (" << x << "," << y << "," << w << "," << h << ")";
    return out.str();
}

// The strip by the layout table's keyboard-hidden rows (the window's height
// from its top is the screen height): the edge shadow's picture, the white
// band behind the strip, the pattern line and the options button.
std::vector<std::string> messageStripAt(double W, double edge, double band, double line, double button) {
    return {messageViewAt("ImageView", 0, edge, W, 20) + " image=\"PostComposeShadow\"",
            "  " + messageViewAt("View", 0, band, W, 41) + "\n", messageViewAt("View", 0, line, W - 64, 5),
            messageViewAt("Button", W - 64, button, 64, 41) + " \"\" image=\"advanced_open\""};
}

// Joins the layout table to the screen: the numbers are checked where the views really stand.
TEST_F(MessageComposerTest, TheShadowsAndTheStripStandWhereTheLayoutTableSays) {
    struct Case {
        const char* name;
        bool tablet;
        int orientation;  // 1 upright, 3 sideways
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"phone, upright", false, 1, messageStripAt(320, 402, 422, 412, 376)},
        {"phone, sideways", false, 3, messageStripAt(480, 208, 228, 264, 228)},
        {"tablet, upright", true, 1, messageStripAt(768, 946, 966, 956, 920)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is chosen before the composer is opened, and set back to the phone after the
        // row.
        if (c.tablet) useTablet();
        auto s = open(MessageComposerArgs{MessageType::NewMessage});
        ASSERT_NE(s, nullptr);
        const std::string tree = dumpTurnedTo(c.orientation);
        for (const std::string& frame : c.frames) EXPECT_NE(tree.find(frame), std::string::npos) << frame << "\n" << tree;
        tapCancel(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
        if (c.tablet) usePhone();
    }
    // An invitation has no options strip, and so no shadows.
    MessageComposerArgs invite{MessageType::InviteToConversation};
    invite.conversationID = "701";
    auto s = open(invite);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dump().find("PostComposeShadow"), std::string::npos) << dump();
    // The dump shows that nothing is drawn; this shows that the view was not even made.
    EXPECT_EQ(s->edgeShadow(), nullptr);
    tapCancel(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
}

// A window with an on-screen keyboard: the strip stands on it by the layout
// table's keyboard-shown rows (216 high upright on a phone, 162 sideways) and
// the field area ends 26 points above it; without a focus the keyboard goes
// and the keyboard-hidden rows come back.
TEST_F(MessageComposerTest, AnOnScreenKeyboardLiftsTheStripAndShortensTheFields) {
    ui::Window& window = screen->window();
    // The window has no on-screen keyboard unless asked; TearDown switches it off again.
    window.setOnScreenKeyboardEnabled(true);
    auto s = open(MessageComposerArgs{MessageType::NewMessage});
    ASSERT_NE(s, nullptr);
    // No tap is needed: the empty To: row takes the focus on opening, and that brings the keyboard
    // up.
    ASSERT_TRUE(waitUntil([&] { return window.isKeyboardVisible(); })) << dump();
    std::string tree = dump();
    for (const std::string& frame : messageStripAt(320, 150, 170, 196, 160))
        EXPECT_NE(tree.find(frame), std::string::npos) << frame << "\n" << tree;
    ASSERT_NE(s->scrollView(), nullptr);
    // 216 for the keyboard and 26 for the gap above it, 242 less than the root view.
    EXPECT_EQ(s->scrollView()->height(), s->view()->height() - 216 - 26);
    tree = dumpTurnedTo(3);
    for (const std::string& frame : messageStripAt(480, 56, 76, 102, 66))
        EXPECT_NE(tree.find(frame), std::string::npos) << "sideways: " << frame << "\n" << tree;

    ASSERT_NE(window.firstResponderView(), nullptr);
    // Giving up the focus is what sends the keyboard away.
    window.firstResponderView()->resignFirstResponder();
    ASSERT_TRUE(waitUntil([&] { return !window.isKeyboardVisible(); }));
    tree = dump();
    for (const std::string& frame : messageStripAt(320, 402, 422, 412, 376))
        EXPECT_NE(tree.find(frame), std::string::npos) << frame << "\n" << tree;
    // With the keyboard gone the fields take the full height again, without a remaining 26.
    EXPECT_EQ(s->scrollView()->height(), s->view()->height());
}

// The open table leaves the strip alone: the shadows stay where they were
// while the window turns, and closing the table lays the strip out for the
// window as it is then.
TEST_F(MessageComposerTest, TheShadowsStayWhileTheTableIsOpenAndFollowTheWindowWhenItCloses) {
    auto s = open(MessageComposerArgs{MessageType::NewMessage});
    ASSERT_NE(s, nullptr);
    // Kept from before the turn, as the frames that must still be found afterwards.
    const std::vector<std::string> upright = messageStripAt(320, 402, 422, 412, 376);
    toggleOptions(*s);
    ASSERT_TRUE(s->advancedOptionsIsOn());
    ASSERT_TRUE(screen->rotate(3));
    // Half a second lets the turn finish, so the dump does not catch views on their way.
    screen->advance(0.5);
    std::string tree = dump();
    // Just the shadow and the band are compared; they must keep their upright frames in a window
    // that is now sideways.
    EXPECT_NE(tree.find(upright[0]), std::string::npos) << tree;
    EXPECT_NE(tree.find(upright[1]), std::string::npos) << tree;
    EXPECT_NE(tree.find("URL Link"), std::string::npos) << "the table is open\n" << tree;

    toggleOptions(*s);
    ASSERT_FALSE(s->advancedOptionsIsOn());
    tree = dump();
    // Closing works from the window's present size, so the sideways frames appear without another
    // turn.
    for (const std::string& frame : messageStripAt(480, 208, 228, 264, 228))
        EXPECT_NE(tree.find(frame), std::string::npos) << frame << "\n" << tree;
    ASSERT_TRUE(screen->rotate(1));
    screen->advance(0.5);
    tapCancel(*s);
    ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
}

// ---- pictures sent to the hosted picture service ------------------------------------------

class MessageHostedPictureTest : public MessageComposerTest {
protected:
    // The picture host is shared by the suite's tests, so it is stopped once at the end and not
    // after each test.
    static void TearDownTestSuite() { composetest::HostedService::stopSuiteHost(); }
    void SetUp() override {
        MessageComposerTest::SetUp();
        // Comes after the base SetUp, which provides the forum that the service is started for.
        ASSERT_TRUE(service.start(forum));
        writePicture(pictures.file("photo.png"));
    }
    void TearDown() override {
        service.stop();
        MessageComposerTest::TearDown();
    }
    std::vector<core::Value> uploads() const { return service.uploads(); }
    // The pictures in a body: its closing picture tags.
    static size_t tagsIn(const std::string& body) {
        // Counts closing tags, since one finished picture brings exactly one: two pictures in a
        // row give 2, a body without any gives 0.
        size_t n = 0;
        for (size_t at = body.find("[/IMG]"); at != std::string::npos; at = body.find("[/IMG]", at + 1)) ++n;
        return n;
    }

    // A new message with "Look: " written, and a picture picked from the
    // chooser: its preview offers the hosted service only.
    std::shared_ptr<ZBConversationComposeController> writeAndPick() {
        auto s = open(MessageComposerArgs{MessageType::NewMessage});
        if (!s) return nullptr;
        tapAndType(*s->textEditor(), "Look: ");
        // A failure inside pick() ends pick() alone, so the composer is returned even then and the
        // failure stays on record.
        pick(*s);
        return s;
    }
    void pick(ZBConversationComposeController& s) {
        KXPhotoPreviewController* preview =
            openPreview(s, ZBConversationComposeController::kAlbumButtonTag, pictures.path());
        // From here on the preview is used directly, so a chooser that did not open must stop the
        // helper.
        ASSERT_NE(preview, nullptr) << dump();
        EXPECT_FALSE(preview->offersForumUpload()) << "a message has no forum attachments";
        ASSERT_TRUE(preview->offersHostedUpload());
        tapUpload(*preview, true);
        // The phone presents the chooser over the composer; when it is gone, the picture has been
        // handed over, but the upload may not have begun.
        ASSERT_TRUE(waitUntil([&] { return s.presentedViewController() == nullptr; })) << dump();
    }

    composetest::HostedService service;
    // A reference into service, so it must stay declared after it: members are set up in this
    // order.
    dirtest::FakeDirectory& host = service.host;
    testsupport::TempDir pictures;
};

// The album button depends on three things at once: the message type, the forum's permission and a
// configured service. The rows take them away one by one.
TEST_F(MessageHostedPictureTest, TheAlbumIsOfferedWhereTheForumAllowsAndTheServiceIsSet) {
    struct Case {
        const char* name;
        MessageType type;
        bool forumAllows, serviceSet;
        bool album;
    };
    const Case cases[] = {
        {"new message", MessageType::NewMessage, true, true, true},
        {"reply in a conversation", MessageType::ReplyInConversation, true, true, true},
        {"the forum does not allow", MessageType::NewMessage, false, true, false},
        {"no service set", MessageType::NewMessage, true, false, false},
        {"an invitation", MessageType::InviteToConversation, true, true, false},
        {"a report", MessageType::ReportMessage, true, true, false},
    };
    core::Settings& settings = core::Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(ZBKey("VTRS_enableZBAttachment:%@", forum), core::Value(c.forumAllows));
        // Both settings are written before the composer is opened, so the controls are built with
        // this row's values.
        settings.set(compose::kHostedServiceKey, core::Value(c.serviceSet ? host.primary() : std::string()));
        MessageComposerArgs args{c.type};
        args.conversationID = "701";
        auto s = open(args);
        ASSERT_NE(s, nullptr);
        ui::View* album = s->view()->viewWithTag(ZBConversationComposeController::kAlbumButtonTag);
        EXPECT_EQ(album != nullptr, c.album) << dump();
        if (album) {
            // Beside the options button, as the layout table places it.
            ui::View* options = s->view()->viewWithTag(ZBConversationComposeController::kOptionsButtonTag);
            ASSERT_NE(options, nullptr);
            // 47 to the left and 7 down, as in the layout tests: 256 - 47 = 209 and 376 + 7 = 383,
            // the place looked for in the dump below.
            EXPECT_EQ(album->frame(), ui::Rect(options->frame().x() - 47, options->frame().y() + 7, 27, 27));
            // Where the user sees it: the strip ends at the root view's bottom edge.
            EXPECT_NE(dump().find("Button (256,376,64,41) \"\" image=\"advanced_open\""), std::string::npos) << dump();
            EXPECT_NE(dump().find("Button (209,383,27,27) \"\" image=\"ic_advanced_album\""), std::string::npos)
                << dump();
        }
        tapCancel(*s);
        ASSERT_TRUE(waitUntil([&] { return composerClosed(); }));
    }
}

// On a tablet the chooser shows in a popover pointing at the album button's
// top edge, the composer staying on screen; the preview's hand-over closes it
// and the picture goes on to the privacy notice and the service.
TEST_F(MessageHostedPictureTest, OnATabletTheChooserIsAPopoverAndThePictureGoesOnWhenItCloses) {
    useTablet();
    auto s = open(MessageComposerArgs{MessageType::NewMessage});
    ASSERT_NE(s, nullptr);
    tapAndType(*s->textEditor(), "Look: ");
    KXPhotoPreviewController* preview =
        openPreview(*s, ZBConversationComposeController::kAlbumButtonTag, pictures.path());
    ASSERT_NE(preview, nullptr) << dump();
    // A popover is not a presented controller, which is why this test cannot use pick(), whose
    // wait is for the presented one to go.
    EXPECT_EQ(s->presentedViewController(), nullptr) << "the composer stays on screen";
    ASSERT_NE(s->imagePopover(), nullptr);
    const std::optional<ui::Rect> shown = popoverPanelInWindow(*s->imagePopover());
    ASSERT_TRUE(shown.has_value()) << dump();
    // The arrow points down, so the panel stands above the button.
    EXPECT_EQ(s->imagePopover()->popoverArrowDirection(), ui::ArrowDown);
    ui::View* album = s->view()->viewWithTag(ZBConversationComposeController::kAlbumButtonTag);
    ASSERT_NE(album, nullptr);
    // The panel's lower edge meets the button's upper edge. Both are taken in window coordinates,
    // with half a point allowed for rounding.
    EXPECT_NEAR(shown->maxY(), album->convertRectTo(album->bounds(), nullptr).minY(), 0.5);
    // The preview stands in the popover, its one road ("Upload") on its bar.
    const std::string tree = dump();
    const size_t panelAt = tree.find("PopoverPanel");
    ASSERT_NE(panelAt, std::string::npos) << tree;
    // The search starts at the panel, so an Upload drawn earlier in the tree does not count.
    EXPECT_NE(tree.find("\"Upload\"", panelAt), std::string::npos) << tree;

    tapUpload(*preview, true);
    // The notice can be answered properly once the chooser is closed and its panel has left the
    // tree, so the three are awaited together.
    ASSERT_TRUE(waitUntil([&] {
        return shownChooser(*s) == nullptr && topAlert() != nullptr && dump().find("PopoverPanel") == std::string::npos;
    })) << dump();
    EXPECT_EQ(topAlert()->tag(), compose::kHostedPrivacyAlertTag);
    pressAlertButton("I agree");
    // Not uploading is also true before the upload starts, so the tag in the body and the logged
    // upload are required with it.
    ASSERT_TRUE(waitUntil([&] { return !s->isUploading() && s->body().find("[/IMG]") != std::string::npos &&
                                       uploads().size() == 1; }))
        << dump();
    // The service makes the address from the upload's running number, so the expected tag is built
    // from the logged one.
    EXPECT_EQ(s->body(), "Look: [IMG]https://images.example.invalid/hosted/" + uploads()[0]["seq"].stringValue() +
                             ".jpg[/IMG]");
}

// Goes through the first picture with its consent, looks into the form that arrived, and then
// sends a second picture.
TEST_F(MessageHostedPictureTest, AgreeingUploadsThePictureAndItsAddressIsAppended) {
    auto s = writeAndPick();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    EXPECT_EQ(topAlert()->tag(), compose::kHostedPrivacyAlertTag);
    EXPECT_EQ(topAlert()->title(), "Privacy Notice");
    // The upload must wait for consent, so the service has nothing while the notice is up.
    EXPECT_TRUE(uploads().empty()) << "nothing goes before the answer";
    pressAlertButton("I agree");
    EXPECT_TRUE(core::Settings::shared().boolForKey(compose::kHostedPrivacyKey)) << "consent recorded";

    ASSERT_TRUE(waitUntil([&] { return !s->isUploading() && s->body().find("[/IMG]") != std::string::npos &&
                                       uploads().size() == 1; }))
        << dump();
    const core::Value e = uploads().front();
    const std::string tag = "[IMG]https://images.example.invalid/hosted/" + e["seq"].stringValue() + ".jpg[/IMG]";
    EXPECT_EQ(s->body(), "Look: " + tag);
    EXPECT_NE(dump().find(tag), std::string::npos) << dump();
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
    // Neither the flag nor the picture itself stays behind in the settings once the upload is
    // done.
    EXPECT_TRUE(core::Settings::shared().valueForKey("VTRS_attachedImage").isNull());

    // The same form as the post composer's, with the message composer's smaller picture.
    EXPECT_TRUE(e["defects"].empty()) << json::toJson(e["defects"]);
    std::vector<std::string> names;
    for (const auto& f : e["upload"]["fields"].items()) names.push_back(f[0].stringValue());
    // The order counts as well as the names. There is no auid, as in the form for a user without
    // an account id.
    EXPECT_EQ(names, (std::vector<std::string>{"device_id", "fid", "username", "app_id", "app_key", "uid"}));
    // A field is a pair of name and value, so this reads the value of the third one, username.
    EXPECT_EQ(e["upload"]["fields"][2][1], core::Value(crypto::base64Encode("hana")));
    const core::Value& file = e["upload"]["files"][0];
    EXPECT_EQ(file["filename"], core::Value("ImageUploadedByZubrik.jpg"));
    auto sent = crypto::base64Decode(file["data_b64"].stringValue());
    ASSERT_TRUE(sent.ok());
    // The picture must fit the message composer's limit, and the next check makes sure that it is
    // still a picture that can be read.
    EXPECT_LE(sent->size(), static_cast<size_t>(compose::kMessageHostedByteLimit));
    EXPECT_TRUE(gfx::Image::decode(*sent).ok());

    // Consent given: the next picture goes at once, its tag after the first.
    pick(*s);
    // The first tag is in the body already, so looking for one would succeed at once; two tags and
    // two uploads have to be counted.
    ASSERT_TRUE(waitUntil([&] { return !s->isUploading() && tagsIn(s->body()) == 2 && uploads().size() == 2; }))
        << dump();
    // Consent was recorded, so no second notice may be standing here.
    EXPECT_EQ(topAlert(), nullptr);
    const std::string second = "[IMG]https://images.example.invalid/hosted/" + uploads()[1]["seq"].stringValue() + ".jpg[/IMG]";
    EXPECT_EQ(s->body(), "Look: " + tag + second);
}

TEST_F(MessageHostedPictureTest, DecliningSendsNothingAndKeepsTheBody) {
    auto s = writeAndPick();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
    pressAlertButton("I don't agree");
    // Declining gives no event to wait for. The background work has to run out before an empty
    // upload list proves anything.
    ASSERT_TRUE(core::waitForIdle(10));
    EXPECT_FALSE(core::Settings::shared().boolForKey(compose::kHostedPrivacyKey)) << "no consent recorded";
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
    EXPECT_TRUE(core::Settings::shared().valueForKey("VTRS_attachedImage").isNull());
    EXPECT_FALSE(s->isUploading());
    EXPECT_TRUE(uploads().empty());
    // The text written before the picture was picked stays exactly as it was, its closing space
    // included.
    EXPECT_EQ(s->body(), "Look: ");
    EXPECT_EQ(dump().find("[IMG]"), std::string::npos);
}

// What the service may answer besides an address: a failure alert, the body unchanged.
TEST_F(MessageHostedPictureTest, ARefusalAFailureOrABadAddressLeavesTheBody) {
    struct Case {
        const char* name;
        core::Value behaviour;
        const char* message;
    };
    // The status 500 row carries a usable address on purpose: a failed status must count before
    // the answer's text is read.
    const Case cases[] = {
        {"refused", core::Value{{"raw", "Image is too large"}, {"content_type", "text/plain"}}, "Image is too large"},
        {"status 500", core::Value{{"raw", "OKAY: https://a.example/1.jpg"}, {"status", 500}, {"content_type", "text/plain"}},
         "Failed to connect image server, please retry later."},
        {"bracketed address", core::Value{{"raw", "OKAY: https://a.example/1.jpg[/IMG][URL]x"}, {"content_type", "text/plain"}},
         "The picture service answered an address that cannot be used."},
        {"not a web address", core::Value{{"raw", "OKAY: javascript:alert(1)"}, {"content_type", "text/plain"}},
         "The picture service answered an address that cannot be used."},
    };
    // Consent is given in advance, so the alert that each row waits for is the failure and not the
    // privacy notice.
    core::Settings::shared().set(compose::kHostedPrivacyKey, core::Value(true));
    auto s = open(MessageComposerArgs{MessageType::NewMessage});
    ASSERT_NE(s, nullptr);
    tapAndType(*s->textEditor(), "Look: ");
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.script("primary", "/app/upload.php", c.behaviour);
        pick(*s);
        ++sent;
        // Requiring the upload count shows that the picture reached the service and that the alert
        // is about its answer.
        ASSERT_TRUE(waitUntil([&] { return !s->isUploading() && topAlert() != nullptr && uploads().size() == sent; }))
            << dump();
        EXPECT_EQ(alertText(), std::string("Mobile Upload Failed|") + c.message);
        // An unchanged body also lets the next row start from the same text in the same composer.
        EXPECT_EQ(s->body(), "Look: ");
        EXPECT_FALSE(core::Settings::shared().boolForKey("VTRS_hasAttachedImage"));
        // The alert has to go before the next row, whose wait would otherwise find the old one.
        pressAlertButton("OK");
    }
}

}  // namespace
