// UIFont(KXCategory).
#pragma once

namespace gfx {
class Font;
}

namespace UIFontKXCategory {

// The font's ascender minus its descender plus 1 (the descender is negative).
double lineHeight(const gfx::Font& font);

}  // namespace UIFontKXCategory
