// The topic list of a forum that has child forums of its own: the Topics
// table shows the children as a first section of forum rows, always, above
// the forum's topics; a tap on such a row opens that forum through the shell.
// Everything else (tabs, loading, paging, the forum sheet and subscription)
// is the topic list's.
//
// The children are the forum tree's nodes as the opener had them; the screen
// never fetches them. Their subscription marks follow what the screens opened
// from here report, and the favourites' "unsubscribe every forum".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "forums/ZBTopicsController.h"
#include "ui/IndexPath.h"


namespace forums {

class ZBSubForumsController : public ZBTopicsController {
public:
    static constexpr int kSubForumSection = 0;
    static constexpr int kTopicsSection = 1;

    // `contentArray`: the node's children; `node`: the forum's own node
    // (forum_id, can_subscribe, is_subscribed); `title`: the forum's name.
    static std::shared_ptr<ZBSubForumsController> initWithContentArrayTitle(const core::Value& contentArray,
                                                                            const std::string& title,
                                                                            const core::Value& node);
    ZBSubForumsController(const core::Value& contentArray, const std::string& title, const core::Value& node);
    ~ZBSubForumsController() override;

    // The children, a copy of the node's list taken when the screen was made.
    const core::Value& subForumArray() const { return subForumArray_; }
    // The forum's name: the title and the first section's header.
    const std::string& sectionTitle() const { return strTitle(); }
    // The sub-forum row last opened.
    const std::optional<ui::IndexPath>& selectedIdx() const { return selectedIdx_; }

    // "subscribeForum" / "unsubscribeForum" (main thread). `sender` is the
    // notification's object: the screen below the one whose forum changed.
    // Only a change reported to this screen marks the row last opened; the
    // favourites' {type: "unsubscribe_all_forum"} clears every row.
    void SubscribeForumWithInfo(const void* sender, const core::Value& info);
    void UnsubscribeForumWithInfo(const void* sender, const core::Value& info);
    // Rebuilds the rows of the Topics table.
    void reloadNormalTopicsTableOnMain();

protected:
    int topicSection(TopicList which) const override;
    bool isTabEmpty(TopicList which) const override;
    // The forum sheet for guests too.
    bool rightButtonOpensSheet() const override { return true; }
    bool marksEveryCopyOfATopic() const override { return true; }

    // ---- the list hooks: the Topics list's first section of forum rows ----
    int sectionCount(ListTab& list) override;
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    double rowHeight(ListTab& list, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    // Forum rows have no swipe; a topic's is the topic list's.
    std::optional<std::string> swipeTitle(ListTab& list, const ui::IndexPath& indexPath) override;
    void swiped(ListTab& list, const ui::IndexPath& indexPath) override;

private:
    void observeSubForums();
    // A row of the first section of the Topics list.
    static bool isForumRow(const ListTab& list, const ui::IndexPath& indexPath);
    void setSubForumSubscribed(const void* sender, bool subscribed);

    core::Value subForumArray_;
    std::optional<ui::IndexPath> selectedIdx_;
    std::vector<core::Observation> subForumObservations_;
};

}  // namespace forums
