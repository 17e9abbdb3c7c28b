// ZBConversationController: one conversation, a page of "newKLengthKey"
// messages at a time through get_conversation. Above the messages a row of
// the participants, below them the "Previous Page" / "Next Page" row; a strip
// of page tabs heads the table when the conversation has more than one page.
// Each page, its content parts and the conversation's info are kept in the
// cache store under "CONV_<id>" and shown from there first.
//
// Only the rows on screen exist as cells; the screen keeps the page's
// messages, their parts, the spoiler states per message and the heights.
// The strip always names the page whose messages are shown: a load that
// fails puts it back; a remembered page is loaded when the conversation
// opens.
//
// Actions: the reply bar and the "Reply" menu of a selected message (a
// quote) open the message composer by name; the action sheet refreshes,
// invites and leaves. Leaving sends delete_conversation; once the forum
// accepts it, the stored list loses the conversation (whether the screen is
// still there or not). Opened from a push notification the screen logs in
// again before its first load, stays silent when a load fails and closes
// with "Close".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "core/Value.h"
#include "messages/MessageParts.h"
#include "shell/AutoRefresh.h"
#include "shell/Screens.h"
#include "thread/ThreadLinkActions.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadPaging.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

class ZBIconLoader;
class ZBImageLoader;
namespace shell {
class ZBTableView;
}
namespace ui {
class ActionSheet;
class AlertView;
class BarButtonItem;
class Toolbar;
}  // namespace ui

namespace messages {

// What the screen is opened with.
struct ConversationArgs {
    std::string conversationID;
    std::string conversationTitle;
    int64_t position = 0;        // the notified message (0: none)
    bool isNotification = false;
    static ConversationArgs fromValue(const core::Value& args);
};

class ZBConversationController : public MessageReaderScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public KXTabDelegate,
                                 public ZBContentHost,
                                 public shell::RefreshableScreen {
public:
    static constexpr int kTableTag = 9150;
    static constexpr int kReplyBarTag = 9151;
    static constexpr int kReplyFieldTag = 9152;
    static constexpr int kPreviousButtonTag = 9121;
    static constexpr int kNextButtonTag = 9122;
    static constexpr int kPageLineTag = 9153;
    static constexpr int kSheetTag = 9319;
    static constexpr int kLeaveAlertTag = 9320;
    static constexpr int kNoSelection = 65535;
    // Tags inside rows.
    static constexpr int kAuthorTag = 4;
    static constexpr int kTimeTag = 5;
    static constexpr int kNumberTag = 6;
    static constexpr int kStarterTag = 3;
    static constexpr int kParticipantsTag = 4;
    static constexpr double kParticipantsRowHeight = 92;
    static constexpr double kMinRowHeight = 68;

    static std::shared_ptr<ZBConversationController> create(const ConversationArgs& args);
    explicit ZBConversationController(const ConversationArgs& args);
    ~ZBConversationController() override;

    // ---- state ----
    const std::string& conversationID() const { return conversationID_; }
    const std::string& conversationTitle() const { return conversationTitle_; }
    int64_t curPageNum() const { return curPageNum_; }
    int64_t shownPage() const { return shownPage_; }
    int64_t totalMessageNum() const { return totalMessageNum_; }
    int64_t pages() const;
    bool isLoaded() const { return isLoaded_; }
    // A load was started and its answer not yet taken.
    bool isLoading() const { return loading_; }
    bool isClosed() const { return isClosed_; }
    bool canInvite() const { return canInvite_; }
    bool isNotification() const { return isNotification_; }
    const core::Value& messages() const { return messages_; }
    const core::Value& parts() const { return parts_; }
    const core::Value& conversationInfo() const { return info_; }
    int selectedIndex() const { return selectedIndex_; }
    shell::ZBTableView* table() const { return table_.get(); }
    KXTabStrip* strip() const { return strip_.get(); }
    ui::Toolbar* replyBar() const { return replyBar_.get(); }
    ui::ActionSheet* shownSheet() const { return sheet_.get(); }
    ui::AlertView* shownAlert() const { return alert_.get(); }
    // The spoiler states of message `index` ("%d" → "1" open / "0" closed).
    core::Value spoilerStates(int index) const;

    // ---- pages ----
    // Reloads the page shown (the action sheet, the shell's refresh).
    void refreshContent() override;
    // Before the shell's refresh: the page counts as not loaded.
    void resetLoadedFlags() override { isLoaded_ = false; }
    void showPage(int64_t page);
    void loadPrePage();
    void loadNextPage();
    void loadLast();

    // ---- actions ----
    void replyConversation();
    void quoteAndReply();
    void inviteParticipants();
    void presentSheet();
    void deleteConversation();
    // Leaves with the future-messages option (1 accept, 2 ignore).
    void leaveWithOption(int64_t option);
    void dismiss();
    void selectMessage(int index);
    void deselectCell();
    // A link in a message's text, as the navigator hands it over.
    threadpage::LinkAction openTextLink(const std::string& address);

    // ---- screen ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- table ----
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewTouchesBeganWithEvent(ui::TableView& tableView, const ui::TouchList& touches,
                                        const ui::Event& event) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;

    // ---- strip ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

    // ---- content taps ----
    void fullScreenShowTime(const ZBContentAction& action) override;
    void gotoEmbedURL(const ZBContentAction& action) override;
    void gotoYoutube(const ZBContentAction& action) override;
    void gotoURL(const ZBContentAction& action) override;
    void spoilerShowTime(const ZBContentAction& action) override;

    // What a worker answers the screen.
    struct LoadAnswer {
        std::optional<core::Error> error;
        core::Value info;
        core::Value messages;
        core::Value parts;
        int64_t page = 1;
        bool busy = false;  // another load ran
        bool measured = false;  // its rows' heights are kept
    };

private:
    // The title view, as wide as the page less 170.
    void setTitleView();
    class ReplyFieldDelegate;

    void startLoad();
    void applyLoad(LoadAnswer answer);
    void takeInfo(const core::Value& info);
    using KeptPage = threadpage::KeptPage;
    // How a kept page is read (on the worker): from the forum and the cache id.
    using KeptRead = std::function<KeptPage(const ForumRef&, const std::string&)>;
    // Runs `read` on a worker, then `then` with what it read while the page
    // lives.
    void readKept(KeptRead read, std::function<void(ZBConversationController&, KeptPage)> then);
    static bool usableKept(const KeptPage& kept);
    // The rest of appearing, once the kept page is read; the first showing
    // takes the page its read chose and the conversation's record.
    void appearWith(KeptPage kept, bool replySent, bool first);
    // The page's load when it is not loaded and none runs.
    void loadUnlessLoaded();
    void showMessages(int64_t page, core::Value messages, core::Value parts);
    void rebuildStrip();
    void layoutFrames();
    void showReplyBar();
    void setRightButton(bool busy);
    void scrollToTop();
    void scrollToBottom();
    void showLabel(const std::string& text);
    std::string starterName() const;
    double messageRowHeight(int index);
    // The height of the row of `message` (drawn from `parts`) at `index`,
    // kept by message until the width, font or spoilers change.
    double messageRowHeight(const core::Value& message, const core::Value& parts, int index);
    core::Value spoilerStatesOf(const core::Value& message) const;
    double drawWidth() const;
    double fontSize() const;
    std::shared_ptr<ui::TableViewCell> participantsCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> messageCell(ui::TableView& table, int index);
    std::shared_ptr<ui::TableViewCell> pagingCell(ui::TableView& table);
    void openComposer(int type, bool withPosition, bool withMessage);
    std::weak_ptr<ZBContentHost> contentHost();
    threadpage::LinkActionContext linkContext() const;

    // Opener's.
    std::string conversationID_, conversationTitle_;
    bool isNotification_ = false;
    bool firstTimeComeFromNotification_ = true;
    bool openedAtPosition_ = false;

    // State.
    std::string convIDForCache_;
    int64_t curPageNum_ = 1;
    int64_t shownPage_ = 1;
    int64_t totalMessageNum_ = 0;
    bool isLoaded_ = false;
    bool loading_ = false;
    bool isFirstLoad_ = true;
    bool firstAppearance_ = true;
    bool replyPending_ = false;
    bool canInvite_ = true, canEdit_ = false, canClose_ = false, isClosed_ = false;
    int selectedIndex_ = kNoSelection;
    // The touch on the table began on a link in a message's text.
    bool openingLink_ = false;
    bool landscape_ = false;
    std::shared_ptr<threadpage::LoadGate> gate_ = std::make_shared<threadpage::LoadGate>();
    core::Value messages_ = core::Value::array();
    core::Value parts_ = core::Value::array();
    core::Value info_ = core::Value::dict();

    std::map<std::string, core::Value> spoilers_;  // by message id
    struct HeightEntry {
        double width = 0;
        double fontSize = 0;
        bool hideQuoteImages = false;
        std::string spoilers;
        double height = 0;
    };
    std::map<std::string, HeightEntry> heights_;  // by message id
    ZBPostDrawingState drawing_;

    std::shared_ptr<shell::ZBTableView> table_;
    std::shared_ptr<KXTabStrip> strip_;
    std::shared_ptr<ui::Toolbar> replyBar_;
    std::shared_ptr<ui::TextField> replyField_;
    std::shared_ptr<ReplyFieldDelegate> replyFieldDelegate_;
    std::shared_ptr<ZBIconLoader> iconLoader_;
    std::shared_ptr<ZBImageLoader> imageLoader_;
    std::shared_ptr<threadpage::TextLinkDelegate> navigatorDelegate_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::shared_ptr<ui::AlertView> alert_;
};

// Leaves conversation `conversationID` at `forum` with `option`.
// Runs without a screen: once the forum accepts, the stored list loses the
// conversation and its total goes down, LeaveConversationBgRefresh is set,
// the page cells of `page` are dropped and the list is told; a refusal is
// reported under "Conversation Error" with no screen behind it.
void leaveConversation(const ForumRef& forum, const std::string& conversationID, int64_t option, int64_t page);

// Registers ZBConversationListController and ZBConversationController.
void registerConversationScreens();

}  // namespace messages
