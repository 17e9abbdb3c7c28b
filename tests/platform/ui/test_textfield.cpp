/*
 * Drives TextField through a simulated screen with taps, key presses, typed text and input method
 * text, then checks the text, selection, calls and pixels that result. A shared log takes one
 * string from each delegate call, control event or notification that a test records, so the order
 * between those sources can be compared as a single list. Tests usually set up a field, clear the
 * log, act, and compare the whole log, which also catches extra calls. Steps whose effect is due
 * in a later turn, such as stopping the text input, are followed by a turn of the screen before
 * the check. Drawing is checked by counting pixels near a known colour in a snapshot.
 */
#include <gtest/gtest.h>

#include "TextTestUtil.h"
#include "core/MainQueue.h"
#include "graphics/Text.h"
#include "ui/Clipboard.h"
#include "ui/Keyboard.h"
#include "ui/MenuController.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

using namespace ui;
using texttest::FieldRecorder;
using texttest::Log;

namespace {

// These repeat the colours the field is expected to draw with. The pixel checks allow a tolerance
// around them, so they hold for blended edges too, but a change of colour in the field has to be
// made here as well.
constexpr uint32_t kSelectionRGB = 0xB3D6FF;
constexpr uint32_t kCaretRGB = 0x0066CC;
constexpr uint32_t kPlaceholderRGB = 0xB3B3B3;

// Supplies fields with a recording delegate and helpers that turn character positions into points
// to press. The screen, root view, window and pixel access come from ViewTreeTest.
class TextFieldTest : public ctltest::ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        // Has to exist before addField() runs, because each recorder is built with this pointer.
        // GoogleTest makes a new fixture for every test, so no entries carry over.
        log = std::make_shared<Log>();
    }
    // Makes a field with a fixed font, so that caretX() measures the same glyphs the field lays
    // out, and runs a turn before handing it over. The name becomes the prefix of the recorder's
    // log entries, as in "a:shouldBegin"; tests with two fields need different names to tell them
    // apart.
    std::shared_ptr<TextField> addField(Rect frame = Rect(20, 100, 280, 31), const std::string& name = "f") {
        auto f = std::make_shared<TextField>(frame);
        f->setFont(gfx::Font::system(15));
        auto rec = std::make_shared<FieldRecorder>(log, name);
        // Holding the recorder here keeps it alive for the whole test, whatever kind of reference
        // the field has to its delegate.
        recorders.push_back(rec);
        f->setDelegate(rec);
        root->addSubview(f);
        screen->runTurn();
        return f;
    }
    // The index follows the order of the addField() calls: 0 is the first field made. at() throws
    // on an index with no recorder instead of reading past the end.
    FieldRecorder& recorder(size_t i = 0) { return *recorders.at(i); }
    // Window x of the caret position before character `i` of a plain
    // left-aligned field without a border.
    double caretX(const TextField& f, size_t i) {
        return f.frame().x() + gfx::caretOffset(f.displayText(), f.font(), i);
    }
    double midY(const TextField& f) { return f.frame().midY(); }
    // Opt-in for each field: events of a field not passed here are missing from the log, which the
    // expected lists with two fields depend on.
    void logEvents(TextField& f) {
        f.addAction(EditingDidBegin, [this] { log->push_back("event:EditingDidBegin"); });
        f.addAction(EditingChanged, [this] { log->push_back("event:EditingChanged"); });
        f.addAction(EditingDidEnd, [this] { log->push_back("event:EditingDidEnd"); });
        f.addAction(EditingDidEndOnExit, [this] { log->push_back("event:EditingDidEndOnExit"); });
    }
    // Entries start with "notice:", as in "notice:TextFieldTextDidChange". Callers keep the
    // returned observations in a local for the rest of the test.
    std::vector<core::Observation> watchFieldNotices() {
        return texttest::watchNotices(log, {kTextFieldTextDidBeginEditingNotification,
                                            kTextFieldTextDidChangeNotification,
                                            kTextFieldTextDidEndEditingNotification});
    }

    std::shared_ptr<Log> log;
    std::vector<std::shared_ptr<FieldRecorder>> recorders;
};

}  // namespace

// ---------------------------------------------------------------- the order of calls

TEST_F(TextFieldTest, EditingCallsComeInThePlatformsOrder) {
    auto f = addField();
    logEvents(*f);
    auto notices = watchFieldNotices();
    // The tap has to bring the focus, the editing state and the host's text input together; the
    // next three checks take them one by one.
    screen->tap(Point(150, midY(*f)));
    EXPECT_TRUE(f->isFirstResponder());
    EXPECT_TRUE(f->isEditing());
    EXPECT_TRUE(screen->textInputActive());
    // Both letters arrive as one change, so the log holds a single question with the empty range
    // (0,0) and the whole string.
    screen->text("ab");
    screen->key(key::Return);
    // logEvents() added an action for the end-on-exit event, which lets Return end the editing.
    // The resign must report success all the same, and the log may hold just one shouldEnd and one
    // didEnd.
    ASSERT_TRUE(f->resignFirstResponder());
    EXPECT_EQ(*log, (Log{"f:shouldBegin", "f:didBegin", "event:EditingDidBegin", "notice:TextFieldTextDidBeginEditing",
                         "f:shouldChange(0,0,\"ab\")", "event:EditingChanged", "notice:TextFieldTextDidChange",
                         "f:shouldReturn", "event:EditingDidEndOnExit", "f:shouldEnd", "f:didEnd",
                         "event:EditingDidEnd", "notice:TextFieldTextDidEndEditing"}));
    EXPECT_EQ(f->text(), "ab");
    EXPECT_FALSE(f->isEditing());
    // The text input is expected to be off after a turn has run, not at the moment of the resign.
    screen->runTurn();
    EXPECT_FALSE(screen->textInputActive());
}

TEST_F(TextFieldTest, RefusalsKeepThingsAsTheyWere) {
    auto a = addField(Rect(20, 100, 280, 31), "a");
    auto b = addField(Rect(20, 150, 280, 31), "b");
    logEvents(*a);
    // should-begin refused: no focus, no events.
    recorder(0).allowBegin = false;
    screen->tap(Point(100, midY(*a)));
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(*log, (Log{"a:shouldBegin"}));
    recorder(0).allowBegin = true;
    log->clear();

    // should-change refused: the text stays, nothing is reported.
    ASSERT_TRUE(a->becomeFirstResponder());
    // The delegate judges an insertion as a whole: "ax" is refused including its "a", and only the
    // later "b" gets in. That is why the text is "b" and one change event is counted.
    recorder(0).refuseContaining = "x";
    screen->text("ax");
    screen->text("b");
    EXPECT_EQ(a->text(), "b");
    EXPECT_EQ(std::count(log->begin(), log->end(), "event:EditingChanged"), 1);

    // should-end refused: the focus stays where it is.
    recorder(0).allowEnd = false;
    log->clear();
    screen->tap(Point(100, midY(*b)));
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_FALSE(b->isFirstResponder());
    // The field about to gain the focus is asked first, then the one about to lose it. So
    // "b:shouldBegin" is logged even though a's refusal stops the move and b never begins.
    EXPECT_EQ(*log, (Log{"b:shouldBegin", "a:shouldEnd"}));
    recorder(0).allowEnd = true;
    log->clear();
    screen->tap(Point(100, midY(*b)));
    EXPECT_TRUE(b->isFirstResponder());
    // No begin event follows "b:didBegin" because logEvents() was called for a alone.
    EXPECT_EQ(*log, (Log{"b:shouldBegin", "a:shouldEnd", "a:didEnd", "event:EditingDidEnd", "b:didBegin"}));
}

TEST_F(TextFieldTest, RangesCountCharactersNotBytes) {
    auto f = addField();
    ASSERT_TRUE(f->becomeFirstResponder());
    // Eight characters but twelve bytes in UTF-8: the accented letter takes two bytes and the
    // emoji four.
    screen->text("h\u00e9llo \U0001F600!");
    EXPECT_EQ(f->text(), "h\u00e9llo \U0001F600!");
    log->clear();
    // Select the emoji and the "!" and replace them.
    screen->key(key::Left, ModShift);
    screen->key(key::Left, ModShift);
    // The caret was at 8, so two steps left give start 6 and length 2. Counted in bytes the same
    // selection would be {7, 5}, and in UTF-16 units {6, 3}.
    EXPECT_EQ(f->selectedRange(), (TextRange{6, 2}));
    // Replacing the selection leaves the new letter at 6, which Backspace then deletes as (6,1).
    // Home and Delete remove the "h" as (0,1), leaving five characters with the trailing space.
    screen->text("\u00fc");
    screen->key(key::Backspace);
    screen->key(key::Home);
    screen->key(key::Delete);
    EXPECT_EQ(*log, (Log{"f:shouldChange(6,2,\"\u00fc\")", "f:shouldChange(6,1,\"\")", "f:shouldChange(0,1,\"\")"}));
    EXPECT_EQ(f->text(), "\u00e9llo ");
}

TEST_F(TextFieldTest, ProgramChangesAskAndReportNothing) {
    auto f = addField();
    logEvents(*f);
    // Delegate, actions and notices are all being recorded before the first change in code, so an
    // empty log rules out each of the three.
    auto notices = watchFieldNotices();
    f->setText("set by the program");
    f->setSelectedRange(TextRange{4, 2});
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(f->selectedRange(), (TextRange{4, 2}));
    // Out of range is clamped.
    f->setSelectedRange(TextRange{100, 5});
    // The text has 18 characters. The start 100 is pulled back to 18, and as nothing follows it
    // the length 5 shrinks to 0.
    EXPECT_EQ(f->selectedRange(), (TextRange{18, 0}));
}

// ---------------------------------------------------------------- kinds of field

TEST_F(TextFieldTest, NumberPadTakesDigitsOnlyFromTypingAndPasting) {
    auto f = addField();
    f->setKeyboardType(KeyboardType::NumberPad);
    ASSERT_TRUE(f->becomeFirstResponder());
    EXPECT_EQ(screen->textInputKind(), TextInputKind::NumberPad);
    // Filtering comes before the delegate is asked: it sees "123" as one change, not the raw
    // string and not one question for each digit.
    screen->text("a1b2 3");
    EXPECT_EQ(f->text(), "123");
    screen->text("xyz");  // nothing left: nobody is asked
    // Pasted text goes through the same filter. The dash and the line break drop out, so the
    // delegate is asked about "456" at position 3.
    Clipboard::general().setText("4-5\n6");
    screen->key('v', ModCtrl);
    EXPECT_EQ(f->text(), "123456");
    EXPECT_EQ(*log, (Log{"f:shouldBegin", "f:didBegin", "f:shouldChange(0,0,\"123\")", "f:shouldChange(3,0,\"456\")"}));
}

TEST_F(TextFieldTest, LineBreaksAndControlsTypedIntoAFieldBecomeSpacesOrGo) {
    auto f = addField();
    ASSERT_TRUE(f->becomeFirstResponder());
    // The pair \r\n counts as one line break and gives one space, the tab gives another, and the
    // control character 0x01 vanishes without leaving a space.
    screen->text("one\r\ntwo\tthree\x01!");
    EXPECT_EQ(f->text(), "one two three!");
}

TEST_F(TextFieldTest, SecureEntryShowsBulletsAndIsNeverCopied) {
    auto f = addField();
    f->setSecureTextEntry(true);
    ASSERT_TRUE(f->becomeFirstResponder());
    EXPECT_EQ(screen->textInputKind(), TextInputKind::Secure);
    screen->text("pa55");
    EXPECT_EQ(f->text(), "pa55");
    // One bullet stands for each character, so positions in the shown text match positions in the
    // real one.
    EXPECT_EQ(f->displayText(), "\u2022\u2022\u2022\u2022");
    Clipboard::general().setText("before");
    // Everything is selected first so that copy and cut would have something to take; with an
    // empty selection the checks below would prove nothing.
    screen->key('a', ModCtrl);
    EXPECT_EQ(f->selectedRange(), (TextRange{0, 4}));
    screen->key('c', ModCtrl);
    screen->key('x', ModCtrl);
    EXPECT_FALSE(f->copy());
    EXPECT_EQ(Clipboard::general().text(), "before");
    EXPECT_EQ(f->text(), "pa55");
    // The menu offers no Cut or Copy; the dump shows no text.
    ASSERT_TRUE(f->showEditMenu());
    std::vector<std::string> titles;
    for (const auto& item : MenuController::shared().menuItems()) titles.push_back(item.title);
    // Select All is missing because the whole text is selected already, and Paste is there because
    // the clipboard holds "before".
    EXPECT_EQ(titles, (std::vector<std::string>{"Paste"}));
    EXPECT_EQ(f->describe().find("pa55"), std::string::npos);
    // Pasting into a secure field is allowed.
    screen->key('v', ModCtrl);
    // The selection still covers all four characters after the refused cut, so the paste replaces
    // them instead of adding to them.
    EXPECT_EQ(f->text(), "before");
}

// ---------------------------------------------------------------- clear button

TEST_F(TextFieldTest, ClearButtonShowsByModeAndAsksBeforeClearing) {
    auto f = addField();
    logEvents(*f);
    f->setClearButtonMode(TextFieldViewMode::WhileEditing);
    f->setText("some text");
    screen->runTurn();
    EXPECT_FALSE(f->isClearButtonVisible());
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->runTurn();
    ASSERT_TRUE(f->isClearButtonVisible());
    // The rectangle is in the field's own coordinates, so it is compared with bounds() and has to
    // be converted before it can be tapped.
    Rect button = f->clearButtonRectForBounds(f->bounds());
    EXPECT_NEAR(button.maxX(), f->bounds().maxX(), 0.5);
    // The text stops before the button.
    EXPECT_LE(f->textRectForBounds(f->bounds()).maxX(), button.minX());
    // Taps take window points; converting to a null view gives those.
    Point centre = f->convertPointTo(Point(button.midX(), button.midY()), nullptr);

    recorder(0).allowClear = false;
    log->clear();
    screen->tap(centre);
    EXPECT_EQ(f->text(), "some text");
    EXPECT_EQ(*log, (Log{"f:shouldClear"}));
    recorder(0).allowClear = true;
    log->clear();
    screen->tap(centre);
    EXPECT_EQ(f->text(), "");
    // Clearing asks shouldClear and not shouldChange, yet still reports the change as an event.
    // Contrast setText(), which reports nothing.
    EXPECT_EQ(*log, (Log{"f:shouldClear", "event:EditingChanged"}));
    EXPECT_FALSE(f->isClearButtonVisible());  // nothing left to clear

    struct Case {
        TextFieldViewMode mode;
        bool editing, shown;
    };
    for (Case c : {Case{TextFieldViewMode::Never, true, false}, Case{TextFieldViewMode::Always, false, true},
                   Case{TextFieldViewMode::UnlessEditing, false, true},
                   Case{TextFieldViewMode::UnlessEditing, true, false}}) {
        // The text must not be empty in any of the cases, since an empty field can hide the button
        // for a reason other than the mode.
        f->setText("x");
        f->setClearButtonMode(c.mode);
        if (c.editing) {
            ASSERT_TRUE(f->becomeFirstResponder());
        } else {
            // Two of the cases in a row want the field idle, so the second resign finds it without
            // the focus already and must still return true.
            ASSERT_TRUE(f->resignFirstResponder());
        }
        EXPECT_EQ(f->isClearButtonVisible(), c.shown) << int(c.mode) << c.editing;
    }
}

TEST_F(TextFieldTest, ClearingAFieldThatIsNotEditingStartsEditing) {
    auto f = addField();
    f->setClearButtonMode(TextFieldViewMode::Always);
    f->setText("old");
    screen->runTurn();
    Rect button = f->clearButtonRectForBounds(f->bounds());
    screen->tap(f->convertPointTo(Point(button.midX(), button.midY()), nullptr));
    EXPECT_EQ(f->text(), "");
    EXPECT_TRUE(f->isFirstResponder());
    // The question about clearing comes before the focus moves, and the begin calls follow it. A
    // delegate therefore has to expect shouldClear from a field that is not being edited.
    EXPECT_EQ(*log, (Log{"f:shouldClear", "f:shouldBegin", "f:didBegin"}));
}

// ---------------------------------------------------------------- keys

TEST_F(TextFieldTest, KeysMoveTheCaretAndShiftSelects) {
    auto f = addField();
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->text("hello world");
    struct Step {
        int32_t key;
        unsigned mods;
        TextRange expected;
        size_t caret;
    };
    // Each step starts from the state the step before it left, so the order matters and a new step
    // in the middle changes the ones after it. The selection has a fixed end and a moving one, the
    // caret. From {2, 0}, Shift+End gives {2, 9} with the caret at 11. A plain Left then drops to
    // the near edge, 2, without a further step. Up and Down act as Home and End in a single line.
    const Step steps[] = {
        {key::Home, ModNone, {0, 0}, 0},           {key::Right, ModShift, {0, 1}, 1},
        {key::Right, ModShift, {0, 2}, 2},         {key::Right, ModNone, {2, 0}, 2},
        {key::End, ModShift, {2, 9}, 11},          {key::Left, ModNone, {2, 0}, 2},
        {key::Left, ModShift, {1, 1}, 1},          {key::Down, ModShift, {2, 9}, 11},
        {key::Up, ModNone, {0, 0}, 0},             {'a', ModCtrl, {0, 11}, 11},
        {key::Right, ModNone, {11, 0}, 11},        {key::Left, ModNone, {10, 0}, 10},
    };
    for (const Step& s : steps) {
        screen->key(s.key, s.mods);
        EXPECT_EQ(f->selectedRange(), s.expected) << s.key << "/" << s.mods;
        EXPECT_EQ(f->caretIndex(), s.caret) << s.key << "/" << s.mods;
    }
    // Typing replaces the selection.
    screen->key(key::Left, ModShift);
    screen->text("L");
    EXPECT_EQ(f->text(), "hello worLd");
}

TEST_F(TextFieldTest, CopyCutAndPasteGoThroughTheClipboard) {
    auto f = addField();
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->text("hello world");
    screen->key(key::Home);
    for (int i = 0; i < 5; ++i) screen->key(key::Right, ModShift);
    screen->key('c', ModCtrl);
    EXPECT_EQ(Clipboard::general().text(), "hello");
    screen->key(key::End);
    screen->key('v', ModCtrl);
    EXPECT_EQ(f->text(), "hello worldhello");
    // A cut the delegate refuses leaves the text and the clipboard alone.
    screen->key('a', ModCtrl);
    // A known value on the clipboard shows whether the cut wrote to it. For the check to hold, the
    // delegate must be asked before anything is copied.
    Clipboard::general().setText("kept");
    struct RefuseAll : TextFieldDelegate {
        bool textFieldShouldChangeCharactersInRange(TextField&, TextRange, const std::string&) override {
            return false;
        }
    };
    auto no = std::make_shared<RefuseAll>();
    f->setDelegate(no);
    screen->key('x', ModCtrl);
    EXPECT_EQ(f->text(), "hello worldhello");
    EXPECT_EQ(Clipboard::general().text(), "kept");
    f->setDelegate(recorders[0]);
    // Nothing is selected again here: the refused cut has to leave the selection in place for this
    // one to take the whole text.
    screen->key('x', ModCtrl);
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(Clipboard::general().text(), "hello worldhello");
}

TEST_F(TextFieldTest, BackspaceInAnEmptyFieldIsReported) {
    auto f = addField();
    ASSERT_TRUE(f->becomeFirstResponder());
    // There is no character to delete, so no change can be asked about; the recorder counts these
    // presses separately.
    screen->key(key::Backspace);
    screen->key(key::Backspace);
    EXPECT_EQ(recorder(0).emptyBackspaces, 2);
    // At the start of a text nothing is deleted and nothing reported.
    screen->text(" ");
    screen->key(key::Home);
    screen->key(key::Backspace);
    EXPECT_EQ(recorder(0).emptyBackspaces, 2);
    // The picker's marker: deleting it is an ordinary change the delegate may refuse.
    screen->key(key::End);
    // Refuses exactly one change, the deletion of the first character, and lets the others
    // through. With a text of one space and the caret at 1, Backspace asks about the range {0, 1}
    // with an empty replacement, which is that change.
    struct RefuseDeletes : TextFieldDelegate {
        int asked = 0;
        bool textFieldShouldChangeCharactersInRange(TextField&, TextRange r, const std::string& s) override {
            ++asked;
            return !(s.empty() && r == TextRange{0, 1});
        }
    };
    auto d = std::make_shared<RefuseDeletes>();
    f->setDelegate(d);
    screen->key(key::Backspace);
    EXPECT_EQ(d->asked, 1);
    EXPECT_EQ(f->text(), " ");
}

TEST_F(TextFieldTest, ReturnGoesUpTheChainWithoutDelegateOrAction) {
    // Stands above the field in the responder chain and counts the keys the field passes on.
    // Returning true ends the trip here, so each key is counted once.
    struct KeyCatcher : View {
        using View::View;
        int returns = 0;
        int keys = 0;
        bool keyDown(const KeyEvent& e) override {
            ++keys;
            if (e.key == key::Return) ++returns;
            return true;
        }
    };
    auto holder = std::make_shared<KeyCatcher>(Rect(0, 0, 320, 300));
    root->addSubview(holder);
    // Built by hand because addField() would attach a delegate, and this part needs a field with
    // neither delegate nor action.
    auto f = std::make_shared<TextField>(Rect(20, 100, 200, 31));
    holder->addSubview(f);
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->key(key::Return);
    EXPECT_EQ(holder->returns, 1);
    // Keys that type stay with the field (their text comes as text input);
    // Escape and shortcuts it does not know go on (Ctrl+Q and Ctrl+W close
    // the program before any view sees them).
    EXPECT_TRUE(screen->key('a'));
    EXPECT_TRUE(screen->key(key::Space, ModShift));
    // Still the one Return from before: the field kept both typing keys to itself, although key()
    // reported them as handled.
    EXPECT_EQ(holder->keys, 1);
    EXPECT_TRUE(screen->key(key::Escape));
    EXPECT_TRUE(screen->key('k', ModCtrl));
    EXPECT_EQ(holder->keys, 3);
    // With an action for the end-on-exit event the field takes Return and ends editing.
    int exits = 0;
    f->addAction(EditingDidEndOnExit, [&] { ++exits; });
    screen->key(key::Return);
    // The holder's count has not moved, so the field used this Return itself instead of passing it
    // up.
    EXPECT_EQ(holder->returns, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(f->isFirstResponder());
    // A delegate that says no keeps the editing going.
    ASSERT_TRUE(f->becomeFirstResponder());
    // This recorder is not in the fixture's list, so the test keeps it in a local and changes its
    // answers through that.
    auto rec = std::make_shared<FieldRecorder>(log, "f");
    rec->allowReturn = false;
    f->setDelegate(rec);
    screen->key(key::Return);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(f->isFirstResponder());
    // Return needing text does nothing in an empty field.
    f->setEnablesReturnKeyAutomatically(true);
    // The delegate would agree again, so it cannot be what stops Return here. The empty log shows
    // it is not even asked while the field is empty.
    rec->allowReturn = true;
    log->clear();
    screen->key(key::Return);
    EXPECT_TRUE(log->empty());
}

TEST_F(TextFieldTest, TabMovesToTheNextVisibleInput) {
    auto a = addField(Rect(20, 60, 280, 31), "a");
    auto hidden = addField(Rect(20, 100, 280, 31), "h");
    auto disabled = addField(Rect(20, 140, 280, 31), "d");
    auto c = addField(Rect(20, 180, 280, 31), "c");
    auto v = std::make_shared<TextView>(Rect(20, 220, 280, 80));
    root->addSubview(v);
    hidden->setHidden(true);
    disabled->setEnabled(false);
    ASSERT_TRUE(a->becomeFirstResponder());
    // The hidden and the disabled field lie between a and c and must both be skipped. The order
    // wraps at both ends, so Tab leads from the text view back to a, and Shift+Tab from a to the
    // text view. Tab in the text view moves on as well instead of typing a tab.
    screen->key(key::Tab);
    EXPECT_TRUE(c->isFirstResponder());
    screen->key(key::Tab);
    EXPECT_TRUE(v->isFirstResponder());
    screen->key(key::Tab);
    EXPECT_TRUE(a->isFirstResponder());
    screen->key(key::Tab, ModShift);
    EXPECT_TRUE(v->isFirstResponder());
    screen->key(key::Tab, ModShift);
    EXPECT_TRUE(c->isFirstResponder());
}

// ---------------------------------------------------------------- mouse

TEST_F(TextFieldTest, PressesPlaceTheCaretAndDragsSelect) {
    auto f = addField();
    f->setText("hello brave world");
    screen->runTurn();
    double y = midY(*f);
    // One point past the boundary keeps the press clearly nearer to position 6 than to 7, so
    // rounding cannot shift the result.
    screen->tap(Point(caretX(*f, 6) + 1, y));
    EXPECT_TRUE(f->isEditing());
    EXPECT_EQ(f->selectedRange(), (TextRange{6, 0}));
    // Only the first and last points decide the range: pressed at 2 and released at 9 gives {2,
    // 7}, whatever lies between.
    screen->drag({Point(caretX(*f, 2) + 1, y), Point(caretX(*f, 5) + 1, y), Point(caretX(*f, 9) + 1, y)});
    EXPECT_EQ(f->selectedRange(), (TextRange{2, 7}));
    // Dragging back past the start selects backwards.
    screen->advance(1);
    screen->drag({Point(caretX(*f, 8) + 1, y), Point(caretX(*f, 3) + 1, y)});
    EXPECT_EQ(f->selectedRange(), (TextRange{3, 5}));
    // The caret is the end that moved. The range alone looks the same as for a drag from 3 to 8,
    // so this check tells the two directions apart.
    EXPECT_EQ(f->caretIndex(), 3u);
    // Two presses select a word; three everything.
    screen->advance(1);
    screen->tap(Point(caretX(*f, 8) + 1, y), 2);
    // Position 8 lies inside "brave", which covers 6 to 10, hence start 6 and length 5.
    EXPECT_EQ(f->selectedRange(), (TextRange{6, 5}));
    screen->advance(1);
    screen->tap(Point(caretX(*f, 8) + 1, y), 3);
    EXPECT_EQ(f->selectedRange(), (TextRange{0, 17}));
}

TEST_F(TextFieldTest, LongTextScrollsToKeepTheCaretInside) {
    auto f = addField(Rect(20, 100, 120, 31));
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->text("a long line of text that does not fit");
    Rect caret = f->caretRect();
    EXPECT_LE(caret.maxX(), f->bounds().maxX() + 0.5);
    // An upper and a lower limit together: the caret may not leave the field, and the text may not
    // scroll much further than needed, so the caret stays within 10 points of the right edge.
    EXPECT_GT(caret.x(), f->bounds().width() - 10);
    screen->key(key::Home);
    EXPECT_NEAR(f->caretRect().x(), 0, 0.5);
    // A press lands on the character under it, wherever the text scrolled to.
    screen->key(key::End);
    Rect c = f->caretRect();
    // One point left of the caret is nearest to the end of the text, but only if the press takes
    // the scroll offset into account. The text is plain ASCII, so its size in bytes equals the
    // last caret index.
    screen->tap(Point(f->frame().x() + c.x() - 1, midY(*f)));
    EXPECT_EQ(f->caretIndex(), f->text().size());
}

// ---------------------------------------------------------------- input methods

TEST_F(TextFieldTest, CompositionShowsUnderlinedAndCommitsAsOneChange) {
    auto f = addField();
    f->setTextColor(Color::black());
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->text("abcd");
    f->setSelectedRange(TextRange{1, 2});
    log->clear();
    // The uncommitted letters take the place of the selected "bc" in what is shown, while text()
    // keeps its old value and the delegate hears nothing.
    screen->marked("ni", 1);
    EXPECT_EQ(f->text(), "abcd");
    EXPECT_EQ(f->markedText(), "ni");
    EXPECT_EQ(f->displayText(), "anid");
    EXPECT_TRUE(log->empty());
    // Editing keys belong to the input method meanwhile.
    screen->key(key::Backspace);
    screen->key(key::Left);
    EXPECT_EQ(f->displayText(), "anid");
    screen->text("\u4f60");
    EXPECT_EQ(f->text(), "a\u4f60d");
    EXPECT_EQ(f->markedText(), "");
    // The commit is asked about against the selection from before the composition, (1,2), so to
    // the delegate it looks like any other replacement.
    EXPECT_EQ(*log, (Log{"f:shouldChange(1,2,\"\u4f60\")"}));
    // A composition given up leaves the text as it was.
    screen->marked("xy");
    screen->marked("");
    EXPECT_EQ(f->displayText(), "a\u4f60d");
}

TEST_F(TextFieldTest, CompositionIsDrawnUnderlined) {
    auto f = addField(Rect(20, 100, 280, 40));
    f->setTextColor(Color::black());
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->marked("mmm");
    // The caret changes phase every half second, so 0.6 seconds after typing falls in its dark
    // phase. Both pictures wait the same time, or the caret would count as a difference.
    screen->advance(0.6);  // the caret off, out of the way
    gfx::Image composing = screen->snapshot();
    screen->text("mmm");
    screen->advance(0.6);
    gfx::Image committed = screen->snapshot();
    // The pictures differ only in a line under the letters.
    int differing = 0;
    // The line of text is centred in the 40-point field and the baseline lies one ascender below
    // its top. The loop visits the whole field, and differing pixels may lie from one row above
    // the baseline to four below.
    double base = f->frame().y() + (40 - f->font().lineHeight()) / 2 + f->font().ascender();
    for (int y = 100; y < 140; ++y) {
        for (int x = 20; x < 300; ++x) {
            if (composing.pixelARGB(x, y) != committed.pixelARGB(x, y)) {
                ++differing;
                EXPECT_GE(y, int(base) - 1) << x;
                EXPECT_LE(y, int(base) + 4) << x;
            }
        }
    }
    // Without a minimum the test would pass when no line is drawn at all, as the checks in the
    // loop would not run.
    EXPECT_GT(differing, 20);
}

// ---------------------------------------------------------------- drawing

TEST_F(TextFieldTest, CaretBlinksWhileEditing) {
    auto f = addField(Rect(20, 100, 200, 31));
    f->setBorderStyle(TextBorderStyle::RoundedRect);
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->runTurn();
    // The rounded border keeps 7 points before the text.
    double x = 20 + 7, y = midY(*f);
    EXPECT_TRUE(uitest::near(pixel(x, y), kCaretRGB, 30));
    // Half a second for each phase: shown at 0, gone at 0.5, shown at 1, gone again at 1.5, which
    // is where the next input finds it.
    screen->advance(0.5);
    EXPECT_TRUE(uitest::near(pixel(x, y), 0xffffff, 10));
    screen->advance(0.5);
    EXPECT_TRUE(uitest::near(pixel(x, y), kCaretRGB, 30));
    screen->advance(0.5);
    // Typing shows it again at once.
    screen->text("");
    // The field is empty, so Right has nowhere to go, yet the caret must come back although
    // neither text nor position changed.
    screen->key(key::Right);
    EXPECT_TRUE(uitest::near(pixel(x, y), kCaretRGB, 30));
    // Not editing: no caret, and the blinking stops (its timer dies with the editing).
    size_t timers = core::MainQueue::shared().pendingTimers();
    ASSERT_TRUE(f->resignFirstResponder());
    EXPECT_EQ(core::MainQueue::shared().pendingTimers(), timers - 1);
    screen->runTurn();
    EXPECT_TRUE(uitest::near(pixel(x, y), 0xffffff, 10));
}

TEST_F(TextFieldTest, PlaceholderIsGreyUntilThereIsText) {
    auto f = addField(Rect(20, 100, 280, 31));
    f->setPlaceholder("Forum name");
    f->setTextColor(Color::black());
    screen->runTurn();
    Rect box(20, 100, 200, 31);
    gfx::Image img = screen->snapshot();
    EXPECT_GT(ctltest::countNear(img, box, kPlaceholderRGB, 12), 20);
    // Black text on purpose: it lies far from the placeholder's grey, so the two counts tell which
    // of them was drawn.
    EXPECT_EQ(ctltest::countNear(img, box, 0x000000, 40), 0);
    f->setText("Zubrik");
    img = screen->snapshot();
    EXPECT_GT(ctltest::countNear(img, box, 0x000000, 40), 20);
    // The placeholder shows while editing an empty field too.
    f->setText("");
    ASSERT_TRUE(f->becomeFirstResponder());
    // Lets the caret go dark, so that what is counted belongs to the placeholder.
    screen->advance(0.6);
    img = screen->snapshot();
    EXPECT_GT(ctltest::countNear(img, box, kPlaceholderRGB, 12), 20);
}

TEST_F(TextFieldTest, SelectionIsHighlightedBehindItsCharacters) {
    auto f = addField();
    f->setText("hello world");
    ASSERT_TRUE(f->becomeFirstResponder());
    f->setSelectedRange(TextRange{6, 5});
    screen->runTurn();
    gfx::Image img = screen->snapshot();
    double x0 = caretX(*f, 6), x1 = caretX(*f, 11);
    // The box lies a point inside the edges of "world" and two points inside the field, away from
    // blended borders. The next one ends a point before position 5, the end of "hello".
    Rect inside(x0 + 1, 102, x1 - x0 - 2, 27);
    Rect before(20, 102, caretX(*f, 5) - 21, 27);
    // The box is 27 points high and the characters cover part of the highlight, so more than 10
    // coloured pixels for each point of width are asked for, not a full box.
    EXPECT_GT(ctltest::countNear(img, inside, kSelectionRGB, 10), int(inside.width() * 10));
    EXPECT_EQ(ctltest::countNear(img, before, kSelectionRGB, 10), 0);
}

// ---------------------------------------------------------------- geometry and side views

TEST_F(TextFieldTest, SideViewsShowByModeAndNarrowTheText) {
    auto f = addField(Rect(20, 100, 280, 40));
    auto left = std::make_shared<View>(Rect(0, 0, 30, 20));
    auto right = std::make_shared<View>(Rect(0, 0, 38, 38));
    f->setLeftView(left);
    f->setRightView(right);
    f->setLeftViewMode(TextFieldViewMode::Always);
    f->setRightViewMode(TextFieldViewMode::WhileEditing);
    screen->runTurn();
    EXPECT_FALSE(left->isHidden());
    EXPECT_TRUE(right->isHidden());
    // Side views keep their size and are centred vertically: (40 - 20) / 2 = 10 for this one. The
    // right view below starts at 280 - 38 = 242 with a top of (40 - 38) / 2 = 1.
    EXPECT_EQ(left->frame(), Rect(0, 10, 30, 20));
    EXPECT_EQ(f->textRectForBounds(f->bounds()).x(), 30);
    // The right view is hidden while the field is idle, so it takes no room and the text may run
    // to the edge at 280. Once editing begins the limit drops to 242.
    EXPECT_EQ(f->textRectForBounds(f->bounds()).maxX(), 280);
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->runTurn();
    EXPECT_FALSE(right->isHidden());
    EXPECT_EQ(right->frame(), Rect(242, 1, 38, 38));
    EXPECT_EQ(f->editingRectForBounds(f->bounds()).maxX(), 242);
}

TEST_F(TextFieldTest, RectangleOverridesMoveTheTextAndThePresses) {
    // A field that lays its text out after a fixed 100-point block (as the
    // recipient picker does after its tokens).
    struct Shifted : TextField {
        using TextField::TextField;
        Rect textRectForBounds(const Rect& b) const override {
            return Rect(b.x() + 100, b.y() + 4, b.width() - 100, 20);
        }
    };
    auto f = std::make_shared<Shifted>(Rect(20, 100, 280, 40));
    f->setFont(gfx::Font::system(15));
    // With centring out of the way, the caret's top has to equal the top of the rectangle, which
    // is 4.
    f->setContentVerticalAlignment(ContentVerticalAlignment::Top);
    f->setTextColor(Color::hex(0xff0000));
    root->addSubview(f);
    f->setText("abc");
    screen->runTurn();
    gfx::Image img = screen->snapshot();
    EXPECT_EQ(ctltest::countNear(img, Rect(20, 100, 100, 40), 0xff0000, 60), 0);
    EXPECT_GT(ctltest::countNear(img, Rect(120, 104, 40, 20), 0xff0000, 60), 10);
    EXPECT_EQ(f->caretRect().y(), 4);
    // A press maps through the same rectangle.
    double x = 20 + 100 + gfx::caretOffset("abc", f->font(), 1) + 1;
    screen->tap(Point(x, 112));
    EXPECT_EQ(f->caretIndex(), 1u);
}

TEST_F(TextFieldTest, DescribeNamesTextPlaceholderAndState) {
    auto f = addField();
    f->setText("line \"one\"\n");
    f->setPlaceholder("Subject");
    std::string d = f->describe();
    // The dump escapes quotes and line breaks, so a text stays on one line and its end can be
    // told. The line break is still there because setText(), unlike typing, does not turn it into
    // a space.
    EXPECT_NE(d.find("\"line \\\"one\\\"\\n\""), std::string::npos) << d;
    EXPECT_NE(d.find("placeholder=\"Subject\""), std::string::npos) << d;
    EXPECT_EQ(d.find("editing"), std::string::npos);
    ASSERT_TRUE(f->becomeFirstResponder());
    EXPECT_NE(f->describe().find("editing"), std::string::npos);
    f->setEnabled(false);
    EXPECT_NE(f->describe().find("disabled"), std::string::npos);
}

// ---------------------------------------------------------------- focus

TEST_F(TextFieldTest, DisablingOrRemovingAFieldEndsItsEditingWithoutAsking) {
    auto f = addField();
    ASSERT_TRUE(f->becomeFirstResponder());
    // The delegate refuses to end from here on, and still both ways of losing the field have to
    // work.
    recorder(0).allowEnd = false;
    log->clear();
    f->setEnabled(false);
    EXPECT_FALSE(f->isFirstResponder());
    // Disabling does not put the question, it only reports the end. Removing the field further
    // down does put it, but goes ahead in spite of the refusal.
    EXPECT_EQ(*log, (Log{"f:didEnd"}));
    EXPECT_FALSE(f->becomeFirstResponder());
    f->setEnabled(true);
    ASSERT_TRUE(f->becomeFirstResponder());
    log->clear();
    f->removeFromSuperview();
    EXPECT_FALSE(f->isEditing());
    EXPECT_EQ(*log, (Log{"f:shouldEnd", "f:didEnd"}));
    screen->runTurn();
    EXPECT_FALSE(screen->textInputActive());
}

TEST_F(TextFieldTest, FocusMovedInCodeWhileTheCallerMutesBeginAndEnd) {
    // The growing editor's swap: a field hands the focus to a text view in
    // code, its delegate muted meanwhile; the text input never stops.
    auto f = addField();
    auto v = std::make_shared<TextView>(Rect(20, 150, 280, 80));
    auto viewRec = std::make_shared<texttest::ViewRecorder>(log, "v");
    v->setDelegate(viewRec);
    root->addSubview(v);
    window().setOnScreenKeyboardEnabled(true);
    // The keyboard is on the screen for this test, so a hide and show during the swap would end up
    // in the same log and break the check for silence.
    auto keyboard = texttest::watchNotices(log, {kKeyboardWillShowNotification, kKeyboardWillHideNotification});
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->runTurn();
    // Taken once the first focus has settled, so that any later stop or start of the text input
    // shows as a higher count.
    int switches = screen->textInputSwitches();
    log->clear();

    // Both sides are muted before the focus moves, since the calls come from within
    // becomeFirstResponder().
    recorder(0).muted = true;
    viewRec->muted = true;
    v->setText(f->text() + "\n ");
    ASSERT_TRUE(v->becomeFirstResponder());
    // The unmuting waits for the next turn, as the editor's does.
    std::weak_ptr<FieldRecorder> fieldRec = recorders[0];
    core::MainQueue::shared().after(
        0,
        [fieldRec, viewRec] {
            if (auto r = fieldRec.lock()) r->muted = false;
            viewRec->muted = false;
        },
        std::weak_ptr<const void>(viewRec));
    // One turn runs the unmuting; the second gives anything that arrives late a chance to reach
    // the recorders now that they log again.
    screen->runTurn();
    screen->runTurn();
    EXPECT_TRUE(v->isFirstResponder());
    EXPECT_FALSE(f->isEditing());
    // The message after << is evaluated only when the check fails, so the first entry is not read
    // from an empty log.
    EXPECT_TRUE(log->empty()) << (*log)[0];
    EXPECT_EQ(screen->textInputSwitches(), switches);
    EXPECT_TRUE(screen->textInputActive());
    // Back again, unmuted: every call comes, in order.
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->runTurn();
    // The order is that of two fields: the new one is asked, the old one is asked and ends, then
    // the new one begins. No keyboard notice stands between them.
    EXPECT_EQ(*log, (Log{"f:shouldBegin", "v:shouldEnd", "v:didEnd", "f:didBegin"}));
    EXPECT_EQ(screen->textInputSwitches(), switches);
}

// ---------------------------------------------------------------- keyboard notices

TEST_F(TextFieldTest, KeyboardNoticesOnlyWithTheOnScreenKeyboard) {
    auto a = addField(Rect(20, 60, 280, 31), "a");
    auto b = addField(Rect(20, 120, 280, 31), "b");
    std::vector<core::Notification> got;
    std::vector<core::Observation> obs;
    for (const char* n : {kKeyboardWillShowNotification, kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                          kKeyboardDidHideNotification}) {
        obs.push_back(core::NotificationCenter::shared().addObserver(
            n, nullptr, [&](const core::Notification& note) { got.push_back(note); }));
    }
    // The first round runs with the on-screen keyboard off and must give no notices, although the
    // field has the focus.
    ASSERT_TRUE(a->becomeFirstResponder());
    screen->runTurn();
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(window().isKeyboardVisible());
    ASSERT_TRUE(a->resignFirstResponder());

    window().setOnScreenKeyboardEnabled(true);
    ASSERT_TRUE(a->becomeFirstResponder());
    screen->runTurn();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "UIKeyboardWillShowNotification");
    EXPECT_EQ(got[1].name, "UIKeyboardDidShowNotification");
    EXPECT_EQ(got[0].object, &window());
    const core::Value& end = got[0].userInfo[kKeyboardFrameEndUserInfoKey];
    // Frames travel as lists of x, y, width and height. The window is 480 high and the keyboard
    // 216, so it comes to rest at y = 264, having started at 480, just below the visible part.
    EXPECT_EQ(end[1].doubleValue(), 480 - 216);
    EXPECT_EQ(end[3].doubleValue(), 216);
    EXPECT_EQ(got[0].userInfo[kKeyboardFrameBeginUserInfoKey][1].doubleValue(), 480);
    EXPECT_EQ(window().keyboardFrame(), Rect(0, 264, 320, 216));
    // From field to field: nothing.
    ASSERT_TRUE(b->becomeFirstResponder());
    screen->runTurn();
    // The focus passes directly to the other field, so the keyboard stays up and the count remains
    // at the two notices from before.
    EXPECT_EQ(got.size(), 2u);
    ASSERT_TRUE(b->resignFirstResponder());
    screen->runTurn();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].name, "UIKeyboardWillHideNotification");
    EXPECT_EQ(got[3].name, "UIKeyboardDidHideNotification");
    EXPECT_EQ(got[2].userInfo[kKeyboardFrameEndUserInfoKey][1].doubleValue(), 480);
    EXPECT_FALSE(window().isKeyboardVisible());
    EXPECT_EQ(onScreenKeyboardHeight(DeviceKind::Phone, 3), 162);
    EXPECT_EQ(onScreenKeyboardHeight(DeviceKind::Tablet, 1), 264);
}

TEST_F(TextFieldTest, HostLearnsTheCaretRectAndKind) {
    auto f = addField();
    f->setKeyboardType(KeyboardType::EmailAddress);
    ASSERT_TRUE(f->becomeFirstResponder());
    screen->text("me@example.org");
    Rect r = screen->textInputRect();
    // The text has 14 characters, so this is the caret after the last one. The host gets the
    // rectangle in window coordinates, which is why it can be compared with caretX() and with the
    // field's rows, 100 to 131.
    EXPECT_NEAR(r.x(), caretX(*f, 14), 1.5);
    EXPECT_GE(r.y(), 100);
    EXPECT_LE(r.maxY(), 131);
    EXPECT_EQ(screen->textInputKind(), TextInputKind::Email);
}

// ---------------------------------------------------------------- edit menu

TEST_F(TextFieldTest, RightClickShowsTheEditMenuForWhatApplies) {
    auto f = addField();
    f->setText("hello world");
    screen->runTurn();
    auto titles = [] {
        std::vector<std::string> out;
        for (const auto& item : MenuController::shared().menuItems()) out.push_back(item.title);
        return out;
    };
    EXPECT_TRUE(screen->rightClick(Point(caretX(*f, 3), midY(*f))));
    EXPECT_TRUE(f->isFirstResponder());
    EXPECT_EQ(f->selectedRange(), (TextRange{3, 0}));
    ASSERT_TRUE(MenuController::shared().isMenuVisible());
    // Nothing is selected, so there is no Cut or Copy. Paste is missing too and turns up once the
    // Copy further down has filled the clipboard.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Select All"}));
    // Choosing Select All selects everything; a right click inside a
    // selection keeps it and offers Cut and Copy.
    auto frames = MenuController::shared().itemFrames();
    screen->tap(Point(frames[0].midX(), frames[0].midY()));
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_EQ(f->selectedRange(), (TextRange{0, 11}));
    EXPECT_TRUE(screen->rightClick(Point(caretX(*f, 3), midY(*f))));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Cut", "Copy"}));
    // Items are run by their place in the list just checked: 1 is Copy here, and 0 is Paste in the
    // next menu.
    ASSERT_TRUE(MenuController::shared().performItem(1));
    EXPECT_EQ(Clipboard::general().text(), "hello world");
    // Drops the selection and puts the caret at the end, so the menu offers Paste and the pasted
    // text is added instead of replacing the old.
    screen->key(key::End);
    EXPECT_TRUE(screen->rightClick(Point(caretX(*f, 11) + 2, midY(*f))));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Paste", "Select All"}));
    ASSERT_TRUE(MenuController::shared().performItem(0));
    EXPECT_EQ(f->text(), "hello worldhello world");
    // The menu points at the field from above.
    EXPECT_TRUE(screen->rightClick(Point(caretX(*f, 3), midY(*f))));
    Rect menu = MenuController::shared().menuFrame();
    // The menu's lower edge must lie between the top of the field and one point below the top of
    // the caret, so it touches the line without covering it. The caret is converted to window
    // coordinates to match the menu's frame.
    EXPECT_LE(menu.maxY(), f->convertRectTo(f->caretRect(), nullptr).y() + 1);
    EXPECT_GE(menu.maxY(), f->frame().y());
    EXPECT_EQ(MenuController::shared().visibleArrowDirection(), MenuArrowDirection::Down);
    // Leaving the field takes the menu away.
    ASSERT_TRUE(f->resignFirstResponder());
    screen->runTurn();
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
}
