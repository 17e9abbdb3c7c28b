// Helpers shared by the UI tests: a headless screen per test and pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "graphics/Context.h"
#include "ui/Application.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace uitest {

// A fresh headless phone window (status strip hidden so that pixels at the
// top belong to the views) with a white root view filling it.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend::HeadlessOptions o;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
        root->setBackgroundColor(ui::Color::white());
        root->setAutoresizingMask(ui::FlexibleSize);
        screen->window().addSubview(root);
        screen->runTurn();
    }
    void TearDown() override {
        root.reset();
        screen.reset();
    }
    ui::Window& window() { return screen->window(); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ui::View> root;
};

// How many pixels differ between two pictures of one size (-1: sizes differ).
inline long differingPixels(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    long n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        auto rowA = reinterpret_cast<const uint32_t*>(a.data() + size_t(y) * size_t(a.stride()));
        auto rowB = reinterpret_cast<const uint32_t*>(b.data() + size_t(y) * size_t(b.stride()));
        if (std::memcmp(rowA, rowB, size_t(a.pixelWidth()) * 4) == 0) continue;
        for (int x = 0; x < a.pixelWidth(); ++x) n += rowA[x] != rowB[x];
    }
    return n;
}

// The largest difference of one channel between two pictures of one size
// (-1: sizes differ), in 8-bit steps of the premultiplied values.
inline int largestChannelDifference(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int most = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const uint8_t* rowA = a.data() + size_t(y) * size_t(a.stride());
        const uint8_t* rowB = b.data() + size_t(y) * size_t(b.stride());
        for (int x = 0; x < a.pixelWidth() * 4; ++x) most = std::max(most, std::abs(int(rowA[x]) - int(rowB[x])));
    }
    return most;
}

// The picture the host has equals a composite of everything from scratch.
inline void expectSameAsFullRedraw(backend::HeadlessScreen& screen) {
    gfx::Image shown = screen.snapshot();
    screen.window().setNeedsComposite();
    gfx::Image full = screen.window().picture();
    EXPECT_EQ(differingPixels(shown, full), 0);
}

inline uint32_t rgb(uint32_t argb) { return argb & 0xffffff; }

// Whether the pixel is close to the colour (each channel within `tolerance`).
inline bool near(uint32_t argb, uint32_t expectedRGB, int tolerance = 8) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int((argb >> shift) & 0xff), b = int((expectedRGB >> shift) & 0xff);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// A view that fills itself with one colour through drawRect and counts draws.
class SolidView : public ui::View {
public:
    explicit SolidView(const ui::Rect& frame, ui::Color c = ui::Color(1, 0, 0)) : View(frame), color(c) {}
    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override {
        ++draws;
        dirtyRects.push_back(dirty);
        ctx.setFillColor(color);
        ctx.fillRect(bounds());
    }
    ui::Color color;
    int draws = 0;
    std::vector<ui::Rect> dirtyRects;
};

}  // namespace uitest
