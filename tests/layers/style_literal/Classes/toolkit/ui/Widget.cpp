// The toolkit draws with its own colours and fonts.
namespace ui {

void Widget::draw() { setFont(gfx::Font::system(13)); setTextColor(gfx::Color::black()); }

}  // namespace ui
