// Rotation of the forum list screens: the sizes they lay out for, the answer
// to a rotation request, the process-wide orientation flag they keep, and a
// base for other screens that turn as they do.
#pragma once

#include "graphics/Geometry.h"
#include "shell/Screens.h"

namespace ui {
class ViewController;
}

namespace lists::rotation {

// Portrait and both landscape orientations, never upside down.
inline constexpr unsigned kSupportedOrientations = 26;

// The screen's width and height for the orientation: the portrait width and
// height upright, the two swapped sideways.
gfx::Size extent(bool portrait);
bool landscapeAllowed();
bool onTablet();
bool isLandscapeOrientation(int orientation);
// The process-wide flag the list screens lay out by.
bool orientationFlag();
// Records the flag for the orientation: portrait unless one of the two
// landscape orientations.
void recordOrientation(int orientation);
// A rotation request: no while landscape is not allowed, no upside down
// except on a tablet; otherwise the flag is recorded and the answer is yes.
bool shouldAutorotate(int orientation);
// A shown loading label is shown again with its own text, so that it is
// placed for the screen's new size.
void replaceActivityLabel(ui::ViewController& screen);

// A screen that turns as the list screens do: it answers rotation requests
// with shouldAutorotate and offers kSupportedOrientations; a turn records
// the orientation flag, then the screen lays itself out in
// UpdateLandScapeMode.
class TurningScreen : public shell::NamedScreen {
public:
    using shell::NamedScreen::NamedScreen;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    // Lays the screen out for the orientation flag.
    virtual void UpdateLandScapeMode() = 0;
};

// The portrait size a list screen laid out for. When the desktop window
// takes another device kind the shell's metrics change, and the screen lays
// out again though its orientation stayed.
class LaidOutSize {
public:
    LaidOutSize();  // the metrics now
    // True when the metrics differ from the recorded ones, which then
    // become the recorded ones.
    bool changed();

private:
    gfx::Size size_;
};

}  // namespace lists::rotation
