// Lays a styled node tree out into frames (KXStyledFrame.h) for a width:
// text is broken into lines word by word (a word wider than the line is
// split between characters), styled elements get their boxes with margins,
// padding and minimum sizes from the global style sheet, pictures sit in the
// flow, as absolute boxes or as left and right floats, and the pieces of each
// line are aligned on a common baseline. Every frame's bounds are rounded to
// whole points when the frame is made.
//
// Words are measured once per text node and font (KXStyledTextNode::measure),
// so laying the same tree out again at another width measures nothing.
//
// KXStyledLayoutArabic places from right to left: lines start at a right edge
// and content runs leftwards; inline boxes (the touch areas of links) grow
// leftwards over their text.
//
// One layout serves one pass: make it, set width and font, call layout(),
// read rootFrame, height and invalidImages. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyledFrame.h"
#include "toolkit/style/KXStyledNode.h"

// Image nodes whose pictures are missing (not owned).
using KXStyledImageList = std::vector<KXStyledImageNode*>;

class KXStyledLayout {
public:
    // Elements nested deeper than this are not laid out (the parser never
    // makes such trees; this bounds the recursion for trees built by hand).
    static constexpr int kMaxDepth = 1024;
    // A lone text node longer than this is laid out word by word rather than
    // measured as one wrapped block.
    static constexpr size_t kWholeTextLimit = 8192;
    // A layout (with its nested layouts) makes at most this many frames; the
    // content after that is not laid out. A megabyte of text at phone width
    // makes about 30 000 frames; the limit keeps hostile markup (a long word
    // in deeply nested links at a tiny width) from taking gigabytes.
    static constexpr size_t kMaxFrames = 200000;

    KXStyledLayout();
    explicit KXStyledLayout(KXStyledNode* rootNode);
    // A nested layout starting at x (the left edge of its lines).
    KXStyledLayout(double x, double width, double height);
    virtual ~KXStyledLayout();
    KXStyledLayout(const KXStyledLayout&) = delete;
    KXStyledLayout& operator=(const KXStyledLayout&) = delete;

    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    double height() const { return height_; }
    void setHeight(double h) { height_ = h; }
    // Where laying out may stop: once a line would start at or below this y,
    // the rest of the content is neither measured nor laid out, and the
    // height is then at least this much (a reader of the height tells a cut
    // layout by it). Infinity (the default): everything is laid out. Nested
    // layouts share it.
    double maxHeight() const { return *maxHeight_; }
    void setMaxHeight(double h) { ownMaxHeight_ = h; }
    // Some content was left out (the frame limit or the height reached).
    bool stopped() const { return *stopped_; }
    // The current font; the global style sheet's font when none was set.
    const gfx::Font& font();
    void setFont(std::optional<gfx::Font> font);
    void setFont(const gfx::Font* font);

    // Lays out the chain starting at `node` and closes the last line.
    void layout(KXStyledNode* node);
    // Lays out the chain starting at `node` as the children of `container`.
    void layoutContainer(KXStyledNode* node, KXStyledElement* container);

    const KXStyledFramePtr& rootFrame() const { return rootFrame_; }
    const std::shared_ptr<KXStyledImageList>& invalidImages() const { return invalidImages_; }
    // When set, a single text node that is the whole document is laid out
    // word by word like any other text, from the kept sizes of its words,
    // as long as wordsSuffice says words break it as a wrapped block would;
    // otherwise (the default) it is measured and placed in one step.
    bool singleTextByWords() const { return singleTextByWords_; }
    void setSingleTextByWords(bool byWords) { singleTextByWords_ = byWords; }
    // Whether breaking `text` only at its spaces and measuring it word by
    // word lays it out as the text engine's wrapping would: true for
    // non-empty valid UTF-8 of left-to-right scripts written with spaces
    // between words (Latin, Greek, Cyrillic, Armenian, common punctuation
    // and symbols); false when it holds control characters (newlines, tabs),
    // soft hyphens, non-breaking or zero-width spaces, right-to-left or
    // direction-control characters, or characters of scripts that break
    // without spaces (CJK, Thai, emoji...).
    static bool wordsSuffice(std::string_view text);
    void setInvalidImages(std::shared_ptr<KXStyledImageList> list) { invalidImages_ = std::move(list); }

    // The bold and italic system fonts at the current font's size.
    static gfx::Font boldVersionOfFont(const gfx::Font& font);
    static gfx::Font italicVersionOfFont(const gfx::Font& font);
    // The last node in document order that is not an element (null when the
    // chain ends with an empty element).
    static KXStyledNode* findLastNode(KXStyledNode* node);

protected:
    // Right-to-left placement: lines start at `xPos` and run leftwards.
    void setRightToLeft(double xPos);
    virtual std::unique_ptr<KXStyledLayout> makeNestedLayout(double x, double width, double height) const;

private:
    const gfx::Font& boldFont();
    const gfx::Font& italicFont();
    const KXStylePtr& linkStyle();
    void offsetFrame(KXStyledFrame* frame, double dy);
    void expandLineWidth(double w);
    void inflateLineHeight(double h);
    void growInlineFrame(KXStyledFrame* frame, double w) const;
    void addFrame(const KXStyledFramePtr& frame);
    void pushFrame(const std::shared_ptr<KXStyledBoxFrame>& frame);
    void popFrame();
    gfx::Rect placedBounds(double w, double h) const;
    void addContentFrame(const KXStyledFramePtr& frame, double w);
    void addContentFrame(const KXStyledFramePtr& frame, double w, double h);
    void addAbsoluteFrame(const KXStyledFramePtr& frame, double w, double h);
    KXStyledInlineFrame* addInlineFrame(const KXStylePtr& style, KXStyledElement* element, double w, double h);
    KXStyledInlineFrame* cloneInlineFrame(KXStyledInlineFrame* frame);
    KXStyledBoxFrame* addBlockFrame(const KXStylePtr& style, KXStyledElement* element, double w, double h);
    double baselineOf(KXStyledFrame* frame);
    void checkFloats();
    void breakLine();
    void addFrameForText(KXStyledTextNode* node, KXStyledElement* element, size_t from, size_t to, double w,
                         double h, bool wraps = false);
    void layoutElement(KXStyledElement* element);
    void layoutImage(KXStyledImageNode* image, KXStyledElement* container);
    void layoutText(KXStyledTextNode* text, KXStyledElement* container);
    // The word the line ends in, begun in an earlier run, goes down to a new
    // line with the word that continues it.
    void moveTailToNextLine();
    // The words of the text measured in the current font, at least `count`
    // of them when the text has as many (words are measured as the layout
    // reaches them, a few at a time, and kept in the node).
    const std::vector<KXStyledTextNode::Word>& wordsOf(KXStyledTextNode* text, size_t count);
    gfx::Size charSize(std::string_view ch);

    double x_ = 0;
    double width_ = 0;
    double height_ = 0;
    double lineWidth_ = 0;
    double lineHeight_ = 0;
    double minX_ = 0;
    double floatLeftWidth_ = 0;
    double floatRightWidth_ = 0;
    double floatHeight_ = 0;
    bool rightToLeft_ = false;
    bool singleTextByWords_ = false;
    double xPos_ = 0;
    int depth_ = 0;
    size_t ownFrameCount_ = 0;
    size_t* frameCount_ = &ownFrameCount_;  // shared with nested layouts
    double ownMaxHeight_ = std::numeric_limits<double>::infinity();
    const double* maxHeight_ = &ownMaxHeight_;  // shared with nested layouts
    bool ownStopped_ = false;
    bool* stopped_ = &ownStopped_;  // shared with nested layouts
    // No more content is laid out: the frame limit is reached, or the lines
    // have passed the height where laying out may stop.
    bool full() const { return *frameCount_ >= kMaxFrames || height_ >= *maxHeight_; }

    // When the line ends inside a word (no white space after its last
    // run): that word's part in the last text frame, which a run glued to it
    // keeps company (there is no line break between them).
    KXStyledTextFrame* tailFrame_ = nullptr;
    size_t tailFrom_ = 0;
    double tailWidth_ = 0;

    KXStyledFramePtr rootFrame_;
    KXStyledFrame* lineFirstFrame_ = nullptr;
    KXStyledInlineFrame* inlineFrame_ = nullptr;
    KXStyledBoxFrame* topFrame_ = nullptr;
    KXStyledFrame* lastFrame_ = nullptr;

    // Fonts are held as their process-wide copies (KXStyledFontFor).
    const gfx::Font* font_ = nullptr;
    const gfx::Font* boldFont_ = nullptr;
    const gfx::Font* italicFont_ = nullptr;
    std::optional<KXStylePtr> linkStyle_;
    KXStyledNode* rootNode_ = nullptr;
    std::shared_ptr<KXStyledImageList> invalidImages_;

    // Where this layout's frames are made.
    KXStyledArena* arena_ = KXStyledArena::create();
    template <class T, class... Args>
    std::shared_ptr<T> makeFrame(Args&&... args) {
        return std::allocate_shared<T>(KXStyledArenaAllocator<T>(arena_), std::forward<Args>(args)...);
    }

    // The size and first baseline of a picture drawn as text (a smiley's
    // emoji) in the current font, measured once per layout and font: a post
    // of thousands of smilies measures each kind once.
    struct InlineText {
        gfx::Size size;
        double baseline = 0;
    };
    const InlineText& inlineTextSize(const std::string& text);
    const gfx::Font* inlineTextFont_ = nullptr;
    std::unordered_map<std::string, InlineText> inlineTexts_;

    // Sizes of texts of up to four bytes (single characters, short words;
    // their bytes and length packed in the key) in the font they were
    // measured with.
    const gfx::Font* charCacheFont_ = nullptr;
    std::unordered_map<uint64_t, gfx::Size> charCache_;
};

// The same layout with the x axis mirrored.
class KXStyledLayoutArabic : public KXStyledLayout {
public:
    // Lines start at `xPos` (the document passes its width).
    KXStyledLayoutArabic(KXStyledNode* rootNode, double xPos);
    // A nested layout: it starts at 0 (the x argument is not used).
    KXStyledLayoutArabic(double x, double width, double height);

protected:
    std::unique_ptr<KXStyledLayout> makeNestedLayout(double x, double width, double height) const override;
};
