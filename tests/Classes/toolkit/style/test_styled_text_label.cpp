// The styled-text label: touches highlight the element under the finger and
// run its action, long presses, cancelled touches, containers that take the
// tap over, sizing, copying and accessibility.
#include <gtest/gtest.h>

#include "StyledTextTestSupport.h"
#include "backend/Headless.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/Clipboard.h"
#include "ui/Window.h"

namespace {

// Drives a styled-text label in a headless 320 by 480 window with touches and direct calls, then
// reads back its highlight, frame styles, sizes, accessibility elements and pixels. The fixture
// puts the label in an ordinary view. A test usually calls show() to lay out markup and get the
// link frames, then at() to turn a frame into a point to touch. Opened links and long presses end
// up in the recorder's call list. One test moves the label into the container, which just notes
// the labels it is told about.
class Container : public ui::View, public KXStyledTextLabelContainer {
public:
    using ui::View::View;
    // Kept in the order of the calls, with null entries for a cleared highlight. The pointers own
    // nothing.
    std::vector<KXStyledTextLabel*> told;
    void setHighlightedLabel(KXStyledTextLabel* label) override { told.push_back(label); }
};

class StyledLabelTest : public styledtest::StyledTextTest {
protected:
    // The base fixture is set up first and torn down last, so what it provides outlives the views
    // and the screen made here.
    void SetUp() override {
        StyledTextTest::SetUp();
        backend::HeadlessOptions o;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        plain = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 480));
        screen->window().addSubview(plain);
        // Made here but attached to nothing: the label starts under the plain view, so taps go to
        // the link's own action until a test puts this view in between.
        root = std::make_shared<Container>(gfx::Rect(0, 0, 320, 480));
        label = std::make_shared<KXStyledTextLabel>(gfx::Rect(0, 0, 300, 200));
        // The order is top, left, bottom, right: text begins 10 in from the left and 5 down, and
        // the insets take 20 off the width and 10 off the height.
        label->setContentInset({5, 10, 5, 10});
        plain->addSubview(label);
        screen->runTurn();
    }
    // The fixture drops its hold on the views before the screen whose window shows them goes, and
    // the base fixture comes last.
    void TearDown() override {
        label.reset();
        plain.reset();
        root.reset();
        screen.reset();
        StyledTextTest::TearDown();
    }
    // Sets markup and lays the label out; answers the link's parts.
    std::vector<KXStyledInlineFrame*> show(std::string_view markup, double width = 300) {
        // The frame is set before the markup so that the text is laid out at the wanted width. A
        // width of 120 leaves 100 for the text after the side insets.
        label->setFrame({0, 0, width, 200});
        label->setHtml(markup);
        screen->runTurn();
        std::vector<KXStyledInlineFrame*> parts;
        // Walks the top-level frames only. A link that wraps gives one inline frame per line,
        // while a link inside a span would not be found here. The returned pointers are owned by
        // the label's text.
        for (KXStyledFrame* f = label->text()->rootFrame().get(); f; f = f->nextFrame().get())
            if (auto* in = dynamic_cast<KXStyledInlineFrame*>(f)) parts.push_back(in);
        return parts;
    }
    // The centre of a frame in window coordinates.
    gfx::Point at(const KXStyledFrame* f) const {
        // Frame positions are relative to the text, so the inset is added back. This equals window
        // coordinates because the label and its parent view both sit at the origin.
        return {f->x() + f->width() / 2 + label->contentInset().left, f->y() + f->height() / 2 + label->contentInset().top};
    }
    KXStylePtr linkStyle(unsigned state) { return KXStyleSheet::globalStyleSheet()->styleWithSelector("linkText:", state); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<Container> root;
    std::shared_ptr<ui::View> plain;
    std::shared_ptr<KXStyledTextLabel> label;
};

TEST_F(StyledLabelTest, ATapOnAWrappedLinkHighlightsBothPartsAndOpensItOnce) {
    // 100 units of text width are too narrow for the sentence, so the link breaks over two lines
    // and yields two frames for one node.
    const auto parts = show("see <a href=\"http://x/\">a long link text</a> here", 120);
    ASSERT_EQ(parts.size(), 2u);
    // Touching the second part must light the first as well, since the highlight belongs to the
    // link and not to the frame under the finger.
    screen->touchDown(at(parts[1]));
    EXPECT_EQ(label->highlightedFrame().get(), parts[1]);
    EXPECT_EQ(parts[0]->style(), linkStyle(KXControlStateHighlighted));
    EXPECT_EQ(parts[1]->style(), linkStyle(KXControlStateHighlighted));
    screen->touchUp(at(parts[1]));
    // Comparing the whole list also proves that the action ran once, not once per part.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"open http://x/"});
    EXPECT_EQ(parts[0]->style(), linkStyle(KXControlStateNormal));
    EXPECT_EQ(parts[1]->style(), linkStyle(KXControlStateNormal));
    EXPECT_EQ(label->highlightedNode(), nullptr);
}

TEST_F(StyledLabelTest, PlainTextAndSpansWithoutAStateTakeNoTap) {
    // This style takes no notice of the control state, and its name lacks the colon that ends
    // "linkText:".
    KXStyleSheet::globalStyleSheet()->setBuilder("box", [](unsigned) {
        return KXSolidFillStyle::styleWithColor(gfx::Color(1, 1, 0, 1), nullptr);
    });
    show("plain <span class=\"box\">boxed</span> text");
    // With the inset removed this is (5, 5) in the text, inside the leading plain words. The next
    // tap goes to the second top-level frame, the boxed span.
    screen->tap({15, 10});
    screen->tap(at(label->text()->rootFrame()->nextFrame().get()));
    EXPECT_EQ(label->highlightedNode(), nullptr);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(StyledLabelTest, TouchesAreHitTestedInsideTheInset) {
    const auto parts = show("<a href=\"http://x/\">link</a>");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->x(), 0);
    // (9, 6) in the label is (-1, 1) in the text: outside.
    screen->touchDown({9, 6});
    EXPECT_EQ(label->highlightedNode(), nullptr);
    screen->touchUp({9, 6});
    // Exactly the inset corner, so (0, 0) in the text: the top and left edges of a frame count as
    // inside it.
    screen->touchDown({10, 5});
    EXPECT_NE(label->highlightedNode(), nullptr);
    screen->touchUp({10, 5});
}

TEST_F(StyledLabelTest, ALongPressOnAnAddressGoesToTheLongPressHook) {
    const auto parts = show("write <em email=\"a@b.c\">me</em>");
    ASSERT_EQ(parts.size(), 1u);
    // The press ends with a single recorded call, so the release must not run the tap action as
    // well.
    screen->longPress(at(parts[0]), 0.6);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"long a@b.c"});
    EXPECT_EQ(label->highlightedNode(), nullptr);
    EXPECT_EQ(parts[0]->style(), linkStyle(KXControlStateNormal));
}

TEST_F(StyledLabelTest, ACancelledTouchClearsTheHighlightSoALaterTouchOpensNothing) {
    const auto parts = show("<a href=\"http://x/\">link</a> and plain text");
    screen->touchDown(at(parts[0]));
    ASSERT_NE(label->highlightedNode(), nullptr);
    ui::TouchList none;
    // The cancel goes straight to the label with an empty touch list, so clearing the highlight
    // cannot depend on finding a touch in that list.
    label->touchesCancelled(none, ui::Event());
    EXPECT_EQ(label->highlightedNode(), nullptr);
    EXPECT_EQ(parts[0]->style(), linkStyle(KXControlStateNormal));
    screen->touchUp(at(parts[0]));
    // A new touch on plain text ends without opening the old link.
    screen->tap({200, 10});
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(StyledLabelTest, ANewHighlightRestoresThePreviousElement) {
    const auto parts = show("<a href=\"http://a/\">one</a> <a href=\"http://b/\">two</a>");
    ASSERT_EQ(parts.size(), 2u);
    label->setHighlightedFrame(parts[0]);
    label->setHighlightedFrame(parts[1]);
    EXPECT_EQ(parts[0]->style(), linkStyle(KXControlStateNormal));
    EXPECT_EQ(parts[1]->style(), linkStyle(KXControlStateHighlighted));
}

TEST_F(StyledLabelTest, InsideAContainerTheContainerTakesTheTap) {
    // The container has the same rectangle as the plain view, so at() still gives the right points
    // after the move.
    label->removeFromSuperview();
    plain->addSubview(root);
    root->addSubview(label);
    const auto parts = show("<a href=\"http://x/\">link</a>");
    screen->touchDown(at(parts[0]));
    screen->touchUp(at(parts[0]));
    EXPECT_TRUE(recorder->calls.empty());
    // Press and release together tell the container once. The highlight then stays on after the
    // release, so that the container can decide when to run the action and when to clear it.
    ASSERT_EQ(root->told.size(), 1u);
    EXPECT_EQ(root->told[0], label.get());
    ASSERT_NE(label->highlightedNode(), nullptr);
    label->highlightedNode()->performDefaultAction();
    label->setHighlightedNode(nullptr);
    EXPECT_EQ(root->told.back(), nullptr);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"open http://x/"});
}

TEST_F(StyledLabelTest, AWidthChangeClearsTheHighlightAndSizingAddsTheInsets) {
    const auto parts = show("<a href=\"http://x/\">link</a>");
    label->setHighlightedFrame(parts[0]);
    label->setFrame({0, 0, 200, 100});
    screen->runTurn();
    EXPECT_EQ(label->highlightedNode(), nullptr);
    // 200 less 10 on the left and 10 on the right. Asked for its size, the label adds those 20
    // back, and 5 above and 5 below to the text height.
    EXPECT_EQ(label->text()->width(), 180);
    const gfx::Size fits = label->sizeThatFits({});
    EXPECT_EQ(fits.width, 200);
    EXPECT_EQ(fits.height, label->text()->height() + 10);
}

TEST_F(StyledLabelTest, CopyPutsThePlainTextOnTheClipboard) {
    ui::Clipboard::setGeneral(nullptr);
    show("a <b>bold</b> move");
    label->copy();
    EXPECT_EQ(ui::Clipboard::general().text(), "a bold move");
}

TEST_F(StyledLabelTest, AccessibilityDescribesLinksAndLinesOfText) {
    show("<span class=\"x\">words <a href=\"http://x/\">link</a></span>");
    // The link sits inside the span, yet it must come out as an element of its own, and the blank
    // before it stays with the words.
    const auto& elements = label->accessibilityElements();
    ASSERT_EQ(elements.size(), 2u) << label->text()->dumpFrames();
    EXPECT_EQ(elements[0].label, "words ");
    EXPECT_EQ(elements[0].traits, KXStyledTextLabel::kTraitStaticText);
    EXPECT_EQ(elements[1].label, "link");
    EXPECT_EQ(elements[1].traits, KXStyledTextLabel::kTraitLink);
    EXPECT_GT(elements[1].frame.x(), elements[0].frame.x());
}

// Every link is an element of its own, wherever it stands among the text.
TEST_F(StyledLabelTest, AccessibilityListsEveryLinkWhereverItStands) {
    struct Case {
        const char* name;
        const char* markup;
        const char* elements;  // "T:" static text, "L:" link, in order
    } cases[] = {
        {"link first", "<a href=\"http://a/\">first</a> then text", "L:first|T: then text"},
        {"link after text", "plain words <a href=\"http://a/\">link</a>", "T:plain words |L:link"},
        {"link between texts", "before <a href=\"http://a/\">mid</a> after", "T:before |L:mid|T: after"},
        {"two links", "a <a href=\"http://a/\">one</a> b <a href=\"http://b/\">two</a>", "T:a |L:one|T: b |L:two"},
        {"no link", "only plain words", "T:only plain words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.markup);
        std::string got;
        for (const auto& e : label->accessibilityElements()) {
            // The bar goes between elements only, so "before " and a link "mid" read "T:before
            // |L:mid".
            got += got.empty() ? "" : "|";
            got += (e.traits == KXStyledTextLabel::kTraitLink ? "L:" : "T:") + e.label;
            EXPECT_GT(e.frame.width(), 0) << e.label;
        }
        EXPECT_EQ(got, c.elements) << label->text()->dumpFrames();
    }
}

}  // namespace

namespace {

TEST_F(StyledLabelTest, ARedrawOfPartOfTheLabelKeepsTheTextInPlace) {
    show("some <b>bold</b> words");
    // The dirty rectangle is only passed on and the context is not clipped to it, so both calls
    // should paint the same pixels.
    auto render = [&](const gfx::Rect& dirty) {
        gfx::Context ctx = gfx::Context::bitmap(300, 40);
        label->drawRect(ctx, dirty);
        return ctx.makeImage();
    };
    const gfx::Image whole = render(label->bounds());
    // Starts at (100, 10): text placed from the dirty rectangle instead of the label's bounds
    // would shift by that much and differ.
    const gfx::Image part = render(gfx::Rect(100, 10, 50, 20));
    int differing = 0, inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
            if (whole.pixelARGB(x, y) != part.pixelARGB(x, y)) ++differing;
            // The top byte of an ARGB pixel is its alpha. Counting inked pixels keeps two blank
            // pictures from passing as equal.
            if (whole.pixelARGB(x, y) >> 24) ++inked;
        }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(differing, 0);
}

}  // namespace
