/*
 * Holds a chain of styled nodes and turns it into frames when someone first asks for a height, a
 * frame, a drawing or a hit. A null rootFrame_ is the one sign that a layout is due, so the
 * setters that change the layout just drop it. Each layout also yields the image nodes without a
 * picture, which are filled from the cache or requested while a delegate is set. Frames and
 * requests refer to nodes, so both have to go before the node tree is replaced or freed.
 */
#include "toolkit/style/KXStyledText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "core/Settings.h"
#include "graphics/Context.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLResponse.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyledTextParser.h"

KXStyledTextDelegate::~KXStyledTextDelegate() = default;

std::shared_ptr<KXStyledText> KXStyledText::textFromXHTML(std::string_view markup) {
    return textFromXHTML(markup, false, true);
}

std::shared_ptr<KXStyledText> KXStyledText::textFromXHTML(std::string_view markup, bool lineBreaks, bool URLs) {
    KXStyledTextParser parser;
    // The options steer the parse, so they are set before it runs.
    parser.setParseLineBreaks(lineBreaks);
    parser.setParseURLs(URLs);
    parser.parseXHTML(markup);
    if (!parser.rootNode()) return nullptr;
    return std::make_shared<KXStyledText>(parser.rootNode());
}

std::shared_ptr<KXStyledText> KXStyledText::textWithURLs(std::string_view text, bool lineBreaks) {
    KXStyledTextParser parser;
    parser.setParseLineBreaks(lineBreaks);
    parser.setParseURLs(true);
    parser.parseText(text);
    if (!parser.rootNode()) return nullptr;
    return std::make_shared<KXStyledText>(parser.rootNode());
}

KXStyledText::KXStyledText() = default;

KXStyledText::KXStyledText(KXStyledNodePtr rootNode) : rootNode_(std::move(rootNode)) {}

KXStyledText::~KXStyledText() {
    stopLoadingImages();
    // Frames refer to the nodes: let them go first.
    rootFrame_.reset();
}

// Clearing the delegate also goes through loadImages: it stops the running requests and puts their
// nodes back in invalidImages_, from where a later delegate picks them up again.
void KXStyledText::setDelegate(KXStyledTextDelegate* delegate) {
    if (delegate == delegate_) return;
    delegate_ = delegate;
    loadImages();
}

void KXStyledText::setRootNode(KXStyledNodePtr node) {
    if (node == rootNode_) return;
    // Stopping puts the nodes of running requests into invalidImages_, so the list is cleared
    // after it, not before. The other way round, the list would keep plain pointers into the tree
    // that is about to be let go.
    stopLoadingImages();
    invalidImages_.reset();
    rootFrame_.reset();
    height_ = 0;
    rootNode_ = std::move(node);
}

void KXStyledText::setFont(std::optional<gfx::Font> font) {
    if (font == font_) return;
    font_ = std::move(font);
    setNeedsLayout();
}

void KXStyledText::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    setNeedsLayout();
}

void KXStyledText::setMaxHeight(double height) {
    if (height == maxHeight_) return;
    // A layout that was not cut stays right under a lower limit that it
    // does not reach, or a higher one.
    const bool stays = rootFrame_ && !cut_ && height_ < height;
    // With an uncut layout of height 120, a new limit of 200 keeps the frames, while 120 or 100
    // drops them, since the comparison is strict.
    maxHeight_ = height;
    if (!stays) setNeedsLayout();
}

void KXStyledText::setSingleTextByWords(bool byWords) {
    if (byWords == singleTextByWords_) return;
    singleTextByWords_ = byWords;
    setNeedsLayout();
}

// Running picture requests go on. cut_ and laidOutKey_ keep their old values, but isCut lays out
// before reading the one and drawingKey ignores the other while there is no frame.
void KXStyledText::setNeedsLayout() {
    rootFrame_.reset();
    height_ = 0;
}

bool KXStyledText::isCut() {
    layoutIfNeeded();
    return cut_;
}

double KXStyledText::height() {
    layoutIfNeeded();
    return height_;
}

// The reference is to the member itself, which setNeedsLayout empties; copy the pointer to keep
// the frames longer.
const KXStyledFramePtr& KXStyledText::rootFrame() {
    layoutIfNeeded();
    return rootFrame_;
}

// A text whose layout makes no frame still counts as needing one and is laid out again at the next
// call.
void KXStyledText::layoutIfNeeded() {
    if (!rootFrame_) layoutFrames();
}

// Lays out even when frames exist; layoutIfNeeded is the call that reuses them.
void KXStyledText::layoutFrames() {
    const bool rightToLeft = core::Settings::shared().boolForKey(kRightToLeftKey);
    // Read before the layout looks styles up.
    laidOutKey_ = makeDrawingKey(rightToLeft, KXStyleSheet::generation());
    std::unique_ptr<KXStyledLayout> layout;
    if (rightToLeft)
        layout = std::make_unique<KXStyledLayoutArabic>(rootNode_.get(), width_);
    else
        layout = std::make_unique<KXStyledLayout>(rootNode_.get());
    layout->setWidth(width_);
    layout->setFont(font_);
    layout->setSingleTextByWords(singleTextByWords_);
    layout->setMaxHeight(maxHeight_);
    layout->layout(rootNode_.get());
    rootFrame_ = layout->rootFrame();
    // Rounded up so that a view of whole height holds the last line: 57.2 becomes 58.
    height_ = std::ceil(layout->height());
    cut_ = layout->stopped();
    // Nodes already being fetched stay with their requests.
    invalidImages_ = layout->invalidImages();
    // Comes last because it may call the delegate, which then finds the new frames and height in
    // place. It first cancels the requests in flight and merges their nodes into the new list, so
    // a layout during a fetch asks for those pictures again.
    loadImages();
}

namespace {

// The length in front keeps neighbouring fields apart: "ab" then "c" gives 2ab1c, while "a" then
// "bc" gives 1a2bc. Without it both would read abc and two different texts could share a drawing.
void appendSized(std::string& out, const std::string& s) {
    const uint64_t n = s.size();
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(s);
}

// Appends the chain from `n`, each node as its class's name, then a text
// node's text, or an element's class name, highlight and children in
// brackets; false when it holds a picture or grows past `most` bytes.
// Depth is bounded by the reader's nesting limit.
bool appendNodesKey(std::string& out, const KXStyledNode* n, size_t most) {
    for (; n; n = n->nextSibling().get()) {
        if (n->hasTrait(KXStyledTraitImage)) return false;
        out.append(typeid(*n).name()).push_back('\0');
        if (const auto* t = dynamic_cast<const KXStyledTextNode*>(n)) {
            appendSized(out, t->text());
        } else if (const auto* e = dynamic_cast<const KXStyledElement*>(n)) {
            // The URL is left out, so two links that differ only in their target get the same key.
            appendSized(out, e->className());
            const auto* link = dynamic_cast<const KXStyledLinkNode*>(e);
            const auto* button = dynamic_cast<const KXStyledButtonNode*>(e);
            out.push_back((link && link->highlighted()) || (button && button->highlighted()) ? '1' : '0');
            out.push_back('(');
            if (!appendNodesKey(out, e->firstChild().get(), most)) return false;
            out.push_back(')');
        }
        // Tested after the node is written, so the buffer may pass the limit by that node's text.
        // On false it holds a partial key, which makeDrawingKey throws away.
        if (out.size() > most) return false;
    }
    return true;
}

}  // namespace

// kMaxKeyBytes bounds the node part alone; the font's key and 40 bytes of raw numbers (four
// doubles and the generation) come on top. Raw bytes are enough because the key is just compared
// for equality within the running program.
std::string KXStyledText::makeDrawingKey(bool rightToLeft, uint64_t styles) const {
    if (!rootNode_ || !font_) return {};
    std::string key;
    if (!appendNodesKey(key, rootNode_.get(), kMaxKeyBytes)) return {};
    key.push_back('\0');
    appendSized(key, font_->key());
    const double numbers[] = {width_, maxHeight_, singleTextByWords_ ? 1.0 : 0.0, rightToLeft ? 1.0 : 0.0};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.append(reinterpret_cast<const char*>(&styles), sizeof styles);
    return key;
}

std::string KXStyledText::drawingKey() const {
    // The stored key describes the frames that would be drawn now, even if the direction setting
    // or the style sheet has changed since they were made. It is empty after framesRestyled, until
    // the next layout.
    if (rootFrame_) return laidOutKey_;
    return makeDrawingKey(core::Settings::shared().boolForKey(kRightToLeftKey), KXStyleSheet::generation());
}

void KXStyledText::drawAtPoint(gfx::Context& ctx, gfx::Point point, bool) {
    layoutIfNeeded();
    // Restores the context on leaving, so the translation does not reach the caller's later
    // drawing. Frame bounds are relative to the text's own origin.
    gfx::ContextSaver keep(ctx);
    ctx.translate(point.x, point.y);
    for (KXStyledFrame* f = rootFrame_.get(); f; f = f->nextFrame().get()) f->drawInRect(ctx, f->bounds());
}

void KXStyledText::drawAtPoint(gfx::Context& ctx, gfx::Point point, bool, const gfx::Rect& area) {
    layoutIfNeeded();
    gfx::ContextSaver keep(ctx);
    ctx.translate(point.x, point.y);
    // Ink may pass a frame's box a little (descenders, slanted letters):
    // frames near the area are drawn too.
    const double margin = 2 * (font_ ? font_->lineHeight() : 20);
    // Without a font the margin is 40, so an area from 100 to 200 takes in frames touching 60 to
    // 240: one ending at 55 is skipped, one ending at 62 is drawn. The test is vertical and looks
    // at top-level frames; a box that passes is drawn whole.
    const double top = area.y() - margin, bottom = area.maxY() + margin;
    for (KXStyledFrame* f = rootFrame_.get(); f; f = f->nextFrame().get()) {
        const gfx::Rect& b = f->bounds();
        if (b.maxY() < top || b.y() > bottom) continue;
        f->drawInRect(ctx, b);
    }
}

KXStyledBoxFrame* KXStyledText::hitTest(gfx::Point point) {
    layoutIfNeeded();
    return rootFrame_ ? rootFrame_->hitTest(point) : nullptr;
}

// Does not lay out, so it gives null while a layout is due.
KXStyledFrame* KXStyledText::getFrameForNode(const KXStyledNode* node) const {
    return getFrameForNode(node, rootFrame_.get());
}

// Goes depth first and tests a box before its content, so a node that was split into several
// frames gives the earliest one.
KXStyledFrame* KXStyledText::getFrameForNode(const KXStyledNode* node, KXStyledFrame* first) {
    for (KXStyledFrame* f = first; f; f = f->nextFrame().get()) {
        if (auto* box = dynamic_cast<KXStyledBoxFrame*>(f)) {
            if (box->element() == node) return box;
            if (KXStyledFrame* inner = getFrameForNode(node, box->firstChildFrame().get())) return inner;
        } else if (auto* text = dynamic_cast<KXStyledTextFrame*>(f)) {
            if (text->node() == node) return text;
        } else if (auto* image = dynamic_cast<KXStyledImageFrame*>(f)) {
            if (image->imageNode() == node) return image;
        }
    }
    return nullptr;
}

std::string KXStyledText::description() const { return rootNode_ ? rootNode_->outerText() : std::string(); }

// The texts are joined with nothing between them.
std::string KXStyledText::plainText() const {
    std::string out;
    for (const KXStyledNode* n = rootNode_.get(); n; n = n->nextSibling().get()) out += n->outerText();
    return out;
}

// The node may head a chain, which is added whole. Frames already laid out stay as they are, so
// the new content shows after setNeedsLayout; the same goes for insertChildAtIndex.
void KXStyledText::addChild(KXStyledNodePtr node) {
    if (!node) return;
    if (!rootNode_)
        rootNode_ = std::move(node);
    else
        KXStyledNode::findLastSibling(rootNode_.get())->setNextSibling(std::move(node));
}

void KXStyledText::addText(std::string text) { addChild(std::make_shared<KXStyledTextNode>(std::move(text))); }

void KXStyledText::insertChildAtIndex(KXStyledNodePtr node, size_t index) {
    if (!node) return;
    if (index == 0 || !rootNode_) {
        KXStyledNode* last = KXStyledNode::findLastSibling(node.get());
        last->setNextSibling(std::move(rootNode_));
        rootNode_ = std::move(node);
        return;
    }
    KXStyledNode* before = rootNode_.get();
    // Stops at the node before the wanted place, or at the last node when the index is too large.
    // With A, B, C and index 2 it takes one step to B, and the new chain goes between B and C.
    for (size_t i = 1; i < index && before->nextSibling(); ++i) before = before->nextSibling().get();
    KXStyledNodePtr rest = before->nextSibling();
    KXStyledNode* last = KXStyledNode::findLastSibling(node.get());
    // The rest is hung behind the new chain before the link in front is replaced, as
    // setNextSibling lets go of the old follower and would otherwise free it.
    last->setNextSibling(std::move(rest));
    before->setNextSibling(std::move(node));
}

// Checks an element before its descendants and those before its next sibling, so the first match
// in document order wins.
KXStyledElement* KXStyledText::getElementByClassName(const std::string& name) const {
    for (KXStyledNode* n = rootNode_.get(); n; n = n->nextSibling().get()) {
        if (auto* e = dynamic_cast<KXStyledElement*>(n)) {
            if (e->className() == name) return e;
            if (KXStyledElement* found = e->getElementByClassName(name)) return found;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- pictures

void KXStyledText::stopLoadingImages() {
    if (imageRequests_.empty()) return;
    std::vector<std::shared_ptr<KXURLRequest>> requests;
    // Cancelling leads back to requestDidCancelLoad, which erases from imageRequests_. Swapping
    // the list out first keeps this loop's iterators valid and the requests alive until it ends.
    requests.swap(imageRequests_);
    if (!invalidImages_) invalidImages_ = std::make_shared<KXStyledImageList>();
    for (const auto& r : requests) {
        if (auto* const* node = std::any_cast<KXStyledImageNode*>(&r->userInfo()))
            if (std::find(invalidImages_->begin(), invalidImages_->end(), *node) == invalidImages_->end())
                invalidImages_->push_back(*node);
        r->cancel();
    }
}

void KXStyledText::loadImages() {
    stopLoadingImages();
    if (!delegate_ || !invalidImages_) return;
    // Takes the list away before anything is sent, so that callbacks changing invalidImages_
    // cannot disturb the loop. With no delegate the function has already returned and the nodes
    // stay listed.
    const std::shared_ptr<KXStyledImageList> list = std::move(invalidImages_);
    invalidImages_.reset();
    bool appeared = false;
    for (KXStyledImageNode* node : *list) {
        if (node->URL().empty()) continue;
        gfx::Image cached = KXURLCache::sharedCache().imageForURL(node->URL());
        if (!cached.isNull()) {
            node->setImage(std::move(cached));
            appeared = true;
            continue;
        }
        auto request = KXURLRequest::requestWithURL(node->URL(), this);
        // any_cast matches the exact type, so this has to be stored as a KXStyledImageNode*. It is
        // a plain pointer: the node must outlive the request, which is why setRootNode and the
        // destructor stop loading first.
        request->setUserInfo(node);
        request->setResponse(std::make_shared<KXURLImageResponse>());
        (void)request->send();
    }
    // One call covers the pictures found in the cache, however many there were; fetched ones are
    // announced as they finish.
    if (appeared && delegate_) delegate_->styledTextNeedsDisplay(*this);
}

// Requests enter the list here, not in loadImages, and the shared pointer holds them until they
// finish, fail or are cancelled.
void KXStyledText::requestDidStartLoad(KXURLRequest& request) {
    imageRequests_.push_back(request.shared_from_this());
}

// A request that is not in the list, such as one stopLoadingImages has already taken out, changes
// nothing.
void KXStyledText::forgetRequest(KXURLRequest& request) {
    imageRequests_.erase(std::remove_if(imageRequests_.begin(), imageRequests_.end(),
                                        [&](const auto& r) { return r.get() == &request; }),
                         imageRequests_.end());
}

void KXStyledText::requestDidFinishLoad(KXURLRequest& request) {
    auto* const* node = std::any_cast<KXStyledImageNode*>(&request.userInfo());
    auto response = std::dynamic_pointer_cast<KXURLImageResponse>(request.response());
    if (node && response) (*node)->setImage(response->image());
    // Forgotten before the delegate is told, so imageRequestCount no longer counts it during that
    // call.
    forgetRequest(request);
    if (delegate_) delegate_->styledTextNeedsDisplay(*this);
}

// The node does not go back to invalidImages_, so a new delegate alone does not retry it; a later
// layout has to list it again.
void KXStyledText::requestDidFailLoadWithError(KXURLRequest& request, const core::Error&) {
    forgetRequest(request);
}

void KXStyledText::requestDidCancelLoad(KXURLRequest& request) { forgetRequest(request); }

std::string KXStyledText::dumpFrames() { return KXStyledFrameDump(rootFrame().get()); }
