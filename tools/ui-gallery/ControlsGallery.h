// Shared bits of the gallery pages for controls, bars, containers, alerts,
// sheets and popovers: a view that keeps controllers alive, a list-like
// screen filler, simple icons for tab items.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Label.h"
#include "ui/Style.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace gallery {

// A page that owns the controllers (and popovers) whose views it shows.
class ControllerHost : public ui::View {
public:
    using View::View;
    // Each entry is type-erased, yet shared_ptr still runs the right destructor for what was put
    // in. The page builders return only a view, so a controller or helper object pushed here lives
    // as long as the page does. Being a member of the derived class, the list is released before
    // the View part of the page is destroyed.
    std::vector<std::shared_ptr<void>> keep;
};

// Rows of a list: a title, a grey subtitle and a hairline, on white.
class ListFiller : public ui::View {
public:
    // Drawing depends on the current bounds, so a change of size has to cause a new drawing
    // instead of stretching the old one; that is why the flexible mask goes with the Redraw mode.
    ListFiller(const ui::Rect& frame, std::vector<std::string> rows) : View(frame), rows_(std::move(rows)) {
        setBackgroundColor(ui::Color::white());
        setAutoresizingMask(ui::FlexibleSize);
        setContentMode(ui::ContentMode::Redraw);
    }
    // Draws from the top and stops at the first row that would start below the view. At a height
    // of 400 the rows start at 0, 56 and so on up to 392, so eight are drawn, the last one cut
    // off, and a ninth at 448 is skipped.
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        double y = 0;
        gfx::Font title = gfx::Font::system(16), sub = gfx::Font::system(12);
        for (size_t i = 0; i < rows_.size() && y < bounds().height(); ++i) {
            gfx::TextStyle ts;
            ts.color = ui::Color::hex(0x111111);
            gfx::drawText(ctx, rows_[i], ui::Rect(15, y + 10, bounds().width() - 30, 20), title,
                          gfx::LineBreak::TruncateTail, gfx::TextAlign::Left, ts, 1);
            gfx::TextStyle ss;
            ss.color = ui::Color::hex(0x8E8E93);
            // The reply count is made up from the row's index: 12, 19, 26 and so on, so the same
            // list gives the same picture on each run.
            gfx::drawText(ctx, std::to_string(12 + i * 7) + " replies · 2 h ago",
                          ui::Rect(15, y + 31, bounds().width() - 30, 16), sub, gfx::LineBreak::TruncateTail,
                          gfx::TextAlign::Left, ss, 1);
            // Moving y on first puts the hairline in the last half point of this row: for the
            // first row it covers 55.5 to 56.
            y += 56;
            ctx.setFillColor(ui::Color::hex(0xC8C7CC));
            ctx.fillRect(ui::Rect(15, y - 0.5, bounds().width() - 15, 0.5));
        }
    }

private:
    std::vector<std::string> rows_;
};

// A controller whose view is a list of rows.
class ListScreen : public ui::ViewController {
public:
    ListScreen(std::string title, std::vector<std::string> rows) : rows_(std::move(rows)) { setTitle(std::move(title)); }
    // The size here is provisional, as the view's flexible mask lets a container resize it. The
    // rows are copied, not moved, so the controller still has them if the view is loaded again.
    void loadView() override {
        auto v = std::make_shared<ListFiller>(ui::Rect(0, 0, 320, 400), rows_);
        setView(v);
    }

private:
    std::vector<std::string> rows_;
};

inline std::vector<std::string> sampleTopics() {
    return {"Welcome to the new forum", "Photo thread: your setups", "Firmware 2.1 released",
            "Help: cannot log in since Monday", "Off-topic: what are you reading?", "Marketplace rules",
            "Trip report: coast to coast", "Best budget headphones?", "Weekly chat #142"};
}

// Each kind has its own case in icon(). A new kind without one would give a blank image.
enum class Icon { Forums, Star, Search, People, Gear, Chat };

// A simple outline icon (alpha only: the tab bar tints it).
inline gfx::Image icon(Icon kind, double scale) {
    gfx::Context c = gfx::Context::bitmap(ui::Size(30, 30), scale);
    c.setStrokeColor(ui::Color::black());
    c.setFillColor(ui::Color::black());
    c.setLineWidth(2);
    c.setLineJoin(gfx::LineJoin::Round);
    c.setLineCap(gfx::LineCap::Round);
    switch (kind) {
        // A speech bubble: the box ends at y = 21, and the tail leaves that edge at x = 9, drops
        // to 26 and returns to the edge at x = 14.
        case Icon::Forums:
            c.beginPath();
            c.addRoundedRect(ui::Rect(4, 6, 22, 15), 3);
            c.strokePath();
            c.beginPath();
            c.moveTo(9, 21);
            c.lineTo(9, 26);
            c.lineTo(14, 21);
            c.strokePath();
            break;
        case Icon::Star: {
            c.beginPath();
            // Ten points 36 degrees apart alternate between radius 12 and 5.5, starting straight
            // up: point 0 is (15, 4), point 1 about (18.2, 11.6). The centre is at y = 16 because
            // the lower tips reach only about 25.7, which leaves the star evenly placed in the 30
            // point square.
            for (int i = 0; i < 10; ++i) {
                double r = i % 2 ? 5.5 : 12;
                double a = -M_PI / 2 + i * M_PI / 5;
                double x = 15 + r * std::cos(a), y = 16 + r * std::sin(a);
                if (i == 0) {
                    c.moveTo(x, y);
                } else {
                    c.lineTo(x, y);
                }
            }
            // Closing the path joins the tenth point to the first with a round join like the other
            // corners.
            c.closePath();
            c.strokePath();
            break;
        }
        case Icon::Search:
            c.beginPath();
            c.addEllipse(ui::Rect(5, 5, 15, 15));
            c.strokePath();
            c.setLineWidth(3);
            c.beginPath();
            // The handle starts on the rim: the lens has its centre at 12.5 and radius 7.5, so its
            // lower right point is near 17.8.
            c.moveTo(18, 18);
            c.lineTo(25, 25);
            c.strokePath();
            break;
        case Icon::People:
            c.beginPath();
            c.addEllipse(ui::Rect(10, 4, 10, 10));
            c.strokePath();
            c.beginPath();
            c.moveTo(5, 26);
            // Shoulders as a single curve; with both control points at y = 16 it rises to 18.5 in
            // the middle, below the head, which ends at 14.
            c.curveTo(5, 16, 25, 16, 25, 26);
            c.strokePath();
            break;
        case Icon::Gear:
            c.beginPath();
            c.addEllipse(ui::Rect(8, 8, 14, 14));
            c.strokePath();
            // Eight teeth, 45 degrees apart. They start at radius 8, where the 2 point stroke of
            // the radius 7 ring ends.
            for (int i = 0; i < 8; ++i) {
                double a = i * M_PI / 4;
                c.beginPath();
                c.moveTo(15 + 8 * std::cos(a), 15 + 8 * std::sin(a));
                c.lineTo(15 + 12 * std::cos(a), 15 + 12 * std::sin(a));
                c.strokePath();
            }
            break;
        case Icon::Chat:
            c.beginPath();
            c.addRoundedRect(ui::Rect(3, 5, 18, 13), 4);
            c.strokePath();
            // The second bubble is filled and drawn last, so it covers the lower right corner of
            // the outlined one.
            c.beginPath();
            c.addRoundedRect(ui::Rect(10, 12, 17, 12), 4);
            c.fillPath();
            break;
    }
    return c.makeImage();
}

// A heading for a section of a page.
inline std::shared_ptr<ui::Label> heading(const std::string& text, double y, double width) {
    // The label keeps 16 points free on both sides of a page `width` wide. It is not added to a
    // view here, and the caller moves its own y past it.
    auto l = std::make_shared<ui::Label>(text, ui::Rect(16, y, width - 32, 18));
    l->setFont(gfx::Font::boldSystem(12));
    l->setTextColor(ui::Color::hex(0x6D6D72));
    return l;
}

}  // namespace gallery
