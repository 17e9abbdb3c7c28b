// Views describing themselves, and dumps of whole trees compared with
// expected files (tests/platform/ui/expected; ZB_REBASELINE=1 rewrites them).
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ProgressView.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

using namespace ui;

namespace {

constexpr const char* kExpected = "tests/platform/ui/expected/";

class DescribeTest : public ctltest::ViewTreeTest {};

// A view that walks only its first subview.
class FirstOnly : public View {
public:
    using View::View;
    // The pointers in out are borrowed: the subviews stay owned by this view. The empty check
    // comes first because front() on an empty list is undefined.
    void describeSubviews(std::vector<const View*>& out) const override {
        if (!subviews().empty()) out.push_back(subviews().front().get());
    }
};

}  // namespace

TEST(DescribeText, QuotesEscapesAndCuts) {
    // The \x07 literal is kept apart from "del" because a hex escape takes in every hex digit that
    // follows, so d and e would become part of it. The lone byte 0xFF is not valid UTF-8 and comes
    // out as U+FFFD, the bytes EF BF BD. The limit is 80 characters: 80 x stay whole, while 81 y
    // keep 80 and gain an ellipsis inside the closing quote.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a \"quoted\" \\ word", "\"a \\\"quoted\\\" \\\\ word\""},
        {"two\nlines\tand\rmore", "\"two\\nlines\\tand\\rmore\""},
        {std::string("bell\x07") + "del\x7f", "\"bell\\x07del\\x7f\""},
        {"Zürich — 東京", "\"Zürich — 東京\""},
        {std::string(80, 'x'), "\"" + std::string(80, 'x') + "\""},
        {std::string(81, 'y'), "\"" + std::string(80, 'y') + "…\""},
        // Cut by characters, not bytes: 90 two-byte letters keep 80 whole ones.
        {[] { std::string s; for (int i = 0; i < 90; ++i) s += "é"; return s; }(),
         [] { std::string s = "\""; for (int i = 0; i < 80; ++i) s += "é"; return s + "…\""; }()},
        {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(describeQuoted(text), expected);
    }
    EXPECT_EQ(describeNumber(12), "12");
    EXPECT_EQ(describeNumber(12.5), "12.5");
    // Two decimals at most, with trailing zeros dropped: 0.333... gives 0.33, and 12.5 above stays
    // 12.5 rather than 12.50.
    EXPECT_EQ(describeNumber(1.0 / 3), "0.33");
    // Rounding -0.001 to two decimals gives minus zero, which has to print without its sign.
    EXPECT_EQ(describeNumber(-0.001), "0");
}

TEST_F(DescribeTest, OneLinePerViewWithItsState) {
    auto plain = std::make_shared<View>(Rect(10, 20.5, 100, 50));
    EXPECT_EQ(plain->describe(), "View (10,20.5,100,50)");
    // State words appear once they differ from the defaults: the same view printed neither word in
    // the line before.
    plain->setHidden(true);
    plain->setAlpha(0.5);
    EXPECT_EQ(plain->describe(), "View (10,20.5,100,50) hidden alpha=0.5");

    auto label = std::make_shared<Label>("Hello \"you\"", Rect(0, 0, 80, 20));
    label->setHighlighted(true);
    label->setEnabled(false);
    EXPECT_EQ(label->describe(), "Label (0,0,80,20) \"Hello \\\"you\\\"\" highlighted disabled");

    auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect(5, 5, 100, 44));
    button->setTitle("Post");
    // This title belongs to the selected state alone. The button is then both selected and
    // disabled, and the selected title is still the one expected.
    button->setTitle("Posting", StateSelected);
    button->setSelected(true);
    button->setEnabled(false);
    EXPECT_EQ(button->describe(), "Button (5,5,100,44) \"Posting\" selected disabled");
    // The title label and image view are said on the button's line.
    root->addSubview(button);
    // The dump ends each line with a newline, which describe() leaves off.
    EXPECT_EQ(dumpViewTree(*button), "Button (5,5,100,44) \"Posting\" selected disabled\n");

    auto toggle = std::make_shared<Switch>(Rect(0, 0, 79, 27));
    // The leading space makes the search match a separate word, and searching instead of comparing
    // leaves the rest of the line free to change.
    EXPECT_NE(toggle->describe().find(" off"), std::string::npos);
    toggle->setOn(true);
    EXPECT_NE(toggle->describe().find(" on"), std::string::npos);

    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B"}, Rect(0, 0, 100, 30));
    // Indexes count from zero, so 1 is segment "B".
    segments->setSelectedSegmentIndex(1);
    EXPECT_NE(segments->describe().find(" selected=1"), std::string::npos);

    auto slider = std::make_shared<Slider>(Rect(0, 0, 100, 23));
    slider->setValue(0.25);
    EXPECT_NE(slider->describe().find(" value=0.25"), std::string::npos);

    auto progress = std::make_shared<ProgressView>();
    progress->setProgress(0.75);
    EXPECT_NE(progress->describe().find(" value=0.75"), std::string::npos);

    auto image = std::make_shared<ImageView>();
    EXPECT_EQ(image->describe().find("image="), std::string::npos);
    image->setImage(gfx::Image::filled(4, 4, Color::white()));  // not loaded by name: no name
    EXPECT_EQ(image->describe().find("image="), std::string::npos);

    root->addSubview(label);
    label->setUserInteractionEnabled(true);
    EXPECT_EQ(plain->describe().find("first-responder"), std::string::npos);
}

TEST_F(DescribeTest, TheDumpFollowsDescribeSubviews) {
    auto box = std::make_shared<FirstOnly>(Rect(0, 0, 200, 100));
    auto shown = std::make_shared<Label>("shown", Rect(0, 0, 50, 20));
    // A grandchild of box, so the expected text also covers the indent of two spaces for each
    // level.
    shown->addSubview(std::make_shared<View>(Rect(1, 2, 3, 4)));
    box->addSubview(shown);
    // This label is a real subview of box. Its absence from the dump shows that the walk asks
    // describeSubviews() and does not read subviews() itself.
    box->addSubview(std::make_shared<Label>("skipped", Rect(0, 20, 50, 20)));
    EXPECT_EQ(dumpViewTree(*box),
              "FirstOnly (0,0,200,100)\n"
              "  Label (0,0,50,20) \"shown\"\n"
              "    View (1,2,3,4)\n");
}

TEST_F(DescribeTest, WindowDumpEndsWithTheStatusStrip) {
    std::string dump = window().dumpTree();
    // rfind with start position 0 can match at the very beginning only, so this is a prefix test.
    EXPECT_EQ(dump.rfind("Window (0,0,320,480)\n", 0), 0u);
    // The newline and two spaces pin the strip to a line of its own, one level below the window.
    // With y -20 and height 20 it ends exactly at the window's top edge.
    EXPECT_NE(dump.find("\n  StatusBar (0,-20,320,20) hidden\n"), std::string::npos) << dump;
}

// ---- whole screens against expected files

class ScreenDumpTest : public ctltest::CtlTest {
protected:
    void TearDown() override {
        // The controller leaves the window while the base fixture is still set up; the base
        // TearDown has to come last.
        setRootViewController(window(), nullptr);
        CtlTest::TearDown();
    }
    // Each test gets a new fixture object and so a fresh log, shared by the recorders it creates.
    std::shared_ptr<ctltest::Log> log = std::make_shared<ctltest::Log>();
};

TEST_F(ScreenDumpTest, NavigationControllerWithAPushedScreen) {
    auto first = ctltest::recorder("Forums", log);
    auto nav = std::make_shared<NavigationController>(first);
    setRootViewController(window(), nav);
    auto second = ctltest::recorder("General Discussion", log);
    second->view()->addSubview(std::make_shared<Label>("Welcome to the forum", Rect(10, 10, 300, 21)));
    nav->pushViewController(second, false);
    settle();
    // The dump covers the whole window, so a change in how any view on it describes itself shows
    // up here too.
    EXPECT_TRUE(testsupport::matchesExpectedFile(window().dumpTree(), std::string(kExpected) + "navigation.txt"));
}

TEST_F(ScreenDumpTest, TabBarControllerWithBadges) {
    auto forums = ctltest::recorder("Forums", log);
    auto inbox = ctltest::recorder("Inbox", log);
    inbox->tabBarItem().setBadgeValue("3");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({forums, inbox});
    // Index 1 is inbox, so the list of controllers has to be set first.
    tabs->setSelectedIndex(1);
    setRootViewController(window(), tabs);
    settle();
    EXPECT_TRUE(testsupport::matchesExpectedFile(window().dumpTree(), std::string(kExpected) + "tabbar.txt"));
}

TEST_F(ScreenDumpTest, Alert) {
    auto first = ctltest::recorder("Forums", log);
    setRootViewController(window(), first);
    auto alert = std::make_shared<AlertView>("Log Out", "Are you sure you want to\nlog out?", "Cancel",
                                             std::vector<std::string>{"Log Out"});
    // An assert, because the dump and the answer below both need an alert on screen.
    ASSERT_TRUE(alert->show());
    settle();
    EXPECT_TRUE(testsupport::matchesExpectedFile(window().dumpTree(), std::string(kExpected) + "alert.txt"));
    // Answered after the dump, so the file records the open alert and TearDown starts without one
    // waiting.
    window().answerTopAlert(0);
    settle();
}
