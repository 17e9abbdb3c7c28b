// One piece of styled text: the node tree of parsed markup, laid out on demand
// to a width into frames, drawn at a point, hit-tested, and completed with the
// inline pictures it fetches through the toolkit's request queue.
//
// The layout runs right to left when the setting "is_arabic_rebranding" is on
// (read at every layout). Pictures are fetched only while a delegate is set;
// a picture that arrives redraws (through the delegate) without a new layout.
// Main thread only.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/style/KXStyledFrame.h"
#include "toolkit/style/KXStyledLayout.h"
#include "toolkit/style/KXStyledNode.h"

namespace gfx {
class Context;
}
class KXStyledText;

class KXStyledTextDelegate {
public:
    virtual ~KXStyledTextDelegate();
    // A picture arrived: draw again.
    virtual void styledTextNeedsDisplay(KXStyledText& text) {}
};

class KXStyledText : public KXURLRequestDelegate {
public:
    static constexpr const char* kRightToLeftKey = "is_arabic_rebranding";

    // Markup read with line breaks kept as spaces and bare addresses linked;
    // null when it makes no node.
    static std::shared_ptr<KXStyledText> textFromXHTML(std::string_view markup);
    static std::shared_ptr<KXStyledText> textFromXHTML(std::string_view markup, bool lineBreaks, bool URLs);
    // Plain text (no markup) with bare addresses linked.
    static std::shared_ptr<KXStyledText> textWithURLs(std::string_view text, bool lineBreaks = false);

    KXStyledText();
    explicit KXStyledText(KXStyledNodePtr rootNode);
    ~KXStyledText() override;
    KXStyledText(const KXStyledText&) = delete;
    KXStyledText& operator=(const KXStyledText&) = delete;

    // Not owned. Setting a new delegate starts fetching the missing pictures.
    KXStyledTextDelegate* delegate() const { return delegate_; }
    void setDelegate(KXStyledTextDelegate* delegate);

    const KXStyledNodePtr& rootNode() const { return rootNode_; }
    // Replaces the tree (picture loads for the old tree stop; the layout is
    // dropped, since the frames refer to the old nodes).
    void setRootNode(KXStyledNodePtr node);

    // The base font; none: the global style sheet's font.
    const std::optional<gfx::Font>& font() const { return font_; }
    void setFont(std::optional<gfx::Font> font);
    double width() const { return width_; }
    void setWidth(double width);
    // A text that is one text node is laid out word by word where words
    // suffice (KXStyledLayout::setSingleTextByWords); off by default.
    bool singleTextByWords() const { return singleTextByWords_; }
    void setSingleTextByWords(bool byWords);
    // Where the layout may stop (KXStyledLayout::setMaxHeight): content
    // whose lines would start at or below it is not laid out, and the height
    // is then at least this much. Infinity by default.
    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double height);
    // The last layout left content out (at its maximum height, or past the
    // layout's frame limit): what comes after the content it laid out changes
    // nothing of it.
    bool isCut();
    // The height of the layout, rounded up (lays out when needed).
    double height();
    // The first frame of the layout (lays out when needed).
    const KXStyledFramePtr& rootFrame();
    bool needsLayout() const { return !rootFrame_; }
    void layoutFrames();
    void layoutIfNeeded();
    void setNeedsLayout();
    // Image nodes still without picture and not being fetched.
    const std::shared_ptr<KXStyledImageList>& invalidImages() const { return invalidImages_; }

    void drawAtPoint(gfx::Context& ctx, gfx::Point point, bool highlighted = false);
    // The same, drawing only the frames that reach into `area` (text
    // coordinates) or lie near it: a tall text redrawn in part draws only
    // that part.
    void drawAtPoint(gfx::Context& ctx, gfx::Point point, bool highlighted, const gfx::Rect& area);
    // The innermost box frame under the point (text coordinates); null when none.
    KXStyledBoxFrame* hitTest(gfx::Point point);
    // The first frame made for the node (null before any layout).
    KXStyledFrame* getFrameForNode(const KXStyledNode* node) const;
    static KXStyledFrame* getFrameForNode(const KXStyledNode* node, KXStyledFrame* first);

    // What a drawing of the text shows, as a key for views that share
    // drawings (ui::View::drawingKey): the nodes as the last layout read
    // them (kinds, class names, texts; the current ones when it has not
    // been laid out), its font, width, height limit, words setting,
    // direction and the style sheet's generation. Empty when it names
    // nothing: a text with pictures (they arrive and change later), without
    // a font of its own (the sheet's may change), or longer than kMaxKeyBytes.
    std::string drawingKey() const;
    static constexpr size_t kMaxKeyBytes = 4096;
    // Frames were given styles from outside the layout (a highlight): the
    // drawing names nothing until the next layout.
    void framesRestyled() { laidOutKey_.clear(); }

    // The plain text of the first top-level node.
    std::string description() const;
    // The plain text of every top-level node.
    std::string plainText() const;

    // Editing the top-level chain.
    void addChild(KXStyledNodePtr node);
    void addText(std::string text);
    void insertChildAtIndex(KXStyledNodePtr node, size_t index);
    KXStyledElement* getElementByClassName(const std::string& name) const;

    void stopLoadingImages();
    void loadImages();
    // Requests in flight (tests, diagnostics).
    size_t imageRequestCount() const { return imageRequests_.size(); }

    // The laid-out frames as text, one a line (tests and diagnostics).
    std::string dumpFrames();

    void requestDidStartLoad(KXURLRequest& request) override;
    void requestDidFinishLoad(KXURLRequest& request) override;
    void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) override;
    void requestDidCancelLoad(KXURLRequest& request) override;

private:
    void forgetRequest(KXURLRequest& request);
    std::string makeDrawingKey(bool rightToLeft, uint64_t styles) const;

    KXStyledTextDelegate* delegate_ = nullptr;
    KXStyledNodePtr rootNode_;
    KXStyledFramePtr rootFrame_;
    std::optional<gfx::Font> font_;
    bool singleTextByWords_ = false;
    double width_ = 0;
    double height_ = 0;
    double maxHeight_ = std::numeric_limits<double>::infinity();
    bool cut_ = false;
    // drawingKey() of the last layout (empty: none, or it names nothing).
    std::string laidOutKey_;
    std::shared_ptr<KXStyledImageList> invalidImages_;
    std::vector<std::shared_ptr<KXURLRequest>> imageRequests_;
};
