// The default sheet's named styles. Chains are written outermost link first:
// every helper below takes the link behind it as its last argument.
#include "toolkit/style/KXDefaultStyleSheet.h"

#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/UIColorCategory.h"

using gfx::Color;
using gfx::EdgeInsets;
using gfx::Font;
using gfx::Size;

namespace {

// ---- colours ----
constexpr Color rgb(int r, int g, int b) { return Color::rgb255(r, g, b); }
constexpr Color grey(double w) { return Color::grey(w); }
// Opaque unless an alpha is given, so black(0.5) is a half-transparent black and not a mid grey;
// grey(0.5) is that.
constexpr Color black(double a = 1) { return Color(0, 0, 0, a); }
constexpr Color white(double a = 1) { return Color(1, 1, 1, a); }
// Tint arithmetic: c × (h, s, v) and c + (h, s, v).
Color mul(const Color& c, double h, double s, double v) { return UIColorCategory::multiplyHue(c, h, s, v); }
// In mul, a factor of 1 leaves a component alone, and 0 for both hue and saturation turns the tint
// into a grey of scaled brightness. In add, 0 is the neutral value.
Color add(const Color& c, double h, double s, double v) { return UIColorCategory::addHue(c, h, s, v); }

// ---- shapes ----
KXShapePtr roundedShape(double r) { return KXRoundedRectangleShape::shapeWithRadius(r); }
// The radii go clockwise from the top left corner: top left, top right, bottom right, bottom left.
KXShapePtr corners(double tl, double tr, double br, double bl) {
    return KXRoundedRectangleShape::shapeWithTopLeft(tl, tr, br, bl);
}

// ---- links ----
KXStylePtr shape(KXShapePtr s, KXStylePtr next) { return KXShapeStyle::styleWithShape(std::move(s), std::move(next)); }
KXStylePtr roundedRect(double r, KXStylePtr next) { return shape(roundedShape(r), std::move(next)); }
// The sides go top, left, bottom, right, which differs from the clockwise order of edges().
// Negative values enlarge the area again, and many chains use them to undo an earlier inset for
// the links that follow.
KXStylePtr inset(double t, double l, double b, double r, KXStylePtr next) {
    return KXInsetStyle::styleWithInset(EdgeInsets(t, l, b, r), std::move(next));
}
KXStylePtr padding(double t, double l, double b, double r, KXStylePtr next) {
    return KXBoxStyle::styleWithPadding(EdgeInsets(t, l, b, r), std::move(next));
}
// Makes the same kind of link as padding(), but sets the box's outer margin. A style that needs
// both calls KXBoxStyle directly, as pageDotWithColor does.
KXStylePtr margin(double t, double l, double b, double r, KXStylePtr next) {
    return KXBoxStyle::styleWithMargin(EdgeInsets(t, l, b, r), std::move(next));
}
KXStylePtr fill(KXOptColor c, KXStylePtr next) { return KXSolidFillStyle::styleWithColor(c, std::move(next)); }
KXStylePtr gradient(KXOptColor c1, KXOptColor c2, KXStylePtr next) {
    return KXLinearGradientFillStyle::styleWithColor1(c1, c2, std::move(next));
}
KXStylePtr reflective(KXOptColor c, KXStylePtr next) {
    return KXReflectiveFillStyle::styleWithColor(c, std::move(next));
}
KXStylePtr border(KXOptColor c, double w, KXStylePtr next) {
    return KXSolidBorderStyle::styleWithColor(c, w, std::move(next));
}
// The colours go clockwise: top, right, bottom, left. This is not the order of inset() and
// padding(), so copying arguments from one to the other would swap the sides. A side without a
// colour is passed as std::nullopt, and one width serves the four sides.
KXStylePtr edges(KXOptColor top, KXOptColor right, KXOptColor bottom, KXOptColor left, double w, KXStylePtr next) {
    return KXFourBorderStyle::styleWithTop(top, right, bottom, left, w, std::move(next));
}
KXStylePtr bevel(KXOptColor highlight, KXOptColor shadow, double w, int light, KXStylePtr next) {
    return KXBevelBorderStyle::styleWithHighlight(highlight, shadow, w, light, std::move(next));
}
KXStylePtr gradientBorder(KXOptColor c1, KXOptColor c2, double w, KXStylePtr next) {
    return KXLinearGradientBorderStyle::styleWithColor1(c1, c2, w, std::move(next));
}
KXStylePtr shadow(KXOptColor c, double blur, double x, double y, KXStylePtr next) {
    return KXShadowStyle::styleWithColor(c, blur, Size(x, y), std::move(next));
}
KXStylePtr innerShadow(KXOptColor c, double blur, double x, double y, KXStylePtr next) {
    return KXInnerShadowStyle::styleWithColor(c, blur, Size(x, y), std::move(next));
}
// The link names no address and carries a blank image, so it fixes just the content mode and size
// for a picture that does not come from this sheet.
KXStylePtr image(int mode, double w, double h, KXStylePtr next) {
    return KXImageStyle::styleWithImageURL(std::string(), gfx::Image(), mode, Size(w, h), std::move(next));
}
// Takes two chains: style describes the named part itself, while next carries on the chain that
// the part sits in.
KXStylePtr part(const char* name, KXStylePtr style, KXStylePtr next) {
    return KXPartStyle::styleWithName(name, std::move(style), std::move(next));
}
KXStylePtr blend(int mode, KXStylePtr next) { return KXBlendStyle::styleWithBlend(mode, std::move(next)); }
// Text with font, colour, minimum size and a shadow.
KXStylePtr text(std::optional<Font> f, KXOptColor c, double minimumSize, KXOptColor shadowColor, double sx,
                double sy) {
    // Passes a null next link, so this helper ends a chain and can stand just in the innermost
    // place.
    return KXTextStyle::styleWithFont(std::move(f), c, minimumSize, shadowColor, Size(sx, sy), nullptr);
}

// The picture of a grid tab.
KXStylePtr gridTabImage() { return image(7, 0, 0, nullptr); }

// Codes 1 to 4 round a single corner clockwise from the top left, 5 rounds the two left corners
// and 6 the two right ones. Any other code, such as the 0 used for the centre tab, gives a plain
// rectangle. The gridTab entries in the table of named styles rely on these codes.
KXShapePtr gridTabShape(int corner) {
    switch (corner) {
    case 1: return corners(8, 0, 0, 0);
    case 2: return corners(0, 8, 0, 0);
    case 3: return corners(0, 0, 8, 0);
    case 4: return corners(0, 0, 0, 8);
    case 5: return corners(8, 0, 0, 8);
    case 6: return corners(0, 8, 8, 0);
    default: return KXRectangleShape::shape();
    }
}

// The badge recipe shared by the sheet's badges, which differ in font size, fill, shadow and
// padding. The inset of 1 makes room for the shadow and the fill; the inset of -1 then returns to
// the full shape, so the white border lies around the fill's edge.
KXStylePtr badgeChain(double fontSize, Color fillColor, double blur, double offsetY, EdgeInsets pad) {
    return roundedRect(
        -1, inset(1, 1, 1, 1,
                  shadow(black(0.8), blur, 0, offsetY,
                         reflective(fillColor,
                                    inset(-1, -1, -1, -1,
                                          border(white(), 2,
                                                 padding(pad.top, pad.left, pad.bottom, pad.right,
                                                         KXTextStyle::styleWithFont(Font::boldSystem(fontSize),
                                                                                    white(), nullptr))))))));
}

KXStylePtr overflowImage(const char* url) {
    auto s = KXImageStyle::styleWithImage(KXURLCache::sharedCache().imageForURL(url), nullptr);
    // Set afterwards because the factory used here takes an image and a next link but no content
    // mode.
    s->setContentMode(4);
    return s;
}

}  // namespace

KXDefaultStyleSheet::~KXDefaultStyleSheet() = default;

// ---------------------------------------------------------------- shared builders

Color KXDefaultStyleSheet::toolbarButtonColorWithTintColor(Color tint, unsigned state) const {
    // Tests for either flag with a mask, so combined states count as pressed too. A very dark tint
    // is handled first and by addition, because scaling hardly changes it: rgb(10, 10, 10) has a
    // value of about 0.04, which 0.4 would bring to 0.016 while adding 0.2 gives a visible 0.24.
    if (state & (KXControlStateHighlighted | KXControlStateSelected)) {
        if (UIColorCategory::value(tint) < 0.2) return add(tint, 0, 0, 0.2);
        // A clearly coloured tint is just darkened. One at or below 0.3 gets more saturation as
        // well, so 0.2 becomes 0.46 while its value drops to 0.64 of the original.
        if (UIColorCategory::saturation(tint) > 0.3) return mul(tint, 1, 1, 0.4);
        return mul(tint, 1, 2.3, 0.64);
    }
    // The resting look. A pale tint gains saturation and keeps nearly its full value, so 0.4
    // becomes 0.64; a stronger one is raised less and darkened to three quarters.
    if (UIColorCategory::saturation(tint) < 0.5) return mul(tint, 1, 1.6, 0.97);
    return mul(tint, 1, 1.25, 0.75);
}

Color KXDefaultStyleSheet::toolbarButtonTextColorForState(unsigned state) const {
    // The disabled flag changes the text alone. The fill colour method does not look at it, so a
    // disabled button keeps its resting or pressed fill.
    return (state & KXControlStateDisabled) ? grey(0.4) : white();
}

KXStylePtr KXDefaultStyleSheet::toolbarButtonForState(unsigned state, KXShapePtr s, Color tint,
                                                      std::optional<Font> f) const {
    // The fill is settled first because the bevel colours below are scaled from it, not from the
    // tint, and so follow the pressed state by themselves.
    const Color fillColor = toolbarButtonColorWithTintColor(tint, state);
    const Color textColor = toolbarButtonTextColorForState(state);
    // The top and bottom insets leave room for the light shadow that falls one point down. After
    // the first bevel the area is widened by one point on each side for the second, faint one, and
    // the text shadow points upwards. A missing font is handed on to the text link as it is.
    return shape(
        std::move(s),
        inset(2, 0, 1, 0,
              shadow(white(0.18), 0, 0, 1,
                     reflective(fillColor,
                                bevel(mul(fillColor, 1, 0.9, 0.7), mul(fillColor, 1, 0.5, 0.6), 1, 270,
                                      inset(0, -1, 0, -1,
                                            bevel(std::nullopt, black(0.15), 1, 270,
                                                  padding(8, 8, 8, 8,
                                                          image(0, 0, 0,
                                                                KXTextStyle::styleWithFont(
                                                                    std::move(f), textColor, black(0.4), Size(0, -1),
                                                                    nullptr))))))))));
}

KXStylePtr KXDefaultStyleSheet::selectionFillStyle(KXStylePtr next) const {
    // Fixed blues that depend on no tint. The next link comes from the caller, so the fill can
    // open a longer chain.
    return gradient(rgb(5, 140, 245), rgb(1, 93, 230), std::move(next));
}

KXStylePtr KXDefaultStyleSheet::pageDotWithColor(Color color) const {
    // The margin of 10 is on the right, which keeps a row of dots apart; the padding of 6 is on
    // the top and left.
    return KXBoxStyle::styleWithMargin(EdgeInsets(0, 0, 0, 10), EdgeInsets(6, 6, 0, 0),
                                       roundedRect(2.5, fill(color, nullptr)));
}

KXStylePtr KXDefaultStyleSheet::badgeWithFontSize(double fontSize) const {
    // The red badge at a caller's size. The bottom padding is one point more than the top, and the
    // shadow is blurred and offset more than in onlineBadge and newPostBadge, which call the chain
    // themselves.
    return badgeChain(fontSize, rgb(221, 17, 27), 3, 4, EdgeInsets(1, 7, 2, 7));
}

KXStylePtr KXDefaultStyleSheet::tabGridTab(unsigned state, int corner) const {
    KXShapePtr s = gridTabShape(corner);
    // Compares the whole state, so selected combined with another flag takes the second look. Both
    // looks use the same padding, font size and image part, so a tab's content does not move when
    // it is selected; the fill, edge treatment and text colours change.
    if (state == KXControlStateSelected) {
        return shape(std::move(s),
                     fill(rgb(150, 168, 191),
                          innerShadow(black(0.6), 3, 0, 0,
                                      padding(11, 10, 9, 10,
                                              part("image", gridTabImage(),
                                                   text(Font::boldSystem(11), white(), 8, black(0.1), -1, -1))))));
    }
    return shape(std::move(s),
                 bevel(white(0.7), mul(tabTintColor(), 1, 1.1, 0.88), 1, 125,
                       padding(11, 10, 9, 10,
                               part("image", gridTabImage(),
                                    text(Font::boldSystem(11), linkTextColor(), 8, white(0.9), 0, -1)))));
}

// ---------------------------------------------------------------- named styles

namespace {

KXStylePtr linkText(const KXDefaultStyleSheet& s, unsigned state) {
    if (state == KXControlStateHighlighted) {
        // The pressed background reaches 3 points above and below the text and 4 to each side. The
        // second inset takes the same amounts back, so the text stays where the unpressed style
        // draws it.
        return inset(-3, -4, -3, -4,
                     roundedRect(4.5, fill(grey(0.75), inset(3, 4, 3, 4, KXTextStyle::styleWithColor(
                                                                             s.linkTextColor(), nullptr)))));
    }
    return KXTextStyle::styleWithColor(s.linkTextColor(), nullptr);
}

// A translucent overlay, so what lies under the link stays visible through it.
KXStylePtr linkHighlighted(const KXDefaultStyleSheet&, unsigned) { return roundedRect(4.5, fill(black(0.25), nullptr)); }

KXStylePtr thumbView(const KXDefaultStyleSheet&, unsigned state) {
    // The picture and its border come first and the half-black fill ends the chain when the
    // thumbnail is pressed. In other states the chain stops at the border. The mask test also
    // accepts highlighted combined with other flags.
    return image(2, 0, 0,
                 border(black(0.2), 1, (state & KXControlStateHighlighted) ? fill(black(0.5), nullptr) : nullptr));
}

// The toolbar styles share one builder and vary in shape and tint. This one follows the sheet's
// navigation bar tint, so changing that tint recolours it together with the arrow and round
// variants.
KXStylePtr toolbarButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, roundedShape(4.5), s.navigationBarTintColor(), std::nullopt);
}

KXStylePtr toolbarBackButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, KXRoundedLeftArrowShape::shapeWithRadius(4.5), s.navigationBarTintColor(),
                                 std::nullopt);
}

KXStylePtr toolbarForwardButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, KXRoundedRightArrowShape::shapeWithRadius(4.5), s.navigationBarTintColor(),
                                 std::nullopt);
}

// Differs from toolbarButton just in passing a radius of -1 in place of 4.5.
KXStylePtr toolbarRoundButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, roundedShape(-1), s.navigationBarTintColor(), std::nullopt);
}

// A fixed near-black tint in place of the navigation bar's. It falls under the dark-tint rule of
// toolbarButtonColorWithTintColor, so pressing makes this button lighter, not darker.
KXStylePtr blackToolbarButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, roundedShape(4.5), rgb(10, 10, 10), std::nullopt);
}

// 40 / 255 is about 0.16, still below the 0.2 limit, so this button lightens when pressed too, to
// about 0.36.
KXStylePtr grayToolbarButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, roundedShape(4.5), rgb(40, 40, 40), std::nullopt);
}

KXStylePtr blackToolbarForwardButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, KXRoundedRightArrowShape::shapeWithRadius(4.5), rgb(10, 10, 10),
                                 std::nullopt);
}

KXStylePtr blackToolbarRoundButton(const KXDefaultStyleSheet& s, unsigned state) {
    return s.toolbarButtonForState(state, roundedShape(-1), rgb(10, 10, 10), std::nullopt);
}

KXStylePtr searchTextField(const KXDefaultStyleSheet& s, unsigned) {
    // The inset of one point at the top and bottom leaves space for the pale shadow that falls
    // just below the field. The inner shadow and the dark bevel then make the field look sunken.
    // textBarTextField repeats this inner chain with its own outer inset and radius.
    return roundedRect(-1, inset(1, 0, 1, 0,
                                 shadow(white(0.4), 0, 0, 1,
                                        fill(s.backgroundColor(),
                                             innerShadow(black(0.4), 3, 0, 2,
                                                         bevel(black(0.25), black(0.4), 1, 270, nullptr))))));
}

KXStylePtr searchBar(const KXDefaultStyleSheet& s, unsigned) {
    const Color tint = s.searchBarTintColor();
    // Hue and saturation are multiplied by 0, so the top colour is a grey 1.2 times as bright as
    // the tint, running down to the tint itself. The bottom edge is a grey at 0.82 of its
    // brightness.
    return gradient(mul(tint, 0, 0, 1.2), tint,
                    edges(std::nullopt, std::nullopt, mul(tint, 0, 0, 0.82), std::nullopt, 1, nullptr));
}

KXStylePtr blackSearchBar(const KXDefaultStyleSheet&, unsigned) {
    // Two edge links follow each other on the bottom side: a dark line, then a faint white one.
    return gradient(Color(0.4, 0.4, 0.4, 0.6), black(0.8),
                    edges(std::nullopt, std::nullopt, black(0.8), std::nullopt, 1,
                          edges(std::nullopt, std::nullopt, white(0.05), std::nullopt, 1, nullptr)));
}

KXStylePtr tableHeader(const KXDefaultStyleSheet& s, unsigned) {
    const auto [top, bottom] = s.tableHeaderGradientColors();
    // The top inset of -1 raises the area by one point after the gradient is laid, so the upper
    // line sits a point above the fill, and the lower line stays at its bottom.
    return gradient(top, bottom,
                    inset(-1, 0, 0, 0,
                          edges(black(0.25), std::nullopt, black(0.25), std::nullopt, 1,
                                KXTextStyle::styleWithFont(Font::boldSystem(18), white(), 19, black(0.49), Size(0, 1),
                                                           0, 0, 0, 1, nullptr))));
}

KXStylePtr pickerCell(const KXDefaultStyleSheet&, unsigned state) {
    // The mask accepts selected together with other flags. Both looks have the same shape and
    // inset, so a cell keeps its size when it is picked; the selected one has a flat edge colour
    // on its four sides, the other a gradient border.
    if (state & KXControlStateSelected) {
        const Color edge = rgb(53, 94, 255);
        return roundedRect(-1, inset(1, 1, 1, 1,
                                     gradient(rgb(79, 144, 255), rgb(49, 90, 255),
                                              edges(edge, edge, edge, edge, 1, nullptr))));
    }
    // The border's top blue is 283/255, over 1: drawing clamps it.
    return roundedRect(-1, inset(1, 1, 1, 1,
                                 gradient(rgb(221, 231, 248), rgb(188, 206, 241),
                                          gradientBorder(rgb(161, 187, 283), rgb(118, 130, 214), 1, nullptr))));
}

KXStylePtr searchTableShadow(const KXDefaultStyleSheet&, unsigned) {
    // Fades downwards from a light black to fully clear, with a grey line at the top where the
    // shadow begins.
    return gradient(black(0.18), Color::clear(),
                    edges(rgb(130, 130, 130), std::nullopt, std::nullopt, std::nullopt, 1, nullptr));
}

// KXActivityLabel asks the global sheet for this style by its name for style 3, and for whiteBezel
// and blackBanner for styles 5 and 4. The names are plain strings, so a renamed entry would have
// to change there too.
KXStylePtr blackBezel(const KXDefaultStyleSheet&, unsigned) { return roundedRect(10, fill(black(0.7), nullptr)); }

KXStylePtr whiteBezel(const KXDefaultStyleSheet&, unsigned) {
    return roundedRect(10, fill(white(), border(rgb(178, 178, 178), 1, nullptr)));
}

KXStylePtr blackBanner(const KXDefaultStyleSheet&, unsigned) {
    // The dark line and then the faint white line are both on the top edge, which sets the banner
    // off from what is above it.
    return fill(black(0.5), edges(black(), std::nullopt, std::nullopt, std::nullopt, 1,
                                  edges(white(0.2), std::nullopt, std::nullopt, std::nullopt, 1, nullptr)));
}

KXStylePtr onlineBadge(const KXDefaultStyleSheet&, unsigned) {
    // Green, with no bottom padding and a tighter shadow than the badges made by
    // badgeWithFontSize.
    return badgeChain(12, rgb(49, 172, 15), 2, 3, EdgeInsets(1, 7, 0, 7));
}

KXStylePtr newPostBadge(const KXDefaultStyleSheet&, unsigned) {
    return badgeChain(14, rgb(221, 17, 27), 2, 3, EdgeInsets(1, 7, 1, 7));
}

// This and the next two differ just in font size: 12, 15 and 17. The padding is fixed, so the
// badge grows with its text alone.
KXStylePtr miniBadge(const KXDefaultStyleSheet& s, unsigned) { return s.badgeWithFontSize(12); }
KXStylePtr badge(const KXDefaultStyleSheet& s, unsigned) { return s.badgeWithFontSize(15); }
KXStylePtr largeBadge(const KXDefaultStyleSheet& s, unsigned) { return s.badgeWithFontSize(17); }

KXStylePtr tabBar(const KXDefaultStyleSheet& s, unsigned) {
    const Color tint = s.tabBarTintColor();
    // The bottom line is a grey at 0.7 of the tint's brightness. tabChain computes its edge colour
    // with the same factors from the same tint, so a selected tab's outline matches this line;
    // change both together.
    return fill(tint, edges(std::nullopt, std::nullopt, mul(tint, 0, 0, 0.7), std::nullopt, 1, nullptr));
}

KXStylePtr tabBarNew(const KXDefaultStyleSheet& s, unsigned) {
    const Color tint = s.tabBarTintColorNew();
    return fill(tint, edges(std::nullopt, std::nullopt, mul(tint, 0, 0, 0.7), std::nullopt, 1, nullptr));
}

KXStylePtr tabStrip(const KXDefaultStyleSheet& s, unsigned) {
    const Color tint = s.tabTintColor();
    // Hue and saturation are kept here, so the strip's top is a brighter version of the same
    // colour, while its bottom line is a dark grey at 0.4 of the brightness.
    return gradient(mul(tint, 1, 1, 1.2), tint,
                    edges(std::nullopt, std::nullopt, mul(tint, 0, 0, 0.4), std::nullopt, 1, nullptr));
}

KXStylePtr tabGrid(const KXDefaultStyleSheet& s, unsigned) {
    const Color tint = s.tabTintColor();
    // The radius of 8 equals the one in gridTabShape, so the outer tabs follow the rounded corners
    // of the grid. The fill and border are scaled from the tab tint and change with it.
    return roundedRect(8, inset(0, -1, -1, -2,
                                shadow(white(0.7), 1, 0, 1,
                                       gradient(mul(tint, 1, 0.9, 1.1), tint,
                                                border(mul(tint, 1, 1.1, 0.86), 1, nullptr)))));
}

KXStylePtr tabGridTabImage(const KXDefaultStyleSheet&, unsigned) { return gridTabImage(); }

// A tab of the grid by its corner (see tabGridTab).
template <int corner>
KXStylePtr gridTab(const KXDefaultStyleSheet& s, unsigned state) {
    // A table entry points to a function of sheet and state, with no place for a corner code, so
    // the code is a template argument. For example, tabGridTabLeft: is gridTab<5>, which rounds
    // the top left and bottom left corners.
    return s.tabGridTab(state, corner);
}

KXStylePtr tabChain(const KXDefaultStyleSheet& s, unsigned state, bool moderation) {
    // An exact comparison: selected with another flag gets the plain look. The moderation variant
    // differs in two details, a selected tab without a bottom edge colour and an unselected one
    // with a fixed dark text shadow.
    if (state == KXControlStateSelected) {
        const Color selected = s.tabBarSelectedColor();
        const Color edge = mul(s.tabBarTintColor(), 0, 0, 0.7);
        // With no bottom inset, the selected tab reaches down to the end of its area, and just its
        // top corners are round. The second inset widens it by a point at the top and sides, so
        // the outline lies outside the gradient. Its top colour has twice the value of the
        // selected colour.
        return shape(corners(4.5, 4.5, 0, 0),
                     inset(5, 1, 0, 1,
                           gradient(mul(selected, 1, 1, 2), selected,
                                    inset(-1, -1, 0, -1,
                                          edges(edge, edge, moderation ? KXOptColor() : KXOptColor(edge), edge, 1,
                                                padding(6, 12, 2, 12,
                                                        text(Font::boldSystem(14), s.tabSelectTextColor(), 8,
                                                             white(0.8), 0, -1)))))));
    }
    return inset(5, 1, 1, 1,
                 padding(6, 12, 2, 12,
                         text(Font::boldSystem(14), s.tabUnselectTextColor(), 8,
                              moderation ? black(0.6) : s.tabUnselectShadowColor(), 0, -1)));
}

KXStylePtr tab(const KXDefaultStyleSheet& s, unsigned state) { return tabChain(s, state, false); }

KXStylePtr tabForModeration(const KXDefaultStyleSheet& s, unsigned state) { return tabChain(s, state, true); }

KXStylePtr tabRound(const KXDefaultStyleSheet& s, unsigned state) {
    // A selected tab is drawn as a pill: the insets of 9 and 8 leave 27 points of a 44-point
    // height. An unselected tab has text alone, with the same horizontal padding and font.
    if (state == KXControlStateSelected) {
        const Color tint = s.tabTintColor();
        return roundedRect(-1, inset(9, 1, 8, 1,
                                     gradient(tint, mul(tint, 1, 1, 0.7),
                                              inset(-1, -1, -1, -1,
                                                    padding(0, 10, 0, 10,
                                                            text(Font::boldSystem(13), white(), 8, white(0.5), 0,
                                                                 -1))))));
    }
    return padding(0, 10, 0, 10, text(Font::boldSystem(13), s.tabBarPageTextColor(), 8, white(0.5), 0, -1));
}

// Follows the same plan as tabRound, but its pill takes the newer bar tint through a reflective
// fill with an inner shadow, and the unselected text uses the link colour.
KXStylePtr tabRoundNew(const KXDefaultStyleSheet& s, unsigned state) {
    if (state == KXControlStateSelected) {
        return roundedRect(
            -1, inset(9, 1, 8, 1,
                      shadow(white(0.8), 0, 0, 1,
                             reflective(s.tabBarTintColorNew(),
                                        innerShadow(black(0.3), 1, 1, 1,
                                                    inset(-1, -1, -1, -1,
                                                          padding(0, 10, 0, 10,
                                                                  text(Font::boldSystem(13), white(), 8, black(0.5), 0,
                                                                       -1))))))));
    }
    return padding(0, 10, 0, 10, text(Font::boldSystem(13), s.linkTextColor(), 8, white(0.9), 0, -1));
}

KXStylePtr tabOverflowLeft(const KXDefaultStyleSheet&, unsigned) {
    return overflowImage("bundle://KXKit.bundle/images/overflowLeft.png");
}

KXStylePtr tabOverflowRight(const KXDefaultStyleSheet&, unsigned) {
    return overflowImage("bundle://KXKit.bundle/images/overflowRight.png");
}

// Has no fill or border of its own: the rounded shape is followed by a content link.
KXStylePtr rounded(const KXDefaultStyleSheet&, unsigned) { return roundedRect(8, KXContentStyle::styleWithNext(nullptr)); }

KXStylePtr postTextEditor(const KXDefaultStyleSheet&, unsigned) {
    // The inset comes before the shape, so the rounded white area itself stays 6 points from the
    // top and bottom and 5 from the sides. In the other order the shape would take the full area.
    return inset(6, 5, 6, 5, roundedRect(15, fill(white(), nullptr)));
}

KXStylePtr photoCaption(const KXDefaultStyleSheet& s, unsigned) {
    // The fill and the top line are each half-black, so the line shows darker where the two
    // overlap.
    return fill(black(0.5),
                KXFourBorderStyle::styleWithTop(
                    black(0.5), 1,
                    padding(8, 8, 8, 8,
                            KXTextStyle::styleWithFont(s.photoCaptionFont(), s.photoCaptionTextColor(), 0, black(0.9),
                                                       Size(0, 1), 1, 0, 4, 6, nullptr))));
}

KXStylePtr photoStatusLabel(const KXDefaultStyleSheet& s, unsigned) {
    // Shares the caption's half-black background, but its larger vertical padding of 20 makes a
    // taller band around the text.
    return fill(black(0.5), padding(20, 8, 20, 8, text(s.tableFont(), rgb(200, 200, 200), 0, black(0.9), 0, -1)));
}

KXStylePtr pageDot(const KXDefaultStyleSheet& s, unsigned state) {
    // White stands for exactly the selected state; highlighted, disabled or combined states give
    // the dark grey dot.
    return s.pageDotWithColor(state == KXControlStateSelected ? white() : rgb(77, 77, 77));
}

KXStylePtr launcherButton(const KXDefaultStyleSheet&, unsigned state) {
    // The image part is fetched by name from the global sheet, not by calling the function below,
    // so a global sheet with its own launcherButtonImage: supplies it. The state is passed on,
    // since that style darkens the pressed picture.
    return part("image", KXStyleSheet::globalStyleSheet()->styleWithSelector("launcherButtonImage:", state),
                text(Font::boldSystem(11), rgb(180, 180, 180), 11, std::nullopt, 0, 0));
}

KXStylePtr launcherButtonImage(const KXDefaultStyleSheet&, unsigned state) {
    KXStylePtr chain = margin(0, 0, 0, 0, roundedRect(0, image(4, 0, 0, nullptr)));
    if (state == KXControlStateHighlighted || state == KXControlStateSelected) {
        // Added to the finished chain just for exactly highlighted or selected, so the picture's
        // layout is the same in both cases and the overlay is the one difference.
        chain->addStyle(blend(20, fill(black(0.5), nullptr)));
    }
    return chain;
}

KXStylePtr launcherCloseButtonImage(const KXDefaultStyleSheet&, unsigned) {
    // The negative top margin lifts the cross by 2 points, and the picture is given a size of 10
    // by 10.
    return margin(-2, 0, 0, 0, image(4, 10, 10, nullptr));
}

KXStylePtr launcherCloseButton(const KXDefaultStyleSheet&, unsigned) {
    // The same inset pair as in badgeChain: the black disc and its shadow sit one point inside,
    // and the white border goes back to the full shape. The image part is looked up with state 0
    // whatever the button's state, so the cross does not change when pressed.
    return roundedRect(
        -1, inset(1, 1, 1, 1,
                  shadow(black(0.5), 2, 0, 3,
                         fill(black(),
                              inset(-1, -1, -1, -1,
                                    border(white(), 2,
                                           part("image",
                                                KXStyleSheet::globalStyleSheet()->styleWithSelector(
                                                    "launcherCloseButtonImage:", 0),
                                                nullptr)))))));
}

// Forwards to pageDot, so a change there changes both names.
KXStylePtr launcherPageDot(const KXDefaultStyleSheet& s, unsigned state) { return pageDot(s, state); }

KXStylePtr textBar(const KXDefaultStyleSheet&, unsigned) {
    // Two lines follow each other at the top, a grey one and then a white one, which gives the bar
    // a raised upper edge.
    return gradient(rgb(237, 239, 241), rgb(206, 208, 212),
                    edges(rgb(187, 189, 190), std::nullopt, std::nullopt, std::nullopt, 1,
                          edges(white(), std::nullopt, std::nullopt, std::nullopt, 1, nullptr)));
}

KXStylePtr textBarFooter(const KXDefaultStyleSheet&, unsigned) {
    // Starts with rgb(206, 208, 212), the colour in which textBar's gradient ends, so a footer
    // placed directly below the bar continues its shading. Change the two together.
    return gradient(rgb(206, 208, 212), rgb(184, 186, 190),
                    edges(rgb(161, 161, 161), std::nullopt, std::nullopt, std::nullopt, 1,
                          edges(rgb(230, 232, 235), std::nullopt, std::nullopt, std::nullopt, 1, nullptr)));
}

KXStylePtr textBarTextField(const KXDefaultStyleSheet& s, unsigned) {
    // The outer inset has no left part and 6 points on the right, and it precedes the shape so
    // that the field itself is moved in.
    return inset(6, 0, 3, 6,
                 roundedRect(12.5, inset(1, 0, 1, 0,
                                         shadow(white(0.4), 0, 0, 1,
                                                fill(s.backgroundColor(),
                                                     innerShadow(black(0.4), 3, 0, 2,
                                                                 bevel(black(0.25), black(0.4), 1, 270, nullptr)))))));
}

KXStylePtr textBarPostButton(const KXDefaultStyleSheet&, unsigned state) {
    // Each test is for one exact state. Pressing darkens the fill, while disabling leaves the fill
    // and halves the opacity of the text.
    const Color f = state == KXControlStateHighlighted ? rgb(19, 61, 126) : rgb(31, 100, 206);
    const Color textColor = state == KXControlStateDisabled ? white(0.5) : white();
    // The border runs from the fill colour to a fixed blue, so its first colour changes with the
    // pressed state. As in toolbarButtonForState, the area is then widened by a point on each side
    // before the text's padding.
    return roundedRect(
        13, inset(2, 0, 1, 0,
                  shadow(white(0.5), 0, 0, 1,
                         reflective(f, gradientBorder(f, rgb(14, 83, 187), 1,
                                                      inset(0, -1, 0, -1,
                                                            padding(8, 9, 8, 9,
                                                                    KXTextStyle::styleWithFont(
                                                                        Font::boldSystem(15), textColor, black(0.3),
                                                                        Size(0, -1), nullptr))))))));
}

using NamedStyle = KXStyleSheet::NamedStyle<KXDefaultStyleSheet>;

// Every named style, in the sheet's order.
const NamedStyle kNamedStyles[] = {
    {"linkText:", &linkText},
    {"linkHighlighted", &linkHighlighted},
    {"thumbView:", &thumbView},
    {"toolbarButton:", &toolbarButton},
    {"toolbarBackButton:", &toolbarBackButton},
    {"toolbarForwardButton:", &toolbarForwardButton},
    {"toolbarRoundButton:", &toolbarRoundButton},
    {"blackToolbarButton:", &blackToolbarButton},
    {"grayToolbarButton:", &grayToolbarButton},
    {"blackToolbarForwardButton:", &blackToolbarForwardButton},
    {"blackToolbarRoundButton:", &blackToolbarRoundButton},
    {"searchTextField", &searchTextField},
    {"searchBar", &searchBar},
    {"blackSearchBar", &blackSearchBar},
    {"tableHeader", &tableHeader},
    {"pickerCell:", &pickerCell},
    {"searchTableShadow", &searchTableShadow},
    {"blackBezel", &blackBezel},
    {"whiteBezel", &whiteBezel},
    {"blackBanner", &blackBanner},
    {"onlineBadge", &onlineBadge},
    {"newPostBadge", &newPostBadge},
    {"miniBadge", &miniBadge},
    {"badge", &badge},
    {"largeBadge", &largeBadge},
    {"tabBar", &tabBar},
    {"tabBarNew", &tabBarNew},
    {"tabStrip", &tabStrip},
    {"tabGrid", &tabGrid},
    {"tabGridTabImage:", &tabGridTabImage},
    {"tabGridTabTopLeft:", &gridTab<1>},
    {"tabGridTabTopRight:", &gridTab<2>},
    {"tabGridTabBottomRight:", &gridTab<3>},
    {"tabGridTabBottomLeft:", &gridTab<4>},
    {"tabGridTabLeft:", &gridTab<5>},
    {"tabGridTabRight:", &gridTab<6>},
    {"tabGridTabCenter:", &gridTab<0>},
    {"tab:", &tab},
    {"tabForModeration:", &tabForModeration},
    {"tabRound:", &tabRound},
    {"tabRoundNew:", &tabRoundNew},
    {"tabOverflowLeft", &tabOverflowLeft},
    {"tabOverflowRight", &tabOverflowRight},
    {"rounded", &rounded},
    {"postTextEditor", &postTextEditor},
    {"photoCaption", &photoCaption},
    {"photoStatusLabel", &photoStatusLabel},
    {"pageDot:", &pageDot},
    {"launcherButton:", &launcherButton},
    {"launcherButtonImage:", &launcherButtonImage},
    {"launcherCloseButtonImage:", &launcherCloseButtonImage},
    {"launcherCloseButton:", &launcherCloseButton},
    {"launcherPageDot:", &launcherPageDot},
    {"textBar", &textBar},
    {"textBarFooter", &textBarFooter},
    {"textBarTextField", &textBarTextField},
    {"textBarPostButton:", &textBarPostButton},
};

}  // namespace

// ---------------------------------------------------------------- registration

const std::vector<std::string>& KXDefaultStyleSheet::styleNames() {
    // Collected from the table on the first call and kept, so the returned reference stays valid
    // and the names cannot drift from the registered styles. Their order is the table's order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& style : kNamedStyles) all.emplace_back(style.name);
        return all;
    }();
    return names;
}

KXDefaultStyleSheet::KXDefaultStyleSheet(core::Settings* settings) : settings_(settings) {
    // Registers the whole table for this sheet. A style function is reachable by name just through
    // its table entry, so a new one needs a line there, and styleNames then lists it too.
    setBuilders(*this, kNamedStyles);
}
