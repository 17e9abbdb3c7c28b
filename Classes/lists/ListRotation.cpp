/*
 * Answers rotation requests and keeps the upright-or-sideways flag that the list screens lay out
 * by. An accepted request and a turn about to be animated both pass through recordOrientation,
 * which writes the flag to the display globals and to ShellState, before a screen lays itself out.
 * LaidOutSize watches the device metrics separately from the flag.
 */
#include "lists/ListRotation.h"

#include <string>

#include "core/Settings.h"
#include "services/ShellState.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace lists::rotation {

gfx::Size extent(bool portrait) {
    const ShellState::ScreenMetrics m = ShellState::screenMetrics();
    return portrait ? gfx::Size(m.portraitWidth, m.portraitHeight) : gfx::Size(m.portraitHeight, m.portraitWidth);
}

bool landscapeAllowed() { return shell::displayGlobals().landscape; }

bool onTablet() { return core::Settings::shared().boolForKey("IsOniPad"); }

bool isLandscapeOrientation(int orientation) { return orientation == 3 || orientation == 4; }

bool orientationFlag() { return ShellState::isPortrait(); }

void recordOrientation(int orientation) {
    // Values other than 3 and 4 count as portrait, so 2 (upside down) sets the flag just as 1
    // does.
    const bool portrait = !isLandscapeOrientation(orientation);
    shell::displayGlobals().portrait = portrait;
    ShellState::setPortrait(portrait);
}

bool shouldAutorotate(int orientation) {
    if (!landscapeAllowed()) return false;
    if (orientation == 2 && !onTablet()) return false;
    recordOrientation(orientation);
    return true;
}

void replaceActivityLabel(ui::ViewController& screen) {
    if (!screen.isViewLoaded()) return;
    auto* label = dynamic_cast<KXActivityLabel*>(screen.view()->viewWithTag(shell::kActivityLabelViewTag));
    if (!label) return;
    // The text is copied before the old label is hidden, because the new label is shown with it.
    const std::string text = label->text();
    // The screen's view takes its new size first.
    if (ui::View* top = screen.view()->window()) top->layoutIfNeeded();
    shell::hideActivityLabelOn(screen);
    shell::showActivityLabelOn(screen, text);
}

bool TurningScreen::shouldAutorotateToInterfaceOrientation(int orientation) {
    return rotation::shouldAutorotate(orientation);
}

unsigned TurningScreen::supportedInterfaceOrientations() { return kSupportedOrientations; }

void TurningScreen::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    // The flag goes first, since UpdateLandScapeMode lays the screen out by it.
    recordOrientation(orientation);
    UpdateLandScapeMode();
}

LaidOutSize::LaidOutSize() : size_(extent(true)) {}

bool LaidOutSize::changed() {
    // The portrait size is compared whichever way the screen is held, so a turn alone is no
    // change.
    const gfx::Size now = extent(true);
    if (now == size_) return false;
    size_ = now;
    return true;
}

}  // namespace lists::rotation
