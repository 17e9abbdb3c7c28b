// The desktop window: its size choosing the device layout (a new kind, a
// rotation, never a stretched picture), the desktop's keys (back, list
// selection and paging, refresh, alerts and sheets, closing), the right
// click as a long press, and links that cannot leave the program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "TableTestUtil.h"
#include "UiTestUtil.h"
#include "core/Launch.h"
#include "core/Notifications.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Device.h"
#include "ui/GestureRecognizer.h"
#include "ui/KeyCommands.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/Window.h"

using namespace ui;
using ctltest::Log;
using tabletest::Rows;

namespace {

// ---------------------------------------------------------------- the layout a size chooses

struct FitCase {
    const char* what;
    Size pixels;
    // Pixels per point asked for. Zero, used in the second table, means that no scale was asked
    // for and the fit may choose one.
    double scale;
    // 1 is upright, 2 upside down, 3 and 4 the two landscape sides. It matters when several turns
    // would fit: a wide window keeps 4 if it has it, and a tall one keeps 2, while coming from the
    // other shape gives 3 or 1.
    int orientation;  // the window's now
    // Kind, orientation and scale, in that order.
    DeviceLayout expected;
};

// The area's shape picks upright or sideways first, then the largest kind that fits at the scale
// asked for, and scale 1 is tried when none does. At scale 2, 500 x 700 cannot hold even the
// phone's 640 x 960, so the result is the tall phone, 320 x 568, at scale 1. A square counts as
// upright: 1000 x 1000 turns orientation 3 back to 1, and there the tablet's 1024 rows are too
// many.
TEST(DesktopLayoutFit, TheLargestKindThatFitsTheWayTheWindowIsTurned) {
    const FitCase cases[] = {
        {"the phone's own size", Size(320, 480), 1, 1, {DeviceKind::Phone, 1, 1}},
        {"a tall phone fits", Size(400, 600), 1, 1, {DeviceKind::TallPhone, 1, 1}},
        {"a tablet fits exactly", Size(768, 1024), 1, 1, {DeviceKind::Tablet, 1, 1}},
        {"wide: a tablet sideways", Size(1920, 1050), 1, 1, {DeviceKind::Tablet, 3, 1}},
        {"wide keeps the landscape side", Size(1100, 800), 1, 4, {DeviceKind::Tablet, 4, 1}},
        {"tall again: upright", Size(800, 1100), 1, 4, {DeviceKind::Tablet, 1, 1}},
        {"upside down stays", Size(800, 1100), 1, 2, {DeviceKind::Tablet, 2, 1}},
        {"scale 2: the phone at twice its size", Size(640, 960), 2, 1, {DeviceKind::Phone, 1, 2}},
        {"scale 2 on a wide screen: a tall phone sideways", Size(1920, 1050), 2, 1, {DeviceKind::TallPhone, 3, 2}},
        {"no room at scale 2: scale 1", Size(500, 700), 2, 1, {DeviceKind::TallPhone, 1, 1}},
        {"square: upright", Size(1000, 1000), 1, 3, {DeviceKind::TallPhone, 1, 1}},
        {"nothing fits: a phone at scale 1", Size(330, 330), 2, 1, {DeviceKind::Phone, 1, 1}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceLayout got = fitDeviceLayout(c.pixels, c.scale, c.orientation);
        EXPECT_EQ(int(got.kind), int(c.expected.kind));
        EXPECT_EQ(got.orientation, c.expected.orientation);
        EXPECT_EQ(got.scale, c.expected.scale);
    }
}

// A window whose scale no option fixes: the largest layout that fits it at
// scale 1, as large as it fits in quarter steps, so that the borders stay
// small; a scale asked for stays.
TEST(DesktopLayoutFit, TheWindowChoosesTheLargestLayoutAndTheScaleThatFillsIt) {
    // The kind is settled at scale 1 and only then enlarged. For 1500 x 1150 the sideways tablet
    // allows 1500 / 1024 = 1.46 and 1150 / 768 = 1.50; the smaller, cut down to a quarter step,
    // gives 1.25. This order is why 640 x 960 becomes a tall phone at 1.5 (960 / 568 = 1.69) and
    // not a phone at exactly 2.
    const FitCase cases[] = {
        {"the phone's own size", Size(320, 480), 0, 1, {DeviceKind::Phone, 1, 1}},
        {"a tablet sideways at scale 1 on 1400 x 900", Size(1400, 900), 0, 1, {DeviceKind::Tablet, 3, 1}},
        {"1500 x 1150: a tablet sideways, a quarter larger", Size(1500, 1150), 0, 1, {DeviceKind::Tablet, 3, 1.25}},
        {"a 1080p display's room", Size(1880, 1040), 0, 1, {DeviceKind::Tablet, 3, 1.25}},
        {"exactly a tablet at twice its size", Size(2048, 1536), 0, 3, {DeviceKind::Tablet, 3, 2}},
        {"a 4K display's room", Size(3800, 2120), 0, 1, {DeviceKind::Tablet, 3, 2.75}},
        {"never past four times", Size(8000, 6000), 0, 1, {DeviceKind::Tablet, 3, 4}},
        {"upright: a tablet", Size(1000, 1300), 0, 4, {DeviceKind::Tablet, 1, 1.25}},
        {"a phone twice its size: a tall phone fills it more", Size(640, 960), 0, 1, {DeviceKind::TallPhone, 1, 1.5}},
        {"too narrow for a tablet: a tall phone sideways", Size(1000, 700), 0, 1, {DeviceKind::TallPhone, 3, 1.75}},
        {"nothing fits: a phone at scale 1", Size(330, 330), 0, 1, {DeviceKind::Phone, 1, 1}},
        {"--scale 2 stays: the tall phone sideways", Size(1500, 1150), 2, 1, {DeviceKind::TallPhone, 3, 2}},
        {"--scale 1 stays", Size(3800, 2120), 1, 1, {DeviceKind::Tablet, 3, 1}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceLayout got = fitDesktopLayout(c.pixels, c.scale, c.orientation);
        EXPECT_EQ(int(got.kind), int(c.expected.kind));
        EXPECT_EQ(got.orientation, c.expected.orientation);
        // Exact comparison of doubles works here because quarter steps such as 1.25 and 2.75 have
        // exact binary values.
        EXPECT_EQ(got.scale, c.expected.scale);
        // The picture fits the window, and a quarter step more would not.
        Size shown = deviceScreenSize(got.kind);
        // The size of a kind is given upright, so a sideways layout needs its sides exchanged
        // before it is measured against the window.
        if (isLandscape(got.orientation)) std::swap(shown.width, shown.height);
        // The 330 x 330 case ends here: the phone's 480 rows do not fit even at scale 1, so the
        // two limits below cannot hold for it. The half pixel allows for rounding.
        if (shown.width > c.pixels.width + 0.5 || shown.height > c.pixels.height + 0.5) continue;  // shown cut
        EXPECT_LE(shown.width * got.scale, c.pixels.width + 0.5);
        EXPECT_LE(shown.height * got.scale, c.pixels.height + 0.5);
        // A scale that was asked for need not fill the window, and at the largest scale there is
        // no further step, so neither is held to this check.
        if (c.scale == 0 && got.scale < kMaxDesktopScale) {
            // One side running over is enough to rule the next step out. For 1500 x 1150 that step
            // is 1.5, and 1024 x 1.5 = 1536 is wider than 1500 although 768 x 1.5 = 1152 only just
            // misses.
            const double next = got.scale + kDesktopScaleStep;
            EXPECT_TRUE(shown.width * next > c.pixels.width + 0.5 || shown.height * next > c.pixels.height + 0.5);
        }
    }
}

// Half of the spare room goes before the picture, rounded down: (1001 - 640) / 2 = 180.5 gives
// 180, since half a pixel would blur each edge. Where the picture is larger than the area the
// origin stays at 0 and does not go negative, so the cut falls on the right or the bottom.
TEST(DesktopLayoutFit, ThePictureSitsCentredOnWholePixelsOrAtTheEdge) {
    EXPECT_EQ(pictureOriginInHost(Size(320, 480), Size(320, 480)), Point(0, 0));
    EXPECT_EQ(pictureOriginInHost(Size(1001, 700), Size(640, 480)), Point(180, 110));
    EXPECT_EQ(pictureOriginInHost(Size(300, 500), Size(320, 480)), Point(0, 10));
}

// ---------------------------------------------------------------- resizing the window

class DesktopResizeTest : public ctltest::CtlTest {
protected:
    // The base comes first because the window used here belongs to it. The log is cleared last, so
    // that what installing the root controller wrote does not appear in the sequences the tests
    // compare exactly.
    void SetUp() override {
        CtlTest::SetUp();
        screenCtl = ctltest::recorder("Screen", log);
        // The recorder agrees to rotations here; a test that needs a refusal switches this off
        // before it resizes.
        screenCtl->rotates = true;
        setRootViewController(window(), screenCtl);
        kinds = core::NotificationCenter::shared().addObserver(
            kWindowDeviceKindDidChangeNotification, &window(),
            [this](const core::Notification& n) { kindNotices.push_back(n.userInfo["kind"].integerValue()); });
        log->clear();
    }
    // The controller leaves the window before the fixture lets go of it and before the base takes
    // down its own state.
    void TearDown() override {
        setRootViewController(window(), nullptr);
        screenCtl.reset();
        CtlTest::TearDown();
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> screenCtl;
    core::Observation kinds;
    // Every kind announced since SetUp, oldest first. The log can be cleared between steps but
    // this list is not, so its size also shows that a step announced nothing.
    std::vector<int64_t> kindNotices;
};

// Three resizes in a row, each starting from the state the last one left: a new kind with the same
// orientation, a rotation with the same kind, then both at once.
TEST_F(DesktopResizeTest, ATabletSizeMakesATabletAndTheScreensHearOfItAsOfARotation) {
    DeviceLayout shown = screen->resize(Size(800, 1100));
    EXPECT_EQ(int(shown.kind), int(DeviceKind::Tablet));
    EXPECT_EQ(window().deviceKind(), DeviceKind::Tablet);
    EXPECT_EQ(window().bounds().size, Size(768, 1024));
    EXPECT_TRUE(Device::isTablet());
    EXPECT_EQ(kindNotices, (std::vector<int64_t>{int64_t(DeviceKind::Tablet)}));
    // The orientation stayed: the callbacks run with it, and the screen's
    // view fills the new size.
    EXPECT_EQ(*log, (Log{"Screen.willRotate1", "Screen.willAnimate1", "Screen.didRotate1"}));
    // 1024 points less the 20 of the status bar.
    EXPECT_EQ(screenCtl->view()->frame().size, Size(768, 1004));

    log->clear();
    // Wider than high, so the tablet turns to 1024 x 768. The will callbacks carry the new
    // orientation, 3, and the did callback carries the one that was left, 1.
    shown = screen->resize(Size(1100, 800));
    EXPECT_EQ(shown.orientation, 3);
    EXPECT_EQ(window().orientation(), 3);
    EXPECT_EQ(window().bounds().size, Size(1024, 768));
    EXPECT_EQ(kindNotices.size(), 1u);  // a rotation only
    EXPECT_EQ(*log, (Log{"Screen.willRotate3", "Screen.willAnimate3", "Screen.didRotate1"}));

    log->clear();
    // Kind and orientation change in a single resize, and afterwards the window, the device query
    // and the notice must agree.
    shown = screen->resize(Size(320, 480));
    EXPECT_EQ(window().deviceKind(), DeviceKind::Phone);
    EXPECT_EQ(window().orientation(), 1);
    EXPECT_EQ(window().bounds().size, Size(320, 480));
    EXPECT_FALSE(Device::isTablet());
    EXPECT_EQ(kindNotices.back(), int64_t(DeviceKind::Phone));
}

// 500 x 330 has room for a phone sideways, 480 x 320, so a rotation is proposed and the controller
// turns it down. The layout returned is the one really shown, not the one proposed, and no
// rotation callback runs at all.
TEST_F(DesktopResizeTest, ARefusedRotationKeepsTheUprightPictureUnstretched) {
    screenCtl->rotates = false;  // a phone screen that stays upright
    const DeviceLayout shown = screen->resize(Size(500, 330));  // a phone sideways
    EXPECT_EQ(shown.orientation, 1);
    EXPECT_EQ(window().orientation(), 1);
    EXPECT_EQ(window().bounds().size, Size(320, 480));
    EXPECT_TRUE(log->empty());
    // The whole area shows, the upright phone at its own size in it (cut below).
    gfx::Image shot = screen->snapshot();
    // The snapshot covers the host area and not just the picture. The phone's 480 rows are more
    // than the 330 there are.
    EXPECT_EQ(shot.pixelWidth(), 500);
    EXPECT_EQ(shot.pixelHeight(), 330);
}

// The bar is worked out anew for each kind: a phone has places for five items, so six controllers
// become four tabs and More, while a tablet shows all six. The selection is an index into the
// controllers and not into the bar's items, so it must survive both changes.
TEST_F(DesktopResizeTest, TabBarsShowAsManyTabsAsTheNewKindDoes) {
    auto tabs = std::make_shared<TabBarController>();
    std::vector<ViewControllerPtr> list;
    for (int i = 0; i < 6; ++i) {
        auto c = std::make_shared<ViewController>();
        c->setTitle("Tab " + std::to_string(i));
        list.push_back(c);
    }
    tabs->setViewControllers(list);
    tabs->setSelectedIndex(2);
    setRootViewController(window(), tabs);
    settle();
    EXPECT_EQ(tabs->tabBar().items().size(), 5u);  // four and More
    screen->resize(Size(800, 1100));
    EXPECT_EQ(tabs->tabBar().items().size(), 6u);
    EXPECT_EQ(tabs->selectedIndex(), 2);
    screen->resize(Size(320, 480));
    EXPECT_EQ(tabs->tabBar().items().size(), 5u);
    // Compared by identity: the same controller object must still be selected, not one that merely
    // sits at the same place.
    EXPECT_EQ(tabs->selectedViewController(), list[2].get());
}

// A line exactly one device pixel wide, at x = 10 points, the height of the view.
class HairlineView : public View {
public:
    using View::View;
    // The width is given in points as 1 / scale, which is one device pixel at whatever scale the
    // context draws. If the finished picture were scaled afterwards, the line would come out wider
    // or grey, and that is what makes stretching visible.
    void drawRect(gfx::Context& ctx, const Rect&) override {
        ctx.setFillColor(Color::black());
        ctx.fillRect(Rect(10, 0, 1 / ctx.scale(), bounds().height()));
    }
};

// The columns of row `y` that are dark, between x0 and x1.
std::vector<int> darkColumns(const gfx::Image& img, int y, int x0, int x1) {
    std::vector<int> out;
    for (int x = x0; x < x1; ++x) {
        // The mask drops the alpha byte. For greys, comparing the packed value is the same as
        // comparing each channel with 0x20, so black counts while the 0x333333 of the margin and a
        // half blended line do not.
        if ((img.pixelARGB(x, y) & 0xffffff) < 0x202020) out.push_back(x);
    }
    return out;
}

// Screens that stay upright in a window wider than high: the largest upright
// layout that fits shows whole (at scale 1 when none fits at 2), not a phone
// at scale 2 cut off below.
TEST(DesktopResize, ScreensThatStayUprightShowTheLargestUprightLayoutThatFits) {
    backend::HeadlessOptions o;
    // Resizes below are in points at this scale, whatever scale the window has come to show, so
    // 550 x 400 means 1100 x 800 pixels.
    o.scale = 2;
    backend::HeadlessScreen screen(o);
    auto log = std::make_shared<ctltest::Log>();
    auto upright = ctltest::recorder("Upright", log);
    upright->rotates = false;
    setRootViewController(screen.window(), upright);
    // A phone sideways at scale 2, 960 x 640, would fit, but the controller refuses to turn.
    // Upright at scale 2 even the phone needs 960 of the 800 rows, so scale 1 is tried: the
    // tablet's 1024 rows are too many and the tall phone's 568 fit.
    const DeviceLayout shown = screen.resize(Size(550, 400));  // 1100 x 800 pixels
    EXPECT_EQ(shown.orientation, 1);
    EXPECT_EQ(shown.kind, DeviceKind::TallPhone);
    EXPECT_EQ(shown.scale, 1);
    EXPECT_EQ(screen.window().bounds().size, Size(320, 568));
    EXPECT_EQ(screen.window().scale(), 1);
    // Where it has room at scale 2 again, it takes it.
    const DeviceLayout tall = screen.resize(Size(400, 600));
    // 800 x 1200 pixels hold the tall phone's 640 x 1136, so having dropped to scale 1 does not
    // stick.
    EXPECT_EQ(tall.scale, 2);
    EXPECT_EQ(tall.kind, DeviceKind::TallPhone);
    setRootViewController(screen.window(), nullptr);
}

TEST(DesktopResize, ThePictureIsDrawnAtItsScaleNeverStretched) {
    backend::HeadlessOptions o;
    o.scale = 2;
    // Without the status bar, the view with the hairline is all there is in the rows that are
    // sampled.
    o.statusBarHidden = true;
    backend::HeadlessScreen screen(o);
    auto v = std::make_shared<HairlineView>(Rect(0, 0, 320, 480));
    v->setBackgroundColor(Color::white());
    // The view has to grow with the window, or the sampled columns would show what lies behind it
    // once the layout becomes a tall phone.
    v->setAutoresizingMask(FlexibleSize);
    screen.window().addSubview(v);
    gfx::Image before = screen.snapshot();
    ASSERT_EQ(before.pixelWidth(), 640);
    // x = 10 points at scale 2 is column 20, one column wide.
    EXPECT_EQ(darkColumns(before, 100, 0, 640), (std::vector<int>{20}));

    struct Step {
        Size points;        // the desktop window, in points at scale 2
        Size host;          // its pixels
        Size picture;       // the layout's pixels
        // The margin plus the hairline's own offset. In the first step that is (1400 - 640) / 2 =
        // 380 and 10 x 2 = 20, hence 400; in the last, at scale 1, (600 - 320) / 2 = 140 and 10,
        // hence 150.
        int line;           // the hairline's column in the area
    } steps[] = {
        {Size(700, 1000), Size(1400, 2000), Size(640, 1136), 380 + 20},  // a tall phone at scale 2
        {Size(333, 481), Size(666, 962), Size(640, 960), 13 + 20},        // a phone, an odd margin
        {Size(300, 470), Size(600, 940), Size(320, 568), 140 + 10},      // no room at 2: scale 1
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.points.width);
        screen.resize(s.points);
        EXPECT_EQ(screen.hostPixels(), s.host);
        gfx::Image shot = screen.snapshot();
        ASSERT_EQ(shot.pixelWidth(), int(s.host.width));
        ASSERT_EQ(shot.pixelHeight(), int(s.host.height));
        // Points times scale must give exactly the layout's pixels; any other product would mean
        // that the picture is resampled on its way to the screen.
        EXPECT_EQ(screen.window().bounds().size.width * screen.window().scale(), s.picture.width);
        // The rows and margins are sampled relative to the same origin the window uses, so the
        // checks follow the picture wherever it is centred.
        const Point at = pictureOriginInHost(s.host, s.picture);
        // One pixel wide, crisp, where the layout's scale puts it.
        EXPECT_EQ(darkColumns(shot, int(at.y) + 50, 0, int(s.host.width)), (std::vector<int>{s.line}));
        // Tolerance 0: the neighbouring column must be pure white, since even a slight smear would
        // mean that the line was interpolated.
        EXPECT_TRUE(uitest::near(shot.pixelARGB(s.line + 1, int(at.y) + 50), 0xffffff, 0));
        // The margin around the picture.
        if (at.x > 0) {
            EXPECT_TRUE(uitest::near(shot.pixelARGB(int(at.x) - 1, int(at.y) + 50), 0x333333, 1));
        }
    }
}

TEST(DesktopStatusStrip, ShowsNoBatteryAndNoCarrier) {
    backend::HeadlessScreen screen;
    gfx::Image shot = screen.snapshot();
    // Where a battery and a carrier's name were drawn, only the strip's own shading.
    auto darkIn = [&](int x0, int x1) {
        // Counts dark pixels in rows 2 to 17, which keeps off the top and bottom edges of the 20
        // point strip. The lowest byte, blue, stands in for brightness, and 0x90 lies below the
        // strip's own shading.
        int n = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = x0; x < x1; ++x) n += (shot.pixelARGB(x, y) & 0xff) < 0x90;
        return n;
    };
    EXPECT_EQ(darkIn(320 - 40, 320 - 4), 0);
    EXPECT_EQ(darkIn(2, 60), 0);
    // This also proves that the threshold finds drawn text, so the two zero counts above mean
    // something.
    EXPECT_GT(darkIn(130, 190), 0);  // the time of day in the middle
}

// ---------------------------------------------------------------- the desktop's keys

// A screen with a long list (and a pull-to-refresh header) in its view.
class ListController : public ViewController, public Rows, public PullToRefreshDelegate {
public:
    // The base makes the view whose bounds the table takes. The header lies at -200 inside the
    // table, just above the first row, so it comes into sight only when the list is pulled past
    // its top.
    void loadView() override {
        ViewController::loadView();
        table = std::make_shared<TableView>(view()->bounds());
        table->setAutoresizingMask(FlexibleSize);
        header = std::make_shared<PullToRefreshView>(Rect(0, -200, 320, 200));
        table->addSubview(header);
        view()->addSubview(table);
    }
    // The links are made here and not in a constructor because shared_from_this needs an owning
    // shared_ptr to exist already. It yields a pointer to a base class, so each interface has to
    // be reached by a dynamic cast. The rows are filled in before the table learns of its data
    // source.
    void viewDidLoad() override {
        sections = {Rows::numbered("row ", 40)};
        header->setDelegate(std::dynamic_pointer_cast<PullToRefreshDelegate>(shared_from_this()));
        table->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(shared_from_this()));
    }
    // The header is told of scrolling only through these two forwards; its pull would not be
    // followed without them.
    void scrollViewDidScroll(ScrollView& s) override { header->refreshScrollViewDidScroll(s); }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool) override {
        header->refreshScrollViewDidEndDragging(s);
    }
    // Counts and does nothing else. The load is never reported as finished, so the header remains
    // in its loading state for a test to look at.
    void pullToRefreshDidTriggerRefresh(PullToRefreshView&) override { ++refreshes; }

    std::shared_ptr<TableView> table;
    std::shared_ptr<PullToRefreshView> header;
    int refreshes = 0;
};

class DesktopKeysTest : public ctltest::CtlTest {
protected:
    // The list is the root of a navigation stack, so a test can look at keys meant for the list
    // and at keys that go back.
    void SetUp() override {
        CtlTest::SetUp();
        list = std::make_shared<ListController>();
        list->setTitle("List");
        nav = std::make_shared<NavigationController>(list);
        setRootViewController(window(), nav);
        settle();
    }
    void TearDown() override {
        setRootViewController(window(), nullptr);
        nav.reset();
        list.reset();
        CtlTest::TearDown();
    }
    // Returns whether the screen took the key, then lets animations and queued work finish so that
    // the caller sees the final state. A false answer is part of the contract: the key was left
    // unused.
    bool key(int32_t k, unsigned mods = ModNone) {
        bool taken = screen->key(k, mods);
        settle();
        return taken;
    }
    void push(const std::string& title) {
        auto c = std::make_shared<ViewController>();
        c->setTitle(title);
        // Without animation, so that the new screen is on top at once.
        nav->pushViewController(c, false);
        settle();
    }
    double y() const { return list->table->contentOffset().y; }

    std::shared_ptr<ListController> list;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(DesktopKeysTest, EscapeAltLeftAndBackspaceGoBackInTheFrontStack) {
    push("Two");
    push("Three");
    push("Four");
    ASSERT_EQ(nav->viewControllers().size(), 4u);
    EXPECT_TRUE(key(key::Escape));
    EXPECT_EQ(nav->topViewController()->title(), "Three");
    EXPECT_TRUE(key(key::Left, ModAlt));
    EXPECT_EQ(nav->topViewController()->title(), "Two");
    // Also shows that an unused key leaves the stack as it was: the Backspace that follows pops
    // Two and lands on the list.
    EXPECT_FALSE(key(key::Left));  // a plain arrow is not back
    EXPECT_TRUE(key(key::Backspace));
    EXPECT_EQ(nav->topViewController(), list.get());
    // At the root nothing is left to go back from.
    EXPECT_FALSE(key(key::Escape));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(DesktopKeysTest, BackspaceInATextFieldDeletesAndNeverGoesBack) {
    push("Two");
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    nav->topViewController()->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    screen->text("ab");
    EXPECT_TRUE(key(key::Backspace));
    EXPECT_TRUE(key(key::Backspace));
    // Two characters were typed and this is the third Backspace. If the empty field did not take
    // it, it would count as back and pop the screen.
    EXPECT_TRUE(key(key::Backspace));  // empty: still the field's
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Escape leaves the screen even from the field.
    EXPECT_TRUE(key(key::Escape));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// With nothing selected, the first Down chooses row 0 and does not skip to row 1. Two more and an
// Up then give 1, 2, 1. The delegate hears nothing until Return, which sends the same willSelect
// and didSelect pair a tap would.
TEST_F(DesktopKeysTest, ArrowsMoveAVisibleSelectionAndReturnOpensIt) {
    EXPECT_TRUE(key(key::Down));
    EXPECT_EQ(list->table->indexPathForSelectedRow(), IndexPath(0, 0));
    EXPECT_TRUE(list->table->cellForRowAtIndexPath(IndexPath(0, 0))->isSelected());
    EXPECT_TRUE(list->log.empty());  // choosing is not opening
    key(key::Down);
    key(key::Down);
    key(key::Up);
    EXPECT_EQ(list->table->indexPathForSelectedRow(), IndexPath(0, 1));
    EXPECT_FALSE(list->table->cellForRowAtIndexPath(IndexPath(0, 2))->isSelected());
    EXPECT_TRUE(key(key::Return));
    EXPECT_EQ(list->log, (Log{"willSelect[0, 1]", "didSelect[0, 1]"}));
    // Down past the rows in view brings the chosen row into view.
    for (int i = 0; i < 15; ++i) key(key::Down);
    // Return left row 1 selected, and 15 steps further is row 16.
    EXPECT_EQ(list->table->indexPathForSelectedRow(), IndexPath(0, 16));
    ASSERT_NE(list->table->cellForRowAtIndexPath(IndexPath(0, 16)), nullptr);
    const Rect row = list->table->rectForRowAtIndexPath(IndexPath(0, 16));
    EXPECT_LE(row.maxY(), y() + list->table->bounds().height());
}

TEST_F(DesktopKeysTest, PageKeysSpaceHomeAndEndScrollTheList) {
    // A page is the visible height less 40 points, so that the last lines read stay in sight after
    // the jump.
    const double page = list->table->bounds().height() - 40;
    const double end = list->table->maximumContentOffset().y;
    // The list must be longer than two pages, or the second step would be stopped by the end and
    // no longer land on 2 * page.
    ASSERT_GT(end, 2 * page);
    struct Step {
        int32_t key;
        unsigned mods;
        double y;
    } steps[] = {
        {key::PageDown, ModNone, page},   {key::Space, ModNone, 2 * page}, {key::Space, ModShift, page},
        {key::PageUp, ModNone, 0},        {key::PageUp, ModNone, 0},       {key::End, ModNone, end},
        {key::PageDown, ModNone, end},    {key::Home, ModNone, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        // At either end the key is still taken although the offset cannot change, as with the
        // second PageUp at 0 and PageDown at the end.
        EXPECT_TRUE(key(s.key, s.mods));
        EXPECT_DOUBLE_EQ(y(), s.y);
    }
}

TEST_F(DesktopKeysTest, F5RefreshesAsAPullDoes) {
    // Starts well down the list, where no pull could begin, to show that the key brings the list
    // back to its top.
    list->table->setContentOffset(Point(0, 300));
    // The function keys have consecutive codes, so F1 + 4 is F5.
    EXPECT_TRUE(key(key::F1 + 4));
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(list->header->state(), PullToRefreshState::Loading);
    settle(1);
    EXPECT_EQ(y(), -60);  // held down while it loads, as after a pull
}

// Down, Space and End would each change the list if they reached it, by a selection or by
// scrolling. What key returns is ignored here; what counts is that the list stays untouched.
TEST_F(DesktopKeysTest, WhileTypingTheListKeysStayTheField) {
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    list->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    key(key::Down);
    key(key::Space);
    key(key::End);
    EXPECT_FALSE(list->table->indexPathForSelectedRow().has_value());
    EXPECT_EQ(y(), 0);
}

// The first Tab has no field to start from and takes the first one; after that Tab moves on and
// Shift+Tab moves back.
TEST_F(DesktopKeysTest, TabWithNothingFocusedFocusesTheFirstField) {
    auto first = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    auto second = std::make_shared<TextField>(Rect(10, 50, 200, 30));
    list->view()->addSubview(first);
    list->view()->addSubview(second);
    EXPECT_TRUE(key(key::Tab));
    EXPECT_TRUE(first->isFirstResponder());
    key(key::Tab);
    EXPECT_TRUE(second->isFirstResponder());
    key(key::Tab, ModShift);
    EXPECT_TRUE(first->isFirstResponder());
}

TEST_F(DesktopKeysTest, ArrowsChooseInAnAlertAndReturnPressesTheChoice) {
    auto alert = std::make_shared<AlertView>("Title", "Message", "Cancel", std::vector<std::string>{"One", "Two"});
    std::vector<int> clicked;
    alert->setClickedHandler([&](AlertView&, int i) { clicked.push_back(i); });
    alert->show();
    settle();
    // One has index 1. The choice then runs Two, Cancel by wrapping, Two again going back up, and
    // One, so Return reports 1.
    key(key::Down);  // the default button (One) is chosen first
    EXPECT_TRUE(alert->buttonViewAtIndex(1)->describe().find("highlighted") != std::string::npos);
    key(key::Down);
    key(key::Down);  // wraps to Cancel
    key(key::Up);
    key(key::Up);  // back to One
    EXPECT_TRUE(key(key::Return));
    EXPECT_EQ(clicked, (std::vector<int>{1}));
}

// The sheet's buttons count from the top: Delete 0, One 1, Two 2, Cancel 3. With nothing chosen,
// Down enters at the top and Up at the bottom, so two Downs give One and a single Up gives Cancel.
// Escape reports Cancel whatever is chosen.
TEST_F(DesktopKeysTest, ArrowsChooseInASheetEscapeCancelsIt) {
    struct Case {
        std::vector<int32_t> keys;
        // The button index reported, or -1 where the sheet must stay open and report nothing.
        int expected;
    } cases[] = {
        {{key::Down, key::Down, key::Return}, 1},
        {{key::Up, key::Return}, 3},  // from the bottom: Cancel
        {{key::Down, key::Escape}, 3},
        {{key::Return}, -1},          // nothing chosen: Return does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto sheet = std::make_shared<ActionSheet>("Sheet", "Cancel", "Delete", std::vector<std::string>{"One", "Two"});
        std::vector<int> clicked;
        sheet->setClickedHandler([&](ActionSheet&, int i) { clicked.push_back(i); });
        sheet->showInView(*list->view());
        settle();
        // The focus elsewhere does not take the keys from the sheet.
        window().firstResponder() ? (void)window().firstResponder()->resignFirstResponder() : (void)0;
        for (int32_t k : c.keys) key(k);
        if (c.expected < 0) {
            EXPECT_TRUE(clicked.empty());
            EXPECT_TRUE(sheet->isVisible());
            // The sheet is still up in this case, so it is taken down by hand before the next
            // round or the end of the test.
            sheet->dismissWithClickedButtonIndex(-1, false);
            settle();
        } else {
            // Exactly one report, so a key cannot both choose and cancel.
            EXPECT_EQ(clicked, (std::vector<int>{c.expected}));
            EXPECT_FALSE(sheet->isVisible());
        }
        // The list behind heard nothing.
        EXPECT_FALSE(list->table->indexPathForSelectedRow().has_value());
    }
}

TEST_F(DesktopKeysTest, EscapeCancelsAPresentedFormThroughItsCancelButtonOnly) {
    auto form = std::make_shared<ViewController>();
    int cancelled = 0;
    // The handler only counts and does not dismiss, so the form stays up and the test has to
    // dismiss it itself.
    form->navigationItem().setLeftBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [&](BarButtonItem&) { ++cancelled; }));
    auto formNav = std::make_shared<NavigationController>(form);
    nav->presentViewController(formNav, false);
    settle();
    push("Behind");  // the stack behind the form is not the front one
    EXPECT_TRUE(key(key::Escape));
    EXPECT_EQ(cancelled, 1);
    // Still the list and Behind: Escape acted on the form and did not also pop the stack under it.
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // A form without a Cancel button (a lock screen) stays.
    nav->dismissViewController(false);
    settle();
    auto lock = std::make_shared<ViewController>();
    nav->presentViewController(std::make_shared<NavigationController>(lock), false);
    settle();
    // Not taken means more than not dismissed: the key must not fall through to the stack behind
    // either, which has a screen it could pop.
    EXPECT_FALSE(key(key::Escape));
    EXPECT_NE(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// ---------------------------------------------------------------- closing

struct CloseDelegate : ApplicationDelegate {
    std::vector<std::string> calls;
    void willResignActive(Application&) override { calls.push_back("resign"); }
    void didEnterBackground(Application&) override { calls.push_back("background"); }
    void willTerminate(Application&) override { calls.push_back("terminate"); }
};

TEST(DesktopClose, CtrlQAndCtrlWSaveWhatTheBackgroundSavesThenEnd) {
    // Each key gets a screen and a delegate of its own, since the application has ended after the
    // first.
    for (int32_t k : {int32_t('q'), int32_t('w')}) {
        backend::HeadlessScreen screen;
        auto delegate = std::make_shared<CloseDelegate>();
        screen.launch(delegate);
        // Even from a text field.
        auto field = std::make_shared<TextField>(Rect(10, 30, 200, 30));
        screen.window().addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(screen.key(k, ModCtrl));
        EXPECT_EQ(Application::shared().state(), ApplicationState::NotRunning);
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "background", "terminate"}));
        // The letter of the shortcut must not be typed into the focused field.
        EXPECT_EQ(field->text(), "");
        Application::shared().close();  // once closed, nothing more
        EXPECT_EQ(delegate->calls.size(), 3u);
    }
}

// ---------------------------------------------------------------- the right click

TEST(DesktopRightClick, IsALongPressWhereOneIsRecognisedElseTheViewsOwnClick) {
    backend::HeadlessScreen screen;
    auto target = std::make_shared<View>(Rect(20, 40, 100, 100));
    std::vector<GestureState> states;
    target->addGestureRecognizer(
        std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) { states.push_back(r.state()); }));
    screen.window().addSubview(target);
    // The click is played as a whole press, Began then Ended with no Changed between, and no touch
    // may be left active afterwards, or later events would meet a finger that never lifted.
    EXPECT_TRUE(screen.rightClick(Point(60, 80)));
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
    EXPECT_EQ(screen.window().activeTouchCount(), 0u);

    // A row that can be deleted: the click shows its delete button, as before.
    auto rows = Rows::make({{"a", "b"}});
    rows->editable = true;
    auto table = std::make_shared<TableView>(Rect(0, 200, 320, 200));
    table->setDataSource(rows);
    table->setDelegate(rows);
    screen.window().addSubview(table);
    // Lets the table lay out its rows, so that there is one under the click. It starts at y = 200,
    // so the click at y = 220 falls 20 points into it, on the first row, and clear of the long
    // press view above.
    screen.runTurn();
    EXPECT_TRUE(screen.rightClick(Point(100, 220)));
    EXPECT_EQ(table->rowShowingDeleteConfirmation(), IndexPath(0, 0));
}

// ---------------------------------------------------------------- links

TEST(DesktopLinks, ALinkWithNoOpenerSaysSoInTheWindow) {
    auto launcher = std::make_shared<core::RecordingLauncher>();  // nothing installed
    // The launcher is shared by the whole program, so the one in place is kept and put back at the
    // end for the tests that follow.
    auto previous = core::ProgramLauncher::shared();
    core::ProgramLauncher::setShared(launcher);
    backend::HeadlessScreen screen;
    core::Status opened = openExternalURL("https://example.org/a/page");
    // The caller still gets the error; the alert comes in addition to it and does not replace it.
    EXPECT_EQ(opened.error().code, desktoperr::NoHandler);
    screen.advance(0.5);
    AlertView* alert = topAlertView(screen.window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Cannot Open Link");
    // The message has to name what to install and give the whole address, so that the user can
    // still copy it by hand.
    EXPECT_NE(alert->message().find("xdg-utils"), std::string::npos);
    EXPECT_NE(alert->message().find("https://example.org/a/page"), std::string::npos);
    // Dismissed first, so that an alert found further down could only come from the refused
    // address.
    alert->dismissWithClickedButtonIndex(0, false);
    // A refused address is its caller's to explain: no alert here.
    EXPECT_FALSE(openExternalURL("javascript:alert(1)").ok());
    screen.advance(0.5);
    EXPECT_EQ(topAlertView(screen.window()), nullptr);
    core::ProgramLauncher::setShared(previous);
}

}  // namespace
