/*
 * Draws, hit-tests and dumps the frames that a styled text was laid out into. Frames form a tree
 * through a first child and a next sibling, and child bounds share the coordinates of their
 * parents. Drawing goes down that tree; where a frame has a style, the frame makes itself the
 * style's delegate, and the style calls back into drawLayerWithStyle at the point in its chain
 * where the content belongs. If no link of the chain does so, the frame draws its content
 * afterwards.
 */
#include "toolkit/style/KXStyledFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "graphics/Context.h"
#include "graphics/Text.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXTreeLinks.h"
#include "toolkit/style/UIImageKXCategory.h"

namespace {

std::string kxFrameRect(const gfx::Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g,%g,%g,%g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return buf;
}

std::string kxFrameElementName(const KXStyledElement* e) {
    if (!e) return "-";
    std::string kind = KXStyledElementKindName(*e);
    if (!e->className().empty()) kind += "." + e->className();
    return kind;
}

// Line breaks are escaped along with quotes and backslashes, so that a frame stays on one line of
// the dump.
std::string kxFrameQuoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// Draws a frame's style over `rect`, the frame answering the style's layer
// calls: true when the style drew the frame's content itself.
bool kxFrameDrawStyle(const KXStyle& style, KXStyleDelegate* frame, gfx::Context& ctx, const gfx::Rect& rect) {
    // A fresh context for each frame keeps the drawn flag and content frame of one frame from
    // leaking into another.
    KXStyleContext context(&ctx);
    context.setDelegate(frame);
    context.setFrame(rect);
    context.setContentFrame(rect);
    style.draw(context);
    // False means the chain held only decoration such as a background, and the caller still has to
    // draw the content on top.
    return context.didDrawContent();
}

}  // namespace

// ---------------------------------------------------------------- KXStyledFrame

KXStyledFrame::KXStyledFrame(KXStyledElement* element) : element_(element) {}

KXStyledFrame::~KXStyledFrame() {
    // Both links are handed over explicitly. Left to the member destructors, a long row of
    // siblings would nest one destructor call per frame and could exhaust the stack.
    KXFreeTreeLinks(next_, firstChild_, &KXStyledFrame::next_, &KXStyledFrame::firstChild_);
}

const gfx::Font* KXStyledFrame::font() const { return nullptr; }

const gfx::Font* KXStyledFontFor(const gfx::Font& font) {
    // Any thread: a text may be measured on a worker.
    static std::mutex lock;
    static std::unordered_map<std::string, std::unique_ptr<gfx::Font>> fonts;
    std::lock_guard<std::mutex> hold(lock);
    auto it = fonts.find(font.key());
    // Equal fonts share one stored copy, found by key. Entries are not removed, so frames can hold
    // the plain pointer without owning the font.
    if (it == fonts.end()) it = fonts.emplace(font.key(), std::make_unique<gfx::Font>(font)).first;
    return it->second.get();
}

void KXStyledFrame::drawInRect(gfx::Context&, const gfx::Rect&) {}

KXStyledBoxFrame* KXStyledFrame::hitTest(gfx::Point p) {
    // Covers this frame and the siblings after it, so calling it on the first child searches the
    // whole row. The first box that contains the point wins.
    for (KXStyledFrame* f = this; f; f = f->next_.get()) {
        // A box that misses the point is skipped with everything inside it, even a child that
        // reaches beyond its bounds.
        if (!f->isBox() || !f->bounds_.contains(p)) continue;
        auto* box = static_cast<KXStyledBoxFrame*>(f);
        // The innermost box is preferred; the box itself answers only when none of its children
        // does. The point is passed on unchanged because children use the same coordinates.
        if (box->firstChild_)
            if (KXStyledBoxFrame* inner = box->firstChild_->hitTest(p)) return inner;
        return box;
    }
    return nullptr;
}

std::string KXStyledFrame::describe() const { return "frame " + kxFrameRect(bounds_); }

// ---------------------------------------------------------------- boxes

const gfx::Font* KXStyledBoxFrame::font() const { return firstChild_ ? firstChild_->font() : nullptr; }

void KXStyledBoxFrame::drawSubframes(gfx::Context& ctx) {
    // Children draw at their own bounds, not relative to a rectangle given to the parent.
    for (KXStyledFrame* f = firstChild_.get(); f; f = f->nextFrame().get()) f->drawInRect(ctx, f->bounds());
}

void KXStyledBoxFrame::drawInRect(gfx::Context& ctx, const gfx::Rect& rect) {
    // A box with no width or no height skips its style but still draws its children, which have
    // bounds of their own.
    const bool sized = bounds_.size.width != 0 && bounds_.size.height != 0;
    if (style_ && sized && kxFrameDrawStyle(*style_, this, ctx, rect)) return;
    drawSubframes(ctx);
}

bool KXStyledBoxFrame::drawLayerWithStyle(KXStyleContext& context, const KXStyle& style) {
    gfx::Context* ctx = context.graphicsContext();
    // Reports the content as handled, so the chain does not count it as still to be drawn.
    if (!ctx) return true;
    if (const auto* text = dynamic_cast<const KXTextStyle*>(&style)) {
        // The style's font is in the context only while the children draw; the links that follow
        // get the earlier one back.
        const std::optional<gfx::Font> saved = context.font();
        context.setFont(text->font());
        if (text->color()) {
            // Limits the colour to the children, so later links of the chain do not fill with it.
            gfx::ContextSaver keep(*ctx);
            ctx->setFillColor(*text->color());
            drawSubframes(*ctx);
        } else {
            drawSubframes(*ctx);
        }
        context.setFont(saved);
    } else {
        drawSubframes(*ctx);
    }
    return true;
}

std::string KXStyledBoxFrame::describe() const {
    return std::string(isInline() ? "inline " : "box ") + kxFrameElementName(element_) + " " + kxFrameRect(bounds_);
}

KXStyledInlineFrame* KXStyledInlineFrame::inlineParentFrame() const {
    KXStyledBoxFrame* parent = parentFrame();
    // The kind is checked before the cast, so an inline frame directly inside a plain box gets
    // null.
    return parent && parent->kind() == Kind::Inline ? static_cast<KXStyledInlineFrame*>(parent) : nullptr;
}

// ---------------------------------------------------------------- text

KXStyledTextFrame::KXStyledTextFrame(KXStyledElement* element, KXStyledTextNode* node, size_t offset,
                                     size_t length, bool wraps)
    : KXStyledFrame(element),
      node_(node),
      offset_(static_cast<uint32_t>(offset)),
      length_(static_cast<uint32_t>(length)),
      wraps_(wraps) {
    kind_ = Kind::Text;
}

std::string_view KXStyledTextFrame::text() const {
    if (!node_) return {};
    const std::string& all = node_->text();
    // Needed because substr throws when the offset lies past the end. A length that is too long is
    // simply cut: offset 8 and length 5 in a text of 10 bytes give 2 bytes. The view points into
    // the node's string and is valid only while that string stays unchanged.
    if (offset_ >= all.size()) return {};
    return std::string_view(all).substr(offset_, length_);
}

void KXStyledTextFrame::drawInRect(gfx::Context& ctx, const gfx::Rect& rect) {
    const std::string_view t = text();
    if (t.empty()) return;
    const gfx::Font f = font_ ? *font_ : gfx::Font::system(12);
    // Only wrapping text uses the size of the rectangle; a run was broken into lines by the layout
    // and needs just its origin.
    if (wraps_) {
        (void)gfx::drawText(ctx, t, rect, f, gfx::LineBreak::WordWrap);
        return;
    }
    // A run is one line: a newline inside it (plain text without line
    // splitting) is drawn as the blank it was measured as.
    if (t.find_first_of("\r\n") != std::string_view::npos) {
        // Works on a copy because the view shows the node's own text. Each character is replaced
        // singly, so the length stays the same and a return followed by a newline becomes two
        // blanks.
        std::string flat(t);
        for (char& c : flat)
            if (c == '\n' || c == '\r') c = ' ';
        (void)gfx::drawText(ctx, flat, rect.origin, f);
        return;
    }
    (void)gfx::drawText(ctx, t, rect.origin, f);
}

std::string KXStyledTextFrame::describe() const {
    std::string s = "text " + kxFrameRect(bounds_) + " " + kxFrameQuoted(text());
    if (font_ && (font_->isBold() || font_->isItalic()))
        s += font_->isBold() ? " bold" : " italic";
    return s;
}

// ---------------------------------------------------------------- images

KXStyledImageFrame::KXStyledImageFrame(KXStyledElement* element, KXStyledImageNode* node)
    : KXStyledFrame(element), node_(node) {
    kind_ = Kind::Image;
}

namespace {
const gfx::Image& kxFrameImageOf(const KXStyledImageNode* node) {
    // A lasting null image, so that a reference can be returned when there is no node.
    static const gfx::Image none;
    if (!node) return none;
    // The default picture stands in until the node has an image; it may be null too, which callers
    // check.
    return !node->image().isNull() ? node->image() : node->defaultImage();
}
}  // namespace

void KXStyledImageFrame::drawImage(gfx::Context& ctx, const gfx::Rect& rect) {
    if (node_ && font_ && !node_->inlineText().empty()) {
        // Through the text engine, so that the emoji font draws it in colour
        // at whatever scale the context has.
        const std::string& text = node_->inlineText();
        // Measured to centre the text in the rectangle: 16 wide in 20 starts 2 from the left. Text
        // larger than the rectangle gets a negative offset and is cut equally on both sides.
        const gfx::Size size = gfx::measureLine(text, *font_);
        gfx::ContextSaver keep(ctx);
        ctx.clipToRect(rect);
        gfx::drawText(ctx, text,
                      gfx::Point(rect.x() + (rect.width() - size.width) / 2, rect.y() + (rect.height() - size.height) / 2),
                      *font_);
        return;
    }
    const gfx::Image& image = kxFrameImageOf(node_);
    if (image.isNull()) return;
    gfx::ContextSaver keep(ctx);
    ctx.clipToRect(rect);
    UIImageKXCategory::drawInRect(ctx, image, rect, gfx::ContentMode::AspectFit);
}

void KXStyledImageFrame::drawInRect(gfx::Context& ctx, const gfx::Rect& rect) {
    // The plain drawing is the fallback for a frame without a style or a chain that never asked
    // for the content.
    if (style_ && kxFrameDrawStyle(*style_, this, ctx, rect)) return;
    drawImage(ctx, rect);
}

bool KXStyledImageFrame::drawLayerWithStyle(KXStyleContext& context, const KXStyle& style) {
    gfx::Context* ctx = context.graphicsContext();
    if (ctx && font_ && node_ && !node_->inlineText().empty()) {
        // Text standing in for a picture ignores the style's outline and content mode and goes
        // into the content frame.
        drawImage(*ctx, context.contentFrame());
        return true;
    }
    const gfx::Image& image = kxFrameImageOf(node_);
    // A missing picture counts as drawn, since the fallback would find nothing to draw either.
    if (!ctx || image.isNull()) return true;
    gfx::ContextSaver keep(*ctx);
    // Starts a new path, so that remains of an earlier one do not widen the clip. The outline
    // follows the frame, while the picture is placed in the content frame.
    ctx->beginPath();
    context.shape()->addToPath(*ctx, context.frame());
    ctx->clip();
    gfx::ContentMode mode = gfx::ContentMode::AspectFit;
    // An exact type match, so a class derived from KXImageStyle keeps AspectFit, as does any other
    // style. It also makes the static cast below valid.
    if (typeid(style) == typeid(KXImageStyle))
        mode = static_cast<gfx::ContentMode>(static_cast<const KXImageStyle&>(style).contentMode());
    UIImageKXCategory::drawInRect(*ctx, image, context.contentFrame(), mode);
    return true;
}

std::string KXStyledImageFrame::describe() const {
    if (node_ && !node_->inlineText().empty())
        return "image " + kxFrameRect(bounds_) + " " + node_->URL() + " (drawn as \"" + node_->inlineText() + "\")";
    return "image " + kxFrameRect(bounds_) + " " + (node_ ? node_->URL() : std::string()) +
           (kxFrameImageOf(node_).isNull() ? " (no picture)" : "");
}


// ---------------------------------------------------------------- dump

std::string KXStyledFrameDump(const KXStyledFrame* first) {
    std::string out;
    // (frame, depth) pairs, walked in drawing order without recursion.
    std::vector<std::pair<const KXStyledFrame*, int>> pending;
    if (first) pending.emplace_back(first, 0);
    while (!pending.empty()) {
        // Copies the pair before it is popped; a reference would dangle once the vector shrinks.
        auto [f, depth] = pending.back();
        pending.pop_back();
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += f->describe();
        out += '\n';
        // The sibling is pushed before the child because the last entry comes off first. For box A
        // with child B and sibling C the lines come out as A, B indented by two blanks, then C.
        if (f->nextFrame()) pending.emplace_back(f->nextFrame().get(), depth);
        if (const auto* box = dynamic_cast<const KXStyledBoxFrame*>(f))
            if (box->firstChildFrame()) pending.emplace_back(box->firstChildFrame().get(), depth + 1);
    }
    return out;
}
