// Drawings that views showing the same content share. A view that names
// everything its drawing depends on (View::drawingKey: a label's text, font,
// colour, alignment and lines) takes, when it must be drawn whole, the drawing
// another view of the same key, size and scale made recently, instead of
// laying its content out and drawing it again: a reused cell scrolled in with
// a date, a count or a name seen a moment ago, a list drawn again after a jump.
//
// The drawings are immutable pictures held by both views; the cache keeps the
// most recently used ones, at most kMaxBytes and kMaxCount, each in the
// drawing budget (PictureBudget.h) as an unpinned entry, so a memory warning
// or a full budget lets them go first like any drawing off screen. A change
// of the fonts (a font file added, the system family set) empties it; colours
// are part of the key, so a theme's new colours never meet an old drawing.
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "core/LruBudget.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace ui {

class SharedDrawings {
public:
    static constexpr int64_t kMaxBytes = 16LL * 1024 * 1024;
    // A larger drawing (a long wrapped text) is seldom met again: not kept.
    static constexpr int64_t kMaxEntryBytes = 1024LL * 1024;
    static constexpr size_t kMaxCount = 1024;

    static SharedDrawings& shared();

    // The key of a view's drawing: what the view names, then where its
    // bounds lie and the scale drawn at.
    static std::string keyFor(std::string viewKey, const gfx::Rect& bounds, double scale);
    // The drawing kept under `key` (null when none), now the most recent.
    gfx::Image find(const std::string& key);
    // Keeps `image` under `key` (replacing what was there).
    void keep(const std::string& key, const gfx::Image& image);
    void clear();
    // Off: nothing is kept or found, every view draws its own (tests compare
    // against drawings made afresh). On unless set.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    size_t count() const { return entries_.size(); }
    int64_t bytes() const { return bytes_; }
    // Look-ups answered from the cache since the process began (tests).
    uint64_t hits() const { return hits_; }

private:
    struct Entry {
        gfx::Image image;
        int64_t bytes = 0;
        core::LruBudget::Entry budget;
        std::list<std::string>::iterator at;
    };
    void dropFontsChanged();
    void erase(const std::string& key);

    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_;  // most recent first
    int64_t bytes_ = 0;
    uint64_t hits_ = 0;
    uint64_t fontsGeneration_ = 0;
    bool enabled_ = true;
};

}  // namespace ui
