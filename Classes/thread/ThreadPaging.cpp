/*
 * Turns a topic's post total, page size and current page into what the page displays: the page to
 * load, the strip of page tabs, the previous/next row and the table and reply bar frames.
 * choosePage settles the total and the page, stripFor builds the tab items from them,
 * stripNeedsRebuild compares those with the titles on screen, and layoutStrip places them. tabTap
 * then reads a tap by its index in the same item list, so it needs the strip the tabs were made
 * from. The functions keep no state between calls; results go back as values for the caller to
 * apply.
 */
#include "thread/ThreadPaging.h"

#include "core/Format.h"
#include "services/NSStringZubrik.h"
#include "shell/PageJump.h"

using core::Value;

namespace threadpage {

StripWindow threadStripWindow(ui::DeviceKind device) {
    return device == ui::DeviceKind::Tablet ? StripWindow{10, 8, 8} : StripWindow{5, 3, 4};
}

int64_t pageCount(int64_t total, int64_t perPage) { return shell::ZBPageIndexController::pagesFor(total, perPage); }

// A stored total of 0 counts as unknown; the count is then the replies plus the opening post, so
// 24 replies give 25 posts.
int64_t postCountForPaging(int64_t storedTotal, int64_t replyNumber) {
    return storedTotal != 0 ? storedTotal : replyNumber + 1;
}

// A topic that exactly fills one page gets no strip: with 20 per page, 20 posts give false and 21
// give true. A page size below 1 is taken as 20.
bool stripShown(int64_t total, int64_t perPage) { return total > (perPage >= 1 ? perPage : 20); }

// ---- the page shown --------------------------------------------------------------------

PageChoice choosePage(const PageChoiceState& s) {
    PageChoice out;
    out.total = s.total + (s.replySent ? 1 : 0);
    out.totalChanged = s.replySent;
    out.page = s.currentPage;
    // Without a strip the current page is returned as it came, and a remembered page or a wish for
    // the last page is ignored.
    if (!stripShown(out.total, s.perPage)) return out;
    out.strip = true;
    const int64_t last = pageCount(out.total, s.perPage);
    // The order is the priority: a reply just sent wins over a remembered page, because the new
    // post is at the end of the grown total.
    if (s.replySent)
        out.page = last;
    else if (s.rememberedPage)
        out.page = *s.rememberedPage;
    else if (s.needShowLastPage)
        out.page = last;
    if (out.page < 1) out.page = 1;
    return out;
}

// ---- the strip -------------------------------------------------------------------------

std::vector<std::string> Strip::titles() const {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const StripItem& item : items) out.push_back(item.title);
    return out;
}

Strip stripFor(int64_t pages, int64_t current, ui::DeviceKind device, std::string_view label) {
    return stripFor(pages, current, threadStripWindow(device), label);
}

// The left gap appears only if it hides at least one page. With before = 3, page 5 lists 1 to 5 in
// full, while page 6 gives 1, gap, 3, 4, 5, 6. The right side mirrors this: with after = 4 and
// page 1, 6 pages are all listed, but 7 give 1 to 5, gap, 7.
Strip stripFor(int64_t pages, int64_t current, const StripWindow& w, std::string_view label) {
    const int64_t c = current < 1 ? 1 : current;
    const bool plain = pages > w.size;
    Strip strip;
    strip.items.push_back({StripItem::Kind::Label, std::string(label), 0});
    auto page = [&](int64_t n) {
        strip.items.push_back(
            {StripItem::Kind::Page, plain ? std::to_string(n) : " " + std::to_string(n) + " ", n});
    };
    auto gap = [&] { strip.items.push_back({StripItem::Kind::Gap, kGapTitle, 0}); };
    if (c > w.before + 2) {
        page(1);
        gap();
        for (int64_t n = c - w.before; n < c; ++n) page(n);
    } else {
        for (int64_t n = 1; n < c; ++n) page(n);
    }
    // Taken before the current page is appended, so it is that page's own index; the label at 0
    // shifts the pages by one.
    strip.selectedIndex = int(strip.items.size());
    page(c);
    if (c + w.after + 1 < pages) {
        for (int64_t n = c + 1; n <= c + w.after; ++n) page(n);
        gap();
        page(pages);
    } else {
        for (int64_t n = c + 1; n <= pages; ++n) page(n);
    }
    return strip;
}

// Equal titles are not enough: in a three-page topic, pages 1 and 2 yield the same titles and
// differ only in the selected one. `wanted` must hold an item at its selectedIndex, as stripFor
// ensures.
bool stripNeedsRebuild(const std::vector<std::string>& titles, const std::string& selectedTitle, const Strip& wanted) {
    if (titles != wanted.titles()) return true;
    const std::string& want = wanted.items[size_t(wanted.selectedIndex)].title;
    return Value(selectedTitle).integerValue() != Value(want).integerValue();
}

StripLayout layoutStrip(const Strip& strip, double width, const std::function<double(const StripItem&)>& tabWidth) {
    StripLayout out;
    out.frame = gfx::Rect(0, 0, width, kStripHeight);
    double x = 10;
    for (const StripItem& item : strip.items) {
        // Widths are rounded before they are added up, so tabs meet without fractions: widths 30.4
        // and 41.5 become 30 at x 10 and 42 at x 40, and the content is 92 wide with its margins.
        const double w = gfx::roundHalfAway(tabWidth(item));
        out.itemFrames.emplace_back(gfx::roundHalfAway(x), 0, w, kStripHeight);
        x += w;
    }
    out.contentWidth = x + 10;
    out.overflowRight = out.contentWidth > width;
    return out;
}

double screenWidth(ui::DeviceKind device, bool landscape) {
    const gfx::Size s = ui::deviceScreenSize(device);
    return landscape ? s.height : s.width;
}

TabTap tabTap(const Strip& strip, int index, int64_t currentPage) {
    if (index < 0 || size_t(index) >= strip.items.size()) return {};
    const StripItem& item = strip.items[size_t(index)];
    // The zero test keeps a title that reads as 0 from passing for the current page when that is
    // 0.
    if (Value(item.title).integerValue() == currentPage && currentPage != 0) return {};
    if (index == 0) return {TabAction::Rebuild, currentPage};
    if (item.kind == StripItem::Kind::Gap) return {TabAction::OpenJump, currentPage};
    if (item.kind == StripItem::Kind::Page) return {TabAction::ShowPage, item.page};
    return {TabAction::Rebuild, currentPage};
}

// ---- the pagination row and jumps ------------------------------------------------------------

PaginationRow paginationRow(int64_t currentPage, int64_t pages) {
    PaginationRow row;
    row.page = currentPage;
    row.pages = pages;
    if (currentPage > 1) row.previous = currentPage - 1;
    if (currentPage < pages) row.next = currentPage + 1;
    // The row is taller as soon as one neighbour exists; a single page has neither and gets 50.
    row.height = (row.previous || row.next) ? 100 : 50;
    return row;
}

// Never below 1, so an empty topic still has a page to show.
int64_t lastPage(int64_t total, int64_t perPage) {
    const int64_t pages = pageCount(total, perPage);
    return pages < 1 ? 1 : pages;
}

core::Result<int64_t> checkJump(std::string_view typed, int64_t pages) {
    if (auto page = shell::ZBPageIndexController::validPage(typed, pages)) return *page;
    return core::Error(kPagingErrorDomain, 1,
                       core::format(NSStringZubrik::ZBdisplayInEnglish("This thread has %d pages."), {Value(pages)}),
                       Value{{"title", NSStringZubrik::ZBdisplayInEnglish("Invalid Page Number")}});
}

// ---- frames ------------------------------------------------------------------------------

gfx::Rect tableFrame(ui::DeviceKind device, bool landscape, bool replyBar, double statusBarGap) {
    // The screen size is given for portrait, so landscape swaps its sides.
    const gfx::Size s = ui::deviceScreenSize(device);
    const double width = landscape ? s.height : s.width;
    const double height = landscape ? s.width : s.height;
    const bool tablet = device == ui::DeviceKind::Tablet;
    double bars = 0;
    if (tablet)
        bars = replyBar ? 107 : 66;
    else if (landscape)
        bars = replyBar ? 94 : 45;
    else
        bars = replyBar ? 108 : 65;
    double h = height - bars;
    if (!landscape && statusBarGap > 0) h -= statusBarGap;
    return gfx::Rect(0, 0, width, h);
}

// Uses the table's height as its top edge, which holds because tableFrame starts at y 0.
gfx::Rect replyBarFrame(const gfx::Rect& table) { return gfx::Rect(0, table.height(), table.width(), 44); }

}  // namespace threadpage
