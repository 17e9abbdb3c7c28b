// The nodes of a styled text: text runs, elements (blocks, inline spans, bold,
// italic, links, user/post/topic references, e-mail addresses, buttons) and
// pictures, as the markup parser (KXStyledTextParser.h) makes them.
//
// Ownership: a node owns the rest of its sibling chain through nextSibling,
// and an element owns its children through firstChild; parentNode and
// lastChild are plain back pointers. Releasing the first node of a chain
// releases the whole chain and everything below it, without recursion (a
// chain of a million siblings or a tree a million levels deep is freed in
// constant stack).
//
// Tapping or long-pressing a link-like node hands its target to the
// navigator's hooks (KXNavigatorOpenURL and friends). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"

class KXStyledNode;
class KXStyledElement;
using KXStyledNodePtr = std::shared_ptr<KXStyledNode>;

// What a node is, as bits (answered without a dynamic cast, for the layout's
// inner loops).
enum KXStyledNodeTrait : unsigned {
    KXStyledTraitText = 1u << 0,
    KXStyledTraitElement = 1u << 1,
    KXStyledTraitBlock = 1u << 2,
    KXStyledTraitLineBreak = 1u << 3,
    KXStyledTraitLink = 1u << 4,
    KXStyledTraitBold = 1u << 5,
    KXStyledTraitItalic = 1u << 6,
    KXStyledTraitImage = 1u << 7,
};

class KXStyledNode : public std::enable_shared_from_this<KXStyledNode> {
public:
    // KXStyledNodeTrait bits of the node's class.
    virtual unsigned traits() const { return 0; }
    bool hasTrait(unsigned t) const { return (traits() & t) != 0; }

    KXStyledNode();
    // A node followed by `next`.
    explicit KXStyledNode(KXStyledNodePtr next);
    virtual ~KXStyledNode();
    KXStyledNode(const KXStyledNode&) = delete;
    KXStyledNode& operator=(const KXStyledNode&) = delete;

    // The last node of the chain that starts at `node` (the node itself when
    // it has no next sibling); null for null.
    static KXStyledNode* findLastSibling(KXStyledNode* node);

    const KXStyledNodePtr& nextSibling() const { return next_; }
    // Replaces the following node (the old one is let go); the new one takes
    // this node's parent.
    void setNextSibling(KXStyledNodePtr node);
    KXStyledElement* parentNode() const { return parent_; }
    void setParentNode(KXStyledElement* parent) { parent_ = parent; }

    // The plain text of this node alone (not of its following siblings).
    virtual std::string outerText() const;
    // Markup of this node and all its following siblings (every element is
    // written as a div).
    std::string outerHTML() const;
    // A short form for diagnostics.
    virtual std::string description() const;

    // This node when it is a T, else the nearest ancestor that is; null past the top.
    template <class T>
    T* ancestorOrSelfWithClass() {
        for (KXStyledNode* n = this; n; n = n->parentNodeAsNode()) {
            if (auto* t = dynamic_cast<T*>(n)) return t;
        }
        return nullptr;
    }

    // What a tap and a long press do (the base does nothing).
    virtual void performDefaultAction();
    virtual void performLongPressAction();

protected:
    friend class KXStyledElement;
    // The node's own markup, without its siblings (outerHTML joins these).
    virtual void appendOwnHTML(std::string& out) const;
    KXStyledNode* parentNodeAsNode() const;

    KXStyledNodePtr next_;
    // The first child of an element (always null for other nodes); kept here
    // so that the base destructor can free the whole tree without recursion.
    KXStyledNodePtr firstChild_;
    KXStyledElement* parent_ = nullptr;
};

class KXStyledTextNode : public KXStyledNode {
public:
    unsigned traits() const override { return KXStyledTraitText; }
    KXStyledTextNode() = default;
    explicit KXStyledTextNode(std::string text, KXStyledNodePtr next = nullptr);

    const std::string& text() const { return text_; }
    void setText(std::string text);

    std::string outerText() const override { return text_; }
    std::string description() const override { return text_; }

    // The words of the text as measured with one font, kept so that laying the
    // text out again at another width measures nothing. A word runs up to and
    // including its ending white space. Filled by the layout as far as it
    // reaches (a layout that stops at a height measures no further).
    struct Word {
        uint32_t end = 0;     // byte offset just past the word
        float width = 0;      // on one line, as drawn (not rounded)
        float height = 0;
        float trail = 0;      // of that, the ending white space's
    };
    struct Measure {
        const void* font = nullptr;  // the process-wide copy of the font measured with
        std::vector<Word> words;
        bool complete = false;  // every word of the text is measured
    };
    Measure& measure() const { return measure_; }

protected:
    void appendOwnHTML(std::string& out) const override;

private:
    std::string text_;
    mutable Measure measure_;
};

class KXStyledElement : public KXStyledNode {
public:
    unsigned traits() const override { return KXStyledTraitElement; }
    KXStyledElement() = default;
    // An element with one text child holding `text`, followed by `next`.
    explicit KXStyledElement(const std::string& text, KXStyledNodePtr next = nullptr);

    const KXStyledNodePtr& firstChild() const { return firstChild_; }
    KXStyledNode* lastChild() const { return lastChild_; }
    const std::string& className() const { return className_; }
    void setClassName(std::string name) { className_ = std::move(name); }

    // Appends the chain that starts at `node` to the children.
    void addChild(KXStyledNodePtr node);
    void addText(std::string text);
    // Puts `replacement` (or nothing) in the place of `child`; the rest of the
    // chain stays. Nothing happens when `child` is not a child of this element.
    void replaceChildWithChild(KXStyledNode* child, KXStyledNodePtr replacement);
    // The first element below this one, in document order (an element before
    // its own children), whose class name is `name`; null when none.
    KXStyledElement* getElementByClassName(const std::string& name) const;

    std::string outerText() const override;
    std::string description() const override;

protected:
    void appendOwnHTML(std::string& out) const override;
    std::string firstChildDescription() const;

private:
    KXStyledNode* lastChild_ = nullptr;
    std::string className_;
};

// div and p: starts and ends a line.
class KXStyledBlock : public KXStyledElement {
public:
    unsigned traits() const override { return KXStyledElement::traits() | KXStyledTraitBlock; }
    using KXStyledElement::KXStyledElement;
};

// br, and the newlines of plain text.
class KXStyledLineBreakNode : public KXStyledBlock {
public:
    unsigned traits() const override { return KXStyledBlock::traits() | KXStyledTraitLineBreak; }
    using KXStyledBlock::KXStyledBlock;
};

// span: flows with the text.
class KXStyledInline : public KXStyledElement {
public:
    using KXStyledElement::KXStyledElement;
};

class KXStyledBoldNode : public KXStyledInline {
public:
    unsigned traits() const override { return KXStyledInline::traits() | KXStyledTraitBold; }
    using KXStyledInline::KXStyledInline;
    std::string description() const override;
};

class KXStyledItalicNode : public KXStyledInline {
public:
    unsigned traits() const override { return KXStyledInline::traits() | KXStyledTraitItalic; }
    using KXStyledInline::KXStyledInline;
    std::string description() const override;
};

// a, and the bare addresses of plain text: a tap opens URL through the navigator.
class KXStyledLinkNode : public KXStyledInline {
public:
    unsigned traits() const override { return KXStyledInline::traits() | KXStyledTraitLink; }
    KXStyledLinkNode() = default;
    explicit KXStyledLinkNode(std::string url, KXStyledNodePtr next = nullptr);
    KXStyledLinkNode(const std::string& text, std::string url, KXStyledNodePtr next);

    const std::string& URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    bool hasURL() const { return !url_.empty(); }
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    std::string description() const override;
    void performDefaultAction() override;
    void performLongPressAction() override;

private:
    std::string url_;
    bool highlighted_ = false;
};

// username, post and topic: URL holds one of the three markers below.
class KXStyledDashboardNode : public KXStyledLinkNode {
public:
    static constexpr const char* kUserNameMarker = "xxxxxxxxxxusername";
    static constexpr const char* kPostMarker = "xxxxxxxxxxpost";
    static constexpr const char* kTopicMarker = "xxxxxxxxxxtopic";

    using KXStyledLinkNode::KXStyledLinkNode;
    // The post or topic id; empty for a user-name reference or a missing id.
    const std::string& theID() const { return id_; }
    void setTheID(std::string id) { id_ = std::move(id); }

    void performDefaultAction() override;

private:
    std::string id_;
};

// em with an e-mail address in URL.
class KXStyledEmailNode : public KXStyledLinkNode {
public:
    using KXStyledLinkNode::KXStyledLinkNode;
    void performDefaultAction() override;
};

class KXStyledInlineBlock : public KXStyledElement {
public:
    using KXStyledElement::KXStyledElement;
};

// button: a tap opens URL (no long-press action).
class KXStyledButtonNode : public KXStyledInlineBlock {
public:
    KXStyledButtonNode() = default;
    explicit KXStyledButtonNode(std::string url, KXStyledNodePtr next = nullptr);
    KXStyledButtonNode(const std::string& text, std::string url, KXStyledNodePtr next);

    const std::string& URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    std::string description() const override;
    void performDefaultAction() override;

private:
    std::string url_;
    bool highlighted_ = false;
};

// img: a picture in the text.
class KXStyledImageNode : public KXStyledElement {
public:
    unsigned traits() const override { return KXStyledElement::traits() | KXStyledTraitImage; }
    KXStyledImageNode() = default;
    explicit KXStyledImageNode(std::string url);

    const std::string& URL() const { return url_; }
    // A new address takes the picture the shared URL cache already has for it
    // (memory, or a "bundle://" or "documents://" file, or a picture of the
    // program's picture table); the same address again changes nothing. A
    // "bundle://" picture that the table draws as text (a smiley's emoji)
    // takes that text instead, drawn at the size of the text around it.
    void setURL(std::string url);
    // The address of `other` with the picture or text it took for it, as
    // setURL(other.URL()) would give on a node without one, without the look-up.
    void setURLAs(const KXStyledImageNode& other);
    // The text the picture is drawn as ("" for a picture drawn as an image).
    const std::string& inlineText() const { return inlineText_; }
    const gfx::Image& image() const { return image_; }
    void setImage(gfx::Image image) { image_ = std::move(image); }
    const gfx::Image& defaultImage() const { return defaultImage_; }
    void setDefaultImage(gfx::Image image) { defaultImage_ = std::move(image); }
    // The size the markup gave; 0 means the picture's own.
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    double height() const { return height_; }
    void setHeight(double h) { height_ = h; }

    std::string description() const override;

protected:
    void appendOwnHTML(std::string& out) const override;

private:
    std::string url_;
    std::string inlineText_;
    gfx::Image image_;
    gfx::Image defaultImage_;
    double width_ = 0;
    double height_ = 0;
};

// The markup tag an element stands for in dumps ("a", "b", "div", "img",
// "ref" for a user reference, "span" for a plain span...).
std::string KXStyledElementKindName(const KXStyledElement& element);

// The chain from `node` as text for tests and diagnostics, one line per node,
// children indented by two spaces more than their element (`depth` levels to
// begin with): a text node as its text in single quotes, an element as its
// kind name with " class=", " url=", " id=" and, for a picture, " src=" and
// its size as given.
std::string KXStyledNodeDump(const KXStyledNode* node, int depth = 0);
