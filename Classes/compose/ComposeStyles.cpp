/*
 * Fills the composers' style with fixed colours and an Arial 17 body font, whatever theme it is
 * handed, and serves it through the shared style cache.
 */
#include "compose/ComposeStyles.h"

#include "shell/ScreenStyles.h"

namespace compose {

namespace {

ComposeStyle makeComposeStyle(const shell::ThemeColors&) {
    ComposeStyle s;
    s.page = gfx::Color::white();
    s.bodyFont = gfx::Font::named("Arial", 17);
    s.patternLine = gfx::Color::grey(0.8);
    s.prefixText = gfx::Color::black();
    s.markedPrefixText = gfx::Color(0.24, 0.32, 0.45);
    return s;
}

}  // namespace

ComposeStyle composeStyle() { return shell::cachedStyle<makeComposeStyle>(); }

}  // namespace compose
