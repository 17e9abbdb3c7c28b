// The style file may hold literals.
#include "demo/DemoStyles.h"

namespace demo {

DemoStyle demoStyle() { return {gfx::Font::boldSystem(17), gfx::Color::white(), gfx::Color(0.2, 0.3, 0.4)}; }

}  // namespace demo
