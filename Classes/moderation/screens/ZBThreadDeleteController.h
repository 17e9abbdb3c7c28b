// The moderator's delete dialog for one topic or post: an optional reason
// (when the forum takes reasons), deleting temporarily or permanently (when
// the forum offers the choice; the choice is kept per forum), and, when the
// item's author may be banned, the "Spam Cleaner" switch that bans the author
// and deletes all their content instead.
//
// "Delete" hands the action to a ZBModeration bound to the screen that opened
// the dialog and closes the dialog; that screen shows the busy state and gets
// the result ("DELETE_TOPIC_FINISHED_NOTIFIER" / "DELETE_POST_FINISHED_NOTIFIER",
// [screen, the forum's answer, the item id]) once the forum has answered.
// "Cancel" closes it and sends nothing.
#pragma once

#include <memory>
#include <string>

#include "core/Value.h"
#include "shell/Screens.h"

namespace ui {
class Label;
class PlaceholderTextView;
class SegmentedControl;
class Switch;
}  // namespace ui

namespace moderation {

class ZBModeration;

class ZBThreadDeleteController : public shell::NamedScreen {
public:
    static constexpr int kReasonFieldTag = 1000;
    // The per-forum setting of the soft or hard choice ("%@": the forum address).
    static constexpr const char* kSegmentIndexKey = "deleteThreadSegmentIndexKey:%@";

    static std::shared_ptr<ZBThreadDeleteController> initWithViewController(
        const std::shared_ptr<ui::ViewController>& screen);
    explicit ZBThreadDeleteController(std::weak_ptr<ui::ViewController> screen);
    ~ZBThreadDeleteController() override;

    // The item's record: topic_id or post_id, can_ban, and the author's name
    // (post_author_name, else topic_author_name). The Spam Cleaner is offered
    // when the item may be banned and names its author.
    void setInfo(core::Value info) { info_ = std::move(info); }
    const core::Value& info() const { return info_; }
    // 1 a topic, 2 a post.
    void setDeleteMode(int mode) { deleteMode_ = mode; }
    int deleteMode() const { return deleteMode_; }

    bool canDeleteReason() const { return canDeleteReason_; }
    bool canAdvancedDelete() const { return canAdvancedDelete_; }
    bool canBan() const { return canBan_; }
    bool banUser() const { return banUser_; }
    int segmentedControlIndex() const { return segment_; }
    // The controls shown (null when the forum or the item offers none).
    ui::PlaceholderTextView* reasonField() const;
    ui::SegmentedControl* segmentedControl() const { return segmented_.get(); }
    ui::Switch* spamCleanerSwitch() const { return switch_.get(); }
    ui::Label* banLabel() const { return banLabel_.get(); }

    void segmentControlChanged();
    void switchValueChanged();
    // "Delete" and "Cancel".
    void DeleteThread();
    void dismiss();

    // ---- ui::ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void layout();
    // The author's name as the record holds it (post_author_name, else
    // topic_author_name), and as text ("" when there is none to ban).
    const core::Value& authorValue() const;
    std::string authorName() const;

    std::weak_ptr<ui::ViewController> screen_;
    std::shared_ptr<ZBModeration> moderation_;
    core::Value info_;
    int deleteMode_ = 1;
    bool canDeleteReason_ = false;
    bool canAdvancedDelete_ = false;
    bool canBan_ = false;
    bool banUser_ = false;
    int segment_ = 0;
    std::shared_ptr<ui::SegmentedControl> segmented_;
    std::shared_ptr<ui::PlaceholderTextView> reason_;
    std::shared_ptr<ui::View> switchRow_;
    std::shared_ptr<ui::Switch> switch_;
    std::shared_ptr<ui::Label> banLabel_;
};

}  // namespace moderation
