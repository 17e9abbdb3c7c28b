// The texts a window shows and their colours, for tests and diagnostics:
// every text a shown view draws itself (View::drawnTexts) with its ink, the
// colour the window shows behind it and the contrast between the two, as the
// web's accessibility guidelines measure it (relative luminance, 1:1 to 21:1).
//
// The colour behind a text is read from the window's composited picture: the
// colour most of the text's box shows (the text itself covers less of it), so
// fills, gradients and pictures drawn behind the text all count. Only what
// shows counts: a text hidden, transparent, outside its clipping ancestors or
// outside the window is left out. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace ui {

class Window;

struct ShownText {
    std::string view;        // the class of the view drawing it
    std::string text;
    gfx::Rect frame;         // the part that shows, window points
    gfx::Color ink;          // opaque: the text's colour over its background
    gfx::Color background;   // opaque
    double contrast = 1;
};

// The relative luminance of a colour as drawn (components clamped; alpha
// not counted), and the contrast ratio of two colours (at least 1).
double relativeLuminance(const gfx::Color& color);
double contrastRatio(const gfx::Color& a, const gfx::Color& b);
// "#rrggbb" of a colour as drawn.
std::string colourHex(const gfx::Color& color);

// The shown texts of the window, its status bar's last, in drawing order.
std::vector<ShownText> shownTexts(Window& window);
// One line per shown text:
//   Label "Count to 10 000" (48,142,250,20) ink=#709eb4 on=#3c3c3c 3.81:1
std::string dumpTextColours(Window& window);

}  // namespace ui
