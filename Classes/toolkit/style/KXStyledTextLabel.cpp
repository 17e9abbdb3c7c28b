/*
 * Lays a shared styled document out to the view's width, draws it and turns touches into actions
 * of the element under the finger. setText makes the label the document's delegate and passes its
 * font down; layoutSubviews later hands over the width. A touch enters at touchesBegan and reaches
 * setHighlightedFrame, which restyles the element's box and records frame and node; touchesEnded
 * or the long press then takes that node, clears the highlight and runs the action. Inside a
 * KXStyledTextLabelContainer taps are left to that view, but long presses are still handled here.
 */
#include "toolkit/style/KXStyledTextLabel.h"

#include <cmath>
#include <typeinfo>

#include "graphics/Context.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/Clipboard.h"
#include "ui/Event.h"
#include "ui/GestureRecognizer.h"

KXStyledTextLabelContainer::~KXStyledTextLabelContainer() = default;

namespace {

// Null when the global sheet is of another kind; the constructor then leaves the font unset and
// the background untouched.
std::shared_ptr<KXDefaultStyleSheet> kxLabelSheet() {
    return std::dynamic_pointer_cast<KXDefaultStyleSheet>(KXStyleSheet::globalStyleSheet());
}

// The style name under which an element highlights, or empty when it does not.
std::string kxLabelHighlightStyleName(const KXStyledElement* e) {
    if (!e) return {};
    std::string name = e->className();
    // The fallback applies to an empty class name only: a link with a class such as "quote" keeps
    // that name, fails the colon test below and does not highlight.
    if (name.empty() && dynamic_cast<const KXStyledLinkNode*>(e)) name = "linkText:";
    if (name.find(':') == std::string::npos) return {};
    return name;
}

}  // namespace

KXStyledTextLabel::KXStyledTextLabel(const gfx::Rect& frame) {
    setFrame(frame);
    if (auto sheet = kxLabelSheet()) {
        font_ = sheet->font();
        setBackgroundColor(sheet->backgroundColor());
    }
    setContentMode(gfx::ContentMode::Redraw);
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& r) { handleLongPress(r); });
    addGestureRecognizer(longPress_);
}

KXStyledTextLabel::~KXStyledTextLabel() {
    // The document is shared and may outlive the label, so it must not keep a pointer to it.
    if (text_) text_->setDelegate(nullptr);
}

// ---------------------------------------------------------------- properties

void KXStyledTextLabel::setText(std::shared_ptr<KXStyledText> text) {
    // Compares pointers, not content: setting the same document again does nothing, even if it was
    // changed in between.
    if (text == text_) return;
    if (text_) text_->setDelegate(nullptr);
    // The highlight belongs to the old document.
    highlightedFrame_.reset();
    highlightedNode_.reset();
    // The cached accessibility list describes the old document's nodes; dropping it makes the next
    // request build a new one.
    accessibility_.reset();
    text_ = std::move(text);
    if (text_) {
        text_->setDelegate(this);
        // The document takes over the label's font, set or unset, before the layout requested
        // below measures anything.
        text_->setFont(font_);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

std::string KXStyledTextLabel::html() const { return text_ ? text_->description() : std::string(); }

void KXStyledTextLabel::setHtml(std::string_view markup) { setText(KXStyledText::textFromXHTML(markup)); }

void KXStyledTextLabel::setFont(std::optional<gfx::Font> font) {
    if (font == font_) return;
    font_ = std::move(font);
    if (text_) text_->setFont(font_);
    setNeedsLayout();
}

gfx::Color KXStyledTextLabel::textColor() {
    if (!textColor_) textColor_ = KXGlobalDefaultSheet()->textColor();
    return *textColor_;
}

// Passing no colour also drops a sheet colour that textColor() had cached, so the next read asks
// the global sheet again.
void KXStyledTextLabel::setTextColor(std::optional<gfx::Color> color) {
    if (color == textColor_) return;
    textColor_ = color;
    setNeedsDisplay();
}

gfx::Color KXStyledTextLabel::highlightedTextColor() {
    if (!highlightedTextColor_) highlightedTextColor_ = KXGlobalDefaultSheet()->highlightedTextColor();
    return *highlightedTextColor_;
}

void KXStyledTextLabel::setHighlightedTextColor(std::optional<gfx::Color> color) { highlightedTextColor_ = color; }

// ---------------------------------------------------------------- highlighting

KXStyledTextLabelContainer* KXStyledTextLabel::container() const {
    // Searched afresh on each call, as the label can move to another parent. The nearest matching
    // ancestor wins; the cast goes sideways, because the container interface is not itself a view.
    for (ui::View* v = superview(); v; v = v->superview())
        if (auto* c = dynamic_cast<KXStyledTextLabelContainer*>(v)) return c;
    return nullptr;
}

// A non-null node is only recorded: no box is restyled and no container is told. Use
// setHighlightedFrame for a visible highlight.
void KXStyledTextLabel::setHighlightedNode(std::shared_ptr<KXStyledElement> node) {
    if (node == highlightedNode_) return;
    if (node)
        highlightedNode_ = std::move(node);
    else
        setHighlightedFrame(nullptr);
}

void KXStyledTextLabel::setStyleForFrame(const KXStylePtr& style, KXStyledBoxFrame* frame) {
    if (auto* in = dynamic_cast<KXStyledInlineFrame*>(frame)) {
        // An inline element broken over several lines has one frame per piece, linked both ways.
        // Touching the second of three pieces steps back to the first and then styles all three,
        // so the whole link changes together. A null frame matches neither branch.
        KXStyledInlineFrame* first = in;
        while (first->inlinePreviousFrame()) first = first->inlinePreviousFrame();
        for (KXStyledInlineFrame* f = first; f; f = f->inlineNextFrame()) f->setStyle(style);
    } else if (frame) {
        frame->setStyle(style);
    }
}

void KXStyledTextLabel::setHighlightedFrame(KXStyledBoxFrame* frame) {
    if (frame == highlightedFrame_.get()) return;
    KXStyledTextLabelContainer* host = container();
    auto sheet = KXStyleSheet::globalStyleSheet();
    // The styles set here may be of a later generation than the layout's.
    if (text_) text_->framesRestyled();

    if (frame) {
        const std::string name = kxLabelHighlightStyleName(frame->element());
        // An element that is not touchable changes nothing, and an earlier highlight stays. A
        // frame without an element stops here too, so the element used below is not null.
        if (name.empty()) return;
        // A new highlight gives the previous element its normal style back.
        if (highlightedFrame_) {
            const std::string old = kxLabelHighlightStyleName(highlightedFrame_->element());
            if (!old.empty()) setStyleForFrame(sheet->styleWithSelector(old, KXControlStateNormal), highlightedFrame_.get());
        }
        // Must come after the old element is restored: both frames may be pieces of one wrapped
        // link, and the opposite order would leave that link in its normal style.
        setStyleForFrame(sheet->styleWithSelector(name, KXControlStateHighlighted), frame);
        // Shared ownership keeps the frame and its node alive even if the document lets go of them
        // while the finger is down.
        highlightedFrame_ = std::static_pointer_cast<KXStyledBoxFrame>(frame->shared_from_this());
        KXStyledElement* e = frame->element();
        highlightedNode_ = std::static_pointer_cast<KXStyledElement>(e->shared_from_this());
        if (host) host->setHighlightedLabel(this);
    } else {
        if (!highlightedFrame_) {
            highlightedNode_.reset();
            return;
        }
        const std::string name = kxLabelHighlightStyleName(highlightedFrame_->element());
        if (!name.empty()) setStyleForFrame(sheet->styleWithSelector(name, KXControlStateNormal), highlightedFrame_.get());
        highlightedFrame_.reset();
        highlightedNode_.reset();
        // Told last, when the label's own state is already empty: a container that answers by
        // clearing the highlight again returns at the first check.
        if (host) host->setHighlightedLabel(nullptr);
    }
    setNeedsDisplay();
}

// ---------------------------------------------------------------- touches

void KXStyledTextLabel::touchesBegan(const ui::TouchList& touches, const ui::Event& event) {
    if (!touches.empty() && text_) {
        gfx::Point p = touches.front()->locationInView(this);
        // The document's coordinates start inside the inset: with 10 left and 5 top, a touch at
        // (15, 12) tests the point (5, 7). Only the first touch counts.
        p.x -= contentInset_.left;
        p.y -= contentInset_.top;
        if (KXStyledBoxFrame* frame = text_->hitTest(p)) setHighlightedFrame(frame);
    }
    ui::View::touchesBegan(touches, event);
}

// Moving the finger neither shifts nor drops the highlight; the element hit when the touch began
// stays the target.
void KXStyledTextLabel::touchesMoved(const ui::TouchList& touches, const ui::Event& event) {
    ui::View::touchesMoved(touches, event);
}

void KXStyledTextLabel::touchesEnded(const ui::TouchList& touches, const ui::Event& event) {
    if (!container() && highlightedNode_) {
        // The action may replace this label's text: keep the node alive.
        const std::shared_ptr<KXStyledElement> node = highlightedNode_;
        // Cleared before the action runs, while the frame still belongs to the text on show.
        setHighlightedFrame(nullptr);
        node->performDefaultAction();
    }
    ui::View::touchesEnded(touches, event);
}

bool KXStyledTextLabel::isLongPressing() const {
    return longPress_ && longPress_->state() == ui::GestureState::Began;
}

void KXStyledTextLabel::touchesCancelled(const ui::TouchList& touches, const ui::Event& event) {
    // A cancelled touch opens nothing later. The long press that has just
    // begun cancels the touch too: it still needs the highlighted element.
    if (!isLongPressing()) setHighlightedFrame(nullptr);
    ui::View::touchesCancelled(touches, event);
}

// Unlike touchesEnded this does not look for a container, so a long press acts inside one as well.
void KXStyledTextLabel::handleLongPress(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureState::Began || !highlightedNode_) return;
    const std::shared_ptr<KXStyledElement> node = highlightedNode_;
    // Besides restoring the style, this empties the highlighted node and tells the container that
    // no label is highlighted. The touch's end then finds nothing to open, so one press does not
    // run both actions.
    setHighlightedFrame(nullptr);
    node->performLongPressAction();
}

// ---------------------------------------------------------------- layout and drawing

void KXStyledTextLabel::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!text_) return;
    // A view 320 wide with insets of 10 on either side lays its text out to 300.
    const double w = bounds().width() - (contentInset_.left + contentInset_.right);
    if (w != text_->width()) {
        // Comes before the new width, so that the normal style goes back onto the frames that were
        // highlighted, not onto a layout that has replaced them.
        setHighlightedNode(nullptr);
        text_->setWidth(w);
    }
}

// Ignores the proposed size and measures at the current bounds, so set the frame's width first.
// Although const, it runs a real layout pass, which drops the highlight when the width has
// changed.
gfx::Size KXStyledTextLabel::sizeThatFits(gfx::Size) const {
    auto* self = const_cast<KXStyledTextLabel*>(this);
    self->layoutSubviews();
    if (!text_) return gfx::Size(contentInset_.left + contentInset_.right, contentInset_.top + contentInset_.bottom);
    return gfx::Size(text_->width() + contentInset_.left + contentInset_.right,
                     text_->height() + contentInset_.top + contentInset_.bottom);
}

void KXStyledTextLabel::drawRect(gfx::Context& ctx, const gfx::Rect& rect) {
    if (!text_) return;
    ctx.setFillColor(highlighted_ ? highlightedTextColor() : textColor());
    // The text's origin is the bounds' corner, whatever part is redrawn; only
    // the frames of the part redrawn are drawn.
    const gfx::Point origin(bounds().x() + contentInset_.left, bounds().y() + contentInset_.top);
    // The redrawn part is passed in the text's own coordinates: with the origin at (10, 5), a
    // rectangle at (0, 40) becomes (-10, 35).
    text_->drawAtPoint(ctx, origin, highlighted_, gfx::Rect(rect.x() - origin.x, rect.y() - origin.y, rect.width(), rect.height()));
}

std::string KXStyledTextLabel::drawingKey() const {
    // A subclass may draw more than the text.
    if (typeid(*this) != typeid(KXStyledTextLabel) || !text_ || highlightedFrame_) return {};
    std::string key = text_->drawingKey();
    if (key.empty()) return {};
    // The colour getters store the sheet's colour on first use, hence the cast.
    auto* self = const_cast<KXStyledTextLabel*>(this);
    const gfx::Color ink = highlighted_ ? self->highlightedTextColor() : self->textColor();
    const double numbers[] = {ink.r,
                              ink.g,
                              ink.b,
                              ink.a,
                              highlighted_ ? 1.0 : 0.0,
                              contentInset_.top,
                              contentInset_.left,
                              contentInset_.bottom,
                              contentInset_.right};
    // Appended as raw bytes: the key is binary, may hold zero bytes and must be compared by its
    // full length. This tail has a fixed size, so it needs no separator from the text's key.
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    return key;
}

void KXStyledTextLabel::styledTextNeedsDisplay(KXStyledText&) { setNeedsDisplay(); }

void KXStyledTextLabel::copy() {
    // Without a document or root node the clipboard keeps what it holds.
    if (!text_ || !text_->rootNode()) return;
    ui::Clipboard::general().setText(text_->plainText());
}

void KXStyledTextLabel::drawnTexts(std::vector<DrawnText>& out) const {
    if (!text_) return;
    std::string t = text_->plainText();
    if (t.empty()) return;
    // The body's ink: marked runs (links, quotes) keep colours of their own.
    const gfx::Color ink = textColor_ ? *textColor_ : KXGlobalDefaultSheet()->textColor();
    out.push_back({std::move(t), ink, bounds().inset(contentInset_)});
}

std::string KXStyledTextLabel::describe() const {
    std::string s = ui::View::describe();
    if (text_) {
        std::string t = text_->plainText();
        if (t.size() > 80) t = t.substr(0, 80);
        s += " styled=\"" + t + "\"";
    }
    if (highlightedNode_) s += " link-highlighted";
    return s;
}

// ---------------------------------------------------------------- accessibility

const std::vector<KXStyledTextLabel::AccessibilityElement>& KXStyledTextLabel::accessibilityElements() {
    if (!accessibility_) {
        // Created before anything is added: the helper appends straight into this list, and a
        // label without text returns an empty one. The returned reference holds only until setText
        // drops the list.
        accessibility_.emplace();
        if (text_ && text_->rootNode()) {
            // The elements take their rectangles from the document's frames, so the layout has to
            // be current before the walk.
            text_->layoutIfNeeded();
            // The document's top level is a chain of siblings: a leading
            // plain text is followed by the nodes after it.
            for (KXStyledNode* n = text_->rootNode().get(); n; n = n->nextSibling().get())
                addAccessibilityElementsForNode(n);
        }
    }
    return *accessibility_;
}

void KXStyledTextLabel::addAccessibilityElementsForNode(KXStyledNode* node) {
    const gfx::Point origin = convertPointTo(gfx::Point(0, 0), nullptr);
    auto moved = [&](gfx::Rect r) {
        r.origin.x += origin.x;
        r.origin.y += origin.y;
        return r;
    };
    // Tested before the general element case, because a link is an element too: its text becomes
    // one link entry and is not descended into as static text.
    if (auto* link = dynamic_cast<KXStyledLinkNode*>(node)) {
        KXStyledFrame* f = text_->getFrameForNode(link);
        // A link without a frame is still listed, with an empty rectangle at the label's origin.
        accessibility_->push_back({moved(f ? f->bounds() : gfx::Rect()), kTraitLink, link->outerText()});
        return;
    }
    if (auto* textNode = dynamic_cast<KXStyledTextNode*>(node)) {
        KXStyledFrame* f = text_->getFrameForNode(textNode);
        while (f) {
            // One element per line group: text frames while they run left to right.
            double top = f->y(), left = f->x(), bottom = f->y() + f->height(), right = f->x() + f->width();
            std::string label;
            KXStyledFrame* g = f;
            for (; g && dynamic_cast<KXStyledTextFrame*>(g); g = g->nextFrame().get()) {
                // A frame that starts left of the group's first frame opens a new group; one at
                // the same x joins. Frames at x 40, 0 and 0 give two groups: the indented first
                // line, then the two others in one taller rectangle.
                if (g != f && g->x() < left) break;
                right = std::max(right, g->x() + g->width());
                bottom = std::max(bottom, g->y() + g->height());
                label += static_cast<KXStyledTextFrame*>(g)->text();
            }
            accessibility_->push_back({moved(gfx::Rect(std::round(left), std::round(top), std::round(right - left),
                                                       std::round(bottom - top))),
                                       kTraitStaticText, label});
            // A text frame is left over only when the left-edge test ended the group, and the next
            // group starts there. At the chain's end, or at a frame of another kind, the node is
            // finished.
            f = (g && dynamic_cast<KXStyledTextFrame*>(g)) ? g : nullptr;
        }
        return;
    }
    // Other elements add no entry of their own; their children are visited in document order. A
    // node that matches no case, or has no children, adds nothing.
    if (auto* e = dynamic_cast<KXStyledElement*>(node))
        for (KXStyledNode* c = e->firstChild().get(); c; c = c->nextSibling().get()) addAccessibilityElementsForNode(c);
}
