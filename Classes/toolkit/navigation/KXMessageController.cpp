/*
 * Runs a message composer: a scroll view with a row and a separator for each field and the body
 * editor below, plus sending, cancelling, drafts and saved state. fields_ is the model; loadView
 * builds fieldViews_ and rowFields_ from it, two lists kept in step by index, and content
 * accessors such as body() call view() first to force that. A field number counts the rows, and
 * the number after the last row means the body. Changes to subject or body set modified_, which
 * together with discardDraft_ decides whether a disappearing screen keeps a draft.
 */
#include "toolkit/navigation/KXMessageController.h"

#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"

namespace {

// The two flags say which rows the constructor makes. The titles are keys for localizedText, which
// is asked when the bar is set up.
struct KXMessageTypeInfo {
    bool to;
    bool subject;
    const char* title;
    const char* sendTitle;
};

// The rows, title and send button of each composer type.
const KXMessageTypeInfo kMessageTypes[] = {
    {true, true, "New Conversation", "Send"},  // 0
    {false, false, "Reply", "Reply"},          // 1
    {false, false, "Reply", "Reply"},          // 2
    {true, false, "Invite", "Send"},           // 3
    {true, true, "New Message", "Send"},       // 4
    {true, false, "Reply", "Reply"},           // 5
    {true, false, "Reply", "Reply"},           // 6
    {true, false, "Forward", "Forward"},       // 7
    {false, false, "Report", "Report"},        // 8
};
// Counted from the table, so a type added at its end is accepted at once; the place in the table
// is the type number.
constexpr int kMessageTypeCount = int(sizeof(kMessageTypes) / sizeof(kMessageTypes[0]));
constexpr int kMessageDefaultType = 4;  // what the composer without a type shows
constexpr int kMessageInviteType = 3;   // no body editor

// Null for a number outside the table, such as -1 or 9; the constructor then makes no rows and the
// bar gets no send button.
const KXMessageTypeInfo* messageTypeInfo(int type) {
    return type >= 0 && type < kMessageTypeCount ? &kMessageTypes[type] : nullptr;
}

bool messageIsBlank(const std::string& text) { return core::text::trim(text).empty(); }

}  // namespace

KXMessageControllerDelegate::~KXMessageControllerDelegate() = default;

// ---------------------------------------------------------------- creation

KXMessageController::KXMessageController(std::optional<int> type)
    : draft_(KXHost::newScreenForumURL()), type_(type.value_or(0)), barType_(type.value_or(kMessageDefaultType)) {
    // Without a type, barType_ is 4, so rows and titles are those of a new message, while type_ is
    // 0. loadView tests type_ to leave out the body editor, and 0 keeps it.
    const KXMessageTypeInfo* info = messageTypeInfo(barType_);
    if (info) {
        // The recipient row must come first: initial, typed and restored recipients are all added
        // to field 0.
        if (info->to) fields_.push_back(std::make_shared<KXMessageRecipientField>("To:", true));
        if (info->subject) fields_.push_back(std::make_shared<KXMessageSubjectField>("Subject:", false));
    }
    // Makes the right bar button, so it must run before the button is looked up and disabled
    // below.
    setTitleAndBottons(false);
    if (auto* button = sendButton()) button->setEnabled(false);
    // Remembered until adjustScrollViewHeight replaces it, and applied again after a rotation.
    keyboardHeightSupper_ = type ? KXCurrentKeyboardHeight() : 0;
}

KXMessageController::~KXMessageController() {
    // The alert may still be on screen or held elsewhere, so it is left without a delegate once
    // the composer goes.
    if (alert_) alert_->setDelegate({});
}

std::shared_ptr<KXMessageController> KXMessageController::createWithRecipients(std::vector<KXObject> recipients) {
    auto controller = create();
    // Only kept for now, as no rows exist yet; viewWillAppear adds them.
    controller->initialRecipients_ = std::move(recipients);
    return controller;
}

// Needs a shared owner, so it must not be called from the constructor, where shared_from_this
// would throw.
std::shared_ptr<KXMessageController> KXMessageController::self() {
    return std::static_pointer_cast<KXMessageController>(shared_from_this());
}

// Null when the type has no entry in the table, which is why the callers test it.
ui::BarButtonItem* KXMessageController::sendButton() { return navigationItem().rightBarButtonItem().get(); }

void KXMessageController::setTitleAndBottons(bool advancedOptions) {
    ui::NavigationItem& item = navigationItem();
    // Made in the constructor too, before any shared owner exists: the
    // buttons hold the composer's life token instead.
    std::weak_ptr<const bool> owner = alive_;
    auto guarded = [owner, this](void (KXMessageController::*action)()) {
        return [owner, this, action](ui::BarButtonItem&) {
            // The token is checked before the captured this is touched, since a bar button can
            // outlive the composer.
            if (owner.lock()) (this->*action)();
        };
    };
    if (advancedOptions) {
        item.setLeftBarButtonItem(nullptr);
        setTitle(core::localizedText("Advanced Options"));
        item.setRightBarButtonItem(ui::BarButtonItem::withTitle(
            core::localizedText("Close"), ui::BarButtonItemStyle::Bordered, guarded(&KXMessageController::switchOptions)));
        // Returns before updateSendCommand, as the button on the right is Close here and does not
        // depend on the text.
        return;
    }
    item.setLeftBarButtonItem(ui::BarButtonItem::withTitle(core::localizedText("Cancel"), ui::BarButtonItemStyle::Bordered,
                                                           guarded(&KXMessageController::cancel)));
    const KXMessageTypeInfo* info = messageTypeInfo(barType_);
    if (info) {
        setTitle(core::localizedText(info->title));
        item.setRightBarButtonItem(ui::BarButtonItem::withTitle(
            core::localizedText(info->sendTitle), ui::BarButtonItemStyle::Done, guarded(&KXMessageController::send)));
    } else {
        item.setRightBarButtonItem(nullptr);
    }
    // The button is a new one, so its enabled state has to be worked out again.
    updateSendCommand();
}

// ---------------------------------------------------------------- properties

void KXMessageController::setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource) {
    if (dataSource == dataSource_) return;
    dataSource_ = std::move(dataSource);
    // Only recipient rows search: a subject row given a data source would
    // turn its text into tokens.
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        if (!dynamic_cast<KXMessageRecipientField*>(rowFields_[i].get())) continue;
        if (auto* picker = dynamic_cast<KXPickerTextField*>(fieldViews_[i].get())) picker->setDataSource(dataSource_);
    }
}

void KXMessageController::setFields(std::vector<KXMessageFieldPtr> fields) {
    fields_ = std::move(fields);
    // Before the view is loaded the list alone is enough, as loadView builds the rows from it.
    if (scrollView_) {
        createFieldViews();
        layoutViews();
    }
}

// ---------------------------------------------------------------- content

KXPickerTextField* KXMessageController::subjectField() {
    (void)view();
    // Loading the view first matters, since without rows this would answer null even for a
    // composer with a subject. The first subject row wins.
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        if (dynamic_cast<KXMessageSubjectField*>(rowFields_[i].get())) {
            return dynamic_cast<KXPickerTextField*>(fieldViews_[i].get());
        }
    }
    return nullptr;
}

// Nothing means that there is no subject row; an empty subject gives an empty string.
std::optional<std::string> KXMessageController::subject() {
    if (auto* field = subjectField()) return field->text();
    return std::nullopt;
}

void KXMessageController::setSubject(const std::string& subject) {
    if (auto* field = subjectField()) field->setText(subject);
}

std::string KXMessageController::body() {
    (void)view();
    // An invite has no editor and so answers an empty text.
    return textEditor_ ? textEditor_->text() : std::string();
}

void KXMessageController::setBody(const std::string& body) {
    (void)view();
    if (textEditor_) textEditor_->setText(body);
}

void KXMessageController::addRecipientForFieldAtIndex(const KXObject& recipient, int index) {
    (void)view();
    // Only rows take recipients, so the number that stands for the body is turned away as well.
    if (index < 0 || index >= int(fieldViews_.size())) return;
    auto* picker = dynamic_cast<KXPickerTextField*>(fieldViews_[size_t(index)].get());
    if (!picker) return;
    std::string label =
        dataSource_ ? dataSource_->tableViewLabelForObject(*picker->tableView(), recipient) : std::string();
    // The label is both what the token shows and what the duplicate test below compares. Without a
    // data source no label can be had, and nothing is added.
    if (label.empty()) return;
    // Two recipients with the same label count as one, even when the objects behind them differ.
    for (const auto& cell : picker->cellViews()) {
        if (cell->label() == label) return;
    }
    picker->addCellWithObject(recipient);
}

std::optional<std::string> KXMessageController::textForFieldAtIndex(int index) {
    (void)view();
    // With two rows, 0 and 1 are the rows, 2 is the body and 3 gives nothing.
    if (index == int(fieldViews_.size())) return core::text::trim(body());
    if (index < 0 || index > int(fieldViews_.size())) return std::nullopt;
    if (auto* field = dynamic_cast<KXPickerTextField*>(fieldViews_[size_t(index)].get())) {
        return core::text::trim(field->text());
    }
    return std::nullopt;
}

void KXMessageController::setTextForFieldAtIndex(const std::string& text, int index) {
    (void)view();
    // Same numbering as textForFieldAtIndex; a number beyond the body is ignored.
    if (index == int(fieldViews_.size())) {
        setBody(text);
    } else if (index >= 0 && index < int(fieldViews_.size())) {
        if (auto* field = dynamic_cast<KXPickerTextField*>(fieldViews_[size_t(index)].get())) field->setText(text);
    }
}

bool KXMessageController::fieldHasValueAtIndex(int index) {
    (void)view();
    if (index == int(fieldViews_.size())) return !body().empty();
    if (index < 0 || index > int(fieldViews_.size())) return false;
    auto* field = dynamic_cast<ui::TextField*>(fieldViews_[size_t(index)].get());
    if (!field) return false;
    // A picker's text can consist of the selection marker alone, which is not something typed.
    // Such a row goes on to the token test below.
    if (!messageIsBlank(field->text()) && field->text() != KXPickerTextField::kSelectionMarker) return true;
    auto* picker = dynamic_cast<KXPickerTextField*>(field);
    return picker && dynamic_cast<KXMessageRecipientField*>(rowFields_[size_t(index)].get()) &&
           !picker->cellViews().empty();
}

// Searches by identity because positions can differ: createFieldViews skips a field that makes no
// view. If field 0 made none, field 1 has its row at position 0.
ui::View* KXMessageController::rowOfField(size_t fieldIndex) const {
    if (fieldIndex >= fields_.size()) return nullptr;
    for (size_t i = 0; i < rowFields_.size(); ++i) {
        if (rowFields_[i] == fields_[fieldIndex]) return fieldViews_[i].get();
    }
    return nullptr;
}

ui::View* KXMessageController::viewForFieldAtIndex(int index) {
    (void)view();
    // Null for an invite, which has rows but no editor.
    if (index == int(fieldViews_.size())) return textEditor_.get();
    if (index < 0 || index > int(fieldViews_.size())) return nullptr;
    return fieldViews_[size_t(index)].get();
}

void KXMessageController::setSelectedRange(ui::TextRange range) {
    if (textEditor_) textEditor_->setSelectedRange(range);
}

void KXMessageController::setEditorFirstResponder() {
    if (textEditor_) textEditor_->becomeFirstResponder();
}

// Not a plain query: the row or editor found gives up the keyboard, so asking also ends the
// editing. -1 means that neither a row nor the body was being edited.
int KXMessageController::fieldIndexOfFirstResponder() {
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        if (fieldViews_[i]->isFirstResponder()) {
            fieldViews_[i]->resignFirstResponder();
            return int(i);
        }
    }
    if (textEditor_ && textEditor_->isEditing()) {
        textEditor_->resignFirstResponder();
        // Counts fields_, not rows. The two differ only when a field made no view, and as there
        // are never more rows than fields, setFieldIndexOfFirstResponder still sends this number
        // to the editor.
        return int(fields_.size());
    }
    return -1;
}

void KXMessageController::setFieldIndexOfFirstResponder(int index) {
    if (index >= 0 && index < int(fieldViews_.size())) {
        fieldViews_[size_t(index)]->becomeFirstResponder();
    } else {
        // A number that is no row ends here, -1 included, so restoreView filters out negative ones
        // before calling.
        setEditorFirstResponder();
    }
}

// ---------------------------------------------------------------- rules

bool KXMessageController::hasEnteredText() {
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        // Rows that are not required are passed over, so text in the optional subject does not
        // count as entered.
        if (!rowFields_[i]->required()) continue;
        auto* picker = dynamic_cast<KXPickerTextField*>(fieldViews_[i].get());
        if (!picker) continue;
        if (dynamic_cast<KXMessageRecipientField*>(rowFields_[i].get())) {
            // Only finished tokens count; a name still being typed does not.
            if (!picker->cellViews().empty()) return true;
        } else if (!messageIsBlank(picker->text())) {
            return true;
        }
    }
    // One filled place is enough for a yes. The body is compared with empty rather than blank, so
    // a single space in it counts.
    return textEditor_ && !textEditor_->text().empty();
}

// Stricter than hasEnteredText: each required row must be filled, and the body too when there is
// an editor. One recipient with an empty body gives false. With neither rows nor editor the answer
// is true.
bool KXMessageController::hasRequiredText() {
    bool complete = true;
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        if (!rowFields_[i]->required()) continue;
        auto* picker = dynamic_cast<KXPickerTextField*>(fieldViews_[i].get());
        if (!picker) continue;
        if (dynamic_cast<KXMessageRecipientField*>(rowFields_[i].get())) {
            complete = complete && !picker->cellViews().empty();
        } else {
            complete = complete && !messageIsBlank(picker->text());
        }
    }
    if (textEditor_) complete = complete && !textEditor_->text().empty();
    return complete;
}

void KXMessageController::updateSendCommand() {
    // isViewLoaded comes first because hasRequiredText would answer true while no rows exist. The
    // overlay keeps Send off while a message is on its way.
    if (auto* button = sendButton()) button->setEnabled(isViewLoaded() && !activityView_ && hasRequiredText());
}

// Reads the field's current text, so it has to run after a typed character has been applied;
// textFieldShouldChangeCharactersInRange delays it for that.
void KXMessageController::setTitleToSubject() {
    if (auto* field = subjectField()) setTitle(field->text());
    updateSendCommand();
}

// ---------------------------------------------------------------- views

int KXMessageController::minimumBodyLines(int orientation, bool tablet) {
    // Landscape leaves less height, so it asks for fewer lines: orientation 3 gives 2 on a phone
    // and 11 on a tablet, orientation 1 gives 6 and 15.
    bool landscape = orientation == 3 || orientation == 4;
    if (tablet) return landscape ? 11 : 15;
    return landscape ? 2 : 6;
}

void KXMessageController::loadView() {
    // The base goes first, as the code below already works on view().
    KXViewController::loadView();
    auto sheet = KXGlobalDefaultSheet();
    view()->setBackgroundColor(sheet->backgroundColor());

    gfx::Rect area = KXFrameAboveKeyboard();
    area.size.height += 50;
    scrollView_ = ui::View::make<ui::ScrollView>(area);
    scrollView_->setBackgroundColor(sheet->backgroundColor());
    scrollView_->setAutoresizingMask(ui::FlexibleSize);
    scrollView_->setCanCancelContentTouches(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(scrollView_);

    // textEditor_ stays null for an invite, and the other methods test for that.
    if (type_ == kMessageInviteType) {
        scrollView_->setBackgroundColor(ui::Color::grey(0.5));
    } else {
        // The height of 0 is only a start; sizeToFit below works it out once the font and the
        // least number of lines are set.
        textEditor_ = ui::View::make<KXTextEditor>(gfx::Rect(0, 0, scrollView_->width(), 0));
        // Weak, since the composer owns the editor and a strong pointer back would keep both
        // alive.
        textEditor_->setDelegate(std::weak_ptr<KXTextEditorDelegate>(self()));
        // Empty, it shows no text: a screen reader names it.
        textEditor_->setAccessibilityLabel("Message Body");
        textEditor_->setBackgroundColor(sheet->backgroundColor());
        textEditor_->setFont(sheet->messageContentFont());
        textEditor_->setAutoresizingMask(ui::FlexibleWidth);
        textEditor_->setAutoresizesToText(true);
        textEditor_->setShowsExtraLine(true);
        textEditor_->setMinNumberOfLines(
            minimumBodyLines(KXCurrentInterfaceOrientation(), core::Settings::shared().boolForKey("IsOniPad")));
        textEditor_->sizeToFit();
    }
    // Needs the editor to exist, because it places the editor below the rows; layoutViews then
    // needs them all in place.
    createFieldViews();
    layoutViews();
}

void KXMessageController::viewDidUnload() {
    KXViewController::viewDidUnload();
    // Only the views go. fields_ stays, so a later loadView can build the rows again.
    fieldViews_.clear();
    rowFields_.clear();
    scrollView_.reset();
    textEditor_.reset();
    activityView_.reset();
}

void KXMessageController::createFieldViews() {
    for (const auto& v : fieldViews_) v->removeFromSuperview();
    if (scrollView_) {
        // The separators go with the rows.
        std::vector<ui::ViewPtr> old = scrollView_->subviews();
        // Walks a copy, since removing a view changes the scroll view's own list. The editor is
        // taken out too and is added again last, which keeps it below the rows.
        for (const auto& v : old) v->removeFromSuperview();
    }
    fieldViews_.clear();
    rowFields_.clear();
    if (!scrollView_) return;
    auto sheet = KXGlobalDefaultSheet();
    std::weak_ptr<ui::TextFieldDelegate> delegate = std::weak_ptr<KXPickerTextFieldDelegate>(self());
    for (const KXMessageFieldPtr& field : fields_) {
        std::shared_ptr<ui::View> row = field->createViewForController(*this);
        // A field without a view gets no entry in either list, so the two stay in step.
        if (!row) continue;
        if (auto* text = dynamic_cast<ui::TextField*>(row.get())) {
            // A search field keeps its own platform delegate and passes on.
            if (auto* searching = dynamic_cast<KXSearchTextField*>(text)) {
                searching->setDelegate(delegate);
            } else {
                // Other text fields, which have no delegate of their own to keep, report straight
                // to the composer.
                text->setDelegate(delegate);
            }
            text->setFont(sheet->messageFont());
            text->setReturnKeyType(ui::ReturnKeyType::Next);
            auto title = ui::View::make<ui::Label>();
            title->setText(field->title());
            title->setFont(sheet->messageFont());
            title->setTextColor(sheet->messageFieldTextColor());
            title->setBackgroundColor(ui::Color::clear());
            title->setTextAlignment(gfx::TextAlign::Center);
            title->sizeToFit();
            gfx::Rect f = title->frame();
            f.size.width += 4;  // 2 points on each side
            title->setFrame(f);
            text->setLeftView(title);
            text->setLeftViewMode(ui::TextFieldViewMode::Always);
        }
        row->setBackgroundColor(sheet->backgroundColor());
        row->setAutoresizingMask(ui::FlexibleWidth);
        row->setFrame(gfx::Rect(0, 0, scrollView_->width(), 0));
        // Wanted for the height; the width it may change is set back just below.
        row->sizeToFit();
        // A picker field takes the width it was given.
        gfx::Rect f = row->frame();
        f.size.width = scrollView_->width();
        row->setFrame(f);
        scrollView_->addSubview(row);
        // The two lists must grow together, as the rest of the class takes row i to belong to
        // rowFields_[i].
        fieldViews_.push_back(row);
        rowFields_.push_back(field);

        auto line = ui::View::make<ui::View>(gfx::Rect(0, 0, scrollView_->width(), 1));
        line->setBackgroundColor(sheet->messageFieldSeparatorColor());
        line->setAutoresizingMask(ui::FlexibleWidth);
        scrollView_->addSubview(line);
    }
    if (textEditor_) {
        gfx::Rect f = textEditor_->frame();
        f.size.height += 10;
        textEditor_->setFrame(f);
        scrollView_->addSubview(textEditor_);
    }
}

void KXMessageController::layoutViews() {
    if (!scrollView_) return;
    double y = 0;
    // Stacks the subviews in the order they were added: row, line, row, line, editor. A row 40
    // high at the top puts its line at 40 and the next row at 41.
    for (const ui::ViewPtr& v : scrollView_->subviews()) {
        if (dynamic_cast<ui::TableView*>(v.get())) continue;  // a results table floats over the rows
        v->setFrame(gfx::Rect(0, std::round(y), std::round(v->width()), std::round(v->height())));
        // Adds the height read back after setFrame, so the rounded value counts: a row of 40.4 is
        // set to 40 and the next view starts at 40.
        y += v->height();
    }
    scrollView_->setContentSize(gfx::Size(scrollView_->width(), y));
}

void KXMessageController::adjustScrollViewHeight(double height) {
    // Kept even when there is no view yet, so that a rotation can apply it later.
    keyboardHeightSupper_ = height;
    if (!scrollView_) return;
    gfx::Rect f = scrollView_->frame();
    // What the keyboard leaves free: a view 480 high with a keyboard of 216 gives 264.
    f.size.height = view()->height() - height;
    scrollView_->setFrame(f);
}

// ---------------------------------------------------------------- appearance

void KXMessageController::viewWillAppear(bool animated) {
    KXViewController::viewWillAppear(animated);
    updateSendCommand();
    discardDraft_ = false;
    // Taken out of the member first, so a later appearance does not add the same recipients again.
    std::vector<KXObject> recipients = std::move(initialRecipients_);
    initialRecipients_.clear();
    for (const KXObject& r : recipients) addRecipientForFieldAtIndex(r, 0);
    // Focus is chosen only when no state was frozen; restoreView sets it from the saved number
    // instead.
    if (frozenState().isNull()) {
        const int rows = int(fieldViews_.size());
        int focus = 0;
        bool found = false;
        // Runs one past the rows to test the body as well, and stops at the first empty place.
        // With a recipient given and the subject empty, that is 1.
        for (int i = 0; i <= rows; ++i) {
            if (i == rows && !textEditor_) break;
            if (!fieldHasValueAtIndex(i)) {
                focus = i;
                found = true;
                break;
            }
        }
        // Everything is filled, so focus goes to the first row, or to the editor when there are no
        // rows.
        if (!found) focus = 0;
        if (focus < rows) {
            fieldViews_[size_t(focus)]->becomeFirstResponder();
        } else {
            setEditorFirstResponder();
        }
    }
}

void KXMessageController::viewDidAppear(bool animated) {
    KXViewController::viewDidAppear(animated);
    if (auto* button = sendButton()) button->setEnabled(false);
}

void KXMessageController::viewWillDisappear(bool animated) {
    KXViewController::viewWillDisappear(animated);
    // Runs whenever the screen goes away, whatever the cause, so discardDraft_ must be set before
    // the screen is dismissed.
    saveDraft();
}

bool KXMessageController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return KXOrientationIsSupported(orientation);
}

void KXMessageController::didRotateFromInterfaceOrientation(int fromOrientation) {
    if (textEditor_) {
        // The new orientation has its own least number of lines, and the editor must have its new
        // height before layoutViews stacks the views.
        textEditor_->setMinNumberOfLines(
            minimumBodyLines(interfaceOrientation(), core::Settings::shared().boolForKey("IsOniPad")));
        textEditor_->sizeToFit();
    }
    KXViewController::didRotateFromInterfaceOrientation(fromOrientation);
    // The view's height can change with the rotation, so the last keyboard height is taken off the
    // new one.
    adjustScrollViewHeight(keyboardHeightSupper_);
    layoutViews();
}

// ---------------------------------------------------------------- saved state

bool KXMessageController::persistView(core::Value& state) {
    core::Value saved = core::Value::array();
    for (size_t i = 0; i < fields_.size(); ++i) {
        core::Value entry;
        if (ui::View* row = rowOfField(i)) entry = fields_[i]->persistField(*row);
        // A field without a row or state still gets an entry, an empty text, so that entry i
        // belongs to field i when restoring.
        saved.push(entry.isNull() ? core::Value(std::string()) : std::move(entry));
    }
    state.set("fields", std::move(saved));
    if (textEditor_) state.set("body", core::Value(textEditor_->text()));
    if (scrollView_) state.set("scrollOffsetY", core::Value(scrollView_->contentOffset().y));
    // Ends the editing as it reads. If that makes textFieldDidEndEditing turn a typed name into a
    // token, the fields above have already been saved.
    state.set("firstResponder", core::Value(int64_t(fieldIndexOfFirstResponder())));
    state.set("__important__", core::Value(true));
    return false;
}

void KXMessageController::restoreView(const core::Value& state) {
    (void)view();
    // Otherwise viewWillAppear would add the recipients given at creation on top of the restored
    // ones.
    initialRecipients_.clear();
    const core::Value& saved = state["fields"];
    if (saved.isArray()) {
        const auto& entries = saved.items();
        // Stops at the shorter list, so state saved with another number of fields does not run
        // past either end.
        for (size_t i = 0; i < fields_.size() && i < entries.size(); ++i) {
            ui::View* row = rowOfField(i);
            if (!row || entries[i].isNull()) continue;
            fields_[i]->restoreField(*row, entries[i]);
        }
    }
    // This key and the ones below are tested for their type before use, so one that is missing
    // leaves the view as it is.
    if (state["body"].isString()) setBody(state["body"].stringValue());
    if (scrollView_ && state["scrollOffsetY"].isNumber()) {
        scrollView_->setContentOffset(gfx::Point(scrollView_->contentOffset().x, state["scrollOffsetY"].doubleValue()));
    }
    if (state["firstResponder"].isNumber()) {
        int index = int(state["firstResponder"].integerValue());
        // -1 was saved when nothing was being edited; passing it on would put the focus in the
        // body.
        if (index >= 0) setFieldIndexOfFirstResponder(index);
    }
}

// ---------------------------------------------------------------- text fields

bool KXMessageController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::TextRange,
                                                                 const std::string&) {
    // Typing in other rows passes through here without setting modified_.
    if (auto* subject = subjectField(); subject == &field) {
        modified_ = true;
        // The field asks before it applies the change, so its text is still the old one. A delay
        // of 0 runs the update after the change, and the weak owner ties the call to the life of
        // the composer.
        subjectTimer_ = core::MainQueue::shared().after(0, [this] { setTitleToSubject(); },
                                                        std::weak_ptr<const void>(weak_from_this()));
    }
    return true;
}

// Looks only at the first row, and only when that is a picker. Text that trims to nothing is left
// alone and answers false.
bool KXMessageController::takeTypedRecipient() {
    if (fieldViews_.empty()) return false;
    auto* first = dynamic_cast<KXPickerTextField*>(fieldViews_[0].get());
    if (!first || !first->hasText()) return false;
    std::string name = core::text::trim(first->text());
    if (name.empty()) return false;
    first->setText(first->cellViews().empty() ? "" : KXPickerTextField::kTokenMarker);
    addRecipientForFieldAtIndex(KXObject(KXTableTextItem::itemWithText(name)), 0);
    // Tells that text was taken from the row, also when its label was there already and no second
    // token was made.
    return true;
}

bool KXMessageController::textFieldShouldBeginEditing(ui::TextField& field) {
    // Text left over in the first row becomes a token before a new edit begins.
    if (!fieldViews_.empty() && fieldViews_[0].get() == &field) takeTypedRecipient();
    return true;
}

bool KXMessageController::textFieldShouldReturn(ui::TextField& field) {
    // Return after a typed name makes the token and stays in the row, so another name can follow;
    // Return with nothing typed moves on to the next row or the body.
    if (!fieldViews_.empty() && fieldViews_[0].get() == &field && takeTypedRecipient()) return false;
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        if (fieldViews_[i].get() != &field) continue;
        if (i + 1 < fieldViews_.size()) {
            fieldViews_[i + 1]->becomeFirstResponder();
        } else {
            setEditorFirstResponder();
        }
        break;
    }
    return false;
}

void KXMessageController::textFieldDidEndEditing(ui::TextField& field) {
    // Covers leaving the row without Return, for instance by tapping into the body.
    if (!fieldViews_.empty() && fieldViews_[0].get() == &field) takeTypedRecipient();
}

// A token can change what hasRequiredText answers, so adding and removing both update the button.
// Neither sets modified_.
void KXMessageController::textFieldDidAddCellAtIndex(KXPickerTextField&, int) { updateSendCommand(); }

void KXMessageController::textFieldDidRemoveCellAtIndex(KXPickerTextField&, int) { updateSendCommand(); }

// A row that grows or shrinks must move whatever stands below it.
void KXMessageController::textFieldDidResize(KXPickerTextField&) { layoutViews(); }

// ---------------------------------------------------------------- body editor

void KXMessageController::textEditorDidChange(KXTextEditor&) {
    modified_ = true;
    updateSendCommand();
}

std::optional<bool> KXMessageController::textEditorShouldResizeBy(KXTextEditor& editor, double by) {
    gfx::Rect f = editor.frame();
    f.size.height += by;
    editor.setFrame(f);
    layoutViews();
    // Comes after layoutViews, because scrolling to the cursor needs the new content size.
    if (scrollView_) editor.scrollContainerToCursor(*scrollView_);
    // The frame has been changed above, so the editor is told not to resize itself as well.
    return false;
}

std::optional<bool> KXMessageController::textEditorShouldChangeTextInRange(KXTextEditor& editor, ui::TextRange,
                                                                           const std::string&) {
    // Scrolls only while the view is well above the end of the content: with a content height of
    // 900, an offset of 650 is below 700 and scrolls, and 750 does not.
    if (scrollView_ && scrollView_->contentOffset().y < scrollView_->contentSize().height - 200) {
        editor.scrollContainerToCursor(*scrollView_);
    }
    return true;
}

// ---------------------------------------------------------------- send and cancel

void KXMessageController::send() {
    // Set before the delegate is called, since a delegate that closes the screen at once leads
    // straight to saveDraft.
    discardDraft_ = true;
    // A new list with the same field objects: the values set below show in fields_ too, but the
    // body is added to this list only, so a second send does not carry two bodies.
    std::vector<KXMessageFieldPtr> sent = fields_;
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        auto* picker = dynamic_cast<KXPickerTextField*>(fieldViews_[i].get());
        if (auto* recipients = dynamic_cast<KXMessageRecipientField*>(rowFields_[i].get())) {
            if (picker) recipients->setRecipients(picker->cells());
        } else if (auto* text = dynamic_cast<KXMessageTextField*>(rowFields_[i].get())) {
            if (auto* field = dynamic_cast<ui::TextField*>(fieldViews_[i].get())) text->setText(field->text());
        }
    }
    auto bodyField = std::make_shared<KXMessageTextField>("", false);
    bodyField->setText(body());
    sent.push_back(bodyField);

    // Turns Send off before the delegate hears of the message, so a second tap does not send it
    // twice.
    showActivityView(true);
    messageWillSend(sent);
    if (auto d = delegate()) d->composeControllerDidSendFields(*this, sent);
    messageDidSend();
}

void KXMessageController::cancel() {
    // Send marks the draft for discarding and a successful send closes the
    // screen; a Cancel after a send means the send failed, and the text is
    // kept like any unsent text.
    discardDraft_ = false;
    // Asks for confirmation unless the setting says otherwise; true is the fallback for a key not
    // yet stored.
    cancelConfirming(core::Settings::shared().boolForKey(kCancelConfirmKey, true));
}

// Text alone is not enough to ask about: a composer filled in by its caller and left unedited
// closes without a question.
bool KXMessageController::messageShouldCancel() { return !hasEnteredText() || !modified_; }

void KXMessageController::cancelConfirming(bool confirm) {
    if (!confirm || messageShouldCancel()) {
        // The delegate is told while the screen is still up.
        if (auto d = delegate()) d->composeControllerWillCancel(*this);
        UIViewControllerKXCategory::dismissModalViewController(*this);
        return;
    }
    confirmCancellation();
}

void KXMessageController::confirmCancellation() {
    alert_ = std::make_shared<ui::AlertView>(
        core::localizedText("Cancel"), core::localizedText("Are you sure you want to cancel?"),
        core::localizedText("No"),
        std::vector<std::string>{core::localizedText("Discard"), core::localizedText("Save Draft")});
    // alertViewClickedButton serves both alerts and tells them apart by this tag.
    alert_->setTag(kCancelAlertTag);
    alert_->setDelegate(std::weak_ptr<ui::AlertViewDelegate>(self()));
    alert_->show();
}

void KXMessageController::showRecipientPicker() {
    messageWillShowRecipientPicker();
    if (auto d = delegate()) d->composeControllerShowRecipientPicker(*this);
}

void KXMessageController::switchOptions() {
    if (auto d = delegate()) d->switchAdvancedOptionsStatus();
}

// ---------------------------------------------------------------- drafts

KXMessageDraftContent KXMessageController::draftContent() {
    KXMessageDraftContent content;
    content.body = body();
    for (size_t i = 0; i < fieldViews_.size(); ++i) {
        auto* picker = dynamic_cast<KXPickerTextField*>(fieldViews_[i].get());
        if (!picker) continue;
        if (auto* recipients = dynamic_cast<KXMessageRecipientField*>(rowFields_[i].get())) {
            // Reading the draft also writes the current tokens into the field object, as send
            // does.
            recipients->setRecipients(picker->cells());
            std::vector<std::string> names;
            for (const auto& cell : picker->cellViews()) names.push_back(cell->label());
            // receivers stays unset when there is no recipient row; a row without tokens gives an
            // empty list instead.
            content.receivers = std::move(names);
        } else if (dynamic_cast<KXMessageSubjectField*>(rowFields_[i].get())) {
            content.subject = picker->text();
        }
    }
    return content;
}

void KXMessageController::saveDraft() {
    // The content is read only when it will be kept.
    if (!modified_ || discardDraft_) {
        // draft_ still gets both flags, with empty content.
        draft_.save(modified_, discardDraft_, {});
        return;
    }
    draft_.save(true, false, draftContent());
}

void KXMessageController::offerDraft() {
    if (!draft_.isWaiting()) return;
    alert_ = std::make_shared<ui::AlertView>(
        core::localizedText("Draft"), core::localizedText("Do you want to restore from the previously saved drafted?"),
        core::localizedText("No"), std::vector<std::string>{core::localizedText("Yes")});
    // The tag leads the answer to answerDraftOffer; nothing is loaded before the user has
    // answered.
    alert_->setTag(kDraftAlertTag);
    alert_->setDelegate(std::weak_ptr<ui::AlertViewDelegate>(self()));
    alert_->show();
}

void KXMessageController::answerDraftOffer(bool restore) {
    // Runs for a No as well, before the answer is looked at.
    draft_.load();
    if (!restore) return;
    KXMessageDraftContent content = draft_.restoredContent();
    bool hasRecipients = false;
    bool hasSubject = false;
    for (const auto& field : fields_) {
        hasRecipients = hasRecipients || dynamic_cast<KXMessageRecipientField*>(field.get());
        hasSubject = hasSubject || dynamic_cast<KXMessageSubjectField*>(field.get());
    }
    if (hasRecipients && content.receivers) {
        for (const std::string& name : *content.receivers) {
            // The draft holds only the labels of its recipients, so each comes back as a text item
            // made from its name. Names already in the row are left out by the duplicate test.
            addRecipientForFieldAtIndex(KXObject(KXTableTextItem::itemWithText(name)), 0);
        }
    }
    // A draft without a subject clears the row.
    if (hasSubject) setSubject(content.subject.value_or(""));
    setBody(content.body);
}

void KXMessageController::alertViewClickedButton(ui::AlertView& alert, int index) {
    // Closing the screen can release its last owner while this method still runs; the local
    // pointer holds the composer until the end.
    std::shared_ptr<KXMessageController> keep = self();
    if (alert_.get() == &alert) alert_.reset();
    const bool cancelButton = index == alert.cancelButtonIndex();
    if (alert.tag() == kDraftAlertTag) {
        answerDraftOffer(!cancelButton);
        return;
    }
    if (alert.tag() != kCancelAlertTag || cancelButton) return;
    // The choice is read from the button's title, so the texts here must stay the same as in
    // confirmCancellation.
    const std::string title = alert.buttonTitleAtIndex(index);
    if (title == core::localizedText("Discard")) {
        discardDraft_ = true;
    } else if (title == core::localizedText("Save Draft")) {
        discardDraft_ = false;
    } else {
        return;
    }
    // Closes without asking again. When the screen disappears, saveDraft keeps or drops the text
    // by the flag just set.
    cancelConfirming(false);
}

// ---------------------------------------------------------------- overlays

std::string KXMessageController::titleForSending() const { return core::localizedText("Sending..."); }
std::string KXMessageController::titleForLoading() const { return core::localizedText("Loading..."); }
std::string KXMessageController::titleForUploadingImage() const {
    return core::localizedText("Uploading Image...");
}

void KXMessageController::showOverlay(bool show, const std::string& text) {
    if (show) {
        if (auto* button = sendButton()) button->setEnabled(false);
        // A second call to show leaves the overlay that is up, together with its first text.
        if (activityView_) return;
        const double h = scrollView_ ? scrollView_->height() : view()->height();
        activityView_ = std::make_shared<KXActivityLabel>(gfx::Rect(0, 0, std::round(view()->width()), std::round(h)), 6,
                                                          text);
        activityView_->setAutoresizingMask(ui::FlexibleWidth);
        view()->addSubview(activityView_);
        return;
    }
    if (activityView_) {
        activityView_->removeFromSuperview();
        activityView_.reset();
    }
    if (auto* button = sendButton()) button->setEnabled(true);
}

// This and the two methods below share one overlay, so hiding through one of them also removes
// what another has shown.
void KXMessageController::showActivityView(bool show) { showOverlay(show, titleForSending()); }
void KXMessageController::showLoadingActivityView(bool show) { showOverlay(show, titleForLoading()); }
void KXMessageController::showUploadingImageActivityView(bool show) {
    showOverlay(show, titleForUploadingImage());
}
