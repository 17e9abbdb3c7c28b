// Inside the graphics module only: the state behind gfx::Context, shared with
// the text drawing code.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

#include "graphics/Context.h"
#include "graphics/ImageInternal.h"

namespace gfx {

struct Context::Impl {
    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr;  // owned for bitmap contexts
    // A bitmap context's pixels, which its surface draws into.
    std::shared_ptr<Image::Bitmap> pixels;
    double scale = 1.0;
    int pixelWidth = 0;
    int pixelHeight = 0;

    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        bool usePattern = false;
        Image pattern;
        Point patternPhase;
        double alpha = 1.0;
        BlendMode blend = BlendMode::Normal;
        bool shadowOn = false;
        Shadow shadow;
    };
    struct Mask {
        cairo_pattern_t* pattern = nullptr;  // in the user space of the moment it was set
        Image keep;                          // keeps the pixels behind the pattern alive
    };
    struct Level {
        bool layer = false;
        State saved;
        std::vector<Mask> masks;  // groups pushed by clipToMask at this level
        double layerAlpha = 1.0;
    };

    State st;
    std::vector<Level> levels;
    std::vector<Mask> rootMasks;

    ~Impl();

    std::vector<Mask>& currentMasks() { return levels.empty() ? rootMasks : levels.back().masks; }
    // Pops the groups of clipToMask and paints them through their masks.
    void closeMasks(std::vector<Mask>& masks);
    // Closes every open level (layers and saves) and mask.
    void finishAll();

    void setSourceColor(Color c);
    // Sets the fill colour or pattern as the source.
    void setFillSource();
    // Runs `draw` so that the current shadow (if any) falls behind what it paints.
    void shadowed(const std::function<void()>& draw);
    // Paints a group through `alpha`, with the shadow behind it when given.
    void compositeGroup(cairo_pattern_t* group, double alpha, const Shadow* shadow);
    void drawShadowOf(cairo_pattern_t* group, const Shadow& shadow, double alpha);
    // Runs `f` on an empty path and puts the caller's path back afterwards.
    void withOwnPath(const std::function<void()>& f);
    // Adds a mask pattern (in current user space) as a clip until the matching restore.
    void pushMask(cairo_pattern_t* maskPattern, Image keep);
    // Device-space (pixel) box of the current clip, intersected with the bitmap.
    bool deviceClipBox(int& x0, int& y0, int& x1, int& y1) const;
};

}  // namespace gfx
