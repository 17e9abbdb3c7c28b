/*
 * Builds, walks and prints the tree of text, element and picture nodes that the layout reads. Each
 * node owns its next sibling and first child through shared pointers, while parent and last child
 * are plain back pointers that the editing methods must keep in step. Searches and text collection
 * share one walk that climbs by the parent pointers, so a wrong parent would misdirect them.
 * Setting a picture's URL settles at once whether it is drawn as text or as an image, and links
 * and buttons pass their actions on to the navigator functions.
 */
#include "toolkit/style/KXStyledNode.h"

#include <cstdio>

#include "graphics/Pictures.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXResourceURL.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/KXTreeLinks.h"

// ---------------------------------------------------------------- KXStyledNode

KXStyledNode::KXStyledNode() = default;

KXStyledNode::KXStyledNode(KXStyledNodePtr next) { setNextSibling(std::move(next)); }

KXStyledNode::~KXStyledNode() {
    // Left to the members' own destructors, the links would free one another recursively, one
    // level for each sibling, and a long chain could run out of stack. So both links are handed
    // over here, before the members are destroyed.
    KXFreeTreeLinks(next_, firstChild_, &KXStyledNode::next_, &KXStyledNode::firstChild_);
}

KXStyledNode* KXStyledNode::findLastSibling(KXStyledNode* node) {
    if (!node) return nullptr;
    while (node->next_) node = node->next_.get();
    return node;
}

// Replaces everything after this node. Only the first node of the new chain takes over this node's
// parent, and the parent's lastChild_ stays as it was; addChild takes care of both for a whole
// chain.
void KXStyledNode::setNextSibling(KXStyledNodePtr node) {
    if (node == next_) return;
    next_ = std::move(node);
    if (next_) next_->parent_ = parent_;
}

KXStyledNode* KXStyledNode::parentNodeAsNode() const { return parent_; }

std::string KXStyledNode::outerText() const { return {}; }

// Covers this node and the siblings after it, not the ones before. Siblings are looped over, so
// only nesting adds recursion.
std::string KXStyledNode::outerHTML() const {
    std::string out;
    for (const KXStyledNode* n = this; n; n = n->next_.get()) n->appendOwnHTML(out);
    return out;
}

void KXStyledNode::appendOwnHTML(std::string&) const {}

std::string KXStyledNode::description() const { return {}; }

void KXStyledNode::performDefaultAction() {}
void KXStyledNode::performLongPressAction() {}

// ---------------------------------------------------------------- text

KXStyledTextNode::KXStyledTextNode(std::string text, KXStyledNodePtr next)
    : KXStyledNode(std::move(next)), text_(std::move(text)) {}

void KXStyledTextNode::setText(std::string text) {
    text_ = std::move(text);
    // The kept word sizes belong to the old text and would give wrong line breaks for the new one.
    measure_ = {};
}

void KXStyledTextNode::appendOwnHTML(std::string& out) const { out += text_; }

// ---------------------------------------------------------------- elements

KXStyledElement::KXStyledElement(const std::string& text, KXStyledNodePtr next) : KXStyledNode(std::move(next)) {
    addText(text);
}

// Takes a single node or a whole chain: adding a with b as its next sibling makes both children,
// and lastChild_ becomes b. A null node changes nothing.
void KXStyledElement::addChild(KXStyledNodePtr node) {
    if (!node) return;
    // Taken before the pointer is moved away, as both steps after the linking start from it.
    KXStyledNode* added = node.get();
    if (!firstChild_) {
        firstChild_ = std::move(node);
    } else {
        lastChild_->setNextSibling(std::move(node));
    }
    // Linking sets at most the first node's parent, so the rest of the chain gets it here.
    for (KXStyledNode* n = added; n; n = n->next_.get()) n->parent_ = this;
    lastChild_ = findLastSibling(added);
}

void KXStyledElement::addText(std::string text) { addChild(std::make_shared<KXStyledTextNode>(std::move(text))); }

// With children a, b, c, replacing b by x gives a, x, c, and a null replacement gives a, c. If the
// child is not directly under this element, nothing changes.
void KXStyledElement::replaceChildWithChild(KXStyledNode* child, KXStyledNodePtr replacement) {
    KXStyledNode* previous = nullptr;
    KXStyledNode* n = firstChild_.get();
    while (n && n != child) {
        previous = n;
        n = n->next_.get();
    }
    if (!n) return;
    // This reference keeps the old child alive while its links are undone, even if the tree was
    // its only owner.
    KXStyledNodePtr old = previous ? previous->next_ : firstChild_;
    // Moved out first, so that the later siblings survive the change of slot and the removed node
    // no longer holds on to them.
    KXStyledNodePtr rest = std::move(old->next_);
    old->parent_ = nullptr;
    KXStyledNodePtr& slot = previous ? previous->next_ : firstChild_;
    if (replacement) {
        KXStyledNode* r = replacement.get();
        r->parent_ = this;
        slot = std::move(replacement);
        // Overwrites the replacement's own next link: one node goes in, not a chain.
        r->next_ = std::move(rest);
        if (!r->next_) lastChild_ = r;
    } else {
        slot = std::move(rest);
        // When the only child is removed, previous is null and so lastChild_ becomes null too.
        if (!slot) lastChild_ = previous;
    }
}

namespace {

// Calls fn(node) for every node below `root` in document order (an element
// before its children), walking the tree through its links without recursion.
template <class F>
void kxStyledNodeWalkBelow(const KXStyledElement* root, F&& fn) {
    const KXStyledNode* n = root->firstChild().get();
    while (n) {
        // A callback that returns true ends the walk.
        if (fn(n)) return;
        const auto* e = dynamic_cast<const KXStyledElement*>(n);
        if (e && e->firstChild()) {
            n = e->firstChild().get();
            continue;
        }
        // At the end of a sibling chain, climb until an ancestor has a next sibling. Reaching root
        // ends the walk, so root's own siblings are never visited. For root holding b (with text
        // t1) and then t2, the order is b, t1, back up to b, t2, end.
        while (n && !n->nextSibling()) {
            const KXStyledElement* up = n->parentNode();
            n = (up == root || !up) ? nullptr : up;
        }
        if (n) n = n->nextSibling().get();
    }
}

}  // namespace

// Gives the first match in document order, leaving this element itself out, or null. The whole
// class string is compared, so "a" does not find "a b".
KXStyledElement* KXStyledElement::getElementByClassName(const std::string& name) const {
    const KXStyledElement* found = nullptr;
    kxStyledNodeWalkBelow(this, [&](const KXStyledNode* n) {
        const auto* e = dynamic_cast<const KXStyledElement*>(n);
        if (e && e->className_ == name) found = e;
        return found != nullptr;
    });
    return const_cast<KXStyledElement*>(found);
}

// Joins the texts at any depth with nothing between them; pictures and line breaks add nothing.
std::string KXStyledElement::outerText() const {
    std::string out;
    kxStyledNodeWalkBelow(this, [&](const KXStyledNode* n) {
        if (const auto* t = dynamic_cast<const KXStyledTextNode*>(n)) out += t->text();
        return false;
    });
    return out;
}

// Later children are left out: a bold node holding the text x and then an italic node is described
// as *x*.
std::string KXStyledElement::firstChildDescription() const {
    return firstChild_ ? firstChild_->description() : std::string();
}

std::string KXStyledElement::description() const { return firstChildDescription(); }

void KXStyledElement::appendOwnHTML(std::string& out) const {
    if (!firstChild_) {
        out += "<div/>";
        return;
    }
    out += "<div>";
    // One call writes all the children, since outerHTML goes on through the siblings.
    out += firstChild_->outerHTML();
    out += "</div>";
}

std::string KXStyledBoldNode::description() const { return "*" + firstChildDescription() + "*"; }
std::string KXStyledItalicNode::description() const { return "/" + firstChildDescription() + "/"; }

// ---------------------------------------------------------------- links

KXStyledLinkNode::KXStyledLinkNode(std::string url, KXStyledNodePtr next)
    : KXStyledInline(), url_(std::move(url)) {
    setNextSibling(std::move(next));
}

KXStyledLinkNode::KXStyledLinkNode(const std::string& text, std::string url, KXStyledNodePtr next)
    : KXStyledInline(text, std::move(next)), url_(std::move(url)) {}

std::string KXStyledLinkNode::description() const { return "<" + firstChildDescription() + ">"; }

void KXStyledLinkNode::performDefaultAction() {
    if (hasURL()) (void)KXNavigatorOpenURL(URL());
}

void KXStyledLinkNode::performLongPressAction() {
    if (hasURL()) KXNavigatorOpenLongPressURL(URL());
}

// Here the URL is a marker that selects the action, not an address to open. A user is opened by
// the visible text, a post or topic by the id; any other URL does nothing.
void KXStyledDashboardNode::performDefaultAction() {
    if (URL() == kUserNameMarker)
        KXNavigatorOpenUserInfo(outerText());
    else if (URL() == kPostMarker)
        KXNavigatorOpenPost(theID());
    else if (URL() == kTopicMarker)
        KXNavigatorOpenTopic(theID());
}

void KXStyledEmailNode::performDefaultAction() {
    if (hasURL()) KXNavigatorOpenEmail(URL());
}

KXStyledButtonNode::KXStyledButtonNode(std::string url, KXStyledNodePtr next) : url_(std::move(url)) {
    setNextSibling(std::move(next));
}

KXStyledButtonNode::KXStyledButtonNode(const std::string& text, std::string url, KXStyledNodePtr next)
    : KXStyledInlineBlock(text, std::move(next)), url_(std::move(url)) {}

std::string KXStyledButtonNode::description() const { return "<" + firstChildDescription() + ">"; }

void KXStyledButtonNode::performDefaultAction() {
    if (!url_.empty()) (void)KXNavigatorOpenURL(url_);
}

// ---------------------------------------------------------------- images

KXStyledImageNode::KXStyledImageNode(std::string url) { setURL(std::move(url)); }

void KXStyledImageNode::setURL(std::string url) {
    // The same non-empty URL keeps the present picture without another lookup. An empty URL goes
    // on and clears both picture and text.
    if (!url_.empty() && url_ == url) return;
    url_ = std::move(url);
    inlineText_.clear();
    // A bundled picture with a text form is drawn as that text and leaves the image empty; without
    // one it is fetched from the cache like any other URL.
    if (KXIsBundleURL(url_)) {
        if (auto text = gfx::Pictures::inlineText(KXBundlePath(url_))) {
            inlineText_ = std::move(*text);
            image_ = gfx::Image();
            return;
        }
    }
    image_ = url_.empty() ? gfx::Image() : KXURLCache::sharedCache().imageForURL(url_);
}

// Copies the outcome along with the URL, so neither the text form nor the cache is looked up
// again.
void KXStyledImageNode::setURLAs(const KXStyledImageNode& other) {
    url_ = other.url_;
    inlineText_ = other.inlineText_;
    image_ = other.image_;
}

std::string KXStyledImageNode::description() const { return "(" + url_ + ")"; }

void KXStyledImageNode::appendOwnHTML(std::string& out) const {
    out += "<img src=\"";
    out += url_;
    out += "\"/>";
}

// Writes one line per node, indented two spaces per level, for the node, its later siblings and
// all they contain. The depth must not be negative, as it is converted to an unsigned count.
std::string KXStyledNodeDump(const KXStyledNode* node, int depth) {
    std::string out;
    // Depth is bounded by the reader's nesting limit; siblings are walked.
    auto dump = [&out](auto& self, const KXStyledNode* n, int level) -> void {
        for (; n; n = n->nextSibling().get()) {
            out.append(static_cast<size_t>(level) * 2, ' ');
            if (const auto* t = dynamic_cast<const KXStyledTextNode*>(n)) {
                out += "'" + t->text() + "'\n";
                continue;
            }
            const auto* e = dynamic_cast<const KXStyledElement*>(n);
            if (!e) {
                out += "node\n";
                continue;
            }
            out += KXStyledElementKindName(*e);
            if (!e->className().empty()) out += " class=" + e->className();
            // These tests are independent, so a node that matches several types prints the
            // attributes of each.
            if (const auto* l = dynamic_cast<const KXStyledLinkNode*>(e)) out += " url=" + l->URL();
            if (const auto* d = dynamic_cast<const KXStyledDashboardNode*>(e)) out += " id=" + d->theID();
            if (const auto* b = dynamic_cast<const KXStyledButtonNode*>(e)) out += " url=" + b->URL();
            if (const auto* i = dynamic_cast<const KXStyledImageNode*>(e)) {
                char size[64];
                std::snprintf(size, sizeof size, " %gx%g", i->width(), i->height());
                out += " src=" + i->URL() + size;
            }
            out += "\n";
            self(self, e->firstChild().get(), level + 1);
        }
    };
    dump(dump, node, depth);
    return out;
}

// A cast to a base type also succeeds for its derived types, so a derived kind has to be tested
// before its base or it would get the base's name. Whatever matches nothing is a span.
std::string KXStyledElementKindName(const KXStyledElement& e) {
    const KXStyledElement* p = &e;
    return dynamic_cast<const KXStyledDashboardNode*>(p)   ? "ref"
           : dynamic_cast<const KXStyledEmailNode*>(p)     ? "em"
           : dynamic_cast<const KXStyledLinkNode*>(p)      ? "a"
           : dynamic_cast<const KXStyledBoldNode*>(p)      ? "b"
           : dynamic_cast<const KXStyledItalicNode*>(p)    ? "i"
           : dynamic_cast<const KXStyledLineBreakNode*>(p) ? "br"
           : dynamic_cast<const KXStyledBlock*>(p)         ? "div"
           : dynamic_cast<const KXStyledButtonNode*>(p)    ? "button"
           : dynamic_cast<const KXStyledImageNode*>(p)     ? "img"
                                                           : "span";
}
