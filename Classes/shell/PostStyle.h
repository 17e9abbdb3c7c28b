// What posts are drawn with, fed from the settings and the theme: the post
// style sheet (TextTestStyleSheet, the global style sheet from the first
// activation on) and the values the post drawer shares with the screens that
// draw posts (ZBPostDrawingState::shared()).
//
// The toolkit keeps every style it has built until its sheet is replaced, so
// a change of the font size or of the theme reaches the posts through a new
// sheet. Main thread only.
#pragma once

namespace core {
class Settings;
}

struct ZBPostDrawingState;

namespace shell {

// Hands the post styles and the post drawer what they read (the post font
// size, the hide-quote-images flag and the maximum drawn height of the display
// globals; the theme's title, post text, quote text and thread background
// colours), then installs a new post style sheet: none first, so that every
// style is built again.
void installPostStyleSheet();

// The theme's post text and quote text colours, for a screen's own drawing
// state (a screen that draws posts with a state of its own calls this before
// it draws, so a theme changed meanwhile shows).
void applyPostTextColors(ZBPostDrawingState& drawing);

// What a screen's own drawing state takes from the display settings before
// it measures or draws posts: the theme's post text colours and the
// hide-quote-images flag, so the pictures it draws are numbered as the
// gallery it opens numbers them.
void applyPostDisplay(ZBPostDrawingState& drawing);

// After the setting FontSize changed: the display globals' post font sizes
// follow it, and the post style sheet is installed again with the new size.
void fontSizeSettingChanged(const core::Settings& settings);

}  // namespace shell
