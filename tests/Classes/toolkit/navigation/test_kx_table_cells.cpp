// Item cells: row heights per kind with the fixed test font, how each cell
// shows its item, and what a reused cell keeps of its previous row.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../style/StyleTestSupport.h"
#include "graphics/Text.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/navigation/KXTableContentCell.h"
#include "toolkit/navigation/KXTableItemCell.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXImageView.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXStyledText.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

namespace {

// Supplies two tables of the same size in the two styles, and a helper that shows an item in a
// fresh cell. Heights are asked of the cell classes directly, so most tests need no data source.
class KXTableCellsTest : public ::testing::Test {
protected:
    // Widths and heights of text depend on the font, so a fixed one is set before each test to
    // make the measurements repeatable.
    void SetUp() override { styletest::useTestFont(); }

    std::shared_ptr<const KXDefaultStyleSheet> sheet() const { return KXGlobalDefaultSheet(); }

    // A cell of class C the size of a row, showing `object`, laid out.
    template <class C>
    std::shared_ptr<C> shown(const KXObject& object, double height = 44, double width = 320) {
        // The cell gets its size before its object and is laid out last, so a test can read frames
        // straight away. It is a new cell on each call; the reuse tests call `setObject` on the
        // result a second time.
        auto cell = std::make_shared<C>();
        cell->setFrame(gfx::Rect(0, 0, width, height));
        cell->setObject(object);
        cell->layoutIfNeeded();
        return cell;
    }

    // The shortest run of "x" wider than `width` in the font.
    static std::string wordWiderThan(double width, const gfx::Font& font) {
        std::string s = "x";
        while (gfx::lineWidth(s, font) <= width) s += "x x";
        return s;
    }

    // Only the style differs between the two. Text in the plain table is measured 300 points wide,
    // and in the grouped one 280.
    KXTableView plain{gfx::Rect(0, 0, 320, 480), ui::TableViewStyle::Plain};
    KXTableView grouped{gfx::Rect(0, 0, 320, 480), ui::TableViewStyle::Grouped};
};

}  // namespace

// ---- row heights ----

TEST_F(KXTableCellsTest, TextRowsAreTheirMeasuredTextPlusTwentyCappedAt2020) {
    // No text and empty text give the same row: just the 20 points of padding, with no line of
    // text counted.
    EXPECT_EQ(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText(std::nullopt)), 20);
    EXPECT_EQ(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText("")), 20);

    const gfx::Font font = sheet()->tableFont();
    // The text is measured at 300 points, the table's 320 less 10 at each side.
    EXPECT_DOUBLE_EQ(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText("Hi")),
                     gfx::measureText("Hi", font, 300).height + 20);
    // A second check that does not go through the measuring function: a short text is one line of
    // the font, to within a point.
    EXPECT_NEAR(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText("Hi")),
                font.lineHeight() + 20, 1);

    std::string huge;
    for (int i = 0; i < 400; ++i) huge += "many words in a very long text ";
    // The 400 repeats come to 12,400 characters, far beyond the cap. The text itself stops at 2000
    // points and the padding is added afterwards, hence 2020 and not 2000.
    EXPECT_EQ(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText(huge)), 2020);

    // Long and gray text measure in the sheet's body font.
    std::string body = "A line of text that wraps onto a second line at the table's width for sure.";
    // Measured with the same width, line limit and truncation as the cell is expected to use,
    // because a wrapping text can come out differently when any of them changes.
    double bodyHeight = gfx::measureText(body, sheet()->font(), 300, 0, gfx::LineBreak::TruncateTail).height;
    EXPECT_DOUBLE_EQ(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText<KXTableLongTextItem>(body)),
                     bodyHeight + 20);
    EXPECT_DOUBLE_EQ(KXTableTextItemCell::rowHeightForObject(plain, KXTableTextItem::itemWithText<KXTableGrayTextItem>(body)),
                     bodyHeight + 20);
}

TEST_F(KXTableCellsTest, AGroupedTableMeasuresTextTwentyPointsNarrower) {
    const gfx::Font font = sheet()->tableFont();
    // Fits in 300 points (plain: 320 − 20) but not in 280 (grouped: 320 − 40).
    std::string text = "x";
    while (gfx::lineWidth(text + " x", font) <= 290) text += " x";
    // The loop stops at 290 points or less, just before another " x" would pass that width. This
    // makes sure the text is also over 280; otherwise it would fit on one line in both tables and
    // the comparison would show nothing.
    ASSERT_GT(gfx::lineWidth(text, font), 280);
    auto item = KXTableTextItem::itemWithText(text);
    double line = gfx::measureText("x", font, 300).height;
    EXPECT_DOUBLE_EQ(KXTableTextItemCell::rowHeightForObject(plain, item), line + 20);
    // The same item breaks onto a second line here, so the text height doubles while the 20 points
    // of padding stay the same.
    EXPECT_DOUBLE_EQ(KXTableTextItemCell::rowHeightForObject(grouped, item), 2 * line + 20);
}

TEST_F(KXTableCellsTest, RowHeightsPerItemKind) {
    auto s = sheet();
    // The expected heights are worked out from the sheet's own fonts, so a change of font moves
    // both sides of the comparison together.
    const double tableLine = s->tableFont().lineHeight();
    const double bodyLine = s->font().lineHeight();
    const double smallLine = gfx::measureText("x", s->tableSmallFont(), 200).height;
    // Both heights are computed while the array is built; `what` is printed on a failure to tell
    // which row was wrong.
    struct Case {
        const char* what;
        double height;
        double expected;
    };
    // Some kinds ignore their content. The message row is 90 whatever its texts, and the flush
    // view row stays at 44 although its view is 200 points tall. An image address with nothing
    // loaded still reserves space, 70 points against 20 with no address, while a caption item
    // without text is 20 even though it has a caption.
    const Case cases[] = {
        {"caption without text", KXTableCaptionItemCell::rowHeightForObject(plain, KXTableCaptionItem::itemWithTextCaption(std::nullopt, "c")), 20},
        {"caption one line", KXTableCaptionItemCell::rowHeightForObject(plain, KXTableCaptionItem::itemWithTextCaption("short", "c")), smallLine + 20},
        {"subtext text only", KXTableSubtextItemCell::rowHeightForObject(plain, KXTableCaptionItem::itemWithTextCaption<KXTableSubtextItem>("t", std::nullopt)), gfx::measureText("t", s->tableFont(), 300).height + 20},
        {"subtext text and caption", KXTableSubtextItemCell::rowHeightForObject(plain, KXTableCaptionItem::itemWithTextCaption<KXTableSubtextItem>("t", "c")), gfx::measureText("t", s->tableFont(), 300).height + 20 + gfx::measureText("c", s->font(), 300).height},
        {"right caption", KXTableRightCaptionItemCell::rowHeightForObject(plain, KXTableCaptionItem::itemWithTextCaption<KXTableRightCaptionItem>("t", "c")), 44},
        {"subtitle without subtitle", KXTableSubtitleItemCell::rowHeightForObject(plain, KXTableSubtitleItem::itemWithTextSubtitle("t", std::nullopt)), tableLine + 20},
        {"subtitle with subtitle", KXTableSubtitleItemCell::rowHeightForObject(plain, KXTableSubtitleItem::itemWithTextSubtitle("t", "s")), tableLine + 20 + bodyLine},
        {"more button at least 66", KXTableMoreButtonCell::rowHeightForObject(plain, KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("More", "s")), 66},
        {"message", KXTableMessageItemCell::rowHeightForObject(plain, KXTableMessageItem::itemWithTitle("t", "c", "x", 0.0)), 90},
        {"image, address not loaded", KXTableImageItemCell::rowHeightForObject(plain, KXTableImageItem::itemWithTextImageURL(std::nullopt, "http://example.invalid/a.png")), 70},
        {"image, none", KXTableImageItemCell::rowHeightForObject(plain, KXTableImageItem::itemWithTextImageURL(std::nullopt, std::nullopt)), 20},
        {"activity", KXTableActivityItemCell::rowHeightForObject(plain, KXTableActivityItem::itemWithText("busy")), 44},
        {"view", KXTableFlushViewCell::rowHeightForObject(plain, KXTableViewItem::itemWithCaption("c", std::make_shared<ui::View>(gfx::Rect(0, 0, 10, 200)))), 44},
        {"plain cell", KXTableViewCell::rowHeightForObject(plain, KXObject("x")), 44},
    };
    // A failed expectation does not stop the loop, so one run reports all the wrong rows.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.height, c.expected) << c.what;
}

TEST_F(KXTableCellsTest, AnImageStyleSizesTheRowBeforeTheImageLoads) {
    // The 40 by 40 size in the style is known before any image arrives. With 20 points of padding
    // it gives a row of 60.
    auto style = KXImageStyle::styleWithImageURL("", gfx::Image(), 4, gfx::Size(40, 40), nullptr);
    auto item = KXTableImageItem::itemWithTextImageURL("t", "http://example.invalid/p.png", gfx::Image(), style);
    // Only a lower bound, because the text beside the image may need more height than the image
    // does.
    EXPECT_GE(KXTableImageItemCell::rowHeightForObject(plain, item), 60);
    auto noText = KXTableImageItem::itemWithTextImageURL(std::nullopt, "http://example.invalid/p.png", gfx::Image(), style);
    EXPECT_EQ(KXTableImageItemCell::rowHeightForObject(plain, noText), 60);
}

TEST_F(KXTableCellsTest, ControlRowsAreAtLeast44AndTextViewsFiveLines) {
    gfx::Font font = gfx::Font::system(15);
    auto field = std::make_shared<ui::TextField>();
    field->setFont(font);
    // Checks that the field's line plus 12 stays under the minimum, so that the 44 below comes
    // from the minimum and not from the field.
    ASSERT_LT(font.lineHeight() + 12, 44);
    EXPECT_EQ(KXTableControlCell::rowHeightForObject(plain, KXTableControlItem::itemWithCaption("c", field)), 44);
    auto text = std::make_shared<ui::TextView>();
    text->setFont(font);
    // A text view is given five lines of its own font with no padding. It is passed bare here,
    // without a control item around it.
    EXPECT_DOUBLE_EQ(KXTableControlCell::rowHeightForObject(plain, text), 5 * font.lineHeight());
    auto tall = std::make_shared<ui::View>(gfx::Rect(0, 0, 50, 120));
    // Any height the view already has is used when it is larger than the minimum, as with these
    // 120 points.
    EXPECT_EQ(KXTableControlCell::rowHeightForObject(plain, tall), 120);
}

TEST_F(KXTableCellsTest, ATextEditorRowIsFiveLinesOfItsFontAndTheEditorFillsIt) {
    // The editor alone and in a control item, in a font whose five lines
    // pass 44 and in one whose five lines do not.
    for (double size : {15.0, 6.0}) {
        SCOPED_TRACE(size);
        const gfx::Font font = gfx::Font::system(size);
        auto editor = std::make_shared<KXTextEditor>();
        editor->setFont(font);
        // The five-line rule is meant for an editor without a height of its own, so the case
        // depends on this starting at 0.
        ASSERT_EQ(editor->frame().size.height, 0);
        // The minimum of 44 still applies: with the smaller font, five lines fall short of it and
        // the row is 44.
        const double expected = std::max(44.0, 5 * font.lineHeight());
        EXPECT_DOUBLE_EQ(KXTableControlCell::rowHeightForObject(plain, editor), expected);
        // Wrapping the editor in an item with a caption must not change the height.
        EXPECT_DOUBLE_EQ(
            KXTableControlCell::rowHeightForObject(plain, KXTableControlItem::itemWithCaption("Body", editor)),
            expected);
        EXPECT_EQ(editor->frame().size.height, 0) << "measuring sizes nothing";
        // An editor that has a height keeps it.
        auto sized = std::make_shared<KXTextEditor>(gfx::Rect(0, 0, 200, 120));
        sized->setFont(font);
        // An existing height wins over the five lines, whichever font is set.
        EXPECT_EQ(KXTableControlCell::rowHeightForObject(plain, sized), 120);

        // Shown, the editor takes the content less 2 points a side and 4 above and below.
        EXPECT_TRUE(KXTableControlCell::shouldSizeControlToFit(*editor));
        auto cell = shown<KXTableControlCell>(KXObject(editor), expected);
        EXPECT_EQ(editor->superview(), &cell->contentView());
        // The inset applies to both sides, so the editor is 4 points narrower and 8 points shorter
        // than the content view.
        EXPECT_EQ(editor->frame(), cell->contentView().bounds().insetBy(2, 4));
    }
}

TEST_F(KXTableCellsTest, AStyledTextItemWithAnAddressMeasures23PointsNarrower) {
    auto text = KXStyledText::textFromXHTML("Some styled text that is long enough to wrap at least once here.");
    auto item = KXTableStyledTextItem::itemWithText(text);
    // Measuring also sets the width, and the font if there is none, on the text object itself.
    // That is why the checks below can read them from `text` afterwards.
    double height = KXStyledTextTableItemCell::rowHeightForObject(plain, item);
    // 308 points: 6 are kept free at each side, and the same 12 are added to the height.
    EXPECT_EQ(text->width(), 320 - 12);
    EXPECT_EQ(height, text->height() + 12);
    ASSERT_TRUE(text->font()) << "the sheet's font was given to the text";
    // The address is set on the item already measured. The next call has to lay the text out
    // again, now 285 points wide, with 23 kept for the accessory.
    item->setURL("kx://somewhere");
    (void)KXStyledTextTableItemCell::rowHeightForObject(plain, item);
    EXPECT_EQ(text->width(), 320 - 12 - 23);
    (void)KXStyledTextTableItemCell::rowHeightForObject(grouped, item);
    // A grouped table takes another 20 off, leaving 265.
    EXPECT_EQ(text->width(), 320 - 20 - 12 - 23);

    auto bare = KXStyledText::textFromXHTML("bare");
    EXPECT_EQ(KXStyledTextTableCell::rowHeightForObject(grouped, bare), bare->height());
    // A bare styled text has no padding and no accessory: only the grouped table's 20 points come
    // off, and the row is exactly as tall as the text.
    EXPECT_EQ(bare->width(), 300);
}

// ---- showing items ----

TEST_F(KXTableCellsTest, TheAccessoryFollowsTheItemsAddresses) {
    // The navigator and its map are shared by the process. It is emptied before and after, so
    // mappings from other tests cannot change the accessories here, nor this one theirs.
    KXNavigator::navigator().resetForTesting();
    // Only this address is mapped to a controller, and that is what earns it the disclosure arrow.
    // The http address can be opened but leads to no controller here, so its row is selectable
    // without an arrow.
    KXNavigator::navigator().URLMap().fromToViewController(
        "kx://screen", KXURLTargetClass::of<ui::ViewController>("ViewController"));
    struct Case {
        std::optional<std::string> url, accessory;
        ui::TableViewCellAccessoryType type;
        bool selectable;
    };
    // An accessory address counts only beside a main one: alone it gives neither a button nor a
    // selectable row. With a main address it takes the place of the arrow, mapped or not.
    const Case cases[] = {
        {std::nullopt, std::nullopt, ui::TableViewCellAccessoryType::None, false},
        {std::nullopt, "kx://acc", ui::TableViewCellAccessoryType::None, false},
        {"kx://screen", std::nullopt, ui::TableViewCellAccessoryType::DisclosureIndicator, true},
        {"kx://screen", "kx://acc", ui::TableViewCellAccessoryType::DetailDisclosureButton, true},
        {"http://example.invalid/", std::nullopt, ui::TableViewCellAccessoryType::None, true},
        {"http://example.invalid/", "kx://acc", ui::TableViewCellAccessoryType::DetailDisclosureButton, true},
    };
    for (const Case& c : cases) {
        auto cell = shown<KXTableTextItemCell>(KXTableTextItem::itemWithText("t", c.url, c.accessory));
        EXPECT_EQ(cell->accessoryType(), c.type) << c.url.value_or("-") << " " << c.accessory.value_or("-");
        // Selectability follows the main address alone.
        EXPECT_EQ(cell->selectionStyle() != ui::TableViewCellSelectionStyle::None, c.selectable);
    }
    KXNavigator::navigator().resetForTesting();
}

TEST_F(KXTableCellsTest, TextKindsChooseFontColourAndAlignment) {
    auto s = sheet();
    // A button has an address, so it can be selected, but it shows no accessory because its link
    // colour and centred text already mark it.
    auto button = shown<KXTableTextItemCell>(KXTableTextItem::itemWithText<KXTableButton>("Go", "http://example.invalid/"));
    EXPECT_EQ(button->textLabel().font(), s->tableButtonFont());
    EXPECT_EQ(button->textLabel().textColor(), s->linkTextColor());
    EXPECT_EQ(button->textLabel().textAlignment(), gfx::TextAlign::Center);
    EXPECT_EQ(button->accessoryType(), ui::TableViewCellAccessoryType::None);
    EXPECT_NE(button->selectionStyle(), ui::TableViewCellSelectionStyle::None);

    auto summary = shown<KXTableTextItemCell>(KXTableTextItem::itemWithText<KXTableSummaryItem>("3 posts"));
    EXPECT_EQ(summary->textLabel().font(), s->tableSummaryFont());
    EXPECT_EQ(summary->textLabel().textColor(), s->tableSubTextColor());
    EXPECT_EQ(summary->textLabel().textAlignment(), gfx::TextAlign::Center);

    // The same cell shown with a plain item goes back to the plain look.
    summary->setObject(KXTableTextItem::itemWithText("plain"));
    EXPECT_EQ(summary->textLabel().font(), s->tableFont());
    EXPECT_EQ(summary->textLabel().textAlignment(), gfx::TextAlign::Left);
    summary->layoutIfNeeded();
    // Ten points are left free on each side, so the 44-point row leaves 24 for the label.
    EXPECT_EQ(summary->textLabel().frame(), gfx::Rect(10, 10, summary->contentView().bounds().size.width - 20, 24));
}

TEST_F(KXTableCellsTest, CaptionCellsPlaceCaptionAndText) {
    auto cell = shown<KXTableCaptionItemCell>(KXTableCaptionItem::itemWithTextCaption("value", "name"), 60);
    EXPECT_EQ(cell->captionLabel().text(), "name");
    EXPECT_EQ(cell->detailTextLabel()->text(), "value");
    EXPECT_EQ(cell->captionLabel().frame().origin, gfx::Point(10, 10));
    EXPECT_EQ(cell->captionLabel().frame().size.width, 75);
    gfx::Rect text = cell->detailTextLabel()->frame();
    // The text starts at 97: the 10-point margin, the 75-point caption and a gap of 12.
    EXPECT_EQ(text.origin, gfx::Point(97, 10));
    EXPECT_EQ(text.size.height, 60 - 20) << "the text's height comes from the row";
}

TEST_F(KXTableCellsTest, ASubtitleItemWithoutSubtitleSpansTheRow) {
    auto cell = shown<KXTableSubtitleItemCell>(KXTableSubtitleItem::itemWithTextSubtitle("alone", std::nullopt), 50);
    // Without a subtitle the title is centred over the full height with a margin of 6; with one,
    // the margin is 10 and the two labels are stacked.
    EXPECT_EQ(cell->textLabel().frame().origin.x, 6);
    EXPECT_EQ(cell->textLabel().frame().size.height, cell->contentView().bounds().size.height);
    EXPECT_EQ(cell->subtitleLabel().frame(), gfx::Rect());
    // No image address was given, so no image view may have been created; an empty one would push
    // the text to the right.
    EXPECT_EQ(cell->imageView2IfMade(), nullptr);

    auto both = shown<KXTableSubtitleItemCell>(KXTableSubtitleItem::itemWithTextSubtitle("t", "sub"), 60);
    EXPECT_EQ(both->textLabel().frame().origin.x, 10);
    // The subtitle begins exactly where the title ends, with no gap.
    EXPECT_EQ(both->subtitleLabel().frame().origin.y, both->textLabel().frame().maxY());
}

TEST_F(KXTableCellsTest, ABusyMoreButtonSpinsAtTheLeft) {
    auto item = KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("Load more", "20 of 80");
    auto idle = shown<KXTableMoreButtonCell>(item, 66);
    EXPECT_FALSE(idle->animating());
    // The indicator is created only when a busy item first needs it.
    EXPECT_EQ(idle->activityIndicatorView(), nullptr);
    EXPECT_EQ(idle->textLabel().textColor(), sheet()->moreLinkTextColor());

    auto busyItem = KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("Loading", std::nullopt);
    // Set before the item is shown, because the cell reads the state when it receives its object.
    busyItem->setIsLoading(true);
    auto busy = shown<KXTableMoreButtonCell>(busyItem, 66);
    ASSERT_TRUE(busy->activityIndicatorView());
    EXPECT_TRUE(busy->activityIndicatorView()->isAnimating());
    EXPECT_EQ(busy->activityIndicatorView()->activityIndicatorViewStyle(), ui::ActivityIndicatorStyle::Gray);
    gfx::Rect spin = busy->activityIndicatorView()->frame();
    EXPECT_EQ(spin.maxX(), 34);
    // The spinner ends at 34 and the text begins 6 points later. The width check takes off 46,
    // which is those 40 points and a right margin of 6.
    EXPECT_EQ(busy->textLabel().frame().origin.x, 40);
    EXPECT_EQ(busy->textLabel().frame().size.width, busy->contentView().bounds().size.width - 46);

    busy->setObject(item);  // an idle More button in the same cell
    EXPECT_FALSE(busy->animating());
    // The indicator stays in the cell once made and is only stopped, so the pointer remains valid
    // here.
    EXPECT_FALSE(busy->activityIndicatorView()->isAnimating());
}

TEST_F(KXTableCellsTest, AMessageTimestampNarrowsTheTitle) {
    auto plainTitle = shown<KXTableMessageItemCell>(KXTableMessageItem::itemWithTitle("Title", "cap", "body", std::nullopt), 90);
    // Without a timestamp the title runs to the margin. This width is the base for the comparison
    // below.
    double full = plainTitle->titleLabel().frame().size.width;
    EXPECT_EQ(full, plainTitle->contentView().bounds().size.width - 10);

    auto stamped = shown<KXTableMessageItemCell>(KXTableMessageItem::itemWithTitle("Title", "cap", "body", 1700000000.0), 90);
    // The width is read from the label and not written as a number, since it depends on how the
    // date is formatted.
    double stamp = stamped->timestampLabel().frame().size.width;
    // A stamp of no width would let the checks below pass without showing that the title made room
    // for it.
    ASSERT_GT(stamp, 0);
    // Of the 12 extra points, 6 lie to the right of the stamp, as the next check shows.
    EXPECT_EQ(stamped->titleLabel().frame().size.width, full - (stamp + 12));
    EXPECT_EQ(stamped->timestampLabel().frame().maxX(), stamped->contentView().bounds().size.width - 6);
    EXPECT_EQ(stamped->captionLabel().frame().origin.y, stamped->titleLabel().frame().maxY());
}

// Reused subtitle, message and More cells show nothing of their previous row.
TEST_F(KXTableCellsTest, AReusedCellClearsWhatThePreviousItemShowed) {
    auto subtitle = shown<KXTableSubtitleItemCell>(
        KXTableSubtitleItem::itemWithTextSubtitle("first", "first sub", "bundle://none.png"), 60);
    // The image view must exist first, or finding none after the reset would mean nothing.
    ASSERT_TRUE(subtitle->imageView2IfMade());
    subtitle->prepareForReuse();
    EXPECT_EQ(subtitle->textLabel().text(), "");
    EXPECT_EQ(subtitle->subtitleLabel().text(), "");
    EXPECT_EQ(subtitle->imageView2IfMade(), nullptr);
    // The second item has neither subtitle nor image, so anything left over from the first would
    // show.
    subtitle->setObject(KXTableSubtitleItem::itemWithTextSubtitle("second", std::nullopt));
    subtitle->layoutIfNeeded();
    EXPECT_EQ(subtitle->textLabel().text(), "second");
    EXPECT_EQ(subtitle->subtitleLabel().text(), "");
    EXPECT_EQ(subtitle->textLabel().frame().origin.x, 6) << "no empty image square from the previous row";

    auto message = shown<KXTableMessageItemCell>(
        KXTableMessageItem::itemWithTitle("Old title", "old caption", "old body", 1700000000.0, "bundle://none.png"), 90);
    // This time the cell is not prepared for reuse. `setObject` itself has to clear each part that
    // the new item leaves out, including the image view.
    message->setObject(KXTableMessageItem::itemWithTitle(std::nullopt, std::nullopt, "new body", std::nullopt));
    message->layoutIfNeeded();
    EXPECT_EQ(message->titleLabel().text(), "");
    EXPECT_EQ(message->captionLabel().text(), "");
    EXPECT_EQ(message->detailTextLabel()->text(), "new body");
    EXPECT_EQ(message->timestampLabel().text(), "");
    EXPECT_EQ(message->imageView2IfMade(), nullptr);
    // With the image gone the body moves back to the 10-point margin.
    EXPECT_EQ(message->detailTextLabel()->frame().origin.x, 10);

    auto more = shown<KXTableMoreButtonCell>(
        KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("More", "page 2"), 66);
    // No new item follows, so these checks show what the reset does by itself: the object, both
    // texts and the accessory are gone.
    more->prepareForReuse();
    EXPECT_TRUE(more->object().isNull());
    EXPECT_EQ(more->textLabel().text(), "");
    EXPECT_EQ(more->subtitleLabel().text(), "");
    EXPECT_EQ(more->accessoryType(), ui::TableViewCellAccessoryType::None);
}

TEST_F(KXTableCellsTest, ControlsSitBesideTheirCaption) {
    auto sw = std::make_shared<ui::Switch>();
    auto withSwitch = shown<KXTableControlCell>(KXTableControlItem::itemWithCaption("Sound", sw));
    double right = withSwitch->contentView().bounds().size.width;
    EXPECT_EQ(withSwitch->textLabel().text(), "Sound");
    // The half point of tolerance allows for rounding when the switch is placed.
    EXPECT_NEAR(sw->frame().maxX(), right - 8, 0.5) << "a switch sits at the right end";
    EXPECT_EQ(sw->superview(), &withSwitch->contentView());

    auto field = std::make_shared<ui::TextField>(gfx::Rect(0, 0, 10, 30));
    auto slider = std::make_shared<ui::Slider>(gfx::Rect(0, 0, 10, 31));
    // Field and slider get the same caption, so they start at the same x and differ only in how
    // far they reach: the field takes 8 points more than the slider.
    auto withField = shown<KXTableControlCell>(KXTableControlItem::itemWithCaption("Sound", field));
    auto withSlider = shown<KXTableControlCell>(KXTableControlItem::itemWithCaption("Sound", slider));
    EXPECT_EQ(field->frame().size.width, slider->frame().size.width + 8);
    EXPECT_EQ(field->frame().origin.x, slider->frame().origin.x);

    // A bare control has no caption; a new control replaces the old one.
    withField->setObject(KXObject(slider));
    EXPECT_EQ(withField->textLabel().text(), "");
    // The old control has to leave the cell, or it would lie under the new one.
    EXPECT_EQ(field->superview(), nullptr);
    EXPECT_EQ(withField->object().view(), slider);
}

TEST_F(KXTableCellsTest, AViewCellReplacesItsViewOnlyForAnotherOne) {
    auto first = std::make_shared<ui::View>();
    auto item = KXTableViewItem::itemWithCaption("c", first);
    auto cell = shown<KXTableFlushViewCell>(item);
    EXPECT_EQ(first->frame(), cell->contentView().bounds());
    // An odd frame serves as a marker: if the cell added or placed the view again for the same
    // item, these numbers would be overwritten.
    first->setFrame(gfx::Rect(1, 2, 3, 4));
    cell->setObject(item);
    EXPECT_EQ(first->frame(), gfx::Rect(1, 2, 3, 4)) << "the same item again does nothing";
    auto second = std::make_shared<ui::View>();
    cell->setObject(KXTableViewItem::itemWithCaption("d", second));
    // Another view does replace the old one, and the cell must take the first out of its content
    // view as well as add the second.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), &cell->contentView());
}

TEST_F(KXTableCellsTest, TheHeaderTitleStarts12PointsIn) {
    KXTableHeaderView header("Section");
    header.setFrame(gfx::Rect(0, 0, 320, 22));
    header.layoutIfNeeded();
    EXPECT_EQ(header.label().text(), "Section");
    // The label is moved 12 points in and keeps the full width of the header.
    EXPECT_EQ(header.label().frame(), gfx::Rect(12, 0, 320, 22));
    EXPECT_EQ(header.label().font(), sheet()->tableHeaderPlainFont());
    EXPECT_TRUE(header.style());
}

// Joins measuring and drawing: the height a cell class reports for an item must be enough for the
// label once a real table has laid out the row.
TEST_F(KXTableCellsTest, ATextRowShowsEveryLineOfItsText) {
    auto item = KXTableTextItem::itemWithText<KXTableLongTextItem>(
        "Long text item: a paragraph long enough to need a second and a third line at this width.");
    auto source = KXListDataSource::dataSourceWithItems({item});
    KXTableView table(gfx::Rect(0, 0, 320, 480));
    // Uses the measured height as the height of the table's rows, and is set before the data is
    // loaded so that the first layout already has it.
    table.setRowHeight(KXTableTextItemCell::rowHeightForObject(table, item));
    table.setDataSource(source);
    table.reloadData();
    table.layoutIfNeeded();
    // The cast gives null when the source chose another cell class for the item, so the assertion
    // covers that as well as a row with no cell.
    auto cell = std::dynamic_pointer_cast<KXTableTextItemCell>(table.cellForRowAtIndexPath(ui::IndexPath(0, 0)));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    const ui::Label& label = cell->textLabel();
    // Measured with the label's actual font and width after layout, not with the sheet's values,
    // so a mismatch between measuring and showing is caught.
    gfx::Size needed = gfx::measureText(*item->text(), label.font(), label.frame().size.width);
    EXPECT_GE(label.frame().size.height, needed.height) << "a row sized for the text fits all of it";
}
