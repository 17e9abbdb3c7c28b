// The message composer: a new conversation, a reply in one (plain or quoting a
// message), an invitation to one, a new private message, a reply to one
// (plain or quoting it), a forward and a report, chosen by the composer type
// (MessageType). Presented modally inside a navigation controller of its own;
// it closes itself after a successful send (leaving the type's result flag
// for the screen below) or on Cancel.
//
// Opened by name (shell::makeScreen("ZBConversationComposeController", args))
// with the dictionary of MessageComposerArgs.
//
// Names in "To:" are shown names; each is sent as the member's user name
// (registeredNameFor). A shown name of several members is never guessed: the
// send stops and an alert names the members, whose user names the user then
// types or picks from the suggestions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/ComposerLayout.h"
#include "compose/MessageRules.h"
#include "compose/PictureChooser.h"
#include "core/Value.h"
#include "services/ForumRef.h"
#include "toolkit/navigation/KXMessageController.h"
#include "ui/TableView.h"

namespace ui {
class AlertView;
class Button;
class ImageView;
}  // namespace ui

namespace compose {

class ZBConversationDatasource;

// What the composer is opened with (keys of the dictionary in brackets).
struct MessageComposerArgs {
    MessageComposerArgs() = default;
    explicit MessageComposerArgs(MessageType t) : type(t) {}

    MessageType type = MessageType::NewMessage;  // "MCType" (0 to 8)
    std::string conversationID;                  // "conversationID"
    std::string messageID;                       // "messageID"
    std::string messageTitle;                    // "messageTitle"
    std::string messageBody;                     // "messageBody"
    std::vector<std::string> recipients;         // "recipients" (shown names)
    int64_t nextMsgPosition = 0;                 // "nextMsgPosition"
    core::Value recipientsUserIdArray;           // "recipientsUserIdArray" (array)

    core::Value toValue() const;
    static MessageComposerArgs fromValue(const core::Value& args);
};

class ZBConversationComposeController : public KXMessageController,
                                        public KXMessageControllerDelegate,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public OptionStripTags {
public:
    static constexpr int kAmbiguousAlertTag = 8310;

    explicit ZBConversationComposeController(MessageType type);
    ~ZBConversationComposeController() override;
    static std::shared_ptr<ZBConversationComposeController> create(const MessageComposerArgs& args);

    MessageType mcType() const { return mcType_; }
    const MessageComposerArgs& args() const { return args_; }
    bool isSending() const { return isSending_; }
    bool isLoadingQuote() const { return isLoading_; }
    bool isQuoteLoaded() const { return isLoaded_; }
    bool advancedOptionsIsOn() const { return advancedOptionsIsOn_; }
    // A picture is on its way to the hosted picture service.
    bool isUploading() const { return isUploading_; }
    const std::shared_ptr<ZBConversationDatasource>& suggestions() const { return suggestions_; }
    // The user names of the last send (what the usage log names).
    const std::vector<std::string>& sentNames() const { return sentNames_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Places the shadows, the strip, the options button and the picture
    // buttons; nothing while the options table is open.
    void adjustAdvancedOptionsForKeyboard();
    // The strip's shadows: the edge shadow above it, the white band behind it.
    ui::ImageView* edgeShadow() const { return strip_.edgeShadow.get(); }
    ui::View* blankShadow() const { return strip_.blankShadow.get(); }
    // The picture chooser's popover (tablets; null before the first).
    const std::shared_ptr<ui::PopoverController>& imagePopover() const { return chooser_.popover(); }

    // The album button: the picture chooser, whose preview hands the picture
    // over for the hosted picture service only.
    void setAlbum();

    // Appends markup at the end of the body and gives the body the focus.
    void InsertBBcode(const std::string& text);

    // ---- KXMessageControllerDelegate ----
    void composeControllerDidSendFields(KXMessageController& controller,
                                        const std::vector<KXMessageFieldPtr>& fields) override;
    void switchAdvancedOptionsStatus() override;

    // ---- the options table ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override { return 2; }
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ZBConversationComposeController> me();
    std::string forumURL() const;
    void setControlsEnabled(bool enabled);
    void fetchQuote();
    void quoteLoaded(const std::string& method, const core::Result<core::Value>& answer);
    // The user names of the "To:" tokens; nothing when a name is ambiguous
    // (the alert is then shown).
    std::optional<std::vector<std::string>> recipientNames(const std::vector<KXMessageFieldPtr>& fields);
    void sendFinished(const std::string& method, const core::Result<core::Value>& answer);
    // Runs `call` for the screen's forum on a worker (`name` names the work)
    // and hands its method and answer to `done` on the main thread while the
    // screen lives; a worker that cannot start answers its error at once.
    // A `send` is made with sendCall (its failures are the composer's to say).
    using CallDone = void (ZBConversationComposeController::*)(const std::string&, const core::Result<core::Value>&);
    void callForum(const SendRequest& call, const char* name, CallDone done, bool send = false);
    void sendRefused(const std::string& message);
    void logSent(const std::string& method, const core::Value& answer);
    void dismissSelf();
    // Pictures: offered where the forum allows hosted pictures and the
    // service is set; a handed-over picture goes to the service.
    bool picturesAllowed() const;
    // The view's size changed (a turn, a resized window).
    void viewResized();
    bool takeOverPicture();
    // Tablets: the popover closed after the preview handed a picture over.
    void imageChosen();
    void uploadHostedPicture();
    void hostedUploadFinished(const core::Result<std::string>& answer);

    // The forum the composer was opened on, with the account then in use: the
    // message goes there whatever forum the shell enters meanwhile.
    ForumRef forum_;
    MessageType mcType_;
    MessageComposerArgs args_;
    std::shared_ptr<ZBConversationDatasource> suggestions_;
    std::vector<std::string> sentNames_;
    bool isSending_ = false;
    bool isLoading_ = false;
    bool isLoaded_ = false;
    bool bodyPlaced_ = false;
    bool advancedOptionsIsOn_ = false;
    bool hasAttachedImage_ = false;  // this appearance started an upload
    bool isUploading_ = false;
    core::Value viewState_;
    std::shared_ptr<ui::TableView> optionsTable_;
    std::shared_ptr<ui::AlertView> alert_, privacyAlert_;
    OptionsStrip strip_;
    PictureChooser chooser_;
    KeyboardWatch keyboard_;
};

// Registers ZBConversationComposeController with the shell.
void registerMessageComposer();

}  // namespace compose
