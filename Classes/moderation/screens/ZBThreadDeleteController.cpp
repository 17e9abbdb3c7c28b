/*
 * Shows a dialog that deletes one topic or post, with an optional reason, a choice between
 * temporary and permanent, and a switch that also bans the author. The constructor reads from the
 * cached forum settings whether reason and choice are offered, loadView makes the controls, and
 * layout puts up the ones that apply. viewWillAppear works out from info_ whether a ban is
 * possible, so the record has to be set before the dialog appears. DeleteThread passes the choices
 * to ZBModeration and dismisses.
 */
#include "moderation/screens/ZBThreadDeleteController.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TextView.h"

namespace moderation {

using NSStringZubrik::ZBdisplayInEnglish;

namespace {

// The forum's URL is part of the settings key, so the last choice is remembered for each forum
// separately.
std::string threadDeleteSegmentKey(const std::string& forum) {
    return core::format(ZBThreadDeleteController::kSegmentIndexKey, {core::Value(forum)});
}

// The dialog belongs to the forum of the screen it acts for.
ForumRef forumOfOpener(const std::weak_ptr<ui::ViewController>& screen) {
    // When the opener is already gone, the forum a new screen would get is used.
    auto opener = screen.lock();
    return opener ? shell::forumOf(*opener) : shell::forumForNewScreen();
}

}  // namespace

std::shared_ptr<ZBThreadDeleteController> ZBThreadDeleteController::initWithViewController(
    const std::shared_ptr<ui::ViewController>& screen) {
    return std::make_shared<ZBThreadDeleteController>(screen);
}

// The base is initialised before the members, so forumOfOpener reads screen before it is moved
// into screen_. The two settings below are read once; a change in the cache shows in the next
// dialog made.
ZBThreadDeleteController::ZBThreadDeleteController(std::weak_ptr<ui::ViewController> screen)
    : shell::NamedScreen("ZBThreadDeleteController", "Delete", forumOfOpener(screen)), screen_(std::move(screen)) {
    const std::string forum = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    canDeleteReason_ = cache.LoadForumConfigStringForumURL("plugin_deleteReason", forum).boolValue();
    canAdvancedDelete_ = cache.LoadForumConfigStringForumURL("VTRS_forumsAdvancedDeleteKey:%@", forum).boolValue();
    moderation_ = ZBModeration::initWithViewController(screen_.lock());
}

ZBThreadDeleteController::~ZBThreadDeleteController() = default;

ui::PlaceholderTextView* ZBThreadDeleteController::reasonField() const {
    return canDeleteReason_ ? reason_.get() : nullptr;
}

const core::Value& ZBThreadDeleteController::authorValue() const {
    // A topic record names its author as topic_author_name.
    const core::Value& post = info_["post_author_name"];
    // An empty post author counts like a missing one and falls back to the topic's author. The
    // result is a reference, so it should not be kept beyond a change of info_.
    return ShellState::getStrFromData(post).value_or(std::string()).empty() ? info_["topic_author_name"] : post;
}

// Trimmed, unlike authorValue: a name of spaces only becomes empty here, and viewWillAppear then
// offers no ban.
std::string ZBThreadDeleteController::authorName() const {
    return core::text::trim(ShellState::getStrFromData(authorValue()).value_or(std::string()));
}

void ZBThreadDeleteController::loadView() {
    shell::NamedScreen::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    // Made at the view's first size; layout() gives the controls the width
    // the dialog shows at, and they stretch with it when it turns.
    const double w = view()->bounds().size.width;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Each handler locks the weak pointer when it fires. The controls and bar buttons belong to
    // the dialog, so a strong capture would keep it alive in a cycle.
    auto self = [weak] { return std::dynamic_pointer_cast<ZBThreadDeleteController>(weak.lock()); };
    segmented_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{ZBdisplayInEnglish("Temporarily"), ZBdisplayInEnglish("Permanently")},
        ui::Rect(10, 10, w - 20, 44));
    segmented_->addAction(ui::ValueChanged, [self] {
        if (auto s = self()) s->segmentControlChanged();
    });
    reason_ = std::make_shared<ui::PlaceholderTextView>(ui::Rect(10, 0, w - 20, 120));
    reason_->setPlaceholder(ZBdisplayInEnglish("Optional. Enter a delete reason here."));
    reason_->setFont(shell::formStyle().reasonFont);
    reason_->setTag(kReasonFieldTag);
    switchRow_ = std::make_shared<ui::View>(ui::Rect(10, 0, w - 20, 44));
    switchRow_->setBackgroundColor(shell::formStyle().fieldBackground);
    auto title = std::make_shared<ui::Label>(ZBdisplayInEnglish("Spam Cleaner"), ui::Rect(10, 0, w - 140, 44));
    title->setBackgroundColor(shell::formStyle().clear);
    title->setAutoresizingMask(ui::FlexibleWidth);
    switchRow_->addSubview(title);
    // With w at 320 the row is 300 wide, the title runs from 10 to 190 and the switch from 198 to
    // 298. The masks keep the switch at the right edge and let the title stretch.
    switch_ = std::make_shared<ui::Switch>(ui::Rect(w - 122, 8, 100, 22));
    switch_->setAutoresizingMask(ui::FlexibleLeftMargin);
    switch_->addAction(ui::ValueChanged, [self] {
        if (auto s = self()) s->switchValueChanged();
    });
    switchRow_->addSubview(switch_);
    banLabel_ = std::make_shared<ui::Label>("", ui::Rect(20, 0, w - 40, 50));
    banLabel_->setFont(shell::formStyle().secondaryFont);
    banLabel_->setTextColor(shell::formStyle().secondaryText);
    banLabel_->setBackgroundColor(shell::formStyle().clear);
    banLabel_->setNumberOfLines(0);
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withTitle(ZBdisplayInEnglish("Cancel"), ui::BarButtonItemStyle::Bordered,
                                     [self](ui::BarButtonItem&) {
                                         if (auto s = self()) s->dismiss();
                                     }));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle(ZBdisplayInEnglish("Delete"), ui::BarButtonItemStyle::Bordered,
                                     [self](ui::BarButtonItem&) {
                                         if (auto s = self()) s->DeleteThread();
                                     }));
}

void ZBThreadDeleteController::viewWillAppear(bool animated) {
    shell::NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // The Spam Cleaner bans the author: offered only with a name to ban.
    canBan_ = records::TopicRecord(info_).canBan() && !authorName().empty();
    // The ban has to be chosen anew at every appearance, while the segment comes back from the
    // settings.
    banUser_ = false;
    segment_ = int(core::Settings::shared().integerForKey(threadDeleteSegmentKey(forum().url)));
    // A stored number other than 1 becomes 0, the temporary choice: a 5 would end as 0.
    if (segment_ != 1) segment_ = 0;
    layout();
}

// Stacks the shown controls from the top with gaps of 10. With all four up, they start at 10, 64,
// 194 and 248; without the segments the reason moves up to 10. It can be called again after any
// change of the flags.
void ZBThreadDeleteController::layout() {
    if (!isViewLoaded()) return;
    ui::View* root = view();
    const double w = root->bounds().size.width;
    double y = 10;
    // Each control across the dialog, `inset` from either side.
    auto place = [&](const std::shared_ptr<ui::View>& v, bool shown, double inset, double height) {
        // A hidden control leaves the view but stays in its member, so it keeps its content and
        // takes no height.
        if (!shown) {
            v->removeFromSuperview();
            return;
        }
        v->setFrame(ui::Rect(inset, y, std::max(0.0, w - 2 * inset), height));
        v->setAutoresizingMask(ui::FlexibleWidth);
        if (!v->superview()) root->addSubview(v);
        y += height + 10;
    };
    segmented_->setSelectedSegmentIndex(segment_);
    place(segmented_, canAdvancedDelete_, 10, 44);
    place(reason_, canDeleteReason_, 10, 120);
    switch_->setOn(banUser_);
    place(switchRow_, canBan_, 10, 44);
    banLabel_->setText(
        core::format(ZBdisplayInEnglish("Ban '%@' and delete all his posts."), {core::Value(authorName())}));
    place(banLabel_, canBan_ && banUser_, 20, 50);
}

void ZBThreadDeleteController::segmentControlChanged() {
    reason_->resignFirstResponder();
    const int index = segmented_->selectedSegmentIndex();
    // An index other than 0 or 1 keeps the previous choice, which is then what gets stored.
    if (index == 0 || index == 1) segment_ = index;
    core::Settings::shared().set(threadDeleteSegmentKey(forum().url), core::Value(int64_t(segment_)));
}

void ZBThreadDeleteController::switchValueChanged() {
    // Flips the flag instead of reading the switch, so both must start out equal: viewWillAppear
    // clears the flag and layout sets the switch from it. The new layout adds or removes the ban
    // text.
    banUser_ = !banUser_;
    layout();
}

void ZBThreadDeleteController::DeleteThread() {
    const std::string reason = canDeleteReason_ ? reason_->text() : std::string();
    const bool post = deleteMode_ == 2;
    // The id goes out as the text the forum sent (a number as its digits).
    const core::Value& idValue = info_[post ? "post_id" : "topic_id"];
    const std::string id = ShellState::getStrFromData(idValue).value_or(idValue.stringValue());
    // The ban takes precedence over a plain delete, and the temporary or permanent choice is not
    // used in this branch.
    if (banUser_ && canBan_) {
        // The author is banned with all their content; the item goes with it.
        moderation_->banAuthorOfDeletedItem(authorValue(), reason, id, post, true);
    } else if (deleteMode_ == 1 || deleteMode_ == 2) {
        // Mode 2 needs both the forum's support and the second segment. A stored segment of 1 on a
        // forum without that support still gives mode 1.
        const int mode = canAdvancedDelete_ && segment_ == 1 ? 2 : 1;
        if (post)
            moderation_->deletePostWithIDModeReasonShowActivity(id, mode, reason, true);
        else
            moderation_->deleteTopicWithIDModeReasonShowActivity(id, mode, reason, true);
    }
    // Runs for every outcome, even when deleteMode_ is neither 1 nor 2 and no request was made.
    dismiss();
}

// reason_ is still null before loadView, hence the check. As in the picker, the navigation
// controller is what gets dismissed when there is one.
void ZBThreadDeleteController::dismiss() {
    if (reason_) reason_->resignFirstResponder();
    ui::ViewController* presented = navigationController() ? static_cast<ui::ViewController*>(navigationController())
                                                           : static_cast<ui::ViewController*>(this);
    if (presented->presentingViewController()) presented->dismissViewController(true);
}

}  // namespace moderation
