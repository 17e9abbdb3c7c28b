/*
 * Runs the composer for conversation messages, from its preset fields to the forum's answer.
 * Opening arguments become a composer in create(), loadView adds the strip and the options table
 * where the message type has them, and viewDidAppear fills the fields and fetches a quote. A send
 * resolves the recipients, adds the signature, builds a request and passes it to callForum, the
 * same road the quote takes. The flags isLoading_, isSending_ and isUploading_ go with
 * setControlsEnabled, so the controls stay off while work runs. A refused or failed send leaves
 * the text in place.
 */
#include "compose/ZBConversationComposeController.h"

#include "compose/ComposeStyles.h"
#include "compose/ComposerLayout.h"
#include "compose/HostedUpload.h"
#include "compose/LinkPrompt.h"
#include "compose/ZBConversationDatasource.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/Records.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/Screens.h"
#include "shell/SendFailure.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "toolkit/navigation/KXTableItem.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace compose {

namespace {

std::string say(const char* english) { return NSStringZubrik::ZBdisplayInEnglish(english); }

std::string textOf(const core::Value& v) { return v.isNull() ? std::string() : v.stringValue(); }

// The text a token of the "To:" row stands for.
std::string tokenText(const KXObject& token) {
    // An item without a text, or a token that is neither an item nor a string, gives an empty
    // text, which recipientNames skips.
    if (auto item = token.itemAs<KXTableTextItem>()) return item->text().value_or("");
    return token.value().isString() ? token.value().stringValue() : std::string();
}

// Lies under everything in the composer's view, at its full size, and tells
// the composer when that size changes (the toolkit's view does not).
class MessageComposerResizeWatcher : public ui::View {
public:
    explicit MessageComposerResizeWatcher(std::function<void()> resized) : resized_(std::move(resized)) {
        setAutoresizingMask(ui::FlexibleSize);
        setUserInteractionEnabled(false);
        setBackgroundColor(ui::Color::clear());
    }
    void layoutSubviews() override {
        if (resized_) resized_();
    }

private:
    std::function<void()> resized_;
};

struct InsertRow {
    const char* text;
    const char* prompt;
    const char* format;
};
// The row number in the options table indexes this list, so its order is the order on screen. The
// link takes the place of %@: "abc" in the second row gives "[IMG]abc[/IMG]".
const InsertRow kInsertRows[] = {
    {"URL Link", "Insert Link", "[URL]%@[/URL]"},
    {"Image Link", "Insert Image Link", "[IMG]%@[/IMG]"},
};

}  // namespace

core::Value MessageComposerArgs::toValue() const {
    std::vector<core::Value> names;
    for (const std::string& n : recipients) names.emplace_back(n);
    // These keys are read back by fromValue, so a key changed here has to change there too. The
    // user id list goes out as an array even when it was never set, so a reader need not test its
    // kind.
    return core::Value{{"MCType", core::Value(static_cast<int>(type))},
                       {"conversationID", core::Value(conversationID)},
                       {"messageID", core::Value(messageID)},
                       {"messageTitle", core::Value(messageTitle)},
                       {"messageBody", core::Value(messageBody)},
                       {"recipients", core::Value(std::move(names))},
                       {"nextMsgPosition", core::Value(nextMsgPosition)},
                       {"recipientsUserIdArray",
                        recipientsUserIdArray.isArray() ? recipientsUserIdArray : core::Value::array()}};
}

// Tolerates incomplete arguments: an MCType that names no type opens a new message, null texts
// become empty, and blank recipient names are dropped, so ["ann", ""] yields one recipient.
MessageComposerArgs MessageComposerArgs::fromValue(const core::Value& args) {
    MessageComposerArgs a;
    a.type = messageTypeOf(args["MCType"].integerValue()).value_or(MessageType::NewMessage);
    a.conversationID = textOf(args["conversationID"]);
    a.messageID = textOf(args["messageID"]);
    a.messageTitle = textOf(args["messageTitle"]);
    a.messageBody = textOf(args["messageBody"]);
    if (args["recipients"].isArray())
        for (const core::Value& n : args["recipients"].items())
            if (!textOf(n).empty()) a.recipients.push_back(textOf(n));
    a.nextMsgPosition = args["nextMsgPosition"].integerValue();
    a.recipientsUserIdArray = args["recipientsUserIdArray"].isArray() ? args["recipientsUserIdArray"] : core::Value::array();
    return a;
}

ZBConversationComposeController::ZBConversationComposeController(MessageType type)
    : KXMessageController(static_cast<int>(type)), forum_(shell::forumForNewScreen()), mcType_(type) {
    args_.type = type;
}

ZBConversationComposeController::~ZBConversationComposeController() {
    // The strip's shadows leave the view with the composer.
    strip_.removeShadows();
    // The table is held by a shared pointer and may outlive the composer, so it is detached from
    // its data source and delegate first.
    if (optionsTable_) {
        optionsTable_->setDataSource({});
        optionsTable_->setDelegate({});
    }
}

std::shared_ptr<ZBConversationComposeController> ZBConversationComposeController::create(
    const MessageComposerArgs& args) {
    // The rest of the setup cannot move into the constructor, because the delegate link needs a
    // shared pointer to the finished object. That link is weak, so the composer does not keep
    // itself alive.
    auto composer = KXMessageController::create<ZBConversationComposeController>(args.type);
    composer->args_ = args;
    composer->suggestions_ = std::make_shared<ZBConversationDatasource>(composer->forumURL());
    composer->setDataSource(composer->suggestions_);
    composer->setDelegate(std::weak_ptr<KXMessageControllerDelegate>(composer));
    return composer;
}

std::shared_ptr<ZBConversationComposeController> ZBConversationComposeController::me() {
    return std::static_pointer_cast<ZBConversationComposeController>(shared_from_this());
}

std::string ZBConversationComposeController::forumURL() const { return forum_.url; }

// ---- views ---------------------------------------------------------------------------

void ZBConversationComposeController::loadView() {
    KXMessageController::loadView();
    std::weak_ptr<ZBConversationComposeController> weak = me();
    // An on-screen keyboard: the strip stands on its top edge and the field
    // area ends above it.
    keyboard_.start(
        [weak]() -> ui::Window* {
            auto s = weak.lock();
            return s && s->isViewLoaded() ? s->view()->window() : nullptr;
        },
        [weak] {
            auto s = weak.lock();
            if (!s) return;
            // Runs whenever the keyboard reports a change. A keyboard 200 high takes 226 off the
            // field area, and a hidden one gives the whole height back.
            s->adjustScrollViewHeight(s->keyboard_.isShown() ? s->keyboard_.height() + 26 : 0);
            s->viewResized();
        });
    const MessageTypeRules& rules = messageTypeRules(mcType_);
    // Types without options stop here, with keyboard tracking already started. Their strip button
    // and options table stay null, which is why the methods that use these test them first.
    if (!rules.hasOptions) return;
    auto watcher = std::make_shared<MessageComposerResizeWatcher>([weak] {
        if (auto s = weak.lock()) s->viewResized();
    });
    watcher->setFrame(view()->bounds());
    // Index 0 puts the watcher beneath the other views, and as it takes no touches it only reports
    // sizes. It is added before the options table exists, and viewResized returns early until
    // then.
    view()->insertSubview(watcher, 0);
    // The shadows lie under the strip and the options table; the layout places them.
    StripFrames at;
    at.edgeShadow = ui::Rect{0, 0, view()->width(), 20};
    at.whiteBand = ui::Rect{0, 0, view()->width(), 41};
    at.patternLine = ui::Rect{0, 0, 1, 5};
    at.optionsButton = ui::Rect{0, 0, 64, 41};
    strip_.add(*view(), at, [weak] {
        if (auto s = weak.lock()) s->switchAdvancedOptionsStatus();
    });
    // The table starts hidden and one view height below the top, just out of sight.
    // switchAdvancedOptionsStatus moves it to the top when it opens and back down here when it
    // closes.
    optionsTable_ = std::make_shared<ui::TableView>(ui::Rect{0, view()->height(), view()->width(), view()->height()},
                                                    ui::TableViewStyle::Grouped);
    optionsTable_->setTag(kOptionsTableTag);
    optionsTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(me()));
    optionsTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(me()));
    optionsTable_->setHidden(true);
    view()->addSubview(optionsTable_);
    if (picturesAllowed()) {
        strip_.addAlbumButton(*view(), ui::Rect{0, 0, 27, 27}, [weak] {
            if (auto s = weak.lock()) s->setAlbum();
        });
    }
    adjustAdvancedOptionsForKeyboard();
}

bool ZBConversationComposeController::picturesAllowed() const {
    if (!messageTypeRules(mcType_).hasPictures) return false;
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::PhotoLibrary))
        return false;
    return hostedPicturesAllowed(forumURL());
}

// The strip by the layout table's rows for the keyboard (its hidden rows
// without an on-screen keyboard); the window's height from its top stands
// for the screen's.
void ZBConversationComposeController::adjustAdvancedOptionsForKeyboard() {
    // While the options table is open the strip is left alone; switchAdvancedOptionsStatus calls
    // this again after closing it, which catches up on any keyboard or size change in between.
    if (!strip_.optionsButton || advancedOptionsIsOn_) return;
    LayoutInput in = rootViewLayout(*view());
    keyboard_.applyTo(in);
    strip_.place(messageStripFrames(in), chooser_);
}

// A turn or a resized window: the open table fills the view again, or the
// strip is laid out for the new size.
void ZBConversationComposeController::viewResized() {
    if (!optionsTable_) return;
    if (advancedOptionsIsOn_) {
        optionsTable_->setFrame(ui::Rect{0, 0, view()->width(), view()->height()});
        optionsTable_->reloadData();
        return;
    }
    adjustAdvancedOptionsForKeyboard();
}

// ---- appearance ----------------------------------------------------------------------

void ZBConversationComposeController::viewWillAppear(bool animated) {
    // The hand-over is taken before the base class runs, because its result decides which
    // viewWillAppear is called. With an upload started or the table open, the message controller's
    // own step is passed over in favour of the one from KXViewController.
    const bool uploadStarted = takeOverPicture();
    if (uploadStarted || advancedOptionsIsOn_) {
        // The focus stays where it is: the fields are not walked for an empty one.
        KXViewController::viewWillAppear(animated);
    } else {
        KXMessageController::viewWillAppear(animated);
    }
    if (uploadStarted) hasAttachedImage_ = true;
}

void ZBConversationComposeController::viewDidAppear(bool animated) {
    const MessageTypeRules& rules = messageTypeRules(mcType_);
    adjustAdvancedOptionsForKeyboard();
    if (!advancedOptionsIsOn_) {
        if (rules.hasTo)
            for (const std::string& name : args_.recipients)
                addRecipientForFieldAtIndex(KXObject(KXTableTextItem::itemWithText(name)), 0);
        if (!args_.messageTitle.empty()) setSubject(args_.messageTitle);
        // bodyPlaced_ lets the preset body in only once. Without it, coming back from the picture
        // chooser would put the preset text over whatever the user had typed since.
        if (!bodyPlaced_ && !args_.messageBody.empty()) {
            setBody(args_.messageBody);
            bodyPlaced_ = true;
        }
        // isLoaded_ keeps a finished fetch from being repeated on a later appearance, which would
        // replace the edited body with the quote again.
        if (!isLoaded_ && !isLoading_) fetchQuote();
    } else if (optionsTable_) {
        optionsTable_->reloadData();
    }
    hasAttachedImage_ = false;
    KXMessageController::viewDidAppear(animated);
    // A running call or upload has switched the send button off through setControlsEnabled.
    // Updating the command here could switch it on again too early; the finishing method does it
    // instead.
    if (isLoading_ || isSending_ || isUploading_) return;
    updateSendCommand();
}

void ZBConversationComposeController::setControlsEnabled(bool enabled) {
    if (auto left = navigationItem().leftBarButtonItem()) left->setEnabled(enabled);
    if (strip_.optionsButton) strip_.optionsButton->setEnabled(enabled);
    if (optionsTable_) optionsTable_->setUserInteractionEnabled(enabled);
    if (strip_.albumButton) strip_.albumButton->setEnabled(enabled);
    // Enabling does not simply turn the send button on: updateSendCommand decides its state.
    // Disabling does turn it off outright, along with the left button, so the screen cannot be
    // left by that button during a call.
    if (enabled)
        updateSendCommand();
    else if (auto right = navigationItem().rightBarButtonItem())
        right->setEnabled(false);
}

// ---- the quote -----------------------------------------------------------------------

void ZBConversationComposeController::fetchQuote() {
    // No request means either that the type has no quote method or that an id is missing. In the
    // second case isLoaded_ becomes true and the matter is closed; in the first it stays false,
    // and asking again on the next appearance costs no call.
    std::optional<SendRequest> request = quoteRequest(mcType_, args_.conversationID, args_.messageID);
    if (!request) {
        // Nothing to fetch (or no id to fetch it with): the body stays.
        isLoaded_ = messageTypeRules(mcType_).quoteMethod != nullptr;
        return;
    }
    // The busy state is set before callForum, since a call that cannot be started reports to
    // quoteLoaded before callForum returns. Set afterwards, it would never be cleared.
    isLoading_ = true;
    showLoadingActivityView(true);
    setControlsEnabled(false);
    callForum(*request, "compose_quote", &ZBConversationComposeController::quoteLoaded);
}

void ZBConversationComposeController::callForum(const SendRequest& call, const char* name, CallDone done,
                                               bool send) {
    // The forum is copied on the calling side, so the background work touches no member of the
    // composer. The owner is passed weakly, so a composer that is gone by then gets no answer.
    const ForumRef forum = forum_;
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, call, send] {
            // Sends and plain fetches take different roads: only composeControllerDidSendFields
            // passes send as true, while the quote uses the data manager's ordinary call.
            return send ? shell::sendCall(forum, call.method, call.params)
                        : ZBDataManager::shared().callMethodWithParas(forum, call.method, call.params);
        },
        [method = call.method, done](ZBConversationComposeController& s, core::Result<core::Value> answer) {
            (s.*done)(method, answer);
        },
        name);
    // A worker that does not start is handed to the same done method as an error, so each caller
    // has one place that clears its flag and turns the controls on.
    if (!started.ok()) (this->*done)(call.method, started.error());
}

void ZBConversationComposeController::quoteLoaded(const std::string& method, const core::Result<core::Value>& answer) {
    // Only a dictionary with a non-empty text replaces the body. An error raises an alert for
    // get_quote_conversation alone; with another method it passes silently. Every outcome ends the
    // loading state below.
    if (answer.ok() && answer.value().isDict()) {
        const std::string text = records::MessageRecord(answer.value()).textBody();
        if (!text.empty()) setBody(text);
    } else if (!answer.ok() && method == "get_quote_conversation") {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(ShellState::WeakScreen(weak_from_this()), answer.error(),
                                                            "Conversation Error", 1);
    }
    // A failed fetch leaves the body as it was.
    isLoading_ = false;
    isLoaded_ = true;
    showLoadingActivityView(false);
    setControlsEnabled(true);
}

// ---- sending -------------------------------------------------------------------------

std::optional<std::vector<std::string>> ZBConversationComposeController::recipientNames(
    const std::vector<KXMessageFieldPtr>& fields) {
    // Tokens carry the name as shown, while the forum needs the registered one, so each is looked
    // up in the forum's stored user list.
    const core::Value users = ZBCacheManager::sharedInstance().LoadForumConfigDictForumURL(kZBUsersDictKey, forumURL());
    std::vector<std::string> names;
    std::vector<std::string> unclear;
    for (const KXMessageFieldPtr& field : fields) {
        auto* row = dynamic_cast<KXMessageRecipientField*>(field.get());
        if (!row) continue;
        for (const KXObject& token : row->recipients()) {
            const std::string shown = tokenText(token);
            if (shown.empty()) continue;
            // An ambiguous name is collected rather than reported at once, so one alert covers
            // them all. If "Ann" fits ann1 and ann2, its line reads "Ann": ann1, ann2.
            RecipientName name = registeredNameFor(users, shown);
            if (name.ambiguous()) {
                std::string who;
                for (const std::string& c : name.candidates) who += (who.empty() ? "" : ", ") + c;
                unclear.push_back("\"" + shown + "\": " + who);
            } else {
                names.push_back(name.registered);
            }
        }
    }
    // An empty list is a valid result here and leaves the judgement to buildMessageRequest. Null
    // is kept for the ambiguous case, where the alert has been shown and nothing may be sent.
    if (unclear.empty()) return names;
    std::string message = say("More than one member shows under this name. Enter the user name of the one you mean:");
    for (const std::string& line : unclear) message += "\n" + line;
    alert_ = std::make_shared<ui::AlertView>(say("Which Member?"), message, say("OK"));
    alert_->setTag(kAmbiguousAlertTag);
    (void)alert_->show();
    return std::nullopt;
}

void ZBConversationComposeController::sendRefused(const std::string& message) {
    // The text stays; Cancel then offers to keep it as a draft.
    showActivityView(false);
    if (!message.empty()) {
        alert_ = std::make_shared<ui::AlertView>(say("Conversation Error"), message, say("OK"));
        (void)alert_->show();
    }
    setControlsEnabled(true);
}

void ZBConversationComposeController::composeControllerDidSendFields(KXMessageController&,
                                                                     const std::vector<KXMessageFieldPtr>& fields) {
    // A second tap during a running send is dropped here, before any field is read, so the same
    // message does not go out twice.
    if (isSending_) return;
    const MessageTypeRules& rules = messageTypeRules(mcType_);
    core::Settings& settings = core::Settings::shared();
    MessageSendInput in;
    in.type = mcType_;
    if (rules.hasTo) {
        std::optional<std::vector<std::string>> names = recipientNames(fields);
        if (!names) {
            // recipientNames has already shown its alert, so the empty message only restores the
            // controls and adds no second one.
            sendRefused({});
            return;
        }
        in.names = std::move(*names);
    }
    in.subject = subject().value_or("");
    in.body = body();
    // The signature joins only a body with text in it. Added to an empty one, it would turn a
    // message with nothing written into one that looks filled. The field itself is not changed, so
    // a retry does not sign twice.
    if (rules.carriesSignature && !in.body.empty()) in.body = withSignature(in.body, signatureFor(settings, forumURL()));
    in.conversationID = args_.conversationID;
    in.messageID = args_.messageID;
    in.messageTitle = args_.messageTitle;
    core::Result<SendRequest> request = buildMessageRequest(in);
    if (!request.ok()) {
        sendRefused(request.error().message);
        return;
    }
    // Kept for logSent, which runs after the answer and needs the resolved names that were sent,
    // not the tokens shown in the row.
    sentNames_ = in.names;
    isSending_ = true;
    setControlsEnabled(false);
    callForum(request.value(), "compose_message", &ZBConversationComposeController::sendFinished, true);
}

void ZBConversationComposeController::sendFinished(const std::string& method, const core::Result<core::Value>& answer) {
    isSending_ = false;
    showActivityView(false);
    setControlsEnabled(true);
    // With no answer the composer stays open with its text and nothing is logged. The controls are
    // already on again, so the user can try once more.
    if (!answer.ok()) {
        shell::showSendFailure(ShellState::WeakScreen(weak_from_this()), answer.error(), "Conversation Error", 1);
        return;
    }
    const core::Value& value = answer.value();
    // Logging comes before the test for acceptance, so messageLogRecord sees refused answers too
    // and decides whether there is a record.
    logSent(method, value);
    if (messageAnswerAccepted(value)) {
        dismissSelf();
        return;
    }
    // The facade has shown the forum's own text; without one, say it here.
    if (!records::CallAnswer(value).hasResultText())
        sendRefused(say("The forum did not accept the message."));
}

void ZBConversationComposeController::logSent(const std::string& method, const core::Value& answer) {
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    // Nothing is logged when the forum's push setting is on or when notifications are off; both
    // keys are read afresh for each send.
    if (settings.boolForKey(ZBKey(kZBForumsPushNotificationKey, forum))) return;
    if (!settings.boolForKey(kNotificationsOnKey)) return;
    MessageLogInput in;
    in.forumLabel = ShellState::currentForumLabel();
    in.account = forum_.account;
    in.accountUserID = settings.stringForKey(ZBKey(kAccountUserIDKey, forum, in.account));
    in.messageTitle = args_.messageTitle;
    in.names = sentNames_;
    in.conversationID = args_.conversationID;
    in.nextMsgPosition = args_.nextMsgPosition;
    in.recipientsUserIdArray = args_.recipientsUserIdArray;
    std::optional<MessageLogRecord> record = messageLogRecord(method, answer, in);
    if (!record) return;
    if (record->pmLog)
        ZBDirManager().logPMWithObjects(record->objects);
    else
        ZBDirManager().logConvWithObjects(record->objects);
}

void ZBConversationComposeController::dismissSelf() {
    // The flag is set before the dismissal, so the screen below finds it when it appears. Types
    // without a flag just close.
    if (const char* flag = messageTypeRules(mcType_).resultFlag) core::Settings::shared().set(flag, core::Value(true));
    UIViewControllerKXCategory::dismissModalViewController(*this);
}

// ---- the options table ---------------------------------------------------------------

void ZBConversationComposeController::switchAdvancedOptionsStatus() {
    if (!optionsTable_) return;
    const ui::Rect b = view()->bounds();
    if (!advancedOptionsIsOn_) {
        advancedOptionsIsOn_ = true;
        // The state of the fields is saved before the table covers them, into a fresh dictionary
        // so that nothing from an earlier opening remains. Closing the table hands it to
        // restoreView.
        viewState_ = core::Value::dict();
        (void)persistView(viewState_);
        optionsTable_->setFrame(ui::Rect{0, 0, b.width(), b.height()});
        optionsTable_->setHidden(false);
        strip_.setButtonsHidden(true);
        optionsTable_->reloadData();
        setTitleAndBottons(true);
        return;
    }
    // Has to be cleared before the last call of this method, as adjustAdvancedOptionsForKeyboard
    // does nothing while the flag is set.
    advancedOptionsIsOn_ = false;
    optionsTable_->setHidden(true);
    optionsTable_->setFrame(ui::Rect{0, b.height(), b.width(), b.height()});
    restoreView(viewState_);
    strip_.setButtonsHidden(false);
    setTitleAndBottons(false);
    adjustAdvancedOptionsForKeyboard();
}

void ZBConversationComposeController::InsertBBcode(const std::string& text) {
    // The text goes to the end of the body, wherever the caret stands. The send command is
    // refreshed because an inserted link can be the first content of the message.
    setBody(body() + text);
    setEditorFirstResponder();
    updateSendCommand();
}

std::optional<std::string> ZBConversationComposeController::tableViewTitleForHeaderInSection(ui::TableView&, int) {
    return say("Advanced Options");
}

std::shared_ptr<ui::TableViewCell> ZBConversationComposeController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->textLabel().setText(say(kInsertRows[path.row == 1 ? 1 : 0].text));
    if (auto picture = gfx::Image::named("link"); picture.ok()) cell->imageView().setImage(*picture);
    return cell;
}

void ZBConversationComposeController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Any row other than 1 falls back to the first entry, so the index cannot leave the list; the
    // cell method above uses the same mapping.
    const InsertRow& row = kInsertRows[path.row == 1 ? 1 : 0];
    std::weak_ptr<ZBConversationComposeController> weak = me();
    alert_ = askForLink(row.prompt, row.format, [weak](const std::string& markup) {
        auto s = weak.lock();
        if (!s) return;
        // The table closes first, because closing restores the saved fields. Inserted before that,
        // the markup could be overwritten by the older state. The test is needed since the prompt
        // may be answered after the table was closed.
        if (s->advancedOptionsIsOn_) s->switchAdvancedOptionsStatus();
        s->InsertBBcode(markup);
    });
}

// ---- pictures -----------------------------------------------------------------------

void ZBConversationComposeController::setAlbum() {
    // One upload at a time: while a picture is on its way the album does not open, and without an
    // album button there is nothing to anchor the chooser to.
    if (!strip_.albumButton || isUploading_) return;
    std::weak_ptr<ZBConversationComposeController> weak = me();
    auto chosen = [weak] {
        if (auto s = weak.lock()) s->imageChosen();
    };
    // The preview offers the hosted service only: a message has no forum attachments.
    chooser_.openAlbum(*this, forumURL(), false, *strip_.albumButton, chosen, optionsTable_);
}

// On a tablet the composer stays on screen under the chooser's popover, so the
// hand-over is taken here rather than when the composer appears again.
void ZBConversationComposeController::imageChosen() {
    adjustAdvancedOptionsForKeyboard();
    (void)takeOverPicture();
}

// A picture the preview handed over for the service: after the privacy
// notice the first time. True when the upload started at once.
bool ZBConversationComposeController::takeOverPicture() {
    core::Settings& settings = core::Settings::shared();
    // A hand-over counts only when both flags are set. During an upload it is ignored, so the
    // picture being sent is not started a second time by another appearance.
    if (!settings.boolForKey(kHasAttachedImageKey) || !settings.boolForKey(kUploadToHostKey) || isUploading_)
        return false;
    if (!strip_.albumButton) {
        // Not offered here: the picture is not taken.
        clearPictureHandOver();
        return false;
    }
    std::weak_ptr<ZBConversationComposeController> weak = me();
    privacyAlert_ = beginHostedRoad([weak] {
        if (auto s = weak.lock()) s->uploadHostedPicture();
    });
    // Tells the two cases apart: uploadHostedPicture has either run already and set the flag, or
    // it waits for the privacy notice and the result is false.
    return isUploading_;
}

void ZBConversationComposeController::uploadHostedPicture() {
    // The start callback is the only place that sets isUploading_, so takeOverPicture reports true
    // only once this upload has really begun.
    startHostedUpload(*this, &ZBConversationComposeController::hostedUploadFinished, forumURL(),
                      kMessageHostedByteLimit, core::Settings::shared().valueForKey(kAttachedImageKey).bytes(),
                      [this] {
                          isUploading_ = true;
                          showUploadingImageActivityView(true);
                          setControlsEnabled(false);
                      },
                      "compose_message_hosted_upload");
}

void ZBConversationComposeController::hostedUploadFinished(const core::Result<std::string>& answer) {
    isUploading_ = false;
    // Cleared on success and failure alike. Left in place, the hand-over would make the next
    // appearance upload the same picture again.
    clearPictureHandOver();
    showUploadingImageActivityView(false);
    setControlsEnabled(true);
    if (answer.ok()) {
        // The service answers with the picture's link, which enters the body as an image tag; the
        // message itself carries no attachment.
        InsertBBcode(core::format("[IMG]%@[/IMG]", {core::Value(*answer)}));
        return;
    }
    showHostedFailure(answer.error());
}

void registerMessageComposer() {
    // Openers reach the composer by this name and pass the dictionary that toValue writes, so they
    // need not know the class.
    shell::registerScreen("ZBConversationComposeController",
                          [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
                              return ZBConversationComposeController::create(MessageComposerArgs::fromValue(args));
                          });
}

}  // namespace compose
