/*
 * Runs the composer for new topics, replies, quotes, edits and reports. It lays out the text
 * fields and the options strip, fetches the text that a quote or an edit starts from, uploads
 * pictures and sends the result. Loading, forum uploads and sending each set a busy flag, start a
 * worker on copied data and end in one finishing method, which also gets the error when the worker
 * cannot start. The chosen prefix and a handed-over picture arrive through shared settings. The
 * caret is remembered before the options table or the album opens, so that markup can be inserted
 * later.
 */
#include "compose/ZBPostController.h"

#include <algorithm>

#include "compose/ComposeStyles.h"
#include "compose/ComposerLayout.h"
#include "compose/HostedUpload.h"
#include "compose/LinkPrompt.h"
#include "compose/MessageRules.h"
#include "compose/PictureSizes.h"
#include "compose/ZBConversationComposeController.h"
#include "compose/ZBPrefixPickerController.h"
#include "core/Clock.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "net/Http.h"
#include "services/Records.h"
#include "services/DirectoryConfig.h"
#include "services/PasswordKeeper.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppSettings.h"
#include "shell/SendFailure.h"
#include "shell/UsageLogFacts.h"
#include "shell/Screens.h"
#include "toolkit/navigation/KXMessageControllerDraft.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace compose {

namespace {

std::string tr(const char* english) { return NSStringZubrik::ZBdisplayInEnglish(english); }

// The composer's root view lays its children out again whenever its size
// changes (a rotation, a resized window).
class ComposerRootView : public shell::ScreenView {
public:
    ComposerRootView(std::weak_ptr<ZBPostController> owner)
        : ScreenView(ui::Rect(0, 0, 320, 480), "ZBPostController"), owner_(std::move(owner)) {}
    void layoutSubviews() override {
        if (auto s = owner_.lock()) s->layoutViews();
    }

private:
    // Weak, because the controller owns this view: a strong pointer would form a cycle and neither
    // would be released.
    std::weak_ptr<ZBPostController> owner_;
};

// The value at the end of an options row, right aligned after the row's
// title: it ends 10 points before the row's content does (the accessory set
// first), at the width the table gives the row, and follows the row's width
// when the screen turns.
ui::Label& addRowValue(ui::TableView& table, const ui::IndexPath& path, ui::TableViewCell& cell, double y, double h) {
    constexpr double kValueLeft = 120;  // past the row's title
    // The cell gets its real frame and is laid out before anything is measured, because the
    // content view's width below results from both.
    cell.setFrame(table.rectForRowAtIndexPath(path));
    cell.layoutIfNeeded();
    const double end = cell.contentView().bounds().width() - 10;
    // On a content view 300 points wide the value runs from 120 to 290, so it is 170 wide. The max
    // keeps the width at zero when the content view is narrower than 130.
    auto value = std::make_shared<ui::Label>(ui::Rect{kValueLeft, y, std::max(0.0, end - kValueLeft), h});
    value->setTextAlignment(gfx::TextAlign::Right);
    value->setAutoresizingMask(ui::FlexibleWidth);
    cell.contentView().addSubview(value);
    return *value;
}

}  // namespace

core::Value PostComposerArgs::toValue() const {
    // The last four keys are fields of a post record, which is how fromValue reads them back; a
    // key renamed here must still be one that the record knows.
    return core::Value{{"operationType", core::Value(static_cast<int>(operation))},
                       {"canUpload", core::Value(canUpload)},
                       {"forum_id", core::Value(forumID)},
                       {"topic_id", core::Value(topicID)},
                       {"topic_title", core::Value(topicTitle)},
                       {"post_id", core::Value(postID)}};
}

PostComposerArgs PostComposerArgs::fromValue(const core::Value& args) {
    PostComposerArgs a;
    // A number that postOperationOf does not accept opens the composer for a new topic.
    a.operation = postOperationOf(args["operationType"].integerValue()).value_or(PostOperation::NewTopic);
    a.canUpload = args["canUpload"].boolValue();
    // The topic and the post acted on, with the fields of a post record.
    const records::PostRecord target(args);
    a.forumID = target.forumID();
    a.topicID = target.topicID();
    a.topicTitle = target.topicTitle();
    a.postID = target.postID();
    return a;
}

// canUpload_ stays false for an edit whatever the caller passes, so picturesAllowed can then say
// yes only through hosted pictures.
ZBPostController::ZBPostController(PostOperation op, bool canUpload)
    : NamedScreen("ZBPostController", operationTexts(op).title),
      op_(op),
      canUpload_(canUpload && op != PostOperation::Edit) {
    core::Settings& settings = core::Settings::shared();
    // Settings outlive a screen: without this reset, a flag left by an earlier composer would make
    // takeOverPicture pick up that picture here.
    settings.remove(kAttachmentNumberKey);
    settings.set(kHasAttachedImageKey, core::Value(false));
}

ZBPostController::~ZBPostController() {
    // The strip's shadows leave the view with the composer.
    strip_.removeShadows();
}

// Makes the screen and fills in what it acts on. Nothing is fetched yet; the text of a quote or an
// edit is loaded once the screen has appeared.
std::shared_ptr<ZBPostController> ZBPostController::create(const PostComposerArgs& args) {
    auto screen = std::make_shared<ZBPostController>(args.operation, args.canUpload);
    screen->setForumID(args.forumID);
    screen->setTopicID(args.topicID);
    screen->setTopicTitle(args.topicTitle);
    screen->postID_ = args.postID;
    return screen;
}

std::string ZBPostController::forumURL() const { return forum().url; }

// Builds the views with starting frames, which layoutViews replaces when the screen appears and
// whenever the size or the keyboard changes. Operations without a subject or without options leave
// subject_, optionsTable_ and the strip's button null, and the other methods test these pointers
// instead of the operation.
void ZBPostController::loadView() {
    // shared_from_this works only on an object already owned by a shared_ptr, as create provides,
    // so the view must not be built from the constructor.
    auto rootView = std::make_shared<ComposerRootView>(std::dynamic_pointer_cast<ZBPostController>(shared_from_this()));
    rootView->setAutoresizingMask(ui::FlexibleSize);
    rootView->setBackgroundColor(composeStyle().page);
    setView(rootView);
    ui::View& root = *view();
    const ui::Rect b = root.bounds();
    double top = 0;
    auto self = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    if (operationTexts(op_).hasSubject) {
        subject_ = std::make_shared<ui::TextField>(ui::Rect{8, 4, b.width() - 16, 32});
        subject_->setTag(kSubjectTag);
        subject_->setPlaceholder(tr("Subject:"));
        subject_->setDelegate(self);
        root.addSubview(subject_);
        // The field takes 4 points above it, 32 of height and 4 below.
        top = 40;
    }
    // The lowest 44 points stay free. In a root view 480 high the body gets 436 points without a
    // subject and 396 with one.
    body_ = std::make_shared<ui::TextView>(ui::Rect{0, top, b.width(), b.height() - top - 44});
    body_->setTag(kBodyTag);
    body_->setFont(composeStyle().bodyFont);
    body_->setDelegate(self);
    root.addSubview(body_);
    // An on-screen keyboard moves the body's end and the strip onto its top edge.
    std::weak_ptr<ZBPostController> weakSelf = self;
    // Both callbacks hold the composer weakly, since the keyboard watch is its member and could
    // otherwise keep it alive. The window is asked for at each use, because the view may not be in
    // one yet.
    keyboard_.start(
        [weakSelf]() -> ui::Window* {
            auto s = weakSelf.lock();
            return s && s->isViewLoaded() ? s->view()->window() : nullptr;
        },
        [weakSelf] {
            if (auto s = weakSelf.lock()) s->layoutViews();
        });
    if (operationTexts(op_).hasOptions) {
        // The shadows lie under the strip and the options table; the layout places them.
        StripFrames at;
        at.edgeShadow = ui::Rect{0, b.height() - 61, b.width(), 20};
        at.whiteBand = ui::Rect{0, b.height() - 41, b.width(), 41};
        at.patternLine = ui::Rect{0, b.height() - 46, b.width() - 64, 5};
        at.optionsButton = ui::Rect{b.width() - 64, b.height() - 41, 64, 41};
        std::weak_ptr<ZBPostController> weak = self;
        strip_.add(root, at, [weak] {
            if (auto s = weak.lock()) s->switchAdvancedOptionsStatus();
        });
        // The table waits hidden just below the visible area. As the last view added, it lies
        // above the body when switchAdvancedOptionsStatus opens it.
        optionsTable_ = std::make_shared<ui::TableView>(ui::Rect{0, b.height(), b.width(), b.height()},
                                                        ui::TableViewStyle::Grouped);
        optionsTable_->setTag(kOptionsTableTag);
        optionsTable_->setDataSource(self);
        optionsTable_->setDelegate(self);
        optionsTable_->setHidden(true);
        root.addSubview(optionsTable_);
    }
}

// Builds the title and both bar buttons anew for the current state of the options panel, so it has
// to run after each change of advancedOptionsIsOn_.
void ZBPostController::setNavigationButtons() {
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    setTitle(advancedOptionsIsOn_ ? tr("Advanced Options") : tr(operationTexts(op_).title));
    if (advancedOptionsIsOn_) {
        // With the panel open there is no Cancel: Close leads back to the text first, and the
        // composer can be left from there.
        navigationItem().setLeftBarButtonItem(nullptr);
        navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::withTitle(tr("Close"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
                if (auto s = weak.lock()) s->switchAdvancedOptionsStatus();
            }));
        return;
    }
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withTitle(tr("Cancel"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->cancelAndBack();
        }));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        tr(operationTexts(op_).sendTitle), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->send();
        }));
}

// Runs again on the way back from the prefix picker or the signature page, so what depends on the
// forum's settings is read afresh each time.
void ZBPostController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    (void)view();
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    const core::Value prefixes = settings.valueForKey(ZBKey(kPrefixArrayKey, forumID_, forum));
    // A missing or malformed setting becomes an empty array, so the code below can use the items
    // without testing the type again.
    prefixArray_ = prefixes.isArray() ? prefixes : core::Value::array();
    // True only for a new topic on a forum with at least one prefix; viewDidAppear relies on this
    // when it takes the first item.
    hasPrefix_ = op_ == PostOperation::NewTopic && !prefixArray_.items().empty();
    canSignature_ = settings.integerForKey(ZBKey(kEnabledSignatureKey, forum)) > 0;
    hasPhotoLibrary_ = picturesAllowed();
    // The test for an existing button keeps later appearances from adding a second one.
    if (hasPhotoLibrary_ && !strip_.albumButton) makeImageButtons();
    layoutViews();
    // The label goes up before the load starts in viewDidAppear, and textLoaded takes it down.
    if ((op_ == PostOperation::Quote || op_ == PostOperation::Edit) && !textLoaded_)
        showActiveLabel(tr("Loading..."));
    setNavigationButtons();
    // The saved draft is offered once per composer; coming back from another screen must not ask
    // again over text already being written.
    if (!draftOffered_) {
        draftOffered_ = true;
        offerDraft();
    }
}

// Takes its steps in a fixed order: prefix, text to load, picture, first focus. The first two can
// end the method early. The picker's closing brings the screen back here, and textLoaded gives the
// focus itself when a load ends.
void ZBPostController::viewDidAppear(bool animated) {
    NamedScreen::viewDidAppear(animated);
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    if (hasPrefix_) {
        const std::string chosen = settings.stringForKey(ZBKey(kSelectedPrefixIDKey, forum));
        // No stored ID means that nothing was picked yet. The first prefix is stored before the
        // picker is presented, so the next appearance finds a value and goes on instead of
        // presenting the picker again.
        if (chosen.empty() && !advancedOptionsIsOn_) {
            settings.set(ZBKey(kSelectedPrefixIDKey, forum), records::PrefixRecord(prefixArray_.items()[0]).prefixIDValue());
            presentPrefixPicker();
            return;
        }
        prefixID_ = chosen;
        prefixDisplayName_ = settings.stringForKey(ZBKey(kSelectedPrefixNameKey, forum));
        // The Prefix row shows the name just read, so an open table has to be filled again.
        if (advancedOptionsIsOn_) optionsTable_->reloadData();
    }
    // The focus waits for the text, because the first caret position of a quote is computed from
    // it.
    if ((op_ == PostOperation::Quote || op_ == PostOperation::Edit) && !textLoaded_) {
        loadText();
        return;
    }
    takeOverPicture();
    // Only the first time: later appearances must not move the caret away from where the user left
    // it.
    if (!isInitialized_) startPosting();
}

// The window's height counted from its top edge stands for the screen height
// of the tables, whose frames are the root view's.
LayoutInput ZBPostController::layoutInput() {
    LayoutInput in = rootViewLayout(*view());
    // The root view's measures come first and the keyboard watch then adjusts them. Both are taken
    // anew on each call, so callers should not keep the result across a turn or a keyboard change.
    keyboard_.applyTo(in);
    return in;
}

void ZBPostController::layoutViews() {
    // The root view may lay itself out before loadView has made the body.
    if (!body_) return;
    const LayoutInput in = layoutInput();
    const bool newTopic = subject_ != nullptr;
    if (subject_) subject_->setFrame(ui::Rect{8, 8, in.W - 16, 32});
    body_->setFrame(postBodyFrame(in, newTopic, op_ == PostOperation::Report));
    // Without an options button there is neither a strip nor a table, and the text fields are all
    // there is to place.
    if (!strip_.optionsButton) return;
    // Just one of the two is placed. The strip is left alone under the open table and gets its
    // place when the table closes.
    if (advancedOptionsIsOn_)
        optionsTable_->setFrame(openTableFrame(in));
    else
        adjustAdvancedOptionsForKeyboard();
}

// Moves the closed table and the strip to their places above the current bottom edge. It does
// nothing while the table is open, so a caller that closes the table must clear
// advancedOptionsIsOn_ first.
void ZBPostController::adjustAdvancedOptionsForKeyboard() {
    if (!strip_.optionsButton || advancedOptionsIsOn_) return;
    const StripFrames f = postStripFrames(layoutInput());
    optionsTable_->setFrame(f.closedTable);
    strip_.place(f, chooser_);
}

// Allows a turn only if the landscape setting is on. Orientations 1 and 2 are the portrait ones,
// and 2, upside down, is accepted on tablets only. The shell's portrait state is updated as a side
// effect, and only for a turn that is accepted.
bool ZBPostController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (!shell::displayGlobals().landscape) return false;
    if (orientation == 2 && !core::Settings::shared().boolForKey("IsOniPad")) return false;
    ShellState::setPortrait(orientation == 1 || orientation == 2);
    return true;
}

// Also reached when a pushed screen covers the composer, not just on closing. Whoever closes the
// composer must therefore settle discardDraft_ beforehand, because saveDraft reads it here.
void ZBPostController::viewWillDisappear(bool animated) {
    NamedScreen::viewWillDisappear(animated);
    saveDraft();
}

// Gives the first focus. A subject field takes it if there is one; otherwise the body does, with
// the caret at the remembered range.
void ZBPostController::startPosting() {
    isInitialized_ = true;
    if (subject_) {
        subject_->becomeFirstResponder();
        return;
    }
    body_->becomeFirstResponder();
    if (currentTextRange_) {
        body_->setSelectedRange({currentTextRange_->location, currentTextRange_->length});
    } else {
        // With nothing remembered, a quote of 120 characters puts the caret at 120, behind the
        // quote and before anything typed during the load. An edit or a report starts at 0.
        const size_t at = (op_ == PostOperation::Reply || op_ == PostOperation::Quote) ? charCount(content_) : 0;
        body_->setSelectedRange({at, 0});
    }
}

// ---- loading the quote or the post to edit -------------------------------------

void ZBPostController::loadText() {
    // The screen can appear again while the answer is still on its way; that must not start a
    // second load.
    if (loadingQuote_ || loadingEdit_) return;
    const bool quote = op_ == PostOperation::Quote;
    (quote ? loadingQuote_ : loadingEdit_) = true;
    const std::string method = quote ? "get_quote_post" : "get_raw_post";
    const core::Value postID(postID_);
    // The worker gets copies of the forum, the method and the ID, so it needs nothing from a
    // screen that may close meanwhile.
    const ForumRef forum = this->forum();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, method, postID] {
            return ZBDataManager::shared().callMethodWithParas(forum, method, std::vector<core::Value>{postID});
        },
        [](ZBPostController& s, core::Result<core::Value> answer) { s.textLoaded(answer); }, "compose_load");
    // A worker that could not start ends in the same method, which is the one place where the busy
    // flags and the label are cleared.
    if (!started.ok()) textLoaded(started.error());
}

// Ends the load for both operations. The text counts as loaded after a failure too, so the next
// appearance does not fetch again and the composer stays usable.
void ZBPostController::textLoaded(const core::Result<core::Value>& answer) {
    // An answer that arrived but is not a dictionary is treated like a failed call.
    const bool read = answer.ok() && answer.value().isDict();
    if (op_ == PostOperation::Quote) {
        if (read) {
            quoteContent_ = records::PostRecord(answer.value()).content();
            // Typing during the load is kept: the quote goes before it.
            body_->setText(quoteContent_ + body_->text());
            // The two copies serve different ends: content_ gives the first caret position, while
            // quoteContent_ is what renumberPositions later searches for in the body.
            content_ = quoteContent_;
        }
        // A failed fetch leaves the body as it was.
    } else if (read) {
        const records::PostRecord raw(answer.value());
        // The title is not shown here; send passes it on to buildSendRequest.
        rawTitle_ = raw.postTitle();
        body_->setText(raw.content());
    } else {
        auto alert = std::make_shared<ui::AlertView>("", tr("Failed to Load Post Content"), tr("OK"));
        (void)alert->show();
    }
    // Only one of the two can be set, so clearing both saves asking which operation it was.
    loadingQuote_ = loadingEdit_ = false;
    textLoaded_ = true;
    hideActiveLabel();
    if (!isInitialized_) startPosting();
}

// ---- busy label and lock --------------------------------------------------------

void ZBPostController::showActiveLabel(const std::string& text) {
    // The tag marks the label as present: a second call keeps the first label with its text, and
    // hideActiveLabel finds it by the same tag.
    if (view()->viewWithTag(kBusyLabelTag)) return;
    const ui::Rect b = view()->bounds();
    // In a view 480 points high the label covers 120 to 180, above the middle.
    auto label = std::make_shared<KXActivityLabel>(ui::Rect{0, b.height() / 2 - 120, b.width(), 60}, 3, text);
    label->setTag(kBusyLabelTag);
    view()->addSubview(label);
}

void ZBPostController::hideActiveLabel() {
    if (ui::View* label = view()->viewWithTag(kBusyLabelTag)) label->removeFromSuperview();
}

// Freezes the inputs while a send or an upload runs and frees them afterwards, handing the focus
// back to the field that had it. It does not touch sending_ or uploading_, which the callers keep
// themselves.
void ZBPostController::setLocked(bool locked) {
    // Read before the field is disabled, since a disabled field may lose the focus and the answer
    // would then be false.
    if (locked) isEditingTitle_ = subject_ && subject_->isFirstResponder();
    if (subject_) subject_->setEnabled(!locked);
    body_->setEditable(!locked);
    // Either button can be absent; the open options panel, for one, has no left button.
    if (auto left = navigationItem().leftBarButtonItem()) left->setEnabled(!locked);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(!locked);
    if (strip_.optionsButton) strip_.optionsButton->setEnabled(!locked);
    // The focus comes last, because a field has to be enabled again before it can take it.
    if (!locked) {
        if (isEditingTitle_ && subject_)
            subject_->becomeFirstResponder();
        else
            body_->becomeFirstResponder();
    }
}

// ---- sending ----------------------------------------------------------------------

void ZBPostController::send() {
    // Further taps are ignored until sendFinished clears the flag.
    if (sending_) return;
    // A completely empty body just switches the button off; textViewDidChange switches it on again
    // with the first character.
    if (body_->text().empty()) {
        if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
        return;
    }
    // Set in advance for a send that succeeds, so that the closing screen saves no draft of a post
    // already sent. Each refusal below and sendFailed set it back.
    discardDraft_ = true;
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    // Shows why nothing was sent and keeps the text available as a draft. Capturing by reference
    // is fine because the lambda is called only within this method.
    auto refuse = [&](const char* title, const char* message) {
        auto alert = std::make_shared<ui::AlertView>(tr(title), tr(message), tr("OK"));
        (void)alert->show();
        settings.set(kKXHasDraftKey, core::Value(true));
        discardDraft_ = false;
    };
    SendInput in;
    in.op = op_;
    in.apiLevel = ZBCacheManager::sharedInstance().LoadForumConfigValueForumURL(kZBPluginAPILevelKey, forum).integerValue();
    in.forumID = forumID_;
    in.topicID = topicID_;
    in.postID = core::Value(postID_);
    in.rawTitle = rawTitle_;
    // A missing title sends an empty subject.
    in.subject = subject_ ? subject_->text() : topicTitle_;
    // Blank texts become empty ones. A body of spaces therefore passes the first test above, which
    // looks for an empty string, but is refused below for a reply.
    if (isBlank(in.subject)) in.subject.clear();
    in.body = isBlank(body_->text()) ? std::string() : body_->text();
    in.prefixID = prefixID_;
    // Only the IDs travel with the post; the pictures themselves went to the forum earlier through
    // upload_attach.
    for (const Attachment& a : attachments_) in.attachmentIDs.push_back(a.id);
    in.groupID = attachmentsGroupID_;
    // The order of the tests matters: a report drops its subject and skips the tests for empty
    // fields, and a new topic hears about a missing subject before a missing body.
    if (op_ == PostOperation::Report) {
        in.subject.clear();
    } else if (op_ == PostOperation::NewTopic && in.subject.empty()) {
        refuse("Failed to Create Topic", "You need to enter a subject for this new topic.");
        return;
    } else if (in.body.empty()) {
        refuse("Failed to Submit Post", "The post contains an empty field");
        return;
    }
    // Added after the tests, so a signature alone cannot pass for a text. An edit goes without it,
    // as the post may already carry one.
    if (op_ != PostOperation::Edit && op_ != PostOperation::Report)
        in.body = withSignature(in.body, signatureFor(settings, forum));
    core::Result<SendRequest> request = buildSendRequest(in);
    // buildSendRequest can refuse as well; its own message is shown, and the text stays as it does
    // after the refusals above.
    if (!request.ok()) {
        auto alert = std::make_shared<ui::AlertView>(tr("Post Error"), request.error().message, tr("OK"));
        (void)alert->show();
        settings.set(kKXHasDraftKey, core::Value(true));
        discardDraft_ = false;
        return;
    }
    // Kept for logSent, because the subject sent can differ from the field: a blank one was
    // emptied and a report has none.
    sentSubject_ = in.subject;
    // The fields are locked before the worker starts, so the text on screen stays the one that is
    // being sent.
    sending_ = true;
    setLocked(true);
    showActiveLabel(tr(operationTexts(op_).busyText));
    const ForumRef bound = this->forum();
    const SendRequest call = request.value();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [bound, call] { return shell::sendCall(bound, call.method, call.params); },
        [](ZBPostController& s, core::Result<core::Value> answer) { s.sendFinished(answer); }, "compose_send");
    // The flag, the lock and the label are already set, so a worker that did not start must go
    // through sendFinished to release them.
    if (!started.ok()) sendFinished(started.error());
}

// Ends a send in one of two ways. A failed or refused one unlocks the composer with its text
// intact; an accepted one, also if it awaits approval, leaves the result flag, clears the draft
// flag and closes the screen.
void ZBPostController::sendFinished(const core::Result<core::Value>& answer) {
    sending_ = false;
    hideActiveLabel();
    // Called before the outcome is judged, so failed calls reach it too; postLogRecord settles
    // whether there is anything to log.
    logSent(answer);
    core::Settings& settings = core::Settings::shared();
    if (!answer.ok()) {
        shell::showSendFailure(ShellState::WeakScreen(weak_from_this()), answer.error(), "Post Error", 4);
        sendFailed();
        return;
    }
    const SendOutcome outcome = readSendAnswer(op_, answer.value());
    // The call itself worked, but the forum said no. This is handled like a failure, so the user
    // can change the text and try again.
    if (outcome == SendOutcome::Refused) {
        // A refusal without the forum's own text still says why.
        if (!records::CallAnswer(answer.value()).hasResultText()) {
            auto alert = std::make_shared<ui::AlertView>(tr("Post Error"), tr("The forum did not accept the post."),
                                                         tr("OK"));
            (void)alert->show();
        }
        sendFailed();
        return;
    }
    // Set before the screen closes, so that the screen below finds it on reappearing. Operations
    // for which the key is null leave no flag.
    if (const char* flag = resultFlagKey(op_)) settings.set(flag, core::Value(true));
    // Waiting for a moderator counts as sent: the user is told, and the composer closes all the
    // same.
    if (outcome == SendOutcome::AwaitingApproval) {
        auto alert = std::make_shared<ui::AlertView>(
            "",
            tr("This post has been submitted successfully, but it will need to be approved by a moderator before it is "
               "publicly viewable."),
            tr("OK"));
        (void)alert->show();
    }
    // discardDraft_ is still true from send, so the disappearance that close brings about does not
    // store the text again.
    settings.set(kKXHasDraftKey, core::Value(false));
    close();
}

// Gathers facts about the account, the topic and the notification settings and leaves the decision
// to postLogRecord. A failed call is passed as null, and an empty result means that nothing is
// logged.
void ZBPostController::logSent(const core::Result<core::Value>& answer) {
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    const shell::UsageLogFacts who = shell::usageLogFacts(forum);
    PostLogInput in;
    in.op = op_;
    in.directoryID = who.directoryID;
    in.topicID = topicID_;
    in.topicTitle = topicTitle_;
    in.subject = sentSubject_;
    in.account = who.account;
    in.uid = who.uid;
    in.forumPushes = settings.boolForKey(ZBKey(kZBForumsPushNotificationKey, forum));
    in.notificationsOn = settings.boolForKey(kNotificationsOnKey);
    const std::optional<PostLogRecord> r = postLogRecord(in, answer.ok() ? &answer.value() : nullptr);
    if (!r) return;
    // The two log calls differ in their fields: only the one for a reply carries a post ID.
    if (r->newTopic)
        ZBDirManager().logNewTopicInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(
            core::Value(r->forumID), core::Value(r->topicID), core::Value(r->title), core::Value(r->authorID),
            core::Value(r->author));
    else
        ZBDirManager().logReplyPostInAnotherThreadWithForumIDTopicIDTopicTitlePostIDAuthorIDAuthor(
            core::Value(r->forumID), core::Value(r->topicID), core::Value(r->title), core::Value(r->postID),
            core::Value(r->authorID), core::Value(r->author));
}

// Returns the composer to editing after a failed or refused send. The lock is released first, and
// then the bar buttons are made anew.
void ZBPostController::sendFailed() {
    // The text stays; Cancel then offers to keep it as a draft.
    discardDraft_ = false;
    core::Settings::shared().set(kKXHasDraftKey, core::Value(true));
    setLocked(false);
    setNavigationButtons();
}

// Inside a navigation controller, that controller is the presented screen and has to be dismissed
// as a whole. Without one the composer dismisses itself.
void ZBPostController::close() {
    if (ui::NavigationController* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

// ---- drafts and cancel -------------------------------------------------------------

void ZBPostController::offerDraft() {
    KXMessageDraft draft(forumURL());
    if (!draft.isWaiting()) return;
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    // The alert is kept in a member so that it lives while it is shown, and its handler holds the
    // composer weakly because the composer owns the alert.
    draftAlert_ = std::make_shared<ui::AlertView>(
        tr("Draft"), tr("Do you want to restore from the previously saved drafted?"), tr("No"),
        std::vector<std::string>{tr("Yes")});
    draftAlert_->setTag(kDraftAlertTag);
    draftAlert_->setClickedHandler([weak](ui::AlertView& alert, int index) {
        auto s = weak.lock();
        if (!s) return;
        // No simply closes the alert and does nothing to the saved draft.
        if (index != alert.cancelButtonIndex()) s->restoreDraft();
    });
    (void)draftAlert_->show();
}

void ZBPostController::restoreDraft() {
    // The draft is opened again here, since offerDraft's local object is long gone when the user
    // answers.
    KXMessageDraft draft(forumURL());
    draft.load();
    // Without a record or a stored body the fields keep what they have.
    if (!draft.record().isDict() || draft.record()["body"].isNull()) return;
    const KXMessageDraftContent content = draft.restoredContent();
    // The subject is restored only if this operation has the field and the draft has a text for
    // it.
    if (subject_ && content.subject) subject_->setText(*content.subject);
    body_->setText(content.body);
    // Text views report the user's typing, not a text set by code, so the flag is set by hand.
    // Otherwise Cancel would close without asking, and saveDraft would be told that nothing
    // changed.
    postContentDidChange_ = !content.body.empty();
}

// Hands the current text to the draft together with two flags, whether the body changed and
// whether the text is to be dropped, and leaves the decision to it.
void ZBPostController::saveDraft() {
    KXMessageDraft draft(forumURL());
    KXMessageDraftContent content;
    // The body is null if the view was never loaded.
    content.body = body_ ? body_->text() : std::string();
    if (subject_) content.subject = subject_->text();
    draft.save(postContentDidChange_, discardDraft_, content);
}

// Asks only if there is changed text and the confirmation setting is on; otherwise it closes at
// once. Either way the text reaches saveDraft when the screen disappears, with discardDraft_
// telling what to do with it.
void ZBPostController::cancelAndBack() {
    core::Settings& settings = core::Settings::shared();
    if ((postTitleDidChange_ || postContentDidChange_) && settings.boolForKey(kPostCancelConfirmKey)) {
        std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
        cancelAlert_ = std::make_shared<ui::AlertView>(
            "", tr(op_ == PostOperation::Report ? "Are you sure to discard this report?" : "Are you sure to discard this post?"),
            tr("Cancel"), std::vector<std::string>{tr("Discard"), tr("Save Draft")});
        cancelAlert_->setTag(kCancelAlertTag);
        cancelAlert_->setClickedHandler([weak](ui::AlertView& alert, int index) {
            auto s = weak.lock();
            if (!s || index == alert.cancelButtonIndex()) return;
            // Buttons are told apart by their shown title, so the comparison has to use the
            // translated word. Save Draft leaves the flag false and the text goes to the draft
            // during close.
            s->discardDraft_ = alert.buttonTitleAtIndex(index) == tr("Discard");
            // A picture still waiting in the settings would otherwise outlast the composer it was
            // chosen for.
            s->clearHandOver();
            s->close();
        });
        (void)cancelAlert_->show();
        return;
    }
    clearHandOver();
    close();
}

// ---- text changes ------------------------------------------------------------------

bool ZBPostController::textFieldShouldReturn(ui::TextField&) {
    // Return in the subject moves on to the body; the false keeps the field from handling the key
    // itself.
    body_->becomeFirstResponder();
    return false;
}

// Keeps the send button in step with the body, so it is off while the body is empty. The subject's
// flag is refreshed on the same occasion and once more in saveSelection.
void ZBPostController::textViewDidChange(ui::TextView& view) {
    postContentDidChange_ = !view.text().empty();
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(!view.text().empty());
    if (subject_) postTitleDidChange_ = !subject_->text().empty();
}

// ---- options panel -----------------------------------------------------------------

void ZBPostController::saveSelection() {
    // Remembers where markup will go and which field gets the focus back, then lets the focus go
    // so that the keyboard leaves. The range is read before resigning, because the selection may
    // be lost with the focus.
    if (body_->isFirstResponder()) {
        const ui::TextRange r = body_->selectedRange();
        currentTextRange_ = CharRange{r.location, r.length};
        isEditingTitle_ = false;
        body_->resignFirstResponder();
    } else if (subject_ && subject_->isFirstResponder()) {
        postTitleDidChange_ = !subject_->text().empty();
        // With the focus in the subject, markup goes to the end of the body: 25 characters there
        // give the range 25, 0.
        currentTextRange_ = CharRange{charCount(body_->text()), 0};
        isEditingTitle_ = true;
        subject_->resignFirstResponder();
    }
    // If neither field had the focus, an earlier range stays valid; without one the start of the
    // body is used.
    if (!currentTextRange_) currentTextRange_ = CharRange{0, 0};
}

// Switches between the text and the options table. Opening stores the caret and hides the text
// fields; closing shows them again and restores the focus and the caret. Operations without a
// table ignore the call.
void ZBPostController::switchAdvancedOptionsStatus() {
    if (!optionsTable_) return;
    if (!advancedOptionsIsOn_) {
        // Comes first, while a field still has the focus: once both are hidden, it could no longer
        // be told which one was in use.
        saveSelection();
        advancedOptionsIsOn_ = true;
        optionsTable_->setFrame(openTableFrame(layoutInput()));
        optionsTable_->setHidden(false);
        body_->setHidden(true);
        if (subject_) subject_->setHidden(true);
        strip_.setButtonsHidden(true);
        optionsTable_->reloadData();
    } else {
        // Cleared before the strip is placed, because adjustAdvancedOptionsForKeyboard returns at
        // once while it is set.
        advancedOptionsIsOn_ = false;
        optionsTable_->setHidden(true);
        // The window may have turned while the panel was open.
        adjustAdvancedOptionsForKeyboard();
        body_->setHidden(false);
        strip_.setButtonsHidden(false);
        if (subject_) subject_->setHidden(false);
        // The focus is given only after the fields are visible again, to the one that
        // saveSelection recorded.
        if (isEditingTitle_ && subject_) {
            subject_->becomeFirstResponder();
        } else {
            body_->becomeFirstResponder();
            if (currentTextRange_) body_->setSelectedRange({currentTextRange_->location, currentTextRange_->length});
        }
    }
    setNavigationButtons();
}

// Inserts markup at the remembered range, or at the start of the body if there is none, and keeps
// the caret that insertAt returns for the next insertion.
void ZBPostController::InsertBBcode(const std::string& text) {
    const CharRange at = currentTextRange_.value_or(CharRange{0, 0});
    const Insertion done = insertAt(body_->text(), at, text);
    body_->setText(done.text);
    currentTextRange_ = done.caret;
    // The text was set by code, so the changed flag and the send button are updated here as
    // textViewDidChange would do for typing.
    postContentDidChange_ = !done.text.empty();
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(!done.text.empty());
    // Under the open options table the body is hidden and must not take the focus;
    // switchAdvancedOptionsStatus places the caret when the table closes.
    if (!advancedOptionsIsOn_) {
        body_->becomeFirstResponder();
        body_->setSelectedRange({done.caret.location, 0});
    }
}

// Asks for an address and puts it into the body as markup. The format's %@ marks the place of the
// address.
void ZBPostController::askForLink(const char* title, const char* format) {
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    // The qualifier is needed: inside this class the plain name means this member function, not
    // the helper of the same name.
    linkPrompt_ = compose::askForLink(
        title, format,
        [weak](const std::string& markup) {
            auto s = weak.lock();
            if (!s) return;
            // Inserted before the table closes: closing then sets the caret from the range that
            // the insertion has just updated.
            s->InsertBBcode(markup);
            s->switchAdvancedOptionsStatus();
        },
        // The prompt held the focus until it went: the body takes it back.
        [weak] {
            auto s = weak.lock();
            // After a cancelled prompt the options table is still open and the body hidden, so
            // there is no focus to take back.
            if (!s || s->advancedOptionsIsOn_) return;
            s->body_->becomeFirstResponder();
            if (s->currentTextRange_) s->body_->setSelectedRange({s->currentTextRange_->location, 0});
        });
}

// The picker receives just the list. The choice comes back through the settings, which
// viewDidAppear reads when this screen is visible again.
void ZBPostController::presentPrefixPicker() {
    auto picker = std::make_shared<ZBPrefixPickerController>(prefixArray_);
    presentViewController(shell::navigationFor(picker), true);
}

// Lists the table's sections in screen order. The table's methods look their section number up
// here, because the numbers shift: without prefixes but with one attachment, section 0 is Advanced
// and section 1 is Attachments.
std::vector<ZBPostController::Section> ZBPostController::sections() const {
    std::vector<Section> out;
    if (hasPrefix_) out.push_back(Section::Prefix);
    out.push_back(Section::Advanced);
    // This section comes and goes with the list, so the table has to be reloaded after
    // attachments_ changes.
    if (!attachments_.empty()) out.push_back(Section::Attachments);
    return out;
}

int ZBPostController::numberOfSectionsInTableView(ui::TableView&) { return static_cast<int>(sections().size()); }

std::optional<std::string> ZBPostController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    switch (sections().at(static_cast<size_t>(section))) {
        case Section::Prefix: return tr("Prefix");
        case Section::Advanced: return tr("Advanced Options");
        case Section::Attachments: return tr("Manage Attachments");
    }
    return std::nullopt;
}

int ZBPostController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    switch (sections().at(static_cast<size_t>(section))) {
        case Section::Prefix: return 1;
        case Section::Advanced: return 3;
        // A caption row stands above the attachments and an empty row below them: two attachments
        // make four rows, 0 to 3.
        case Section::Attachments: return static_cast<int>(attachments_.size()) + 2;
    }
    return 0;
}

double ZBPostController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (sections().at(static_cast<size_t>(path.section)) != Section::Attachments) return 44;
    const int rows = static_cast<int>(attachments_.size()) + 2;
    // The caption and the end row are half as high as the others. Two attachments give 30, 60, 60
    // and 30 points.
    return path.row == 0 || path.row == rows - 1 ? 30 : 60;
}

std::shared_ptr<ui::TableViewCell> ZBPostController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& path) {
    // Each row gets a new cell rather than a reused one, so no branch has to undo what another one
    // set.
    auto cell = std::make_shared<ui::TableViewCell>();
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    switch (sections().at(static_cast<size_t>(path.section))) {
        case Section::Prefix: {
            cell->textLabel().setText(tr("Prefixes"));
            addRowValue(table, path, *cell, 0, 40).setText(prefixDisplayName_);
            break;
        }
        case Section::Advanced: {
            // The row number picks the title here and the action in
            // tableViewDidSelectRowAtIndexPath, so a change of order has to be made in both.
            const char* titles[] = {"URL Link", "Image Link", "Signature"};
            cell->textLabel().setText(tr(titles[path.row]));
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            if (path.row == 2) {
                std::string shown;
                // The same limit guards the tap on this row. Without the arrow and the highlight,
                // the row does not look as if it led anywhere.
                if (settings.integerForKey(ZBKey(kEnabledSignatureKey, forum)) < 1) {
                    shown = tr("Disabled by forum");
                    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
                    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
                } else {
                    // An enabled signature shows its own text in the row, a disabled one the word
                    // for off.
                    shown = settings.boolForKey(kNewEnabledSignatureKey) ? settings.stringForKey(kNewSignatureStringKey)
                                                                         : tr("Off");
                }
                addRowValue(table, path, *cell, 10, 22).setText(shown);
            }
            break;
        }
        case Section::Attachments: {
            const int rows = static_cast<int>(attachments_.size()) + 2;
            if (path.row == 0) {
                cell->textLabel().setText(core::format(tr("Maximum %d Attachments"),
                                                       {core::Value(settings.integerForKey(ZBKey(kZBMaxAttachmentsKey, forum)))}));
            } else if (path.row < rows - 1) {
                // Row 0 is the caption, so row 1 shows attachment 0. The last row passes both
                // tests by and stays empty.
                const Attachment& a = attachments_.at(static_cast<size_t>(path.row - 1));
                cell->textLabel().setText(a.fileName);
                cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            }
            break;
        }
    }
    return cell;
}

void ZBPostController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    switch (sections().at(static_cast<size_t>(path.section))) {
        case Section::Prefix:
            // Writes the prefix in use back to the settings before the picker opens, so that the
            // picker and the next viewDidAppear find it there.
            core::Settings::shared().set(ZBKey(kSelectedPrefixIDKey, forumURL()), core::Value(prefixID_));
            presentPrefixPicker();
            return;
        case Section::Advanced:
            if (path.row == 0) askForLink("Insert Link", "[URL]%@[/URL]");
            if (path.row == 1) askForLink("Insert Image Link", "[IMG]%@[/IMG]");
            // The signature's settings page, unless the forum turned signatures off.
            if (path.row == 2 && core::Settings::shared().integerForKey(ZBKey(kEnabledSignatureKey, forumURL())) >= 1) {
                if (ui::NavigationController* nav = navigationController())
                    nav->pushViewController(shell::makeScreen("ZBSettingsOptionController",
                                                              core::Value{{"type", 10}, {"title", tr("Signature")}}),
                                            true);
            }
            return;
        case Section::Attachments: {
            const int rows = static_cast<int>(attachments_.size()) + 2;
            // The caption and the end row do not react. With two attachments only rows 1 and 2
            // open a sheet, for entries 0 and 1.
            if (path.row >= 1 && path.row < rows - 1) presentAttachmentSheet(static_cast<size_t>(path.row - 1));
            return;
        }
    }
}

// ---- pictures -----------------------------------------------------------------------

bool ZBPostController::picturesAllowed() const {
    // Tests what rules pictures out altogether before it looks at the ways to send one. Hosted
    // pictures are enough by themselves; only without them do the forum's own upload settings
    // count.
    if (op_ == PostOperation::Report) return false;
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::PhotoLibrary))
        return false;
    core::Settings& settings = core::Settings::shared();
    const std::string forum = forumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    if (cache.LoadForumConfigValueForumURL("plugin_forumIsBBPressForum", forum).boolValue()) return false;
    if (hostedPicturesAllowed(forum)) return true;
    // The forum's own uploads need the caller's permission, a maximum that is not negative and a
    // size limit other than zero. A maximum of 0 passes this test; attachmentAllowed judges it
    // when a picture is added.
    return canUpload_ && settings.integerForKey(ZBKey(kKXMaxAttachmentsKey, forum)) >= 0 &&
           settings.integerForKey(ZBKey(kKXMaxJPGFileSizeKey, forum)) != 0;
}

void ZBPostController::makeImageButtons() {
    // The button is placed relative to the options button, so operations without a strip get none.
    if (!strip_.optionsButton) return;
    // Left of the options button, as the layout table places picture buttons.
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    strip_.addAlbumButton(*view(), imageButtonFrames(strip_.optionsButton->frame(), 1).front(), [weak] {
        if (auto s = weak.lock()) s->setAlbum();
    });
    // The button can be made while the options table is open, when the strip's other buttons are
    // hidden too.
    strip_.albumButton->setHidden(advancedOptionsIsOn_);
}

// Called wherever a hand-over ends, whether the picture was sent or dropped. Otherwise the next
// takeOverPicture would find the same picture again.
void ZBPostController::clearHandOver() { clearPictureHandOver(); }

// Opens the picture chooser at the album button, unless the post is full. The chosen picture does
// not come back directly; it waits in the settings for takeOverPicture.
void ZBPostController::setAlbum() {
    core::Settings& settings = core::Settings::shared();
    const int64_t n = settings.integerForKey(ZBKey(kKXMaxAttachmentsKey, forumURL()));
    // A full list of attachments does not close the album if hosted pictures are allowed, since
    // those become links in the text and do not count.
    if (!attachmentAllowed(n, attachments_.size()) && !hostedPicturesAllowed(forumURL())) {
        auto alert = std::make_shared<ui::AlertView>(
            "", core::format(tr("You can only upload %d image attachments per post"), {core::Value(n)}), tr("OK"));
        (void)alert->show();
        return;
    }
    if (!strip_.albumButton) return;
    // Done before the chooser covers the text, so that the picture's markup later lands where the
    // caret was.
    saveSelection();
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    // For a chooser that leaves the composer on screen, where no new appearance would take the
    // picture over.
    auto chosen = [weak] {
        if (auto s = weak.lock()) s->imageChosen();
    };
    chooser_.openAlbum(*this, forum().url, canUpload_, *strip_.albumButton, chosen, optionsTable_);
}

// On a tablet the composer stays on screen under the chooser's popover, so the
// hand-over is taken here rather than when the composer appears again.
void ZBPostController::imageChosen() {
    layoutViews();
    takeOverPicture();
}

// A picture handed over by the preview: to the forum while the cap allows.
void ZBPostController::takeOverPicture() {
    core::Settings& settings = core::Settings::shared();
    // The hand-over flag stays set until an upload ends, so without the second test an appearance
    // during the upload would send the same picture twice.
    if (!settings.boolForKey(kHasAttachedImageKey) || uploading_) return;
    // Hosted pictures branch off before the cap is read, because they are not attachments.
    if (settings.boolForKey(kUploadToHostKey)) {
        askHostedConsent();
        return;
    }
    const int64_t n = settings.integerForKey(ZBKey(kKXMaxAttachmentsKey, forumURL()));
    // A negative maximum means no uploads to this forum; the picture is dropped without a message.
    if (n < 0) {
        clearHandOver();
        return;
    }
    // The cap is tested again at this point, because setAlbum lets a full post through when hosted
    // pictures are allowed and the picture may still be meant for the forum.
    if (!attachmentAllowed(n, attachments_.size())) {
        auto alert = std::make_shared<ui::AlertView>(
            "", core::format(tr("You can only upload %d image attachments per post"), {core::Value(n)}), tr("OK"));
        (void)alert->show();
        clearHandOver();
        return;
    }
    startUpload(false);
}

// The privacy notice before the first hosted upload. Consent is recorded only
// when the user agrees; a declined picture is dropped and nothing is sent.
void ZBPostController::askHostedConsent() {
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    // The alert is kept in a member while the user reads it. The upload starts from the handler,
    // not from this call.
    privacyAlert_ = beginHostedRoad([weak] {
        if (auto s = weak.lock()) s->startUpload(true);
    });
}

// Settles the size before anything is sent: it reads the picture from the settings, works out the
// sizes within the limit, and uploads at once if no choice is needed or shows a sheet otherwise.
// hosted selects the limit and the destination.
void ZBPostController::startUpload(bool hosted) {
    core::Settings& settings = core::Settings::shared();
    const core::Bytes original = settings.valueForKey(kAttachedImageKey).bytes();
    // A hosted picture is limited by the service's cap or its own size, whichever is smaller. For
    // the forum, forumUploadLimit works from the forum's setting and the picture's size.
    const int64_t limit =
        hosted ? std::min<int64_t>(kHostedByteLimit, static_cast<int64_t>(original.size()))
               : forumUploadLimit(settings.integerForKey(ZBKey(kKXMaxJPGFileSizeKey, forumURL())), original.size());
    core::Result<SizeChooser> chooser = sizeChooser(original, limit);
    if (!chooser.ok()) {
        clearHandOver();
        auto alert = std::make_shared<ui::AlertView>(tr("Topic Error"), tr("The picture could not be read."), tr("OK"));
        (void)alert->show();
        return;
    }
    if (chooser->uploadAtOnce) {
        hosted ? uploadHostedPicture(original) : uploadPicture(original);
        return;
    }
    std::vector<std::string> titles;
    for (const SizeChoice& c : chooser->choices) titles.push_back(tr(c.title.c_str()));
    sheet_ = std::make_shared<ui::ActionSheet>(chooser->sheetTitle, tr("Cancel"), "", titles);
    sheet_->setTag(hosted ? kHostedSizeSheetTag : kSizeSheetTag);
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    // The handler keeps its own copies of the choices and the picture, since the local ones are
    // gone when the user answers.
    sheet_->setClickedHandler([weak, hosted, choices = chooser->choices, original](ui::ActionSheet& sheet, int index) {
        auto s = weak.lock();
        if (!s) return;
        const std::string pressed = sheet.buttonTitleAtIndex(index);
        for (const SizeChoice& c : choices) {
            // Choices are matched by their translated title, the same text that the sheet was
            // given. Cancel matches none of them.
            if (index == sheet.cancelButtonIndex() || pressed != tr(c.title.c_str())) continue;
            // The original choice is served from the untouched bytes, the others from the data
            // prepared for them.
            core::Bytes chosen = c.kind == SizeChoice::Kind::Original ? original : c.data;
            hosted ? s->uploadHostedPicture(std::move(chosen)) : s->uploadPicture(std::move(chosen));
            return;
        }
        // Reached after Cancel: the picture is dropped, so the next appearance does not ask about
        // it again.
        s->clearHandOver();
    });
    sheet_->showInView(*view());
}

// Sends the picture to the forum as an attachment while the composer is locked; uploadFinished
// releases the lock and records the answer.
void ZBPostController::uploadPicture(core::Bytes jpeg) {
    uploading_ = true;
    setLocked(true);
    showActiveLabel(tr("Uploading Image..."));
    const double now = core::secondsSince1970();
    // The time in seconds with its fraction keeps the names of successive uploads apart, which
    // matters because inline tags are built from the file name too.
    const std::string fileName =
        core::format("ImageUploadedBy%@%f.jpg", {core::Value(shell::DeviceInfo().displayName), core::Value(now)});
    std::vector<core::Value> params{core::Value::data(std::move(jpeg)), core::Value(fileName), core::Value(forumID_)};
    // The first upload has no group yet and sends three values. Once an answer has named a group,
    // later uploads add it as a fourth and so join the same group.
    if (!attachmentsGroupID_.empty()) params.emplace_back(attachmentsGroupID_);
    const ForumRef forum = this->forum();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "upload_attach", params); },
        [fileName](ZBPostController& s, core::Result<core::Value> answer) { s.uploadFinished(fileName, answer); },
        "compose_upload");
    if (!started.ok()) uploadFinished(fileName, started.error());
}

// Ends an upload to the forum. The lock, the label and the hand-over are cleared before the answer
// is looked at, so no early return can leave the composer frozen.
void ZBPostController::uploadFinished(const std::string& fileName, const core::Result<core::Value>& answer) {
    uploading_ = false;
    clearHandOver();
    hideActiveLabel();
    setLocked(false);
    setNavigationButtons();
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(ShellState::WeakScreen(weak_from_this()), answer.error(),
                                                            "Topic Error", 1);
        return;
    }
    const core::Value& value = answer.value();
    // Without a dictionary there is nothing to record, and this upload is not logged.
    if (!value.isDict()) return;
    const records::CallAnswer uploaded(value);
    if (uploaded.result()) {
        if (const std::optional<std::string> id = uploaded.attachmentID()) {
            // On phpBB the newest attachment has position 0 and the older ones move up: with 1 and
            // 0 in the list, they become 2 and 1 and the new one is 0. Other forums leave the
            // position empty.
            const bool phpBB = inlineTagKindFor(forumURL()) == InlineTagKind::PhpBB;
            Attachment added{*id, fileName, phpBB ? "0" : ""};
            // The older tags are renamed before the new tag enters the body, so the renaming
            // cannot touch the new one.
            if (phpBB) renumberPositions(&added, nullptr);
            attachments_.push_back(added);
            if (optionsTable_) optionsTable_->reloadData();
            // The tag goes into the body only now, because inlineAttachment looks the entry up in
            // the list and may close the reloaded table.
            if (inlineTagKindFor(forumURL()) != InlineTagKind::None) inlineAttachment(attachments_.size() - 1);
        }
        // An answer without a group leaves the earlier group in use.
        if (const std::optional<std::string> group = uploaded.groupID()) attachmentsGroupID_ = *group;
    }
    // Every answer of the forum is logged, accepted or not.
    const shell::UsageLogFacts who = shell::usageLogFacts(forumURL());
    ZBDirManager().logFileUploadInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(
        core::Value(who.directoryID), core::Value(topicID_), core::Value(topicTitle_), core::Value(who.uid),
        core::Value(who.account));
}

// ---- the hosted picture service --------------------------------------------------------

void ZBPostController::uploadHostedPicture(core::Bytes jpeg) {
    // The lambda sets the same busy state as uploadPicture does, and hostedUploadFinished clears
    // it.
    startHostedUpload(*this, &ZBPostController::hostedUploadFinished, forumURL(), kHostedByteLimit, std::move(jpeg),
                      [this] {
                          uploading_ = true;
                          setLocked(true);
                          showActiveLabel(tr("Uploading Image..."));
                      },
                      "compose_hosted_upload");
}

// Ends a hosted upload. The picture lives on only as a link in the text: it does not enter
// attachments_ and has no row in the options table.
void ZBPostController::hostedUploadFinished(const core::Result<std::string>& answer) {
    uploading_ = false;
    clearHandOver();
    hideActiveLabel();
    setLocked(false);
    setNavigationButtons();
    if (answer.ok()) {
        // Runs after the bar buttons were made anew, because InsertBBcode sets the state of the
        // send button.
        InsertBBcode(core::format("[IMG]%@[/IMG]", {core::Value(*answer)}));
        return;
    }
    showHostedFailure(answer.error());
}

// The tag depends on the attachment's current position, so whoever wants to find it in the text
// must build it before changing the position.
std::string ZBPostController::attachmentTag(const Attachment& a) const {
    return inlineTag(inlineTagKindFor(forumURL()), a.id, a.fileName, a.position);
}

void ZBPostController::inlineAttachment(size_t index) {
    // An index past the end does nothing; the attachment sheet passes one if its attachment has
    // gone meanwhile.
    if (index >= attachments_.size()) return;
    InsertBBcode(attachmentTag(attachments_[index]));
    // Closing comes after the insertion, so the caret is restored from the updated range.
    if (advancedOptionsIsOn_) switchAdvancedOptionsStatus();
}

// Shifts the attachments' positions after one was added or removed and renames their tags in the
// body to match. Exactly one of the two pointers must be set: added moves the others up by one,
// removed moves those above it down by one.
void ZBPostController::renumberPositions(const Attachment* added, const Attachment* removed) {
    const bool up = added != nullptr;
    // Renamed from the far end, so that no tag takes the name of one not yet renamed.
    std::vector<Attachment*> moving;
    for (Attachment& a : attachments_) {
        const int64_t pos = core::Value(a.position).integerValue();
        // The new attachment is recognised by position and file name together, since an older one
        // can still have the same position.
        if (up && !(a.position == added->position && a.fileName == added->fileName)) moving.push_back(&a);
        if (!up && pos > core::Value(removed->position).integerValue()) moving.push_back(&a);
    }
    // Adding to positions 0 and 1 turns 1 into 2 first and then 0 into 1. Removing 0 from 0, 1 and
    // 2 turns 1 into 0 first and then 2 into 1.
    std::sort(moving.begin(), moving.end(), [up](const Attachment* x, const Attachment* y) {
        const int64_t a = core::Value(x->position).integerValue(), b = core::Value(y->position).integerValue();
        return up ? a > b : a < b;
    });
    std::string text = body_->text();
    for (Attachment* a : moving) {
        // The old tag is built before the position changes; afterwards it could no longer be found
        // in the text.
        const std::string before = attachmentTag(*a);
        a->position = std::to_string(core::Value(a->position).integerValue() + (up ? 1 : -1));
        text = core::text::replaceAll(text, before, attachmentTag(*a));
    }
    // Tags inside the quote belong to the quoted post and have no entry in attachments_, so they
    // are shifted separately. A quote that the user has altered is not found and stays as it is.
    if (op_ == PostOperation::Quote && !quoteContent_.empty()) {
        const size_t at = text.find(quoteContent_);
        if (at != std::string::npos) {
            const std::string renamed = renumberQuotedAttachments(quoteContent_, up);
            text.replace(at, quoteContent_.size(), renamed);
            // Stored in its new form, or the next shift would search for a text that is no longer
            // there.
            quoteContent_ = renamed;
        }
    }
    // An unchanged text is not set again, because setting it can move the caret.
    if (text != body_->text()) body_->setText(text);
}

// Takes an attachment out of the body, the forum and the list. The list does not wait for the
// forum's answer, which is used only for the group ID.
void ZBPostController::removeAttachment(size_t index) {
    if (index >= attachments_.size()) return;
    // A copy, because the entry is erased below while renumberPositions still needs its old
    // position.
    const Attachment gone = attachments_[index];
    // The test for an empty tag matters: an empty string is found in any text, though there is
    // nothing to take out. Repeated uses of the tag all go.
    if (const std::string tag = attachmentTag(gone); !tag.empty() && body_->text().find(tag) != std::string::npos)
        body_->setText(core::text::replaceAll(body_->text(), tag, ""));
    std::vector<core::Value> params{core::Value(gone.id), core::Value(forumID_), core::Value(attachmentsGroupID_),
                                    core::Value("")};
    const ForumRef forum = this->forum();
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "remove_attachment", params); },
        [](ZBPostController& s, core::Result<core::Value> answer) {
            // Nothing is shown either way: the attachment has already gone.
            if (!answer.ok() || !answer.value().isDict()) return;
            const records::CallAnswer removed(answer.value());
            if (removed.result() && removed.groupID()) s.attachmentsGroupID_ = *removed.groupID();
        },
        "compose_remove");
    (void)started;
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
    // Follows the erasing, so only the remaining entries move: of positions 2, 1 and 0, removing 1
    // leaves 2 and 0, and 2 becomes 1.
    if (inlineTagKindFor(forumURL()) == InlineTagKind::PhpBB) renumberPositions(nullptr, &gone);
    // With the last attachment its whole section disappears, so the table has to count its
    // sections again.
    if (optionsTable_) optionsTable_->reloadData();
    if (advancedOptionsIsOn_) switchAdvancedOptionsStatus();
}

// Offers to remove an attachment and, where the forum has inline tags, to put its tag into the
// text.
void ZBPostController::presentAttachmentSheet(size_t index) {
    if (index >= attachments_.size()) return;
    const bool tags = inlineTagKindFor(forumURL()) != InlineTagKind::None;
    std::vector<std::string> others;
    if (tags) others.push_back(tr("Inline"));
    sheet_ = std::make_shared<ui::ActionSheet>(attachments_[index].fileName, tr("Cancel"), tr("Remove"), others);
    sheet_->setTag(kAttachmentSheetTag);
    std::weak_ptr<ZBPostController> weak = std::dynamic_pointer_cast<ZBPostController>(shared_from_this());
    const std::string id = attachments_[index].id;
    sheet_->setClickedHandler([weak, id](ui::ActionSheet& sheet, int pressed) {
        auto s = weak.lock();
        if (!s || pressed == sheet.cancelButtonIndex()) return;
        // The attachment by id: the list may have changed while the sheet showed.
        size_t at = 0;
        while (at < s->attachments_.size() && s->attachments_[at].id != id) ++at;
        // Cancel has already returned, so a press that is not Remove can only be Inline.
        if (pressed == sheet.destructiveButtonIndex())
            s->removeAttachment(at);
        else
            s->inlineAttachment(at);
    });
    // Attachment rows are tapped in the options table, so the sheet is shown over it.
    sheet_->showInView(optionsTable_ ? *optionsTable_ : *view());
}

// Makes both composers available by name. It has to run before a screen is opened through
// shell::makeScreen with either name; the arguments then pass through fromValue.
void registerScreens() {
    registerMessageComposer();
    shell::registerScreen("ZBPostController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return ZBPostController::create(PostComposerArgs::fromValue(args));
    });
}

}  // namespace compose
