// The step player of the scripted headless mode, on a small screen of its own.
#include <gtest/gtest.h>

#include "backend/Headless.h"
#include "core/Value.h"
#include "json/Json.h"
#include "shell/ScriptPlayer.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

// A script that does not parse marks the test failed with EXPECT, since gtest's ASSERT macros need
// a function returning void. An empty value is then returned so that the caller still has
// something to pass to the player.
core::Value steps(const char* text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : core::Value();
}

// The page under test. Its views sit at fixed places and hold the words the scripts look for, and
// its counters tell a test which handler ran and how often. The handlers capture the page or its
// counters directly, so they rely on the page outliving its controls.
class PlayerScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect(20, 60, 120, 40));
        button->setTitle("Press me");
        button->addAction(ui::TouchUpInside, [this] { ++presses; }, this);
        view()->addSubview(button);
        // Sits among the page's views but hidden, so a tap step for these words has to fail
        // instead of finding it.
        auto hidden = std::make_shared<ui::Label>("Hidden words", ui::Rect(20, 120, 200, 30));
        hidden->setHidden(true);
        view()->addSubview(hidden);
        // Kept as a member because the typing test gives it the focus itself and reads its text
        // back afterwards.
        field = std::make_shared<ui::TextField>(ui::Rect(20, 160, 200, 30));
        view()->addSubview(field);
        auto later = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect(20, 200, 120, 40));
        later->setTitle("Push");
        // The navigation controller is looked up when the button is tapped, not when the page
        // loads. The pushed page gets nothing but a title, so that title is what the scripts wait
        // for to see it come and go.
        later->addAction(ui::TouchUpInside, [this] {
            auto next = std::make_shared<ui::ViewController>();
            next->setTitle("Second");
            navigationController()->pushViewController(next, true);
        }, this);
        view()->addSubview(later);
        // A count beside a picture, named for a screen reader.
        auto badge = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect(160, 60, 40, 25));
        badge->setTitle("3");
        badge->setAccessibilityLabel("3 likes");
        badge->addAction(ui::TouchUpInside, [this] { ++badgeTaps; }, this);
        view()->addSubview(badge);
        // A text shown, and over it a view only named so.
        view()->addSubview(std::make_shared<ui::Label>("Album", ui::Rect(160, 200, 80, 30)));
        // Starts at x 240 where the label starts at x 160, so the left edge of a found rectangle
        // tells which of the two was matched.
        auto named = std::make_shared<ui::View>(ui::Rect(240, 200, 40, 30));
        named->setAccessibilityLabel("Album");
        view()->addSubview(named);
        // Picture buttons on the bar, showing no title.
        auto bar = [this](ui::BarButtonSystemItem item, int& count) {
            // Capturing count by reference binds to the page's own counter, not to the helper's
            // parameter, so the handler still works after the helper has returned.
            return ui::BarButtonItem::withSystemItem(item, [&count](ui::BarButtonItem&) { ++count; });
        };
        navigationItem().setRightBarButtonItems(
            {bar(ui::BarButtonSystemItem::Action, actionTaps), bar(ui::BarButtonSystemItem::Compose, composeTaps)});
    }
    // On a phone it stays upright unless told to turn.
    bool shouldAutorotateToInterfaceOrientation(int orientation) override {
        // With turns set every orientation is accepted; without it the base class decides, and in
        // these tests that refuses landscape on the phone size.
        return turns || ui::ViewController::shouldAutorotateToInterfaceOrientation(orientation);
    }
    int presses = 0;
    int badgeTaps = 0;
    int actionTaps = 0;
    int composeTaps = 0;
    // May be changed by a test after the page is shown, as it is read again at each question about
    // turning.
    bool turns = false;
    std::shared_ptr<ui::TextField> field;
};

// Puts the page in a navigation controller under the first of two tabs, in a headless window, with
// a player working on that window. Tests drive it through scripts and read the result from the
// page, the tabs or the window's dump.
class ScriptPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_unique<backend::HeadlessScreen>();
        page = std::make_shared<PlayerScreen>();
        page->setTitle("First");
        page->tabBarItem().setTitle("One");
        auto nav = std::make_shared<ui::NavigationController>(page);
        // The tab bar controller holds the navigation controller, not the page, so the page's item
        // is handed up for the first tab to read "One".
        nav->setTabBarItem(page->tabBarItemPtr());
        auto other = std::make_shared<ui::ViewController>();
        other->setTitle("Other page");
        // The tab's title differs from the page's title, so a step tapping "Two" can only mean the
        // tab.
        other->tabBarItem().setTitle("Two");
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({nav, other});
        ui::setRootViewController(screen->window(), tabs);
        // Runs the manual clock on a little after the root is set, before any script looks at the
        // window.
        screen->advance(0.1);
        player = std::make_unique<shell::ScriptPlayer>(*screen, out.path() + "/snaps");
    }
    // Lets go in the reverse order of SetUp: the player, which was made on the screen, goes first
    // and the screen last.
    void TearDown() override {
        player.reset();
        tabs.reset();
        page.reset();
        screen.reset();
    }

    // Declared first and therefore destroyed last, so the folder object outlasts the player that
    // writes below it.
    testsupport::TempDir out;
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<PlayerScreen> page;
    std::shared_ptr<ui::TabBarController> tabs;
    std::unique_ptr<shell::ScriptPlayer> player;
};

TEST_F(ScriptPlayerTest, TapsTheViewShowingATextAndTabItemsByTitle) {
    // One single tap and one with count 2 add up to three presses.
    ASSERT_TRUE(player->play(steps(R"([{"tap": "Press me"}, {"tap": "Press me", "count": 2}])")).ok());
    EXPECT_EQ(page->presses, 3);  // each tap of a double tap is a touch-up inside
    ASSERT_TRUE(player->play(steps(R"([{"tap": "Two"}])")).ok());
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

// A view that shows no text is found by its screen reader's name, but a view
// showing the text comes first.
TEST_F(ScriptPlayerTest, ViewsShowingNoTextAreFoundByTheirSpokenName) {
    // The badge shows "3", so both steps have to match "3 likes" through its accessibility label.
    ASSERT_TRUE(player->play(steps(R"([{"wait": "3 likes"}, {"tap": "3 likes"}])")).ok());
    EXPECT_EQ(page->badgeTaps, 1);
    const std::optional<gfx::Rect> album = shell::findTextOnScreen(screen->window(), "Album");
    ASSERT_TRUE(album.has_value());
    // 160 is the left edge of the label showing the word; 240 would mean the view merely named so
    // had won.
    EXPECT_EQ(album->minX(), 160);
}

// A bar's picture button is named after what its picture stands for, so a
// step finds it wherever the bar puts it on the window's width.
TEST_F(ScriptPlayerTest, PictureButtonsOnABarAreTappedByTheirName) {
    // The same script runs at a phone's width and at a wide window's, where the bar's buttons lie
    // at other places.
    for (const char* resize : {"[320, 480]", "[1100, 800]"}) {
        SCOPED_TRACE(resize);
        // Both passes use the same page, so the counters start again from zero.
        page->actionTaps = page->composeTaps = 0;
        ASSERT_TRUE(player->play(steps((std::string(R"([{"resize": )") + resize +
                                        R"(}, {"tap": "Action"}, {"tap": "Compose"}, {"tap": "Compose"}])").c_str()))
                        .ok())
            << screen->window().dumpTree();
        EXPECT_EQ(page->actionTaps, 1);
        // The two buttons are tapped a different number of times, so a mix-up between them would
        // show in the counts.
        EXPECT_EQ(page->composeTaps, 2);
    }
}

// A switch goes by the name of its row; the label beside it, showing the
// same words, is not what the step taps.
TEST_F(ScriptPlayerTest, ASwitchIsTappedByItsNameBesideTheLabelShowingIt) {
    // Switch and label answer to the same word. A plain tap would prefer the label, because shown
    // text comes before a spoken name, which is why the switch step looks among switches.
    auto sw = std::make_shared<ui::Switch>(ui::Rect(200, 250, 100, 22));
    sw->setAccessibilityLabel("Sound");
    page->view()->addSubview(sw);
    page->view()->addSubview(std::make_shared<ui::Label>("Sound", ui::Rect(20, 250, 100, 30)));
    ASSERT_TRUE(player->play(steps(R"([{"switch": "Sound"}])")).ok());
    EXPECT_TRUE(sw->isOn());
    const std::string dump = screen->window().dumpTree();
    // The search text stops after the position, so the test does not depend on the size the switch
    // reports.
    const size_t at = dump.find("Switch (200,250,");
    ASSERT_NE(at, std::string::npos) << dump;
    // Cuts out the switch's own line, so that " on" elsewhere in the dump cannot satisfy the
    // check. Should no newline follow, substr simply stops at the end of the dump.
    const std::string line = dump.substr(at, dump.find('\n', at) - at);
    EXPECT_NE(line.find(" on"), std::string::npos) << line;
    // The step flips the switch and does not set a given state, so the same step a second time
    // turns it off.
    ASSERT_TRUE(player->play(steps(R"([{"switch": "Sound"}])")).ok());
    EXPECT_FALSE(sw->isOn());
    // "Press me" is visible, but on a button, so the step refuses it and does not fall back to a
    // tap.
    auto notASwitch = player->play(steps(R"([{"switch": "Press me"}])"));
    ASSERT_FALSE(notASwitch.ok());
    EXPECT_EQ(notASwitch.error().message, "step 1 (switch \"Press me\"): no visible switch is named \"Press me\"");
}

// A comment step does nothing but still counts, so the failing tap is reported as step 2. The
// lookup function itself reports a missing text as an empty optional.
TEST_F(ScriptPlayerTest, HiddenTextsAndMissingTextsFailNamingTheStep) {
    auto played = player->play(steps(R"([{"comment": "x"}, {"tap": "Hidden words"}])"));
    ASSERT_FALSE(played.ok());
    EXPECT_EQ(played.error().message, "step 2 (tap \"Hidden words\"): no visible view shows \"Hidden words\"");
    EXPECT_FALSE(shell::findTextOnScreen(screen->window(), "Nowhere").has_value());
}

TEST_F(ScriptPlayerTest, TypesIntoTheFocusedFieldAndPressesKeys) {
    // No field has the focus yet, so typing fails the script instead of being dropped silently.
    auto noFocus = player->play(steps(R"([{"type": "abc"}])"));
    EXPECT_FALSE(noFocus.ok());
    ASSERT_TRUE(page->field->becomeFirstResponder());
    // Traced through: "hello" loses its last letter and becomes "hell", Ctrl+A selects that, and
    // "new" takes its place.
    ASSERT_TRUE(player->play(steps(R"([{"type": "hello"}, {"key": "Backspace"}, {"key": "ctrl+a"},
                                       {"type": "new"}])")).ok());
    EXPECT_EQ(page->field->text(), "new");  // Ctrl+A selected "hell", typing replaced it
}

// Plays a table of scripts that must be refused and compares the whole message, so a change of
// wording in the player has to be made here too.
TEST_F(ScriptPlayerTest, BadStepsAreRefusedWithAReason) {
    struct Case {
        const char* script;
        // The full text expected: the step's number counted from 1, the action with its argument
        // written back as compact JSON, then the reason. Numbers are reformatted on the way, so
        // 1e30 reads 1e+30, and a step that is no object is shown as "?".
        const char* message;
    } cases[] = {
        {R"([{"fly": 1}])", "step 1 (fly 1): unknown action \"fly\""},
        {R"([{"key": "ctrl+nokey"}])", "step 1 (key \"ctrl+nokey\"): unknown key \"nokey\""},
        {R"([{"key": "hyper+a"}])", "step 1 (key \"hyper+a\"): unknown modifier \"hyper\""},
        {R"([{"tap": [1]}])", "step 1 (tap [1]): a point is a list of two numbers"},
        {R"([{"drag": [[1, 2]]}])", "step 1 (drag [[1,2]]): drag takes a text or a list of two or more points"},
        {R"([{"drag": "Press me"}])",
         "step 1 (drag \"Press me\"): a drag from a text goes \"by\" an offset [dx, dy] or a list of them"},
        {R"([{"drag": "Press me", "by": [[0, 10], [5]]}])",
         "step 1 (drag \"Press me\"): a drag from a text goes \"by\" an offset [dx, dy] or a list of them"},
        {R"([{"drag": [[1, 2], [3, 4]], "by": [0, 10]}])",
         "step 1 (drag [[1,2],[3,4]]): \"by\" and \"in\" go with a drag from a text"},
        // A row is named by a text it shows; a point has no row.
        {R"([{"tap": [10, 10], "in": "Press me"}])", "step 1 (tap [10,10]): \"in\" names the row of a text, not of a point"},
        {R"([{"tap": "Press me", "in": 3}])", "step 1 (tap \"Press me\"): \"in\" takes a text"},
        {R"([{"tap": "Press me", "in": "Nowhere"}])", "step 1 (tap \"Press me\"): no visible view shows \"Nowhere\""},
        {R"([{"tap": "Press me", "in": "Push"}])", "step 1 (tap \"Press me\"): \"Push\" is in no row"},
        {R"([{"snap": "../up"}])", "step 1 (snap \"../up\"): a snapshot name is a plain file name"},
        {R"([{"answer": 0}])", "step 1 (answer 0): no alert or sheet is up"},
        {R"([42])", "step 1 (?): a step is an object naming an action"},
        // Times a run would never finish with (the manual clock steps through
        // every timer due on the way; a wait runs in real time).
        {R"([{"comment": "first"}, {"advance": 1e30}])", "step 2 (advance 1e+30): advance takes from 0 to 86400 seconds"},
        {R"([{"advance": 86401}])", "step 1 (advance 86401): advance takes from 0 to 86400 seconds"},
        {R"([{"advance": -1}])", "step 1 (advance -1): advance takes from 0 to 86400 seconds"},
        {R"([{"advance": "soon"}])", "step 1 (advance \"soon\"): advance takes from 0 to 86400 seconds"},
        {R"([{"background": 1e300}])", "step 1 (background 1e+300): background takes from 0 to 86400 seconds"},
        {R"([{"long_press": [10, 10], "seconds": 1e9}])",
         "step 1 (long_press [10,10]): a long press lasts from 0 to 60 seconds"},
        {R"([{"long_press": [10, 10], "seconds": -2}])",
         "step 1 (long_press [10,10]): a long press lasts from 0 to 60 seconds"},
        {R"([{"drag": [[10, 10], [20, 20]], "duration": 1e12}])",
         "step 1 (drag [[10,10],[20,20]]): a drag lasts from above 0 to 60 seconds"},
        {R"([{"drag": [[10, 10], [20, 20]], "duration": 0}])",
         "step 1 (drag [[10,10],[20,20]]): a drag lasts from above 0 to 60 seconds"},
        {R"([{"wait": "Never", "timeout": 1e300}])", "step 1 (wait \"Never\"): a wait's timeout is from 0 to 600 seconds"},
        {R"([{"wait_gone": "Never", "timeout": 601}])",
         "step 1 (wait_gone \"Never\"): a wait's timeout is from 0 to 600 seconds"},
        // Sizes no desktop window takes.
        {R"([{"resize": [100, 480]}])", "step 1 (resize [100,480]): resize takes a width and a height from 160 to 8192 points"},
        {R"([{"resize": [320, 9000]}])", "step 1 (resize [320,9000]): resize takes a width and a height from 160 to 8192 points"},
        {R"([{"resize": "big"}])", "step 1 (resize \"big\"): resize takes a width and a height from 160 to 8192 points"},
        {R"([{"resize": [320]}])", "step 1 (resize [320]): resize takes a width and a height from 160 to 8192 points"},
        {R"([{"right_click": "Nowhere"}])", "step 1 (right_click \"Nowhere\"): no visible view shows \"Nowhere\""},
        {R"([{"rotate": "sideways"}])", "step 1 (rotate \"sideways\"): rotate takes \"landscape\" or \"portrait\""},
        {R"([{"rotate": 3}])", "step 1 (rotate 3): rotate takes \"landscape\" or \"portrait\""},
        // Wheel turns no mouse gives in one step.
        {R"([{"wheel": [10, 10], "notches": 101}])", "step 1 (wheel [10,10]): wheel takes from -100 to 100 notches, not 0"},
        {R"([{"wheel": [10, 10], "notches": 0}])", "step 1 (wheel [10,10]): wheel takes from -100 to 100 notches, not 0"},
        {R"([{"wheel": [10, 10], "notches": "many"}])",
         "step 1 (wheel [10,10]): wheel takes from -100 to 100 notches, not 0"},
        // The shown screen stays upright.
        {R"([{"comment": "x"}, {"rotate": "landscape"}])",
         "step 2 (rotate \"landscape\"): the shown screen does not turn to landscape"},
    };
    for (const auto& c : cases) {
        auto played = player->play(steps(c.script));
        // ASSERT, because there is no error to read if the script played. A mere difference in the
        // message below lets the remaining cases run.
        ASSERT_FALSE(played.ok()) << c.script;
        EXPECT_EQ(played.error().message, c.message);
    }
    // A script that is not a list is refused as a whole; there is no step to name, so just the
    // failure is checked.
    EXPECT_FALSE(player->play(core::Value("not a list")).ok());
}

// The longest times a step may ask for still play (larger ones are refused
// among the bad steps above).
TEST_F(ScriptPlayerTest, TheLongestAllowedTimesPlay) {
    // Takes the limits themselves: 0 seconds for the press and the background, 60 for the drag,
    // 600 for the timeout. "Never" is not on the screen, so waiting for it to go ends at once and
    // the long timeout costs no real time.
    EXPECT_TRUE(player->play(steps(R"([{"long_press": [10, 10], "seconds": 0}, {"background": 0},
                                       {"drag": [[10, 10], [20, 20]], "duration": 60},
                                       {"wait_gone": "Never", "timeout": 600}])"))
                    .ok());
}

TEST_F(ScriptPlayerTest, AnswersTheTopAlertByTitleAndGoesBack) {
    // No button has index -1, so this value left in place would mean that the handler did not run.
    int answered = -1;
    auto alert = std::make_shared<ui::AlertView>("Question", "Really?", "No", std::vector<std::string>{"Yes"});
    alert->setClickedHandler([&answered](ui::AlertView&, int index) { answered = index; });
    alert->show();
    screen->advance(0.5);
    // A refused answer must leave the alert up, because the next script answers the same alert.
    auto wrong = player->play(steps(R"([{"answer": "Maybe"}])"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "step 1 (answer \"Maybe\"): the alert has no button \"Maybe\"");
    ASSERT_TRUE(player->play(steps(R"([{"answer": "Yes"}])")).ok());
    // "No" is the cancel button and "Yes" the first of the others, which the handler receives as
    // index 1.
    EXPECT_EQ(answered, 1);

    // The first page is the bottom of its navigation stack, so there is nowhere to go back to
    // until "Push" has been tapped.
    auto noBack = player->play(steps(R"([{"back": true}])"));
    EXPECT_FALSE(noBack.ok());
    ASSERT_TRUE(player->play(steps(R"([{"tap": "Push"}, {"wait": "Second", "timeout": 2}, {"back": true},
                                       {"wait_gone": "Second", "timeout": 2}])"))
                    .ok());
}

TEST_F(ScriptPlayerTest, ResizesTheScreenAndPressesTheDesktopKeys) {
    // A window this large changes the device kind as well as the size, and wider than high it
    // reports orientation 3, the same value the rotate test sees for landscape.
    ASSERT_TRUE(player->play(steps(R"([{"resize": [1100, 800]}])")).ok());
    EXPECT_EQ(screen->window().deviceKind(), ui::DeviceKind::Tablet);
    EXPECT_EQ(screen->window().orientation(), 3);
    EXPECT_EQ(screen->hostPixels(), gfx::Size(1100, 800));
    // Back at phone size, alt+Left is proven by the pushed title going away. For F5, PageDown,
    // shift+Space and the right click the test checks that the player accepts them, not what they
    // do.
    ASSERT_TRUE(player->play(steps(R"([{"resize": [320, 480]}, {"tap": "Push"}, {"wait": "Second", "timeout": 2},
                                       {"key": "alt+Left"}, {"wait_gone": "Second", "timeout": 2},
                                       {"key": "F5"}, {"key": "PageDown"}, {"key": "shift+Space"},
                                       {"right_click": "Press me"}])"))
                    .ok());
    EXPECT_EQ(screen->window().deviceKind(), ui::DeviceKind::Phone);
}

// Covers the turn to landscape and back, for a page that allows it; the refusal is among the bad
// steps above.
TEST_F(ScriptPlayerTest, RotatesWhenTheShownScreenTurns) {
    page->turns = true;
    ASSERT_TRUE(player->play(steps(R"([{"rotate": "landscape"}, {"snap": "wide"}])")).ok());
    EXPECT_EQ(screen->window().orientation(), 3);
    // The phone's 320 by 480 with its sides swapped.
    EXPECT_EQ(screen->window().bounds().size, gfx::Size(480, 320));
    // The screen was laid out for the new side before the next step looked.
    std::string tree;
    // Each snapshot writes a picture and a text, so the view tree is picked out by its ending. The
    // size check comes first because subtracting 4 from a shorter length would wrap around.
    for (const auto& path : player->written())
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) tree = testsupport::readFile(path);
    EXPECT_NE(tree.find("\"Press me\""), std::string::npos) << tree;
    EXPECT_EQ(page->view()->bounds().width(), 480) << tree;
    // The second step asks for the orientation the screen already has, which has to succeed and
    // change nothing.
    ASSERT_TRUE(player->play(steps(R"([{"rotate": "portrait"}, {"rotate": "portrait"}])")).ok());
    EXPECT_EQ(screen->window().orientation(), 1);
    EXPECT_EQ(page->view()->bounds().width(), 320);
}

TEST_F(ScriptPlayerTest, ClosingTheProgramEndsTheRunWithANote) {
    // Records the calls in the order they arrive, so the test can require the background call to
    // come before the termination.
    struct Closing : ui::ApplicationDelegate {
        std::vector<std::string> calls;
        void didEnterBackground(ui::Application&) override { calls.push_back("background"); }
        void willTerminate(ui::Application&) override { calls.push_back("terminate"); }
    };
    auto delegate = std::make_shared<Closing>();
    screen->launch(delegate);
    std::vector<std::string> notes;
    player->setNoteSink([&](const std::string& n) { notes.push_back(n); });
    // Ctrl+W closes the program in the middle of the script. That ends the run early but is no
    // failure: play still returns ok, and the press count stays at 1 because the third step is
    // left out.
    ASSERT_TRUE(player->play(steps(R"([{"tap": "Press me"}, {"key": "ctrl+w"}, {"tap": "Press me"}])")).ok());
    EXPECT_EQ(page->presses, 1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"background", "terminate"}));
    // Three steps with the closing at the second leave one, which the note reports so that a
    // shortened run does not go unnoticed.
    EXPECT_EQ(notes, (std::vector<std::string>{"the program was closed at step 2; 1 later step was not played"}));
}

TEST_F(ScriptPlayerTest, WaitingEndsWhenTheTextShowsOrTimesOut) {
    auto label = std::make_shared<ui::Label>("Arrived", ui::Rect(20, 300, 200, 30));
    label->setHidden(true);
    page->view()->addSubview(label);
    // The timer's callback holds the label weakly, so it neither keeps the label alive nor touches
    // it once it is gone.
    std::weak_ptr<ui::Label> weak = label;
    auto timer = core::MainQueue::shared().after(
        1.0, [weak] {
            if (auto l = weak.lock()) l->setHidden(false);
        },
        label.get());
    // The label shows after one second, well inside the five allowed.
    ASSERT_TRUE(player->play(steps(R"([{"wait": "Arrived", "timeout": 5}])")).ok());
    // Kept short because a wait that fails uses up its whole timeout in real time.
    auto timedOut = player->play(steps(R"([{"wait": "Never", "timeout": 0.2}])"));
    ASSERT_FALSE(timedOut.ok());
    // The error names the step and shows what the screen held instead.
    const std::string& message = timedOut.error().message;
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test for a prefix; what follows it is the screen's contents.
    EXPECT_EQ(message.rfind("step 1 (wait \"Never\"): not shown after 0.2 s; the screen showed:\n", 0), 0u) << message;
    // The label shown by the first wait is still there, so the listing of the screen has to
    // contain it.
    EXPECT_NE(message.find("\"Arrived\""), std::string::npos) << message;
}

TEST_F(ScriptPlayerTest, SnapshotsAreNumberedPicturesAndViewTrees) {
    std::vector<std::string> notes;
    player->setNoteSink([&notes](const std::string& n) { notes.push_back(n); });
    // The numbers count snapshots, not steps: the second snapshot is step 4 but its files begin
    // with 02. Each one yields a .png followed by a .txt, four files in all, so index 3 is the
    // second tree.
    ASSERT_TRUE(player->play(steps(R"([{"snap": "first"}, {"deliver": {"aps": {}}}, {"tap": "Two"}, {"snap": "second"}])")).ok());
    const std::string dir = out.path() + "/snaps/";
    ASSERT_EQ(player->written().size(), 4u);
    EXPECT_EQ(player->written()[0], dir + "01-first.png");
    EXPECT_EQ(player->written()[3], dir + "02-second.txt");
    // A PNG file starts with a byte that is not text, followed by these three letters, so the
    // comparison begins at the second byte.
    EXPECT_EQ(testsupport::readFile(dir + "01-first.png").substr(1, 3), "PNG");
    const std::string tree = testsupport::readFile(dir + "02-second.txt");
    EXPECT_NE(tree.find("TabBar (0,411,320,49) selected=\"Two\""), std::string::npos) << tree;
    EXPECT_EQ(tree.rfind("Window (0,0,320,480)", 0), 0u) << tree;
    // This fixture launches no delegate, so the deliver step has nobody to hand its message to. It
    // leaves a note and lets the script go on to the second snapshot.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("delegate is not running"), std::string::npos);
}

}  // namespace

namespace {

// A list of 200 rows of text filling the screen.
class WheelList : public ui::ViewController, public ui::TableViewDataSource {
public:
    void viewDidLoad() override {
        table = std::make_shared<ui::TableView>(view()->bounds());
        // Lets the table follow the view when a script resizes the window.
        table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        // shared_from_this gives a pointer to the controller, which is cast across to the data
        // source interface. The list must therefore already be owned by a shared_ptr when its view
        // loads, as make_shared in the tests ensures.
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        view()->addSubview(table);
    }
    // Read whenever a cell is filled, so a test has to set it before the list is shown.
    bool details = false;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 200; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t,
                                                                      const ui::IndexPath& p) override {
        // A reused cell still carries the text of its former row, so the text is set below for new
        // and reused cells alike.
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
        // Rows of plain text in the labels' own font.
        cell->textLabel().setFont(ui::Label().font());
        // Rows are named from 0, so "Row 0" is the top one and "Row 6" the seventh.
        cell->textLabel().setText("Row " + std::to_string(p.row));
        if (details) cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
        return cell;
    }
    std::shared_ptr<ui::TableView> table;
};

// Which row's detail button was tapped.
class DetailTaps : public ui::TableViewDelegate {
public:
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        rows.push_back(p.row);
    }
    // In the order of the taps, which the test compares as well as the numbers.
    std::vector<int> rows;
};

// The list's scrolled distance as its line in the window's dump shows it.
double shownOffset(const std::string& dump) {
    const size_t at = dump.find("offset=(0,");
    // Skips the ten characters of the search text, and stod then reads up to the first character
    // that is no part of a number. A dump without such a line gives -1, which no test mistakes for
    // the top of the list.
    return at == std::string::npos ? -1 : std::stod(dump.substr(at + 10));
}

}  // namespace

// A notch of the mouse wheel moves a list by three lines of its text, as
// desktop programs scroll: three notches nine lines, not about one row.
TEST_F(ScriptPlayerTest, WheelNotchesScrollAListThreeLinesOfTextEach) {
    auto list = std::make_shared<WheelList>();
    page->navigationController()->pushViewController(list, false);
    screen->advance(0.5);
    // The distances below are measured from the top, so the test stops here if the list does not
    // start there.
    ASSERT_EQ(shownOffset(screen->window().dumpTree()), 0) << screen->window().dumpTree();
    // Taken from a cell actually shown, so the expected distance follows the font in use and is
    // not a fixed number of points.
    const double line = list->table->cellForRowAtIndexPath(ui::IndexPath(0, 0))->textLabel().font().lineHeight();

    // Positive notches go down the list: 3 notches of 3 lines make 9 lines. The advance gives the
    // movement time to finish before the offset is read.
    ASSERT_TRUE(player->play(steps(R"([{"wheel": [160, 240], "notches": 3}, {"advance": 1}])")).ok());
    const std::string down = screen->window().dumpTree();
    EXPECT_NEAR(shownOffset(down), 9 * line, 0.5) << down;
    // The rows a user sees moved with it: the first one is out of sight.
    EXPECT_EQ(shell::findTextOnScreen(screen->window(), "Row 0"), std::nullopt) << down;

    ASSERT_TRUE(player->play(steps(R"([{"wheel": [160, 240], "notches": -1}, {"advance": 1}])")).ok());
    // One notch back takes 3 lines off the 9, leaving 6.
    EXPECT_NEAR(shownOffset(screen->window().dumpTree()), 6 * line, 0.5) << screen->window().dumpTree();
}

// A row's own button, drawn and showing no text, is found by its spoken name
// within the row that shows a text: the same step taps the same row's button
// on a phone and on a wide window.
TEST_F(ScriptPlayerTest, AButtonIsTappedByNameWithinTheRowShowingAText) {
    auto list = std::make_shared<WheelList>();
    // Set before the push, so that the first cells already get their detail button.
    list->details = true;
    page->navigationController()->pushViewController(list, false);
    auto taps = std::make_shared<DetailTaps>();
    // The table is made when the list's view loads, so the delegate can be set after the push but
    // not before it.
    list->table->setDelegate(taps);
    for (const char* size : {"[320, 480]", "[1280, 800]"}) {
        SCOPED_TRACE(size);
        // One recorder serves both window sizes, so the taps of the first pass are removed.
        taps->rows.clear();
        ASSERT_TRUE(player->play(steps((std::string(R"([{"resize": )") + size +
                                        R"(}, {"tap": "More Info", "in": "Row 3"}, {"tap": "More Info", "in": "Row 1"}])")
                                           .c_str()))
                        .ok())
            << screen->window().dumpTree();
        // Row 3 is tapped before row 1, so a step that took the first "More Info" on the screen,
        // whatever the row, would fail here.
        EXPECT_EQ(taps->rows, (std::vector<int>{3, 1}));
    }
    // The row exists but holds nothing of that name, and the message names both, unlike the one
    // for a row that cannot be found.
    auto missing = player->play(steps(R"([{"tap": "Reorder", "in": "Row 2"}])"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message,
              "step 1 (tap \"Reorder\"): no visible view shows \"Reorder\" in the row of \"Row 2\"");
}

// A drag from the view showing a text, by offsets from where it starts (the
// last one repeated: held there): the list follows the finger, the rows a
// user sees move with it.
TEST_F(ScriptPlayerTest, ADragStartsAtTheViewShowingATextAndGoesByOffsets) {
    auto list = std::make_shared<WheelList>();
    page->navigationController()->pushViewController(list, false);
    screen->advance(0.5);
    const double row = list->table->rowHeight();
    // The offsets count from the starting point, not from one another, so the finger ends 200
    // points up. Repeating the last one holds it there before it lets go.
    ASSERT_TRUE(player->play(steps(R"([{"drag": "Row 6", "by": [[0, -100], [0, -200], [0, -200]], "duration": 1},
                                       {"advance": 1}])"))
                    .ok());
    const std::string dump = screen->window().dumpTree();
    // The list went up with the finger (and glided on a little after it).
    EXPECT_GT(shownOffset(dump), 200 - row) << dump;
    // Offsets added to one another would make 100 + 200 + 200 = 500 points, beyond this limit,
    // which still leaves room for the glide.
    EXPECT_LT(shownOffset(dump), 400) << dump;
    EXPECT_EQ(shell::findTextOnScreen(screen->window(), "Row 1"), std::nullopt) << dump;
    // The row under the finger travels with it and stays in sight, while rows near the top have
    // left.
    EXPECT_TRUE(shell::findTextOnScreen(screen->window(), "Row 6").has_value()) << dump;
}

// The status strip, drawn over the window's views, is tapped by its name: the
// one list on the screen goes back to its top.
TEST_F(ScriptPlayerTest, TheStatusStripIsTappedByItsName) {
    auto list = std::make_shared<WheelList>();
    page->navigationController()->pushViewController(list, false);
    // The wheel step accepts a text in place of a point, here a row of the list it is to scroll.
    ASSERT_TRUE(player->play(steps(R"([{"wheel": "Row 2", "notches": 5}, {"advance": 1}])")).ok());
    // Without this the check for offset 0 further down would also pass on a list that had not
    // moved at all.
    ASSERT_GT(shownOffset(screen->window().dumpTree()), 0) << screen->window().dumpTree();
    ASSERT_TRUE(player->play(steps(R"([{"tap": "Status Bar"}, {"advance": 1}])")).ok());
    const std::string dump = screen->window().dumpTree();
    EXPECT_EQ(shownOffset(dump), 0) << dump;
    EXPECT_TRUE(shell::findTextOnScreen(screen->window(), "Row 0").has_value()) << dump;
}
