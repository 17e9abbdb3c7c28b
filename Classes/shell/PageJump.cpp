/*
 * Shows a small dialog that asks for a page number and passes a valid one to the callback from the
 * request. The page count comes from the total posts, given in the request or read from the
 * settings, and the per-page setting. The Jump button and the keyboard's return key both end in
 * dismissController, which checks the number, then dismisses the dialog, then runs the callback; a
 * bad number raises an alert and leaves the dialog open. Cancel dismisses without calling back.
 * Laying out also records the orientation in state shared with the rest of the shell.
 */
#include "shell/PageJump.h"

#include "core/Format.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "shell/AppSettings.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"

namespace shell {

namespace pagejumpdetail {

bool onTablet() { return core::Settings::shared().boolForKey("IsOniPad"); }

// Interface orientations 3 and 4 are the two landscape ones; 1 is upright portrait and 2 is
// portrait upside down.
bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

// The width the dialog's view is made at, before it is shown (it lays out
// again at the width it shows at).
double initialWidth() { return onTablet() ? 540 : ShellState::screenMetrics().portraitWidth; }

// Dismisses what shows the dialog: its navigation controller when it sits in one.
void dismissDialog(ui::ViewController& dialog) {
    // Climbs from the dialog through its parents and stops at the first controller that was itself
    // presented, or at the topmost parent when none was.
    ui::ViewController* shown = &dialog;
    while (!shown->presentingViewController() && shown->parentViewController()) shown = shown->parentViewController();
    shown->dismissViewController(true);
}

}  // namespace pagejumpdetail

// The forum's address is taken once, here, so the stored count is looked up for the same forum for
// the whole life of the dialog.
ZBPageIndexController::ZBPageIndexController(PageJumpRequest request)
    : topicID_(std::move(request.topicID)),
      forumURL_(forumForNewScreen().url),
      totalPosts_(request.totalPosts),
      chosen_(std::move(request.chosen)) {}

int64_t ZBPageIndexController::pagesFor(int64_t total, int64_t perPage) {
    // The divisor goes through storednumbers::perPage before use, since the division below needs
    // it to be non-zero.
    perPage = storednumbers::perPage(perPage);
    if (total <= 0) return 0;
    // Rounds up, so a partly filled last page counts: 101 posts at 20 a page give 5 + 1 = 6, and
    // 100 give 5.
    return total / perPage + (total % perPage != 0 ? 1 : 0);
}

std::optional<int64_t> ZBPageIndexController::validPage(std::string_view text, int64_t pages) {
    const int64_t page = core::Value(std::string(text)).integerValue();
    // Pages count from 1. With 0 pages every number is refused, because even 1 is above the limit.
    if (page <= 0 || page > pages) return std::nullopt;
    return page;
}

int64_t ZBPageIndexController::totalPosts() const {
    // A total given in the request wins, even when it is 0; the settings are read only when none
    // was given.
    if (totalPosts_) return *totalPosts_;
    // The key joins topic and forum, so equal topic ids in two forums keep separate counts.
    const std::string key = core::format("VTRT_totalPostNum:%@:%@",
                                         {core::Value(topicID_), core::Value(forumURL_)});
    return core::Settings::shared().integerInRange(key, 0, storednumbers::kMaxCount, 0);
}

int64_t ZBPageIndexController::pages() const {
    return pagesFor(totalPosts(), storednumbers::perPageSetting());
}

void ZBPageIndexController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, pagejumpdetail::initialWidth(), 480));
    // The view stretches to the size it is shown at; the label and field frames below are a first
    // layout that layoutForOrientation replaces.
    root->setAutoresizingMask(ui::FlexibleSize);
    const ShellScreenStyle style = shellScreenStyle();
    root->setBackgroundColor(style.pageJumpBackground);
    const double width = pagejumpdetail::initialWidth();
    const int64_t total = totalPosts();
    const int64_t count = pages();

    label_ = std::make_shared<ui::Label>(ui::Rect(10, 20, width - 20, 77));
    label_->setText(core::format(NSStringZubrik::ZBdisplayInEnglish("Total %@ posts in %@ pages."),
                                 {core::Value(total), core::Value(count)}) +
                    "\n" +
                    core::format(NSStringZubrik::ZBdisplayInEnglish("Jump to page: 1-%@"), {core::Value(count)}));
    label_->setTextAlignment(gfx::TextAlign::Center);
    // Zero lines means no limit, which the two-line text needs.
    label_->setNumberOfLines(0);
    label_->setBackgroundColor(ui::Color::clear());
    label_->setTextColor(style.pageJumpText);
    label_->setFont(style.pageJumpTextFont);
    label_->setTag(kPageJumpLabelTag);
    label_->setAutoresizingMask(ui::FlexibleWidth);
    root->addSubview(label_);

    field_ = std::make_shared<ui::TextField>(ui::Rect(100, 100, width - 200, 50));
    field_->setFont(style.pageJumpFieldFont);
    field_->setPlaceholder("");
    field_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field_->setReturnKeyType(ui::ReturnKeyType::Go);
    field_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field_->setKeyboardType(ui::KeyboardType::NumberPad);
    field_->setTag(kPageJumpFieldTag);
    field_->setAutoresizingMask(ui::FlexibleWidth);
    // The delegate brings the return key to textFieldShouldReturn. The dialog must already be
    // owned by a shared_ptr for shared_from_this to work.
    field_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    root->addSubview(field_);
    setView(root);

    // The buttons belong to this controller's navigation item, so their handlers hold the
    // controller weakly to avoid a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        NSStringZubrik::ZBdisplayInEnglish("Jump"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<ZBPageIndexController>(weak.lock())) self->dismissController();
        }));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
        NSStringZubrik::ZBdisplayInEnglish("Cancel"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<ZBPageIndexController>(weak.lock())) self->CancelJump();
        }));
}

void ZBPageIndexController::viewWillAppear(bool animated) {
    // Frames are set before the field takes the typing, using the width the view has by now.
    layoutForOrientation(interfaceOrientation());
    if (field_) field_->becomeFirstResponder();
}

std::shared_ptr<ui::AlertView> ZBPageIndexController::invalidAlert() const {
    auto alert = alert_.lock();
    // alert_ does not own the alert, so this gives null both after it is gone and while it exists
    // but is not visible.
    return alert && alert->isVisible() ? alert : nullptr;
}

void ZBPageIndexController::dismissController() {
    // Counted again here and not kept from loadView, so the check uses the settings as they are at
    // the time of the jump.
    const int64_t count = pages();
    // A missing field reads as empty text and goes through the same check as typed text.
    const std::string typed = field_ ? field_->text() : std::string();
    const std::optional<int64_t> page = validPage(typed, count);
    if (!page) {
        auto alert = std::make_shared<ui::AlertView>(
            NSStringZubrik::ZBdisplayInEnglish("Invalid Page Number"),
            core::format(NSStringZubrik::ZBdisplayInEnglish("This thread has %d pages."), {core::Value(count)}),
            NSStringZubrik::ZBdisplayInEnglish("OK"));
        alert->show();
        alert_ = alert;
        return;
    }
    // The call may present or push: it runs once the dialog is on its way out.
    std::function<void(int64_t)> chosen = std::move(chosen_);
    // After this call only the local callback and page are used, so the rest works even if
    // dismissing releases the dialog.
    pagejumpdetail::dismissDialog(*this);
    if (chosen) chosen(*page);
    // On a tablet the screen stays visible under the form sheet: it is told
    // at once that a page was chosen.
    if (pagejumpdetail::onTablet()) core::NotificationCenter::shared().post("SelectedPage");
}

void ZBPageIndexController::CancelJump() { pagejumpdetail::dismissDialog(*this); }

bool ZBPageIndexController::textFieldShouldReturn(ui::TextField&) {
    // The return key acts as the Jump button, including the alert for a bad number.
    dismissController();
    return false;
}

bool ZBPageIndexController::shouldAutorotateToInterfaceOrientation(int orientation) {
    // With landscape switched off in the display settings only upright portrait is allowed, on a
    // tablet too.
    if (!displayGlobals().landscape) return orientation == 1;
    // Upside-down portrait is for tablets; both landscape orientations fall through to true.
    if (orientation == 2) return pagejumpdetail::onTablet();
    return true;
}

void ZBPageIndexController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    // Uses the orientation being turned to, as interfaceOrientation may still give the old one.
    layoutForOrientation(orientation);
}

void ZBPageIndexController::layoutForOrientation(int orientation) {
    // A rotation can be reported before loadView has made the label and field.
    if (!label_ || !field_) return;
    const bool upright = !pagejumpdetail::isLandscape(orientation);
    // Both records of the orientation are written together so that they agree.
    displayGlobals().portrait = upright;
    ShellState::setPortrait(upright);
    // The width the dialog shows at (the whole screen where it is not a form
    // sheet); the label and field stretch with it on a turn.
    const double c = view()->bounds().size.width;
    if (upright) {
        // A width of 320 gives a label 300 wide and a field 120 wide.
        label_->setFrame(ui::Rect(10, 20, c - 20, 77));
        field_->setFrame(ui::Rect(100, 100, c - 200, 50));
    } else {
        // In landscape both move up, the field from 100 to 55, which leaves more of the low screen
        // to the keyboard. At a width of 480 the field is 280 wide.
        label_->setFrame(ui::Rect(10, -5, c - 20, 77));
        field_->setFrame(ui::Rect(100, 55, c - 200, 50));
    }
}

}  // namespace shell
