// The post style sheet: every named style's chain, read link by link (the
// styled-text engine that draws them is tested with it).
#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

#include "content/TextTestStyleSheet.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"

namespace {

// The ASSERT leaves only this helper, not the calling test, but it keeps an empty colour from
// being dereferenced. The tolerance suits expected values written with six decimals.
void expectColor(const KXOptColor& c, gfx::Color want) {
    ASSERT_TRUE(c.has_value());
    EXPECT_NEAR(c->r, want.r, 1e-6);
    EXPECT_NEAR(c->g, want.g, 1e-6);
    EXPECT_NEAR(c->b, want.b, 1e-6);
    EXPECT_NEAR(c->a, want.a, 1e-6);
}

// The link as its class; a link of another class fails the test (GoogleTest
// reports the exception).
template <class T, class P>
const T& link(const std::shared_ptr<P>& style) {
    // The cast also gives null for a null style, so a chain that ends too early throws just like a
    // link of the wrong class.
    const T* t = dynamic_cast<const T*>(style.get());
    if (!t) throw std::runtime_error(std::string("not a ") + typeid(T).name());
    return *t;
}

// The post theme and the global sheet are static state shared by all tests in the program, so each
// test starts from the default theme and puts both back afterwards.
class PostStyleSheetTest : public ::testing::Test {
protected:
    void SetUp() override { TextTestStyleSheet::setPostTheme({}); }
    void TearDown() override {
        TextTestStyleSheet::setPostTheme({});
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }
};

TEST_F(PostStyleSheetTest, ColourNamesInBothCases) {
    TextTestStyleSheet sheet;
    const std::pair<const char*, gfx::Color> cases[] = {{"red", {1, 0, 0}},
                                                        {"Red", {1, 0, 0}},
                                                        {"darkolivegreen", {0.332941, 0.42, 0.183922}},
                                                        {"DarkOliveGreen", {0.332941, 0.42, 0.183922}},
                                                        {"Plum", {0.866667, 0.627059, 0.866667}},
                                                        {"white", {1, 1, 1}}};
    for (const auto& [name, color] : cases) {
        SCOPED_TRACE(name);
        const auto style = sheet.styleWithSelector(name);
        ASSERT_NE(style, nullptr);
        const auto& text = link<KXTextStyle>(style);
        expectColor(text.color(), color);
        EXPECT_FALSE(text.font().has_value());  // the surrounding text's font stays
        // A colour name is a chain of one link: it changes the colour and nothing else.
        EXPECT_EQ(style->next(), nullptr);
    }
    EXPECT_EQ(sheet.styleWithSelector("FireBrick"), nullptr);
    // Lookup doesn't ignore case in general: red and Red are both known, but the all-capitals
    // spelling is not.
    EXPECT_EQ(sheet.styleWithSelector("RED"), nullptr);
}

TEST_F(PostStyleSheetTest, SearchHitsAreRedBoldOnYellowInThePostFontSize) {
    TextTestStyleSheet::PostTheme theme;
    // Setting 0 stands for 12 points, the size expected of the text link below. The theme is set
    // before the sheet is built, as in the other tests here.
    theme.fontSize = TextTestStyleSheet::fontSizeForSetting(0);
    TextTestStyleSheet::setPostTheme(theme);
    TextTestStyleSheet sheet;
    for (const char* name : {"highLightText", "highLightBoldText", "highLightItalicText"}) {
        SCOPED_TRACE(name);
        // The chain is read in order: rounded shape, inset, yellow fill, then text. Adding or
        // moving a link in the style breaks the fixed next() steps below.
        const auto style = sheet.styleWithSelector(name);
        EXPECT_DOUBLE_EQ(link<KXRoundedRectangleShape>(link<KXShapeStyle>(style).shape()).topLeftRadius(), 2);
        const auto& inset = link<KXInsetStyle>(style->next());
        EXPECT_DOUBLE_EQ(inset.inset().left, -2);
        EXPECT_DOUBLE_EQ(inset.inset().right, -2);
        expectColor(link<KXSolidFillStyle>(style->next()->next()).color(), {1, 1, 0});
        const auto& text = link<KXTextStyle>(style->next()->next()->next());
        expectColor(text.color(), {1, 0, 0});
        ASSERT_TRUE(text.font().has_value());
        EXPECT_DOUBLE_EQ(text.font()->pointSize(), 12);
        // The plain highlight is bold too; only the italic one is not, so italic and bold never
        // occur together here.
        EXPECT_EQ(text.font()->isItalic(), std::string(name) == "highLightItalicText");
        EXPECT_EQ(text.font()->isBold(), std::string(name) != "highLightItalicText");
    }
    EXPECT_DOUBLE_EQ(TextTestStyleSheet::fontSizeForSetting(4), 20);
    // The sizes don't simply grow with the setting: 0 gives 12 and 4 gives 20, but 9 gives 14 and
    // not 30.
    EXPECT_DOUBLE_EQ(TextTestStyleSheet::fontSizeForSetting(9), 14);
}

TEST_F(PostStyleSheetTest, FontSizeClassesFollowThePostFontSize) {
    // The web's font sizes 1 to 7 around the post font size (size 3).
    const struct {
        double postSize;
        int size;
        // The expected values agree with the post size times 10, 13, 16, 18, 24, 32 or 48 over 16,
        // rounded to whole points: 14 * 10 / 16 = 8.75 becomes 9, and 20 * 10 / 16 = 12.5 becomes
        // 13.
        double points;
    } cases[] = {{14, 1, 9}, {14, 2, 11}, {14, 3, 14}, {14, 4, 16}, {14, 5, 21}, {14, 6, 28}, {14, 7, 42},
                 {20, 1, 13}, {20, 7, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.postSize));
        TextTestStyleSheet::PostTheme theme;
        theme.fontSize = c.postSize;
        TextTestStyleSheet::setPostTheme(theme);
        TextTestStyleSheet sheet;
        const auto& text = link<KXTextStyle>(sheet.styleWithSelector("fontSize" + std::to_string(c.size)));
        ASSERT_TRUE(text.font().has_value());
        EXPECT_DOUBLE_EQ(text.font()->pointSize(), c.points);
        EXPECT_FALSE(text.color().has_value());  // the surrounding colour stays
    }
    // The last case's theme is still set here, which doesn't matter for a class that must not
    // exist at any size.
    TextTestStyleSheet sheet;
    EXPECT_EQ(sheet.styleWithSelector("fontSize8"), nullptr);
}

TEST_F(PostStyleSheetTest, TextAndBoxStyles) {
    TextTestStyleSheet sheet;
    expectColor(link<KXTextStyle>(sheet.styleWithSelector("redText")).color(), {1, 0, 0});
    EXPECT_TRUE(link<KXTextStyle>(sheet.styleWithSelector("redItalicText")).font()->isItalic());
    EXPECT_DOUBLE_EQ(link<KXTextStyle>(sheet.styleWithSelector("largeText")).font()->pointSize(), 32);
    EXPECT_DOUBLE_EQ(link<KXTextStyle>(sheet.styleWithSelector("smallText")).font()->pointSize(), 12);
    const auto& floated = link<KXBoxStyle>(sheet.styleWithSelector("floated"));
    EXPECT_EQ(floated.position(), KXBoxStyle::FloatLeft);
    EXPECT_DOUBLE_EQ(floated.margin().bottom, 5);
    EXPECT_DOUBLE_EQ(floated.margin().right, 5);
    const auto blue = sheet.styleWithSelector("blueBox");
    // The shadow is the third link of this chain, and the fill and border are then reached from
    // the shadow itself.
    const auto& shadow = link<KXShadowStyle>(blue->next()->next());
    EXPECT_DOUBLE_EQ(shadow.blur(), 2);
    expectColor(link<KXSolidFillStyle>(shadow.next()).color(), {0, 1, 1});
    EXPECT_DOUBLE_EQ(link<KXSolidBorderStyle>(shadow.next()->next()).width(), 1);
    const auto inlineBox = sheet.styleWithSelector("inlineBox");
    expectColor(link<KXSolidFillStyle>(inlineBox).color(), {0, 0, 1});
    EXPECT_DOUBLE_EQ(link<KXBoxStyle>(inlineBox->next()).padding().left, 13);
    EXPECT_DOUBLE_EQ(link<KXBoxStyle>(sheet.styleWithSelector("inlineBox2")->next()).margin().left, 50);
}

TEST_F(PostStyleSheetTest, PostButtonsByStateAndTheme) {
    TextTestStyleSheet::PostTheme theme;
    theme.titleColor = gfx::Color(0.2, 0.3, 0.4);
    theme.threadBackground = gfx::Color(0.5, 1.0, 0.5);
    TextTestStyleSheet::setPostTheme(theme);
    // The sheet is held by a shared pointer because it is also handed over as the global sheet.
    auto sheet = std::make_shared<TextTestStyleSheet>();
    KXStyleSheet::setGlobalStyleSheet(sheet);
    struct Probe {
        KXOptColor bottom, label;
        double fontSize;
    };
    // Walks a button's chain and copies out what the checks need. The gradient is the fourth link
    // and the text the seventh, so a button with another layout throws in link. An unknown name or
    // state gives an empty result.
    auto probe = [&](const char* name, unsigned state) -> std::optional<Probe> {
        const auto style = sheet->styleWithSelector(name, state);
        if (!style) return std::nullopt;
        const auto& gradient = link<KXLinearGradientFillStyle>(style->next()->next()->next());
        const auto& text = link<KXTextStyle>(gradient.next()->next()->next());
        return Probe{gradient.color2(), text.color(), text.font()->pointSize()};
    };
    const auto normal = probe("embossedButton:", 0);
    ASSERT_TRUE(normal);
    expectColor(normal->bottom, gfx::Color(0.35, 0.7, 0.35));  // brightness times 0.7
    expectColor(normal->label, theme.titleColor);
    EXPECT_DOUBLE_EQ(normal->fontSize, 16);
    const auto pressed = probe("embossedButton:", 1);
    const auto disabled = probe("embossedButton:", 2);
    ASSERT_TRUE(pressed && disabled);
    // The disabled button has its own fixed colour: with this theme's background a derived one
    // would be 0.35, 0.7, 0.35 as above.
    expectColor(disabled->bottom, {0.768627, 0.788235, 0.866667});
    expectColor(disabled->label, {1, 1, 1});
    expectColor(pressed->label, {1, 1, 1});
    // This button has no style for state 4, while the toolbar buttons below answer for all four
    // states tried.
    EXPECT_FALSE(probe("embossedButton:", 4));
    EXPECT_DOUBLE_EQ(probe("spoilerButton:", 0)->fontSize, 12);
    for (const char* name : {"toolbarButton:", "redToolbarButton:", "blueToolbarButton:"})
        for (unsigned state : {0u, 1u, 2u, 4u}) EXPECT_NE(sheet->styleWithSelector(name, state), nullptr) << name;

    // A theme change reaches the buttons through a new sheet.
    theme.threadBackground = gfx::Color(1, 1, 1);
    theme.titleColor = gfx::Color(0, 0, 0);
    TextTestStyleSheet::setPostTheme(theme);
    // The probe captures the sheet variable by reference, so after this assignment it reads the
    // new sheet without being defined again.
    sheet = std::make_shared<TextTestStyleSheet>();
    KXStyleSheet::setGlobalStyleSheet(sheet);
    const auto after = probe("spoilerButton:", 0);
    expectColor(after->bottom, gfx::Color(0.7, 0.7, 0.7));
    expectColor(after->label, {0, 0, 0});
}

}  // namespace
