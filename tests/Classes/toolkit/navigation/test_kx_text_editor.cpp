// The growing text editor, driven through the window's text input and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "graphics/Text.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "ui/Event.h"
#include "ui/ScrollView.h"

namespace {

// Logs the editing calls in order and answers with whatever the test has set; an unset optional
// gives the editor no answer. The change, resize and return questions are left out of calls, so a
// test can compare that list exactly.
struct EditorLog : KXTextEditorDelegate {
    std::vector<std::string> calls;
    std::optional<bool> resizeAnswer;
    std::optional<bool> returnAnswer;
    std::optional<bool> changeAnswer;
    std::vector<double> resizes;

    std::optional<bool> textEditorShouldBeginEditing(KXTextEditor&) override {
        calls.push_back("shouldBegin");
        return std::nullopt;
    }
    std::optional<bool> textEditorShouldEndEditing(KXTextEditor&) override {
        calls.push_back("shouldEnd");
        return std::nullopt;
    }
    void textEditorDidBeginEditing(KXTextEditor&) override { calls.push_back("didBegin"); }
    void textEditorDidEndEditing(KXTextEditor&) override { calls.push_back("didEnd"); }
    std::optional<bool> textEditorShouldChangeTextInRange(KXTextEditor&, ui::TextRange,
                                                          const std::string&) override {
        return changeAnswer;
    }
    void textEditorDidChange(KXTextEditor&) override { calls.push_back("didChange"); }
    // Receives the change in height, not the new height, and keeps each one in resizes.
    std::optional<bool> textEditorShouldResizeBy(KXTextEditor&, double by) override {
        resizes.push_back(by);
        return resizeAnswer;
    }
    std::optional<bool> textEditorShouldReturn(KXTextEditor&) override { return returnAnswer; }

    // Compares whole names, so "didBegin" does not count "shouldBegin".
    int count(const std::string& name) const { return int(std::count(calls.begin(), calls.end(), name)); }
};

// Puts a one-line editor with a logging delegate on the screen, already fitted to its height, and
// gives the tests typing and deleting through the window instead of direct calls on the controls.
class KXTextEditorTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        editor = ui::View::make<KXTextEditor>(ui::Rect(0, 0, 200, 0));
        editor->setFont(gfx::Font::system(15));
        log = std::make_shared<EditorLog>();
        editor->setDelegate(log);
        root->addSubview(editor);
        // The frame starts with no height, and setting a text leaves such an editor at zero. This
        // call gives it the first height from which the later growth is measured.
        editor->sizeToFit();
        screen->runTurn();
    }
    void TearDown() override {
        editor.reset();
        ScreenTest::TearDown();
    }
    double lineHeight() const { return editor->font().lineHeight(); }
    // Types one character at a time, letting the deferred fitting run.
    void type(const std::string& s) {
        // Goes byte by byte, so it suits plain ASCII only. The turn after each character means the
        // editor is fitted at every step and may change face in the middle of the string. A failed
        // ASSERT leaves this helper, not the test that called it.
        for (char c : s) {
            ASSERT_TRUE(screen->text(std::string(1, c)));
            screen->runTurn();
        }
    }
    void backspace(int times) {
        for (int i = 0; i < times; ++i) {
            screen->key(ui::key::Backspace);
            screen->runTurn();
        }
    }

    std::shared_ptr<KXTextEditor> editor;
    std::shared_ptr<EditorLog> log;
};

TEST_F(KXTextEditorTest, EmptyEditorMeasuresOneLetterAndKeepsTheMinimum) {
    const double l = lineHeight();
    // The height of one letter at the width that remains of the editor's 200. The return test
    // below uses the same width, written as 169.
    const double one = gfx::measureText("M", editor->font(), 200 - 31).height;
    struct Case {
        int minLines;
        bool extraLine;
        double expected;
    };
    // An empty text counts as one line. With a line and a letter both 20 high the cases give 38,
    // 58, 98 and 98: the extra line adds 20 to the first, but one line plus an extra is still
    // under a minimum of four, so there it adds nothing.
    const Case cases[] = {
        {0, false, one + 18},
        {0, true, one + l + 18},
        {4, false, 4 * l + 18},
        {4, true, 4 * l + 18},
    };
    for (const Case& c : cases) {
        editor->setMinNumberOfLines(c.minLines);
        editor->setShowsExtraLine(c.extraLine);
        // Both start at values the checks below refuse, so the call has to write them.
        int lines = -1;
        bool over = true;
        EXPECT_DOUBLE_EQ(editor->heightThatFits(&over, &lines), c.expected) << c.minLines << c.extraLine;
        EXPECT_EQ(lines, 1);
        EXPECT_FALSE(over);
    }
    // The loop ended with a minimum of four lines, yet the frame still has its height from SetUp:
    // measuring and these setters do not resize the editor.
    EXPECT_DOUBLE_EQ(editor->height(), one + 18) << "sizeToFit gave the first height";
}

TEST_F(KXTextEditorTest, TrailingLineFeedCountsOneMoreLine) {
    editor->setText("abc");
    double h1 = editor->heightThatFits();
    // The line after the feed holds no characters but still counts, which gives the caret room
    // there.
    editor->setText("abc\n");
    double h2 = editor->heightThatFits();
    EXPECT_NEAR(h2 - h1, lineHeight(), 0.5);
}

TEST_F(KXTextEditorTest, TypingGrowsIntoTheMultiLineFaceWithoutBreakingTheEditingStretch) {
    // The editor passes the focus on to the control that is showing, so isEditing() is the
    // question to ask about the editor as a whole, not isFirstResponder().
    ASSERT_TRUE(editor->becomeFirstResponder());
    EXPECT_FALSE(editor->isFirstResponder()) << "the editor never answers for its controls";
    EXPECT_TRUE(editor->textField()->isFirstResponder());
    EXPECT_TRUE(editor->isEditing());
    const double startHeight = editor->height();
    // These 39 characters contain no line feed; the width of 200 alone forces the wrap that brings
    // in the text view. The focus moves from one control to the other on the way, and the counts
    // below check that the delegate sees none of it.
    type("one two three four five six seven eight");
    ASSERT_TRUE(editor->isMultiline());
    EXPECT_TRUE(editor->textView()->isFirstResponder());
    EXPECT_TRUE(editor->textField()->isHidden());
    EXPECT_EQ(editor->text(), "one two three four five six seven eight");
    EXPECT_GT(editor->height(), startHeight + lineHeight() - 1);
    EXPECT_EQ(log->count("didBegin"), 1);
    EXPECT_EQ(log->count("didEnd"), 0);
    // One call for each character typed; the change of face adds none.
    EXPECT_EQ(log->count("didChange"), 39);
    EXPECT_TRUE(editor->isEditing());

    // Back to one line: the field returns with the text and the focus, with no
    // end or begin of editing seen by the delegate.
    double tall = editor->height();
    // 32 presses leave the first seven characters, "one two", which fit on one line again.
    backspace(39 - 7);
    EXPECT_FALSE(editor->isMultiline());
    EXPECT_FALSE(editor->textField()->isHidden());
    EXPECT_TRUE(editor->textField()->isFirstResponder());
    EXPECT_EQ(editor->textField()->text(), "one two");
    EXPECT_LT(editor->height(), tall);
    EXPECT_DOUBLE_EQ(editor->height(), startHeight);
    EXPECT_EQ(log->count("didBegin"), 1);
    EXPECT_EQ(log->count("didEnd"), 0);

    // Only now does the editing stretch end for the delegate, after two changes of face that it
    // never heard about.
    ASSERT_TRUE(editor->resignFirstResponder());
    EXPECT_EQ(log->count("didEnd"), 1);
    EXPECT_FALSE(editor->isEditing());
}

TEST_F(KXTextEditorTest, ReturnInTheOneLineFaceOpensTheTextViewWithANewLine) {
    ASSERT_TRUE(editor->becomeFirstResponder());
    type("hi");
    // Drops what gaining the focus and typing "hi" logged, so the comparison below sees just what
    // the Return key causes.
    log->calls.clear();
    screen->key(ui::key::Return);
    screen->runTurn();
    ASSERT_TRUE(editor->isMultiline());
    // The field's text gains a line feed and a space, not the feed alone, and the whole change is
    // reported as a single didChange.
    EXPECT_EQ(editor->text(), "hi\n ");
    EXPECT_TRUE(editor->textView()->isFirstResponder());
    EXPECT_EQ(log->calls, std::vector<std::string>{"didChange"});
    EXPECT_NEAR(editor->height(), gfx::measureText("M", editor->font(), 169).height + lineHeight() + 18, 1.0);
}

TEST_F(KXTextEditorTest, ReturnRefusedByTheDelegateChangesNothing) {
    log->returnAnswer = false;
    ASSERT_TRUE(editor->becomeFirstResponder());
    type("hi");
    screen->key(ui::key::Return);
    screen->runTurn();
    EXPECT_FALSE(editor->isMultiline());
    EXPECT_EQ(editor->text(), "hi");
    // The same in the multi-line face: no line feed goes in.
    editor->setText("a\nb");
    ASSERT_TRUE(editor->isMultiline());
    screen->runTurn();
    screen->key(ui::key::Return);
    screen->runTurn();
    EXPECT_EQ(editor->text(), "a\nb");
}

TEST_F(KXTextEditorTest, RefusedChangeKeepsTheText) {
    log->changeAnswer = false;
    ASSERT_TRUE(editor->becomeFirstResponder());
    // type() still asserts that the window took each character: the refusal comes later, from the
    // delegate, and shows only in the unchanged text.
    type("abc");
    EXPECT_EQ(editor->text(), "");
    EXPECT_EQ(log->count("didChange"), 0);
}

TEST_F(KXTextEditorTest, SettingLongTextSwitchesFaceAndFocus) {
    // Nothing had the focus before this line; setting a text of several lines hands it to the text
    // view by itself.
    editor->setText("first\nsecond\nthird");
    ASSERT_TRUE(editor->isMultiline());
    EXPECT_TRUE(editor->textView()->isFirstResponder());
    EXPECT_NEAR(editor->height(), 3 * lineHeight() + 18, 1.0);
    screen->runTurn();
    // A short text brings back the one-line face at its height.
    editor->setText("x");
    EXPECT_FALSE(editor->isMultiline());
    EXPECT_EQ(editor->text(), "x");
    EXPECT_NEAR(editor->height(), lineHeight() + 18, 1.0);
}

TEST_F(KXTextEditorTest, DelegateThatResizesItselfKeepsTheFrame) {
    // A false answer tells the editor to leave its frame alone. The text view is still marked as
    // overflowed and made scrollable, since that depends on the text and the maximum and not on
    // who does the resizing.
    log->resizeAnswer = false;
    editor->setMaxNumberOfLines(2);
    const ui::Rect before = editor->frame();
    editor->setText("1\n2\n3\n4");
    EXPECT_EQ(editor->frame(), before);
    ASSERT_EQ(log->resizes.size(), 1u);
    EXPECT_NEAR(log->resizes[0], 2 * lineHeight() + 18 - before.height(), 1.0);
    ASSERT_TRUE(editor->textView());
    EXPECT_TRUE(editor->textView()->overflowed());
    EXPECT_TRUE(editor->textView()->isScrollEnabled());
}

TEST_F(KXTextEditorTest, MaximumLinesCapTheHeightAndOverflow) {
    struct Case {
        int maxLines;
        bool overflowed;
        int heightLines;
    };
    // Six lines of text against each maximum: 0 sets no limit, 3 cuts the height to three lines
    // and overflows, and 6 is met exactly, which is not yet an overflow.
    const Case cases[] = {{0, false, 6}, {3, true, 3}, {6, false, 6}};
    for (const Case& c : cases) {
        // Emptying the editor first makes the long text a real change in each round, measured
        // under the new maximum.
        editor->setText("");
        editor->setMaxNumberOfLines(c.maxLines);
        editor->setText("1\n2\n3\n4\n5\n6");
        EXPECT_NEAR(editor->height(), c.heightLines * lineHeight() + 18, 1.0) << c.maxLines;
        EXPECT_EQ(editor->textView()->overflowed(), c.overflowed) << c.maxLines;
        EXPECT_EQ(editor->textView()->isScrollEnabled(), c.overflowed) << c.maxLines;
        // A growing view that has not overflowed keeps its content at the origin.
        editor->textView()->setContentOffset(ui::Point(0, 30));
        EXPECT_EQ(editor->textView()->contentOffset().y, c.overflowed ? editor->textView()->contentOffset().y : 0);
    }
}

TEST_F(KXTextEditorTest, FittingAnEditorWithoutHeightChangesNoFrame) {
    // Unlike the fixture's editor, this one was never sized, so its text alone does not make it
    // grow; sizeToFit() does. The expected height uses its own font, which the test has not set.
    auto fresh = ui::View::make<KXTextEditor>(ui::Rect(0, 0, 200, 0));
    root->addSubview(fresh);
    fresh->setText("a\nb\nc");
    EXPECT_EQ(fresh->height(), 0);
    fresh->sizeToFit();
    EXPECT_NEAR(fresh->height(), 3 * fresh->font().lineHeight() + 18, 1.0);
}

TEST_F(KXTextEditorTest, SelectedRangeOnlyReachesTheTextView) {
    editor->setText("abc");
    // With one line showing the request is dropped: the field keeps its caret after the third
    // character, and no text view is made just to hold a selection.
    editor->setSelectedRange({1, 1});
    EXPECT_FALSE(editor->textView());
    EXPECT_EQ(editor->textField()->selectedRange(), (ui::TextRange{3, 0}));
    editor->setText("abc\ndef");
    editor->setSelectedRange({1, 2});
    EXPECT_EQ(editor->textView()->selectedRange(), (ui::TextRange{1, 2}));
}

TEST_F(KXTextEditorTest, TraitsReachTheTextViewOnceWhenItIsMade) {
    // No text view exists yet, so the editor keeps these values and hands them over when the line
    // feed below makes one.
    editor->setReturnKeyType(ui::ReturnKeyType::Send);
    editor->setKeyboardType(ui::KeyboardType::EmailAddress);
    editor->setPlaceholder("Message");
    editor->setText("a\nb");
    ASSERT_TRUE(editor->textView());
    EXPECT_EQ(editor->textView()->returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_EQ(editor->textView()->keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_EQ(editor->textView()->font(), editor->font());
    // The copy is made once: the editor takes the new value, while the text view that already
    // exists keeps Send. Set the traits before the first text of several lines.
    editor->setReturnKeyType(ui::ReturnKeyType::Go);
    EXPECT_EQ(editor->textView()->returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_EQ(editor->returnKeyType(), ui::ReturnKeyType::Go);
}

TEST_F(KXTextEditorTest, LayoutPlacesBothFaces) {
    // Of the width of 216 the text view gets 200, and the field starts at 7 with 193, so both end
    // at 200. Setting the text may change the height, which is why the expected frames read it
    // from the editor and not from the 60 given here.
    editor->setFrame(ui::Rect(0, 0, 216, 60));
    editor->setText("a\nb");
    editor->layoutSubviews();
    EXPECT_EQ(editor->textView()->frame(), ui::Rect(0, 2, 200, editor->height()));
    EXPECT_EQ(editor->textField()->frame(), ui::Rect(7, 10, 193, editor->height() - 8));
}

TEST_F(KXTextEditorTest, ScrollsItsContainerToTheEndOfTheText) {
    auto scroll = ui::View::make<ui::ScrollView>(ui::Rect(0, 0, 320, 100));
    root->addSubview(scroll);
    scroll->setContentSize(ui::Size(320, 400));
    // The scroll view to move is passed in; here it does not even contain the editor.
    editor->scrollContainerToCursor(*scroll);
    EXPECT_EQ(scroll->contentOffset().y, 0) << "no text view yet: nothing";
    editor->setText("a\nb");
    // The text "a\nb" has three characters, so an empty range at 3 is the caret at its very end,
    // the one place from which the container is scrolled.
    editor->textView()->setSelectedRange({3, 0});
    editor->scrollContainerToCursor(*scroll);
    // The content of 400 less the 100 in view puts the bottom edge in sight.
    EXPECT_EQ(scroll->contentOffset().y, 300);
    scroll->setContentOffset(ui::Point(0, 50));
    editor->textView()->setSelectedRange({0, 0});
    editor->scrollContainerToCursor(*scroll);
    EXPECT_EQ(scroll->contentOffset().y, 50) << "the caret is not at the end";
    // The content is now shorter than the view, and 80 - 100 would be -20; the offset ends at 0
    // instead.
    scroll->setContentSize(ui::Size(320, 80));
    editor->scrollContainerToCursor(*scroll);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

}  // namespace
