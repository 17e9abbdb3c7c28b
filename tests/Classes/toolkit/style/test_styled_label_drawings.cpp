// Styled-text labels showing what another one showed recently take its
// drawing instead of laying their text out again: the pixels must be those
// of a drawing made afresh, and a label that differs in anything it draws
// (markup, styles, font, colour, inset, width, direction, highlight) must
// never take another's drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "StyledTextTestSupport.h"
#include "backend/Headless.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/SharedDrawings.h"
#include "ui/Window.h"

namespace {

using LookChange = std::function<void(KXStyledTextLabel&)>;

// An empty `set` is skipped by show(), so such a label keeps its default font, colour and inset.
// `size` is in points; only the position varies between labels of one case.
struct LabelLook {
    const char* name;
    std::string markup;
    LookChange set;
    gfx::Size size;
};

// Images of unequal size give -1, which fails a check for 0 as well as a check for more than 0.
// Whole ARGB values are compared, so a pixel that differs in alpha alone counts too.
long pixelsDifferingIn(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    long n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) n += a.pixelARGB(x, y) != b.pixelARGB(x, y) ? 1 : 0;
    return n;
}

// Counts pixels whose alpha is not 0. That tells text from background only in a snapshot of a
// clear label; in a crop of the window the white root would make every pixel count.
long pixelsInkedIn(const gfx::Image& a) {
    long n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) n += (a.pixelARGB(x, y) >> 24) != 0 ? 1 : 0;
    return n;
}

// Shows labels in a headless window of 320 by 480 points at scale 2. The store of shared drawings
// is one for the whole process, so it is emptied before and after each test; otherwise a label
// could take a drawing left by an earlier test.
class StyledLabelDrawingsTest : public styledtest::StyledTextTest {
protected:
    void SetUp() override {
        StyledTextTest::SetUp();
        ui::SharedDrawings::shared().setEnabled(true);
        ui::SharedDrawings::shared().clear();
        backend::HeadlessOptions o;
        o.device = ui::DeviceKind::Phone;
        o.scale = 2;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 480));
        // The labels have a clear background, so their crops of the window show the text over this
        // white.
        root->setBackgroundColor(gfx::Color::white());
        screen->window().addSubview(root);
        screen->runTurn();
    }
    void TearDown() override {
        root.reset();
        screen.reset();
        // A failed ASSERT in expectAsDrawnAfresh returns while sharing is still off, so it is
        // switched on again here for whatever test runs next.
        ui::SharedDrawings::shared().setEnabled(true);
        ui::SharedDrawings::shared().clear();
        StyledTextTest::TearDown();
    }
    // A label of the case at `y`, shown (drawn in a turn).
    std::shared_ptr<KXStyledTextLabel> show(const LabelLook& c, double y, const LookChange& change = {}) {
        auto label = std::make_shared<KXStyledTextLabel>(gfx::Rect(gfx::Point(10, y), c.size));
        label->setBackgroundColor(gfx::Color::clear());
        if (c.set) c.set(*label);
        label->setHtml(c.markup);
        // The change comes last, so it wins over the case's own look and markup. It still precedes
        // the turn that first draws the label, which is therefore never drawn in its unchanged
        // look.
        if (change) change(*label);
        root->addSubview(label);
        screen->runTurn();
        return label;
    }
    // The label's part of the window.
    gfx::Image shown(KXStyledTextLabel& l) {
        const gfx::Rect f = l.frame();
        // The 2 is the screen's scale, and a label's frame is already in window coordinates
        // because the root lies at 0,0. A label of 300 by 40 at (10, 120) is cropped from pixel
        // (20, 240), 600 by 80 pixels.
        return screen->snapshot().cropped(int(std::lround(f.x() * 2)), int(std::lround(f.y() * 2)),
                                          int(std::lround(f.width() * 2)), int(std::lround(f.height() * 2)));
    }
    // A label of the case drawn with nothing to take shows what `l` shows.
    void expectAsDrawnAfresh(KXStyledTextLabel& l, const LabelLook& c, const LookChange& change = {}) {
        // With sharing off the new label has to lay out and draw itself. It goes at 330, below the
        // labels the tests put at 20, 120 and 220, so no crop holds two of them.
        ui::SharedDrawings::shared().setEnabled(false);
        auto fresh = show(c, 330, change);
        // Had the fresh label not laid its text out, the comparison would set a shared drawing
        // against itself and prove nothing.
        ASSERT_FALSE(fresh->text()->needsLayout());
        EXPECT_EQ(pixelsDifferingIn(l.snapshot(2), fresh->snapshot(2)), 0);
        EXPECT_EQ(pixelsDifferingIn(shown(l), shown(*fresh)), 0);
        // Two blank images would also be equal, so the fresh one must hold some ink.
        EXPECT_GT(pixelsInkedIn(fresh->snapshot(2)), 0);
        fresh->removeFromSuperview();
        ui::SharedDrawings::shared().setEnabled(true);
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ui::View> root;
};

// The base look of the two later tests. The touch test counts on its inset of 5 to work out where
// the link lies in the window.
const LabelLook kActivityLook{"link and bold", "Viewing <b>Announcements</b> in <a href=\"http://x/\">General talk</a>",
                     [](KXStyledTextLabel& l) {
                         l.setFont(gfx::Font::system(13));
                         l.setTextColor(gfx::Color(0.3, 0.3, 0.35));
                         l.setContentInset(gfx::EdgeInsets{5, 5, 5, 5});
                     },
                     gfx::Size(300, 40)};

}  // namespace

TEST_F(StyledLabelDrawingsTest, AnEqualLabelTakesTheDrawingAndShowsWhatAFreshDrawShows) {
    const LabelLook cases[] = {
        kActivityLook,
        {"plain text in the sheet's font", "Reading the forum index", {}, gfx::Size(200, 24)},
        {"wrapped, italic span, coloured", "A line long enough to wrap <i>onto a second one</i> and more",
         [](KXStyledTextLabel& l) {
             l.setFont(gfx::Font::system(15));
             l.setTextColor(gfx::Color(0.6, 0.1, 0.2));
         },
         gfx::Size(180, 60)},
        {"right to left", "مرحبا <b>hello</b>",
         [](KXStyledTextLabel& l) {
             core::Settings::shared().set(KXStyledText::kRightToLeftKey, core::Value(true));
             l.setFont(gfx::Font::system(14));
         },
         gfx::Size(220, 30)},
    };
    for (const LabelLook& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SharedDrawings::shared().clear();
        // The direction is a setting of the whole process, not of a label. It is removed before
        // each case so that none inherits it from the case before.
        core::Settings::shared().remove(KXStyledText::kRightToLeftKey);
        auto first = show(c, 20);
        ASSERT_FALSE(first->text()->needsLayout());
        // Read after the first label was shown, so the difference below counts only what the
        // second label took.
        const uint64_t hits = ui::SharedDrawings::shared().hits();

        // Another one alike, elsewhere: shown without laying its text out.
        auto second = show(c, 120);
        EXPECT_EQ(ui::SharedDrawings::shared().hits(), hits + 1);
        EXPECT_TRUE(second->text()->needsLayout());
        // Ten bytes, not ten letters: in the Arabic case they are exactly the five two-byte
        // letters of the first word, so the search text does not end inside a character.
        EXPECT_NE(ui::dumpViewTree(screen->window()).find(second->text()->plainText().substr(0, 10)), std::string::npos);
        expectAsDrawnAfresh(*second, c);
        first->removeFromSuperview();
        second->removeFromSuperview();
    }
}

TEST_F(StyledLabelDrawingsTest, ALabelThatDrawsDifferentlyNeverTakesAnothersDrawing) {
    const std::pair<const char*, LookChange> changes[] = {
        {"text", [](KXStyledTextLabel& l) { l.setHtml("Viewing <b>Announcements</b> in <a href=\"http://x/\">General talks</a>"); }},
        {"markup", [](KXStyledTextLabel& l) { l.setHtml("Viewing <i>Announcements</i> in <a href=\"http://x/\">General talk</a>"); }},
        {"font", [](KXStyledTextLabel& l) { l.setFont(gfx::Font::system(14)); }},
        {"colour", [](KXStyledTextLabel& l) { l.setTextColor(gfx::Color(0, 0, 1)); }},
        {"highlighted", [](KXStyledTextLabel& l) {
             l.setHighlightedTextColor(gfx::Color(1, 0, 0));
             l.setHighlighted(true);
         }},
        {"inset", [](KXStyledTextLabel& l) { l.setContentInset(gfx::EdgeInsets{5, 8, 5, 5}); }},
        {"width", [](KXStyledTextLabel& l) { l.setFrame(gfx::Rect(l.frame().origin, gfx::Size(140, 40))); }},
        {"height", [](KXStyledTextLabel& l) { l.setFrame(gfx::Rect(l.frame().origin, gfx::Size(300, 44))); }},
        {"right to left", [](KXStyledTextLabel&) { core::Settings::shared().set(KXStyledText::kRightToLeftKey, core::Value(true)); }},
        {"the link's style rebuilt", [](KXStyledTextLabel&) {
             // Its normal look now the highlighted one: the first label's
             // link kept the look it was laid out with.
             auto sheet = KXStyleSheet::globalStyleSheet();
             auto donor = std::make_shared<KXDefaultStyleSheet>();
             // The builder asks a second, untouched sheet; asking the sheet it is installed in
             // would lead back to itself. Capturing the shared pointer keeps that second sheet
             // alive as long as the builder.
             sheet->setBuilder("linkText:", [donor](unsigned) { return donor->buildStyle("linkText:", KXControlStateHighlighted); });
             sheet->freeMemory();
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ui::SharedDrawings::shared().clear();
        core::Settings::shared().remove(KXStyledText::kRightToLeftKey);
        // A change may replace a builder in the global sheet, so each round starts from a new one,
        // set before its first label is shown.
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<KXDefaultStyleSheet>());
        auto first = show(kActivityLook, 20);
        // The change is made after the first label was drawn, so even for a global change such as
        // the direction the stored drawing dates from before it.
        auto other = show(kActivityLook, 120, change);
        // It laid its own text out, and shows what a label drawn afresh shows.
        EXPECT_FALSE(other->text()->needsLayout());
        // This applies the change a second time, to the fresh label, so a change must give the
        // same result when repeated.
        expectAsDrawnAfresh(*other, kActivityLook, change);
        first->removeFromSuperview();
        other->removeFromSuperview();
    }
}

TEST_F(StyledLabelDrawingsTest, ATouchedLinkShowsItsHighlightAndThenTheDrawingOfItsLabel) {
    auto first = show(kActivityLook, 20);
    auto second = show(kActivityLook, 120);
    // The touch must meet a label that has only taken a drawing and has no layout of its own yet;
    // that is the state under test.
    ASSERT_TRUE(second->text()->needsLayout());
    // One reference serves all three labels, as they have the same look and size and a crop does
    // not depend on where the label lies.
    const gfx::Image plain = shown(*second);
    // A finger on the second label's link highlights it there alone (the
    // first one's layout tells where the link lies).
    KXStyledNode* node = first->text()->rootNode().get();
    while (node && !dynamic_cast<KXStyledLinkNode*>(node)) node = node->nextSibling().get();
    ASSERT_NE(node, nullptr);
    const KXStyledFrame* link = first->text()->getFrameForNode(node);
    ASSERT_NE(link, nullptr);
    // The label's origin (10, 120) plus its inset of 5 gives the start of the text; link frames
    // are measured from there. Adding half the link's width and height aims at its middle.
    const gfx::Point at(10 + 5 + link->x() + link->width() / 2, 120 + 5 + link->y() + link->height() / 2);
    screen->touchDown(at);
    screen->runTurn();
    ASSERT_NE(second->highlightedNode(), nullptr);
    EXPECT_GT(pixelsDifferingIn(shown(*second), plain), 0);
    EXPECT_EQ(pixelsDifferingIn(shown(*first), plain), 0);
    // Another label alike shown now takes no highlighted drawing.
    auto third = show(kActivityLook, 220);
    EXPECT_EQ(pixelsDifferingIn(shown(*third), plain), 0);
    // The finger lifts: the link shows as before.
    screen->touchUp(at);
    screen->runTurn();
    EXPECT_EQ(second->highlightedNode(), nullptr);
    EXPECT_EQ(pixelsDifferingIn(shown(*second), plain), 0);
    expectAsDrawnAfresh(*second, kActivityLook);
}
