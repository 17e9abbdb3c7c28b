// Controls: buttons of every type, a switch, a slider, segmented controls, a
// progress bar and spinners.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Resources.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ProgressView.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"

namespace {

using namespace ui;

// A pill-shaped background image for a custom button.
gfx::Image pill(Color c) {
    // The bitmap uses the screen's scale so that the round ends stay sharp when the button shows
    // it.
    double s = gfx::screenScale();
    gfx::Context ctx = gfx::Context::bitmap(Size(30, 36), s);
    ctx.beginPath();
    ctx.addRoundedRect(Rect(0, 0, 30, 36), 18);
    ctx.setFillColor(c);
    ctx.fillPath();
    return ctx.makeImage();
}

// Stacks the sections from top to bottom with y as the running position: each block places its
// controls at y, then adds their height and a gap. A control added in between must raise y too, or
// the later ones overlap it. There are no controllers to keep alive, so a plain View is enough as
// the page.
std::shared_ptr<View> buildControlsPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(style::groupBackground());
    double w = size.width;
    double y = 10;

    page->addSubview(gallery::heading("BUTTONS", y, w));
    y += 22;
    auto rounded = std::make_shared<Button>(ButtonType::RoundedRect, Rect(16, y, 106, 40));
    rounded->setTitle("Retry");
    page->addSubview(rounded);
    // Two points lower and four points less high than the button beside it, so both are centred on
    // y + 20.
    auto custom = std::make_shared<Button>(ButtonType::Custom, Rect(134, y + 2, 110, 36));
    custom->setTitle("Subscribe");
    // Side insets of 15 and 14 leave one of the image's 30 points to stretch, so the ends keep
    // their shape when the button is 110 wide.
    custom->setBackgroundImage(pill(style::tint()), StateNormal, EdgeInsets(0, 15, 0, 14));
    custom->setBackgroundImage(pill(Color::hex(0x0051A8)), StateHighlighted, EdgeInsets(0, 15, 0, 14));
    page->addSubview(custom);
    // Only a position is given for the two icon buttons, the size being left to their type. They
    // are placed from the right edge: on a 320 point page at 254 and 284, clear of the custom
    // button, which ends at 244.
    auto info = std::make_shared<Button>(ButtonType::InfoDark, Rect(w - 66, y + 9, 0, 0));
    page->addSubview(info);
    auto add = std::make_shared<Button>(ButtonType::ContactAdd, Rect(w - 36, y + 9, 0, 0));
    page->addSubview(add);
    y += 48;
    auto disabled = std::make_shared<Button>(ButtonType::RoundedRect, Rect(16, y, 106, 40));
    disabled->setTitle("Disabled");
    disabled->setEnabled(false);
    page->addSubview(disabled);
    auto pressed = std::make_shared<Button>(ButtonType::RoundedRect, Rect(134, y, 120, 40));
    pressed->setTitle("Pressed");
    // Set by hand, as nobody touches the button while the page is shown as a sample.
    pressed->setHighlighted(true);
    page->addSubview(pressed);
    y += 54;

    page->addSubview(gallery::heading("SWITCH AND SLIDER", y, w));
    y += 22;
    auto on = std::make_shared<Switch>(Rect(16, y, 0, 0));
    on->setOn(true);
    page->addSubview(on);
    auto off = std::make_shared<Switch>(Rect(80, y, 0, 0));
    page->addSubview(off);
    // The width is what remains after the switches with a 16 point margin: 146 + (w - 162) = w -
    // 16, so 158 points on a 320 point page.
    auto slider = std::make_shared<Slider>(Rect(146, y, w - 162, 31));
    slider->setValue(0.6);
    page->addSubview(slider);
    y += 44;

    page->addSubview(gallery::heading("SEGMENTED CONTROLS", y, w));
    y += 22;
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"Latest", "Unread", "Mine"},
                                                  Rect(16, y, w - 32, 29));
    seg->setSelectedSegmentIndex(0);
    page->addSubview(seg);
    y += 37;
    // No index is set here, to show the control as it is before a choice is made.
    auto none = std::make_shared<SegmentedControl>(std::vector<std::string>{"Posts", "Topics"},
                                                   Rect(16, y, 170, 29));
    page->addSubview(none);
    y += 43;

    page->addSubview(gallery::heading("PROGRESS AND SPINNERS", y, w));
    y += 26;
    auto progress = std::make_shared<ProgressView>(ProgressViewStyle::Default, Rect(16, y, w - 32, 4));
    progress->setProgress(0.45);
    page->addSubview(progress);
    y += 16;
    auto dark = std::make_shared<View>(Rect(16, y, 150, 50));
    dark->setBackgroundColor(Color(0, 0, 0, 0.75));
    dark->setCornerRadius(10);
    page->addSubview(dark);
    auto large = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    // The centres of the two white spinners are in the panel's own coordinates, because they are
    // added to it and not to the page; 25 is half the panel's height.
    large->setCenter(Point(45, 25));
    large->startAnimating();
    dark->addSubview(large);
    auto small = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::White);
    small->setCenter(Point(95, 25));
    small->startAnimating();
    dark->addSubview(small);
    auto grey = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    // This one is added to the page, so it needs y + 25 to stand level with the two in the panel.
    grey->setCenter(Point(200, y + 25));
    grey->startAnimating();
    page->addSubview(grey);
    // An explicit 36 point frame, in contrast to the spinners above that get no frame. Its centre
    // is y + 7 + 18, again y + 25.
    auto scaled = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray, Rect(240, y + 7, 36, 36));
    scaled->startAnimating();
    page->addSubview(scaled);
    return page;
}

// The constant exists for its initialiser, which adds the page before main code asks for the list.
// Rank 10 puts it just ahead of the labels page at 11.
const bool controlsPageRegistered = gallery::addPage("controls", 10, buildControlsPage);

}  // namespace
