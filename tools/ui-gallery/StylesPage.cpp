// Pages of the toolkit's default style sheet: every named style, drawn in
// each control state (normal, highlighted, disabled, selected) for names
// that take a state, with sample text and pictures where the chain shows
// them; and a page of the themed styles with a sample colour theme.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Gallery.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleText.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Size;
using ui::View;

// The default sheet without the settings store: the built-in look, or a
// fixed sample theme.
class GallerySheet : public KXDefaultStyleSheet {
public:
    // The flag is fixed at construction, so one sheet keeps one look for life.
    explicit GallerySheet(bool themed) : themed_(themed) {}
    bool customColorEnabled() const override { return themed_; }
    // A key missing from the table gives black, so a lookup can't fail.
    Color themeColor(const std::string& key) const override {
        static const std::map<std::string, Color> theme = {
            {kTableSectionHeaderColorKey, Color(0.35, 0.18, 0.45)}, {kTabSelectedTextColorKey, Color(0.3, 0.1, 0.4)},
            {kTabUnselectTextColorKey, Color(1, 0.9, 1)},           {kTabSelectedColorKey, Color(0.85, 0.78, 0.9)},
            {kTabStripColorKey, Color(0.4, 0.2, 0.5)},              {kTabPageStripColorKey, Color(0.5, 0.35, 0.6)},
        };
        auto it = theme.find(key);
        return it == theme.end() ? Color::black() : it->second;
    }

private:
    bool themed_;
};

// Both sheets are created on the first call and shared by later ones. Returning a reference is
// fine because the statics last until the program exits.
const std::shared_ptr<GallerySheet>& sheetFor(bool themed) {
    static const auto plain = std::make_shared<GallerySheet>(false);
    static const auto withTheme = std::make_shared<GallerySheet>(true);
    return themed ? withTheme : plain;
}

// Drawn once and then reused by each cell that shows a picture. The bitmap is 20 points square at
// scale 2, which makes 40 by 40 pixels.
gfx::Image samplePicture() {
    static const gfx::Image picture = [] {
        gfx::Context ctx = gfx::Context::bitmap(Size(20, 20), 2);
        ctx.setFillColor(Color::hex(0xf0ad4e));
        ctx.fillRect(Rect(0, 0, 20, 20));
        ctx.setFillColor(Color::hex(0x337ab7));
        ctx.fillEllipse(Rect(3, 3, 14, 14));
        return ctx.makeImage();
    }();
    return picture;
}

// Searching backwards from position 0 can match at the start alone, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// How a cell shows a style: its content, its size and what it sits on.
struct CellLook {
    // Fill uses the whole cell, NaturalWidth shrinks the width but keeps the full height, Natural
    // shrinks both, and Square30 asks for 30 by 30. StyleCell::areaFor turns these into a
    // rectangle and caps each at the cell's size.
    enum Sizing { Fill, NaturalWidth, Natural, Square30 };
    std::optional<std::string> text;  // none: the chain shows no text
    bool picture = false;
    Sizing sizing = Fill;
    std::string backdrop;             // a style drawn over the whole cell first
    Color background = Color::grey(0.86);
    bool vertical = false;            // an image part above the text
};

// Works out the look from the style's name alone, in steps where a later assignment replaces an
// earlier one. For example, "tab:" gets the text "All", NaturalWidth sizing and the "tabBar"
// backdrop, while a name that matches nothing and has no trailing colon keeps the defaults.
CellLook lookFor(const std::string& name) {
    static const std::map<std::string, std::string> texts = {
        {"linkText:", "a link"},        {"tableHeader", "Section"},       {"badge", "8"},
        {"miniBadge", "3"},             {"largeBadge", "12"},             {"onlineBadge", "Online"},
        {"newPostBadge", "New"},        {"tab:", "All"},                  {"tabForModeration:", "All"},
        {"tabRound:", "12"},            {"tabRoundNew:", "12"},           {"photoCaption", "A photo caption"},
        {"photoStatusLabel", "Loading"}, {"launcherButton:", "App"},      {"textBarPostButton:", "OK"},
    };
    CellLook look;
    // The match is exact, so the trailing colon is part of the key where a style takes a state.
    auto it = texts.find(name);
    if (it != texts.end()) look.text = it->second;
    // Leaving out the first letter lets the search match both "toolbar" and "Toolbar". The same
    // trick is used for "adge" below.
    if (name.find("oolbar") != std::string::npos) look.text = "Go";
    if (startsWith(name, "tabGridTab") && name != "tabGridTabImage:") look.text = "Grid";
    look.picture = name == "thumbView:" || name == "tabGridTabImage:" || startsWith(name, "launcher");

    const bool takesState = !name.empty() && name.back() == ':';
    // This test has to come before the general one for stateful names. "linkText:" ends in a colon
    // too and would otherwise keep the full cell height.
    if (name.find("adge") != std::string::npos || name == "linkText:" || name == "pageDot:" || name == "launcherPageDot:" ||
        name == "launcherButtonImage:" || name == "launcherCloseButtonImage:" || name == "tabGridTabImage:") {
        look.sizing = CellLook::Natural;
    } else if (name == "launcherCloseButton:") {
        look.sizing = CellLook::Square30;
    } else if (takesState && name != "launcherButton:" && name != "thumbView:" && name != "pickerCell:") {
        // The three names excluded in the condition fall through all branches and keep Fill, as do
        // names without a state that matched nothing earlier.
        look.sizing = CellLook::NaturalWidth;
    }
    if (name == "tab:" || name == "tabForModeration:") look.backdrop = "tabBar";
    if (name == "tabRound:" || name == "tabRoundNew:") look.backdrop = "tabStrip";
    // Dark enough for the white dots and launcher texts, light enough for the grey dots.
    if (startsWith(name, "launcher")) look.background = Color::grey(0.3);
    // Must follow the launcher line: "launcherPageDot:" matches both, and has to end up with 0.62
    // rather than 0.3.
    if (name == "pageDot:" || name == "launcherPageDot:") look.background = Color::grey(0.62);
    look.vertical = name == "launcherButton:";
    return look;
}

// Draws one style chain the way the styled views do: a fresh context with the
// cell as delegate, the frame by the cell's sizing, and an "image" part drawn
// after the main chain (left of the text, above it, or centred without text).
class StyleCell : public View, public KXStyleDelegate {
public:
    StyleCell(const Rect& frame, KXStylePtr style, KXStylePtr backdrop, CellLook look)
        : View(frame), style_(std::move(style)), backdrop_(std::move(backdrop)), look_(std::move(look)) {
        // A change of size has to run drawRect again, because the layout is computed from the
        // current bounds.
        setContentMode(ui::ContentMode::Redraw);
        setBackgroundColor(look_.background);
    }

    // The same answer goes to whichever style in the chain asks, both while measuring and while
    // drawing.
    std::optional<std::string> textForLayerWithStyle(const KXStyle&) override { return look_.text; }
    gfx::Image imageForLayerWithStyle(const KXStyle&) override {
        return look_.picture ? samplePicture() : gfx::Image();
    }
    // The measuring context in drawRect is made without a graphics context, hence the check before
    // drawing. The result is true either way.
    bool drawLayerWithStyle(KXStyleContext& c, const KXStyle&) override {
        // Custom content (the "rounded" style's content link): a cross.
        if (gfx::Context* g = c.graphicsContext()) {
            const Rect r = c.contentFrame();
            g->setStrokeColor(Color::hex(0x5cb85c));
            g->setLineWidth(2);
            g->beginPath();
            g->moveTo(r.x() + 6, r.y() + 6);
            g->lineTo(r.x() + r.width() - 6, r.y() + r.height() - 6);
            g->moveTo(r.x() + r.width() - 6, r.y() + 6);
            g->lineTo(r.x() + 6, r.y() + r.height() - 6);
            g->strokePath();
        }
        return true;
    }

    // Works in a fixed order: backdrop, measuring pass, placing, main chain, then the image part
    // on top. The image has to be measured before the main chain is drawn, because its size
    // decides how much room is left for the text.
    void drawRect(gfx::Context& ctx, const Rect&) override {
        if (backdrop_) {
            // The backdrop gets its own context with no delegate, so it can't pick up this cell's
            // text or picture.
            KXStyleContext b(&ctx);
            b.setFrame(bounds());
            b.setContentFrame(bounds());
            backdrop_->draw(b);
        }
        // With no style for the name, the cell still shows its background and any backdrop.
        if (!style_) return;
        const gfx::Font font = gfx::Font::boldSystem(12);
        // Measuring uses the same delegate and font as the drawing below. If they differed, the
        // natural size would not fit the text that is drawn.
        KXStyleContext sizing;
        sizing.setDelegate(this);
        sizing.setFont(font);
        const Size natural = style_->addToSize(Size(), sizing);
        const Rect area = areaFor(natural);

        KXStyleContext c(&ctx);
        c.setDelegate(this);
        c.setFont(font);
        c.setFrame(area);
        Rect textFrame = area;
        auto part = style_->styleForPart("image");
        Size imageSize;
        gfx::EdgeInsets margin;
        if (part && part->style()) {
            if (auto box = part->style()->firstStyleOfClass<KXBoxStyle>()) margin = box->margin();
            imageSize = part->style()->addToSize(Size(), c);
            if (look_.vertical) {
                // The text gets what is left under the image. In an area 36 high, an image of 20
                // with margins of 5 above and below takes 30 and leaves 6.
                const double down = imageSize.height + margin.top + margin.bottom;
                textFrame = Rect(area.x(), area.y() + down, area.width(), area.height() - down);
            } else if (look_.text) {
                const double right = imageSize.width + margin.right;
                textFrame = Rect(area.x() + right, area.y(), area.width() - right, area.height());
            }
        }
        // Just the content frame is narrowed. The frame stays the whole area, so parts of the
        // chain that use it also cover the space kept for the image.
        c.setContentFrame(textFrame);
        style_->draw(c);
        if (part && part->style()) {
            Rect f;
            if (look_.vertical) {
                // The centring offset is rounded to a whole point before the margin is added: an
                // image 31 wide in an area of 80 starts at 25 plus the left margin.
                f = Rect(area.x() + std::round((area.width() - imageSize.width) / 2) + margin.left,
                         area.y() + margin.top, imageSize.width, imageSize.height);
            } else if (look_.text) {
                f = Rect(area.x() + margin.left + 6, area.y() + margin.top + std::round((area.height() - imageSize.height) / 2),
                         imageSize.width, imageSize.height);
            } else {
                f = Rect(area.x() + std::round((area.width() - imageSize.width) / 2) + margin.left,
                         area.y() + std::round((area.height() - imageSize.height) / 2) + margin.top, imageSize.width,
                         imageSize.height);
            }
            c.setFrame(f);
            c.setContentFrame(f);
            // The context was just used for the main chain, so its shape is cleared to keep it
            // from carrying over into the image part.
            c.setShape(nullptr);
            part->drawPart(c);
        }
    }

private:
    // Returns a rectangle centred in the cell and no larger than it. In a cell of 52 by 36, a
    // Natural size of 17.3 by 15 becomes 18 by 15, placed at x 17 and y 11.
    Rect areaFor(Size natural) const {
        const Rect b = bounds();
        double w = b.width(), h = b.height();
        switch (look_.sizing) {
        case CellLook::Fill: break;
        case CellLook::Natural:
            // A natural size below one point in either direction would be next to invisible, so
            // such a style gets the whole cell instead.
            if (natural.width >= 1 && natural.height >= 1) {
                w = std::min(std::ceil(natural.width), w);
                h = std::min(std::ceil(natural.height), h);
            }
            break;
        case CellLook::NaturalWidth:
            // The same fallback for width: under 4 points, the full cell width stays.
            if (natural.width >= 4) w = std::min(std::ceil(natural.width), w);
            break;
        case CellLook::Square30:
            w = std::min(30.0, w);
            h = std::min(30.0, h);
            break;
        }
        return Rect(std::round((b.width() - w) / 2), std::round((b.height() - h) / 2), w, h);
    }

    // May be null, in which case drawRect stops after the backdrop.
    KXStylePtr style_;
    KXStylePtr backdrop_;
    CellLook look_;
};

class Caption : public View {
public:
    Caption(const Rect& frame, std::string text, double size, Color color, gfx::TextAlign align = gfx::TextAlign::Left)
        : View(frame), text_(std::move(text)), size_(size), color_(color), align_(align) {
        setContentMode(ui::ContentMode::Redraw);
    }
    void drawRect(gfx::Context& ctx, const Rect&) override {
        gfx::TextStyle style;
        style.color = color_;
        // Style names have no spaces to break at, so the text wraps between characters.
        gfx::drawText(ctx, text_, bounds(), gfx::Font::system(size_), gfx::LineBreak::CharWrap, align_, style, 2);
    }

private:
    std::string text_;
    double size_;
    Color color_;
    gfx::TextAlign align_;
};

struct Row {
    std::string name;
    bool takesState;
};

// Names keep the sheet's own order, which decides the page a style lands on. Each name must be
// non-empty, since back() needs a last character.
std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (const std::string& n : KXDefaultStyleSheet::styleNames()) rows.push_back({n, n.back() == ':'});
    return rows;
}

// Used for slicing the rows and for counting the pages to register, so both stay in step. Ten rows
// of 40 below the 40 points of headings need a height of 440.
constexpr int kRowsPerPage = 10;
constexpr double kRowHeight = 40;
// State values in the order of the column headings in buildRows; the two arrays must be changed
// together.
const unsigned kStates[] = {0, 1, 2, 4};

// A page of rows: the style's name, then a cell per state (or one wide cell).
std::shared_ptr<View> buildRows(Size size, const std::string& title, const std::vector<Row>& rows, bool themed) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::grey(0.93));
    page->addSubview(std::make_shared<Caption>(Rect(8, 4, size.width - 16, 18), title, 13, Color::grey(0.15)));
    const double labelWidth = 84, gap = 4, x0 = 6 + labelWidth + gap;
    // What is left after the name column, the margins and three gaps is split in four. At a width
    // of 320, x0 is 94 and each cell gets 208 / 4 = 52.
    const double cellWidth = std::floor((size.width - x0 - 6 - 3 * gap) / 4);
    const char* headings[] = {"normal", "highlighted", "disabled", "selected"};
    for (int i = 0; i < 4; ++i) {
        page->addSubview(std::make_shared<Caption>(Rect(x0 + i * (cellWidth + gap), 25, cellWidth, 12), headings[i], 8,
                                                   Color::grey(0.4), gfx::TextAlign::Center));
    }
    const auto& sheet = sheetFor(themed);
    double y = 40;
    for (const Row& row : rows) {
        auto label = std::make_shared<Caption>(Rect(6, y + 6, labelWidth, 28), row.name, 9.5, Color::grey(0.1));
        page->addSubview(label);
        const CellLook look = lookFor(row.name);
        // Looked up once per row and shared by all its cells. A null backdrop means none is drawn.
        KXStylePtr backdrop = look.backdrop.empty() ? nullptr : sheet->styleWithSelector(look.backdrop);
        if (row.takesState) {
            for (int i = 0; i < 4; ++i) {
                page->addSubview(std::make_shared<StyleCell>(
                    Rect(x0 + i * (cellWidth + gap), y + 2, cellWidth, kRowHeight - 4),
                    sheet->styleWithSelector(row.name, kStates[i]), backdrop, look));
            }
        } else {
            // Without states, one cell spans all four columns and their gaps: 4 * 52 + 12 = 220 at
            // a width of 320.
            page->addSubview(std::make_shared<StyleCell>(Rect(x0, y + 2, 4 * cellWidth + 3 * gap, kRowHeight - 4),
                                                         sheet->styleWithSelector(row.name), backdrop, look));
        }
        y += kRowHeight;
    }
    return page;
}

std::shared_ptr<View> buildStylesPage(int part, Size size) {
    const std::vector<Row> rows = allRows();
    // Rounds up so that a last, partly filled page counts: 34 rows give 43 / 10 = 4 pages.
    const int pages = int((rows.size() + kRowsPerPage - 1) / kRowsPerPage);
    const size_t from = size_t(part) * kRowsPerPage, to = std::min(rows.size(), from + kRowsPerPage);
    // The part counts from zero, so with 34 rows part 3 takes rows 30 to 33. The start is capped
    // at the row count, which makes a part past the end an empty page and not an invalid range.
    std::vector<Row> slice(rows.begin() + long(std::min(from, rows.size())), rows.begin() + long(to));
    return buildRows(size,
                     "Default style sheet " + std::to_string(part + 1) + "/" + std::to_string(pages), slice, false);
}

std::shared_ptr<View> buildThemePage(Size size) {
    // The flags are written by hand here and must agree with the trailing colon, as in allRows.
    const std::vector<Row> rows = {{"tableHeader", false}, {"tabBar", false},   {"tab:", true},
                                   {"tabForModeration:", true}, {"tabStrip", false}, {"tabRound:", true},
                                   {"tabGrid", false},     {"tabGridTabLeft:", true}};
    return buildRows(size, "Default style sheet with a colour theme", rows, true);
}

[[maybe_unused]] const bool stylesPageRegistered = [] {
    const int pages = int((KXDefaultStyleSheet::styleNames().size() + kRowsPerPage - 1) / kRowsPerPage);
    for (int i = 0; i < pages; ++i) {
        // The index is captured by value because the builder is kept and run after the loop has
        // ended. Names count from 1 while parts count from 0.
        gallery::addPage("styles-" + std::to_string(i + 1), 20 + i, [i](Size s) { return buildStylesPage(i, s); });
    }
    // With four style pages at 20 to 23, the theme page gets 24 and so follows directly after
    // them.
    return gallery::addPage("styles-theme", 20 + pages, buildThemePage);
}();

}  // namespace
