/*
 * Exercises the window, the application object and the screens that host them, mostly on a
 * headless screen and at the end on SDL windows. A typical test builds a screen, adds views to its
 * window, drives it with calls such as rotate, tap, key or runTurn, and then checks frames,
 * recorded notifications or the pixels of a snapshot. The application, the clipboard and the
 * notification center are reached through shared accessors, so state can outlast a test; the tests
 * that open an SDL window reset the application at their end. The start option tests call plain
 * functions with a display size as an argument and need no screen.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "backend/Headless.h"
#include "backend/SdlScreen.h"
#include "core/Notifications.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Clipboard.h"
#include "ui/Device.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

using namespace ui;
using backend::HeadlessOptions;
using backend::HeadlessScreen;
using uitest::near;
using uitest::rgb;

namespace {

// Records the watched notifications in the order they arrive; names[i] and infos[i] belong to the
// same notice. The observers capture this, so a collector must stay where it is once watch has
// been called. obs is declared last and is therefore destroyed first, while the vectors the
// observers write to still exist.
struct Collector {
    std::vector<std::string> names;
    std::vector<core::Value> infos;
    std::vector<core::Observation> obs;
    void watch(const char* name) {
        obs.push_back(core::NotificationCenter::shared().addObserver(name, nullptr, [this](const core::Notification& n) {
            names.push_back(n.name);
            infos.push_back(n.userInfo);
        }));
    }
};

// Writes one short word for each callback, so that a whole application life can be compared as a
// single list.
struct LifeDelegate : ApplicationDelegate {
    std::vector<std::string> calls;
    core::Value options;
    // Keeps the options as the delegate received them, so the test can check that they came
    // through launch unchanged.
    bool didFinishLaunching(Application&, const core::Value& o) override {
        calls.push_back("launch");
        options = o;
        return true;
    }
    void didBecomeActive(Application&) override { calls.push_back("active"); }
    void willResignActive(Application&) override { calls.push_back("resign"); }
    void didEnterBackground(Application&) override { calls.push_back("background"); }
    void willEnterForeground(Application&) override { calls.push_back("foreground"); }
    void willTerminate(Application&) override { calls.push_back("terminate"); }
    void didReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
};

}  // namespace

// ---------------------------------------------------------------- sizes and rotation

struct DeviceCase {
    const char* name;  // the test's name
    DeviceKind kind;
    // In points, not pixels: at scale 2 a width of 320 must give a snapshot 640 pixels wide.
    double width, height;
    const char* model;
};

class WindowDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

// The window's size and the static Device facts must agree, since both follow from the one kind
// given in the screen's options.
TEST_P(WindowDeviceTest, SizeAndDeviceFactsFollowTheKind) {
    HeadlessOptions o;
    o.device = GetParam().kind;
    // At scale 1 points and pixels would be equal, and a mix-up of the two would go unnoticed.
    o.scale = 2;
    HeadlessScreen screen(o);
    EXPECT_EQ(screen.window().bounds().size, Size(GetParam().width, GetParam().height));
    EXPECT_EQ(Device::model(), GetParam().model);
    EXPECT_EQ(Device::screenSize(), Size(GetParam().width, GetParam().height));
    EXPECT_EQ(Device::screenScale(), 2);
    EXPECT_EQ(Device::systemVersion(), "6.1");
    EXPECT_FALSE(Device::machine().empty());
    gfx::Image img = screen.snapshot();
    EXPECT_EQ(img.pixelWidth(), int(GetParam().width * 2));
    EXPECT_EQ(img.pixelHeight(), int(GetParam().height * 2));
}

// The last argument names each instance after its case, so the names must be unique and made of
// characters that a test name allows.
INSTANTIATE_TEST_SUITE_P(Kinds, WindowDeviceTest,
                         ::testing::Values(DeviceCase{"Phone", DeviceKind::Phone, 320, 480, "iPhone"},
                                           DeviceCase{"TallPhone", DeviceKind::TallPhone, 320, 568, "iPhone"},
                                           DeviceCase{"Tablet", DeviceKind::Tablet, 768, 1024, "iPad"}),
                         [](const ::testing::TestParamInfo<DeviceCase>& c) { return c.param.name; });

// Orientations are plain numbers: 1 is portrait, 2 upside down, and 3 and 4 are the two
// landscapes. The window starts at 1 with 320 x 480 points.
TEST(WindowRotation, LandscapeSwapsSizeAutoresizesAndNotifies) {
    HeadlessScreen screen;
    Window& w = screen.window();
    auto content = std::make_shared<View>(w.applicationFrame());
    content->setAutoresizingMask(FlexibleSize);
    // Flush with the content's lower right corner: 270 + 50 is its width of 320, and 410 + 50 its
    // height of 460. With flexible left and top margins the view must stay in that corner.
    auto corner = std::make_shared<View>(Rect(270, 410, 50, 50));
    corner->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin);
    content->addSubview(corner);
    w.addSubview(content);
    EXPECT_EQ(content->frame(), Rect(0, 20, 320, 460));

    // Set up after the views are in place, so that what it gathers comes from the rotation.
    Collector c;
    c.watch(kDeviceOrientationDidChangeNotification);
    c.watch(kStatusBarDidChangeFrameNotification);
    c.watch(kApplicationDidChangeStatusBarOrientationNotification);

    EXPECT_TRUE(screen.rotate(3));
    EXPECT_EQ(w.orientation(), 3);
    EXPECT_EQ(w.bounds().size, Size(480, 320));
    // The strip keeps its 20 points at the top of the turned window, which leaves 320 - 20 = 300
    // for the content.
    EXPECT_EQ(content->frame(), Rect(0, 20, 480, 300));
    // Still flush with the corner: 480 - 50 = 430 across and 300 - 50 = 250 down, with the size
    // unchanged.
    EXPECT_EQ(corner->frame(), Rect(430, 250, 50, 50));
    EXPECT_EQ(w.statusBar().stripFrame(), Rect(0, 0, 480, 20));
    EXPECT_EQ(Application::shared().statusBarOrientation(), 3);
    EXPECT_EQ(screen.snapshot().pixelWidth(), 480);
    // One notice for each of the three watched names. This has to be an ASSERT, because infos[0]
    // is read next.
    ASSERT_EQ(c.names.size(), 3u);
    EXPECT_EQ(c.infos[0]["orientation"].integerValue(), 3);
    EXPECT_EQ(c.infos[0]["previous"].integerValue(), 1);

    // Landscape to landscape: the size stays; upside down is the portrait size.
    EXPECT_TRUE(screen.rotate(4));
    EXPECT_EQ(w.bounds().size, Size(480, 320));
    EXPECT_TRUE(screen.rotate(2));
    EXPECT_EQ(w.bounds().size, Size(320, 480));
    EXPECT_EQ(content->frame(), Rect(0, 20, 320, 460));
    // Numbers outside 1 to 4 are refused and leave the window as it was, at 2.
    EXPECT_FALSE(screen.rotate(5));
    EXPECT_FALSE(screen.rotate(0));
    EXPECT_EQ(w.orientation(), 2);
}

// Ctrl+R takes the window from 1 to 4, and the same keys with Shift bring it back to 1.
TEST(WindowRotation, ShortcutsAndTheRotationDelegate) {
    HeadlessScreen screen;
    Window& w = screen.window();
    EXPECT_TRUE(screen.key('r', ModCtrl));
    EXPECT_EQ(w.orientation(), 4);
    EXPECT_TRUE(screen.key('r', ModCtrl | ModShift));
    EXPECT_EQ(w.orientation(), 1);

    struct OnlyPortrait : RotationDelegate {
        std::vector<std::string> log;
        bool shouldRotateTo(int o) override { return o == 1 || o == 2; }
        // Receives the orientation the window is about to take, whereas didRotateFrom receives the
        // one it has left.
        void willRotateTo(int o, double) override { log.push_back("will" + std::to_string(o)); }
        void didRotateFrom(int o) override { log.push_back("did" + std::to_string(o)); }
    } delegate;
    w.setRotationDelegate(&delegate);
    // A refusal stops the rotation before willRotateTo is called: the log compared below holds
    // nothing of this attempt.
    EXPECT_FALSE(screen.rotate(3));
    EXPECT_EQ(w.orientation(), 1);
    EXPECT_TRUE(screen.rotate(2));
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"will2", "did1"}));
    // The window was given the address of a local that is destroyed before the screen, so the
    // pointer is taken back first.
    w.setRotationDelegate(nullptr);
}

// ---------------------------------------------------------------- status strip

TEST(WindowStatusBar, HiddenStyleFrameAndActivity) {
    HeadlessScreen screen;
    Window& w = screen.window();
    Application& app = Application::shared();
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
    EXPECT_EQ(w.applicationFrame(), Rect(0, 20, 320, 460));

    // Watching starts here, so the two names expected below come from the one change that follows.
    Collector c;
    c.watch(kStatusBarWillChangeFrameNotification);
    c.watch(kStatusBarDidChangeFrameNotification);
    app.setStatusBarHidden(true);
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_EQ(app.statusBarFrame().height(), 0);
    // With the strip hidden the application frame grows by its 20 points and becomes the whole
    // window.
    EXPECT_EQ(w.applicationFrame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(c.names, (std::vector<std::string>{kStatusBarWillChangeFrameNotification,
                                                 kStatusBarDidChangeFrameNotification}));
    // infos[1] belongs to the second notice, the one sent after the change. Its frame is a list of
    // four numbers with the height at index 3, and that height is already zero.
    EXPECT_EQ(c.infos[1]["frame"][3].doubleValue(), 0);
    app.setStatusBarHidden(true);  // no change, no notice
    EXPECT_EQ(c.names.size(), 2u);

    // Views under a hidden strip show; a shown strip covers them.
    auto red = std::make_shared<View>(Rect(0, 0, 320, 480));
    // The view also fills the 20 points of the strip, so the colour at the top tells whether the
    // strip is drawn over it.
    red->setBackgroundColor(Color(1, 0, 0));
    w.addSubview(red);
    // Row 10 lies where the strip would be; red there means that nothing covers the view.
    EXPECT_TRUE(near(screen.snapshot().pixelARGB(300, 10), 0xff0000));
    app.setStatusBarHidden(false, true);
    screen.advance(0.5);
    app.setStatusBarStyle(StatusBarStyle::BlackOpaque);
    EXPECT_EQ(w.statusBar().style(), StatusBarStyle::BlackOpaque);
    // Row 2 is inside the strip and must be black. Row 30, read next, is below it and must still
    // show the red view.
    EXPECT_TRUE(near(screen.snapshot().pixelARGB(60, 2), 0x000000));
    EXPECT_TRUE(near(screen.snapshot().pixelARGB(60, 30), 0xff0000));

    // Set through the application and read from the window's strip, then cleared and read from the
    // application: both must give the same state.
    app.setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(w.statusBar().isNetworkActivityIndicatorVisible());
    app.setNetworkActivityIndicatorVisible(false);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

// The view covers the whole window, strip included, so the strip alone decides whether a touch
// reaches it.
TEST(WindowStatusBar, TapPostsNoticeAndDoesNotReachViewsBelow) {
    HeadlessScreen screen;
    struct Counter : View {
        using View::View;
        int touches = 0;
        void touchesBegan(const TouchList&, const Event&) override { ++touches; }
    };
    auto v = std::make_shared<Counter>(Rect(0, 0, 320, 480));
    screen.window().addSubview(v);
    Collector c;
    c.watch(kStatusBarTappedNotification);
    screen.tap(Point(100, 10));
    EXPECT_EQ(v->touches, 0);
    EXPECT_EQ(c.names.size(), 1u);
    // Row 30 is below the strip. This tap shows that the view does take touches, so the zero above
    // was the strip's doing; the notice count is checked before it.
    screen.tap(Point(100, 30));
    EXPECT_EQ(v->touches, 1);
}

// ---------------------------------------------------------------- redraw per turn

TEST(WindowRedraw, CompositesOncePerTurnOnlyWhenSomethingChanged) {
    HeadlessOptions o;
    // Leaves the view added below as the one thing on the window whose changes matter to the
    // counts.
    o.statusBarHidden = true;
    HeadlessScreen screen(o);
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    screen.window().addSubview(v);
    // Uses up the redraw that adding the view caused, so that the counts below start from a
    // settled window.
    screen.runTurn();
    // Both counters run on from the start, so the test compares with these values and not with
    // fixed numbers.
    uint64_t presents = screen.presentCount();
    uint64_t composites = screen.window().compositeCount();
    screen.runTurn();
    screen.runTurn();
    EXPECT_EQ(screen.presentCount(), presents);
    // Three changes within one turn must be gathered into one composite and one present, not
    // three.
    v->setBackgroundColor(Color(1, 0, 0));
    v->setAlpha(0.5);
    v->setCenter(Point(50, 50));
    screen.runTurn();
    EXPECT_EQ(screen.presentCount(), presents + 1);
    EXPECT_EQ(screen.window().compositeCount(), composites + 1);
    // A view outside any window costs the window nothing.
    auto loose = std::make_shared<View>(Rect(0, 0, 10, 10));
    loose->setBackgroundColor(Color(0, 1, 0));
    screen.runTurn();
    EXPECT_EQ(screen.presentCount(), presents + 1);
}

// Reads the written file back, so that both the size and the colours have to survive the trip
// through PNG.
TEST(WindowRedraw, WritesAPng) {
    testsupport::TempDir dir;
    HeadlessScreen screen;
    auto v = std::make_shared<View>(Rect(10, 30, 100, 100));
    v->setBackgroundColor(Color(0, 0, 1));
    screen.window().addSubview(v);
    std::string path = dir.file("shots/window.png");
    ASSERT_TRUE(screen.writePNG(path).ok());
    auto loaded = gfx::Image::load(path);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->pixelWidth(), 320);
    // The square spans 10 to 110 across and 30 to 130 down at one pixel to a point, so this pixel
    // lies well inside it.
    EXPECT_TRUE(near(loaded->pixelARGB(50, 60), 0x0000ff));
}

// ---------------------------------------------------------------- application life

TEST(ApplicationLife, CallbacksAndNotificationsInOrder) {
    HeadlessScreen screen;
    auto delegate = std::make_shared<LifeDelegate>();
    Collector c;
    // Watched before launch, or the notice that launching has finished would be missed.
    for (const char* n : {kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                          kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                          kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification,
                          kApplicationDidReceiveMemoryWarningNotification}) {
        c.watch(n);
    }
    core::Value options = core::Value::dict();
    options.set(kLaunchOptionsURLKey, "zubrik://forum");
    screen.launch(delegate, options);
    Application& app = Application::shared();
    EXPECT_EQ(app.state(), ApplicationState::Active);
    EXPECT_EQ(delegate->options[kLaunchOptionsURLKey].stringValue(), "zubrik://forum");
    EXPECT_EQ(app.launchOptions(), options);

    app.launch();  // only once
    app.becomeActive();  // already active: nothing
    app.enterBackground();  // resigns first
    EXPECT_EQ(app.state(), ApplicationState::Background);
    app.becomeActive();  // comes back through the foreground
    EXPECT_TRUE(screen.key('m', ModCtrl | ModShift));  // memory warning shortcut
    app.terminate();
    EXPECT_EQ(app.state(), ApplicationState::NotRunning);

    // Launching gives launch and active, and the two repeated calls add nothing. Going to the
    // background gives resign and background, coming back gives foreground and active, and the
    // shortcut gives memory. The application is active again when it is terminated, so resign
    // comes before terminate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground",
                                                         "active", "memory", "resign", "terminate"}));
    // The same nine steps in the same order as the delegate's calls. How a call and its
    // notification follow each other within a step is not checked.
    EXPECT_EQ(c.names, (std::vector<std::string>{
                           kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                           kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                           kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
                           kApplicationDidReceiveMemoryWarningNotification, kApplicationWillResignActiveNotification,
                           kApplicationWillTerminateNotification}));
}

TEST(ApplicationLife, KeyWindowAndItsStatusSettings) {
    HeadlessScreen screen;
    Application& app = Application::shared();
    EXPECT_EQ(app.keyWindow(), &screen.window());
    EXPECT_TRUE(screen.window().isKeyWindow());
    // Set before the second window exists: that window must take the style over when it becomes
    // the key window.
    app.setStatusBarStyle(StatusBarStyle::BlackTranslucent);
    {
        // Held by this block alone. The window has to die at its end, so the application must not
        // keep a counted reference to its key window.
        auto other = std::make_shared<Window>(DeviceKind::Phone, 1.0);
        other->makeKeyAndVisible();
        EXPECT_EQ(other->statusBar().style(), StatusBarStyle::BlackTranslucent);
        EXPECT_FALSE(screen.window().isKeyWindow());
    }
    // The key role does not fall back to the screen's window, which is still there; the
    // application is left with none.
    EXPECT_EQ(app.keyWindow(), nullptr);  // the key window died
}

// ---------------------------------------------------------------- start options

TEST(StartOptions, ParsesKnownAndKeepsTheRest) {
    // Covers the forms an option can take: a bare flag, a value in the next argument and a value
    // after an equals sign. --landscape becomes orientation 3.
    auto o = backend::parseStartOptions({"--tablet", "--scale", "2", "--landscape", "--url=x", "--out=/tmp/a"});
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o->device, DeviceKind::Tablet);
    EXPECT_EQ(o->scale, 2);
    EXPECT_EQ(o->orientation, 3);
    EXPECT_EQ(o->outDir, "/tmp/a");
    // An option the parser does not know is passed on whole and in its own form, not treated as an
    // error.
    EXPECT_EQ(o->rest, (std::vector<std::string>{"--url=x"}));
    // Known options with a bad value do fail: a scale of 3 is refused, and so is --out with
    // nothing after it.
    EXPECT_FALSE(backend::parseStartOptions({"--scale", "3"}).ok());
    EXPECT_FALSE(backend::parseStartOptions({"--out"}).ok());
    auto t = backend::parseStartOptions({"--tall-phone", "--headless"});
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->device, DeviceKind::TallPhone);
    EXPECT_TRUE(t->headless);
}

// The scale a window opens at: the largest quarter step from 1 at which it
// and its frame fit on the display; a scale asked for wins.
TEST(StartOptions, TheWindowOpensAsLargeAsTheDisplayHoldsIt) {
    struct Case {
        // 0 means that no scale was asked for; the last two rows ask for one and get it, even
        // where the window is then higher than the display.
        double asked;
        Size points;
        Size usable;
        double scale;
    };
    // The rows fix the frame's height at 40 pixels: 480 points at scale 2 make 960, which go into
    // 1000 but not into 999. On 1366 x 728 a scale of 1.5 would need 720 + 40, so 1.25 with 600 +
    // 40 is left. On 3840 x 2160 a scale of 4.25 would still fit at 2040 + 40, so that row shows
    // the limit of 4.
    const Case cases[] = {
        {0, Size(320, 480), Size(1920, 1040), 2},     // 640 x 960 and the frame fit
        {0, Size(320, 480), Size(1366, 728), 1.25},   // too low for twice
        {0, Size(320, 480), Size(680, 999), 1.75},    // one pixel short of twice with the frame
        {0, Size(320, 480), Size(680, 1000), 2},      // exactly enough
        {0, Size(320, 480), Size(3840, 2160), 4},     // never past four times
        {0, Size(320, 480), Size(), 1},               // the display is not known
        {0, Size(768, 1024), Size(1920, 1080), 1},
        {0, Size(768, 1024), Size(3840, 2160), 2},
        {0, Size(480, 320), Size(1000, 700), 2},      // sideways
        {0, Size(768, 1024), Size(600, 800), 1},      // larger than the display: never below 1
        {1, Size(320, 480), Size(3840, 2160), 1},     // asked for
        {2, Size(320, 480), Size(800, 600), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points.width) + "x" + std::to_string(c.points.height) + " on " +
                     std::to_string(c.usable.width) + "x" + std::to_string(c.usable.height));
        // Quarter steps are exact in binary floating point, so plain equality will do.
        EXPECT_EQ(backend::chooseWindowScale(c.asked, c.points, c.usable), c.scale);
    }
}

// The layout a window opens with: the device asked for, as large as the
// display holds it; without one, the largest layout the display holds.
TEST(StartOptions, WithoutADeviceTheWindowOpensAsTheLargestLayoutTheDisplayHolds) {
    struct Case {
        const char* what;
        // Empty where no device was asked for. The orientation is then chosen too: the first row
        // passes 1 and expects 3.
        std::optional<DeviceKind> device;
        int orientation;
        double asked;
        Size usable;
        DeviceLayout expected;
    };
    // Worked with the same 40 pixel frame. A tablet sideways is 1024 x 768, at 1.25 it is 1280 x
    // 960, and 960 + 40 goes into 1080 while 1.5 needs 1152. On 1366 x 740 the tablet's 768 is too
    // high even at 1, so the tall phone is taken: 568 x 320 at 2 needs 640 + 40, and 2.25 would
    // need 720 + 40.
    const Case cases[] = {
        {"a 1080p display: a tablet sideways", std::nullopt, 1, 0, Size(1920, 1080), {DeviceKind::Tablet, 3, 1.25}},
        {"a 1280 x 1024 display", std::nullopt, 1, 0, Size(1280, 1024), {DeviceKind::Tablet, 3, 1}},
        {"a 4K display", std::nullopt, 1, 0, Size(3840, 2160), {DeviceKind::Tablet, 3, 2.75}},
        {"a laptop's display: a tall phone sideways", std::nullopt, 1, 0, Size(1366, 740), {DeviceKind::TallPhone, 3, 2}},
        {"--scale 2 stays", std::nullopt, 1, 2, Size(1920, 1080), {DeviceKind::TallPhone, 3, 2}},
        {"the display not known: a phone", std::nullopt, 1, 0, Size(), {DeviceKind::Phone, 1, 1}},
        {"--device phone", DeviceKind::Phone, 1, 0, Size(1920, 1080), {DeviceKind::Phone, 1, 2}},
        {"--device tablet --landscape", DeviceKind::Tablet, 3, 0, Size(1920, 1080), {DeviceKind::Tablet, 3, 1.25}},
        {"--device tall-phone --scale 1", DeviceKind::TallPhone, 1, 1, Size(3840, 2160), {DeviceKind::TallPhone, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend::SdlOptions o;
        o.device = c.device;
        o.orientation = c.orientation;
        o.scale = c.asked;
        // The display's size is passed in and not asked for here, so these cases run without a
        // display.
        const DeviceLayout got = backend::chooseStartLayout(o, c.usable);
        EXPECT_EQ(int(got.kind), int(c.expected.kind));
        EXPECT_EQ(got.orientation, c.expected.orientation);
        EXPECT_EQ(got.scale, c.expected.scale);
    }
}

// ---------------------------------------------------------------- the SDL window

namespace {
// An SDL window at scale 1 under the dummy driver with a red 50-point square
// at its top left; null (with the reason) where SDL cannot open one.
core::Result<std::shared_ptr<backend::SdlScreen>> openDummyWithSquare() {
    // Has to be set before open, because SDL picks its video driver when video starts. It stays
    // set for the process, so a test that needs another driver must set it again.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    backend::SdlOptions o;
    o.device = DeviceKind::Phone;
    // Asked for outright, so a later resize keeps it, and one point is one pixel in the tests that
    // use this helper.
    o.scale = 1;
    auto opened = backend::SdlScreen::open(o);
    // The error goes back to the caller, which skips its test and gives the message as the reason.
    if (!opened.ok()) return opened;
    // The upper 20 points of the square lie under the status strip, so the tests look for red from
    // row 30 down.
    auto v = std::make_shared<View>(Rect(0, 0, 50, 50));
    v->setBackgroundColor(Color(1, 0, 0));
    opened.value()->window().addSubview(v);
    return opened;
}
}  // namespace

TEST(SdlWindow, OpensUnderTheDummyDriverAndPresents) {
    auto opened = openDummyWithSquare();
    if (!opened.ok()) GTEST_SKIP() << opened.error().message;
    auto screen = opened.value();
    // One turn of the main queue draws the window without a real run loop; the pump then handles
    // what SDL has waiting.
    core::MainQueue::shared().runOnce();
    screen->pumpEvents();
    EXPECT_GE(screen->window().compositeCount(), 1u);
    EXPECT_EQ(Application::shared().keyWindow(), &screen->window());
    gfx::Image shown = screen->screenshot();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelWidth(), 320);
    // Column 25 and row 40 are inside the square and below the strip.
    EXPECT_TRUE(near(shown.pixelARGB(25, 40), 0xff0000));
    // The clipboard is SDL's while the window is open.
    Clipboard::general().setText("through SDL");
    EXPECT_EQ(Clipboard::general().text(), "through SDL");
    screen.reset();
    Application::shared().resetForTesting();
}

// At scale 1 the tablet sideways, 1024 x 768, goes into 1100 x 800, so the window that opened as a
// phone changes both its kind and its orientation.
TEST(SdlWindow, AResizedWindowShowsTheLayoutThatFitsPixelForPixel) {
    auto opened = openDummyWithSquare();
    if (!opened.ok()) GTEST_SKIP() << opened.error().message;
    auto screen = opened.value();
    screen->resizeWindow(1100, 800);
    // Events are pumped before the queue's turn here, so that the new size is taken in before the
    // picture is drawn for it.
    screen->pumpEvents();
    core::MainQueue::shared().runOnce();
    EXPECT_EQ(screen->window().deviceKind(), DeviceKind::Tablet);
    EXPECT_EQ(screen->window().orientation(), 3);
    gfx::Image shown = screen->screenshot();
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(shown.pixelWidth(), 1100);
    // The 1024 × 768 picture centred: 38 and 16 pixels of margin.
    EXPECT_TRUE(near(shown.pixelARGB(38 + 10, 16 + 30), 0xff0000));
    // Column 49 is the square's last and column 50 the first beyond it. A picture stretched to the
    // window would put the edge elsewhere.
    EXPECT_TRUE(near(shown.pixelARGB(38 + 49, 16 + 30), 0xff0000));
    EXPECT_FALSE(near(shown.pixelARGB(38 + 50, 16 + 30), 0xff0000));
    // Column 10 lies in the 38 pixel margin, which is filled with dark grey and not with the
    // layout's own content.
    EXPECT_TRUE(near(shown.pixelARGB(10, 400), 0x333333, 2));
    screen.reset();
    Application::shared().resetForTesting();
}

// Scrolling may shift pixels that are already shown and draw just the uncovered part. This
// compares the result of several such steps with one complete redraw.
TEST(SdlWindow, AScrolledListShowsWhatAFullRedrawShows) {
    auto opened = openDummyWithSquare();
    if (!opened.ok()) GTEST_SKIP() << opened.error().message;
    auto screen = opened.value();
    auto scroll = std::make_shared<ScrollView>(Rect(0, 60, 320, 400));
    scroll->setBackgroundColor(Color::white());
    // 60 rows of 40 points make 2400 in a view 400 high, so offsets up to 2000 are in range and
    // the largest used below is 1000.
    scroll->setContentSize(Size(320, 40 * 60));
    for (int i = 0; i < 60; ++i) {
        // One point is left free under each row, so the white background shows as a thin line that
        // would give away a shift by a single pixel.
        auto row = std::make_shared<View>(Rect(0, i * 40, 320, 39));
        // The two cycles of 7 and 5 repeat together after 35 rows, far more than the view shows at
        // once, so a row in the wrong place has the wrong colour.
        row->setBackgroundColor(Color(0.2 + (i % 7) * 0.1, 0.9 - (i % 5) * 0.1, 0.5));
        scroll->addSubview(row);
    }
    screen->window().addSubview(scroll);
    // Draws the list once before the counter is read, so the count covers the scrolling alone.
    core::MainQueue::shared().runOnce();
    const uint64_t moved = screen->window().movedCompositeCount();
    // Frame after frame, down and back up: the display moves what it shows.
    for (double y : {23.0, 46.0, 69.0, 400.0, 377.0, 354.0, 1000.0, 977.0}) {
        // Most steps are 23 points. The jump from 354 to 1000 is longer than the view's 400
        // points, so nothing shown before it can be used again.
        scroll->setContentOffset(Point(0, y));
        core::MainQueue::shared().runOnce();
        screen->pumpEvents();
    }
    // At least five of the eight steps must have been moved. Without this check the comparison
    // below would also pass if each frame were drawn afresh.
    EXPECT_GE(screen->window().movedCompositeCount(), moved + 5);
    const gfx::Image shown = screen->screenshot();
    ASSERT_FALSE(shown.isNull());
    // Asks for a redraw of the whole window. The screenshot has to be taken before this, while the
    // display still shows the moved picture.
    screen->window().setNeedsComposite();
    const gfx::Image full = screen->window().picture();
    ASSERT_EQ(shown.pixelWidth(), full.pixelWidth());
    ASSERT_EQ(shown.pixelHeight(), full.pixelHeight());
    // Counted and checked once, so a failure gives one number and not a message for each of up to
    // 153,600 pixels.
    long differing = 0;
    for (int y = 0; y < full.pixelHeight(); ++y) {
        for (int x = 0; x < full.pixelWidth(); ++x) differing += rgb(shown.pixelARGB(x, y)) != rgb(full.pixelARGB(x, y));
    }
    EXPECT_EQ(differing, 0);
    scroll.reset();
    screen.reset();
    Application::shared().resetForTesting();
}

// On a real X display the window's picture goes to the display through its
// own shared image: no OpenGL (Mesa's software GL where there is no graphics
// card: about 100 MB of libraries and a thread per core) is loaded to copy a
// picture the program has already drawn. Its own process: SDL's video stays
// up until the process ends.
TEST(SdlX11Window, ShowsItsPictureWithoutLoadingOpenGL) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb here";
    // Declared before the screen and so destroyed after it: the display must outlive the window
    // that is shown on it.
    testsupport::FakeServer display;
    ASSERT_TRUE(display.start(testsupport::FakeServer::fakesDir() + "/fake_display.py")) << display.error();
    // X display N listens on TCP port 6000 + N, so a server on port 6005 is reached as ":5".
    setenv("DISPLAY", (":" + std::to_string(display.port() - 6000)).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // A value inherited from the environment could make SDL choose another way of showing the
    // picture, and the test would then measure that choice.
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    backend::SdlOptions o;
    o.device = DeviceKind::Phone;
    o.scale = 1;
    auto opened = backend::SdlScreen::open(o);
    // Not a skip as in the dummy driver tests: the display is known to be running by now, so a
    // window that does not open is a failure.
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto screen = opened.value();
    auto v = std::make_shared<View>(Rect(0, 0, 50, 50));
    v->setBackgroundColor(Color(0, 0, 1));
    screen->window().addSubview(v);
    core::MainQueue::shared().runOnce();
    screen->pumpEvents();
    EXPECT_GE(screen->window().compositeCount(), 1u);
    gfx::Image shown = screen->screenshot();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelWidth(), 320);
    EXPECT_TRUE(near(shown.pixelARGB(25, 40), 0x0000ff));
    // Column 75 is beyond the 50-point square, so the blue found above is the square and not the
    // whole window.
    EXPECT_FALSE(near(shown.pixelARGB(75, 40), 0x0000ff));
    // On Linux this lists the files mapped into the process. It is read after the picture has been
    // shown, so libraries loaded for drawing are in it.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // Collects the matching lines, so that a failure names the libraries. A line that matches two
    // names appears twice, which does not matter because the text has to be empty.
    std::string gl;
    while (std::getline(maps, line))
        for (const char* lib : {"libGL.so", "libGLX", "libEGL", "_dri.so", "libLLVM"})
            if (line.find(lib) != std::string::npos) gl += line + "\n";
    EXPECT_EQ(gl, "");
    screen.reset();
    Application::shared().resetForTesting();
}

// With no scale asked for, a resized window shows the largest layout at the
// scale that fills it: drawn at that scale (sharp), not stretched.
TEST(SdlWindow, AResizedWindowChoosesItsScaleWhenNoneWasAskedFor) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    backend::SdlOptions o;
    // The scale is left unset, which is why openDummyWithSquare, with its fixed scale of 1, cannot
    // be used here.
    o.device = DeviceKind::Phone;
    auto opened = backend::SdlScreen::open(o);
    if (!opened.ok()) GTEST_SKIP() << opened.error().message;
    auto screen = opened.value();
    auto square = std::make_shared<View>(Rect(0, 0, 50, 50));
    square->setBackgroundColor(Color(1, 0, 0));
    screen->window().addSubview(square);
    struct Step {
        int width, height;
        DeviceKind kind;
        double scale;
    };
    // 1400 x 900 is too low for 1.25, which needs 960 rows. 1500 x 1150 is two rows short of 1.5,
    // which needs 1152. The last size is exactly twice 1024 x 768, so no room for a frame is taken
    // off here.
    for (const Step& step : {Step{1400, 900, DeviceKind::Tablet, 1}, Step{1500, 1150, DeviceKind::Tablet, 1.25},
                             Step{2048, 1536, DeviceKind::Tablet, 2}}) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        screen->resizeWindow(step.width, step.height);
        screen->pumpEvents();
        core::MainQueue::shared().runOnce();
        EXPECT_EQ(screen->window().deviceKind(), step.kind);
        EXPECT_EQ(screen->window().scale(), step.scale);
        gfx::Image shown = screen->screenshot();
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.pixelWidth(), step.width);
        // The 1024 x 768 picture at its scale, centred: the square's far
        // edge lies 50 points in, at that many pixels.
        const int left = (step.width - int(1024 * step.scale)) / 2, top = (step.height - int(768 * step.scale)) / 2;
        // For 1500 x 1150 at 1.25 the margins are 110 and 95, so edge is 110 + 62 = 172 and y is
        // 95 + 37 = 132. The true edge lies at 172.5; reading at 170 and 173 avoids the column
        // that is half covered.
        const int edge = left + int(50 * step.scale), y = top + int(30 * step.scale);  // below the status strip
        EXPECT_TRUE(near(shown.pixelARGB(edge - 2, y), 0xff0000));
        EXPECT_FALSE(near(shown.pixelARGB(edge + 1, y), 0xff0000));
        // At 2048 x 1536 the picture fills the window and there is no margin to look at.
        if (left > 2) {
            EXPECT_TRUE(near(shown.pixelARGB(2, step.height / 2), 0x333333, 2));
        }
    }
    screen.reset();
    Application::shared().resetForTesting();
}
