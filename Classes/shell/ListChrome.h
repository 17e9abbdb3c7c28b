// What a list screen shows around its rows, the same on every list screen:
// the empty-list text and picture, the pull-to-refresh header, the load-more
// footer, the pull gestures that arm them, and the screen-local notices
// ("ReloadTableData", "ShowLabelWithText", "HideActiveLabel") that workers and
// other code post to show and hide the loading label (shell/ActivityLabel.h)
// and reload the shown table. Sizes come from ListMetrics. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "shell/ListMetrics.h"

namespace ui {
class PullToRefreshView;
class ScrollView;
class TableView;
class View;
class ViewController;
}  // namespace ui

namespace shell {

class EGORefreshTableBottomView;
class ZBTableView;

// ---- the screen-local notices ----
// Observes the three notices posted with `screen` as object, from any thread;
// each acts on the main thread while the screen lives: the loading label is
// shown (the notice's "text") or hidden, and `reload` reloads the shown table
// (none: the screen does not answer "ReloadTableData"). `reload` gets the
// screen itself and must hold nothing of it.
void observeListNotices(ui::ViewController& screen, std::vector<core::Observation>& into,
                        std::function<void(ui::ViewController&)> reload);

// ---- the empty-list view ----
// The tag of the picture above an empty list's text, on every list screen.
inline constexpr int kEmptyListPictureTag = 1001;

struct EmptyListView {
    int labelTag = 9962;
    int pictureTag = kEmptyListPictureTag;
    // The named picture above the text, at its own size; "" shows none.
    const char* picture = "message_no_topic";

    // Shows `text` (with the picture when `withPicture`) on the table, laid
    // out by `metrics` for the extent; a shown text that differs is replaced.
    void show(ZBTableView& table, const std::string& text, bool withPicture, const ListMetrics& metrics,
              gfx::Size extent, bool portrait) const;
    // Removes the text and the picture.
    void clear(ZBTableView& table) const;
    // Places a shown text and picture for the extent (after a rotation).
    void layout(ui::View& table, const ListMetrics& metrics, gfx::Size extent, bool portrait) const;
};

// ---- the refresh views ----
// A pull-to-refresh header above the table's first row, in the tab-strip colour.
std::shared_ptr<ui::PullToRefreshView> addRefreshHeader(ui::TableView& table, const ListMetrics& metrics,
                                                        double width);
// Removes `footer` (when any) and, when `more`, adds a new load-more footer
// below the table's rows saying `current` of `total` records of `itemWord`.
void replaceLoadMoreFooter(std::shared_ptr<EGORefreshTableBottomView>& footer, ui::TableView* table, bool more,
                           const ListMetrics& metrics, double width, const std::string& itemWord, int64_t current,
                           int64_t total);

// ---- the pull gestures ----
// Whether the user holds the table pulled past a threshold, and what the
// release asks for.
class PullGesture {
public:
    enum class Release { None, Refresh, LoadMore };

    // Pull down past the metrics' threshold: the header shows "release";
    // back above it: "pull down".
    void scrolledDown(double offsetY, const ListMetrics& metrics, ui::PullToRefreshView* header);
    // Pull up past `threshold`: the footer shows "release" with the counts;
    // back: its normal state.
    void scrolledUp(double offsetY, double threshold, EGORefreshTableBottomView* footer, int64_t current,
                    int64_t total);
    // The load-more half of a list's pull gestures: the footer when one
    // shows (with none the gesture arms all the same) and the counts it shows.
    struct LoadMore {
        EGORefreshTableBottomView* footer = nullptr;
        int64_t current = 0;
        int64_t total = 0;
    };
    // A list table scrolled: the header (when any) armed past the metrics'
    // pull threshold and, for a list that pages (`loadMore`), the load-more
    // gesture armed past the end of the table's content as laid out for the
    // orientation.
    void scrolled(const ui::ScrollView& scrollView, const ListMetrics& metrics, bool portrait,
                  ui::PullToRefreshView* header, const std::optional<LoadMore>& loadMore);
    // The finger lifted: a refresh when armed (that flag clears), else more
    // when armed and `loadMoreAllowed` (that flag clears), else nothing.
    Release released(bool loadMoreAllowed);
    bool armedToRefresh() const { return looseToRefresh_; }
    bool armedToLoadMore() const { return looseToLoadMore_; }

private:
    bool looseToRefresh_ = false;
    bool looseToLoadMore_ = false;
};

}  // namespace shell
