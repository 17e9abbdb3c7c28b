// The toolkit's base views: the activity label in its seven looks (with a
// progress bar and a stopped spinner), the error view, image views plain,
// styled and waiting with their default image, and the in-app browser while
// it loads a page.
#include <memory>
#include <string>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Context.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXErrorView.h"
#include "toolkit/style/KXImageView.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXWebController.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Size;
using ui::View;

// Builds four pages from the toolkit's activity labels, error view, image views and web
// controller, with pictures drawn in memory so that no image files are needed. Two small helpers
// supply those pictures and the grey captions. The activity pages stack captioned rows by a
// running y, while the image views stand in fixed columns. The browser page differs from the rest:
// it hosts a navigation controller, which has to be kept alive along with the page, and it
// suspends the toolkit's main request queue.
gfx::Image toolkitSamplePicture(Size size, Color back, Color front) {
    gfx::Context ctx = gfx::Context::bitmap(size, 2);
    ctx.setFillColor(back);
    ctx.fillRect(Rect(0, 0, size.width, size.height));
    ctx.setFillColor(front);
    // The ellipse is centred with a margin of a fifth on each side: a 120 by 80 picture gets one
    // at (24, 16), 72 wide and 48 high.
    ctx.fillEllipse(Rect(size.width * 0.2, size.height * 0.2, size.width * 0.6, size.height * 0.6));
    return ctx.makeImage();
}

std::shared_ptr<ui::Label> toolkitCaption(const std::string& text, Rect frame) {
    auto label = std::make_shared<ui::Label>(text, frame);
    label->setFont(gfx::Font::system(10));
    label->setTextColor(Color::grey(0.3));
    return label;
}

std::shared_ptr<View> buildActivityPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::grey(0.62));
    double y = 4;
    // Indexed by the style number in the loop below, so it needs an entry for each style from 0 to
    // 6.
    const char* texts[] = {"Loading...", "Loading...", "Updating...", "Connecting to forum...",
                           "Posting...", "Searching...", "Loading..."};
    for (int style = 0; style <= 6; ++style) {
        // Styles 3 and 5 get taller rows. The label starts 12 below its caption, and the step of h
        // + 14 leaves 2 before the next caption: style 0 has its caption at 4 and its label from
        // 16 to 56, and style 1 starts at 58.
        const double h = (style == 3 || style == 5) ? 62 : 40;
        page->addSubview(toolkitCaption("style " + std::to_string(style), Rect(4, y, 60, 12)));
        auto label = std::make_shared<KXActivityLabel>(Rect(0, y + 12, size.width, h), style, texts[style]);
        page->addSubview(label);
        y += h + 14;
    }
    return page;
}

std::shared_ptr<View> buildActivityProgressPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::grey(0.62));
    double y = 4;
    struct Sample {
        int style;
        double height;
        const char* text;
        // A negative value means that no progress is set on the label; 0 would still count as
        // progress.
        float progress;
        bool animating;
        const char* caption;
    } samples[] = {
        {3, 90, "Uploading 2 of 3", 0.6f, true, "style 3 with progress"},
        {4, 50, "Sending...", 0.3f, true, "style 4 with progress"},
        {5, 90, "Downloading", 0.9f, true, "style 5 with progress"},
        {6, 40, "Spinner stopped", -1, false, "style 6, spinner stopped"},
        {0, 40, "", -1, true, "style 0 without text"},
    };
    for (const Sample& s : samples) {
        page->addSubview(toolkitCaption(s.caption, Rect(4, y, 200, 12)));
        auto label = std::make_shared<KXActivityLabel>(Rect(0, y + 12, size.width, s.height), s.style, s.text);
        if (s.progress >= 0) label->setProgress(s.progress);
        if (!s.animating) label->setIsAnimating(false);
        page->addSubview(label);
        y += s.height + 16;
    }
    return page;
}

std::shared_ptr<View> buildToolkitViewsPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::white());
    auto error = std::make_shared<KXErrorView>(std::string("No Topics"), std::string("This forum has no topics yet. "
                                                                                   "Pull down to check again."),
                                               toolkitSamplePicture(Size(48, 48), Color::grey(0.85), Color::grey(0.6)));
    error->setFrame(Rect(0, 0, size.width, 200));
    error->setBackgroundColor(Color::grey(0.95));
    page->addSubview(error);

    // Starts 14 below the error view, which ends at 200. The three columns are 90 wide at x 10,
    // 115 and 220, so they end at 310 whatever the page's width.
    const double top = 214;
    const gfx::Image photo = toolkitSamplePicture(Size(120, 80), Color::hex(0x337ab7), Color::hex(0xf0ad4e));
    page->addSubview(toolkitCaption("plain (layer)", Rect(10, top, 90, 12)));
    auto plain = std::make_shared<KXImageView>(Rect(10, top + 14, 90, 0));
    plain->setImage(photo);  // 90 wide: 60 high from the picture's proportions
    page->addSubview(plain);

    page->addSubview(toolkitCaption("styled, clipped", Rect(115, top, 90, 12)));
    auto styled = std::make_shared<KXImageView>(Rect(115, top + 14, 90, 60));
    // The styles form a chain, each holding the next: the shape, then the grey fill, then the
    // content, where nullptr ends it.
    styled->setStyle(KXShapeStyle::styleWithShape(
        KXRoundedRectangleShape::shapeWithRadius(12),
        KXSolidFillStyle::styleWithColor(Color::grey(0.2), KXContentStyle::styleWithNext(nullptr))));
    // At these sizes filling crops nothing: the picture is 120 by 80 and the frame 90 by 60, so
    // both directions scale by 0.75.
    styled->setContentMode(gfx::ContentMode::AspectFill);
    styled->setImage(photo);
    page->addSubview(styled);

    page->addSubview(toolkitCaption("default, waiting", Rect(220, top, 90, 12)));
    auto waiting = std::make_shared<KXImageView>(Rect(220, top + 14, 90, 60));
    // Made in the frame's own size, 90 by 60. This view is never given the photo the other two
    // share.
    waiting->setDefaultImage(toolkitSamplePicture(Size(90, 60), Color::grey(0.9), Color::grey(0.75)));
    waiting->setURL("");
    page->addSubview(waiting);
    return page;
}

// The queue is suspended before openURL, or the request could start first. Nothing in this
// function resumes it, so the main queue is still suspended when the page is returned.
std::shared_ptr<View> buildBrowserPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    // The page stays loading: nothing leaves this program for the network.
    KXURLRequestQueue::mainQueue().setSuspended(true);
    auto web = std::make_shared<KXWebController>();
    auto nav = std::make_shared<ui::NavigationController>(web);
    nav->view()->setFrame(page->bounds());
    // The bar's look that the screen puts on when it appears.
    nav->navigationBar().setTintColor(web->navigationBarTintColor());
    page->addSubview(nav->viewPtr());
    web->openURL("https://forum.example.com/index.php?topic=42");
    // The page's subviews include only the controller's view. This reference keeps the controller
    // itself after the local pointer goes at return.
    page->keep.push_back(nav);
    return page;
}

// Both activity pages have rank 90, so their names decide: "kx-activity" is a prefix of
// "kx-activity-progress" and sorts first.
const bool toolkitActivityRegistered = gallery::addPage("kx-activity", 90, buildActivityPage);
const bool toolkitActivityProgressRegistered = gallery::addPage("kx-activity-progress", 90, buildActivityProgressPage);
const bool toolkitViewsRegistered = gallery::addPage("kx-views", 91, buildToolkitViewsPage);
const bool toolkitBrowserRegistered = gallery::addPage("kx-browser", 92, buildBrowserPage);

}  // namespace
