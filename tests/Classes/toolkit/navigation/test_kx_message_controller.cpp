// The message composer: its rows per type, the send rule and what the
// delegate receives, typed recipients, cancelling with and without a
// question, drafts offered and saved, and its saved view state. Text is typed
// through the window's text input and keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "core/Settings.h"
#include "services/ZBCacheManager.h"
#include "shell/ToolkitHost.h"
#include "toolkit/navigation/KXMessageController.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Event.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"

namespace {

// Drives a message composer through a headless window and compares what it shows, stores and
// reports with what was typed. ComposerLog collects the delegate calls, while the fixture holds
// the cache, the draft store and the current forum that the host hands to composers. A typical
// test makes a composer, presents it, types into whatever has the focus and then triggers a bar
// button. Forum, flags and settings have to be in place before a composer is made, because a
// waiting draft is offered at creation, before the composer is presented.
struct ComposerLog : KXMessageControllerDelegate {
    std::vector<std::vector<KXMessageFieldPtr>> sent;
    int cancels = 0;
    int pickers = 0;
    int options = 0;
    void composeControllerDidSendFields(KXMessageController&, const std::vector<KXMessageFieldPtr>& f) override {
        sent.push_back(f);
    }
    void composeControllerWillCancel(KXMessageController&) override { ++cancels; }
    void composeControllerShowRecipientPicker(KXMessageController&) override { ++pickers; }
    void switchAdvancedOptionsStatus() override { ++options; }
};

// Reads the labels of the token cells in one row, in display order. A missing view or a row that
// is no picker also gives an empty list, so an empty result alone does not prove that the row
// exists.
std::vector<std::string> composerTokens(KXMessageController& c, int index) {
    std::vector<std::string> out;
    auto* picker = dynamic_cast<KXPickerTextField*>(c.viewForFieldAtIndex(index));
    if (!picker) return out;
    for (const auto& cell : picker->cellViews()) out.push_back(cell->label());
    return out;
}

// Cache, store and root screen are new for each test, but the settings are shared by the whole
// process. That is why draft flags and the cancel setting are cleared both before and after a
// test.
class KXMessageControllerTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto made = ZBCacheManager::create();
        // A fatal failure here only leaves SetUp; GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(made.ok()) << made.error().message;
        cache = std::move(made.value());
        // The store gets a plain pointer to the cache, so the cache has to stay alive for as long
        // as the store is used.
        store = std::make_shared<shell::ZBDraftCacheStore>(cache.get());
        KXHost::editHost([this](KXHost::Host& h) {
            // The closure reads the member when it is called, not now, so a later useForum()
            // changes the answer without setting the host again.
            h.newScreenForumURL = [this] { return forum; };
            h.draftStore = store;
        });
        useForum("http://compose-a.example/");
        clearFlags();
        // With the key absent the composer does ask before cancelling; the Discard and Save Draft
        // test relies on that default.
        core::Settings::shared().remove(KXMessageController::kCancelConfirmKey);
        root_ = std::make_shared<ui::ViewController>();
        ui::setRootViewController(window(), root_);
        log = std::make_shared<ComposerLog>();
        names = std::make_shared<KXListDataSource>();
        screen->runTurn();
    }
    void TearDown() override {
        clearFlags();
        core::Settings::shared().remove(KXMessageController::kCancelConfirmKey);
        root_.reset();
        ScreenTest::TearDown();
        // The host's closure captured this fixture and would point to a destroyed object in the
        // next test. Replacing the host comes before the store and the cache go, since the store
        // still points into the cache.
        KXHost::setHost({});
        store.reset();
        cache.reset();
    }
    // The forum the host reports as current (composers are made on the main thread).
    void useForum(const std::string& url) { forum = url; }
    // Removes the shared flag and, by prefix, the per-forum flags. Clearing only the shared one
    // would not be enough, because a forum's own flag is sufficient for an offer. Records in the
    // cache stay.
    void clearFlags() {
        core::Settings::shared().remove(kZBHasDraftKey);
        core::Settings::shared().removeKeysWithPrefix(std::string(kZBHasDraftKey) + ":");
    }
    // Makes a composer wired to the log and the empty name list. If a draft is waiting, its alert
    // is already up when this returns and has to be answered first.
    std::shared_ptr<KXMessageController> make(std::optional<int> type) {
        auto c = KXMessageController::create(type);
        c->setDelegate(log);
        c->setDataSource(names);
        return c;
    }
    // Shows the composer inside a navigation controller, without animation, and advances the
    // screen by half a second so that the appearance and the first focus are done before a test
    // types.
    void present(const std::shared_ptr<KXMessageController>& c) {
        auto nav = std::make_shared<ui::NavigationController>(c);
        root_->presentViewController(nav, false);
        screen->advance(0.5);
    }
    bool presented() const { return root_->presentedViewController() != nullptr; }
    // Sends one character at a time with a turn after each, so the composer reacts to every
    // keystroke as it would to a keyboard. The text goes to whatever has the focus. It is cut by
    // bytes, so it has to be plain ASCII, and an empty string sends nothing. A failed ASSERT
    // leaves this helper, not the calling test.
    void type(const std::string& s) {
        for (char c : s) {
            ASSERT_TRUE(screen->text(std::string(1, c)));
            screen->runTurn();
        }
    }
    void pressReturn() {
        screen->key(ui::key::Return);
        screen->runTurn();
    }
    // Requires that the button exists: an unknown type has no right button, and the advanced
    // options mode has no left one.
    static ui::BarButtonItem& sendButton(KXMessageController& c) { return *c.navigationItem().rightBarButtonItem(); }
    static ui::BarButtonItem& cancelButton(KXMessageController& c) { return *c.navigationItem().leftBarButtonItem(); }
    // Saves a draft for the current forum as a composer leaving would.
    void storeDraft(const std::string& body, std::vector<std::string> receivers, std::string subject) {
        // The two flags are "modified" and "discard". True and false, together with a non-empty
        // body, is the combination that writes the record and raises the draft flags.
        KXMessageDraft(forum, store).save(true, false, {body, std::move(receivers), std::move(subject)});
    }
    // Looks at the shared flag only; a forum's own flag may still be set when this is false.
    bool draftWaiting() const { return core::Settings::shared().boolForKey(kZBHasDraftKey); }

    // Declared ahead of the store that points to it, so member destruction would also remove the
    // store first.
    std::unique_ptr<ZBCacheManager> cache;
    std::shared_ptr<shell::ZBDraftCacheStore> store;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ComposerLog> log;
    // Holds no items. Typed names still become tokens, so a recipient needs no match in the
    // source.
    std::shared_ptr<KXListDataSource> names;
    // Read by the host's closure each time the current forum is asked for.
    std::string forum;
};

TEST_F(KXMessageControllerTest, EachTypeHasItsRowsTitleAndSendButton) {
    struct Case {
        std::optional<int> type;
        std::vector<std::string> rows;
        std::string title;
        std::string send;  // empty: no send button
        bool body;
    };
    // Type 42 is a number the composer has no rows for: no title and no send button, yet still a
    // body editor. Leaving the type out gives the same result as type 4.
    const Case cases[] = {
        {0, {"To:", "Subject:"}, "New Conversation", "Send", true},
        {1, {}, "Reply", "Reply", true},
        {2, {}, "Reply", "Reply", true},
        {3, {"To:"}, "Invite", "Send", false},
        {4, {"To:", "Subject:"}, "New Message", "Send", true},
        {5, {"To:"}, "Reply", "Reply", true},
        {6, {"To:"}, "Reply", "Reply", true},
        {7, {"To:"}, "Forward", "Forward", true},
        {8, {}, "Report", "Report", true},
        {42, {}, "", "", true},
        {std::nullopt, {"To:", "Subject:"}, "New Message", "Send", true},
    };
    for (const Case& c : cases) {
        auto composer = make(c.type);
        std::vector<std::string> rows;
        for (const auto& f : composer->fields()) rows.push_back(f->title());
        const std::string label = c.type ? std::to_string(*c.type) : "default";
        EXPECT_EQ(rows, c.rows) << label;
        EXPECT_EQ(composer->title(), c.title) << label;
        auto send = composer->navigationItem().rightBarButtonItem();
        // A missing button is compared as an empty string, which is how the row for type 42
        // passes.
        EXPECT_EQ(send ? send->title() : "", c.send) << label;
        if (send) {
            EXPECT_FALSE(send->isEnabled()) << label << ": Send starts disabled";
        }
        EXPECT_EQ(cancelButton(*composer).title(), "Cancel");
        (void)composer->view();
        // These composers are never presented, so the view is asked for just above; only then are
        // the editor and the row views looked at.
        EXPECT_EQ(composer->textEditor() != nullptr, c.body) << label;
        EXPECT_EQ(composer->fieldViews().size(), c.rows.size()) << label;
        // The types with two rows are 0, 4 and the default. In them the recipient is required and
        // the subject is optional.
        if (c.rows.size() == 2) {
            EXPECT_TRUE(composer->fields()[0]->required());
            EXPECT_FALSE(composer->fields()[1]->required());
        }
    }
}

TEST_F(KXMessageControllerTest, TypedRecipientSubjectAndBodyEnableSendAndReachTheDelegate) {
    auto composer = make(4);
    present(composer);
    auto* to = dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0));
    auto* subject = composer->subjectField();
    ASSERT_TRUE(to && subject);
    EXPECT_TRUE(to->isFirstResponder()) << "the first empty row takes the focus";
    EXPECT_FALSE(sendButton(*composer).isEnabled());

    // The spaces around the name are typed on purpose; the token has to come out as "ann".
    type(" ann ");
    pressReturn();
    EXPECT_EQ(composerTokens(*composer, 0), (std::vector<std::string>{"ann"})) << "the trimmed name becomes a token";
    EXPECT_TRUE(to->isFirstResponder());
    type("bob");
    // The first Return turns "bob" into a token and leaves the focus in the row. The second finds
    // the row empty and moves on to the subject.
    pressReturn();
    pressReturn();
    EXPECT_EQ(composerTokens(*composer, 0), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_TRUE(subject->isFirstResponder()) << "return in the empty row moves on";
    EXPECT_FALSE(composer->isModified()) << "tokens do not modify the message";

    type("Plans");
    screen->runTurn();
    EXPECT_EQ(composer->title(), "Plans") << "the title follows the subject";
    EXPECT_TRUE(composer->isModified());
    EXPECT_FALSE(sendButton(*composer).isEnabled()) << "no body yet";
    // Return in the subject row moves the focus into the body editor, so the next text lands
    // there.
    pressReturn();
    EXPECT_TRUE(composer->textEditor()->textField()->isFirstResponder());
    type("See you");
    EXPECT_TRUE(sendButton(*composer).isEnabled());

    sendButton(*composer).trigger();
    ASSERT_EQ(log->sent.size(), 1u);
    const auto& fields = log->sent[0];
    // The composer shows two rows but sends three fields: recipients, subject and then the body,
    // which is appended as a field of its own.
    ASSERT_EQ(fields.size(), 3u);
    auto* recipients = dynamic_cast<KXMessageRecipientField*>(fields[0].get());
    ASSERT_TRUE(recipients);
    ASSERT_EQ(recipients->recipients().size(), 2u);
    EXPECT_EQ(recipients->recipients()[1].itemAs<KXTableTextItem>()->text(), std::optional<std::string>("bob"));
    auto* subjectSent = dynamic_cast<KXMessageSubjectField*>(fields[1].get());
    ASSERT_TRUE(subjectSent);
    EXPECT_EQ(subjectSent->text(), "Plans");
    auto* bodySent = dynamic_cast<KXMessageTextField*>(fields[2].get());
    ASSERT_TRUE(bodySent);
    EXPECT_EQ(bodySent->title(), "");
    // The body field is not marked as required although Send stayed disabled without a body. The
    // body rule therefore does not come from required(), and a change to that flag would not
    // replace it.
    EXPECT_FALSE(bodySent->required());
    EXPECT_EQ(bodySent->text(), "See you");
    // Sending puts up the overlay and leaves the composer on screen; hiding the overlay and
    // dismissing are left to the delegate.
    ASSERT_TRUE(composer->activityView());
    EXPECT_EQ(composer->activityView()->text(), "Sending...");
    EXPECT_FALSE(sendButton(*composer).isEnabled()) << "disabled under the overlay";
    EXPECT_TRUE(presented()) << "the delegate dismisses, not the composer";
}

TEST_F(KXMessageControllerTest, RepliesAndReportsNeedOnlyABody) {
    // The three types run one after another in the same window, so each composer is dismissed
    // before the next is presented.
    for (int kind : {1, 2, 8}) {
        auto composer = make(kind);
        present(composer);
        EXPECT_TRUE(composer->fieldViews().empty());
        EXPECT_TRUE(composer->textEditor()->textField()->isFirstResponder()) << kind;
        EXPECT_FALSE(sendButton(*composer).isEnabled()) << kind;
        type("x");
        EXPECT_TRUE(sendButton(*composer).isEnabled()) << kind;
        // One Backspace removes the single "x". Send has to go back to disabled, which shows that
        // the rule is applied on every change and not just on the first.
        screen->key(ui::key::Backspace);
        screen->runTurn();
        EXPECT_FALSE(sendButton(*composer).isEnabled()) << kind << ": emptied again";
        // The body is empty again at this point, so leaving raises no draft flag and the next
        // composer starts without an offer.
        root_->dismissViewController(false);
        screen->advance(0.5);
    }
}

// There is no editor to wait for, so a single token is enough to enable Send.
TEST_F(KXMessageControllerTest, AnInviteHasNoBodyAndDependsOnTheRecipientsAlone) {
    auto composer = make(3);
    present(composer);
    EXPECT_EQ(composer->textEditor(), nullptr);
    auto* to = dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0));
    ASSERT_TRUE(to);
    EXPECT_TRUE(to->isFirstResponder());
    EXPECT_FALSE(sendButton(*composer).isEnabled());
    type("carol");
    pressReturn();
    EXPECT_TRUE(sendButton(*composer).isEnabled());
    screen->key(ui::key::Backspace);
    screen->key(ui::key::Backspace);
    screen->runTurn();
    EXPECT_TRUE(composerTokens(*composer, 0).empty());
    EXPECT_FALSE(sendButton(*composer).isEnabled()) << "removing the token disables Send";
}

TEST_F(KXMessageControllerTest, CancelAsksOnlyWhenSomethingModifiedWasEntered) {
    // Both conditions are needed for the question: the setting has to be on and the message has to
    // be modified.
    struct Case {
        bool confirmSetting;
        std::string body;
        bool asks;
    };
    const Case cases[] = {
        {true, "", false},
        {true, "Hello", true},
        {false, "Hello", false},
    };
    for (const Case& c : cases) {
        clearFlags();  // no draft offer in the way
        core::Settings::shared().set(KXMessageController::kCancelConfirmKey, core::Value(c.confirmSetting));
        auto composer = make(1);
        present(composer);
        // For the first case this types nothing, so the composer stays unmodified and leaves
        // without a question even though the setting is on.
        type(c.body);
        cancelButton(*composer).trigger();
        screen->advance(0.6);
        EXPECT_EQ(composer->shownAlert() != nullptr, c.asks) << c.body << c.confirmSetting;
        EXPECT_EQ(presented(), c.asks) << c.body << c.confirmSetting;
        if (c.asks) {
            EXPECT_EQ(composer->shownAlert()->message(), "Are you sure you want to cancel?");
            window().answerTopAlert(0);  // No
            screen->advance(0.6);
            EXPECT_TRUE(presented()) << "No keeps the composer open";
            // The composer is taken away from outside, past its Cancel button, so this exit does
            // not count as a cancel in the log.
            root_->dismissViewController(false);
            screen->advance(0.5);
        }
    }
    // The first and third cases leave at once and report one cancel each. The second is answered
    // with No and then dismissed by the root screen, which adds none, so the total is 2.
    EXPECT_EQ(log->cancels, 2);
    EXPECT_TRUE(draftWaiting()) << "a modified body leaving without a question is saved";
}

TEST_F(KXMessageControllerTest, DiscardAndSaveDraftDecideTheDraft) {
    struct Case {
        int button;  // 1 Discard, 2 Save Draft
        bool waiting;
    };
    // Discard runs first and Save Draft second, because the record read after the loop has to be
    // the one the second case wrote.
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        storeDraft("older", {}, "");  // a draft already waiting
        auto composer = make(5);
        // The stored draft is offered as soon as the composer is made. It is declined here so that
        // the next alert on top is the one Cancel raises.
        window().answerTopAlert(0);   // not restored
        screen->runTurn();
        present(composer);
        type("dave");
        // The first Return makes the token, the second leaves the empty row. Type 5 has no
        // subject, so the focus goes straight to the body.
        pressReturn();
        pressReturn();
        type("Draft body");
        cancelButton(*composer).trigger();
        screen->advance(0.6);
        ASSERT_TRUE(composer->shownAlert());
        window().answerTopAlert(c.button);
        screen->advance(1.0);
        EXPECT_FALSE(presented());
        EXPECT_EQ(draftWaiting(), c.waiting) << c.button;
        // The log lives across both cases: one cancel after Discard, two after Save Draft, so both
        // answers report the cancel.
        EXPECT_EQ(log->cancels, c.button == 1 ? 1 : 2);
    }
    // Reads the cache directly instead of going through a composer, so the stored keys themselves
    // are checked. The new text has replaced "older".
    core::Value record = cache->loadDraft(forum);
    EXPECT_EQ(record["body"].stringValue(), "Draft body");
    ASSERT_TRUE(record["receiver"].isArray());
    EXPECT_EQ(record["receiver"].items().size(), 1u);
    EXPECT_EQ(record["receiver"].items()[0].stringValue(), "dave");
}

TEST_F(KXMessageControllerTest, AWaitingDraftIsOfferedAndRestoredOnYes) {
    storeDraft("Body from before", {"erin", "frank", "erin"}, "Old subject");
    auto composer = make(4);
    // The composer has not been presented yet; the offer is raised while it is being made.
    ASSERT_TRUE(composer->shownAlert());
    EXPECT_EQ(composer->shownAlert()->title(), "Draft");
    window().answerTopAlert(1);  // Yes
    screen->runTurn();
    EXPECT_FALSE(draftWaiting()) << "answering loads the draft";
    // The stored list names "erin" twice, but a recipient row takes a name once and keeps the
    // order in which the names first appear.
    EXPECT_EQ(composerTokens(*composer, 0), (std::vector<std::string>{"erin", "frank"})) << "a repeated name once";
    EXPECT_EQ(composer->subject(), std::optional<std::string>("Old subject"));
    EXPECT_EQ(composer->body(), "Body from before");

    auto second = make(4);
    EXPECT_EQ(second->shownAlert(), nullptr) << "nothing waiting after the answer";
}

TEST_F(KXMessageControllerTest, TheFlagIsSharedAndEachForumRestoresItsOwnRecord) {
    storeDraft("A's draft", {}, "A subject");
    // The forum changes after the draft was saved and before the composer is made, so this
    // composer belongs to B while the flag was raised for A.
    useForum("http://compose-b.example/");
    auto inB = make(4);
    ASSERT_TRUE(inB->shownAlert()) << "the flag is one for all forums";
    window().answerTopAlert(1);
    screen->runTurn();
    EXPECT_EQ(inB->body(), "") << "forum B has no record";
    // The subject is an empty string and not an absent value, because the row exists and simply
    // has no text.
    EXPECT_EQ(inB->subject(), std::optional<std::string>(""));
    EXPECT_TRUE(composerTokens(*inB, 0).empty());
}

TEST_F(KXMessageControllerTest, AfterSendLeavingClearsTheFlag) {
    auto composer = make(1);
    present(composer);
    type("Sent text");
    // Raised by hand after the composer was made, so no offer appears. The flag is down at the end
    // only if leaving after a send clears it.
    storeDraft("another composer's draft", {}, "");
    ASSERT_TRUE(draftWaiting());
    sendButton(*composer).trigger();
    // Plays the part of the delegate after a successful send: hide the overlay, then dismiss.
    composer->showActivityView(false);
    root_->dismissViewController(false);
    screen->advance(0.5);
    // Leaving after a send is treated like discarding, so even a flag raised by somebody else goes
    // down.
    EXPECT_FALSE(draftWaiting());
}

TEST_F(KXMessageControllerTest, CancelAfterAFailedSendKeepsTheText) {
    clearFlags();
    // With the question switched off, Cancel leaves at once and the draft is decided without an
    // alert.
    core::Settings::shared().set(KXMessageController::kCancelConfirmKey, core::Value(false));
    auto composer = make(1);
    present(composer);
    type("Text the forum refused");
    sendButton(*composer).trigger();
    composer->showActivityView(false);  // the delegate's failure path
    // Cancel makes the difference. In the test above the same send and hidden overlay are followed
    // by a plain dismissal and the flag is cleared; pressing Cancel after them has to keep the
    // text instead.
    cancelButton(*composer).trigger();
    screen->advance(0.6);
    EXPECT_FALSE(presented());
    EXPECT_TRUE(draftWaiting()) << "the unsent text is saved as a draft";
    EXPECT_EQ(cache->loadDraft(forum)["body"].stringValue(), "Text the forum refused");
}

TEST_F(KXMessageControllerTest, OverlaysShowOnceAndHidingEnablesSend) {
    auto composer = make(1);
    present(composer);
    type("x");
    composer->showLoadingActivityView(true);
    // Kept as a pointer so that the next request can be compared with it: the same object has to
    // stay in place.
    KXActivityLabel* first = composer->activityView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), "Loading...");
    EXPECT_DOUBLE_EQ(first->height(), std::round(composer->scrollView()->height()));
    composer->showUploadingImageActivityView(true);
    EXPECT_EQ(composer->activityView(), first) << "one overlay at a time";
    EXPECT_FALSE(sendButton(*composer).isEnabled());
    // The overlay was put up by the loading call and is taken down by the uploading one. Hiding
    // works on the one overlay there is, whichever call made it.
    composer->showUploadingImageActivityView(false);
    EXPECT_EQ(composer->activityView(), nullptr);
    EXPECT_TRUE(sendButton(*composer).isEnabled());
}

TEST_F(KXMessageControllerTest, RowsStackAndTheBodyGrowsTheContent) {
    auto composer = make(4);
    present(composer);
    ui::ScrollView& scroll = *composer->scrollView();
    double y = 0;
    for (const auto& v : scroll.subviews()) {
        // The running sum stays unrounded and only the position is rounded. Adding up rounded
        // heights could drift away from the real positions.
        EXPECT_DOUBLE_EQ(v->top(), std::round(y));
        y += v->height();
    }
    EXPECT_DOUBLE_EQ(scroll.contentSize().height, y);
    EXPECT_EQ(scroll.subviews().size(), 5u) << "two rows, two separators, the body";

    const double before = scroll.contentSize().height;
    const double editorBefore = composer->textEditor()->height();
    // Presenting put the focus into the recipient row, so it has to be moved or the lines would
    // become recipients.
    composer->setEditorFirstResponder();
    screen->runTurn();
    // Ten lines are enough to outgrow the editor's starting height, so a real change of height is
    // measured below.
    for (int i = 0; i < 10; ++i) {
        type("line");
        pressReturn();
    }
    screen->runTurn();
    EXPECT_GT(composer->textEditor()->height(), editorBefore);
    EXPECT_DOUBLE_EQ(scroll.contentSize().height - before, composer->textEditor()->height() - editorBefore)
        << "the composer restacks by the editor's growth";
    // The subviews are row, separator, row, separator, body, so index 3 is the separator right
    // above the editor.
    EXPECT_DOUBLE_EQ(composer->textEditor()->top(), scroll.subviews()[3]->bottom());
}

TEST_F(KXMessageControllerTest, SavedViewStateComesBack) {
    auto composer = make(4);
    present(composer);
    type("gina");
    pressReturn();
    type("hal");  // typed, not yet a token
    // Subject and body are set through the composer and not typed, so the focus stays in the
    // recipient row.
    composer->setSubject("Subject line");
    composer->setBody("Body line");
    core::Value state = core::Value::dict();
    // The state is filled although the result is false; the result only says whether the history
    // may keep the screen.
    EXPECT_FALSE(composer->persistView(state)) << "the history never keeps a composer";
    // Index 0 is the recipient row, which still has the focus.
    EXPECT_EQ(state["firstResponder"].integerValue(), 0);
    EXPECT_TRUE(state["__important__"].boolValue());

    auto again = make(4);
    present(again);
    again->restoreView(state);
    // Finished tokens and half-typed text are saved separately: "gina" returns as a token, while
    // "hal" is still plain text in the row.
    EXPECT_EQ(composerTokens(*again, 0), (std::vector<std::string>{"gina"}));
    auto* to = dynamic_cast<KXPickerTextField*>(again->viewForFieldAtIndex(0));
    EXPECT_EQ(to->text(), "hal");
    EXPECT_EQ(again->subject(), std::optional<std::string>("Subject line"));
    EXPECT_EQ(again->body(), "Body line");
    EXPECT_TRUE(to->isFirstResponder());
}

TEST_F(KXMessageControllerTest, RecipientPickerButtonAndAdvancedOptionsReachTheDelegate) {
    auto composer = make(4);
    composer->setShowsRecipientPicker(true);
    present(composer);
    auto* to = dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0));
    ASSERT_TRUE(to && to->rightView());
    EXPECT_FALSE(composer->subjectField()->rightView()) << "only recipient rows get the button";
    ui::Rect button = to->rightView()->frame();
    // The button is a 38 by 38 square in the lower right corner of the row. In a row 320 wide and
    // 44 high it would start at 282, 6.
    EXPECT_EQ(button, ui::Rect(to->width() - 38, to->height() - 38, 38, 38));
    // The button's frame is in the row's coordinates, while the tap needs those of the window,
    // hence the conversion with no target view.
    screen->tap(to->convertPointTo(ui::Point(button.midX(), button.midY()), nullptr));
    screen->advance(0.3);
    EXPECT_EQ(log->pickers, 1);

    composer->setTitleAndBottons(true);
    EXPECT_EQ(composer->title(), "Advanced Options");
    EXPECT_EQ(composer->navigationItem().leftBarButtonItem(), nullptr);
    // In this mode the right button reports the options switch and must not send, which the empty
    // list of sent messages confirms.
    sendButton(*composer).trigger();  // now "Close"
    EXPECT_EQ(log->options, 1);
    EXPECT_TRUE(log->sent.empty());
    composer->setTitleAndBottons(false);
    EXPECT_EQ(composer->title(), "New Message");
    EXPECT_EQ(sendButton(*composer).title(), "Send");
}

TEST_F(KXMessageControllerTest, InitialRecipientsArriveOnceWhenTheScreenAppears) {
    // Made directly and not through make(), so this composer has no delegate. The second "lee"
    // checks that initial recipients are also taken once.
    auto composer = KXMessageController::createWithRecipients(
        {KXObject(KXTableTextItem::itemWithText("lee")), KXObject(KXTableTextItem::itemWithText("lee")),
         KXObject(KXTableTextItem::itemWithText("max"))});
    composer->setDataSource(names);
    present(composer);
    EXPECT_EQ(composerTokens(*composer, 0), (std::vector<std::string>{"lee", "max"}));
    EXPECT_TRUE(composer->subjectField()->isFirstResponder()) << "the first row without a value takes the focus";
}

TEST_F(KXMessageControllerTest, TypedTextBecomesATokenWhenTheRecipientRowIsLeft) {
    auto composer = make(4);
    present(composer);
    type("nora");
    // Moving the focus is what turns the text into a token here; Return is not pressed.
    composer->subjectField()->becomeFirstResponder();
    screen->runTurn();
    EXPECT_EQ(composerTokens(*composer, 0), (std::vector<std::string>{"nora"}));
    EXPECT_FALSE(dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0))->hasText());
    // Entered again, the row adds nothing twice.
    composer->viewForFieldAtIndex(0)->becomeFirstResponder();
    screen->runTurn();
    EXPECT_EQ(composerTokens(*composer, 0), (std::vector<std::string>{"nora"}));
    EXPECT_FALSE(dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0))->hasText());
}

TEST_F(KXMessageControllerTest, AFieldWithoutAViewHasNoRowButKeepsItsPlaceInTheSavedState) {
    auto composer = make(4);
    // A plain KXMessageField has no view, so three fields give two rows and the two ways of
    // counting differ from here on.
    composer->setFields({std::make_shared<KXMessageField>("Note:", false),
                         std::make_shared<KXMessageRecipientField>("To:", true),
                         std::make_shared<KXMessageSubjectField>("Subject:", false)});
    present(composer);
    ASSERT_EQ(composer->fieldViews().size(), 2u);
    // The index counts rows, not fields. Index 0 is therefore the "To:" row, although "To:" is the
    // second field.
    composer->addRecipientForFieldAtIndex(KXObject(KXTableTextItem::itemWithText("olga")), 0);
    composer->setSubject("About");
    composer->setBody("Text");
    core::Value state = core::Value::dict();
    (void)composer->persistView(state);
    // The saved list counts fields: the one without a view keeps an empty entry at 0, which leaves
    // the subject at 2. Dropping that entry would shift the later values on restore.
    ASSERT_EQ(state["fields"].items().size(), 3u);
    EXPECT_EQ(state["fields"].items()[0].stringValue(), "");
    EXPECT_EQ(state["fields"].items()[2].stringValue(), "About");

    composer->send();
    ASSERT_EQ(log->sent.size(), 1u);
    // Sent fields use the same places as the field list, so the recipients are at 1 and the
    // subject is at 2.
    auto* to = dynamic_cast<KXMessageRecipientField*>(log->sent[0][1].get());
    ASSERT_TRUE(to);
    EXPECT_EQ(to->recipients().size(), 1u);
    EXPECT_EQ(dynamic_cast<KXMessageTextField*>(log->sent[0][2].get())->text(), "About");
}

TEST_F(KXMessageControllerTest, ARecipientRowGrowingPushesTheRowsBelowDown) {
    auto composer = make(4);
    present(composer);
    auto* to = dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0));
    ui::View* subject = composer->viewForFieldAtIndex(1);
    const double oneLine = to->height();
    EXPECT_DOUBLE_EQ(subject->top(), to->bottom() + 1) << "the separator lies between the rows";
    int n = 0;
    // True once the last token lies lower than the first. The check for no tokens comes first
    // because back() and [0] need at least one.
    auto wrapped = [&] { return !to->cellViews().empty() && to->cellViews().back()->top() > to->cellViews()[0]->top(); };
    // The limit of 30 names ends the loop if the row never wraps, and the assertion after it then
    // reports that.
    while (!wrapped() && n < 30) {
        type("person" + std::to_string(n++));
        pressReturn();
    }
    ASSERT_TRUE(wrapped());
    EXPECT_GE(to->lineCount(), 2);
    EXPECT_DOUBLE_EQ(to->height(), std::round(to->heightWithLines(to->lineCount())));
    EXPECT_GT(to->height(), oneLine);
    EXPECT_DOUBLE_EQ(subject->top(), to->bottom() + 1) << "the rows below move down by the growth";
    EXPECT_GE(to->cellViews().front()->left(), to->leftView()->width() + 12) << "tokens start after the title";

    while (!to->cellViews().empty()) {
        screen->key(ui::key::Backspace);
        screen->runTurn();
    }
    // A row without tokens still counts as one line, so its height cannot fall below the starting
    // one.
    EXPECT_EQ(to->lineCount(), 1);
    EXPECT_DOUBLE_EQ(to->height(), oneLine) << "the row shrinks back with its tokens gone";
    EXPECT_DOUBLE_EQ(subject->top(), to->bottom() + 1);
    EXPECT_EQ(to->text(), "");
}

TEST(KXMessageFieldTest, RecipientRowsSaveArchivableTokensInOrder) {
    backend::HeadlessOptions o;
    o.statusBarHidden = true;
    // There is no fixture here, so the test brings its own headless screen. It is declared before
    // the views and therefore outlives them.
    backend::HeadlessScreen screen(o);
    KXMessageRecipientField field("To:", true);
    auto names = std::make_shared<KXListDataSource>();
    auto picker = ui::View::make<KXPickerTextField>(ui::Rect(0, 0, 320, 40));
    picker->setDataSource(names);
    struct Case {
        std::vector<KXObject> tokens;
        std::string typed;
        std::vector<std::string> restored;
    };
    // Table items can be archived and come back as tokens. Plain strings cannot, so the second
    // case restores no token and only the typed "kim".
    const Case cases[] = {
        {{KXObject(KXTableTextItem::itemWithText("ivy")), KXObject(KXTableTextItem::itemWithText("jo"))}, "",
         {"ivy", "jo"}},
        {{KXObject("plain"), KXObject("values")}, "kim", {}},
    };
    for (const Case& c : cases) {
        picker->removeAllCells();
        picker->setText(" ");
        for (const KXObject& t : c.tokens) picker->addCellWithObject(t);
        if (!c.typed.empty()) picker->setText(c.typed);
        core::Value saved = field.persistField(*picker);
        // The entry is an array even when no token could be archived.
        ASSERT_TRUE(saved["cells"].isArray());

        auto other = ui::View::make<KXPickerTextField>(ui::Rect(0, 0, 320, 40));
        other->setDataSource(names);
        // Put in beforehand to show that restoring replaces the tokens instead of adding to them;
        // its label is in neither expected list.
        other->addCellWithObject(KXObject(KXTableTextItem::itemWithText("replaced")));
        field.restoreField(*other, saved);
        std::vector<std::string> labels;
        for (const auto& cell : other->cellViews()) labels.push_back(cell->label());
        EXPECT_EQ(labels, c.restored);
        // Asked through hasText(), so a row without typed text counts as empty whatever text()
        // holds.
        EXPECT_EQ(other->hasText() ? other->text() : "", c.typed);
    }
    // The parentheses are empty because saving and restoring work on the rows passed in and put no
    // recipients into the field itself.
    EXPECT_EQ(field.description(), "To: ()");
}

}  // namespace
