/*
 * Supplies the named styles that post markup refers to by class: text colours, font sizes,
 * highlights, boxes and buttons. The constructor registers a builder for each name, and a builder
 * assembles its style when it is called, reading the post theme and the content style at that
 * moment. The post theme is one value shared by the process behind a lock, so it should be set
 * before the styles that depend on it are built. Styles are chains in which each element holds the
 * next, which makes the order of nesting the order of application.
 */
#include "content/TextTestStyleSheet.h"
#include "content/ContentStyles.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "content/MarkupText.h"
#include "graphics/Font.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"

namespace {

// Two spellings are stored because names are compared exactly: "DarkRed" and "darkred" are found,
// "DARKRED" is not.
struct NamedPostColor {
    const char* lower;
    const char* capitalised;
    gfx::Color color;
};

// Feeds both colorForName and the constructor, so a new row is at once a colour that can be looked
// up and a style name. Components run from 0 to 1.
const NamedPostColor kPostColors[] = {
    {"black", "Black", {0, 0, 0}},
    {"sienna", "Sienna", {0.619608, 0.321961, 0.175686}},
    {"darkolivegreen", "DarkOliveGreen", {0.332941, 0.42, 0.183922}},
    {"darkgreen", "DarkGreen", {0, 0.392157, 0}},
    {"darkslateblue", "DarkSlateBlue", {0.281961, 0.238824, 0.545098}},
    {"navy", "Navy", {0, 0, 0.501961}},
    {"indigo", "Indigo", {0.294118, 0, 0.509804}},
    {"darkslategray", "DarkSlateGray", {0.183922, 0.183922, 0.309804}},
    {"darkred", "DarkRed", {0.545098, 0, 0}},
    {"darkorange", "DarkOrange", {1, 0.54902, 0}},
    {"olive", "Olive", {0.501961, 0.501961, 0}},
    {"green", "Green", {0, 1, 0}},
    {"teal", "Teal", {0, 0.501961, 0.501961}},
    {"blue", "Blue", {0, 0, 1}},
    {"slategray", "SlateGray", {0.442745, 0.501961, 0.564706}},
    {"dimgray", "DimGray", {0.411765, 0.411765, 0.411765}},
    {"red", "Red", {1, 0, 0}},
    {"sandbrown", "SandBrown", {0.956863, 0.643137, 0.376078}},
    {"yellowgreen", "YellowGreen", {0.603922, 0.803922, 0.196078}},
    {"seagreen", "SeaGreen", {0.18, 0.545098, 0.183922}},
    {"mediumturquoise", "MediumTurquoise", {0.281961, 0.82, 0.8}},
    {"royalblue", "RoyalBlue", {0.254902, 0.411765, 0.881961}},
    {"purple", "Purple", {0.5, 0, 0.5}},
    {"gray", "Gray", {0.5, 0.5, 0.5}},
    {"magenta", "Magenta", {1, 0, 1}},
    {"orange", "Orange", {1, 0.5, 0}},
    {"yellow", "Yellow", {1, 1, 0}},
    {"lime", "Lime", {0, 1, 0}},
    {"cyan", "Cyan", {0, 1, 1}},
    {"deepskyblue", "DeepSkyBlue", {0, 0.74902, 1}},
    {"darkorchid", "DarkOrchid", {0.6, 0.196078, 0.8}},
    {"silver", "Silver", {0.752941, 0.752941, 0.752941}},
    {"pink", "Pink", {1, 0.752941, 0.796078}},
    {"wheat", "Wheat", {0.960784, 0.870588, 0.701961}},
    {"lemonchiffon", "LemonChiffon", {1, 0.980392, 0.8}},
    {"palegreen", "PaleGreen", {0.596078, 0.983922, 0.596078}},
    {"paleturquoise", "PaleTurquoise", {0.685882, 0.932941, 0.932941}},
    {"lightblue", "LightBlue", {0.678039, 0.847059, 0.9}},
    {"plum", "Plum", {0.866667, 0.627059, 0.866667}},
    {"white", "White", {1, 1, 1}},
};

// A static inside a function is created on first use, and C++ makes that creation thread-safe, so
// the lock is ready even for callers that run during static initialisation.
std::mutex& postThemeLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared value; the caller must hold postThemeLock() for as long as
// it uses it.
TextTestStyleSheet::PostTheme& postThemeValue() {
    static TextTestStyleSheet::PostTheme theme;
    return theme;
}

// The argument order is top, left, bottom, right, as in every call below.
gfx::EdgeInsets postInsets(double top, double left, double bottom, double right) { return {top, left, bottom, right}; }

}  // namespace

// Returns a copy made under the lock, so no caller sees a half-written theme. Two calls in a row
// may still see different themes if one is set in between.
TextTestStyleSheet::PostTheme TextTestStyleSheet::postTheme() {
    std::lock_guard<std::mutex> guard(postThemeLock());
    return postThemeValue();
}

void TextTestStyleSheet::setPostTheme(const PostTheme& theme) {
    std::lock_guard<std::mutex> guard(postThemeLock());
    postThemeValue() = theme;
}

// Settings 0 to 4 select 12 to 20 points; a value outside that range gives 14, the same as setting
// 1.
double TextTestStyleSheet::fontSizeForSetting(int value) {
    static constexpr double kSizes[] = {12, 14, 16, 18, 20};
    return (value >= 0 && value <= 4) ? kSizes[value] : 14;
}

// Hue and saturation are multiplied by 1 and so kept; the value is multiplied by 0.7. The normal
// post button uses the result as the second colour of its gradient.
gfx::Color TextTestStyleSheet::darkenedThreadBackground() {
    return postTheme().threadBackground.multiplyHSV(1, 1, 0.7);
}

// An unknown name gives an empty optional, which leaves the choice of a fallback to the caller.
std::optional<gfx::Color> TextTestStyleSheet::colorForName(const std::string& name) {
    for (const auto& c : kPostColors)
        if (name == c.lower || name == c.capitalised) return c.color;
    return std::nullopt;
}

double TextTestStyleSheet::pointSizeForFontSize(int size) {
    // The steps of the web's font sizes 1 to 7 (10, 13, 16, 18, 24, 32 and
    // 48 pixels), with the normal size 3 at the post font size.
    static constexpr double kSteps[] = {10, 13, 16, 18, 24, 32, 48};
    // Sizes outside 1 to 7 take the nearest step, which keeps the index within the table.
    const double step = kSteps[std::clamp(size, 1, 7) - 1];
    // With a post font of 14, size 3 stays 14, size 5 gives 14 * 24 / 16 = 21, and size 1 gives
    // 8.75, rounded to 9.
    return std::round(postTheme().fontSize * step / 16);
}

// Sets a font but no colour, which suits the size span that translateFontTags nests inside a
// colour span.
KXStylePtr TextTestStyleSheet::fontSizeText(int size) {
    return KXTextStyle::styleWithFont(gfx::Font::system(pointSizeForFontSize(size)), nullptr);
}

TextTestStyleSheet::~TextTestStyleSheet() = default;

namespace {

// The shape is set first, then the area, then the fill, and the text comes last so that it lies on
// top of the fill. The negative left and right insets widen the background by 2 on each side of
// the words.
KXStylePtr highlightChain(const gfx::Font& font) {
    return KXShapeStyle::styleWithShape(
        KXRoundedRectangleShape::shapeWithRadius(2),
        KXInsetStyle::styleWithInset(
            postInsets(0, -2, 0, -2),
            KXSolidFillStyle::styleWithColor(content::contentStyle().highlightBack, KXTextStyle::styleWithFont(font, content::contentStyle().highlightText, nullptr))));
}

KXStylePtr highLightText(const TextTestStyleSheet&, unsigned) {
    return highlightChain(gfx::Font::boldSystem(TextTestStyleSheet::postTheme().fontSize));
}

KXStylePtr highLightItalicText(const TextTestStyleSheet&, unsigned) {
    return highlightChain(gfx::Font::italicSystem(TextTestStyleSheet::postTheme().fontSize));
}

// Carries a colour and no font, unlike the bold and italic variants below, which also fix the font
// at the post size.
KXStylePtr redText(const TextTestStyleSheet&, unsigned) { return KXTextStyle::styleWithColor(content::contentStyle().highlightText, nullptr); }

KXStylePtr redBoldText(const TextTestStyleSheet&, unsigned) {
    return KXTextStyle::styleWithFont(gfx::Font::boldSystem(TextTestStyleSheet::postTheme().fontSize), content::contentStyle().highlightText, nullptr);
}

KXStylePtr redItalicText(const TextTestStyleSheet&, unsigned) {
    return KXTextStyle::styleWithFont(gfx::Font::italicSystem(TextTestStyleSheet::postTheme().fontSize), content::contentStyle().highlightText, nullptr);
}

// This font and the small one come from the content style, so the post theme's font size does not
// affect them.
KXStylePtr largeText(const TextTestStyleSheet&, unsigned) { return KXTextStyle::styleWithFont(content::contentStyle().largeTextFont, nullptr); }

KXStylePtr smallText(const TextTestStyleSheet&, unsigned) { return KXTextStyle::styleWithFont(content::contentStyle().smallTextFont, nullptr); }

// Floats to the left with a margin of 5 below and to the right, which keeps the text that flows
// around it at a distance.
KXStylePtr floated(const TextTestStyleSheet&, unsigned) {
    return KXBoxStyle::styleWithMargin(postInsets(0, 0, 5, 5), postInsets(0, 0, 0, 0), gfx::Size{0, 0},
                                       KXBoxStyle::FloatLeft, nullptr);
}

KXStylePtr blueBox(const TextTestStyleSheet&, unsigned) {
    // One colour serves both the shadow and the border.
    const gfx::Color gray = content::contentStyle().boxShadow;
    return KXShapeStyle::styleWithShape(
        KXRoundedRectangleShape::shapeWithRadius(6),
        KXInsetStyle::styleWithInset(
            postInsets(0, -5, -4, -6),
            KXShadowStyle::styleWithColor(
                gray, 2, gfx::Size{1, 1},
                KXSolidFillStyle::styleWithColor(content::contentStyle().boxFill, KXSolidBorderStyle::styleWithColor(gray, 1, nullptr)))));
}

// The fill precedes the padding in the chain, so the padded area is coloured too and not just the
// content.
KXStylePtr inlineBox(const TextTestStyleSheet&, unsigned) {
    return KXSolidFillStyle::styleWithColor(
        content::contentStyle().inlineBoxFill,
        KXBoxStyle::styleWithPadding(postInsets(5, 13, 5, 13), KXSolidBorderStyle::styleWithColor(content::contentStyle().inlineBoxBorder, 1, nullptr)));
}

KXStylePtr inlineBox2(const TextTestStyleSheet&, unsigned) {
    return KXSolidFillStyle::styleWithColor(
        content::contentStyle().boxFill, KXBoxStyle::styleWithMargin(postInsets(5, 50, 0, 50), postInsets(0, 13, 0, 13), nullptr));
}

// Builds the button from the inside out: each step moves the chain so far into the element that
// encloses it, so a moved variable must not be used again. Highlighted and disabled share the
// pressed look.
KXStylePtr postButton(unsigned state, double fontSize) {
    const bool pressed = state == KXControlStateHighlighted || state == KXControlStateDisabled;
    // Any state other than normal, highlighted or disabled has no style, and callers must be ready
    // for null.
    if (state != KXControlStateNormal && !pressed) return nullptr;
    const content::ContentStyle& style = content::contentStyle();
    const gfx::Color labelShadow = style.buttonLabelShadow;
    const gfx::Font font = gfx::Font::boldSystem(fontSize);
    KXStylePtr text = pressed ? KXTextStyle::styleWithFont(font, style.buttonPressedText, labelShadow, gfx::Size{0, -1}, nullptr)
                              : KXTextStyle::styleWithFont(font, TextTestStyleSheet::postTheme().titleColor, labelShadow, gfx::Size{0, -1}, nullptr);
    KXStylePtr box = KXBoxStyle::styleWithPadding(postInsets(10, 12, 9, 12), std::move(text));
    KXStylePtr border = KXSolidBorderStyle::styleWithColor(style.buttonFrame, 1, std::move(box));
    // Both branches move `border`, but only the chosen one is evaluated, so it is moved once.
    KXStylePtr gradient = pressed ? KXLinearGradientFillStyle::styleWithColor1(style.buttonPressedTop,
                                                                            style.buttonPressedBottom,
                                                                            std::move(border))
                                  : KXLinearGradientFillStyle::styleWithColor1(style.buttonTop,
                                                                            TextTestStyleSheet::darkenedThreadBackground(), std::move(border));
    KXStylePtr shadow = KXShadowStyle::styleWithColor(pressed ? style.buttonPressedShadow : style.buttonShadow, 1, gfx::Size{0, 1},
                                                      std::move(gradient));
    // The bottom inset of 1 leaves room for the shadow, which is offset downwards by 1.
    return KXShapeStyle::styleWithShape(KXRoundedRectangleShape::shapeWithRadius(8),
                                        KXInsetStyle::styleWithInset(postInsets(0, 0, 1, 0), std::move(shadow)));
}

KXStylePtr spoilerButton(const TextTestStyleSheet&, unsigned state) { return postButton(state, 12); }

KXStylePtr embossedButton(const TextTestStyleSheet&, unsigned state) { return postButton(state, 16); }

KXStylePtr postToolbarButton(const TextTestStyleSheet& s, unsigned state) {
    // The local variable keeps the global sheet alive while the raw pointer from the cast is in
    // use.
    auto global = KXStyleSheet::globalStyleSheet();
    const auto* sheet = dynamic_cast<const KXDefaultStyleSheet*>(global.get());
    // A global sheet of another class, or none, makes the cast null, and the tint then comes from
    // this sheet.
    const gfx::Color tint = sheet ? sheet->navigationBarTintColor() : s.navigationBarTintColor();
    return s.toolbarButtonForState(state, KXRoundedRectangleShape::shapeWithRadius(4.5), tint, std::nullopt);
}

// Same shape as the plain toolbar button, but the tint is fixed by the content style and does not
// follow the navigation bar.
KXStylePtr redToolbarButton(const TextTestStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, KXRoundedRectangleShape::shapeWithRadius(4.5), content::contentStyle().highlightText, std::nullopt);
}

KXStylePtr blueToolbarButton(const TextTestStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, KXRoundedRectangleShape::shapeWithRadius(4.5), content::contentStyle().blueToolbarButton,
                                 std::nullopt);
}

using NamedStyle = KXStyleSheet::NamedStyle<TextTestStyleSheet>;

// Names that end in a colon are those whose builders use the control state; the others ignore it.
// The regular and the bold highlight share one builder, as the highlight font is bold anyway.
const NamedStyle kNamedStyles[] = {
    {"highLightText", &highLightText},
    {"highLightBoldText", &highLightText},
    {"highLightItalicText", &highLightItalicText},
    {"redText", &redText},
    {"redBoldText", &redBoldText},
    {"redItalicText", &redItalicText},
    {"largeText", &largeText},
    {"smallText", &smallText},
    {"floated", &floated},
    {"blueBox", &blueBox},
    {"inlineBox", &inlineBox},
    {"inlineBox2", &inlineBox2},
    {"spoilerButton:", &spoilerButton},
    {"embossedButton:", &embossedButton},
    {"toolbarButton:", &postToolbarButton},
    {"redToolbarButton:", &redToolbarButton},
    {"blueToolbarButton:", &blueToolbarButton},
};

}  // namespace

TextTestStyleSheet::TextTestStyleSheet(core::Settings* settings) : KXDefaultStyleSheet(settings) {
    for (const auto& c : kPostColors) {
        const gfx::Color color = c.color;
        // The colour is captured by value, so the builder depends on nothing local to this loop
        // when it runs after the constructor has returned.
        auto build = [color](unsigned) -> KXStylePtr { return KXTextStyle::styleWithColor(color, nullptr); };
        setBuilder(c.lower, build);
        setBuilder(c.capitalised, build);
    }
    setBuilders(*this, kNamedStyles);
    // The names come from the same function that translateFontTags uses to write its classes, so
    // the two cannot drift apart. Size 3 is registered as well, although the translator writes no
    // span for it.
    for (int size = 1; size <= 7; ++size)
        setBuilder(zbmarkup::fontSizeClass(size), [size](unsigned) { return fontSizeText(size); });
}
