// A screen with literals planted where the check must find them.
#include "demo/DemoStyles.h"

namespace demo {

void build(Label& title, Label& note, View& panel, double size) {
    title.setFont(gfx::Font::boldSystem(17));
    note.setFont(gfx::Font::system(size - 2));
    note.setTextColor(ui::Color::grey(0.5));
    panel.setBackgroundColor(gfx::Color(0.9, 0.9, 1));
    // A literal in a comment is no literal: gfx::Font::system(12), Color::white().
    panel.setBackgroundColor(gfx::Color::clear());
    title.setFont(demoStyle().titleFont.withSize(size));
    title.setText("Font::system(12)");
}

}  // namespace demo
