// The post composer: a new topic, a reply, a quote, an edit or a report of a
// post, in one screen presented modally inside a navigation controller of its
// own. It closes itself after a successful send (leaving the operation's
// result flag for the screen below) or on Cancel.
//
// Opened by name (shell::makeScreen("ZBPostController", args)) with the
// dictionary of PostComposerArgs. Quote, edit and report act on the post the
// opener names in them ("post_id").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/ComposerLayout.h"
#include "compose/HostedUpload.h"
#include "compose/PictureChooser.h"
#include "compose/PostRules.h"
#include "core/Value.h"
#include "shell/Screens.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace ui {
class ActionSheet;
class AlertView;
class Button;
class ImageView;
}  // namespace ui

namespace compose {

// What the composer is opened with (keys of the dictionary in brackets).
struct PostComposerArgs {
    PostOperation operation = PostOperation::NewTopic;  // "operationType" (0 to 4)
    bool canUpload = false;                             // "canUpload"
    std::string forumID;                                // "forum_id"
    std::string topicID;                                // "topic_id"
    std::string topicTitle;                             // "topic_title"
    std::string postID{};                               // "post_id": the post quoted, edited or reported

    core::Value toValue() const;
    static PostComposerArgs fromValue(const core::Value& args);
};

class ZBPostController : public shell::NamedScreen,
                         public ui::TextFieldDelegate,
                         public ui::TextViewDelegate,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public OptionStripTags {
public:
    static constexpr int kBodyTag = 9980;
    static constexpr int kSubjectTag = 9981;
    static constexpr int kBusyLabelTag = 9995;
    static constexpr int kDraftAlertTag = 8192;
    static constexpr int kCancelAlertTag = 9210;
    static constexpr int kSizeSheetTag = 4103;
    static constexpr int kAttachmentSheetTag = 9312;
    static constexpr int kHostedSizeSheetTag = 4104;
    static constexpr int kPrivacyAlertTag = kHostedPrivacyAlertTag;

    ZBPostController(PostOperation op, bool canUpload);
    ~ZBPostController() override;
    static std::shared_ptr<ZBPostController> create(const PostComposerArgs& args);

    PostOperation operationType() const { return op_; }
    void setForumID(std::string id) { forumID_ = std::move(id); }
    void setTopicID(std::string id) { topicID_ = std::move(id); }
    void setTopicTitle(std::string title) { topicTitle_ = std::move(title); }
    void setRawTitle(std::string title) { rawTitle_ = std::move(title); }
    const std::string& forumID() const { return forumID_; }
    const std::string& topicID() const { return topicID_; }
    const std::string& topicTitle() const { return topicTitle_; }
    const std::string& rawTitle() const { return rawTitle_; }
    const std::string& prefixID() const { return prefixID_; }
    bool isSending() const { return sending_; }
    bool isLoadingText() const { return loadingQuote_ || loadingEdit_; }
    bool advancedOptionsIsOn() const { return advancedOptionsIsOn_; }
    bool isUploading() const { return uploading_; }
    // The forum attachments of this post, in upload order.
    struct Attachment {
        std::string id, fileName, position;
    };
    const std::vector<Attachment>& attachments() const { return attachments_; }
    const std::string& attachmentsGroupID() const { return attachmentsGroupID_; }
    // The sheet shown now (size chooser or attachment sheet), if any.
    ui::ActionSheet* shownSheet() const { return sheet_.get(); }

    ui::TextView* body() const { return body_.get(); }
    ui::TextField* subject() const { return subject_.get(); }
    // The strip's shadows: the edge shadow above it, the white band behind it.
    ui::ImageView* edgeShadow() const { return strip_.edgeShadow.get(); }
    ui::View* blankShadow() const { return strip_.blankShadow.get(); }
    // The picture chooser's popover (tablets; null before the first).
    const std::shared_ptr<ui::PopoverController>& imagePopover() const { return chooser_.popover(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Places the fields, then the open options table or (closed) the strip.
    void layoutViews();
    // Places the shadows, the strip, the options button, the closed options
    // table and the picture buttons; nothing while the options panel is open.
    void adjustAdvancedOptionsForKeyboard();
    // Sideways only with the landscape setting on; upside down only on a tablet.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // The bar buttons' actions.
    void send();
    void cancelAndBack();
    void switchAdvancedOptionsStatus();
    // Inserts at the saved caret of the body (the selection is replaced).
    void InsertBBcode(const std::string& text);
    void presentPrefixPicker();
    // The album button: opens the picture chooser unless the cap is reached.
    void setAlbum();
    // The attachment sheet's actions, by the attachment's index.
    void inlineAttachment(size_t index);
    void removeAttachment(size_t index);

    // The subject field and the body.
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textViewDidChange(ui::TextView& view) override;

    // The options table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    enum class Section { Prefix, Advanced, Attachments };
    std::vector<Section> sections() const;
    // The layout tables for this window and its keyboard (none: the hidden rows).
    LayoutInput layoutInput();
    std::string forumURL() const;
    void setNavigationButtons();
    void showActiveLabel(const std::string& text);
    void hideActiveLabel();
    void setLocked(bool locked);
    void startPosting();
    void loadText();
    void textLoaded(const core::Result<core::Value>& answer);
    void sendFinished(const core::Result<core::Value>& answer);
    void sendFailed();
    void logSent(const core::Result<core::Value>& answer);
    void close();
    void saveDraft();
    void offerDraft();
    void restoreDraft();
    void saveSelection();
    void askForLink(const char* title, const char* format);
    // Pictures: what the forum allows, the hand-over of a picked picture,
    // the size chooser and the upload.
    bool picturesAllowed() const;
    void makeImageButtons();
    void takeOverPicture();
    // Tablets: the popover closed after the preview handed a picture over.
    void imageChosen();
    void clearHandOver();
    // hosted: the picture service's limit and upload, else the forum's.
    void startUpload(bool hosted);
    void askHostedConsent();
    void uploadPicture(core::Bytes jpeg);
    void uploadHostedPicture(core::Bytes jpeg);
    void hostedUploadFinished(const core::Result<std::string>& answer);
    void uploadFinished(const std::string& fileName, const core::Result<core::Value>& answer);
    void presentAttachmentSheet(size_t index);
    std::string attachmentTag(const Attachment& a) const;
    // phpBB: positions count from the newest (0); the body's tags follow.
    void renumberPositions(const Attachment* added, const Attachment* removed);

    PostOperation op_;
    bool canUpload_;
    std::string forumID_, topicID_, topicTitle_, rawTitle_;
    std::string postID_;
    std::string content_;       // the body right after a quote was loaded
    std::string quoteContent_;  // the quoted post as the forum sent it
    std::string sentSubject_;   // the subject of the send under way
    core::Value prefixArray_ = core::Value::array();
    std::string prefixID_, prefixDisplayName_;
    bool hasPrefix_ = false;
    bool canSignature_ = false;
    std::vector<Attachment> attachments_;
    std::string attachmentsGroupID_;
    std::optional<CharRange> currentTextRange_;
    bool advancedOptionsIsOn_ = false;
    bool isInitialized_ = false;
    bool textLoaded_ = false;
    bool loadingQuote_ = false, loadingEdit_ = false;
    bool postTitleDidChange_ = false, postContentDidChange_ = false;
    bool discardDraft_ = false;
    bool draftOffered_ = false;
    bool sending_ = false;
    bool isEditingTitle_ = false;
    bool hasPhotoLibrary_ = false;
    bool uploading_ = false;

    std::shared_ptr<ui::TextField> subject_;
    std::shared_ptr<ui::TextView> body_;
    std::shared_ptr<ui::TableView> optionsTable_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    OptionsStrip strip_;
    PictureChooser chooser_;
    KeyboardWatch keyboard_;
    std::shared_ptr<ui::AlertView> draftAlert_, cancelAlert_, linkPrompt_, privacyAlert_;
};

// Registers ZBPostController, ZBPrefixPickerController and the message
// composer (ZBConversationComposeController) with the shell.
void registerScreens();

}  // namespace compose
