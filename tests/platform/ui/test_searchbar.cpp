/*
 * Drives a SearchBar on a simulated screen with taps, typed text and keys, and checks what its
 * delegate hears and what it draws. The fixture puts a fresh bar and a recording delegate into the
 * view tree for each test. Each delegate callback appends a string to a log that the recorder
 * shares with the fixture, so comparing the whole log checks order and absence as well as
 * presence. Tests clear the log first when they care about just the next few steps.
 */
#include <gtest/gtest.h>

#include "TextTestUtil.h"
#include "ui/Button.h"
#include "ui/SearchBar.h"

using namespace ui;
using texttest::Log;

namespace {

class BarRecorder : public SearchBarDelegate {
public:
    explicit BarRecorder(std::shared_ptr<Log> l) : log(std::move(l)) {}
    std::shared_ptr<Log> log;
    // Read at the moment of each callback, so a test can flip them between steps to have the bar
    // refused.
    bool allowBegin = true, allowEnd = true;

    bool searchBarShouldBeginEditing(SearchBar&) override {
        log->push_back("shouldBegin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(SearchBar&) override { log->push_back("didBegin"); }
    bool searchBarShouldEndEditing(SearchBar&) override {
        log->push_back("shouldEnd");
        return allowEnd;
    }
    void searchBarTextDidEndEditing(SearchBar&) override { log->push_back("didEnd"); }
    bool searchBarShouldChangeTextInRange(SearchBar&, TextRange r, const std::string& s) override {
        log->push_back("shouldChange(" + texttest::rangeText(r, s) + ")");
        // The request is logged before it is refused, so a refused "!" leaves a shouldChange entry
        // with no textDidChange after it.
        return s != "!";
    }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        log->push_back("textDidChange(" + text + ")");
    }
    void searchBarSearchButtonClicked(SearchBar&) override { log->push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { log->push_back("cancel"); }
};

class SearchBarTest : public ctltest::ViewTreeTest {
protected:
    // The base set-up comes first because root and screen are used here. The closing turn lets the
    // bar settle, so tests can read frames straight away.
    void SetUp() override {
        ViewTreeTest::SetUp();
        log = std::make_shared<Log>();
        bar = std::make_shared<SearchBar>(Rect(0, 0, 320, SearchBar::kHeight));
        bar->setPlaceholder("Forum Name");
        rec = std::make_shared<BarRecorder>(log);
        bar->setDelegate(rec);
        root->addSubview(bar);
        screen->runTurn();
    }
    std::shared_ptr<Log> log;
    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<BarRecorder> rec;
};

}  // namespace

TEST_F(SearchBarTest, CallbacksComeInThePlatformsOrder) {
    screen->tap(ctltest::centreOf(bar->searchField()));
    EXPECT_TRUE(bar->isEditing());
    screen->text("ab");
    screen->text("!");
    // The refused "!" left "ab" with the caret at 2, so Backspace asks to replace range (1,1) with
    // nothing, and "a" remains.
    screen->key(key::Backspace);
    screen->key(key::Return);
    ASSERT_TRUE(bar->resignFirstResponder());
    EXPECT_EQ(bar->text(), "a");
    EXPECT_EQ(*log, (Log{"shouldBegin", "didBegin", "shouldChange(0,0,\"ab\")", "textDidChange(ab)",
                         "shouldChange(2,0,\"!\")", "shouldChange(1,1,\"\")", "textDidChange(a)", "search",
                         "shouldEnd", "didEnd"}));
    // Return does not end the editing by itself.
    log->clear();
    ASSERT_TRUE(bar->becomeFirstResponder());
    screen->key(key::Return);
    EXPECT_TRUE(bar->isEditing());
    // Refusals.
    rec->allowEnd = false;
    EXPECT_FALSE(bar->resignFirstResponder());
    EXPECT_TRUE(bar->isEditing());
    rec->allowEnd = true;
    ASSERT_TRUE(bar->resignFirstResponder());
    rec->allowBegin = false;
    EXPECT_FALSE(bar->becomeFirstResponder());
}

TEST_F(SearchBarTest, ClearingReportsTheEmptyText) {
    ASSERT_TRUE(bar->becomeFirstResponder());
    screen->text("firmware");
    screen->runTurn();
    TextField& f = bar->searchField();
    ASSERT_TRUE(f.isClearButtonVisible());
    log->clear();
    Rect button = f.clearButtonRectForBounds(f.bounds());
    // The button's rectangle is in the field's own coordinates, while the tap needs a point on the
    // screen, hence the conversion.
    screen->tap(f.convertPointTo(Point(button.midX(), button.midY()), nullptr));
    EXPECT_EQ(bar->text(), "");
    // The exact match also shows that clearing asks no shouldChange and does not end the editing.
    EXPECT_EQ(*log, (Log{"textDidChange()"}));
    // The program's text reports nothing.
    log->clear();
    bar->setText("set");
    EXPECT_TRUE(log->empty());
}

TEST_F(SearchBarTest, CancelButtonShowsOnDemandAndAnswersTapsAndEscape) {
    // Measured before the cancel button takes its room, as the reference for both the narrowing
    // and the return to full width.
    double fullWidth = bar->searchField().frame().width();
    EXPECT_TRUE(bar->cancelButton().isHidden());
    // Escape without the button goes on up the chain.
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_FALSE(screen->key(key::Escape));
    bar->setShowsCancelButton(true);
    screen->runTurn();
    EXPECT_FALSE(bar->cancelButton().isHidden());
    EXPECT_LT(bar->searchField().frame().maxX(), bar->cancelButton().frame().x());
    EXPECT_LT(bar->searchField().frame().width(), fullWidth);
    // The bar is 320 wide, so a right edge at 312 leaves a margin of 8.
    EXPECT_NEAR(bar->cancelButton().frame().maxX(), 312, 0.5);
    log->clear();
    screen->tap(ctltest::centreOf(bar->cancelButton()));
    EXPECT_TRUE(screen->key(key::Escape));
    // One entry from the tap and one from Escape; no shouldEnd appears, so cancelling leaves it to
    // the delegate to end the editing.
    EXPECT_EQ(*log, (Log{"cancel", "cancel"}));
    bar->setShowsCancelButton(false, true);
    screen->advance(0.5);
    EXPECT_TRUE(bar->cancelButton().isHidden());
    EXPECT_NEAR(bar->searchField().frame().width(), fullWidth, 0.5);
}

TEST_F(SearchBarTest, TintColoursTheStripAndTheCancelInk) {
    bar->setShowsCancelButton(true);
    screen->runTurn();
    // Two points in from the left edge lies beside the field's white box, so the sample is the
    // strip's own colour.
    EXPECT_TRUE(uitest::near(pixel(2, 22), 0xC9C9CE, 6));
    bar->setTintColor(Color::hex(0x203050));
    screen->runTurn();
    EXPECT_TRUE(uitest::near(pixel(2, 22), 0x203050, 6));
    EXPECT_EQ(bar->cancelButton().currentTitleColor(), Color::white());
    // The field keeps its white box, the magnifier at its left end.
    Rect field = bar->searchField().frame();
    EXPECT_TRUE(uitest::near(pixel(field.maxX() - 20, field.midY()), 0xffffff, 6));
    gfx::Image img = screen->snapshot();
    // Antialiasing blurs the icon's thin lines, so it is enough that more than 6 pixels in this 18
    // by 20 box come near the grey.
    EXPECT_GT(ctltest::countNear(img, Rect(field.x() + 6, field.y() + 4, 18, 20), 0x8F8F8F, 40), 6);
    EXPECT_NE(bar->describe().find("placeholder=\"Forum Name\""), std::string::npos);
}
