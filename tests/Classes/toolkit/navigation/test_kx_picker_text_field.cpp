// The picker text field: tokens, their layout over lines, the backspace and
// typing rules, touches on tokens and the search-as-you-type results, driven
// through the window's text input, keys and taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SearchTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/navigation/KXPickerTextField.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "ui/Event.h"
#include "ui/Label.h"
#include "ui/TableView.h"

namespace {

// Feeds letters, backspaces and taps to a token field through a headless window and compares its
// tokens, text and search results after each step. The field's text doubles as state: a space
// stands for tokens with none selected, a backquote for a selected token, and typed letters
// replace either. Searches run on the pass after an edit, so the helpers run a turn after their
// input. The delegate only records what it hears, which lets tests compare the indices of added
// and removed tokens in order.
struct PickerLog : KXPickerTextFieldDelegate {
    std::vector<int> added;
    std::vector<int> removed;
    int resized = 0;
    int selectedObjects = 0;
    void textFieldDidAddCellAtIndex(KXPickerTextField&, int index) override { added.push_back(index); }
    void textFieldDidRemoveCellAtIndex(KXPickerTextField&, int index) override { removed.push_back(index); }
    void textFieldDidResize(KXPickerTextField&) override { ++resized; }
    void textFieldDidSelectObject(KXSearchTextField&, const KXObject&) override { ++selectedObjects; }
};

class KXPickerTextFieldTest : public uitest::ScreenTest {
protected:
    // The font has to be set before sizeToFit, since the height of the field, zero until then, is
    // worked out from the line height. Of the four names two start with "ann" and two with "bo",
    // so a short prefix leaves two results.
    void SetUp() override {
        ScreenTest::SetUp();
        names = std::make_shared<searchtest::NameSearchSource>(
            std::vector<std::string>{"anna", "annette", "bob", "boris"});
        field = ui::View::make<KXPickerTextField>(ui::Rect(0, 0, 320, 0));
        field->setFont(gfx::Font::system(15));
        field->setDataSource(names);
        log = std::make_shared<PickerLog>();
        field->setDelegate(log);
        root->addSubview(field);
        field->sizeToFit();
        screen->runTurn();
    }
    void TearDown() override {
        field.reset();
        ScreenTest::TearDown();
    }
    // A turn runs after each letter, so every letter can search by itself and a test interested in
    // the full text looks at the last search. The field needs the focus first. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void type(const std::string& s) {
        for (char c : s) {
            ASSERT_TRUE(screen->text(std::string(1, c)));
            screen->runTurn();
        }
    }
    void backspace() {
        screen->key(ui::key::Backspace);
        screen->runTurn();
    }
    void focus() {
        ASSERT_TRUE(field->becomeFirstResponder());
        screen->runTurn();
    }
    // Labels come in the order of the cells, so one comparison covers both which tokens exist and
    // where they stand.
    std::vector<std::string> tokens() const {
        std::vector<std::string> out;
        for (const auto& cell : field->cellViews()) out.push_back(cell->label());
        return out;
    }
    // Each call makes a new item, so two people of the same name are still different objects.
    static KXObject person(const std::string& name) { return KXObject(KXTableTextItem::itemWithText(name)); }

    std::shared_ptr<searchtest::NameSearchSource> names;
    std::shared_ptr<KXPickerTextField> field;
    std::shared_ptr<PickerLog> log;
};

TEST_F(KXPickerTextFieldTest, LineGeometryFollowsTheFontsLineHeight) {
    const double l = field->font().lineHeight();
    // The margin is rounded down to whole points: a line height of 18 gives 18 / 1.75 = 10.28, so
    // 10, and one line is then 18 + 20 = 38 high.
    const double m = std::floor(l / 1.75);
    EXPECT_DOUBLE_EQ(field->marginY(), m);
    EXPECT_DOUBLE_EQ(field->heightWithLines(0), 2 * m);
    EXPECT_DOUBLE_EQ(field->heightWithLines(1), l + 2 * m);
    EXPECT_DOUBLE_EQ(field->heightWithLines(3), 3 * l + 24 + 2 * m);
    EXPECT_DOUBLE_EQ(field->topOfLine(0), 0);
    EXPECT_DOUBLE_EQ(field->topOfLine(2), m + 2 * l + 12);
    EXPECT_DOUBLE_EQ(field->height(), l + 2 * m) << "an empty field is one line high";
    EXPECT_EQ(field->text(), " ") << "a new field holds the token marker";
}

TEST_F(KXPickerTextFieldTest, ANewLineStartsWhenLessThanFiftyPointsWouldBeLeft) {
    // Tokens of one width; the row breaks before a token that would reach
    // the edge, and after the last one when typing would get under 50 points.
    struct Case {
        std::string label;
        int count;
    };
    const Case cases[] = {{"ab", 1}, {"ab", 5}, {"abcdefghij", 3}, {"abcdefghij", 4}, {"abcdefghijklmnopqrst", 2}};
    for (const Case& c : cases) {
        field->removeAllCells();
        for (int i = 0; i < c.count; ++i) field->addCellWithObject(person(c.label));
        // The tokens of a case share one label, so the first width stands for them all.
        const double w = field->cellViews().front()->width();
        int lines = 1;
        // The expected layout is worked out here by hand. With a width of 50 the tokens start at
        // 8, 66, 124, 182 and 240, and a sixth at 298 would break, as 298 + 50 + 8 passes 320.
        double x = 8;
        for (int i = 0; i < c.count; ++i) {
            if (x + w + 8 >= 320) {
                x = 8;
                ++lines;
            }
            // Only the placed position is rounded; x keeps its fraction, so rounding errors do not
            // add up along a row.
            EXPECT_DOUBLE_EQ(field->cellViews()[size_t(i)]->left(), std::round(x)) << c.label << " #" << i;
            x += w + 8;
        }
        // In the same example five tokens leave x at 298 and 320 - 306 = 14 points for typing, so
        // an empty second line is added for the text.
        if (320 - (x + 8) < 50) ++lines;
        EXPECT_EQ(field->lineCount(), lines) << c.label << " x" << c.count;
        EXPECT_DOUBLE_EQ(field->height(), field->heightWithLines(lines)) << c.label << " x" << c.count;
    }
}

TEST_F(KXPickerTextFieldTest, GrowingTellsTheDelegateOnce) {
    const double oneLine = field->height();
    int tokens = 0;
    // The limit of 20 lets a field that never grows fail the assertion below instead of looping
    // for ever.
    while (field->lineCount() == 1 && tokens < 20) {
        field->addCellWithObject(person("somebody"));
        ++tokens;
    }
    ASSERT_EQ(field->lineCount(), 2);
    // The delegate was set before the field was first sized, so a count of one also shows that
    // sizing the empty field sent no notice.
    EXPECT_EQ(log->resized, 1);
    EXPECT_GT(field->height(), oneLine);
    EXPECT_EQ(log->added.back(), tokens - 1) << "the delegate hears each new token's index";
}

TEST_F(KXPickerTextFieldTest, AVeryLongLabelIsCutAt250Points) {
    field->addCellWithObject(person(std::string(200, 'w')));
    screen->runTurn();
    const auto& cell = field->cellViews().front();
    EXPECT_DOUBLE_EQ(cell->width(), KXPickerViewCell::kMaxWidth);
    EXPECT_EQ(cell->labelView().lineBreakMode(), gfx::LineBreak::TruncateTail);
    // The label gives up 16 points of the cell's width, so the text is cut inside the cell and not
    // at its border.
    EXPECT_DOUBLE_EQ(cell->labelView().width(), KXPickerViewCell::kMaxWidth - 16);
}

TEST_F(KXPickerTextFieldTest, BackspaceSelectsThenRemovesTokensFromTheEnd) {
    field->addCellWithObject(person("anna"));
    field->addCellWithObject(person("bob"));
    focus();
    struct Step {
        std::string text;
        std::vector<std::string> tokens;
        std::string selected;
    };
    // One row per press: a first press selects the last token, a second removes it, so two tokens
    // take four. The text runs from the selection marker to the space while a token is left, and
    // to nothing after the last one.
    const Step steps[] = {
        {"`", {"anna", "bob"}, "bob"},
        {" ", {"anna"}, ""},
        {"`", {"anna"}, "anna"},
        {"", {}, ""},
    };
    for (const Step& s : steps) {
        // The caret put before the marker changes nothing.
        field->setSelectedRange(ui::TextRange{0, 0});
        backspace();
        EXPECT_EQ(field->text(), s.text);
        EXPECT_EQ(tokens(), s.tokens);
        EXPECT_EQ(field->selectedCell() ? field->selectedCell()->label() : "", s.selected);
    }
    // The last token goes first, and each index is the token's place at the time of its removal.
    EXPECT_EQ(log->removed, (std::vector<int>{1, 0}));
    EXPECT_FALSE(field->hasText());
    EXPECT_EQ(field->textRectForBounds(field->bounds()).width(), field->width() - 16)
        << "without tokens the text starts at the left edge again";
}

TEST_F(KXPickerTextFieldTest, TypingOverASelectedTokenRemovesItAndKeepsTheLetter) {
    field->addCellWithObject(person("anna"));
    field->addCellWithObject(person("bob"));
    focus();
    // With no typed text, this press only selects the last token, bob.
    backspace();
    ASSERT_TRUE(field->selectedCell());
    type("c");
    EXPECT_EQ(tokens(), (std::vector<std::string>{"anna"}));
    EXPECT_EQ(field->text(), "c") << "the letter takes the marker's place";
    EXPECT_TRUE(field->hasText());
    // Taking the typed letter away leaves the text empty; the space marker does not come back
    // although anna is still there.
    backspace();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(tokens(), (std::vector<std::string>{"anna"})) << "deleting typed text leaves the tokens";
}

TEST_F(KXPickerTextFieldTest, SelectionMarkerIsNeverDrawn) {
    field->addCellWithObject(person("anna"));
    field->selectLastCell();
    EXPECT_EQ(field->text(), "`");
    ui::Rect r = field->textRectForBounds(field->bounds());
    // An empty rectangle to the left of the field leaves the marker no room to appear.
    EXPECT_EQ(r, ui::Rect(-10, 0, 0, 0));
}

TEST_F(KXPickerTextFieldTest, TappingATokenSelectsItElsewhereOrLeavingClearsIt) {
    field->addCellWithObject(person("anna"));
    field->addCellWithObject(person("bob"));
    screen->runTurn();
    // This refers to the field's own entry, so no token may be added or removed while it is in
    // use.
    const auto& first = field->cellViews().front();
    screen->tap(field->convertPointTo(first->center(), nullptr));
    screen->advance(0.3);
    EXPECT_EQ(field->selectedCell(), first.get());
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(field->isFirstResponder()) << "a token tap focuses the field";

    // Sixty points from the right edge lies beyond the two short tokens, so the tap lands on the
    // field itself.
    screen->tap(field->convertPointTo(ui::Point(field->width() - 60, field->height() / 2), nullptr));
    screen->advance(0.3);
    EXPECT_EQ(field->selectedCell(), nullptr);
    EXPECT_FALSE(first->isSelected());
    EXPECT_EQ(field->text(), " ");

    // The field still has the focus from the token tap, which gives resignFirstResponder something
    // to leave.
    field->setSelectedCell(field->cellViews().back().get());
    ASSERT_TRUE(field->selectedCell());
    field->resignFirstResponder();
    screen->runTurn();
    EXPECT_EQ(field->selectedCell(), nullptr) << "leaving the field unselects";
}

TEST_F(KXPickerTextFieldTest, RemovingByObjectUsesIdentity) {
    KXObject anna = person("anna");
    KXObject otherAnna = person("anna");
    field->addCellWithObject(anna);
    field->addCellWithObject(otherAnna);
    field->removeCellWithObject(person("anna"));
    EXPECT_EQ(field->cellViews().size(), 2u) << "an equal but different object removes nothing";
    field->removeCellWithObject(otherAnna);
    ASSERT_EQ(field->cellViews().size(), 1u);
    // The labels are alike, so comparing the objects is what shows that the first one stayed. The
    // single logged index 1 shows that the attempt with a new object sent no notice.
    EXPECT_EQ(field->cells().front(), anna);
    EXPECT_EQ(log->removed, (std::vector<int>{1}));
}

TEST_F(KXPickerTextFieldTest, ChoosingASearchResultAddsItsObjectAsAToken) {
    focus();
    type("ann");
    EXPECT_EQ(names->searches.back(), "ann");
    ASSERT_TRUE(field->isShowingSearchResults());
    ui::TableView& table = *field->tableView();
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
    // The table overlaps the field's bottom edge by one point and is rounded to whole points.
    EXPECT_DOUBLE_EQ(table.top(), std::round(field->bottom() - 1)) << "the results hang below the field";
    screen->runTurn();

    // Row 1 is annette, the second of the two matches. The point is converted out of the table
    // because taps are given in window coordinates.
    ui::Rect row = table.rectForRowAtIndexPath(ui::IndexPath(0, 1));
    screen->tap(table.convertPointTo(ui::Point(row.midX(), row.midY()), nullptr));
    screen->advance(0.3);
    EXPECT_EQ(tokens(), (std::vector<std::string>{"annette"}));
    EXPECT_EQ(log->added, (std::vector<int>{0}));
    EXPECT_EQ(log->selectedObjects, 0) << "a choice becomes a token, not a delegate call";
    screen->runTurn();
    EXPECT_FALSE(field->isShowingSearchResults()) << "the empty text searches and finds nothing";
    EXPECT_EQ(field->text(), " ");

    // None of the names contains these letters, so the search comes back empty.
    type("zz");
    EXPECT_FALSE(field->isShowingSearchResults()) << "no match, no table";
}

TEST_F(KXPickerTextFieldTest, EditsSearchOnceOnTheNextPassThroughTheSearchFieldsRoad) {
    // Each step: keys given to the window within one pass, then the searches
    // that reach the data source by the end of the next pass. Selecting a
    // token sets the selection marker, which searches with the empty text.
    field->addCellWithObject(person("anna"));
    focus();
    // Adding the token and taking the focus may already have searched; only what the steps cause
    // should be compared.
    names->searches.clear();
    struct Step {
        std::string keys;  // '<' is backspace
        std::vector<std::string> searches;
        std::vector<std::string> tokens;
        std::string text;
    };
    const Step steps[] = {
        {"<", {""}, {"anna"}, "`"},       // selects the token
        {"b", {"b"}, {}, "b"},            // the token goes, the letter stays
        {"oris", {"boris"}, {}, "boris"}, // one pass, one search with all of it
        {"<<", {"bor"}, {}, "bor"},       // typed text: plain deletions
    };
    // Keys go straight to the window here, because type() and backspace() run a turn after each
    // one and would split a step over several passes.
    for (const Step& s : steps) {
        for (char c : s.keys) {
            if (c == '<') {
                ui::KeyEvent e;
                e.key = ui::key::Backspace;
                window().handleKey(e);
                // The same event is sent again as the release, so each backspace is a full press.
                e.down = false;
                window().handleKey(e);
            } else {
                ASSERT_TRUE(window().handleText(std::string(1, c)));
            }
        }
        screen->runTurn();
        EXPECT_EQ(names->searches, s.searches) << s.keys;
        EXPECT_EQ(tokens(), s.tokens) << s.keys;
        EXPECT_EQ(field->text(), s.text) << s.keys;
        names->searches.clear();
    }
    EXPECT_TRUE(field->isShowingSearchResults()) << "the model's notice put the match on screen";
    // The last step leaves "bor", which matches boris but not bob.
    EXPECT_EQ(field->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(KXPickerTextFieldTest, ModelNoticesDecideWhetherResultsShow) {
    focus();
    type("b");
    ASSERT_TRUE(field->isShowingSearchResults());
    // The source empties without searching; its model's failure notice
    // reloads the results like a finished load.
    names->items().clear();
    names->plainModel()->didFailLoadWithError(core::Error("search", 1, "offline"));
    // No turn runs in between, so the results have to go within the notice itself.
    EXPECT_FALSE(field->isShowingSearchResults());
    field->setDataSource(nullptr);
    // The source is searched directly, since the field no longer leads to it.
    names->search("bo");
    EXPECT_FALSE(field->isShowingSearchResults()) << "a field that left the source hears no more";
}

TEST_F(KXPickerTextFieldTest, ResultsLeaveWithTheField) {
    focus();
    type("bo");
    ASSERT_TRUE(field->isShowingSearchResults());
    // A weak pointer keeps the test from owning the table. The lock below works because the field
    // still holds it; after the field's reset it has to be gone.
    std::weak_ptr<ui::View> table = field->tableView();
    field->removeFromSuperview();
    screen->runTurn();
    EXPECT_EQ(table.lock()->superview(), nullptr) << "no table is left behind over the host";
    field.reset();
    EXPECT_TRUE(table.expired());
}

// This test builds its own screen, since the fixture would give the field a data source.
TEST(KXPickerTextFieldPlain, WithoutADataSourceItIsAOneLineField) {
    backend::HeadlessOptions o;
    o.statusBarHidden = true;
    backend::HeadlessScreen screen(o);
    auto field = ui::View::make<KXPickerTextField>(ui::Rect(0, 0, 320, 0));
    field->setFont(gfx::Font::system(15));
    screen.window().addSubview(field);
    field->sizeToFit();
    const double h = field->height();
    ASSERT_TRUE(field->becomeFirstResponder());
    // The std::string matters: looping over the bare literal would also send its closing zero
    // character as text.
    for (char c : std::string("Plans for Friday and the weekend after it, with everybody")) {
        ASSERT_TRUE(screen.text(std::string(1, c)));
    }
    screen.runTurn();
    EXPECT_EQ(field->text(), "Plans for Friday and the weekend after it, with everybody");
    EXPECT_DOUBLE_EQ(field->height(), h) << "no growth without a data source";
    EXPECT_FALSE(field->isShowingSearchResults());
    EXPECT_EQ(field->lineCount(), 1);
}

}  // namespace
