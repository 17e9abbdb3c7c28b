// Helpers of the style chain and style sheet tests: the fixed test font, a
// delegate that supplies text and image, a link that records what reached it,
// and drawing a chain into a bitmap.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleContext.h"

namespace styletest {

// DejaVu Sans as the system family, so that text sizes agree everywhere.
inline void useTestFont() {
    static const bool done = [] {
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        gfx::Font::setSystemFamily("DejaVu Sans");
        gfx::clearTextCaches();
        return true;
    }();
    (void)done;
}

// Supplies a text, an image and (when asked to) custom content.
class Delegate : public KXStyleDelegate {
public:
    std::optional<std::string> text;
    gfx::Image image;
    bool drawsCustom = false;
    int customCalls = 0;
    int textCalls = 0;

    std::optional<std::string> textForLayerWithStyle(const KXStyle&) override {
        ++textCalls;
        return text;
    }
    gfx::Image imageForLayerWithStyle(const KXStyle&) override { return image; }
    bool drawLayerWithStyle(KXStyleContext&, const KXStyle&) override {
        if (!drawsCustom) return false;
        ++customCalls;
        return true;
    }
};

// A link that records the context as it reached it, then passes it on.
class Probe : public KXStyle {
public:
    using KXStyle::KXStyle;
    struct Seen {
        gfx::Rect frame, contentFrame;
        KXShapePtr shape;
        bool didDrawContent = false;
    };
    mutable std::vector<Seen> seen;
    // Size this link adds (to see the sizing order).
    gfx::Size adds;

    static std::shared_ptr<Probe> make(KXStylePtr next = nullptr) { return std::make_shared<Probe>(std::move(next)); }

    void draw(KXStyleContext& c) const override {
        seen.push_back({c.frame(), c.contentFrame(), c.shape(), c.didDrawContent()});
        drawNext(c);
    }
    gfx::Size addToSize(gfx::Size size, KXStyleContext& c) const override {
        size.width += adds.width;
        size.height += adds.height;
        return nextSize(size, c);
    }
};

// Draws the chain over (0, 0, w, h) of a fresh bitmap (scale 1) and returns the picture.
inline gfx::Image drawChain(const KXStylePtr& style, gfx::Size size, KXStyleDelegate* delegate = nullptr,
                            std::optional<gfx::Font> font = std::nullopt, KXStyleContext* out = nullptr,
                            double scale = 1) {
    gfx::Context ctx = gfx::Context::bitmap(size, scale);
    KXStyleContext sc(&ctx);
    sc.setDelegate(delegate);
    sc.setFrame(gfx::Rect(0, 0, size.width, size.height));
    sc.setContentFrame(gfx::Rect(0, 0, size.width, size.height));
    sc.setFont(font);
    style->draw(sc);
    if (out) {
        out->setFrame(sc.frame());
        out->setContentFrame(sc.contentFrame());
        out->setShape(sc.shape());
        out->setDidDrawContent(sc.didDrawContent());
    }
    return ctx.makeImage();
}

// The size the chain answers for a zero size with the delegate.
inline gfx::Size chainSize(const KXStylePtr& style, KXStyleDelegate* delegate,
                           std::optional<gfx::Font> font = std::nullopt) {
    KXStyleContext sc;
    sc.setDelegate(delegate);
    sc.setFont(font);
    return style->addToSize(gfx::Size(), sc);
}

inline ::testing::AssertionResult colorNear(const gfx::Color& actual, const gfx::Color& expected,
                                            double tolerance = 0.02) {
    const gfx::Color e = expected.clamped();
    if (std::fabs(actual.r - e.r) <= tolerance && std::fabs(actual.g - e.g) <= tolerance &&
        std::fabs(actual.b - e.b) <= tolerance && std::fabs(actual.a - e.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual.describe() << " is not " << e.describe();
}

inline ::testing::AssertionResult sameColor(const gfx::Color& a, const gfx::Color& b, double tolerance = 1e-6) {
    if (std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
        std::fabs(a.a - b.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a.describe() << " != " << b.describe();
}

// Luminance-ish brightness of a pixel (0 dark .. 1 bright), alpha ignored.
inline double brightness(const gfx::Color& c) { return (c.r + c.g + c.b) / 3; }

}  // namespace styletest
