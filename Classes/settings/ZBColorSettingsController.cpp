/*
 * Holds one colour as three fractions in rgb_ and keeps the sliders, number fields and sample view
 * in step with it. An accepted input, dragged or typed, changes rgb_ first; the matching control
 * and the sample are then set from it. The sample and the fields are made once and moved into each
 * new cell, so they survive a reload, while sliders are made again from rgb_ with their cells. The
 * colour itself is not stored here: viewWillDisappear posts it for the listener to save.
 */
#include "settings/ZBColorSettingsController.h"

#include <algorithm>
#include <cstdio>

#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "settings/ColourScreenRotation.h"
#include "settings/ZBSettingsController.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Slider.h"

namespace settings {

using NSStringZubrik::ZBdisplayInEnglish;

ZBColorSettingsController::ZBColorSettingsController(double red, double green, double blue)
    : TurningScreen(kClassName, ""), rgb_{red, green, blue}, isPortrait_(ShellState::isPortrait()) {
    sample_ = std::make_shared<ui::View>();
    sample_->setTag(kSampleViewTag);
    // Needs both rgb_ and sample_ in place, so it comes after the view is made.
    updateSampleColor();
    for (int i = 0; i < 3; ++i) {
        auto f = std::make_shared<ui::TextField>();
        // The tags are 1000, 1001 and 1002; textFieldDidChange subtracts kRedFieldTag to get the
        // component back.
        f->setTag(kRedFieldTag + i);
        f->setFont(shell::settingsStyle().componentFont);
        f->setTextAlignment(gfx::TextAlign::Center);
        f->setBackgroundColor(shell::settingsStyle().clear);
        f->setReturnKeyType(ui::ReturnKeyType::Done);
        // Digits only (the desktop has no phone pad for the green field).
        f->setKeyboardType(ui::KeyboardType::NumberPad);
        // Set before the observer exists, so this first text cannot come back through
        // textFieldDidChange and replace the exact component with its rounded form: 0.5 shows as
        // 128, which would read back as about 0.502.
        f->setText(componentText(rgb_[size_t(i)]));
        // Each observation is tied to one field. The lambda holds bare pointers to the screen and
        // the field, so the destructor has to remove it.
        ui::TextField* raw = f.get();
        textChanges_[size_t(i)] = core::NotificationCenter::shared().addObserver(
            ui::kTextFieldTextDidChangeNotification, raw, [this, raw](const core::Notification&) {
                textFieldDidChange(*raw);
            });
        fields_[size_t(i)] = std::move(f);
    }
}

std::shared_ptr<ZBColorSettingsController> ZBColorSettingsController::initWithRedGreenBlue(double red, double green,
                                                                                           double blue) {
    auto screen = std::shared_ptr<ZBColorSettingsController>(new ZBColorSettingsController(red, green, blue));
    // The delegate is set here and not in the constructor, because no shared pointer to the screen
    // exists until construction is done.
    for (auto& f : screen->fields_) f->setDelegate(screen);
    return screen;
}

ZBColorSettingsController::~ZBColorSettingsController() {
    for (auto& o : textChanges_) o.remove();
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

std::string ZBColorSettingsController::componentText(double component) {
    char buf[32];
    // Rounds to a whole number and pads with spaces to three characters: 1 gives "255", 0.2 gives
    // " 51" and 0 gives "  0".
    std::snprintf(buf, sizeof buf, "%3.f", component * 255);
    return buf;
}

double ZBColorSettingsController::screenWidth() const { return colourscreens::screenWidth(); }

// The index is not checked, so callers must pass 0 to 2.
ui::Slider* ZBColorSettingsController::slider(int component) const { return sliders_[size_t(component)].get(); }

core::Value ZBColorSettingsController::pickedEntry() const {
    return shell::ZBColorManager::entryForColor(gfx::Color(rgb_[0], rgb_[1], rgb_[2]));
}

void ZBColorSettingsController::loadView() {
    NamedScreen::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().viewBackground);
    table_ = addGroupedTable(*this, *root);
}

void ZBColorSettingsController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::themeColors().GlobalNavBarColor);
    // Opening any slot turns custom colours on.
    core::Settings::shared().set(shell::ZBColorManager::kEnableCustomColorKey, true);
    if (table_) table_->reloadData();
}

void ZBColorSettingsController::viewWillDisappear(bool animated) {
    NamedScreen::viewWillDisappear(animated);
    // Typing is ended before the entry is read, and the entry comes from rgb_, not from the field
    // texts, so a slider's fraction goes out unrounded.
    resignActive();
    core::Notification n;
    n.name = kSetColorParameterNotification;
    n.payload = pickedEntry();
    core::NotificationCenter::shared().post(n);
}

std::optional<std::string> ZBColorSettingsController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    static constexpr const char* kTitles[] = {"Sample Color", "Red", "Green", "Blue"};
    // Keeps the index inside the four titles; any other section gets no title.
    if (section < 0 || section > 3) return std::nullopt;
    return ZBdisplayInEnglish(kTitles[section]);
}

std::shared_ptr<ui::TableViewCell> ZBColorSettingsController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double W = screenWidth();
    const bool tablet = colourscreens::onTablet();
    if (path.section == 0) {
        // The one sample view is taken out of its earlier cell and sized again, since the width
        // may have changed. With W at 320 it is 280 points wide on a phone.
        sample_->removeFromSuperview();
        sample_->setFrame(ui::Rect(10, 6, W - (tablet ? 110 : 40), 30));
        cell->contentView().addSubview(sample_);
        return cell;
    }
    // Sections 1 to 3 stand for components 0 to 2; any other section gets the empty cell.
    const int c = path.section - 1;
    if (c < 0 || c > 2) return cell;
    // With W at 320 on a phone the slider ends at 230 and the field starts at 240. The tablet
    // numbers, 170 and 150, keep the same gap of 10 points, so change them in pairs.
    auto s = std::make_shared<ui::Slider>(ui::Rect(10, 10, W - (tablet ? 170 : 100), 30));
    // Gives 1003 to 1005, clear of the field tags 1000 to 1002 and the sample's 1010.
    s->setTag(kRedFieldTag + kSliderTagOffset + c);
    s->setMinimumValue(0);
    s->setMaximumValue(1);
    s->setValue(rgb_[size_t(c)]);
    // The screen owns the slider through sliders_, so a strong pointer in its action would form a
    // cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    s->addAction(ui::ValueChanged, [weak, c] {
        auto p = std::dynamic_pointer_cast<ZBColorSettingsController>(weak.lock());
        if (!p) return;
        if (c == 0) p->setRed();
        else if (c == 1) p->setGreen();
        else p->setBlue();
    });
    // Replaces the slider of the earlier cell. sliderMoved reads its value from here, so this must
    // be the slider now on screen.
    sliders_[size_t(c)] = s;
    cell->contentView().addSubview(s);
    const double x = W - (tablet ? 150 : 80);
    // The disabled button only serves as a border for the number field. It has the same frame and
    // is added first, so the field lies on top of it.
    auto frame = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect(x, 6, 50, 30));
    frame->setEnabled(false);
    cell->contentView().addSubview(frame);
    ui::TextField& f = *fields_[size_t(c)];
    f.removeFromSuperview();
    f.setFrame(ui::Rect(x, 6, 50, 30));
    cell->contentView().addSubview(fields_[size_t(c)]);
    return cell;
}

void ZBColorSettingsController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    if (path.section == 0) resignActive();
}

void ZBColorSettingsController::sliderMoved(int c) {
    resignActive();
    // No slider exists until its row has been built; the component then stays as it is.
    if (!sliders_[size_t(c)]) return;
    rgb_[size_t(c)] = sliders_[size_t(c)]->value();
    fields_[size_t(c)]->setText(componentText(rgb_[size_t(c)]));
    updateSampleColor();
}

void ZBColorSettingsController::setRed() { sliderMoved(0); }
void ZBColorSettingsController::setGreen() { sliderMoved(1); }
void ZBColorSettingsController::setBlue() { sliderMoved(2); }

void ZBColorSettingsController::textFieldDidChange(ui::TextField& field) {
    const int c = field.tag() - kRedFieldTag;
    // The tag gives the component, and the pointer check rejects a different field that happens to
    // carry the same tag.
    if (c < 0 || c > 2 || &field != fields_[size_t(c)].get()) return;
    const double value = std::max(0.0, shell::ZBColorManager::decimalValue(field.text()));
    // Typing 51 stores 0.2 and moves the slider there. Typing 300 leaves rgb_ and the slider at
    // the last accepted value and rewrites only the field. Negative numbers were already raised to
    // 0.
    if (value <= 255) {
        rgb_[size_t(c)] = value / 255;
        if (sliders_[size_t(c)]) sliders_[size_t(c)]->setValue(rgb_[size_t(c)]);
    } else {
        field.setText(std::to_string(int(rgb_[size_t(c)] * 255)));
    }
    updateSampleColor();
}

void ZBColorSettingsController::updateSampleColor() {
    sample_->setBackgroundColor(gfx::Color(rgb_[0], rgb_[1], rgb_[2], 1));
}

void ZBColorSettingsController::resignActive() {
    for (auto& f : fields_)
        if (f->isFirstResponder()) f->resignFirstResponder();
}

// Slider and field positions depend on the screen width, so the rows are rebuilt after a turn.
// Values survive because new sliders start from rgb_ and the fields are kept.
void ZBColorSettingsController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    isPortrait_ = colourscreens::notePortraitFor(orientation);
    if (table_) table_->reloadData();
}

}  // namespace settings
