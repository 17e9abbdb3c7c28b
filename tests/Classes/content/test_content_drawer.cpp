// The post drawer on a view tree: where thumbnails, quotes, spoiler buttons,
// links and attachments land, where a long post is cut, what each tappable
// element carries and sends, and that measuring agrees with drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "content/TextTestStyleSheet.h"
#include "content/ZBContentDrawer.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "toolkit/style/KXTButton.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

using core::Value;

// Draws posts built from core::Value parts onto a plain view tree and checks the frames, colours,
// actions and picture requests that result. Small builders make the parts; the fixture's measure
// and draw each begin the post on one shared state and run the drawer, and tests read the canvas
// back through viewsOf, thumbnails and actionOf. Taps travel through a headless screen to
// RecordingHost, and picture requests end in RecordingLoader. The later tests also compare the
// drawer's own lists of gallery pictures and thumbnail addresses with what a drawing produced.
Value str(const char* markup) { return Value{{"str", markup}}; }
Value img(const std::string& url) { return Value{{"img", url}}; }
// The embed_url beside the picture changes what the thumbnail does: a tap goes to gotoEmbedURL
// instead of the gallery, and the picture takes no gallery number.
Value linkedImg(const std::string& url, const std::string& link) { return Value{{"img", url}, {"embed_url", link}}; }
Value url(const char* address) { return Value{{"url", address}}; }
// The inner dictionary holds the thumbnail's address under youtube and the address a tap opens
// under youtube_url; the loader is asked for the first and the host receives the second.
Value video(const char* thumb, const char* address) {
    return Value{{"youtube", Value{{"youtube", thumb}, {"youtube_url", address}}}};
}
Value quote(std::vector<Value> parts) { return Value{{"quote", Value(std::move(parts))}}; }
Value spoil(std::vector<Value> parts) { return Value{{"spoil", Value(std::move(parts))}}; }
Value attach(std::vector<Value> items) { return Value{{"attach", Value(std::move(items))}}; }
// Without a thumb the thumbnail_url key is still present but empty. With neither an address nor a
// thumb the drawer makes a disabled thumbnail that carries no action.
Value imageItem(const std::string& address, const std::string& thumb = {}) {
    return Value{{"content_type", "image"}, {"url", address}, {"thumbnail_url", thumb}};
}
Value fileItem(const std::string& address) { return Value{{"content_type", "other"}, {"url", address}}; }
// Returns one array of parts with addresses numbered from 0, so images(2) ends in 0.jpg and 1.jpg.
// It can serve as a whole post or be indexed for single parts, as the quoted discussion in
// MeasuringAgreesWithDrawing does.
Value images(int n, const std::string& prefix = "http://pics.example/") {
    std::vector<Value> parts;
    for (int i = 0; i < n; ++i) parts.push_back(img(prefix + std::to_string(i) + ".jpg"));
    return Value(std::move(parts));
}

// Stores a word for the method called next to a copy of the action, all in one list, so a test
// sees both the order of the taps and which method each of them reached.
struct RecordingHost : ZBContentHost {
    std::vector<std::pair<std::string, ZBContentAction>> calls;
    void fullScreenShowTime(const ZBContentAction& a) override { calls.emplace_back("gallery", a); }
    void gotoEmbedURL(const ZBContentAction& a) override { calls.emplace_back("embed", a); }
    void gotoYoutube(const ZBContentAction& a) override { calls.emplace_back("video", a); }
    void gotoURL(const ZBContentAction& a) override { calls.emplace_back("url", a); }
    void spoilerShowTime(const ZBContentAction& a) override { calls.emplace_back("spoiler", a); }
};

// Notes what is asked for and never gives the view a picture, so the frames come from the layout
// alone. The lists grow over all drawings of a test; one that looks at a single drawing among
// several has to clear urls first.
struct RecordingLoader : ZBContentImageSource {
    std::vector<std::string> urls;
    std::vector<Value> infos;
    void getImageFromURLImageViewPostInfo(const std::string& u, const std::shared_ptr<ui::ImageView>& view,
                                          const Value& info) override {
        EXPECT_NE(view, nullptr);
        urls.push_back(u);
        infos.push_back(info);
    }
};

// Each test gets its own state, loader and canvas, while the drawer is the one shared instance.
class ContentDrawerTest : public ::testing::Test {
protected:
    // The font family and the style sheet are set before anything is laid out, because text
    // heights, and the positions of whatever lies below text, depend on both.
    void SetUp() override {
        gfx::Font::setSystemFamily("DejaVu Sans");
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<TextTestStyleSheet>());
        screen = std::make_unique<backend::HeadlessScreen>();
        host = std::make_shared<RecordingHost>();
        canvas = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 6000));
    }
    // The canvas goes before the screen, since a tap may have put it in the screen's window. The
    // style sheet is global and would otherwise stay in force for tests outside this fixture.
    void TearDown() override {
        canvas.reset();
        screen.reset();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }

    // Returns a height counted from 0, for a limit of 5000 and font size 14. beginPost comes
    // first, as in draw, so that both runs start the post on the state in the same way.
    double measure(const Value& parts, double width = 300, const Value& flags = {}, bool isQuote = false) {
        state.beginPost(row);
        return drawer().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
            parts, width, 5000, row, 14, isQuote, flags, state);
    }
    // Returns the y of the drawing's bottom, not a height: an empty post gives 120, so tests
    // subtract y0 before comparing with measure. The canvas is emptied first, so views found
    // afterwards belong to this drawing, but loader.urls keeps earlier requests. The options take
    // plain pointers to loader and state, which live as long as the fixture.
    double draw(const Value& parts, double width = 300, double maxY = 5000, const Value& flags = {},
                bool isQuote = false, const Value& postInfo = {}) {
        state.beginPost(row);
        canvas->removeAllSubviews();
        return drawer()
            .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                *canvas, host, x0, width, y0, maxY, row, parts, 14,
                {.Quote = isQuote, .ImageLoader = &loader, .SpoilFlag = flags, .postInfo = postInfo, .state = &state});
    }
    static ZBContentDrawer& drawer() { return ZBContentDrawer::sharedInstance(); }

    // Looks only at the canvas's direct subviews and returns them in canvas order. The cast
    // accepts subclasses too, so asking for ui::Control finds spoiler buttons, thumbnails and
    // links together.
    template <class T>
    std::vector<std::shared_ptr<T>> viewsOf() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& v : canvas->subviews())
            if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
        return out;
    }
    // Thumbnail buttons (79 × 79), in drawing order.
    std::vector<std::shared_ptr<ui::Button>> thumbnails() const {
        std::vector<std::shared_ptr<ui::Button>> out;
        for (const auto& b : viewsOf<ui::Button>())
            if (b->width() == 79 && b->height() == 79) out.push_back(b);
        return out;
    }
    // Gives the corners as one string, such as (10,110)(97,110), so that count, order and place
    // are compared at once. The int conversion cuts off fractions, and a list without buttons
    // gives an empty string.
    static std::string origins(const std::vector<std::shared_ptr<ui::Button>>& buttons) {
        std::string s;
        for (const auto& b : buttons) s += "(" + std::to_string(int(b->left())) + "," + std::to_string(int(b->top())) + ")";
        return s;
    }
    // Taps the drawn control as a finger does: the canvas, put in the window,
    // is moved (and made tall enough) so the control shows, and the tap lands
    // in the control's middle.
    void tap(const ui::Control& c) {
        // The canvas joins the window at the first tap and stays there for later ones.
        if (canvas->window() == nullptr) screen->window().addSubview(canvas);
        // The frame is in the canvas's own coordinates, so it is the same however earlier taps
        // moved the canvas. For a control at y 8800 the canvas moves to y -8700, and the control's
        // top lands at 100 in the window.
        const ui::Rect at = c.frame();
        canvas->setFrame(ui::Rect(0, 100 - at.y(), 320, std::max(canvas->height(), at.maxY() + 10)));
        screen->runTurn();
        const ui::Rect shown = c.convertRectTo(c.bounds(), nullptr);
        screen->tap(gfx::Point(shown.midX(), shown.midY()));
    }
    // A control without an action gives kNone, whose row of -99 equals no row used here, so a
    // comparison fails with readable values instead of a null pointer being read. Being static, it
    // keeps the returned reference valid.
    static const ZBContentAction& actionOf(const ui::Control& c) {
        static const ZBContentAction kNone{ZBContentAction::Kind::Link, -99, -99, "none"};
        const auto* a = c.userDataAs<ZBContentAction>();
        return a ? *a : kNone;
    }
    // The styled-text height of one markup at a width, as the labels lay it out.
    static double textHeight(const char* markup, double width, double size = 14) {
        // These settings have to match those the drawer gives its labels, or the expected heights
        // drift from the drawn ones. The result leaves out the 10 points a label adds to its text.
        auto t = KXStyledText::textFromXHTML(markup, true, false);
        t->setSingleTextByWords(true);
        t->setFont(gfx::Font::system(size));
        t->setWidth(width);
        return t->height();
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<RecordingHost> host;
    RecordingLoader loader;
    // Shared by measure and draw. It carries the options a test sets, such as the colours and
    // hideQuoteImages, and collects spoilerCounter and postImages for the test to read.
    ZBPostDrawingState state;
    std::shared_ptr<ui::View> canvas;
    // Handed to beginPost and the drawer; it comes back as the row of the actions and as the key
    // into postImages.
    int row = 3;
    double x0 = 10;
    // Not 0, so a bottom edge and a height differ by 100 and cannot pass for each other.
    double y0 = 100;
};

// A thumbnail is 79 wide and takes a step of 87. At width 300 three steps need 261 and a fourth
// would need 348, so five images make rows of three and two. At 348 the fourth just fits, and at
// 173 two steps would need 174, one too many. The height is 10 above, 87 for each row and 10
// below.
TEST_F(ContentDrawerTest, ImagesShareRowsOnlyWithTheImagesBeforeThem) {
    struct Case {
        const char* name;
        Value parts;
        double width;
        const char* origins;  // thumbnail origins, x0 = 10 and y0 = 100
        double height;
    };
    const Case cases[] = {
        {"five at 300 make rows of three and two", images(5), 300, "(10,110)(97,110)(184,110)(10,197)(97,197)",
         10 + 174 + 10},
        {"four fit one row at 348", images(4), 348, "(10,110)(97,110)(184,110)(271,110)", 10 + 87 + 10},
        {"one per row at 173", images(2), 173, "(10,110)(10,197)", 10 + 174 + 10},
        {"a link parts the row", Value({img("a"), url("http://x.example/"), img("b")}), 300, nullptr, 0},
        {"a quote parts the row", Value({img("a"), quote({str("q")}), img("b")}), 300, nullptr, 0},
        {"a video parts the row", Value({img("a"), video("t", "v"), img("b")}), 300, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double measured = measure(c.parts, c.width);
        const double bottom = draw(c.parts, c.width);
        EXPECT_EQ(bottom - y0, measured);
        const auto thumbs = thumbnails();
        // Cases with null origins check only the break in the row: the last image is back at the
        // left edge, and lying more than 87 below the first one shows that the part between took
        // room of its own.
        if (c.origins) {
            EXPECT_EQ(origins(thumbs), c.origins);
            EXPECT_EQ(measured, c.height);
        } else {
            // The image after the other part starts a new row at the left edge.
            ASSERT_GE(thumbs.size(), 2u);
            EXPECT_EQ(thumbs.back()->left(), x0);
            EXPECT_GT(thumbs.back()->top(), thumbs.front()->top() + 87);
        }
    }
}

// An empty post is just its two margins of 10. At a width of 98 nothing is laid out at all: the
// height is 0 without margins, the bottom stays at y0 and no view is added.
TEST_F(ContentDrawerTest, EmptyNarrowAndUnknownParts) {
    EXPECT_EQ(measure(Value::array()), 20);
    EXPECT_EQ(draw(Value::array()), y0 + 20);
    EXPECT_TRUE(canvas->subviews().empty());
    EXPECT_EQ(measure(images(2), 98), 0);
    EXPECT_EQ(draw(images(2), 98), y0);
    EXPECT_TRUE(canvas->subviews().empty());
    const Value unknown({Value{{"marquee", "x"}}, img("a"), Value{{"marquee", "y"}}, img("b")});
    EXPECT_EQ(measure(unknown), 10 + 87 + 10);  // unknown parts do not part a row
    // Measuring adds no views, so the canvas is still as empty as the drawing at width 98 left it.
    EXPECT_EQ(origins(thumbnails()), "");
    draw(unknown);
    EXPECT_EQ(origins(thumbnails()), "(10,110)(97,110)");
}

// Each level moves the text 20 to the right and takes 20 from the width, while the font drops from
// 14 to 13 once and then stays. A label reaches 5 past its column on both sides, so the three
// start at 5, 25 and 45 and are 310, 290 and 270 wide.
TEST_F(ContentDrawerTest, QuotesIndentTwentyPerLevelWithOneSmallerFontAndABar) {
    const Value parts({str("top"), quote({str("outer"), quote({str("inner")})})});
    const double bottom = draw(parts);
    EXPECT_EQ(bottom - y0, measure(parts));
    auto labels = viewsOf<KXStyledTextLabel>();
    ASSERT_EQ(labels.size(), 3u);
    const struct {
        double x;
        double fontSize;
    } want[] = {{x0 - 5, 14}, {x0 + 20 - 5, 13}, {x0 + 40 - 5, 13}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i]->left(), want[i].x);
        EXPECT_EQ(labels[i]->width(), 300 - 20 * double(i) + 10);
        ASSERT_TRUE(labels[i]->font().has_value());
        EXPECT_EQ(labels[i]->font()->pointSize(), want[i].fontSize);
    }
    // Bars: 4 wide, 10 right of each quote's edge, from 10 below its top to
    // 10 above its bottom (the inner quote's bar is added first).
    auto bars = viewsOf<ui::ImageView>();
    ASSERT_EQ(bars.size(), 2u);
    const auto& inner = bars[0];
    const auto& outer = bars[1];
    // With x0 at 10 the outer quote's edge is at 10 and the inner one's at 30, which puts the bars
    // at 20 and 40.
    EXPECT_EQ(outer->left(), x0 + 10);
    EXPECT_EQ(inner->left(), x0 + 30);
    EXPECT_EQ(outer->width(), 4);
    // A quote begins with a margin of 10, so its top is the label's top minus 10. The bar starts
    // 10 below that, level with the label.
    EXPECT_EQ(outer->top(), labels[1]->top() + 10 - 10);
    // Going up from the post's bottom, the first 10 is the post's own margin and the second is the
    // gap between the bar and the quote's end.
    EXPECT_EQ(outer->bottom(), bottom - 10 - 10);
    EXPECT_EQ(inner->top(), labels[2]->top());
    EXPECT_LT(inner->bottom(), outer->bottom());
}

// Quoted text has the title colour whether or not the post is deleted. Deletion brings the reply
// to that colour as well and sets both texts in italics.
TEST_F(ContentDrawerTest, QuotedAndDeletedTextTakeTheTitleColour) {
    state.textColor = gfx::Color(0.1, 0.1, 0.1);
    state.titleColor = gfx::Color(0.6, 0.6, 0.6);
    const Value parts({str("reply"), quote({str("quoted")})});
    const struct {
        bool deleted;
        gfx::Color reply;
        bool italic;
    } cases[] = {{false, state.textColor, false}, {true, state.titleColor, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        state.beginPost(row);
        canvas->removeAllSubviews();
        // Called directly because the draw helper has no parameter for isDeleted; that is why
        // beginPost and the emptying of the canvas are repeated above.
        drawer()
            .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                *canvas, host, x0, 300, y0, 5000, row, parts, 14,
                {.ImageLoader = &loader, .isDeleted = c.deleted, .state = &state});
        auto labels = viewsOf<KXStyledTextLabel>();
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0]->textColor(), c.reply);
        EXPECT_EQ(labels[1]->textColor(), state.titleColor);
        EXPECT_EQ(labels[0]->font()->isItalic(), c.italic);
        EXPECT_EQ(labels[1]->font()->isItalic(), c.italic);
    }
}

// Spoilers are numbered in reading order, outer before inner, and those inside a closed one still
// use up their numbers: spoiler 3 gets no button, yet the next one is 4. Otherwise opening spoiler
// 2 would renumber those after it, and the states kept by number would belong to the wrong
// spoilers.
TEST_F(ContentDrawerTest, SpoilerButtonsIndexesAndClosedContent) {
    // Spoiler 0 open holding spoiler 1 (closed); spoiler 2 closed holding a
    // quote with spoiler 3; spoiler 4 open.
    const Value parts({spoil({str("a"), spoil({str("b")})}), spoil({quote({spoil({str("c")})})}), spoil({str("d")})});
    // Number 2 has no entry and counts as closed. A dictionary that lacks a number is thus
    // different from passing no dictionary, which the end of the test covers.
    const Value flags{{"0", "1"}, {"1", "0"}, {"4", "1"}};
    const double measured = measure(parts, 300, flags);
    // The count is 5 after measuring and again after drawing on the same state, so each run
    // numbers from 0.
    EXPECT_EQ(state.spoilerCounter, 5);
    const double bottom = draw(parts, 300, 5000, flags);
    EXPECT_EQ(state.spoilerCounter, 5);
    EXPECT_EQ(bottom - y0, measured);
    auto buttons = viewsOf<KXTButton>();
    ASSERT_EQ(buttons.size(), 4u);
    const struct {
        int index;
        const char* title;
        double x;
    } want[] = {{0, "Hide Spoiler", x0}, {1, "Show Spoiler", x0 + 20}, {2, "Show Spoiler", x0}, {4, "Hide Spoiler", x0}};
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        // 110 by 30, wider only when the title needs it.
        EXPECT_EQ(buttons[i]->height(), 30);
        EXPECT_EQ(buttons[i]->width(), std::max(110.0, std::ceil(buttons[i]->sizeThatFits(ui::Size(110, 30)).width)));
        EXPECT_EQ(buttons[i]->left(), want[i].x);
        EXPECT_EQ(buttons[i]->titleForState(ui::StateNormal).value_or(""), want[i].title);
        EXPECT_EQ(actionOf(*buttons[i]), (ZBContentAction{ZBContentAction::Kind::Spoiler, row, want[i].index, ""}));
    }
    EXPECT_EQ(buttons[0]->top(), y0 + 10);

    // Without spoiler states spoilers lie open like quotes, with no button.
    const double plain = measure(parts, 300, Value());
    draw(parts, 300, 5000, Value());
    EXPECT_TRUE(viewsOf<KXTButton>().empty());
    EXPECT_EQ(viewsOf<KXStyledTextLabel>().size(), 4u);
    EXPECT_EQ(state.spoilerCounter, 0);
    EXPECT_GT(plain, 0);
}

// Spoilers and pictures are numbered in two separate runs, each from 0 to 119. A set drops
// duplicates, so 120 entries with 119 as the largest show that no number was given twice.
TEST_F(ContentDrawerTest, ManySpoilersAndImagesKeepDistinctActions) {
    std::vector<Value> parts;
    Value flags = Value::dict();
    for (int i = 0; i < 120; ++i) {
        parts.push_back(spoil({str("s")}));
        parts.push_back(img("http://pics.example/" + std::to_string(i) + ".jpg"));
        flags.set(std::to_string(i), "0");
    }
    row = 7;
    // A spoiler button parts each image from the next, so every image has a row of its own. The
    // pictures alone need 120 times 87, or 10440 points, far past the limit of 5000 that draw uses
    // by default.
    draw(Value(parts), 300, 100000, flags);
    std::set<int> spoilers, pictures;
    for (const auto& c : viewsOf<ui::Control>()) {
        const auto& a = actionOf(*c);
        // A control without an action would fail here, as kNone's row is -99.
        EXPECT_EQ(a.row, 7);
        if (a.kind == ZBContentAction::Kind::Spoiler) spoilers.insert(a.index);
        if (a.kind == ZBContentAction::Kind::Gallery) pictures.insert(a.index);
    }
    EXPECT_EQ(spoilers.size(), 120u);
    EXPECT_EQ(*spoilers.rbegin(), 119);
    EXPECT_EQ(pictures.size(), 120u);
    EXPECT_EQ(*pictures.rbegin(), 119);
    ASSERT_EQ(state.postImages[7].size(), 120u);
    EXPECT_EQ(state.postImages[7][105], "http://pics.example/105.jpg");

    // Tapping the 101st spoiler and the 101st image reaches the host with them.
    for (const auto& c : viewsOf<ui::Control>()) {
        const auto& a = actionOf(*c);
        // Index 100 matches one spoiler and one picture. The loop runs over a list of its own, so
        // moving the canvas in tap does not disturb it, and the spoiler comes first on the canvas,
        // which fixes the order of the two calls expected below.
        if (a.index == 100) tap(*c);
    }
    ASSERT_EQ(host->calls.size(), 2u);
    EXPECT_EQ(host->calls[0].first, "spoiler");
    EXPECT_EQ(host->calls[0].second, (ZBContentAction{ZBContentAction::Kind::Spoiler, 7, 100, ""}));
    EXPECT_EQ(host->calls[1].first, "gallery");
    EXPECT_EQ(host->calls[1].second,
              (ZBContentAction{ZBContentAction::Kind::Gallery, 7, 100, "http://pics.example/100.jpg"}));
}

// The table follows the drawing order. Only gallery pictures are numbered, with the attachment
// image going on at 2 after the post's own 0 and 1; the other kinds carry -1. Text links act on
// touch down, thumbnails and files on touch up inside.
TEST_F(ContentDrawerTest, EveryTappableElementSendsItsKindToTheHost) {
    const Value parts({img("http://p.example/1.jpg"), linkedImg("http://p.example/2.jpg", "http://shop.example/"),
                       img("http://p.example/3.jpg"), video("http://t.example/v.jpg", "http://video.example/v"),
                       url("http://plain.example/"),
                       Value{{"advancedUrl", Value({Value("Read on"), Value("http://adv.example/")})}},
                       attach({imageItem("http://files.example/big.jpg", "http://files.example/small.jpg"),
                               imageItem(""), fileItem("http://files.example/a.zip")})});
    const Value info{{"postID", "77"}};
    draw(parts, 300, 5000, {}, false, info);
    struct Want {
        const char* call;
        ZBContentAction action;
        unsigned event;
    };
    const Want want[] = {
        {"gallery", {ZBContentAction::Kind::Gallery, row, 0, "http://p.example/1.jpg"}, ui::TouchUpInside},
        {"embed", {ZBContentAction::Kind::EmbeddedLink, row, -1, "http://shop.example/"}, ui::TouchUpInside},
        // The linked image takes no number.
        {"gallery", {ZBContentAction::Kind::Gallery, row, 1, "http://p.example/3.jpg"}, ui::TouchUpInside},
        {"video", {ZBContentAction::Kind::Video, row, -1, "http://video.example/v"}, ui::TouchUpInside},
        {"url", {ZBContentAction::Kind::Link, row, -1, "http://plain.example/"}, ui::TouchDown},
        {"url", {ZBContentAction::Kind::Link, row, -1, "http://adv.example/"}, ui::TouchDown},
        {"gallery", {ZBContentAction::Kind::Gallery, row, 2, "http://files.example/big.jpg"}, ui::TouchUpInside},
        {"url", {ZBContentAction::Kind::File, row, -1, "http://files.example/a.zip"}, ui::TouchUpInside},
    };
    std::vector<std::shared_ptr<ui::Control>> tappable;
    int disabled = 0;
    for (const auto& c : viewsOf<ui::Control>()) {
        if (!c->isEnabled()) {
            ++disabled;
            // With no address there is nothing to open, so the control carries no action and is
            // kept out of the list compared with the table.
            EXPECT_EQ(c->userDataAs<ZBContentAction>(), nullptr);
            continue;
        }
        tappable.push_back(c);
    }
    EXPECT_EQ(disabled, 1);  // the attachment image without an address
    ASSERT_EQ(tappable.size(), std::size(want));
    for (size_t i = 0; i < tappable.size(); ++i) {
        SCOPED_TRACE(i);
        // Checked before the tap, so a control wired to the wrong event is told apart from a tap
        // that missed it.
        EXPECT_TRUE(tappable[i]->hasActions(want[i].event));
        tap(*tappable[i]);
        ASSERT_EQ(host->calls.size(), i + 1);
        EXPECT_EQ(host->calls[i].first, want[i].call);
        EXPECT_EQ(host->calls[i].second, want[i].action);
    }
    // An action's index is the place of its address in this list: 2 is big.jpg, the full picture,
    // although the loader is asked for small.jpg.
    EXPECT_EQ(state.postImages[row],
              (std::vector<std::string>{"http://p.example/1.jpg", "http://p.example/3.jpg", "http://files.example/big.jpg"}));
    // Thumbnails are asked for with the post's info; an attachment's small copy first.
    EXPECT_EQ(loader.urls, (std::vector<std::string>{"http://p.example/1.jpg", "http://p.example/2.jpg",
                                                     "http://p.example/3.jpg", "http://t.example/v.jpg",
                                                     "http://files.example/small.jpg"}));
    for (const auto& i : loader.infos) EXPECT_EQ(i, info);

    // Once the host is gone a tap does nothing.
    host.reset();
    // The recorded calls went with the host, so this step has to stay last.
    tap(*tappable.front());
}

// A label is its text plus 10 points and starts 10 below y0; with room to spare the bottom follows
// after another margin of 10. In the last case the limit is 122 and the label starts at 110, so it
// is cut to 12 points and the drawing ends at the limit with no margin added.
TEST_F(ContentDrawerTest, LabelsAreSizedToTheirTextThenCutAtTheMaximum) {
    const char* markup = "A short line of post text.";
    const double text = textHeight(markup, 300);
    struct Case {
        const char* name;
        double maxY;
        double maxDrawnHeight;
        double labelHeight;
    };
    const Case cases[] = {
        {"room to spare, maximum drawn height above the bottom", 600, 1960, text + 10},
        {"room to spare, maximum drawn height below the bottom", 600, 400, text + 10},
        {"cut at the bottom", y0 + 10 + 12, 1960, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.maxDrawnHeight = c.maxDrawnHeight;
        const double bottom = draw(Value(std::vector<Value>{str(markup)}), 300, c.maxY);
        auto labels = viewsOf<KXStyledTextLabel>();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->frame(), ui::Rect(x0 - 5, y0 + 10, 310, c.labelHeight));
        if (c.labelHeight == 12) {
            EXPECT_EQ(bottom, c.maxY);
        } else {
            EXPECT_EQ(bottom, y0 + 10 + text + 10 + 10);
        }
    }
}

// Text is cut at the limit, while a thumbnail is drawn whole or not at all. The paragraphs use up
// the room down to y 500, so the picture after them is neither drawn nor asked for.
TEST_F(ContentDrawerTest, ALongPostStopsExactlyAtTheMaximum) {
    std::vector<Value> parts;
    for (int i = 0; i < 40; ++i) parts.push_back(str("Paragraph after paragraph of a very long post, line after line."));
    parts.push_back(img("http://p.example/late.jpg"));
    const double maxY = y0 + 400;
    EXPECT_EQ(draw(Value(parts), 300, maxY), maxY);
    auto labels = viewsOf<KXStyledTextLabel>();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back()->bottom(), maxY);
    for (const auto& l : labels) EXPECT_LE(l->bottom(), maxY);
    EXPECT_TRUE(thumbnails().empty());
    EXPECT_TRUE(loader.urls.empty());

    // A thumbnail needs its 79 points and 8 more to be drawn.
    EXPECT_EQ(draw(images(1), 300, y0 + 10 + 86), y0 + 10 + 86);
    EXPECT_TRUE(thumbnails().empty());
    EXPECT_EQ(draw(images(1), 300, y0 + 10 + 88), y0 + 10 + 87 + 10);
    EXPECT_EQ(thumbnails().size(), 1u);
}

// The hidden image leaves no gap: the quote is 10, a video row of 87 and 10, so the post is 10 +
// 107 + 87 + 10 = 214. The image also takes no gallery number and is not asked for, which leaves
// top.jpg as the one entry in postImages.
TEST_F(ContentDrawerTest, HiddenQuoteImagesTakeNoRoomButVideosStay) {
    state.hideQuoteImages = true;
    const Value parts({quote({img("http://p.example/q.jpg"), video("http://t.example/v.jpg", "http://v.example/")}),
                       img("http://p.example/top.jpg")});
    const double measured = measure(parts);
    EXPECT_EQ(measured, 10 + (10 + 87 + 10) + 87 + 10);
    EXPECT_EQ(draw(parts) - y0, measured);
    EXPECT_EQ(loader.urls, (std::vector<std::string>{"http://t.example/v.jpg", "http://p.example/top.jpg"}));
    EXPECT_EQ(state.postImages[row], std::vector<std::string>{"http://p.example/top.jpg"});
    // Quoted content measured as a quote hides its images too.
    EXPECT_EQ(measure(images(3), 300, {}, true), 20);
}

// Files are 39 wide with a step of 47. At width 300 six steps need 282 and a seventh would need
// 329, so the seventh file starts a new row; at width 1000 eleven images need 957 and a twelfth
// would need 1044. Files begin on a row of their own below the images, here at 129 + 174 = 303.
TEST_F(ContentDrawerTest, AttachmentRowsWrapAndFilesFollowTheImages) {
    struct Case {
        const char* name;
        int images;
        int files;
        double width;
        const char* imageOrigins;
        std::vector<double> fileX;
        std::vector<double> fileY;
    };
    // Below the 19-point header row at y0 + 10.
    const double top = y0 + 10 + 19;
    const Case cases[] = {
        {"three images a row at 300, then the files", 4, 2, 300, "(10,129)(97,129)(184,129)(10,216)",
         {10, 57}, {top + 174, top + 174}},
        {"files wrap before passing the width", 0, 8, 300, "", {10, 57, 104, 151, 198, 245, 10, 57},
         {top, top, top, top, top, top, top + 47, top + 47}},
        {"images wrap before passing a wide width", 12, 0, 1000,
         "(10,129)(97,129)(184,129)(271,129)(358,129)(445,129)(532,129)(619,129)(706,129)(793,129)(880,129)(10,216)",
         {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> items;
        for (int i = 0; i < c.images; ++i) items.push_back(imageItem("http://f.example/" + std::to_string(i)));
        for (int i = 0; i < c.files; ++i) items.push_back(fileItem("http://f.example/file" + std::to_string(i)));
        // The widest case lays out 1000 points, more than the 320 the canvas starts with.
        canvas->setFrame(ui::Rect(0, 0, 1100, 6000));
        const Value parts(std::vector<Value>{attach(items)});
        const double bottom = draw(parts, c.width);
        EXPECT_EQ(bottom - y0, measure(parts, c.width));
        EXPECT_EQ(origins(thumbnails()), c.imageOrigins);
        std::vector<double> fx, fy;
        for (const auto& b : viewsOf<ui::Button>()) {
            // A width of 39 marks a file button; the thumbnails among these buttons are 79 wide
            // and were checked through origins.
            if (b->width() != 39) continue;
            fx.push_back(b->left());
            fy.push_back(b->top());
            EXPECT_LE(b->right(), x0 + c.width);
        }
        for (const auto& t : thumbnails()) EXPECT_LE(t->right(), x0 + c.width);
        EXPECT_EQ(fx, c.fileX);
        EXPECT_EQ(fy, c.fileY);
    }
    // The attachments come after the text, whatever their order.
    const Value parts({attach({imageItem("http://f.example/1"), fileItem("http://f.example/2")}), str("text")});
    // The attachments stand first in the list but are laid out last, so the label below has to
    // start at y0 + 10 as if it were alone.
    const double bottom = draw(parts);
    EXPECT_EQ(bottom - y0, measure(parts));
    auto labels = viewsOf<KXStyledTextLabel>();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->top(), y0 + 10);
    auto thumbs = thumbnails();
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0]->top(), labels[0]->bottom() + 19);
    // Below the header come one image row of 87, one file row of 47 and the closing margin.
    EXPECT_EQ(bottom, thumbs[0]->top() + 87 + 47 + 10);
}

// The flags open spoiler 0 and close spoiler 1, so the spoiler post covers both states in one
// layout. Both helpers begin the post themselves, so it does not matter which argument of
// EXPECT_EQ is evaluated first.
TEST_F(ContentDrawerTest, MeasuringAgreesWithDrawing) {
    const Value flags{{"0", "1"}, {"1", "0"}};
    const std::vector<std::pair<const char*, Value>> posts = {
        {"text and link", Value({str("Hello <b>there</b>, a post with <i>styles</i> and a link below."),
                                 url("http://forum.example/a/long/address/that/wraps/over/the/line")})},
        {"quoted discussion", Value({quote({str("Someone said this"), quote({str("and this before")})}),
                                     str("My answer."), images(2)[0], images(2)[1]})},
        {"spoilers", Value({spoil({str("hidden"), img("http://p.example/s.jpg")}), spoil({str("closed")}),
                            video("t", "v")})},
        {"attachments", Value({str("see files"), attach({imageItem("http://a/1"), fileItem("http://a/2")})})},
    };
    for (const auto& [name, parts] : posts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(draw(parts, 300, 5000, flags) - y0, measure(parts, 300, flags));
    }
}

TEST_F(ContentDrawerTest, PlainTextPartsAreDrawnAsHighAsMeasuredAndWithinTheWidth) {
    // Plain texts of every kind a post holds, laid out word by word or
    // (where words do not suffice) as one wrapped block.
    const std::string texts[] = {
        "A plain sentence of words long enough to wrap over a few lines at this width.",
        "http://forum.example/a/very/long/address/without/any/blank/that/must/break/inside/itself.html",
        "supercalifragilisticexpialidocioussupercalifragilisticexpialidocious word",
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87"
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87"
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
        "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
        "mixed \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 and english \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 words",
        "first line\nsecond line\n\nafter a blank line",
        "tab\tseparated\tcolumns\tof\ttext",
        "soft\xC2\xAD" "hyphen\xC2\xAD" "ated\xC2\xAD" "words\xC2\xAD" "running\xC2\xAD" "on and on",
        "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 \xE2\x80\x94 "
        "na\xC3\xAFve caf\xC3\xA9, \xE2\x82\xAC" "5",
        "ok \xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
    };
    // A line that fits at 300 may have to be broken at 120, so each text is laid out at both
    // widths.
    for (double width : {300.0, 120.0}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + " at " + std::to_string(width));
            const Value parts(std::vector<Value>{Value{{"str", text}}});
            const double measured = measure(parts, width);
            EXPECT_EQ(draw(parts, width) - y0, measured);
            const auto labels = viewsOf<KXStyledTextLabel>();
            // The whole text has to end up in a single label, whichever way it was laid out; the
            // height check below relies on that.
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_EQ(measured, 10 + labels[0]->height() + 10);  // the margins above and below
            // No ink runs past the width (the label's insets aside): a line's
            // ending blank may hang past it, as the text engine's own wrapping
            // lets it, but never more than a blank's width.
            const double blank = gfx::lineWidth(" ", gfx::Font::system(14));
            // The frames form a linked list from the root, and each one is checked by its right
            // edge.
            for (KXStyledFrame* f = labels[0]->text()->rootFrame().get(); f; f = f->nextFrame().get()) {
                const auto* tf = dynamic_cast<KXStyledTextFrame*>(f);
                // The length test keeps the index from falling before the frame's first character.
                // Only a plain space earns the extra room; a frame ending in anything else has to
                // stay within the width.
                const bool endsInBlank = tf && tf->node() && tf->length() > 0 &&
                                         tf->node()->text()[tf->offset() + tf->length() - 1] == ' ';
                EXPECT_LE(f->x() + f->width(), width + (endsInBlank ? blank * 1.5 : 0))
                    << labels[0]->text()->dumpFrames();
            }
        }
    }
}

// The drawer keeps text heights between calls. If it looked them up by text alone, the second case
// would get the height of the first, so the same text runs through four pairs of width and size,
// and each result is compared with a fresh layout.
TEST_F(ContentDrawerTest, KeptTextHeightsFollowWidthFontAndStyleSheet) {
    const Value parts(std::vector<Value>{str("A line of text long enough to wrap at the narrower of the widths here.")});
    // Like measure, but with the font size left open, as measure is tied to 14.
    auto at = [&](double width, double size) {
        state.beginPost(row);
        return drawer().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(parts, width, 5000, row,
                                                                                             size, false, {}, state);
    };
    const struct {
        double width;
        double size;
    } cases[] = {{300, 14}, {120, 14}, {300, 20}, {120, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.size));
        const double first = at(c.width, c.size);
        // The second call may be answered from what the first one kept and has to give the same
        // number.
        EXPECT_EQ(at(c.width, c.size), first);
        // Each is the height of its own layout.
        EXPECT_EQ(first, 10 + textHeight(parts[0]["str"].str().c_str(), c.width, c.size) + 10 + 10);
    }
    EXPECT_GT(at(120, 14), at(300, 14));
    EXPECT_GT(at(300, 20), at(300, 14));
    EXPECT_GT(drawer().cachedTextHeights(), 0u);
    // A new style sheet drops what was kept.
    KXStyleSheet::setGlobalStyleSheet(std::make_shared<KXStyleSheet>());
    // One text at one width and size makes one entry, so a count of exactly 1 shows that the
    // entries from the loop above are gone.
    at(300, 14);
    EXPECT_EQ(drawer().cachedTextHeights(), 1u);
}

}  // namespace

namespace {

// Every gallery thumbnail the drawer wires: its number → the address it opens.
std::map<int, std::string> galleryNumbers(const std::vector<std::shared_ptr<ui::Button>>& buttons) {
    // Two buttons with the same number would share one entry, so the map would come out smaller
    // than the list it is compared with.
    std::map<int, std::string> out;
    for (const auto& b : buttons) {
        const auto* a = b->userDataAs<ZBContentAction>();
        if (a && a->kind == ZBContentAction::Kind::Gallery) out[a->index] = a->address;
    }
    return out;
}

}  // namespace

// The gallery lists a post's pictures with the drawer's own numbering, so the
// picture tapped is the one the gallery opens on.
TEST_F(ContentDrawerTest, GalleryListAgreesWithTheDrawnNumbers) {
    // The spoilers get the numbers 0, 1 (inside 0) and 2. The flag set that opens only 1 and 2
    // therefore shows s2.jpg but leaves ss0.jpg hidden, because the spoiler around it is still
    // closed.
    const Value parts(std::vector<Value>{
        img("http://p.example/top0.jpg"),
        quote({img("http://p.example/q0.jpg"), quote({img("http://p.example/qq0.jpg")}),
               attach({imageItem("http://p.example/qa.jpg")})}),
        spoil({img("http://p.example/s0.jpg"), spoil({img("http://p.example/ss0.jpg")})}),
        spoil({img("http://p.example/s2.jpg")}),
        linkedImg("http://p.example/linked.jpg", "http://elsewhere.example/"),
        img("http://p.example/top1.jpg"),
        attach({imageItem("http://p.example/a0.jpg", "http://p.example/a0-small.jpg"), fileItem("http://f.example/x.zip"),
                Value{{"type", "image"}, {"url", "http://p.example/a1.jpg"}}, imageItem("")}),
    });
    // A default Value means no states, so all spoilers lie open; an empty dictionary means that
    // all of them are closed.
    const Value flagSets[] = {Value(), Value::dict(), Value{{"0", "1"}}, Value{{"0", "1"}, {"1", "1"}},
                              Value{{"2", "1"}}, Value{{"1", "1"}, {"2", "1"}}};
    for (bool hide : {false, true}) {
        for (const Value& flags : flagSets) {
            SCOPED_TRACE(std::string(hide ? "quote pictures hidden, " : "quote pictures shown, ") +
                         (flags.isDict() ? std::to_string(flags.size()) + " states" : "no states"));
            state.hideQuoteImages = hide;
            // The limit has to leave room for the whole post. galleryImages is given no height, so
            // a drawing that was cut would have fewer pictures than the list.
            draw(parts, 300, 5000, flags);
            std::vector<std::shared_ptr<ui::Button>> buttons;
            // Goes down through nested views, unlike viewsOf, so a button need not be a direct
            // child of the canvas to be found.
            std::function<void(const ui::View&)> walk = [&](const ui::View& v) {
                for (const auto& s : v.subviews()) {
                    if (auto b = std::dynamic_pointer_cast<ui::Button>(s)) buttons.push_back(b);
                    walk(*s);
                }
            };
            walk(*canvas);
            const auto drawn = galleryNumbers(buttons);
            const auto listed = ZBContentDrawer::galleryImages(parts, flags, hide);
            ASSERT_EQ(drawn.size(), listed.size());
            // The map's at throws for a number that was not drawn, so the drawn numbers have to
            // run from 0 without a gap.
            for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(drawn.at(int(i)), listed[i].fullSize) << i;
        }
    }
    state.hideQuoteImages = false;
    // Thumbnails: an attachment's own when it has one, else its address.
    const auto listed = ZBContentDrawer::galleryImages(parts, Value(), false);
    ASSERT_GE(listed.size(), 3u);
    // The attachment without an address is not listed, so the last two entries are a0 and a1. The
    // latter names its kind under type instead of content_type and has no thumbnail_url, which is
    // why its own address stands in.
    EXPECT_EQ(listed[listed.size() - 2].thumbnail, "http://p.example/a0-small.jpg");
    EXPECT_EQ(listed.back().thumbnail, "http://p.example/a1.jpg");
}

// The addresses a drawing will ask for, listed without drawing (a page
// fetches the pictures of posts below the screen with them), are exactly
// those the drawing asks its loader for, in its order: linked images, videos
// and attachment thumbnails included, closed spoilers and hidden quote
// pictures left out, each address once.
TEST_F(ContentDrawerTest, ThumbnailAddressesAreThoseTheDrawingAsksFor) {
    // The address of top0.jpg stands in two parts, so the drawing may ask for it more than once
    // while the list has to name it once.
    const Value parts(std::vector<Value>{
        img("http://p.example/top0.jpg"),
        video("http://v.example/thumb.jpg", "http://v.example/watch"),
        quote({img("http://p.example/q0.jpg"), video("http://v.example/q-thumb.jpg", "http://v.example/q"),
               attach({imageItem("http://p.example/qa.jpg")})}),
        spoil({img("http://p.example/s0.jpg"), spoil({img("http://p.example/ss0.jpg")})}),
        spoil({linkedImg("http://p.example/s-linked.jpg", "http://elsewhere.example/")}),
        linkedImg("http://p.example/linked.jpg", "http://elsewhere.example/"),
        img("http://p.example/top0.jpg"),
        attach({imageItem("http://p.example/a0.jpg", "http://p.example/a0-small.jpg"), fileItem("http://f.example/x.zip"),
                imageItem("", "http://p.example/only-thumb.jpg"), imageItem("")}),
    });
    const Value flagSets[] = {Value(), Value::dict(), Value{{"0", "1"}}, Value{{"0", "1"}, {"1", "1"}},
                              Value{{"2", "1"}}};
    for (bool hide : {false, true}) {
        for (const Value& flags : flagSets) {
            SCOPED_TRACE(std::string(hide ? "quote pictures hidden, " : "quote pictures shown, ") +
                         (flags.isDict() ? std::to_string(flags.size()) + " states" : "no states"));
            state.hideQuoteImages = hide;
            // Without this the requests of the earlier flag sets would be counted with those of
            // this drawing.
            loader.urls.clear();
            draw(parts, 300, 5000, flags);
            std::vector<std::string> asked;
            // Each address stays at the place where it was first asked for, so the comparison
            // below checks the order too.
            for (const std::string& u : loader.urls)
                if (std::find(asked.begin(), asked.end(), u) == asked.end()) asked.push_back(u);
            EXPECT_EQ(ZBContentDrawer::thumbnailAddresses(parts, flags, hide), asked);
        }
    }
    state.hideQuoteImages = false;
    // A video in a quote is asked for even when quote pictures are hidden.
    const auto hidden = ZBContentDrawer::thumbnailAddresses(parts, Value(), true);
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), "http://v.example/q-thumb.jpg"), hidden.end());
    EXPECT_EQ(std::find(hidden.begin(), hidden.end(), "http://p.example/q0.jpg"), hidden.end());
}

// A huge text part (here 300 KB, with line breaks, bold words, links, quotes
// of markup and entities) is read and laid out only as far as it shows: the
// drawn label holds the lines of the whole text down to the maximum height,
// frame for frame, starting with its first words; measuring gives a height
// at or past the maximum, as for any post taller than the drawing.
TEST_F(ContentDrawerTest, AHugeTextPartIsDrawnWithTheWholeTextsLinesAsFarAsItShows) {
    // The opening and closing words occur once each, so looking for them in a frame dump tells
    // whether the layout began at the start and whether it reached the end.
    std::string markup = "Firstwordofall of a huge post. ";
    for (int i = 0; markup.size() < 300 * 1000; ++i) {
        markup += "Sentence " + std::to_string(i) + " says <b>something</b> &amp; more";
        markup += i % 7 == 0 ? ", see <a href=\"http://example.com/" + std::to_string(i) + "\">this link</a>. " : ". ";
        if (i % 40 == 0) markup += "<br />";
    }
    markup += "Lastwordofall.";
    const double maxY = 1960;
    const Value parts = Value::array({str(markup.c_str())});
    // The drawer is called directly so that measuring gets the same limit of 1960 as the drawing;
    // the measure helper would pass 5000.
    state.beginPost(row);
    const double measured = drawer().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
        parts, 300, maxY, row, 14, false, Value(), state);
    EXPECT_GE(measured, maxY);
    EXPECT_EQ(draw(parts, 300, maxY), maxY);
    auto labels = viewsOf<KXStyledTextLabel>();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->frame().maxY(), maxY);
    KXStyledText& shown = *labels[0]->text();
    EXPECT_TRUE(shown.isCut());
    const std::string frames = shown.dumpFrames();
    EXPECT_NE(frames.find("Firstwordofall"), std::string::npos) << frames.substr(0, 400);
    EXPECT_EQ(frames.find("Lastwordofall"), std::string::npos);
    // The whole text laid out at the same width and font.
    auto whole = KXStyledText::textFromXHTML(markup, true, false);
    // The same settings as for the drawn label, so that frame i of the whole text can be held
    // against frame i of the cut one.
    whole->setSingleTextByWords(true);
    whole->setFont(gfx::Font::system(14));
    whole->setWidth(300);
    EXPECT_NE(whole->dumpFrames().find("Lastwordofall"), std::string::npos);
    // Plain pointers are enough here: the frames belong to the two texts, and both the labels list
    // and whole live until the test ends.
    std::vector<KXStyledFrame*> a, b;
    for (KXStyledFrame* f = shown.rootFrame().get(); f; f = f->nextFrame().get()) a.push_back(f);
    for (KXStyledFrame* f = whole->rootFrame().get(); f; f = f->nextFrame().get()) b.push_back(f);
    ASSERT_GT(a.size(), 20u);
    // The cut text having fewer frames also keeps b[i] in range in the loop below.
    ASSERT_LT(a.size(), b.size());
    size_t above = 0;
    // The label runs from 110 to 1960, which is 1850 points, and 10 of them are not text, leaving
    // the 1840 that maxY - y0 - 20 gives. The comparison stops at the first frame that ends below
    // this, as it no longer shows in full.
    for (size_t i = 0; i < a.size() && a[i]->bounds().maxY() <= maxY - y0 - 20; ++i, ++above) {
        EXPECT_EQ(a[i]->bounds(), b[i]->bounds()) << i;
        EXPECT_EQ(a[i]->kind(), b[i]->kind()) << i;
    }
    // Without a lower bound the loop could stop at its first frame and the test would pass having
    // compared nothing.
    EXPECT_GT(above, 20u);
}
