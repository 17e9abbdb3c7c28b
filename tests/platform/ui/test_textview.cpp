/*
 * Drives a text view the way a user would, through simulated taps, keys, text input, wheel turns
 * and drags, and checks the text, caret, scroll offset, clipboard and drawn pixels that result.
 * The fixture builds a fresh view per test and attaches a delegate that records its calls.
 * Delegate calls and watched notifications go into one shared log, so their order relative to each
 * other can be compared as a single list. Tests that care only about later events clear that log
 * first. Positions and lengths count characters, not bytes.
 */
#include <gtest/gtest.h>

#include "TextTestUtil.h"
#include "graphics/EditLayout.h"
#include "ui/Clipboard.h"
#include "ui/MenuController.h"
#include "ui/TextView.h"

using namespace ui;
using texttest::Log;
using texttest::ViewRecorder;

namespace {

class TextViewTest : public ctltest::ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        // Must exist before addView runs, because the recorder made there is handed this log.
        log = std::make_shared<Log>();
    }
    template <class T = TextView>
    std::shared_ptr<T> addView(Rect frame = Rect(20, 60, 280, 200)) {
        auto v = std::make_shared<T>(frame);
        // A fixed font keeps the measurements in lineHeight and at in step with what the view lays
        // out.
        v->setFont(gfx::Font::system(15));
        rec = std::make_shared<ViewRecorder>(log, "v");
        v->setDelegate(rec);
        root->addSubview(v);
        screen->runTurn();
        return v;
    }
    // Measures a single letter in the view's own font; tests multiply it by a line count, which
    // relies on all lines being equally tall.
    double lineHeight(const TextView& v) { return gfx::EditLayout("x", v.font()).lineHeight(0); }
    // Window point of the caret position before character `i`.
    Point at(const TextView& v, size_t i) {
        gfx::EditLayout::Options o;
        // The 16 is the 8 point inset on both sides. The wrap width must match the view's, or a
        // wrapped line would put the caret somewhere else.
        o.width = v.bounds().width() - 16;
        gfx::EditLayout l(v.text(), v.font(), o);
        Rect c = l.caretRect(i);
        // One point right of the caret and halfway down its line lands on the near side of
        // character i, so a click there resolves to i and not to a neighbour.
        return v.convertPointTo(Point(8 + c.x() + 1, 8 + c.midY()), nullptr);
    }

    std::shared_ptr<Log> log;
    // Kept here as well as set as the delegate so a test can change its answers midway. Each
    // addView call replaces it, so it refers to the latest view only.
    std::shared_ptr<ViewRecorder> rec;
};

}  // namespace

TEST_F(TextViewTest, ReturnInsertsALineFeedAndCallsComeInOrder) {
    auto v = addView();
    auto notices = texttest::watchNotices(log, {kTextViewTextDidBeginEditingNotification,
                                                kTextViewTextDidChangeNotification,
                                                kTextViewTextDidEndEditingNotification});
    screen->tap(Point(100, 100));
    EXPECT_TRUE(v->isEditing());
    EXPECT_TRUE(screen->textInputActive());
    screen->text("ab");
    screen->key(key::Return);
    // Steps from 3 back to 2, over the line feed. It adds a selection entry but no didChange,
    // since the text stays the same.
    screen->key(key::Left);
    ASSERT_TRUE(v->resignFirstResponder());
    EXPECT_EQ(v->text(), "ab\n");
    // Each edit asks first, then reports the new selection, then the change, then the
    // notification. Ending mirrors beginning: question, delegate call, notification.
    EXPECT_EQ(*log, (Log{"v:shouldBegin", "v:didBegin", "notice:TextViewTextDidBeginEditing",
                         "v:shouldChange(0,0,\"ab\")", "v:selection(2,0)", "v:didChange",
                         "notice:TextViewTextDidChange", "v:shouldChange(2,0,\"\n\")", "v:selection(3,0)",
                         "v:didChange", "notice:TextViewTextDidChange", "v:selection(2,0)", "v:shouldEnd",
                         "v:didEnd", "notice:TextViewTextDidEndEditing"}));
}

TEST_F(TextViewTest, RefusedChangesAndProgramChanges) {
    auto v = addView();
    ASSERT_TRUE(v->becomeFirstResponder());
    rec->refuseContaining = "\n";
    screen->text("one");
    screen->key(key::Return);
    // Refusal covers the whole insertion: "two" is not kept even though only the line break is
    // objected to.
    screen->text("two\r\nthree");
    EXPECT_EQ(v->text(), "one");
    rec->refuseContaining.clear();
    // Line endings are normalised on input: the CR LF pair becomes one line feed, the lone CR
    // becomes another, and the control character is dropped.
    screen->text("\r\ntwo\rthree\x02");
    EXPECT_EQ(v->text(), "one\ntwo\nthree");
    log->clear();
    v->setText("set\nin code");
    v->setSelectedRange(TextRange{1, 2});
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(v->selectedRange(), (TextRange{1, 2}));
    // A refused begin keeps the focus away.
    ASSERT_TRUE(v->resignFirstResponder());
    rec->allowBegin = false;
    EXPECT_FALSE(v->becomeFirstResponder());
    EXPECT_FALSE(v->isFirstResponder());
}

TEST_F(TextViewTest, UpAndDownMoveBetweenLinesHomeAndEndAlongThem) {
    auto v = addView();
    // The lines share their first letters, so columns line up.
    v->setText("abc first\nabc second\nabc third line");
    ASSERT_TRUE(v->becomeFirstResponder());
    v->setSelectedRange(TextRange{3, 0});
    struct Step {
        int32_t key;
        unsigned mods;
        size_t caret;
        size_t anchor;
    };
    const Step steps[] = {
        {key::Down, ModNone, 13, 13},
        {key::Down, ModNone, 24, 24},
        {key::Down, ModNone, 35, 35},   // past the last line: the end
        {key::Up, ModNone, 13, 13},     // back in the column it started from
        {key::Up, ModShift, 3, 13},     // and on, extending the selection
        {key::Home, ModNone, 0, 0},     {key::End, ModShift, 9, 0},
        {key::Up, ModNone, 0, 0},       // above the first line: the start
        {key::Right, ModNone, 1, 1},    {key::Down, ModNone, 11, 11},
        {key::Down, ModNone, 22, 22},   // the column is remembered
        {key::End, ModCtrl, 35, 35},    {key::Home, ModCtrl, 0, 0},
    };
    for (const Step& s : steps) {
        screen->key(s.key, s.mods);
        TextRange r = v->selectedRange();
        size_t caret = v->caretIndex();
        // The range has no direction, so the anchor is whichever end the caret is not on. After
        // Shift+Up the range is 3 to 13 with the caret at 3, which gives anchor 13. For an empty
        // range both ends agree.
        size_t anchor = caret == r.location ? r.end() : r.location;
        EXPECT_EQ(caret, s.caret) << s.key;
        EXPECT_EQ(anchor, s.anchor) << s.key;
    }
}

TEST_F(TextViewTest, TypingScrollsToTheCaretAndTheWheelScrolls) {
    auto v = addView(Rect(20, 60, 280, 100));
    ASSERT_TRUE(v->becomeFirstResponder());
    double lh = lineHeight(*v);
    for (int i = 0; i < 12; ++i) {
        screen->text("line " + std::to_string(i));
        screen->key(key::Return);
    }
    EXPECT_GT(v->contentSize().height, 100 + 8 * lh);
    // Twelve returns leave an empty thirteenth line, and it counts.
    EXPECT_EQ(v->lineCount(), 13u);
    // The caret is on the last line, and the last line is in view.
    Rect caret = v->caretRect();
    EXPECT_GE(caret.y(), v->contentOffset().y);
    EXPECT_LE(caret.maxY(), v->contentOffset().y + 100);
    // The offset sits at its maximum, content height less the 100 point frame.
    EXPECT_NEAR(v->contentOffset().y, v->contentSize().height - 100, 0.5);
    // The wheel scrolls up and stops at the top; at the top it passes the wheel on.
    EXPECT_TRUE(screen->wheel(Point(100, 100), 0, -30));
    EXPECT_NEAR(v->contentOffset().y, v->contentSize().height - 130, 0.5);
    EXPECT_TRUE(screen->wheel(Point(100, 100), 0, -10000));
    EXPECT_EQ(v->contentOffset().y, 0);
    EXPECT_FALSE(screen->wheel(Point(100, 100), 0, -40));
    // Moving the caret brings it back into view.
    screen->key(key::End, ModCtrl);
    // The caret was already at the end of the text, so the key brings it into view even though its
    // index does not change.
    EXPECT_NEAR(v->contentOffset().y, v->contentSize().height - 100, 0.5);
    // Scrolling off: the wheel passes, the program may still scroll.
    v->setScrollEnabled(false);
    // The view is at the bottom here, so there was room to scroll up; the refusal comes from the
    // setting and not from reaching an edge.
    EXPECT_FALSE(screen->wheel(Point(100, 100), 0, -40));
    v->scrollRangeToVisible(TextRange{0, 4});
    EXPECT_EQ(v->contentOffset().y, 0);
    // The content is drawn scrolled: the first line's ink is gone from the top.
    v->setTextColor(Color::hex(0xff0000));
    v->setContentOffset(Point(0, 3 * lh));
    gfx::Image img = screen->snapshot();
    int red = ctltest::countNear(img, Rect(20, 60, 280, 100), 0xff0000, 60);
    EXPECT_GT(red, 50);
    v->setText("");
    EXPECT_EQ(v->contentOffset().y, 0);  // the offset follows the shorter text
}

TEST_F(TextViewTest, ASubclassCanHoldTheContentStill) {
    // The growing editor's view: every offset asked for becomes the origin.
    struct Still : TextView {
        using TextView::TextView;
        // Counts calls so the test can tell that caret scrolling goes through the override; an
        // offset of zero alone would also fit a view that never tried to scroll.
        int asked = 0;
        void setContentOffset(Point) override {
            ++asked;
            TextView::setContentOffset(Point(0, 0));
        }
    };
    auto v = addView<Still>(Rect(20, 60, 280, 60));
    ASSERT_TRUE(v->becomeFirstResponder());
    // Nine lines cannot fit in 60 points, so following the caret has to ask for an offset.
    for (int i = 0; i < 8; ++i) screen->key(key::Return);
    EXPECT_GT(v->asked, 0);
    EXPECT_EQ(v->contentOffset().y, 0);
}

TEST_F(TextViewTest, MouseSelectsAndSelectionChangesAreReported) {
    auto v = addView();
    v->setText("alpha beta\ngamma delta");
    screen->runTurn();
    rec->logSelection = true;
    screen->tap(at(*v, 3));
    EXPECT_EQ(v->selectedRange(), (TextRange{3, 0}));
    screen->advance(1);
    log->clear();
    // The second line starts at 11, so the drag runs from the "b" of "beta" to the "d" of "delta",
    // 6 to 17, a length of 11 including the line feed.
    screen->drag({at(*v, 6), at(*v, 14), at(*v, 17)});
    EXPECT_EQ(v->selectedRange(), (TextRange{6, 11}));
    // The press first collapses the selection to a caret at 6; the moves then extend it from
    // there.
    EXPECT_EQ(log->front(), "v:selection(6,0)");
    EXPECT_EQ(log->back(), "v:selection(6,11)");
    screen->key('c', ModCtrl);
    EXPECT_EQ(Clipboard::general().text(), "beta\ngamma ");
    // The menu from a right click inside the selection.
    EXPECT_TRUE(screen->rightClick(at(*v, 8)));
    ASSERT_TRUE(MenuController::shared().isMenuVisible());
    EXPECT_EQ(MenuController::shared().menuItems().front().title, "Cut");
    ASSERT_TRUE(MenuController::shared().performItem(0));
    EXPECT_EQ(v->text(), "alpha delta");
}

TEST_F(TextViewTest, ReadOnlyViewsSelectAndCopyWithoutEditing) {
    auto v = addView();
    v->setText("read me");
    v->setEditable(false);
    screen->tap(at(*v, 2));
    EXPECT_TRUE(v->isFirstResponder());
    EXPECT_FALSE(v->isEditing());
    EXPECT_FALSE(screen->textInputActive());
    screen->text("x");
    screen->key(key::Backspace);
    screen->key(key::Return);
    EXPECT_EQ(v->text(), "read me");
    screen->key('a', ModCtrl);
    screen->key('c', ModCtrl);
    EXPECT_EQ(Clipboard::general().text(), "read me");
    // Only the tap and Ctrl+A left entries: no begin calls, and the typed keys never reached the
    // shouldChange question.
    EXPECT_EQ(*log, (Log{"v:selection(2,0)", "v:selection(0,7)"}));
    // Made read-only while editing: the editing ends.
    v->setEditable(true);
    // Focus was gained while read-only, so it is given up and taken again to start a real editing
    // session.
    ASSERT_TRUE(v->resignFirstResponder());
    ASSERT_TRUE(v->becomeFirstResponder());
    log->clear();
    v->setEditable(false);
    // There is no shouldEnd entry: the delegate is told but not asked, so it cannot keep the
    // session open.
    EXPECT_EQ(*log, (Log{"v:didEnd"}));
}

TEST_F(TextViewTest, CompositionAndRangesInCharacters) {
    auto v = addView();
    ASSERT_TRUE(v->becomeFirstResponder());
    screen->text("\U0001F600 ok");
    log->clear();
    screen->marked("ka", -1);
    // Marked text shows up in the displayed text only; the stored text stays untouched until the
    // commit replaces "ka".
    EXPECT_EQ(v->displayText(), "\U0001F600 okka");
    EXPECT_EQ(v->text(), "\U0001F600 ok");
    screen->text("\u304b");
    // The emoji counts as one character, so the insertion point after it, the space and "ok" is 4;
    // UTF-8 bytes would give 7 and UTF-16 units 5.
    EXPECT_EQ(log->front(), "v:shouldChange(4,0,\"\u304b\")");
    screen->key(key::Home);
    // One Delete removes the whole emoji and leaves no partial encoding behind.
    screen->key(key::Delete);
    EXPECT_EQ(v->text(), " ok\u304b");
}

TEST_F(TextViewTest, SizeThatFitsGrowsWithTheText) {
    auto v = addView(Rect(20, 60, 200, 40));
    double lh = lineHeight(*v);
    Size one = v->sizeThatFits(Size(200, 0));
    // An empty text still takes one line, plus 8 points of inset above and below. The small
    // subtraction stops rounding noise just above a whole number from being raised to the next
    // one.
    EXPECT_NEAR(one.height, 16 + std::ceil(lh - 1e-6), 1);
    v->setText("a\nb\nc");
    EXPECT_NEAR(v->sizeThatFits(Size(200, 0)).height, 16 + std::ceil(3 * lh - 1e-6), 1);
    EXPECT_EQ(v->lineCount(), 3u);
    // Narrower insets, more room.
    v->setText("a long sentence that wraps over more than one line at this width");
    size_t lines = v->lineCount();
    EXPECT_GT(lines, 1u);
    v->setTextInsets(EdgeInsets(0, 0, 0, 0));
    EXPECT_LE(v->lineCount(), lines);
    // With the insets at zero, the 16 points drop out of the height.
    EXPECT_NEAR(v->contentSize().height, std::ceil(v->lineCount() * lh - 1e-6), 1);
}

TEST_F(TextViewTest, PlaceholderShowsWhileEmpty) {
    auto v = addView<PlaceholderTextView>(Rect(20, 60, 280, 80));
    v->setPlaceholder("Optional. Enter a delete reason here.");
    // Black text against a grey placeholder lets the pixel counts tell the two apart.
    v->setTextColor(Color::black());
    screen->runTurn();
    Rect box(20, 60, 280, 80);
    gfx::Image img = screen->snapshot();
    EXPECT_GT(ctltest::countNear(img, box, 0xB3B3B3, 12), 40);
    EXPECT_EQ(ctltest::countNear(img, box, 0x000000, 40), 0);
    EXPECT_NE(v->describe().find("placeholder=\"Optional."), std::string::npos);
    ASSERT_TRUE(v->becomeFirstResponder());
    screen->text("spam");
    screen->advance(0.6);
    img = screen->snapshot();
    // Looks only to the right of the short typed word, where the long placeholder would still
    // show; the smoothed edges of black letters could pass for its grey.
    EXPECT_EQ(ctltest::countNear(img, Rect(120, 60, 180, 80), 0xB3B3B3, 12), 0);
    EXPECT_GT(ctltest::countNear(img, box, 0x000000, 40), 10);
}
