/*
 * Checks how a button chooses and draws its title, style, font and image for each control state.
 * The fixture installs a sheet that paints every state in its own colour, so the drawing tests can
 * read the chosen style from a single pixel of a headless screen. Other tests ask the button
 * directly which value it would use or how large it would be. Image tests go through the shared
 * image cache and request queue and stay off the network, so they must put both back as they found
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StyleTestSupport.h"
#include "backend/Headless.h"
#include "graphics/Context.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXTButton.h"
#include "ui/Window.h"

using gfx::Color;
using gfx::Rect;
using gfx::Size;

namespace {

// Paints at scale 1, so a size in points is also the size in pixels.
gfx::Image kxtbuttonSolidImage(Color color, Size size) {
    gfx::Context ctx = gfx::Context::bitmap(size, 1);
    ctx.setFillColor(color);
    ctx.fillRect(Rect(0, 0, size.width, size.height));
    return ctx.makeImage();
}

// Installs a default sheet with a "probe:" style: a solid fill whose colour
// tells the state it was built for.
class KXTButtonTest : public ::testing::Test {
protected:
    // Matches whole values, not single bits, so a combination such as highlighted and selected (5)
    // falls through to the green of the normal state.
    static Color colorForState(unsigned state) {
        switch (state) {
            case ui::StateHighlighted: return Color(1, 0, 0);
            case ui::StateDisabled: return Color(0.5, 0.5, 0.5);
            case ui::StateSelected: return Color(0, 0, 1);
            default: return Color(0, 1, 0);
        }
    }
    void SetUp() override {
        styletest::useTestFont();
        sheet = std::make_shared<KXDefaultStyleSheet>();
        // The sheet passes in the state it is building for, which is how one selector yields four
        // different fills.
        sheet->setBuilder("probe:", [](unsigned state) {
            return KXSolidFillStyle::styleWithColor(colorForState(state), nullptr);
        });
        // Buttons find their style by name in the global sheet, so this has to come before any
        // button is made.
        KXStyleSheet::setGlobalStyleSheet(sheet);
        backend::HeadlessOptions o;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(Color::white());
        screen->window().addSubview(root);
        screen->runTurn();
    }
    void TearDown() override {
        root.reset();
        screen.reset();
        // The sheet is global and would otherwise carry the probe style into later tests.
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }
    // Takes a new snapshot on every call, so a state change can be checked without running a turn.
    // The mask drops the alpha byte and leaves red, green and blue.
    uint32_t pixelAt(int x, int y) { return screen->snapshot().pixelARGB(x, y) & 0xffffff; }

    // Kept so that tests can ask for its button font and compare it with what a button uses.
    std::shared_ptr<KXDefaultStyleSheet> sheet;
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ui::View> root;
};

// The bits are 1 for highlighted, 2 for disabled and 4 for selected. Highlighted beats selected,
// and selected beats disabled: 6 is selected and disabled together and gives "selected".
TEST_F(KXTButtonTest, KeyForStatePutsHighlightedFirst) {
    const std::vector<std::pair<unsigned, const char*>> cases = {
        {0, "normal"},      {1, "highlighted"}, {2, "disabled"}, {3, "highlighted"},
        {4, "selected"},    {5, "highlighted"}, {6, "selected"}, {7, "highlighted"},
    };
    for (auto [state, key] : cases) EXPECT_EQ(KXTButton::keyForState(state), key) << state;
}

TEST_F(KXTButtonTest, DrawsTheStyleOfEachStateFromTheSheet) {
    auto button = KXTButton::buttonWithStyle("probe:");
    button->setFrame(Rect(10, 10, 60, 30));
    root->addSubview(button);
    screen->runTurn();
    EXPECT_EQ(pixelAt(40, 25), 0x00ff00u);  // normal

    button->setHighlighted(true);
    EXPECT_EQ(pixelAt(40, 25), 0xff0000u);
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(pixelAt(40, 25), 0x0000ffu);
    // Highlighted and selected at once: the selected content draws...
    button->setHighlighted(true);
    EXPECT_EQ(pixelAt(40, 25), 0x0000ffu);
    // ...while the content asked for by those bits is the highlighted one.
    EXPECT_EQ(&button->contentForState(ui::StateHighlighted | ui::StateSelected),
              &button->contentForState(ui::StateHighlighted));
    button->setHighlighted(false);
    button->setSelected(false);
    button->setEnabled(false);
    const uint32_t grey = pixelAt(40, 25);
    // Half of 255 is 127.5, so rounding may go either way; the tolerance allows for that.
    EXPECT_NEAR(int(grey & 0xff), 127, 2);
    EXPECT_EQ((grey >> 16) & 0xff, grey & 0xff);
    button->setEnabled(true);
    EXPECT_EQ(pixelAt(40, 25), 0x00ff00u);
    EXPECT_EQ(pixelAt(5, 5), 0xffffffu);  // nothing outside the button
}

TEST_F(KXTButtonTest, AFingerOnTheButtonDrawsTheHighlightedStyle) {
    auto button = KXTButton::buttonWithStyle("probe:", "Send");
    button->setFrame(Rect(10, 10, 60, 30));
    int taps = 0;
    button->addAction(ui::TouchUpInside, [&taps] { ++taps; });
    root->addSubview(button);
    screen->runTurn();
    // The finger is still down here, so the highlight must come from the touch itself, not from a
    // finished tap.
    screen->touchDown(gfx::Point(40, 25));
    EXPECT_EQ(pixelAt(40, 25), 0xff0000u);
    screen->touchUp(gfx::Point(40, 25));
    EXPECT_EQ(pixelAt(40, 25), 0x00ff00u);
    // The action belongs to the release inside the button and must run once, not again for the
    // press.
    EXPECT_EQ(taps, 1);
    EXPECT_NE(button->describe().find("\"Send\""), std::string::npos);
}

TEST_F(KXTButtonTest, TabStylesFollowTheSelection) {
    KXStyleSheet::setGlobalStyleSheet(nullptr);
    // Fetched after the reset, so the button and the expectations look styles up in the same
    // sheet.
    auto global = KXStyleSheet::globalStyleSheet();
    auto button = KXTButton::buttonWithStyle("tab:", "Inbox");
    EXPECT_EQ(button->styleForCurrentState(), global->styleWithSelector("tab:", 0));
    button->setSelected(true);
    EXPECT_EQ(button->styleForCurrentState(), global->styleWithSelector("tab:", 4));
    EXPECT_EQ(button->styleForState(ui::StateHighlighted), global->styleWithSelector("tab:", 1));
    EXPECT_EQ(button->styleForState(ui::StateDisabled), global->styleWithSelector("tab:", 2));
}

// A state needs only the values in which it differs from the normal one. Title and style are
// looked up separately, so a state can have its own title and still borrow the normal style.
TEST_F(KXTButtonTest, MissingValuesOfAStateFallBackToNormal) {
    auto button = KXTButton::buttonWithStyle("probe:", "Go");
    button->setHighlighted(true);
    EXPECT_EQ(button->titleForCurrentState(), "Go");
    EXPECT_EQ(button->accessibilityLabel(), "Go");
    button->setTitleForState("Going", ui::StateHighlighted);
    EXPECT_EQ(button->titleForCurrentState(), "Going");
    // Setting null takes the highlighted style away, which makes the lookup fall back again.
    button->setStyleForState(nullptr, ui::StateHighlighted);
    EXPECT_EQ(button->styleForCurrentState(), button->styleForState(ui::StateNormal));
    EXPECT_TRUE(button->accessibilityTraits() & ui::TraitButton);
}

// With no style there is nothing to measure or paint, so the button returns the size it was
// offered and has no image rectangle.
TEST_F(KXTButtonTest, WithoutStyleDrawsNothingAndKeepsTheGivenSize) {
    auto button = std::make_shared<KXTButton>(Rect(10, 10, 60, 30));
    root->addSubview(button);
    screen->runTurn();
    EXPECT_EQ(pixelAt(40, 25), 0xffffffu);
    EXPECT_EQ(button->sizeThatFits(Size(33, 44)), Size(33, 44));
    EXPECT_EQ(button->rectForImage(), Rect());
}

// Follows the order in which a font is found: the button's own field first, then the text style of
// the current state, then the sheet's button font.
TEST_F(KXTButtonTest, FitsTitleWithTheStatesFont) {
    const gfx::Font styleFont = gfx::Font::system(20);
    auto button = std::make_shared<KXTButton>();
    button->setTitleForState("Title", ui::StateNormal);
    button->setStyleForState(KXTextStyle::styleWithFont(styleFont, nullptr), ui::StateSelected);
    // Selected: the font of the state's text style, while the field is empty.
    button->setSelected(true);
    EXPECT_EQ(button->fontForCurrentState(), styleFont);
    // Reading the font from the style must not fill the field, which would then override every
    // state.
    EXPECT_FALSE(button->hasFont());

    // Normal: a text style without a font measures with the context's font,
    // which is the sheet's button font (kept in the field from then on).
    button->setSelected(false);
    auto text = KXTextStyle::styleWithFont(std::nullopt, nullptr);
    button->setStyleForState(KXBoxStyle::styleWithPadding(gfx::EdgeInsets(2, 4, 2, 4), text), ui::StateNormal);
    // Measuring has a lasting effect here: it stores the sheet's font in the field, and the checks
    // after it depend on this call having run.
    const Size fitted = button->sizeThatFits(Size());
    // The 8 is the left and right padding of 4 each.
    EXPECT_DOUBLE_EQ(fitted.width, text->sizeOfText("Title", sheet->buttonFont(), Size()).width + 8);
    EXPECT_TRUE(button->hasFont());
    button->setSelected(true);
    EXPECT_EQ(button->fontForCurrentState(), sheet->buttonFont());  // the field now wins
    button->setSelected(false);

    button->setFont(gfx::Font::system(30));
    EXPECT_DOUBLE_EQ(button->sizeThatFits(Size()).width,
                     text->sizeOfText("Title", gfx::Font::system(30), Size()).width + 8);
}

TEST_F(KXTButtonTest, CachedImageShowsAtOnceAndEmptyAddressClearsIt) {
    const std::string url = "http://kxtbutton.invalid/cached.png";
    // Stored before the button asks, so the image is found in the cache and no request is needed.
    KXURLCache::sharedCache().storeImage(kxtbuttonSolidImage(Color(1, 0, 0), Size(8, 8)), url);
    auto button = std::make_shared<KXTButton>();
    button->setImageForState(url, ui::StateNormal);
    // Stays valid through the test: the button updates this content in place when the address
    // changes.
    KXTButtonContent& content = button->contentForState(ui::StateNormal);
    EXPECT_FALSE(content.image().isNull());
    EXPECT_EQ(content.request(), nullptr);
    EXPECT_EQ(button->imageForState(ui::StateNormal), url);
    EXPECT_FALSE(button->imageForCurrentState().isNull());

    button->setImageForState(url, ui::StateNormal);  // already loaded: nothing happens
    EXPECT_EQ(content.request(), nullptr);
    button->setImageForState("", ui::StateNormal);
    EXPECT_TRUE(content.image().isNull());
    // The cache is shared by the whole process and would hand this picture to later tests.
    KXURLCache::sharedCache().removeAllImages();
}

TEST_F(KXTButtonTest, SameAddressWhileLoadingRestartsTheRequest) {
    // Holding the queue back keeps each request pending, which is the only time a restart can be
    // observed.
    KXURLRequestQueue::mainQueue().setSuspended(true);  // requests wait: no network
    auto button = std::make_shared<KXTButton>();
    const std::string url = "http://kxtbutton.invalid/waiting.png";
    button->setImageForState(url, ui::StateNormal);
    KXTButtonContent& content = button->contentForState(ui::StateNormal);
    const auto first = content.request();
    ASSERT_NE(first, nullptr);
    button->setImageForState(url, ui::StateNormal);
    ASSERT_NE(content.request(), nullptr);
    // Asking again for an address that is still loading replaces the pending request with a new
    // one, unlike an address that has already loaded.
    EXPECT_NE(content.request(), first);

    // Suspending drops the request, and resuming makes a new one from the address the content
    // still holds.
    button->suspendLoadingImages(true);
    EXPECT_EQ(content.request(), nullptr);
    button->suspendLoadingImages(false);
    EXPECT_NE(content.request(), nullptr);
    // Has to happen before the queue resumes, or the waiting request could go out to the network.
    // The content reference above is dead from here on.
    button.reset();  // the content cancels its request as it goes
    KXURLRequestQueue::mainQueue().setSuspended(false);
    screen->runTurn();
}

TEST_F(KXTButtonTest, ImagePartSitsLeftOfTheCentredTitle) {
    const std::string url = "http://kxtbutton.invalid/part.png";
    KXURLCache::sharedCache().storeImage(kxtbuttonSolidImage(Color(1, 0, 0), Size(10, 10)), url);
    const gfx::Font font = gfx::Font::system(14);
    auto text = KXTextStyle::styleWithFont(font, Color::black(), nullptr);
    // The margins are top 5, left 3, bottom 0 and right 4, so an image of 10 by 10 starts at (3,
    // 5) and takes up 10 + 4 = 14 points of width in front of the title.
    auto imagePart = KXBoxStyle::styleWithMargin(gfx::EdgeInsets(5, 3, 0, 4),
                                                 KXImageStyle::styleWithImage(gfx::Image(), gfx::Image(), 0,
                                                                              Size(10, 10), nullptr));
    auto style = KXPartStyle::styleWithName("image", imagePart, text);
    auto button = std::make_shared<KXTButton>(Rect(0, 0, 120, 30));
    button->setStyleForState(style, ui::StateNormal);
    button->setTitleForState("Mail", ui::StateNormal);
    button->setImageForState(url, ui::StateNormal);
    EXPECT_EQ(button->rectForImage(), Rect(3, 5, 10, 10));

    // The title is centred in what is left right of the image (10 + margin right 4).
    const Rect title = text->rectForText("Mail", Size(120 - 14, 30), font);
    const gfx::Image picture = button->snapshot();
    // Aims at the middle of the image: the left edge of the title's rectangle, plus the margin of
    // 3, plus half of 10; downwards the same with the top margin of 5. The image thus moves with
    // the centred title and does not stick to the button's left edge.
    const int ix = int(title.x() + 3 + 5), iy = int(title.y() + 5 + 5);
    EXPECT_EQ(picture.pixelARGB(ix, iy) & 0xffffff, 0xff0000u) << ix << "," << iy;
    EXPECT_EQ(picture.pixelARGB(ix, iy) >> 24, 0xffu);
    // The title is drawn 14 points further right than its rectangle says. Just past its end the
    // picture must be fully transparent, as this style has no background.
    EXPECT_EQ(picture.pixelARGB(int(title.x() + 14 + title.width() + 4), iy) >> 24, 0u);  // right of the title

    // Vertical: the image's rectangle starts at the margins' corner of the bounds.
    button->setIsVertical(true);
    // Only the corner comes from the margins; the size is that of the whole button, 120 by 30, and
    // not of the image.
    EXPECT_EQ(button->rectForImage(), Rect(3, 5, 120, 30));
    button->setImageForState("", ui::StateNormal);
    EXPECT_EQ(button->rectForImage(), Rect());  // no current image
    KXURLCache::sharedCache().removeAllImages();
}

}  // namespace
