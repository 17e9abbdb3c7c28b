// The benchmarks draw and measure with DejaVu Sans (regular and bold), the
// font the tests pin, so that figures compare across machines.
#pragma once

#include "graphics/Font.h"

namespace bench {

inline void useBenchFont() {
    static const bool done = [] {
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        gfx::Font::setSystemFamily("DejaVu Sans");
        return true;
    }();
    (void)done;
}

}  // namespace bench
