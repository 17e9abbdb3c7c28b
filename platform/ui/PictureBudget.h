// The budget of decoded pictures that views show and that can be decoded
// again from where they came from (the picture loaders' file caches, the URL
// cache's data files): one for the process. A view's pictures are pinned while
// the view is in a window (on screen, drawn at every composite that reaches
// it); out of a window they take their turn, and the pictures of the view
// that left a window longest ago are let go first. A view that got its
// pictures back this way decodes them again when it enters a window.
//
// The views' own drawings (the pictures views keep of what drawRect drew) have
// a budget of their own beside this one, under the same rules.
//
// A view keeps a picture of what it drew, so a frame only composites and the
// window redraws only the rectangles that changed (a scroll moves the window's
// own pixels, Window.h). Views of the platform's kinds that keep the base
// drawing, which draws nothing (plain views, cells, scroll, table and image
// views, exactly those classes), keep no picture. A list still builds one cell
// per record ahead (the cell keeps its record, selection, editing and accessory
// type), so callers see no difference from the cell parts budget; a change to
// a far row goes into its record or its parts maker (the topic rows'
// restyleTopicCellAsRead wraps the maker), never only into views that may be
// let go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/LruBudget.h"

namespace ui {

// The process-wide budget of decoded pictures (64 MB unless set otherwise).
// A memory warning lets go of every picture that is not on screen.
core::LruBudget& decodedPictureBudget();

// The budget of the pictures views keep of their own drawings (View.h): a few
// tablet screens at two pixels a point (48 MB unless set otherwise). Views in a
// window are pinned; a view whose drawing was let go draws again when shown.
// A memory warning lets go of every drawing of a view out of a window.
core::LruBudget& drawingBudget();

// One drawing's single charge in a budget, however many hold it: views that
// show the same picture (SharedDrawings.h) and the store that keeps it for
// the next one. Each holder has a Hold; the picture's bytes are in the budget
// once, pinned while any holder is pinned, and leave with the last holder.
// When the budget lets the picture go, every holder's release runs (each drops
// its copy; the picture's memory goes with the last). Main thread only.
class SharedCharge {
public:
    struct State;
    class Hold {
    public:
        Hold() = default;
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // The charge is in the budget and this holder has not let it go.
        bool active() const;
        // Now the most recently used.
        void touch();
        // Pinned: the charge stays while this holder shows it.
        void setPinned(bool pinned);
        // Another holder of the same picture, charged nothing more.
        [[nodiscard]] Hold share(bool pinned, std::function<void()> release) const;
        // This holder lets go (its release does not run); the charge leaves
        // the budget with its last holder.
        void reset();

    private:
        friend class SharedCharge;
        Hold(std::shared_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
        std::shared_ptr<State> state_;
        uint64_t id_ = 0;
    };

    // A new picture of `bytes` in `budget` with its first holder.
    [[nodiscard]] static Hold add(core::LruBudget& budget, int64_t bytes, bool pinned, std::function<void()> release);
};

// One view's share of that budget. Main thread only.
class PictureBudgetShare {
public:
    PictureBudgetShare() = default;
    PictureBudgetShare(const PictureBudgetShare&) = delete;
    PictureBudgetShare& operator=(const PictureBudgetShare&) = delete;

    // Puts `bytes` of pictures into the budget in place of what was there;
    // `release` drops them when the budget needs the room. It runs on the main
    // thread, only while `owner` (the view) lives and only for this share's
    // latest pictures.
    void keep(int64_t bytes, bool onScreen, std::weak_ptr<const void> owner, std::function<void()> release);
    // In a window: pinned; out of one: the most recently shown.
    void setOnScreen(bool onScreen);
    // Out of the budget (the pictures were replaced or the view is going).
    void clear();
    // The pictures are in the budget (neither let go nor cleared).
    bool active() const { return entry_.active(); }

private:
    core::LruBudget::Entry entry_;
    uint64_t generation_ = 0;
};

// The table cells with a parts maker (TableViewCell.h) that keep their parts:
// counted in cells, not bytes, those in a view tree (pinned) included: 16
// unless set otherwise, a tablet screen of rows and some more at two pixels a
// point. Of the cells out of any view tree, the one that left longest ago
// lets its parts go first. A memory warning lets go of the parts of every
// cell out of a view tree. Main thread only.
core::LruBudget& cellPartsBudget();

}  // namespace ui
