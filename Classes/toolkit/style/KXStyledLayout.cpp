/*
 * Turns a tree of styled nodes into a chain of positioned frames. The walk starts in layout and
 * goes through layoutContainer to the element, picture and text handlers, which measure their
 * content and place it at a pen made of x_ and height_. Frames join the tree through addFrame,
 * which relies on topFrame_ (the open box) and lastFrame_ (the latest sibling), so each push needs
 * its pop. breakLine closes a line: it aligns the pieces, moves height_ down, resets the pen and
 * reopens the inline boxes that are still open. Positioned elements run in a nested layout that
 * shares the frame count and the stop flag.
 */
#include "toolkit/style/KXStyledLayout.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics/Text.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyleText.h"

namespace {

// The byte length of the UTF-8 character at i (1 for a stray byte).
size_t kxLayoutCharLength(std::string_view s, size_t i) {
    // Reads s[i] unchecked, so i must lie inside the string. The result is at least 1, which is
    // what lets the scanning loops move on through broken text.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string counts as a single byte: a lone 0xC3 at the end
    // asks for 2 bytes, finds 1 and gives 1.
    if (i + n > s.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Whether the character at i (of length n) is white space or a newline.
bool kxLayoutIsSpace(std::string_view s, size_t i, size_t n) {
    // The length n must come from kxLayoutCharLength for the same position: it proves that the
    // second and third bytes read below exist and are continuation bytes.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (n == 1) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    // U+0085 and U+00A0. The no-break space counts as white space here, so a word ends after it
    // and a line may break there.
    if (n == 2) return c == 0xC2 && (c1 == 0x85 || c1 == 0xA0);
    if (n == 3) {
        const unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return true;  // U+1680
        // U+2000 to U+200A, U+2028, U+2029 and U+202F. The test c2 <= 0x8A needs no lower bound,
        // because a continuation byte is at least 0x80.
        if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return true;
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return true;  // U+205F
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return true;  // U+3000
    }
    return false;
}

// Words longer than this are measured as the sum of their characters, so a
// huge word never goes to the text engine in one piece.
constexpr size_t kKXLayoutLongWord = 256;

double kxLayoutRound(double v) { return std::round(v); }

// The first link of a chain of class T, without touching reference counts.
template <class T>
const T* kxLayoutFirstOf(const KXStyle* style) {
    // The result points into the style chain, so the caller has to hold the style for as long as
    // it uses the link. A null style gives null.
    for (const KXStyle* s = style; s; s = s->next().get())
        if (const auto* t = dynamic_cast<const T*>(s)) return t;
    return nullptr;
}

}  // namespace

KXStyledLayout::KXStyledLayout() = default;

// A root node given here is what allows layoutText to set a lone text in one piece; the other
// constructors leave that route closed.
KXStyledLayout::KXStyledLayout(KXStyledNode* rootNode) : rootNode_(rootNode) {}

KXStyledLayout::KXStyledLayout(double x, double width, double height)
    : x_(x), width_(width), height_(height), minX_(x) {}

KXStyledLayout::~KXStyledLayout() { arena_->release(); }

// The pen starts at the right edge and moves left: with xPos 300 a word 40 wide is placed at 260
// and the pen stays there. breakLine returns to xPos_ instead of minX_.
void KXStyledLayout::setRightToLeft(double xPos) {
    rightToLeft_ = true;
    xPos_ = xPos;
    x_ = minX_ = xPos;
}

// Virtual so that the content of a positioned element runs in the same direction as the layout
// around it.
std::unique_ptr<KXStyledLayout> KXStyledLayout::makeNestedLayout(double x, double width, double height) const {
    return std::make_unique<KXStyledLayout>(x, width, height);
}

KXStyledLayoutArabic::KXStyledLayoutArabic(KXStyledNode* rootNode, double xPos) : KXStyledLayout(rootNode) {
    setRightToLeft(xPos);
}

KXStyledLayoutArabic::KXStyledLayoutArabic(double, double width, double height) : KXStyledLayout(0, width, height) {
    setRightToLeft(0);
}

std::unique_ptr<KXStyledLayout> KXStyledLayoutArabic::makeNestedLayout(double x, double width,
                                                                       double height) const {
    return std::make_unique<KXStyledLayoutArabic>(x, width, height);
}

// ---------------------------------------------------------------- fonts and styles

gfx::Font KXStyledLayout::boldVersionOfFont(const gfx::Font& font) { return gfx::Font::boldSystem(font.pointSize()); }
// Like the bold version, this takes over nothing but the point size, so an italic element inside a
// bold one comes out italic and not bold italic.
gfx::Font KXStyledLayout::italicVersionOfFont(const gfx::Font& font) {
    return gfx::Font::italicSystem(font.pointSize());
}

// A null font_ means that no font was chosen yet; the default sheet is asked at the first use.
// Fonts come from KXStyledFontFor, one copy per font, which is why the caches in this code can
// compare pointers instead of fonts.
const gfx::Font& KXStyledLayout::font() {
    if (!font_) font_ = KXStyledFontFor(KXGlobalDefaultSheet()->font());
    return *font_;
}

void KXStyledLayout::setFont(std::optional<gfx::Font> f) { setFont(f ? KXStyledFontFor(*f) : nullptr); }

void KXStyledLayout::setFont(const gfx::Font* f) {
    // The bold and italic versions belong to the current font, so they are dropped when it
    // changes. Setting the same font again keeps them.
    if (f == font_) return;
    font_ = f;
    boldFont_ = italicFont_ = nullptr;
}

namespace {
// The bold or italic version of a font, made once per font.
// Any thread: a text may be measured on a worker.
const gfx::Font* kxLayoutVariant(const gfx::Font& font, bool bold) {
    static std::mutex lock;
    static std::unordered_map<const gfx::Font*, const gfx::Font*> bolds, italics;
    // Looked up before the lock is taken. Callers may pass a font that is not the shared copy, and
    // the maps are keyed by the shared one.
    const gfx::Font* key = KXStyledFontFor(font);
    std::lock_guard<std::mutex> hold(lock);
    auto& map = bold ? bolds : italics;
    auto it = map.find(key);
    if (it != map.end()) return it->second;
    // Runs with the lock held, so two threads cannot both make the variant. The mutex is not
    // recursive: nothing called from here may come back into this function.
    const gfx::Font* v = KXStyledFontFor(bold ? KXStyledLayout::boldVersionOfFont(font)
                                              : KXStyledLayout::italicVersionOfFont(font));
    map.emplace(key, v);
    return v;
}
}  // namespace

const gfx::Font& KXStyledLayout::boldFont() {
    if (!boldFont_) boldFont_ = kxLayoutVariant(font(), true);
    return *boldFont_;
}

const gfx::Font& KXStyledLayout::italicFont() {
    if (!italicFont_) italicFont_ = kxLayoutVariant(font(), false);
    return *italicFont_;
}

const KXStylePtr& KXStyledLayout::linkStyle() {
    // Looked up at the first use and then kept, so links without a style of their own share one
    // style object throughout a layout.
    if (!linkStyle_) linkStyle_ = KXStyleSheet::globalStyleSheet()->styleWithSelector("linkText:", 0);
    return *linkStyle_;
}

// Goes to the last sibling, then into its children, until it meets a node that is not an element.
// It does not go back: when the last element leads to no such node, the result is null even if
// earlier siblings hold text.
KXStyledNode* KXStyledLayout::findLastNode(KXStyledNode* node) {
    KXStyledNode* n = KXStyledNode::findLastSibling(node);
    while (n) {
        if (!n->hasTrait(KXStyledTraitElement)) return n;
        n = KXStyledNode::findLastSibling(static_cast<KXStyledElement*>(n)->firstChild().get());
    }
    return nullptr;
}

// ---------------------------------------------------------------- frame building

void KXStyledLayout::growInlineFrame(KXStyledFrame* frame, double w) const {
    frame->setWidth(frame->width() + w);
    // From right to left the content lies left of where the element began:
    // the box grows towards it.
    if (rightToLeft_) frame->setX(frame->x() - w);
}

// Bounds are absolute, so moving an inline box has to move the frames inside it as well; the
// recursion carries the shift into nested inline boxes.
void KXStyledLayout::offsetFrame(KXStyledFrame* frame, double dy) {
    frame->setY(frame->y() + dy);
    if (frame->kind() == KXStyledFrame::Kind::Inline)
        for (KXStyledFrame* f = static_cast<KXStyledInlineFrame*>(frame)->firstChildFrame().get(); f;
             f = f->nextFrame().get())
            offsetFrame(f, dy);
}

// Keeps the line and the open inline boxes in step. A word of 30 adds 30 to lineWidth_ and to each
// inline box around it, which is how boxes opened with no width come to enclose their text.
void KXStyledLayout::expandLineWidth(double w) {
    lineWidth_ += w;
    for (KXStyledInlineFrame* f = inlineFrame_; f; f = f->inlineParentFrame()) growInlineFrame(f, w);
}

// Heights only grow within a line: a piece 14 high after one 20 high changes nothing. breakLine
// sets the line's height back to 0.
void KXStyledLayout::inflateLineHeight(double h) {
    if (h > lineHeight_) lineHeight_ = h;
    for (KXStyledInlineFrame* f = inlineFrame_; f; f = f->inlineParentFrame())
        if (f->height() < h) f->setHeight(h);
}

// The first frame becomes the root, a frame after an opened and still empty box becomes its first
// child, and others follow lastFrame_. Pushing A, adding t1, popping and adding t2 gives A with t1
// inside, then t2 as A's sibling.
void KXStyledLayout::addFrame(const KXStyledFramePtr& frame) {
    if (!rootFrame_)
        rootFrame_ = frame;
    else if (topFrame_ && !topFrame_->firstChildFrame())
        topFrame_->setFirstChildFrame(frame);
    else if (lastFrame_)
        lastFrame_->setNextFrame(frame);
    lastFrame_ = frame.get();
    // The counter is shared with nested layouts, so frames made for positioned elements count
    // towards the same number.
    ++*frameCount_;
}

void KXStyledLayout::pushFrame(const std::shared_ptr<KXStyledBoxFrame>& frame) {
    // Has to come before topFrame_ changes: with the new box already on top and still empty,
    // addFrame would make the box its own first child.
    addFrame(frame);
    frame->setParentFrame(topFrame_);
    topFrame_ = frame.get();
}

void KXStyledLayout::popFrame() {
    if (!topFrame_) return;
    // The closed box becomes the last frame, so the next one is chained behind the box and not
    // behind the last frame inside it.
    lastFrame_ = topFrame_;
    topFrame_ = topFrame_->parentFrame();
}

gfx::Rect KXStyledLayout::placedBounds(double w, double h) const {
    // Across a line nothing is rounded: each piece starts where the one
    // before it ends as drawn (a rounded start would open or close a gap
    // between runs of different fonts, and a box would miss its text).
    const double left = rightToLeft_ ? x_ - w : x_;
    // Down the page the top and the height are rounded: height_ 20.4 and h 16.7 give a frame at 20
    // that is 17 high. height_ itself keeps its fraction.
    return gfx::Rect(left, kxLayoutRound(height_), w, kxLayoutRound(h));
}

// Leaves the bounds alone, for a frame that was placed before, such as the root of a nested
// layout. A null frame is allowed and still moves the pen by w.
void KXStyledLayout::addContentFrame(const KXStyledFramePtr& frame, double w) {
    if (frame) {
        addFrame(frame);
        // breakLine starts here when it looks for the common baseline and follows the sibling
        // chain from this frame.
        if (!lineFirstFrame_) lineFirstFrame_ = frame.get();
    }
    x_ += rightToLeft_ ? -w : w;
}

void KXStyledLayout::addContentFrame(const KXStyledFramePtr& frame, double w, double h) {
    // The bounds are taken before the pen moves, since placedBounds reads x_.
    frame->setBounds(placedBounds(w, h));
    addContentFrame(frame, w);
}

// Moves neither the pen nor the line's first frame, so an absolute picture takes no room among the
// words around it.
void KXStyledLayout::addAbsoluteFrame(const KXStyledFramePtr& frame, double w, double h) {
    frame->setBounds(placedBounds(w, h));
    addFrame(frame);
}

// Opens the box but does not touch inlineFrame_; the caller stores the result there. Without that
// step expandLineWidth and inflateLineHeight would not grow the new box.
KXStyledInlineFrame* KXStyledLayout::addInlineFrame(const KXStylePtr& style, KXStyledElement* element, double w,
                                                    double h) {
    tailFrame_ = nullptr;  // a box of its own: the word before it stays where it is
    auto frame = makeFrame<KXStyledInlineFrame>(element);
    frame->setStyle(style);
    frame->setBounds(placedBounds(w, h));
    pushFrame(frame);
    if (!lineFirstFrame_) lineFirstFrame_ = frame.get();
    return frame.get();
}

KXStyledInlineFrame* KXStyledLayout::cloneInlineFrame(KXStyledInlineFrame* frame) {
    // The parents are cloned first, outermost to innermost, so each clone is pushed inside the
    // clone of its parent. For b inside a, the next line gets a new a with a new b in it, and the
    // new b is returned. The old inline boxes must have been popped before, or the clones would
    // land inside them.
    if (KXStyledInlineFrame* parent = frame->inlineParentFrame()) cloneInlineFrame(parent);
    KXStyledInlineFrame* clone = addInlineFrame(frame->style(), frame->element(), 0, 0);
    clone->setInlinePreviousFrame(frame);
    frame->setInlineNextFrame(clone);
    return clone;
}

// The height given here is provisional: the final one is known when the element's content has been
// laid out, and layoutElement sets it then.
KXStyledBoxFrame* KXStyledLayout::addBlockFrame(const KXStylePtr& style, KXStyledElement* element, double w,
                                                double h) {
    tailFrame_ = nullptr;
    auto frame = makeFrame<KXStyledBoxFrame>(element);
    frame->setStyle(style);
    frame->setBounds(placedBounds(w, h));
    pushFrame(frame);
    return frame.get();
}

void KXStyledLayout::checkFloats() {
    // Gives the room beside floats back once the text has passed the lowest of them. A left float
    // 50 wide and 40 high leaves minX_ 50 and width 250 of 300; when a line ends at 45, they
    // return to 0 and 300. At exactly 40 the next line is still narrow. A floatHeight_ of 0 means
    // that there is no float.
    if (floatHeight_ != 0 && height_ > floatHeight_) {
        minX_ -= floatLeftWidth_;
        width_ += floatLeftWidth_ + floatRightWidth_;
        floatLeftWidth_ = floatRightWidth_ = floatHeight_ = 0;
    }
}

// Gives an absolute y. For frames at y 100, a text with ascender 12 answers 112 and a picture 20
// high answers 120, its bottom edge. A box with neither text nor a box inside it also answers its
// bottom edge.
double KXStyledLayout::baselineOf(KXStyledFrame* f) {
    if (f->kind() == KXStyledFrame::Kind::Text) {
        const gfx::Font* ff = f->font();
        return f->y() + (ff ? ff->ascender() : font().ascender());
    }
    if (f->kind() == KXStyledFrame::Kind::Image && f->font())  // a picture drawn as text
        return f->y() + static_cast<KXStyledImageFrame*>(f)->textBaseline();
    if (f->isBox()) {
        // The baseline of the first piece inside the box that has one.
        for (KXStyledFrame* c = static_cast<KXStyledBoxFrame*>(f)->firstChildFrame().get(); c;
             c = c->nextFrame().get())
            if (c->kind() == KXStyledFrame::Kind::Text || c->isBox()) return baselineOf(c);
    }
    return f->y() + f->height();
}

// Works on an empty line too: the height then stays as it is and the pen goes back to the start of
// the line. The order matters, because the reopened boxes are placed with the new x_ and height_.
void KXStyledLayout::breakLine() {
    // Padding of the open inline boxes above and below the line.
    for (KXStyledInlineFrame* f = inlineFrame_; f; f = f->inlineParentFrame()) {
        const KXBoxStyle* box = kxLayoutFirstOf<KXBoxStyle>(f->style().get());
        if (!box) continue;
        const gfx::EdgeInsets& p = box->padding();
        // The padding of one box also widens the boxes around it, so they still enclose it. With 2
        // above the inner box and 3 above the outer one, the inner top rises by 2 and the outer by
        // 5. The text inside does not move.
        for (KXStyledInlineFrame* g = f; g; g = g->inlineParentFrame()) {
            g->setY(g->y() - p.top);
            g->setHeight(g->height() + p.top + p.bottom);
        }
    }
    // Common baseline: every piece of the line is moved down so that its
    // baseline meets the lowest one (text draws from its frame's top, so its
    // baseline lies one ascender below it; a picture sits on the baseline).
    if (lineFirstFrame_ && lineFirstFrame_->nextFrame()) {
        double baseline = -1e300;
        for (KXStyledFrame* f = lineFirstFrame_; f; f = f->nextFrame().get())
            baseline = std::max(baseline, baselineOf(f));
        double bottom = 0;
        for (KXStyledFrame* f = lineFirstFrame_; f; f = f->nextFrame().get()) {
            // Say a picture 20 high and a text 16 high with ascender 12 both start at 100. The
            // baselines are 120 and 112, so the text moves down by 8 and ends at 124, and the line
            // becomes 24 high instead of 20. Differences up to 0.001 are ignored.
            const double dy = baseline - baselineOf(f);
            if (dy > 0.001) offsetFrame(f, dy);
            bottom = std::max(bottom, f->y() + f->height() - height_);
        }
        if (bottom > lineHeight_) lineHeight_ = bottom;
    }
    height_ += lineHeight_;
    // Comes after height_ has moved and before x_ is set: it may change minX_, where the next line
    // starts.
    checkFloats();
    tailFrame_ = nullptr;
    lineWidth_ = lineHeight_ = 0;
    x_ = rightToLeft_ ? xPos_ : minX_;
    lineFirstFrame_ = nullptr;
    if (inlineFrame_) {
        while (topFrame_ && topFrame_->kind() == KXStyledFrame::Kind::Inline) popFrame();
        // The old parts were popped just above, so the clones become their later siblings, and
        // content that follows goes into the new innermost part.
        inlineFrame_ = cloneInlineFrame(inlineFrame_);
    }
}

// The range from..to is in bytes of the node's text. The frame is placed at the pen and takes the
// font current at this moment, so it has to be added before the font is restored.
void KXStyledLayout::addFrameForText(KXStyledTextNode* node, KXStyledElement* element, size_t from, size_t to,
                                     double w, double h, bool wraps) {
    auto frame = makeFrame<KXStyledTextFrame>(element, node, from, to - from, wraps);
    frame->setFont(&font());
    addContentFrame(frame, w, h);
}

// ---------------------------------------------------------------- walking the tree

void KXStyledLayout::layout(KXStyledNode* node) {
    layoutContainer(node, nullptr);
    // Closes the last line so that height_ includes it. A text set in one piece has added its own
    // height and leaves lineWidth_ at 0, so it is not counted twice.
    if (lineWidth_ != 0) breakLine();
}

// Siblings are walked in a loop and only children recurse, so a long run of nodes costs no stack.
// The container is handed on to the frames as their element and is null at top level.
void KXStyledLayout::layoutContainer(KXStyledNode* node, KXStyledElement* container) {
    for (KXStyledNode* n = node; n; n = n->nextSibling().get()) {
        if (full()) {
            *stopped_ = true;
            return;
        }
        // Traits are bits and a node may carry several; the first match decides, with pictures
        // tested before elements and elements before text.
        const unsigned t = n->traits();
        if (t & KXStyledTraitImage)
            layoutImage(static_cast<KXStyledImageNode*>(n), container);
        else if (t & KXStyledTraitElement)
            layoutElement(static_cast<KXStyledElement*>(n));
        else if (t & KXStyledTraitText)
            layoutText(static_cast<KXStyledTextNode*>(n), container);
    }
}

void KXStyledLayout::layoutElement(KXStyledElement* e) {
    // An element nested too deeply is left out together with its content, which bounds the
    // recursion. The guard below lowers the count on each way out, including the early return for
    // positioned elements.
    if (depth_ >= kMaxDepth) return;
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depthGuard(depth_);

    const unsigned traits = e->traits();
    const bool isLink = (traits & KXStyledTraitLink) != 0;
    KXStylePtr style;
    if (!e->className().empty()) style = KXStyleSheet::globalStyleSheet()->styleWithSelector(e->className());
    // A link falls back to the common link style both when it has no class and when the sheet has
    // no style for its class.
    if (!style && isLink) style = linkStyle();

    // Kept as the raw pointer, which may be null; setFont accepts null, and font() then asks for
    // the default again.
    const gfx::Font* lastFont = font_;
    const KXTextStyle* textStyle = kxLayoutFirstOf<KXTextStyle>(style.get());
    // One rule wins: a font in the style, then bold for links and bold elements, then italic. A
    // link marked italic therefore comes out bold.
    if (textStyle && textStyle->font())
        setFont(KXStyledFontFor(*textStyle->font()));
    else if (isLink || (traits & KXStyledTraitBold))
        setFont(&boldFont());
    else if (traits & KXStyledTraitItalic)
        setFont(&italicFont());
    else
        setFont(&font());

    const KXBoxStyle* box = kxLayoutFirstOf<KXBoxStyle>(style.get());
    const gfx::EdgeInsets margin = box ? box->margin() : gfx::EdgeInsets();
    const gfx::EdgeInsets padding = box ? box->padding() : gfx::EdgeInsets();

    if (box && box->position() != KXBoxStyle::InFlow) {
        KXStyledBoxFrame* frame = addBlockFrame(style, e, width_, height_);
        double cw = margin.left + margin.right;
        double ch = margin.top + margin.bottom;
        double nestedWidth = 0, fh = 0;
        if (e->firstChild()) {
            // Starts at the current height, so its frames already have absolute positions and its
            // limit maxHeight_ means the same as here. The width starts at 0; a picture that does
            // not fit an empty line widens it in layoutImage.
            auto nested = makeNestedLayout(minX_, 0, height_);
            nested->frameCount_ = frameCount_;
            nested->maxHeight_ = maxHeight_;
            nested->stopped_ = stopped_;
            nested->setFont(&font());
            nested->setInvalidImages(invalidImages_);
            nested->layout(e->firstChild().get());
            // An existing list was handed in above. If there was none, the one the nested layout
            // made is taken over, so its pictures are not lost.
            if (!invalidImages_ && nested->invalidImages()) invalidImages_ = nested->invalidImages();
            const KXStyledFramePtr nestedRoot = nested->rootFrame();
            nestedWidth = nested->width();
            // The box pushed above is still empty, so the nested root becomes its first child.
            addContentFrame(nestedRoot, nestedWidth);
            fh = nested->height() - height_;
            cw += nestedWidth;
            ch += fh;
            if (box->position() == KXBoxStyle::FloatLeft) {
                if (nestedRoot) nestedRoot->setX(nestedRoot->x() + floatLeftWidth_);
                floatLeftWidth_ += cw;
                // The absolute y of the float's bottom, margins included: at height_ 100 with ch
                // 40 it is 140. Taking the maximum keeps the lines narrow until the lowest float
                // is passed.
                floatHeight_ = std::max(floatHeight_, height_ + ch);
                minX_ += cw;
                width_ -= cw;
            } else if (box->position() == KXBoxStyle::FloatRight) {
                if (nestedRoot) nestedRoot->setX(nestedRoot->x() + width_ - (floatRightWidth_ + cw));
                floatRightWidth_ += cw;
                floatHeight_ = std::max(floatHeight_, height_ + ch);
                x_ -= cw;
                width_ -= cw;
            }
        }
        frame->setWidth(nestedWidth + padding.left + padding.right);
        frame->setHeight(fh + padding.top + padding.bottom);
        setFont(lastFont);
        popFrame();
        return;
    }

    // Saved for blocks: a float started inside a block narrows the lines of that block and not the
    // text after it.
    const double savedMinX = minX_, savedWidth = width_, savedLeft = floatLeftWidth_, savedRight = floatRightWidth_,
                 savedFloatHeight = floatHeight_;
    const bool isBlock = (traits & KXStyledTraitBlock) != 0;
    KXStyledBoxFrame* blockFrame = nullptr;
    KXStyledInlineFrame* openedInline = nullptr;

    if (isBlock) {
        if (box) {
            // breakLine sets x_ from minX_, but it does not run when there is no frame yet, so x_
            // is moved here too.
            x_ += margin.left;
            minX_ += margin.left;
            width_ -= margin.left + margin.right;
            height_ += margin.top;
        }
        if (lastFrame_) {
            // Makes a blank line out of a break on an empty line. After some text the first break
            // just ends the line; a second one finds lineHeight_ 0 and adds one line height of the
            // font. A break before the first frame takes no room.
            if (lineHeight_ == 0 && (traits & KXStyledTraitLineBreak)) lineHeight_ = font().lineHeight();
            breakLine();
        }
        // Opened after the line break, so the box starts at the top of the new line. The margins
        // are already out of width_ and the padding is not, so the box spans its padding.
        if (style) blockFrame = addBlockFrame(style, e, width_, height_);
    } else {
        if (box) x_ += margin.left;
        if (style) {
            openedInline = addInlineFrame(style, e, 0, 0);
            // Set before the left padding is added below, so that expandLineWidth counts the
            // padding into this box as well.
            inlineFrame_ = openedInline;
        }
    }
    if (box) {
        // Just blocks move the line start; an inline element's padding applies where it opens, and
        // its wrapped lines begin at the normal edge.
        if (isBlock) minX_ += padding.left;
        width_ -= padding.left + padding.right;
        x_ += padding.left;
        expandLineWidth(padding.left);
        if (isBlock) height_ += padding.top;
    }

    // May break lines. inlineFrame_ can then be a later part of the element, which is why the
    // closing code works on inlineFrame_ and not on openedInline.
    layoutContainer(e->firstChild().get(), e);

    if (isBlock) {
        minX_ = savedMinX;
        width_ = savedWidth;
        floatLeftWidth_ = savedLeft;
        floatRightWidth_ = savedRight;
        floatHeight_ = savedFloatHeight;
        // Runs after the saved values are back: the pen returns to the outer line start, and
        // checkFloats compares the new height with the outer float, which the block may have
        // passed.
        breakLine();
        if (box) {
            height_ += padding.bottom;
            if (blockFrame) {
                blockFrame->setHeight(height_ - blockFrame->y());
                const double minHeight = box->minSize().height;
                if (blockFrame->height() < minHeight) {
                    // A box that came out 30 high with a minimum of 44 grows by 14, and height_
                    // moves by the same 14 so that what follows starts below it.
                    height_ += minHeight - blockFrame->height();
                    blockFrame->setHeight(minHeight);
                }
            }
            height_ += margin.bottom;
        } else if (blockFrame) {
            blockFrame->setHeight(height_ - blockFrame->y());
        }
        setFont(lastFont);
        if (blockFrame) popFrame();
    } else if (openedInline) {
        if (box) {
            x_ += padding.right + margin.right;
            lineWidth_ += padding.right + margin.right;
            bool innermost = true;
            for (KXStyledInlineFrame* f = inlineFrame_; f; f = f->inlineParentFrame()) {
                // The element's own box takes just its padding, and the boxes around it take its
                // margin too: with padding 4 and margin 6 they grow by 4 and 10. expandLineWidth
                // would give both the same amount.
                growInlineFrame(f, innermost ? padding.right : padding.right + margin.right);
                // breakLine adds the padding above and below to boxes that are open when a line
                // ends. This last part closes before that, so it gets its padding here.
                f->setY(f->y() - padding.top);
                f->setHeight(f->height() + padding.top + padding.bottom);
                innermost = false;
            }
        }
        if (inlineFrame_) inlineFrame_ = inlineFrame_->inlineParentFrame();
        setFont(lastFont);
        popFrame();
    } else {
        setFont(lastFont);
    }
}

void KXStyledLayout::layoutImage(KXStyledImageNode* n, KXStyledElement* container) {
    // A picture drawn as text (a smiley's emoji) is as large as that text in
    // the current font, unless the markup gave a size; it loads nothing.
    const bool asText = !n->inlineText().empty();
    // Notes the pictures that still have to be loaded. The list holds plain node pointers and
    // stays unset as long as there is nothing to load.
    if (n->image().isNull() && !n->URL().empty() && !asText) {
        if (!invalidImages_) invalidImages_ = std::make_shared<KXStyledImageList>();
        invalidImages_->push_back(n);
    }
    KXStylePtr style;
    if (!n->className().empty()) style = KXStyleSheet::globalStyleSheet()->styleWithSelector(n->className());
    const KXBoxStyle* box = kxLayoutFirstOf<KXBoxStyle>(style.get());
    const int position = box ? box->position() : KXBoxStyle::InFlow;
    const gfx::EdgeInsets margin = box ? box->margin() : gfx::EdgeInsets();

    // Points into the cache of inlineTextSize, which is cleared when a different font asks.
    // Nothing up to its last use below changes the font.
    const InlineText* drawn = asText ? &inlineTextSize(n->inlineText()) : nullptr;
    const gfx::Size imageSize = asText                 ? drawn->size
                                : n->image().isNull() ? gfx::Size()
                                                      : n->image().size();
    // A size of 0 means that none was given. The axes are independent: a 40 by 30 picture with
    // width 100 and no height becomes 100 by 30.
    const double w = n->width() != 0 ? n->width() : imageSize.width;
    const double h = n->height() != 0 ? n->height() : imageSize.height;
    double cw = w, ch = h;
    if (box && position != KXBoxStyle::Absolute) {
        x_ += margin.left;
        cw = w + margin.left + margin.right;
        ch = h + margin.top + margin.bottom;
    }
    // A picture that does not fit goes to the next line. On an empty line there is nothing to
    // break, so the layout itself is widened to hold it.
    if (position == KXBoxStyle::InFlow && lineWidth_ + cw > width_) {
        if (lineWidth_ != 0)
            breakLine();
        else
            width_ = cw;
    }
    tailFrame_ = nullptr;
    auto frame = makeFrame<KXStyledImageFrame>(container, n);
    frame->setStyle(style);
    if (asText) {
        frame->setFont(&font());
        // The text is centred in the frame's height: a frame 30 high with text 20 high and its
        // baseline at 15 gives 5 + 15 = 20.
        const double top = (h - imageSize.height) / 2;
        frame->setTextBaseline(top + drawn->baseline);
    }
    switch (position) {
    case KXBoxStyle::InFlow:
        addContentFrame(frame, w, h);
        // The pen gets w from the frame and the margins separately, while the line and the open
        // boxes are charged the full cw.
        expandLineWidth(cw);
        inflateLineHeight(ch);
        break;
    case KXBoxStyle::Absolute:
        addAbsoluteFrame(frame, w, h);
        // For an absolute picture the margin is an offset from the pen, not room around it.
        frame->setX(frame->x() + margin.left);
        frame->setY(frame->y() + margin.top);
        break;
    // Floats are charged to width_ and minX_ and not to lineWidth_, so they neither fill the line
    // nor raise its height.
    case KXBoxStyle::FloatLeft:
        addContentFrame(frame, w, h);
        frame->setX(frame->x() + floatLeftWidth_);
        floatLeftWidth_ += cw;
        floatHeight_ = std::max(floatHeight_, height_ + ch);
        minX_ += cw;
        width_ -= cw;
        break;
    case KXBoxStyle::FloatRight:
        addContentFrame(frame, w, h);
        frame->setX(frame->x() + width_ - (floatRightWidth_ + cw));
        floatRightWidth_ += cw;
        floatHeight_ = std::max(floatHeight_, height_ + ch);
        x_ -= cw;
        width_ -= cw;
        break;
    default:
        break;
    }
    if (box && position != KXBoxStyle::Absolute) {
        frame->setY(frame->y() + margin.top);
        x_ += margin.right;
    }
}

// Measures until at least count words are known or the text ends, and keeps them with the node, so
// a later layout in the same font measures nothing again. A word includes the white space that
// ends it: "ab cd" gives "ab " and "cd", and of two spaces in a row the second is a word of its
// own. Another call may grow the vector, so references to its elements must not be kept.
const std::vector<KXStyledTextNode::Word>& KXStyledLayout::wordsOf(KXStyledTextNode* t, size_t count) {
    KXStyledTextNode::Measure& m = t->measure();
    const gfx::Font& f = font();
    if (m.font != &f) {
        m.font = &f;
        m.words.clear();
        m.complete = false;
    }
    if (m.complete || m.words.size() >= count) return m.words;
    const std::string_view s = t->text();
    // Goes on where the last measured word ended.
    size_t start = m.words.empty() ? 0 : m.words.back().end, i = start;
    while (i < s.size() && m.words.size() < count) {
        const size_t n = kxLayoutCharLength(s, i);
        const bool space = kxLayoutIsSpace(s, i, n);
        i += n;
        if (!space && i < s.size()) continue;
        const std::string_view word = s.substr(start, i - start);
        // Widths as the text engine draws them, unrounded: rounding each
        // word up would add up to a point per word, a gap after each run.
        gfx::Size size;
        if (word.size() <= 4) {
            size = charSize(word);  // the spaces between smilies: measured once per layout
        } else if (word.size() <= kKXLayoutLongWord) {
            size = gfx::lineWidthAndHeight(word, f);
        } else {
            for (size_t k = 0; k < word.size();) {
                const size_t cn = kxLayoutCharLength(word, k);
                size.width += charSize(word.substr(k, cn)).width;
                k += cn;
            }
            // The small amount taken off first keeps a height such as 17.0000001 from being
            // rounded up to 18.
            size.height = std::ceil(f.lineHeight() - 1e-6);
        }
        // The ending white space may hang past the line's end, as it does in
        // the text engine's own wrapping.
        double trail = 0;
        if (space) {
            const size_t last = i - n;
            trail = charSize(s.substr(last, n)).width;
        }
        // The trail is limited to the word's width, so that width minus trail is not negative.
        m.words.push_back({static_cast<uint32_t>(i), static_cast<float>(size.width), static_cast<float>(size.height),
                           static_cast<float>(std::min(trail, size.width))});
        start = i;
    }
    if (i >= s.size()) m.complete = true;
    return m.words;
}

// Measured once per text and font. The reference stays valid until a call made with another font
// clears the cache.
const KXStyledLayout::InlineText& KXStyledLayout::inlineTextSize(const std::string& text) {
    const gfx::Font& f = font();
    if (inlineTextFont_ != &f) {
        inlineTextFont_ = &f;
        inlineTexts_.clear();
    }
    auto it = inlineTexts_.find(text);
    if (it != inlineTexts_.end()) return it->second;
    InlineText t;
    t.size = gfx::measureLine(text, f);
    const gfx::TextLayout line(text, f);
    t.baseline = line.lines().empty() ? t.size.height : line.lines().front().baseline;
    return inlineTexts_.emplace(text, t).first->second;
}

gfx::Size KXStyledLayout::charSize(std::string_view ch) {
    const gfx::Font& f = font();
    auto measure = [&f](std::string_view c) { return gfx::lineWidthAndHeight(c, f); };
    if (ch.size() > 4) return measure(ch);
    if (charCacheFont_ != &f) {
        charCacheFont_ = &f;
        charCache_.clear();
    }
    // The length sits above bit 32 and up to four bytes below it: "a" becomes 1 << 32 | 0x61.
    // Without the length, "a" and "a" followed by a zero byte would share a key.
    uint64_t key = uint64_t(ch.size()) << 32;
    for (size_t k = 0; k < ch.size(); ++k) key |= uint64_t(static_cast<unsigned char>(ch[k])) << (8 * k);
    auto it = charCache_.find(key);
    if (it != charCache_.end()) return it->second;
    const gfx::Size s = measure(ch);
    charCache_.emplace(key, s);
    return s;
}

// Decides for layoutText whether a lone text may be laid out word by word. Control characters,
// newlines, broken UTF-8 and characters outside the listed ranges answer false, and so does an
// empty text.
bool KXStyledLayout::wordsSuffice(std::string_view s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            ++i;
            continue;
        }
        const size_t n = kxLayoutCharLength(s, i);
        if (n == 1) return false;  // not UTF-8
        // Drops the length bits of the first byte; the loop appends six bits per further byte. C3
        // A9 gives 0x03, then 0xE9. Four-byte characters end up above the listed ranges.
        char32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        const bool ok = (cp >= 0xA1 && cp < 0x0590 && cp != 0xAD)  // Latin to Armenian, no soft hyphen
                        || (cp >= 0x2010 && cp <= 0x2027)          // dashes, quotes, bullets
                        || (cp >= 0x2030 && cp <= 0x205E)          // per mille, primes...
                        || (cp >= 0x20A0 && cp <= 0x20CF)          // currency signs
                        || (cp >= 0x2100 && cp <= 0x21FF);         // letter-like symbols, arrows
        if (!ok) return false;
    }
    return true;
}

void KXStyledLayout::layoutText(KXStyledTextNode* t, KXStyledElement* c) {
    const std::string& text = t->text();
    // The short route for a lone text without siblings: it becomes one frame that wraps when
    // drawn. Other texts share lines with their neighbours and need the word loop below.
    if (!t->nextSibling() && t == rootNode_ && text.size() <= kWholeTextLimit &&
        !(singleTextByWords_ && wordsSuffice(text))) {
        const gfx::Size size = gfx::measureText(text, font(), width_);
        addFrameForText(t, c, 0, text.size(), size.width, size.height, true);
        height_ += size.height;
        return;
    }
    // Words are measured a batch at a time as the lines reach them: a layout
    // that stops at its height leaves the rest of a long text unmeasured.
    constexpr size_t kWordBatch = 64;
    const std::vector<KXStyledTextNode::Word>* words = &wordsOf(t, kWordBatch);
    const double fontLineHeight = font().lineHeight();
    auto runHeight = [&] { return lineHeight_ != 0 ? lineHeight_ : fontLineHeight; };
    // Throughout the loop s is where the run without a frame starts, i is the end of the words
    // placed so far and f is the width of s..i. A run becomes one frame when its line or the text
    // ends.
    size_t i = 0, s = 0;
    double f = 0;
    // A text that begins inside a word (no white space before it) cannot go
    // to the next line on its own: the part of the word before it goes too.
    if (tailFrame_ && !words->empty() && !text.empty()) {
        const size_t n = kxLayoutCharLength(text, 0);
        const double inked = words->front().width - words->front().trail;
        // With width 100, a line at 90 that ends in a tail word of 20 and a first word of 15 here:
        // 105 does not fit but 35 does, so the tail moves down. When the tail is all there is on
        // the line, moving it would gain nothing and it stays.
        if (!kxLayoutIsSpace(text, 0, n) && lineWidth_ + inked > width_ && lineWidth_ > tailWidth_ &&
            tailWidth_ + inked <= width_)
            moveTailToNextLine();
    }
    tailFrame_ = nullptr;
    for (size_t k = 0;; ++k) {
        if (k >= words->size()) {
            if (t->measure().complete) break;
            words = &wordsOf(t, k + kWordBatch);
            if (k >= words->size()) break;
        }
        if (full()) {
            *stopped_ = true;
            return;
        }
        // A copy, because a later batch may move the vector's elements.
        const KXStyledTextNode::Word word = (*words)[k];
        const double ww = word.width, wh = word.height;
        // What must fit on the line: the word without its ending white space.
        const double inked = ww - word.trail;
        const size_t end = word.end;
        // A word wider than a whole line is split between characters, starting in what is left of
        // the current line.
        if (inked > width_) {
            for (size_t p = i; p < end;) {
                if (full()) {
                    *stopped_ = true;
                    break;
                }
                const size_t n = kxLayoutCharLength(text, p);
                const double cw = charSize(std::string_view(text).substr(p, n)).width;
                // A character wider than the line is still placed: on an empty line nothing is
                // broken, and the loop goes on with the next one. This keeps a very narrow width
                // from looping for ever.
                if (lineWidth_ + cw > width_) {
                    if (p != s) addFrameForText(t, c, s, p, f, runHeight());
                    if (lineWidth_ != 0) breakLine();
                    f = 0;
                    s = p;
                }
                expandLineWidth(cw);
                inflateLineHeight(wh);
                f += cw;
                p += n;
            }
            i = end;
            // The rest of the split word gets its frame at once, and the next word starts a new
            // run on the same line.
            if (i != s) {
                addFrameForText(t, c, s, i, f, runHeight());
                f = 0;
                s = i;
            }
            continue;
        }
        // On a line of 100 filled to 60, a word of 45 with 5 of ending white space fits, since 60
        // + 40 is 100. The line then counts 105, and the next word with any ink wraps.
        if (lineWidth_ + inked > width_) {
            // The run has to be framed before breakLine, which aligns the line's frames and moves
            // the pen away.
            if (i != s) addFrameForText(t, c, s, i, f, runHeight());
            s = i;
            f = 0;
            if (lineWidth_ != 0) breakLine();
        }
        const size_t wordStart = i;
        expandLineWidth(ww);
        inflateLineHeight(wh);
        i = end;
        f += ww;
        if (i >= text.size()) {
            // The last run is framed but the line stays open, so the next node continues on it.
            addFrameForText(t, c, s, i, f, fontLineHeight);
            f = 0;
            // The text ends inside a word: a text glued to it may move it.
            if (word.trail == 0 && lastFrame_ && lastFrame_->kind() == KXStyledFrame::Kind::Text) {
                tailFrame_ = static_cast<KXStyledTextFrame*>(lastFrame_);
                // The byte offset of the last word and, below, its width are what
                // moveTailToNextLine needs to cut the word off this frame.
                tailFrom_ = wordStart;
                tailWidth_ = ww;
            }
        }
    }
}

// Splits the tail word off its frame. For "one two" with the tail starting at byte 4, the old
// frame keeps bytes 0 to 4 and a new one on the next line takes 4 to 7. breakLine clears the tail,
// so the frame is remembered first.
void KXStyledLayout::moveTailToNextLine() {
    KXStyledTextFrame* from = tailFrame_;
    tailFrame_ = nullptr;
    if (!from || from->node() == nullptr) return;
    const double w = tailWidth_;
    const size_t end = from->offset() + from->length();
    const size_t start = std::max(tailFrom_, from->offset());
    // The frame keeps what came before the word (nothing when it was all the word).
    from->shortenTo(start - from->offset());
    from->setWidth(std::max(0.0, from->width() - w));
    // From right to left the right edge stays in place, so the left edge moves in by the width
    // that was cut off.
    if (rightToLeft_) from->setX(from->x() + w);
    lineWidth_ -= w;
    breakLine();
    // Element, node and font come from the old frame, because the text now being laid out is the
    // next node and may have another font.
    auto frame = makeFrame<KXStyledTextFrame>(from->element(), from->node(), start, end - start, false);
    frame->setFont(from->font() ? from->font() : &font());
    const double h = from->height();
    addContentFrame(frame, w, h);
    // The new line must count the moved word before layoutText goes on, or the text glued to it
    // would be fitted as if the line were empty.
    expandLineWidth(w);
    inflateLineHeight(h);
}
