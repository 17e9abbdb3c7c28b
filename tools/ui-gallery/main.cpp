// ui-gallery: a developer's look at the platform's views.
//
//   ui-gallery [--phone|--tall-phone|--tablet] [--scale 1|2] [--landscape]
//   ui-gallery --headless --out DIR [device options]
//
// In the window, Right/Left (or a tap on the page footer) moves between pages;
// the platform's shortcuts work as everywhere (Ctrl+R turns the window).
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Gallery.h"
#include "backend/Headless.h"
#include "backend/SdlScreen.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

namespace gallery {

namespace {
// Collects the pages that other files register and shows them one at a time, in a window or as PNG
// files. Registration happens during static initialisation; main then reads the options and starts
// either the application, whose delegate puts a page host in the key window, or the headless run,
// which drives the same host through the whole list. The host builds a page afresh whenever it is
// shown and keeps only the current one. Both ways use the same sorted list, so an index means the
// same page in each.
std::vector<Page>& registry() {
    // Created on the first call, so a page can register from another file's initialiser whatever
    // order the files are initialised in.
    static std::vector<Page> list;
    return list;
}
}  // namespace

// Returns true so that a namespace-scope constant can make the call. Names are not checked for
// duplicates, and the headless run names its files after them: two equal names would write to one
// path.
bool addPage(std::string name, int rank, std::function<std::shared_ptr<ui::View>(ui::Size)> build) {
    registry().push_back(Page{std::move(name), rank, std::move(build)});
    return true;
}

// Sorts a copy by rank, then name, so the result does not depend on the order of registration.
std::vector<Page> pages() {
    auto list = registry();
    std::stable_sort(list.begin(), list.end(), [](const Page& a, const Page& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
    });
    return list;
}

}  // namespace gallery

namespace {

// A strip at the bottom naming the page; a tap goes to the next one.
class Footer : public ui::View {
public:
    using View::View;
    std::string text;
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        gfx::TextStyle style;
        style.color = ui::Color::white();
        gfx::drawText(ctx, text, bounds().insetBy(8, 6), gfx::Font::boldSystem(14), gfx::LineBreak::TruncateTail,
                      gfx::TextAlign::Center, style, 1);
    }
};

// Hosts the pages in a window's application frame.
class PageHost : public ui::View {
public:
    explicit PageHost(const ui::Rect& frame) : View(frame) {
        setAutoresizingMask(ui::FlexibleSize);
        setBackgroundColor(ui::Color::white());
        footer_ = std::make_shared<Footer>(ui::Rect(0, frame.height() - 32, frame.width(), 32));
        footer_->setBackgroundColor(ui::Color::grey(0.2));
        // The flexible top margin keeps the strip at the bottom edge when the host's height
        // changes.
        footer_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { show(index_ + 1); });
        footer_->addGestureRecognizer(tap);
        addSubview(footer_);
    }

    void show(int index) {
        auto list = gallery::pages();
        if (list.empty()) return;
        // The remainder of a negative number is negative in C++, hence the added size: with 10
        // pages, -1 gives -1 + 10 = 9, and 10 gives 0. The casts keep the arithmetic signed.
        index_ = ((index % int(list.size())) + int(list.size())) % int(list.size());
        if (content_) content_->removeFromSuperview();
        ui::Size area(bounds().width(), bounds().height() - 32);
        content_ = list[size_t(index_)].build(area);
        content_->setFrame(ui::Rect(0, 0, area.width, area.height));
        content_->setAutoresizingMask(ui::FlexibleSize);
        // Position 0 puts the page beneath the footer, which stays on top.
        insertSubview(content_, 0);
        footer_->text = list[size_t(index_)].name + "  (" + std::to_string(index_ + 1) + "/" +
                        std::to_string(list.size()) + ")";
        footer_->setNeedsDisplay();
    }

    bool keyDown(const ui::KeyEvent& e) override {
        if (e.key == ui::key::Right || e.key == ui::key::Space) {
            show(index_ + 1);
            return true;
        }
        if (e.key == ui::key::Left) {
            show(index_ - 1);
            return true;
        }
        return View::keyDown(e);
    }
    // The host takes key events as first responder, which the delegate makes it once it is in the
    // window.
    bool canBecomeFirstResponder() const override { return true; }
    int index() const { return index_; }

private:
    std::shared_ptr<Footer> footer_;
    std::shared_ptr<ui::View> content_;
    int index_ = 0;
};

class GalleryApp : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(ui::Application& app, const core::Value&) override {
        ui::Window* w = app.keyWindow();
        if (!w) return false;
        host_ = std::make_shared<PageHost>(w->applicationFrame());
        w->addSubview(host_);
        host_->show(0);
        host_->becomeFirstResponder();
        return true;
    }

private:
    std::shared_ptr<PageHost> host_;
};

// Stops at the first file that cannot be written and returns 1; files already written stay.
int runHeadless(const backend::StartOptions& o) {
    backend::HeadlessOptions ho;
    ho.device = o.device;
    ho.scale = o.scale > 0 ? o.scale : 1;
    backend::HeadlessScreen screen(ho);
    // The turn comes before the host is made, since the host takes its frame from the application
    // frame.
    if (o.orientation != 1) screen.rotate(o.orientation);
    auto host = std::make_shared<PageHost>(screen.window().applicationFrame());
    screen.window().addSubview(host);
    auto list = gallery::pages();
    for (size_t i = 0; i < list.size(); ++i) {
        host->show(int(i));
        screen.advance(0.5);  // let page animations settle
        std::string path = o.outDir + "/" + list[i].name + ".png";
        auto written = screen.writePNG(path);
        if (!written.ok()) {
            std::fprintf(stderr, "ui-gallery: %s: %s\n", path.c_str(), written.error().message.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

// Exit code 2 means the options were wrong, while 1 comes from a failed write in the headless run.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = backend::parseStartOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "ui-gallery: %s\n", parsed.error().message.c_str());
        return 2;
    }
    const backend::StartOptions& o = parsed.value();
    if (!o.rest.empty()) {
        std::fprintf(stderr, "ui-gallery: unknown option %s\n", o.rest.front().c_str());
        return 2;
    }
    if (o.headless) {
        if (o.outDir.empty()) {
            std::fprintf(stderr, "ui-gallery: --headless needs --out DIR\n");
            return 2;
        }
        return runHeadless(o);
    }
    backend::SdlOptions so;
    so.device = o.device;
    // Passed on as parsed, whereas the headless run replaces a scale of 0 or less with 1.
    so.scale = o.scale;
    so.orientation = o.orientation;
    so.title = "Zubrik UI gallery";
    return backend::runApplication(std::make_shared<GalleryApp>(), so);
}
