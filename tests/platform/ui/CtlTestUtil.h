// Helpers for the tests of controls, controllers, alerts and sheets: a
// headless phone (or tablet) screen with one fixed font, taps on views, pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "backend/Headless.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Animation.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ctltest {

inline void useTestFont() {
    static bool done = [] {
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        gfx::Font::setSystemFamily("DejaVu Sans");
        gfx::clearTextCaches();
        return true;
    }();
    (void)done;
}

// The centre of a view in window coordinates.
inline gfx::Point centreOf(const ui::View& v) {
    return v.convertPointTo(gfx::Point(v.bounds().midX(), v.bounds().midY()), nullptr);
}

// A screen without a root view: controllers make their own.
class CtlTest : public ::testing::Test {
protected:
    virtual ui::DeviceKind device() const { return ui::DeviceKind::Phone; }
    virtual bool statusBarHidden() const { return false; }

    void SetUp() override {
        useTestFont();
        backend::HeadlessOptions o;
        o.device = device();
        o.statusBarHidden = statusBarHidden();
        screen = std::make_unique<backend::HeadlessScreen>(o);
        screen->runTurn();
    }
    void TearDown() override { screen.reset(); }

    ui::Window& window() { return screen->window(); }
    void tap(const ui::View& v) { screen->tap(centreOf(v)); }
    // Lets every running animation end.
    void settle(double seconds = 0.5) { screen->advance(seconds); }
    // Moves the clock a frame at a time until no animation runs and the turn
    // after the last one (where completions run) has started none; false
    // when still busy after `limit` seconds.
    bool waitIdle(double limit = 5) {
        for (double waited = 0; waited < limit; waited += 1.0 / 60) {
            if (ui::runningAnimationCount() == 0) {
                screen->runTurn();
                if (ui::runningAnimationCount() == 0) return true;
            }
            screen->advance(1.0 / 60);
        }
        return false;
    }
    uint32_t pixel(double x, double y) {
        gfx::Image img = screen->snapshot();
        return img.pixelARGB(int(x * img.scale()), int(y * img.scale()));
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
};

// A white root view filling the window, for plain view trees.
class ViewTreeTest : public CtlTest {
protected:
    bool statusBarHidden() const override { return true; }
    void SetUp() override {
        CtlTest::SetUp();
        root = std::make_shared<ui::View>(window().bounds());
        root->setBackgroundColor(ui::Color::white());
        root->setAutoresizingMask(ui::FlexibleSize);
        window().addSubview(root);
        screen->runTurn();
    }
    void TearDown() override {
        root.reset();
        CtlTest::TearDown();
    }
    std::shared_ptr<ui::View> root;
};

// Counts the pixels of an area close to a colour.
inline int countNear(const gfx::Image& img, const gfx::Rect& r, uint32_t rgb, int tolerance = 40) {
    int n = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y) {
        for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
            if (uitest::near(img.pixelARGB(x, y), rgb, tolerance)) ++n;
        }
    }
    return n;
}

}  // namespace ctltest
