// The sub-forum list: the children of a category, in sections by
// sub-category when every child is a category with sub-forums. Subscribing
// to the category at the forum (Subscribe / Unsubscribe following the forum's
// answer), or on the device when the forum does not offer it; the read and
// subscription marks that the topic lists report, matched by forum id and
// applied on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "cells/ForumRows.h"
#include "cells/ForumTree.h"
#include "lists/ListScreenFrame.h"
#include "shell/AutoRefresh.h"


namespace forums {

class ZBForumsController : public lists::ListScreenFrame, public shell::TitlePromptingScreen {
public:
    static constexpr int kModeSheetTag = 1001;
    static constexpr const char* kDefaultSubscriptionTypeKey = "DefaultSubscriptionType";

    // `args`: the category's node (child, forum_name, forum_id, can_subscribe)
    // and `popupAfterUnsubscribe`.
    static std::shared_ptr<ZBForumsController> create(const std::string& className, const core::Value& args,
                                                      const std::string& title);
    ZBForumsController(std::string className, const core::Value& args, std::string title);
    ~ZBForumsController() override;

    const core::Value& nodes() const { return arrayDict_; }
    bool sectioned() const { return layout_.sectioned(); }
    bool needsTableRefresh() const { return needRefreshTable_; }
    const std::string& forumID() const { return forumID_; }
    // Opened from the favourites: ending the subscription closes the screen.
    bool popupAfterUnsubscribe() const { return popupAfterUnsubscribe_; }
    shell::ZBTableView* table() const { return listTab(0)->table.get(); }
    const core::Value* nodeAtIndexPath(const ui::IndexPath& path) const;

    // Subscription at the forum, on a worker; the button follows the answer.
    // The mode: asked with a sheet when the default type says so, else the
    // default when the forum offers it, else none.
    void subscribeForum();
    void subscribeForumWithOption(std::optional<int64_t> option);
    ui::ActionSheet* modeSheet() const { return modeSheet_.get(); }
    void unsubscribeForum();
    // Subscription on the device.
    void SubscribeForumToLocal();
    void UnsubscribeForumToLocal();
    // Notification handlers (main thread).
    void markSubForumRead(const core::Value& info);
    void SubscribeForumWithInfo(const core::Value& info);
    void UnsubscribeForumWithInfo(const core::Value& info);

    std::string subscribedKey(const std::string& forumID) const;
    std::string localStatusKey(const std::string& forumID) const;
    std::string localListKey() const;

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- rotation ----
    // Takes the process-wide orientation: the title for the new width and a
    // shown loading label placed anew (the table follows the view's size).
    void UpdateLandscapeMode();
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

protected:
    void reloadShownTable() override { reloadTable(); }
    // By sub-category when sectioned, else one section under the title.
    int sectionCount(ListTab&) override;
    int rowCount(ListTab&, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab&, const ui::IndexPath& indexPath) override;

private:
    void observe();
    void showModeSheet(const std::string& modes);
    // The right button, "Subscribe" or "Unsubscribe": at the forum, or kept
    // on this device only (`local`) where the forum takes no subscription.
    void setSubscribeButton(bool subscribed, bool local);
    void subscriptionAnswered(bool subscribing, const core::Result<core::Value>& answer);
    void subscriptionFinished(bool subscribing, bool succeeded, const std::optional<core::Error>& error);
    void reloadTable();
    void popAfterUnsubscribe();

    core::Value arrayDict_;
    std::string sectionTitle_;
    std::string forumID_;
    bool canSubscribe_ = false;
    bool popupAfterUnsubscribe_ = false;
    bool subscribing_ = false;
    bool needRefreshTable_ = false;
    CategoryLayout layout_;
    std::shared_ptr<ui::ActionSheet> modeSheet_;
};

}  // namespace forums
