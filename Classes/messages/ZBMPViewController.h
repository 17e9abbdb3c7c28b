// One private message: its subject, then the sender (or, from the sent box,
// the first recipient) with the avatar and the time, and the body drawn by
// the post drawer. Shown from the cache store when the message is there,
// else fetched with get_message on the worker road. Reply, reply with quote,
// reply to all, forward and report (a preset reason sent with report_pm, or
// one written in the composer) open the message composer by name. Replies
// are addressed to user names (the sender's, or from the sent box the first
// recipient's), the only names a forum takes; the header shows the display
// name.
//
// Opened from the boxes (pushed, with the box id) or from a push payload
// (modal, without a box id): a payload-opened viewer logs in silently with
// the stored account before its first fetch, shows no error alert and
// closes with "Close".
//
// Links in the body go through the thread page's router with the message
// viewers' reading; spoiler buttons open and close their spoiler; a picture
// opens the gallery over the message's pictures; a mail address opens the
// desktop's mail program.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "core/Notifications.h"
#include "core/Value.h"
#include "messages/MessageParts.h"
#include "shell/AutoRefresh.h"
#include "shell/Screens.h"
#include "thread/ContentTapHost.h"
#include "thread/ThreadLinkActions.h"
#include "ui/TableView.h"

class ZBIconLoader;
class ZBImageLoader;
namespace ui {
class ActionSheet;
}

namespace messages {

struct BodyMeasuring;

class ZBMPViewController : public MessageReaderScreen,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public shell::RefreshableScreen {
public:
    static constexpr int kSheetTag = 9306;
    static constexpr int kReportSheetTag = 9307;
    static constexpr int kReplySheetTag = 500;
    static constexpr int kReplyAllSheetTag = 501;
    static constexpr int kBoxViewTag = 9310;
    static constexpr int kReplyButtonTag = 9311;
    static constexpr int kReplyAllButtonTag = 9312;

    // args: "msgID", "boxID" (absent from a payload), "isNotification", "title".
    static std::shared_ptr<ZBMPViewController> create(const core::Value& args);
    ZBMPViewController();
    ~ZBMPViewController() override;

    // ---- properties ----
    void setMsgID(std::string id) { msgID_ = std::move(id); }
    const std::string& msgID() const { return msgID_; }
    void setBoxID(std::optional<core::Value> id) { boxID_ = std::move(id); }
    const std::optional<core::Value>& boxID() const { return boxID_; }
    void setIsNotification(bool on) { isNotification_ = on; }
    bool isNotification() const { return isNotification_; }
    bool isLoaded() const { return isLoaded_; }
    // The loader of the message's own pictures (tests).
    const ZBImageLoader* imageLoader() const { return imageLoader_.get(); }
    bool isLoading() const { return isLoading_; }
    const std::string& msgTitle() const { return msgTitle_; }
    const core::Value& record() const { return record_; }
    const core::Value& cellContentArray() const { return parts_; }
    const core::Value& spoilerStates() const { return spoilers_; }
    ui::TableView* messageTableView() const { return table_.get(); }
    const std::shared_ptr<ui::ActionSheet>& shownSheet() const { return sheet_; }
    // Whether the user is logged in to the forum (the forum's check by default).
    void setLoginCheck(std::function<bool()> check) { loginCheck_ = std::move(check); }

    // ---- operations ----
    void resetLoadedFlags() override { isLoaded_ = false; }
    void refreshContent() override {}
    void presentSheet();
    void replyPM();
    void replyPMToAll();
    void replyPMwithQuote(bool quote);
    void replyPMToAllWithQuote(bool quote);
    void forwardPM();
    void presentReportPMActionSheet();
    // A preset reason ("It's spam!") sent with report_pm.
    void reportPM(const std::string& reason);
    void showUserInfo(const std::string& userName);
    void dismiss();

    // ---- the drawer's actions ----
    void spoilerShowTime(const ZBContentAction& action);
    void fullScreenShowTime(const ZBContentAction& action);
    void gotoURL(const ZBContentAction& action);
    void gotoYoutube(const ZBContentAction& action);
    void gotoEmbedURL(const ZBContentAction& action);
    // A link inside the text, routed with the message viewers' reading.
    threadpage::LinkAction openTextLink(const std::string& address, bool longPress);

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    // A shake (the window's shortcut) opens the reply choice once per
    // appearance when shake-to-reply is on.
    void motionEnded(ui::Motion motion, const ui::Event& event) override;

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    // The reply choice (plain or with the message quoted), to the writer or to all.
    void askReply(bool toAll);
    struct Header;

    void observe();
    void fetch();
    // A get_message answer with its body already parsed (on the worker).
    struct Arrival {
        core::Result<core::Value> answer;
        core::Value parts;
    };
    void messageArrived(Arrival arrival);
    // The message read from the cache and parsed on a worker, then shown;
    // fetched when the cache has none.
    void readCached();
    void cachedArrived(Arrival arrival);
    // The message and its body's parts become the viewer's.
    void takeMessage(const core::Value& record, core::Value parts);
    // The message's body measured now, its row made and drawn by
    // showMessage in the next turn while the viewer lives.
    void measureThenShow();
    // The row made and drawn (`loaded`: with the message that arrived), the
    // loading state ended.
    void showMessage(bool loaded);
    void setRightButton();
    void layoutTable();
    double width() const;
    double fontSize() const;
    Header header() const;
    // The body's height under a header `c` tall (the drawing state as
    // measuring leaves it).
    double bodyHeight(double c);
    // What measuring the body reads of the viewer, for a worker to measure it.
    BodyMeasuring bodyMeasuring(double c) const;
    bool showsReplyButtons() const;
    std::shared_ptr<ui::TableViewCell> subjectCell();
    // The subject label's height (0 without a subject).
    double subjectHeight() const;
    std::shared_ptr<ui::TableViewCell> messageCell();
    void openComposer(int type, std::optional<std::string> title, std::optional<std::string> body,
                      std::vector<std::string> recipients);
    void showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool fromBarButton);
    // The composer opened with the cached message's body (read on a worker);
    // `emptyIsNone`: an empty body is left out.
    void openComposerWithCachedBody(int type, std::optional<std::string> title, std::vector<std::string> recipients,
                                    bool emptyIsNone);

    std::string msgID_;
    std::optional<core::Value> boxID_;
    bool isNotification_ = false;
    bool firstTimeComeFromNotification_ = true;
    bool isLoaded_ = false;
    bool isLoading_ = false;
    bool longPressDetected_ = false;
    bool isDealingWithShake_ = false;
    std::string msgTitle_;
    std::string usernameStr_;
    std::string userDisplayName_;
    core::Value record_;
    core::Value parts_ = core::Value::array();
    core::Value spoilers_ = core::Value::dict();
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ZBIconLoader> iconLoader_;
    std::shared_ptr<ZBImageLoader> imageLoader_;
    ZBPostDrawingState drawing_;
    std::shared_ptr<threadpage::ContentTapHost<ZBMPViewController>> host_;
    std::shared_ptr<threadpage::TextLinkDelegate> navigatorDelegate_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::vector<core::Observation> observations_;
    std::function<bool()> loginCheck_;
};

}  // namespace messages
