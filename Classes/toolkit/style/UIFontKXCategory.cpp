/*
 * Derives a line's height from font metrics: ascender 12 and descender −3 give 16.
 */
#include "toolkit/style/UIFontKXCategory.h"

#include "graphics/Font.h"

namespace UIFontKXCategory {

double lineHeight(const gfx::Font& font) { return font.ascender() - font.descender() + 1; }

}  // namespace UIFontKXCategory
