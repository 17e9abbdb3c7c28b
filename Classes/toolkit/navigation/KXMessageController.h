// The message composer: a column of header rows (recipient token fields and
// an optional subject line) above a growing body editor, with Cancel and Send
// in the navigation bar.
//
// Send is enabled exactly while every required row has a value and, when
// there is a body editor, the body is not empty. Send hands the filled rows
// (and the body as a last, untitled row) to the delegate; the delegate sends,
// removes the overlay and dismisses. Cancel asks first (Discard / Save Draft
// / No) when the message was modified and something was entered, and the
// setting KXMessageCancelConfirm is on.
//
// Drafts: each time the screen goes away a modified message with a body is
// saved as the current forum's draft (KXMessageDraft); a composer that opens
// while a draft is waiting offers to restore it. Send and Discard leave no
// draft waiting.
//
// The composer type chooses the rows, the title and the send button's title:
//   0 new conversation (To, Subject)   1, 2 replies        3 invite (To, no body)
//   4 new message (To, Subject)        5, 6 replies (To)   7 forward (To)
//   8 report.
//
// Make composers with create<T>(...) so that the draft offer can name the
// composer as the alert's delegate. Main thread only; presented modally.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "toolkit/navigation/KXMessageControllerDraft.h"
#include "toolkit/navigation/KXMessageField.h"
#include "toolkit/navigation/KXPickerTextField.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "toolkit/style/KXViewController.h"
#include "ui/AlertView.h"
#include "ui/TextInput.h"

namespace ui {
class ScrollView;
class BarButtonItem;
}  // namespace ui
class KXActivityLabel;
class KXTableViewDataSource;
class KXMessageController;

// Every call is optional.
class KXMessageControllerDelegate {
public:
    virtual ~KXMessageControllerDelegate();
    virtual void composeControllerDidSendFields(KXMessageController& controller,
                                                const std::vector<KXMessageFieldPtr>& fields) {}
    // Just before the composer dismisses itself.
    virtual void composeControllerWillCancel(KXMessageController& controller) {}
    virtual void composeControllerShowRecipientPicker(KXMessageController& controller) {}
    // The "Close" button of the advanced-options bar.
    virtual void switchAdvancedOptionsStatus() {}
};

class KXMessageController : public KXViewController,
                            public KXPickerTextFieldDelegate,
                            public KXTextEditorDelegate,
                            public ui::AlertViewDelegate {
public:
    static constexpr const char* kCancelConfirmKey = "KXMessageCancelConfirm";
    static constexpr int kDraftAlertTag = 2000;
    static constexpr int kCancelAlertTag = 2001;

    // A composer of the type (the default: "To:" and "Subject:", "New Message").
    explicit KXMessageController(std::optional<int> type = std::nullopt);
    ~KXMessageController() override;

    // Makes a composer and offers a waiting draft.
    template <class T = KXMessageController, class... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->offerDraft();
        return controller;
    }
    // The default composer with recipients to add when it first appears.
    static std::shared_ptr<KXMessageController> createWithRecipients(std::vector<KXObject> recipients);

    // ---- properties ----
    std::shared_ptr<KXMessageControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXMessageControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<KXTableViewDataSource>& dataSource() const { return dataSource_; }
    void setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource);
    const std::vector<KXMessageFieldPtr>& fields() const { return fields_; }
    void setFields(std::vector<KXMessageFieldPtr> fields);
    bool showsRecipientPicker() const { return showsRecipientPicker_; }
    void setShowsRecipientPicker(bool on) { showsRecipientPicker_ = on; }
    bool isModified() const { return modified_; }
    int type() const { return type_; }
    bool discardsDraft() const { return discardDraft_; }
    double keyboardHeightSupper() const { return keyboardHeightSupper_; }
    // The forum whose draft this composer offers and saves (the current
    // forum when it was made).
    KXMessageDraft& draft() { return draft_; }

    // ---- content ----
    std::optional<std::string> subject();
    void setSubject(const std::string& subject);
    KXPickerTextField* subjectField();
    std::string body();
    void setBody(const std::string& body);
    void addRecipientForFieldAtIndex(const KXObject& recipient, int index);
    std::optional<std::string> textForFieldAtIndex(int index);
    void setTextForFieldAtIndex(const std::string& text, int index);
    bool fieldHasValueAtIndex(int index);
    // The field view, or the body editor for the index equal to the number of field views.
    ui::View* viewForFieldAtIndex(int index);
    const std::vector<std::shared_ptr<ui::View>>& fieldViews() const { return fieldViews_; }
    void setSelectedRange(ui::TextRange range);
    void setEditorFirstResponder();
    int fieldIndexOfFirstResponder();
    void setFieldIndexOfFirstResponder(int index);

    // ---- rules ----
    bool hasEnteredText();
    bool hasRequiredText();
    void updateSendCommand();
    // The navigation bar: advanced options (Close) or the type's Cancel / title / send button.
    void setTitleAndBottons(bool advancedOptions);
    void setTitleToSubject();

    // ---- actions ----
    void send();
    // Reads KXMessageCancelConfirm.
    void cancel();
    void cancelConfirming(bool confirm);
    void confirmCancellation();
    void saveDraft();
    void showRecipientPicker();
    void switchOptions();
    void adjustScrollViewHeight(double height);

    // ---- overlays ----
    void showActivityView(bool show);
    void showLoadingActivityView(bool show);
    void showUploadingImageActivityView(bool show);
    virtual std::string titleForSending() const;
    virtual std::string titleForLoading() const;
    virtual std::string titleForUploadingImage() const;
    KXActivityLabel* activityView() const { return activityView_.get(); }

    // ---- hooks for subclasses ----
    virtual bool messageShouldCancel();
    virtual void messageWillShowRecipientPicker() {}
    virtual void messageWillSend(const std::vector<KXMessageFieldPtr>& fields) {}
    virtual void messageDidSend() {}

    // ---- views ----
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    KXTextEditor* textEditor() const { return textEditor_.get(); }
    // The alert shown now by the composer (draft offer or cancel question), if any.
    ui::AlertView* shownAlert() const { return alert_.get(); }
    void createFieldViews();
    void layoutViews();
    // The body's minimum lines for an orientation (tablet 15 / 11, phone 6 / 2).
    static int minimumBodyLines(int orientation, bool tablet);

    // ---- draft offer ----
    // Shows the offer when a draft is waiting.
    void offerDraft();

    // ---- KXViewController ----
    void loadView() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void didRotateFromInterfaceOrientation(int fromOrientation) override;
    bool persistView(core::Value& state) override;
    void restoreView(const core::Value& state) override;

    // ---- text fields ----
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::TextRange range,
                                                const std::string& replacement) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Leaving the To: row (Tab, a click on another row) takes the typed
    // name as a recipient, as Return does.
    void textFieldDidEndEditing(ui::TextField& field) override;
    void textFieldDidAddCellAtIndex(KXPickerTextField& field, int index) override;
    void textFieldDidRemoveCellAtIndex(KXPickerTextField& field, int index) override;
    void textFieldDidResize(KXPickerTextField& field) override;

    // ---- body editor ----
    void textEditorDidChange(KXTextEditor& editor) override;
    std::optional<bool> textEditorShouldResizeBy(KXTextEditor& editor, double by) override;
    std::optional<bool> textEditorShouldChangeTextInRange(KXTextEditor& editor, ui::TextRange range,
                                                          const std::string& text) override;

    // ---- alerts ----
    void alertViewClickedButton(ui::AlertView& alert, int index) override;

private:
    std::shared_ptr<KXMessageController> self();
    ui::BarButtonItem* sendButton();
    void showOverlay(bool show, const std::string& text);
    void answerDraftOffer(bool restore);
    // Adds the typed text of the first field as a recipient; true when it did.
    bool takeTypedRecipient();
    KXMessageDraftContent draftContent();
    // The row view of fields()[fieldIndex]; null when it has none.
    ui::View* rowOfField(size_t fieldIndex) const;

    // Lives as long as the composer; the bar buttons' actions check it.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::weak_ptr<KXMessageControllerDelegate> delegate_;
    std::shared_ptr<KXTableViewDataSource> dataSource_;
    std::vector<KXMessageFieldPtr> fields_;
    std::vector<std::shared_ptr<ui::View>> fieldViews_;
    // The field of each row (a field without a view has no row).
    std::vector<KXMessageFieldPtr> rowFields_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<KXTextEditor> textEditor_;
    std::shared_ptr<KXActivityLabel> activityView_;
    std::vector<KXObject> initialRecipients_;
    std::shared_ptr<ui::AlertView> alert_;
    KXMessageDraft draft_;
    core::ScopedTimer subjectTimer_;
    int type_ = 0;
    // The type whose rows, title and send button the composer shows (the
    // composer made without a type shows those of a new message).
    int barType_ = 0;
    bool showsRecipientPicker_ = false;
    bool modified_ = false;
    bool discardDraft_ = false;
    double keyboardHeightSupper_ = 0;
};
