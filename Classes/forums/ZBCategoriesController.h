// The forum index: the "Forum" tab of a signed-in forum. The tree by category
// and by name, marking all forums read, and the read and subscription marks
// that the topic lists report. Notifications from other threads change the
// tree on the main thread only.
#pragma once

#include <memory>

#include "forums/ForumTreeScreen.h"
#include "ui/AlertView.h"

namespace forums {

class ZBCategoriesController : public ForumTreeScreen {
public:
    static constexpr int kMarkReadAlertTag = 58624;

    static std::shared_ptr<ZBCategoriesController> create();
    ZBCategoriesController();
    ~ZBCategoriesController() override;

    // The stored view key of a forum and its account (empty without an account).
    static std::string storedViewKey(const ForumRef& forum);

    bool needsTableRefresh() const { return needRefreshTable_; }
    // The mark-read button's action: asks first while markAsReadHint is on.
    void markBoardAsRead();
    // Marks every forum read at the forum; the marks clear only on success.
    void markAllTopicsAsReadInAnotherThread();
    // The handlers of "update forum read", "subscribeForum" and "unsubscribeForum".
    void markSubForumRead(const core::Value& info);
    void SubscribeForumWithInfo(const core::Value& info);
    void UnsubscribeForumWithInfo(const core::Value& info);
    void unsubscribeAllForum();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    void viewChosen(int index) override;
    void fetchFinished(const std::optional<core::Error>& error, std::optional<ForumLists> built) override;

private:
    void observe();
    void setNavigationBar();
    void setSubscribed(const core::Value& info, bool subscribed);
    void markAllFinished(bool succeeded, const std::string& message);

    bool needRefreshTable_ = false;
    bool initialized_ = false;
    bool marking_ = false;
    std::shared_ptr<ui::AlertView> markAlert_;
};

}  // namespace forums
