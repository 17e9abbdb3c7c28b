// How the settings screens (the root, the option pages, the colour editor,
// the colour picker and the theme preview) turn: only
// while the landscape setting allows it, upside down only on a tablet, and
// each turn sets the process-wide portrait flag. Main thread.
#pragma once

#include "shell/Screens.h"

namespace settings::colourscreens {

// Whether a screen may turn to `orientation` (1 portrait, 2 upside down, 3
// and 4 the landscapes).
bool mayTurnTo(int orientation);
// Every orientation but upside down.
unsigned supportedOrientations();
// Sets the process-wide portrait flag for `orientation` and answers it.
bool notePortraitFor(int orientation);
// The screen's width and height in the current orientation, and whether the
// program runs as on a tablet (the setting "IsOniPad").
double screenWidth();
double screenHeight();
bool onTablet();

// A settings screen: it turns by mayTurnTo and offers supportedOrientations.
class TurningScreen : public shell::NamedScreen {
public:
    using shell::NamedScreen::NamedScreen;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
};

}  // namespace settings::colourscreens
