// Drawings that views showing the same content share. A view that names
// everything its drawing depends on (View::drawingKey: a label's text, font,
// colour, alignment and lines) takes, when it must be drawn whole, the drawing
// another view of the same key, size and scale made recently, instead of
// laying its content out and drawing it again: a reused cell scrolled in with
// a date, a count or a name seen a moment ago, a list drawn again after a jump.
//
// The drawings are immutable pictures held by both views; the cache keeps the
// most recently used ones, at most kMaxBytes and kMaxCount. A drawing is
// charged to the drawing budget once, however many views and the cache hold
// it (SharedCharge, PictureBudget.h): the cache's part is unpinned, so a
// memory warning or a full budget lets a drawing no shown view holds go first
// like any drawing off screen.
//
// The drawings of views that show in the first screenful of a scroll view's
// content (a list's top rows, the one its bottom edge cuts included, where a
// tap on the status strip takes it back) are kept
// apart, up to kMaxHomeBytes, in their own order, their charges pinned in the
// budget: scrolling far through other rows lets none of them go, even once
// those rows' drawings fill the budget, and the top comes back without
// drawing a label. A memory warning lets them all go.
//
// It keeps pictures stretched the same way too: a narrow picture a view
// shows stretched over it (a row-wide background) is resampled once per size
// and the copy pasted pixel for pixel by every view that shows it so. A change
// of the fonts (a font file added, the system family set) empties it; colours
// are part of the key, so a theme's new colours never meet an old drawing.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

#include "core/Notifications.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "ui/PictureBudget.h"

namespace ui {

class SharedDrawings {
public:
    static constexpr int64_t kMaxBytes = 16LL * 1024 * 1024;
    // A larger drawing (a long wrapped text) is seldom met again: not kept.
    static constexpr int64_t kMaxEntryBytes = 1024LL * 1024;
    static constexpr size_t kMaxCount = 1024;
    // The drawings of the tops of the lists shown last (about a tablet
    // screen of rows at two pixels a point), beside kMaxBytes.
    static constexpr int64_t kMaxHomeBytes = 12LL * 1024 * 1024;

    static SharedDrawings& shared();
    SharedDrawings();

    // The key of a view's drawing: what the view names, then where its
    // bounds lie and the scale drawn at.
    static std::string keyFor(std::string viewKey, const gfx::Rect& bounds, double scale);
    struct Found {
        gfx::Image image;
        // Its charge in the drawing budget, for the view that takes it to
        // share (valid until the cache changes).
        const SharedCharge::Hold* charge = nullptr;
    };
    // The drawing kept under `key` (a null image when none), now the most recent.
    Found find(const std::string& key);
    // Keeps `image` under `key` (replacing what was there), sharing the
    // charge `charge` (the view that drew it), or charged anew when that one
    // is not in the budget; `home`: drawn at the top of a scroll view's
    // content, kept with the other tops.
    void keep(const std::string& key, const gfx::Image& image, const SharedCharge::Hold& charge, bool home = false);
    // `picture` stretched over pixelWidth × pixelHeight pixels at `scale`,
    // as Context::drawImage resamples it: made the first time, kept while
    // the picture lives (a null image when sharing is off or the copy would
    // be larger than kMaxStretchedBytes).
    gfx::Image stretched(const gfx::Image& picture, int pixelWidth, int pixelHeight, double scale);
    static constexpr int64_t kMaxStretchedBytes = 4LL * 1024 * 1024;
    void clear();
    // Lets the least recently used drawings go until at most `bytes` are
    // kept, the tops' last.
    void keepAtMost(int64_t bytes);
    // Off: nothing is kept or found, every view draws its own (tests compare
    // against drawings made afresh). On unless set.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    size_t count() const { return entries_.size(); }
    int64_t bytes() const { return bytes_; }
    // Look-ups answered from the cache, and those that found nothing, since
    // the process began (tests, benchmarks).
    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }
    // Stretched pictures kept now (tests, benchmarks).
    size_t stretchedCount() const;
    // Drawings kept as the tops of scroll views, and their bytes (tests, benchmarks).
    size_t homeCount() const;
    int64_t homeBytes() const { return homeBytes_; }

private:
    struct Entry {
        gfx::Image image;
        int64_t bytes = 0;
        SharedCharge::Hold charge;
        std::list<std::string>::iterator at;
        // What a stretched copy was made from: held so that its pixels'
        // address, part of the key, names no other picture meanwhile.
        gfx::Image source;
        bool home = false;
    };
    void dropFontsChanged();
    void erase(const std::string& key);
    // Makes room for `image` and keeps it under `key` with the budget's part
    // `part` gives, pinned or not (or one of its own); false when it could
    // not be kept.
    bool store(const std::string& key, const gfx::Image& image, int64_t bytes,
               const std::function<SharedCharge::Hold(bool, std::function<void()>)>& part, gfx::Image source,
               bool home = false);
    std::list<std::string>& orderOf(const Entry& e) { return e.home ? homeOrder_ : order_; }

    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_;      // most recent first
    std::list<std::string> homeOrder_;  // the tops, most recent first
    int64_t bytes_ = 0;                 // both kinds
    int64_t homeBytes_ = 0;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
    uint64_t fontsGeneration_ = 0;
    bool enabled_ = true;
    core::Observation warning_;
};

}  // namespace ui
