// Text input: fields of every border style with placeholders, clear buttons,
// side views and secure entry, a focused field with a selection and its edit
// menu; a search bar, a text view composing with an input method and a text
// view with a placeholder.
#include <memory>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "core/MainQueue.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace {

using namespace ui;

// Builds two gallery pages of text controls and registers both during static initialisation. Each
// builder returns a finished view tree, placing its controls from top to bottom by advancing a
// running y between rows. Focus, selection, the edit menu and composing have to wait, because the
// page has no window while it is being built, so the builders pass that last step to whenShown.
// The step holds its control weakly and does nothing when the control is gone or refuses focus.
std::shared_ptr<TextField> field(const Rect& frame, TextBorderStyle border) {
    auto f = std::make_shared<TextField>(frame);
    f->setBorderStyle(border);
    f->setFont(gfx::Font::system(15));
    if (border == TextBorderStyle::None) f->setBackgroundColor(Color::white());
    return f;
}

// Runs `fn` once the page is in its window (focus and menus need one).
void whenShown(const std::shared_ptr<View>& page, std::function<void(View&)> fn) {
    std::weak_ptr<View> weak = page;
    // Even with a delay of 0 the call goes through the queue, so the builder can return and its
    // caller can put the page in a window first.
    core::MainQueue::shared().after(
        0,
        [weak, fn] {
            // fn gets a live page that has a window. A page without one at this moment is skipped,
            // with no second try.
            if (auto p = weak.lock(); p && p->window()) fn(*p);
        },
        std::weak_ptr<const void>(page));
}

std::shared_ptr<View> buildTextFieldsPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(style::groupBackground());
    double w = size.width;
    double y = 10;

    page->addSubview(gallery::heading("BORDERS AND PLACEHOLDERS", y, w));
    y += 22;
    auto rounded = field(Rect(16, y, w - 32, 31), TextBorderStyle::RoundedRect);
    rounded->setPlaceholder("Forum name");
    page->addSubview(rounded);
    y += 39;
    // The row holds two equal columns: 40 is the two 16-point margins plus an 8-point gap. With w
    // at 320 each field is 140 wide, the first from 16 to 156 and the second from 164 to 304.
    auto line = field(Rect(16, y, (w - 40) / 2, 31), TextBorderStyle::Line);
    line->setText("Line border");
    page->addSubview(line);
    auto bezel = field(Rect(24 + (w - 40) / 2, y, (w - 40) / 2, 31), TextBorderStyle::Bezel);
    bezel->setText("Bezel border");
    page->addSubview(bezel);
    y += 39;
    auto plain = field(Rect(16, y, w - 32, 31), TextBorderStyle::None);
    plain->setPlaceholder("No border, centred");
    plain->setTextAlignment(TextAlign::Center);
    page->addSubview(plain);
    y += 45;

    page->addSubview(gallery::heading("CLEAR BUTTON, SIDE VIEWS, SECURE ENTRY", y, w));
    y += 22;
    auto cleared = field(Rect(16, y, w - 32, 31), TextBorderStyle::RoundedRect);
    cleared->setText("Zubrik forum reader");
    cleared->setClearButtonMode(TextFieldViewMode::Always);
    page->addSubview(cleared);
    y += 39;
    auto to = field(Rect(16, y, w - 32, 36), TextBorderStyle::None);
    auto label = std::make_shared<Label>("To:", Rect(0, 0, 34, 20));
    label->setFont(gfx::Font::system(15));
    label->setTextColor(Color::grey(0.5));
    to->setLeftView(label);
    to->setLeftViewMode(TextFieldViewMode::Always);
    to->setRightView(std::make_shared<Button>(ButtonType::ContactAdd));
    // The button is created without a frame, so it is sized here; the label on the left got an
    // explicit 34 by 20 frame instead.
    to->rightView()->sizeToFit();
    to->setRightViewMode(TextFieldViewMode::Always);
    to->setPlaceholder("Member name");
    page->addSubview(to);
    y += 44;
    auto secure = field(Rect(16, y, (w - 40) / 2, 31), TextBorderStyle::RoundedRect);
    secure->setSecureTextEntry(true);
    secure->setText("hunter2");
    page->addSubview(secure);
    auto digits = field(Rect(24 + (w - 40) / 2, y, (w - 40) / 2, 31), TextBorderStyle::RoundedRect);
    digits->setKeyboardType(KeyboardType::NumberPad);
    digits->setPlaceholder("Digits only");
    page->addSubview(digits);
    y += 45;

    page->addSubview(gallery::heading("EDITING: SELECTION AND EDIT MENU", y, w));
    y += 70;
    auto editing = field(Rect(16, y, w - 32, 31), TextBorderStyle::RoundedRect);
    editing->setText("Quote the first post");
    editing->setClearButtonMode(TextFieldViewMode::WhileEditing);
    page->addSubview(editing);
    std::weak_ptr<TextField> weak = editing;
    whenShown(page, [weak](View&) {
        auto f = weak.lock();
        // Focus can be refused; the selection and the menu are then left out, since both belong to
        // a field being edited.
        if (!f || !f->becomeFirstResponder()) return;
        // Counted from 0, position 6 is the letter after "Quote ", and a length of 3 selects
        // "the". A change to the sample text means changing these numbers too.
        f->setSelectedRange(TextRange{6, 3});
        f->showEditMenu();
    });
    return page;
}

std::shared_ptr<View> buildTextViewPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(style::groupBackground());
    double w = size.width;
    double y = 0;

    auto bar = std::make_shared<SearchBar>(Rect(0, y, w, SearchBar::kHeight));
    bar->setPlaceholder("Search topics");
    bar->setShowsCancelButton(true);
    page->addSubview(bar);
    y += SearchBar::kHeight + 6;
    auto tinted = std::make_shared<SearchBar>(Rect(0, y, w, SearchBar::kHeight));
    tinted->setTintColor(Color::hex(0x4A6FA5));
    tinted->setText("firmware");
    page->addSubview(tinted);
    y += SearchBar::kHeight + 10;

    page->addSubview(gallery::heading("TEXT VIEW, COMPOSING", y, w));
    y += 22;
    auto text = std::make_shared<TextView>(Rect(16, y, w - 32, 120));
    text->setFont(gfx::Font::system(15));
    text->setText("Thanks for the detailed write-up!\nI tried the same steps on my own setup and the "
                  "second one failed until I updated the firmware. ");
    page->addSubview(text);
    y += 130;

    page->addSubview(gallery::heading("TEXT VIEW WITH A PLACEHOLDER", y, w));
    y += 22;
    auto reason = std::make_shared<PlaceholderTextView>(Rect(16, y, w - 32, 80));
    reason->setFont(gfx::Font::system(18));
    reason->setPlaceholder("Optional. Enter a delete reason here.");
    page->addSubview(reason);

    std::weak_ptr<TextView> weak = text;
    whenShown(page, [weak](View& p) {
        auto v = weak.lock();
        if (!v || !v->becomeFirstResponder()) return;
        // The marked text goes to the window rather than to v, so v has to take focus first.
        if (Window* win = p.window()) win->handleMarkedText("\u3053\u3093\u306b\u3061\u306f", -1);
    });
    return page;
}

// Initialising these constants is what makes the addPage calls. C++ leaves the initialisation
// order between source files open, so addPage must not rely on another file's globals being ready.
const bool fieldsRegistered = gallery::addPage("text-fields", 70, buildTextFieldsPage);
const bool viewsRegistered = gallery::addPage("text-view", 71, buildTextViewPage);

}  // namespace
