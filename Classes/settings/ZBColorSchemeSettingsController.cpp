/*
 * Lists the theme's colour slots and carries a picked colour back into the theme. Tapping a slot
 * row records its index in selectedIndex_ and pushes a picker that starts from the stored colour.
 * The picker replies with a notification rather than a call, and setColorParameter writes the
 * payload to the slot selectedIndex_ names at that moment, so the index must be set before the
 * picker is shown. Cells take their colours from the settings as they are built, so a changed
 * colour shows in the rows only after the table is reloaded.
 */
#include "settings/ZBColorSchemeSettingsController.h"

#include <algorithm>
#include <cmath>

#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "settings/ColourScreenRotation.h"
#include "settings/ZBSettingsController.h"
#include "settings/ZBColorPreviewController.h"
#include "settings/ZBColorSettingsController.h"
#include "shell/PostStyle.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace settings {

using NSStringZubrik::ZBdisplayInEnglish;
using shell::ZBColorManager;

ColourSwatchView::ColourSwatchView(const ui::Rect& frame, const gfx::Color& color) : ui::View(frame), color_(color) {
    setBackgroundColor(color);
}

std::string ColourSwatchView::describe() const {
    // Out-of-range components are clamped before scaling, then rounded to the nearest whole
    // number: 0.5 gives 127.5 and prints 128, 1.2 prints 255.
    auto c255 = [](double v) { return std::to_string(int(std::lround(std::clamp(v, 0.0, 1.0) * 255))); };
    return ui::View::describe() + " rgb=" + c255(color_.r) + "," + c255(color_.g) + "," + c255(color_.b);
}

// The observer names no sender, as the picker's post carries none. Its lambda holds a bare this,
// so the observation must not outlive the screen.
ZBColorSchemeSettingsController::ZBColorSchemeSettingsController(std::string title)
    : TurningScreen(kClassName, std::move(title)), isPortrait_(ShellState::isPortrait()) {
    // From creation until the editor goes: what a picker posts as it leaves.
    colorParameter_ = core::NotificationCenter::shared().addObserver(
        kSetColorParameterNotification, nullptr, [this](const core::Notification& n) { setColorParameter(n); });
}

// The constructor is private, so std::make_shared cannot reach it and the object is made with
// plain new.
std::shared_ptr<ZBColorSchemeSettingsController> ZBColorSchemeSettingsController::create(std::string title) {
    return std::shared_ptr<ZBColorSchemeSettingsController>(new ZBColorSchemeSettingsController(std::move(title)));
}

ZBColorSchemeSettingsController::~ZBColorSchemeSettingsController() {
    // Ends the observation whose lambda holds a bare this. The table is shared and may outlive the
    // screen, so its data source and delegate are cleared too; it is null when the view was never
    // loaded.
    colorParameter_.remove();
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

void ZBColorSchemeSettingsController::loadView() {
    NamedScreen::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().viewBackground);
    table_ = addGroupedTable(*this, *root);
}

// Does nothing while the screen is in no navigation controller.
void ZBColorSchemeSettingsController::tintNavigationBar() {
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::themeColors().GlobalNavBarColor);
}

void ZBColorSchemeSettingsController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    // Colours stored while the picker was open reach the post styles now.
    shell::installPostStyleSheet();
    tintNavigationBar();
    // The screen's own navigation item keeps the button, so a strong pointer in the action would
    // form a cycle and the screen would never be freed.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        ZBdisplayInEnglish("Preview"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBColorSchemeSettingsController>(weak.lock())) s->PreviewThread();
        }));
    if (table_) table_->reloadData();
}

void ZBColorSchemeSettingsController::PreviewThread() {
    auto preview = ZBColorPreviewController::create();
    preview->setTitle(ZBdisplayInEnglish("Preview"));
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(preview, true);
}

void ZBColorSchemeSettingsController::setColorParameter(const core::Notification& notification) {
    // A notification without a dictionary payload is ignored, and the slot keeps its colour.
    const core::Value* entry = notification.payloadAs<core::Value>();
    if (!entry || !entry->isDict()) return;
    // The payload does not say which slot it belongs to; selectedIndex_ decides. After
    // openSlot(4), the picked colour goes to slot 4.
    ZBColorManager::setPickedSlotColor(core::Settings::shared(), selectedIndex_, *entry);
    // The editor may be asked to appear before the picker is told it goes:
    // what the appearance does is done again with the stored colour.
    if (!isViewLoaded()) return;
    shell::installPostStyleSheet();
    tintNavigationBar();
    if (table_) table_->reloadData();
}

void ZBColorSchemeSettingsController::switchChanged() {
    core::Settings& store = core::Settings::shared();
    // This does not last past the next picker: its viewWillAppear sets the same key to true again.
    store.set(ZBColorManager::kEnableCustomColorKey, false);
    ZBColorManager::setColorAsDefaultStyle(store);
    if (table_) table_->reloadData();
    tintNavigationBar();
}

void ZBColorSchemeSettingsController::openSlot(int slot) {
    // Valid slots run from 0 to kSlotCount - 1. Any other index leaves selectedIndex_ as it was
    // and opens nothing.
    if (slot < 0 || slot >= ZBColorManager::kSlotCount) return;
    selectedIndex_ = slot;
    const gfx::Color c = ZBColorManager::slotColor(core::Settings::shared(), slot);
    auto picker = ZBColorSettingsController::initWithRedGreenBlue(c.r, c.g, c.b);
    picker->setHidesBottomBarWhenPushed(true);
    // Held weakly, so the editor does not keep a picker alive once it has been popped; picker()
    // then gives null.
    picker_ = picker;
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(picker, true);
}

int ZBColorSchemeSettingsController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Section 0 holds the slots; the other section has the single reset row.
    return section == 0 ? ZBColorManager::kSlotCount : 1;
}

std::shared_ptr<ui::View> ZBColorSchemeSettingsController::tableViewViewForHeaderInSection(ui::TableView&, int) {
    // The view is 10 points high to match tableViewHeightForHeaderInSection; the two must change
    // together.
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, colourscreens::screenWidth(), 10));
    v->setBackgroundColor(shell::settingsStyle().clear);
    return v;
}

std::shared_ptr<ui::TableViewCell> ZBColorSchemeSettingsController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // A new cell is built for each request and none is reused, so no swatch or label from another
    // row needs clearing out.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    const double W = colourscreens::screenWidth();
    const shell::SettingsStyle style = shell::settingsStyle();
    auto label = std::make_shared<ui::Label>();
    label->setTag(kTitleTag);
    label->setFont(style.slotTitleFont);
    label->setTextColor(style.slotTitle);
    label->setHighlightedTextColor(style.highlightedText);
    label->setBackgroundColor(style.clear);
    if (path.section == 0) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        auto swatch = std::make_shared<ColourSwatchView>(
            ui::Rect(10, 10, 22, 22), ZBColorManager::slotColor(core::Settings::shared(), path.row));
        swatch->setTag(kSwatchTag);
        cell->contentView().addSubview(swatch);
        // On a screen 320 points wide the label runs from 50 to 250. That clears the swatch, which
        // ends at 32, and leaves 70 points on the right for the disclosure arrow.
        label->setFrame(ui::Rect(50, 10, W - 120, 22));
        label->setTextAlignment(gfx::TextAlign::Left);
        label->setText(ZBdisplayInEnglish(ZBColorManager::slot(path.row).title));
    } else {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        label->setFrame(ui::Rect(0, 10, W - 20, 22));
        label->setTextAlignment(gfx::TextAlign::Center);
        label->setText(ZBdisplayInEnglish("Reset Color"));
    }
    cell->contentView().addSubview(label);
    return cell;
}

void ZBColorSchemeSettingsController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    // The reset row returns early: switchChanged reloads the table, which builds its cells again.
    if (path.section == 1) {
        switchChanged();
        return;
    }
    table.deselectRowAtIndexPath(path, false);
    openSlot(path.row);
}

// Label widths are worked out from the screen width when a cell is built, so a turn needs a
// reload. The new orientation is noted before it.
void ZBColorSchemeSettingsController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    isPortrait_ = colourscreens::notePortraitFor(orientation);
    if (table_) table_->reloadData();
}

}  // namespace settings
