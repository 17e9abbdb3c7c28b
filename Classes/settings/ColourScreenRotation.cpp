/*
 * Answers every turning question of the settings screens from process-wide state: the display
 * globals, ShellState and the stored settings. TurningScreen keeps nothing itself and only
 * forwards to the free functions.
 */
#include "settings/ColourScreenRotation.h"

#include "core/Settings.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "ui/ViewController.h"

namespace settings::colourscreens {

bool mayTurnTo(int orientation) {
    if (!shell::displayGlobals().landscape) return orientation == 1;
    // Reached only with landscape on: 1, 3 and 4 pass at once, while 2 passes only when onTablet()
    // is true.
    return orientation != 2 || onTablet();
}

unsigned supportedOrientations() { return ui::kOrientationMaskPortrait | ui::kOrientationMaskLandscape; }

bool notePortraitFor(int orientation) {
    const bool portrait = orientation != 3 && orientation != 4;
    ShellState::setPortrait(portrait);
    return portrait;
}

bool TurningScreen::shouldAutorotateToInterfaceOrientation(int orientation) { return mayTurnTo(orientation); }

unsigned TurningScreen::supportedInterfaceOrientations() { return supportedOrientations(); }

double screenWidth() { return ShellState::screenWidth(); }
double screenHeight() { return ShellState::screenHeight(); }
bool onTablet() { return core::Settings::shared().boolForKey("IsOniPad", false); }

}  // namespace settings::colourscreens
