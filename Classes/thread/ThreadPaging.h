// The thread page's paging, as plain functions: the page count, the page
// chosen when the page is shown, the strip of page tabs (its items and their
// frames for a device and orientation), what a tab does, the "Previous Page"
// / "Next Page" row, the jump screen's check, and the frames of the table and
// the reply bar.
//
// The strip holds "Page", then page numbers and " . . . " gaps around the
// current page c: pages before c from max(1, c − B) (with "1" and a gap in
// front when c > B + 2), c, then up to A pages after c (with a gap and the
// last page behind them when c + A + 1 < pages). Phones: B = 3, A = 4, a
// window of 5; tablets: B = 8, A = 8, a window of 10. Numbers are written
// plain when the thread has more pages than the window, else with a blank on
// each side.
//
// Main thread or any: nothing here keeps state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "graphics/Geometry.h"
#include "ui/Window.h"

namespace threadpage {

inline constexpr const char* kGapTitle = " . . . ";
inline constexpr double kStripHeight = 41;
inline constexpr int kStripTag = 9117;
// The error domain of a refused jump.
inline constexpr const char* kPagingErrorDomain = "thread.paging";

// ⌈total / perPage⌉ (0 for no posts; a per-page value below 1 counts as 20).
int64_t pageCount(int64_t total, int64_t perPage);
// The post count the strip uses: the stored count, or replies + 1 when none
// is stored.
int64_t postCountForPaging(int64_t storedTotal, int64_t replyNumber);
// The strip is the table's header only when the thread has more posts than a page.
bool stripShown(int64_t total, int64_t perPage);

// ---- the page shown --------------------------------------------------------------------

struct PageChoiceState {
    int64_t total = 0;  // postCountForPaging()
    int64_t perPage = 20;
    bool replySent = false;                   // VTRS_ReplyTopicResult
    std::optional<int64_t> rememberedPage;    // VTRT_lastVisitedPage
    bool needShowLastPage = false;
    int64_t currentPage = 1;                  // curPageNum
};
struct PageChoice {
    int64_t total = 0;               // a reply counts one more post (store it)
    bool totalChanged = false;
    bool strip = false;              // the strip is the table's header
    int64_t page = 1;                // curPageNum afterwards
    bool operator==(const PageChoice&) const = default;
};
// A thread of one page shows no strip and keeps its page. Otherwise the page
// is the last after a reply, else the remembered page, else the last when
// asked, else the current one. (A page typed in the jump dialog is shown
// through the dialog's answer, not chosen here.)
PageChoice choosePage(const PageChoiceState& state);

// ---- the strip -------------------------------------------------------------------------

struct StripItem {
    enum class Kind { Label, Page, Gap };
    Kind kind = Kind::Page;
    std::string title;
    int64_t page = 0;  // Page items
    bool operator==(const StripItem&) const = default;
};

struct Strip {
    std::vector<StripItem> items;
    int selectedIndex = 0;  // the current page's item
    std::vector<std::string> titles() const;
    bool operator==(const Strip&) const = default;
};

// How many pages the strip shows around the current one.
struct StripWindow {
    int64_t size;    // numbers are written plain above this many pages
    int64_t before;  // pages before the current one in a far position
    int64_t after;   // pages after it
};
// The thread page's: phones {5, 3, 4}, tablets {10, 8, 8}.
StripWindow threadStripWindow(ui::DeviceKind device);

// The items for `pages` pages with `current` chosen (at least 1). `label` is
// the first item's text ("Page", in the reader's language).
Strip stripFor(int64_t pages, int64_t current, ui::DeviceKind device, std::string_view label = "Page");
Strip stripFor(int64_t pages, int64_t current, const StripWindow& window, std::string_view label = "Page");

// Whether a strip showing `titles` with `selectedTitle` selected needs new
// items for `wanted` (the titles or the selection differ).
bool stripNeedsRebuild(const std::vector<std::string>& titles, const std::string& selectedTitle, const Strip& wanted);

struct StripLayout {
    gfx::Rect frame;                    // the strip: (0, 0, screen width, 41)
    std::vector<gfx::Rect> itemFrames;  // from x = 10, each as wide as its tab, 41 high
    double contentWidth = 0;            // the tabs' scroll width: after the last tab + 10
    bool overflowRight = false;         // tabs lie beyond the right edge at the start
};
// The strip's frames for a screen `screenWidth` points wide; `tabWidth` gives
// a tab's natural width for an item (the tab style's measure).
StripLayout layoutStrip(const Strip& strip, double screenWidth, const std::function<double(const StripItem&)>& tabWidth);

// The width of the screen in points for a device and orientation.
double screenWidth(ui::DeviceKind device, bool landscape);

// What a tap on item `index` does.
enum class TabAction {
    Nothing,   // the current page, or an index outside the strip
    Rebuild,   // "Page": the strip is built again for the current page
    OpenJump,  // a gap: the jump screen opens
    ShowPage,  // a page number: remember it, show it, rebuild the strip
};
struct TabTap {
    TabAction action = TabAction::Nothing;
    int64_t page = 0;
    bool operator==(const TabTap&) const = default;
};
TabTap tabTap(const Strip& strip, int index, int64_t currentPage);

// ---- the pagination row and jumps ------------------------------------------------------------

struct PaginationRow {
    std::optional<int64_t> previous;  // "Previous Page" when the page is after the first
    std::optional<int64_t> next;      // "Next Page" when the page is before the last
    double height = 50;               // 100 with either button, else 50
    int64_t page = 1;
    int64_t pages = 0;
    bool operator==(const PaginationRow&) const = default;
};
PaginationRow paginationRow(int64_t currentPage, int64_t pages);

// The page a jump lands on: the last page.
int64_t lastPage(int64_t total, int64_t perPage);

// The jump screen's check of a typed page: the page, or an error whose message
// is "This thread has N pages." (userInfo "title": "Invalid Page Number").
core::Result<int64_t> checkJump(std::string_view typed, int64_t pages);

// ---- frames ------------------------------------------------------------------------------

// The table's frame for a device and orientation: the screen's width, and its
// height less the bars (less the reply bar when it is offered); in portrait a
// status bar taller than usual (`statusBarGap` > 0) takes its share.
gfx::Rect tableFrame(ui::DeviceKind device, bool landscape, bool replyBar, double statusBarGap);
// The reply bar right below the table, 44 high (out of view without it).
gfx::Rect replyBarFrame(const gfx::Rect& table);

}  // namespace threadpage
