/*
 * Builds the rows of a thread page's table and keeps the posts they are built from. A page passes
 * through prepare(), which marks search words and computes content keys, optionally through
 * measure(), which fills the height cache, and then show(), which swaps the data in and reloads
 * the table. The table then asks for the row count, heights and cells. Posts, parts and content
 * keys are parallel arrays indexed by a post's place on the page, while heights and spoiler states
 * are kept by post id and outlast a page change. Measuring and drawing share one drawing state, so
 * it is set up again before each use. The host and the content host are held weakly, and attach()
 * must come first for pictures and reloads to work.
 */
#include "thread/ThreadRows.h"

#include <algorithm>

#include "content/AnimatedGif.h"
#include "content/GifIconLoader.h"
#include "content/ZBContentParser.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "graphics/Text.h"
#include "json/Json.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/UIImageZubrik.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppSettings.h"
#include "shell/PostStyle.h"
#include "shell/ShellText.h"
#include "thread/ThreadPaging.h"
#include "thread/ThreadStyles.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Opener.h"
#include "ui/TableView.h"

namespace threadpage {

namespace {

constexpr const char* kCellIdentifier = "VTRS_ZBTableViewCell";

// A key of a post's parts that changes with any of their texts or their
// shape, made without writing them out (a post may hold megabytes).
size_t contentKey(const core::Value& v) {
    // The type goes into the seed, so an empty array and an empty dict, which mix in nothing,
    // still get different keys.
    size_t h = size_t(v.type()) + 0x9e3779b97f4a7c15ull;
    // The shifted copies of h make the result depend on order, so two parts that change places are
    // meant to give another key.
    auto mix = [&h](size_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    if (v.isString()) {
        mix(std::hash<std::string_view>{}(v.str()));
    } else if (v.isArray()) {
        for (const core::Value& item : v.items()) mix(contentKey(item));
    } else if (v.isDict()) {
        for (const auto& [key, value] : v.entries()) {
            mix(std::hash<std::string_view>{}(key));
            mix(contentKey(value));
        }
    } else {
        // Other values go by their text. The type in the seed keeps the number 1 apart from the
        // string "1".
        mix(std::hash<std::string>{}(v.stringValue()));
    }
    return h;
}

// The page's parts with the search words marked (never stored).
core::Value highlighted(core::Value parts, const std::string& words) {
    // With no search words the parts go back as they came. Otherwise the new array keeps their
    // count and order, because part i must still belong to post i.
    if (words.empty()) return parts;
    core::Value out = core::Value::array();
    for (size_t i = 0; i < parts.size(); ++i) {
        core::Value p = parts[i];
        ZBContentParser::sharedInstance().highlightStringInCellPatterns(words, p);
        out.push(std::move(p));
    }
    return out;
}

// The background starts clear. Rows that need the page's colour behind their text, such as the
// pagination line, set it afterwards.
std::shared_ptr<ui::Label> metaLabel(const std::string& text, const ui::Rect& frame, const gfx::Font& font,
                                     gfx::Color color) {
    auto l = std::make_shared<ui::Label>(text, frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(threadPageStyle().clear);
    return l;
}

// A banner's size within the device's limits.
double bannerSide(const core::Value* b, const char* key, int limit) {
    // No banner or a negative side gives 0, and a side of 500 with a limit of 100 gives 100. The
    // limit must not be below 0, which std::clamp requires.
    return b ? std::clamp<double>(double((*b)[key].integerValue()), 0, limit) : 0;
}

// Empties a reused cell.
void emptied(ui::TableViewCell& cell) {
    // A dequeued cell still holds the views of the row it showed before, so they go before new
    // ones are added. The loop ends because removing a view shortens the list it tests.
    ui::View& content = cell.contentView();
    while (!content.subviews().empty()) content.subviews().back()->removeFromSuperview();
}

}  // namespace

// Works from the right, so an insertion does not move the places still to come: 1234567 has 7
// digits, a comma at 4 gives "1234,567" and one at 1 gives "1,234,567". With three digits the
// start is 0 and nothing is inserted.
std::string groupedNumber(int64_t n) {
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

ThreadRows::ThreadRows(ForumRef forum, std::string siteName) : forum_(std::move(forum)), siteName_(std::move(siteName)) {
    drawing_.maxDrawnHeight = maxDrawnHeight();
    // The forum's banners, as the directory's answer was stored for it.
    core::Settings& settings = core::Settings::shared();
    // Goes through forum_ because the constructor's own parameter has already been moved from.
    const core::Value banners = settings.arrayForKey(ZBDirManager::threadADKey(forum_.url));
    if (banners.isArray() && !banners.empty()) {
        banners_ = banners;
        const int64_t stored = settings.integerForKey(ZBDirManager::threadADIndexKey(forum_.url));
        // The stored index may come from a longer list. With 3 banners a stored 4 falls back to 0.
        adIndex_ = stored >= 0 && stored < int64_t(banners_.size()) ? stored : 0;
    }
}

ThreadRows::~ThreadRows() {
    // Requests still waiting for a slot (views' and those ahead) end here;
    // downloads already running finish into the file cache.
    aheadToken_.cancel();
    // Either loader may be null: the image loader is made in attach(), the animated icon loader
    // when the first animated avatar is needed.
    if (imageLoader_) imageLoader_->ThreadCancel();
    if (gifIconLoader_) gifIconLoader_->ThreadCancel();
}

// The table is kept as a plain pointer, so it must live as long as this object uses it. Before
// this call reload() does nothing, widths come from the screen and no pictures are fetched ahead.
void ThreadRows::attach(std::weak_ptr<PageRowsHost> host, std::weak_ptr<ZBContentHost> content, ui::TableView& table) {
    host_ = std::move(host);
    content_ = std::move(content);
    table_ = &table;
    iconLoader_ = ZBIconLoader::initWithURLString(forum_.url);
    imageLoader_ = ZBImageLoader::create();
}

// Where the drawing of a post's body is cut. A measured body that comes within 5 points of it
// counts as truncated.
double ThreadRows::maxDrawnHeight() { return shell::displayGlobals().maxPostHeight; }

// The cap for a whole post row, separate from the cut of the body. The "More" button is placed up
// from this height, not from the cut.
double ThreadRows::cappedRowHeight() { return shell::displayGlobals().maxPostHeightLimit; }

// ---- the posts shown --------------------------------------------------------------------------

ThreadRows::Page ThreadRows::prepare(int64_t page, core::Value posts, core::Value parts, const std::string& highlight) {
    // Works on its own Page and leaves the shown arrays alone, so a page can be made ready while
    // another is on the table.
    Page p{page, std::move(posts), core::Value(), {}};
    // Highlights go on after every load or restore; the stored parts never hold them.
    p.parts = highlighted(std::move(parts), highlight);
    p.contentKeys.reserve(p.parts.size());
    // Keys are taken after the search words are marked. A post whose marks change its parts
    // therefore gets a new key, and its old height is not reused.
    for (size_t i = 0; i < p.parts.size(); ++i) p.contentKeys.push_back(contentKey(p.parts[i]));
    return p;
}

// The heights are dropped here because the cache filled by postRowHeight() is the result. It reads
// the given page, not the shown one, and stops at the shorter of the two arrays.
void ThreadRows::measure(const Page& page) {
    for (size_t i = 0; i < page.parts.size() && i < page.posts.size(); ++i)
        (void)postRowHeight(page.posts[i], page.parts[i], page.contentKeys[i], int(i));
}

// Requests for the previous page are dropped first, and the arrays change together before the
// reload, since the table's questions are answered from them. Heights and spoiler states stay, so
// going back to a page finds its spoilers as they were left.
void ThreadRows::show(Page page) {
    dropPicturesAhead();
    shownPage_ = page.number;
    posts_ = std::move(page.posts);
    parts_ = std::move(page.parts);
    contentKeys_ = std::move(page.contentKeys);
    reload();
}

void ThreadRows::show(int64_t page, core::Value posts, core::Value parts, const std::string& highlight) {
    show(prepare(page, std::move(posts), std::move(parts), highlight));
}

// Does no range check: i must be a valid index into posts_.
std::string ThreadRows::postID(int i) const { return records::PostRecord(posts_[size_t(i)]).postID(); }

// The id is read before the swap, so the height cached for the old record is the one erased. Parts
// and content key stay as they were, and the table is not reloaded here, so the caller does that
// to show the change. An index past the end is ignored.
void ThreadRows::replacePost(size_t index, core::Value post) {
    if (index >= posts_.size()) return;
    const std::string id = postID(int(index));
    posts_.setAt(index, std::move(post));
    heights_.erase(id);
}

void ThreadRows::reload() {
    if (table_) table_->reloadData();
}

PostDrawOptions ThreadRows::drawOptions() const {
    PostDrawOptions o;
    // A missing table, or one not laid out yet with width 0, falls back to the screen's width.
    // These options are part of the height cache's test, so a new width or font size makes posts
    // be measured again.
    o.width = table_ ? table_->bounds().size.width : ShellState::screenWidth();
    if (o.width <= 0) o.width = ShellState::screenWidth();
    // The settings keep the size as a choice; the display globals hold its points.
    o.fontSize = shell::displayGlobals().postFontSize;
    o.hideQuoteImages = shell::displayGlobals().hideQuoteImages;
    return o;
}

// ---- the table ----------------------------------------------------------------------------------

bool ThreadRows::visitForumShown() const {
    // The host is asked each time and nothing is kept. When its answer changes, the row count
    // changes too, and the table needs a reload to match.
    auto host = host_.lock();
    if (!host) return false;
    const RowTopic t = host->rowTopic();
    return t.visitForum && !t.forumName.empty();
}

// Row order is title, posts, pagination, banner, visit-forum. With 20 posts and both optional rows
// there are 24: title 0, posts 1 to 20, pagination 21, banner 22, visit-forum 23. A page without
// posts has no rows, not even the title.
int ThreadRows::rowCount() const {
    const int p = int(parts_.size());
    if (p == 0) return 0;
    return p + 2 + (showsBanners() ? 1 : 0) + (visitForumShown() ? 1 : 0);
}

// Row 1 is post 0. The title row and those after the posts give no value.
std::optional<int> ThreadRows::postAtRow(int row) const {
    if (row >= 1 && row <= int(parts_.size())) return row - 1;
    return std::nullopt;
}

// Moves down by one when a banner stands before it. The -1 for a row that is not shown matches no
// real row, so rowHeight() and cell() can compare without a further test.
int ThreadRows::visitForumRow() const {
    const int p = int(parts_.size());
    return p > 0 && visitForumShown() ? p + 2 + (showsBanners() ? 1 : 0) : -1;
}

int ThreadRows::bannerRow() const {
    const int p = int(parts_.size());
    return p > 0 && showsBanners() ? p + 2 : -1;
}

// Tests the rows in the same order as cell(), and the two must stay in step or a row gets another
// row's height. Without a host the pagination row is sized as for a single page.
double ThreadRows::rowHeight(int row) {
    const int p = int(parts_.size());
    auto host = host_.lock();
    if (row == 0) return titleRowHeight();
    if (row <= p) return postRowHeight(row - 1);
    if (row == p + 1) return paginationRow(shownPage_, host ? host->pages() : 1).height;
    if (row == bannerRow()) return bannerRowHeight();
    if (row == visitForumRow()) return visitForumRowHeight();
    return 44;
}

std::shared_ptr<ui::TableViewCell> ThreadRows::cell(ui::TableView& table, int row) {
    const int p = int(parts_.size());
    if (row == 0) return titleCell(table);
    if (row <= p) return postCell(table, row - 1);
    if (row == p + 1) return paginationCell(table);
    if (row == bannerRow()) return bannerCell(table);
    if (row == visitForumRow()) return visitForumCell(table);
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Empty");
}

// Repaints a cell that is on screen without a reload; a row with no cell is skipped. postCell()
// takes the same colour from the host's selectedIndex, so that must agree or the next build of the
// cell undoes this.
void ThreadRows::paintSelected(int postIndex, bool selected) {
    if (!table_ || postIndex < 0) return;
    const ThreadPageStyle style = threadPageStyle();
    if (auto cell = table_->cellForRowAtIndexPath({0, postIndex + 1}))
        cell->contentView().setBackgroundColor(selected ? style.selectedPost : style.pageBackground);
}

// ---- heights and spoilers ---------------------------------------------------------------------

core::Value ThreadRows::spoilerStates(const std::string& id) const {
    // A post with nothing flipped gives an empty dict, so callers can read and change the result
    // without a null test.
    auto it = spoilers_.find(id);
    return it == spoilers_.end() ? core::Value::dict() : it->second;
}

// States are "0" or "1" under the spoiler's number as text, so "1" becomes "0" and the next flip
// turns it back. The change has to be written back before the reload: it alters the post's spoiler
// key, the cached height no longer matches, and the row is measured anew.
void ThreadRows::flipSpoiler(int postIndex, int index) {
    if (postIndex < 0 || size_t(postIndex) >= posts_.size() || index < 0) return;
    core::Value states = spoilerStates(postID(postIndex));
    const std::string key = std::to_string(index);
    states.set(key, states[key].boolValue() ? "0" : "1");
    spoilers_[postID(postIndex)] = std::move(states);
    reload();
}

double ThreadRows::postRowHeight(int i) {
    const size_t content = size_t(i) < contentKeys_.size() ? contentKeys_[size_t(i)] : 0;
    return postRowHeight(posts_[size_t(i)], parts_[size_t(i)], content, i);
}

// Takes the post and parts as arguments rather than reading the shown arrays, so measure() can use
// it for a page not yet shown. One height is kept for each post id, and a new measurement replaces
// it.
double ThreadRows::postRowHeight(const core::Value& post, const core::Value& parts, size_t content, int i) {
    const PostDrawOptions o = drawOptions();
    const std::string id = records::PostRecord(post).postID();
    const core::Value states = spoilerStates(id);
    const std::string statesKey = json::toJson(states);
    const double t0 = postHeader().top;
    const double limit = maxDrawnHeight();
    auto it = heights_.find(id);
    // A cached height holds only while everything it came from is the same: width, font and quote
    // setting, the header's top, the cut, the spoiler states and the content key. Any new input
    // that affects the layout must be added here and to HeightEntry, or rows keep stale heights.
    if (it != heights_.end() && it->second.options == o && it->second.top == t0 && it->second.limit == limit &&
        it->second.spoilers == statesKey && it->second.content == content)
        return it->second.height;
    // The drawer works on the shared drawing state, which may still hold another post, so it is
    // set up for this one first.
    shell::applyPostDisplay(drawing_);
    drawing_.beginPost(i);
    const double body = ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
        parts, o.width - 30, limit, i, o.fontSize, false, states, drawing_);
    HeightEntry e{o, t0, limit, statesKey, 0, false, content};
    // With a limit of 1000, a body of 996 counts as cut and 994 does not. A cut row gets 40 points
    // more for "More".
    e.truncated = body >= limit - 5;
    // The header's top, 5 above the body, the body and 10 below: a top of 40 and a body of 200
    // give 255. The cap comes last and so may also take away part of the 40 added for a cut post.
    e.height = std::min(cappedRowHeight(), t0 + 5 + body + 10 + (e.truncated ? 40 : 0));
    heights_[id] = e;
    return e.height;
}

// Row i of the result is post i on the page. parts_ must have an entry for each post.
std::vector<PageRow> ThreadRows::tapRows() const {
    std::vector<PageRow> rows;
    rows.reserve(posts_.size());
    for (size_t i = 0; i < posts_.size(); ++i) rows.push_back(PageRow{parts_[i], posts_[i]});
    return rows;
}

// The returned function keeps a reference to rows and a pointer to this object, so both must
// outlive it. The rows must also be in the same order as the shown posts, because the id is looked
// up by the index found in rows.
SpoilerStatesByPost ThreadRows::spoilersByKey(const std::vector<PageRow>& rows) const {
    // The gallery asks for a post's spoiler states by its numeric key; the
    // rows keep them under the id as the forum sent it.
    return [this, &rows](const std::string& key) -> core::Value {
        for (size_t i = 0; i < rows.size(); ++i)
            if (postKey(rows[i].post) == key) {
                auto it = spoilers_.find(postID(int(i)));
                return it == spoilers_.end() ? core::Value() : it->second;
            }
        return core::Value();
    };
}

// ---- the title row --------------------------------------------------------------------------

std::string ThreadRows::titleText(const RowTopic& t) {
    const std::string prefix = shell::shortPrefix(t.topicPrefix);
    return prefix.empty() ? t.topicTitle : prefix + "   " + t.topicTitle;
}

// Without a host or a title the row is just the 30 points of margin. Otherwise the larger of two
// measures counts, so the row is not lower than the label titleCell() puts in it, up to the cap.
double ThreadRows::titleRowHeight() const {
    auto host = host_.lock();
    if (!host) return 30;
    const RowTopic t = host->rowTopic();
    if (t.topicTitle.empty()) return 30;
    const PostDrawOptions o = drawOptions();
    // Measured with the topic's post count after it, which leaves the title
    // room for the prefix badge.
    const gfx::Font font = postRowFonts(o.fontSize).title;
    const std::string measured = core::format("%@ (%@)", {core::Value(t.topicTitle), core::Value(host->totalPosts())});
    const double room =
        gfx::measureText(measured, font, o.width, 0, gfx::LineBreak::WordWrap, cappedRowHeight()).height;
    // Never less than the label holds where its lines break.
    const double shown = gfx::measureText(titleText(t), font, o.width - 20).height;
    // The 30 are 14 above the label and 16 below. If the first measure gives 22 and the second 44,
    // the row is 74 high and the label ends at 58.
    return std::min(cappedRowHeight(), std::max(room, shown)) + 30;
}

std::shared_ptr<ui::TableViewCell> ThreadRows::titleCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCellWithIdentifier("TitleCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TitleCell");
    emptied(*cell);
    ui::View& content = cell->contentView();
    const ThreadPageStyle style = threadPageStyle();
    cell->setBackgroundColor(style.cellBackground);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto host = host_.lock();
    if (!host) return cell;
    const RowTopic t = host->rowTopic();
    const PostDrawOptions o = drawOptions();
    const double f = o.fontSize, w = o.width;
    const PostRowFonts fonts = postRowFonts(f);
    const gfx::Font& font = fonts.title;
    const std::string text = titleText(t);
    const std::string prefix = shell::shortPrefix(t.topicPrefix);
    const double h = gfx::measureText(text, font, w - 20).height;
    auto label = std::make_shared<ui::Label>(text, ui::Rect{10, 14, w - 20, h});
    label->setTag(PageTags::kTitleLabelTag);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreak::WordWrap);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setBackgroundColor(style.pageBackground);
    label->setTextColor(style.title);
    label->setHighlightedTextColor(style.highlightedText);
    // A prefixed title on one line is as wide as its text, in the middle.
    const bool oneLine = !prefix.empty() && h <= f + 7;
    if (oneLine) {
        const double tw = std::min(w - 20, gfx::lineWidth(text, font));
        // Shrinking the frame to the text makes the label's left edge the place where the prefix
        // starts. With w = 320 and a text 200 wide it starts at 60, and the badge at 58.
        label->setFrame({(w - tw) / 2, 14, tw, h});
    }
    // The setting decides only about the badge. With other values the prefix still stands as plain
    // text in the title, because titleText() includes it.
    const int64_t prefixSetting = core::Settings::shared().integerForKey("newPrefixString", 1);
    if (!prefix.empty() && (prefixSetting == 1 || prefixSetting == 3)) {
        // A grey rounded badge behind the prefix: where the label's first
        // line starts (its text is centred).
        const double pw = std::min((w - 20) / 3, gfx::measureText(prefix, fonts.prefixMeasure, (w - 20) / 3, 1).width);
        double x;
        if (oneLine) {
            x = label->frame().origin.x - 2;
        } else {
            const double firstLine = gfx::measureText(text, font, w - 20, 1).width;
            x = 10 + std::max(0.0, (w - 20 - firstLine) / 2) - 1;
        }
        auto badge = std::make_shared<ui::View>(ui::Rect{x, 14, pw + 10, f + 6});
        badge->setTag(PageTags::kPrefixBadgeTag);
        badge->setBackgroundColor(style.prefixBadge);
        badge->setCornerRadius(5);
        badge->setUserInteractionEnabled(false);
        auto name = metaLabel(prefix, {0, 0, pw + 10, f + 6}, style.prefixFont, style.prefixText);
        name->setTextAlignment(gfx::TextAlign::Center);
        badge->addSubview(name);
        content.addSubview(label);
        // The badge carries its own copy of the prefix and is added after the title label, so that
        // it lies over the same words there.
        content.addSubview(badge);
    } else {
        content.addSubview(label);
    }
    return cell;
}

// ---- the pagination row ---------------------------------------------------------------------

std::shared_ptr<ui::TableViewCell> ThreadRows::paginationCell(ui::TableView&) {
    // A new cell is made each time, so no button from an earlier page has to be removed.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Pagination");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const ThreadPageStyle style = threadPageStyle();
    cell->setBackgroundColor(style.cellBackground);
    auto host = host_.lock();
    const PaginationRow row = paginationRow(shownPage_, host ? host->pages() : 1);
    const double w = drawOptions().width;
    auto back = std::make_shared<ui::Label>("", ui::Rect{0, 0, w, row.height});
    back->setBackgroundColor(style.pageBackground);
    cell->contentView().addSubview(back);
    // The buttons hold the host weakly: a strong reference would let a button keep alive the page
    // that shows it. A tap after the host is gone does nothing.
    std::weak_ptr<PageRowsHost> weak = host_;
    auto add = [&](const char* title, int tag, double x, bool next) {
        auto b = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect{x, 10, 145, 40});
        b->titleLabel()->setFont(style.pageButtonFont);
        b->setTitle(NSStringZubrik::ZBdisplayInEnglish(title));
        b->setTag(tag);
        b->addAction(ui::TouchUpInside, [weak, next] {
            auto s = weak.lock();
            if (!s) return;
            if (next) s->loadNextPage();
            else s->loadPrePage();
        });
        cell->contentView().addSubview(b);
    };
    if (row.previous) add("Previous Page", PageTags::kPreviousButtonTag, 10, false);
    // The button is 145 wide, so starting at w - 155 leaves the 10-point margin "Previous Page"
    // has on the left. With w = 320 they cover 10 to 155 and 165 to 310.
    if (row.next) add("Next Page", PageTags::kNextButtonTag, w - 155, true);
    const std::string text = core::format(NSStringZubrik::ZBdisplayInEnglish("Page %@ of %@."),
                                          {core::Value(groupedNumber(row.page)), core::Value(groupedNumber(row.pages))});
    // With a button the row is 100 high and the line takes the lower half, below the buttons.
    // Without one the row is 50 high and the line fills it.
    auto line = metaLabel(text, {0, row.height > 50 ? 50.0 : 0.0, w, 50}, style.pageLineFont, drawing_.textColor);
    line->setTag(PageTags::kPageLineTag);
    line->setBackgroundColor(style.pageBackground);
    line->setTextAlignment(gfx::TextAlign::Center);
    line->setNumberOfLines(0);
    cell->contentView().addSubview(line);
    return cell;
}

// ---- the visit-forum row --------------------------------------------------------------------

double ThreadRows::visitForumRowHeight() const {
    auto host = host_.lock();
    const std::string name = host ? host->rowTopic().forumName : std::string();
    if (name.empty()) return 44;
    const double wrapped = gfx::measureText(name, threadPageStyle().visitForumMeasureFont, drawOptions().width, 0,
                                            gfx::LineBreak::WordWrap, cappedRowHeight())
                               .height;
    // 44 is the least height; a name that wraps to 60 points gives 80.
    return std::max(44.0, wrapped + 20);
}

std::shared_ptr<ui::TableViewCell> ThreadRows::visitForumCell(ui::TableView&) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VisitForum");
    const ThreadPageStyle style = threadPageStyle();
    cell->setBackgroundColor(style.cellBackground);
    auto host = host_.lock();
    // A push-opened page leads nowhere from here.
    if (!host || host->rowTopic().pushOpened) {
        // The row is still counted and keeps its height. Only its content and the tap highlight
        // are left out.
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    const double w = drawOptions().width;
    const double h = visitForumRowHeight();
    auto back = std::make_shared<ui::Label>("", ui::Rect{0, 0, w, h});
    back->setBackgroundColor(style.pageBackground);
    cell->contentView().addSubview(back);
    // The 45 points left free at the right are for the disclosure button set below.
    auto name = metaLabel(host->rowTopic().forumName, {0, 0, w - 45, h}, style.visitForumFont, drawing_.textColor);
    name->setTag(PageTags::kVisitForumLabelTag);
    name->setTextAlignment(gfx::TextAlign::Right);
    name->setNumberOfLines(0);
    name->setHighlightedTextColor(style.highlightedText);
    cell->contentView().addSubview(name);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    return cell;
}

// ---- the banner -----------------------------------------------------------------------------

const core::Value* ThreadRows::shownBanner() const {
    // The modulo keeps the index within the list. An entry that is not a dict gives null, which
    // callers show as a blank row. The pointer leads into banners_ and holds only while that list
    // is unchanged.
    if (banners_.empty()) return nullptr;
    const core::Value& b = banners_[size_t(adIndex_ % int64_t(banners_.size()))];
    return b.isDict() ? &b : nullptr;
}

double ThreadRows::bannerRowHeight() const {
    // The 60 are 20 above the picture for the "Ads by" line and 40 below for the caption, which
    // bannerCell() measures up to 40 high. A banner 50 high makes a row of 110.
    return bannerSide(shownBanner(), "height", shell::displayGlobals().bannerMaxHeight) + 60;
}

// With 3 banners the index runs 0, 1, 2, 0. It is stored at once, so the next page of this forum
// starts from it. The row itself changes when its cell is next built, since nothing is reloaded
// here.
void ThreadRows::turnBanner() {
    if (banners_.empty()) return;
    needUpdateAD_ = true;
    adIndex_ = (adIndex_ + 1) % int64_t(banners_.size());
    core::Settings::shared().set(ZBDirManager::threadADIndexKey(forum_.url), adIndex_);
}

std::shared_ptr<ui::TableViewCell> ThreadRows::bannerCell(ui::TableView&) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Banner");
    const ThreadPageStyle style = threadPageStyle();
    cell->setBackgroundColor(style.cellBackground);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const core::Value* b = shownBanner();
    if (!b) return cell;
    const shell::DisplayGlobals& g = shell::displayGlobals();
    const double w = drawOptions().width;
    const double maxWidth = g.bannerMaxWidth;
    const double bw = bannerSide(b, "width", g.bannerMaxWidth), bh = bannerSide(b, "height", g.bannerMaxHeight);
    // The picture view is kept between cells, so a reload does not fetch the banner again. It is
    // made anew after turnBanner(), or when there is none yet, which includes a banner without a
    // picture address.
    if (needUpdateAD_ || !adImageView_) {
        needUpdateAD_ = false;
        adImageView_.reset();
        const std::string picture = (*b)["img_url"].stringValue();
        if (!picture.empty()) {
            adImageView_ = AnimatedGif::create()->getAnimationImageFromURLWithWidthAndHeight(picture, int(bw), int(bh));
            auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
            spinner->setTag(kZBAnimatedGifSpinnerTag);
            spinner->setCenter({bw / 2, bh / 2});
            spinner->startAnimating();
            adImageView_->addSubview(spinner);
        }
    }
    auto by = metaLabel(NSStringZubrik::ZBdisplayInEnglish("Ads by ") + siteName_,
                        {(w - maxWidth) / 2, 5, maxWidth, 15}, style.bannerByFont, drawing_.textColor);
    by->setTextAlignment(gfx::TextAlign::Center);
    by->setBackgroundColor(style.pageBackground);
    by->setHighlightedTextColor(style.highlightedText);
    cell->contentView().addSubview(by);
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{(w - bw) / 2, 20, bw, bh});
    button->setTag(PageTags::kBannerButtonTag);
    if (adImageView_) {
        adImageView_->setFrame({0, 0, bw, bh});
        adImageView_->setUserInteractionEnabled(false);
        button->addSubview(adImageView_);
    }
    // The action uses this object directly. alive_ goes away with it, so a tap that comes later
    // finds the weak pointer expired and does nothing.
    std::weak_ptr<int> alive = alive_;
    button->addAction(ui::TouchUpInside, [this, alive] {
        if (alive.lock()) loadAD();
    });
    cell->contentView().addSubview(button);
    const std::string caption = (*b)["ads_text"].stringValue();
    const double captionHeight =
        gfx::measureText(caption, style.bannerTextMeasureFont, maxWidth, 0, gfx::LineBreak::WordWrap, 40).height;
    auto text = metaLabel(caption, {(w - maxWidth) / 2, bh + 20, maxWidth, captionHeight}, style.bannerTextFont,
                          drawing_.textColor);
    text->setTextAlignment(gfx::TextAlign::Center);
    text->setNumberOfLines(0);
    text->setBackgroundColor(style.pageBackground);
    text->setHighlightedTextColor(style.highlightedText);
    cell->contentView().addSubview(text);
    return cell;
}

void ThreadRows::loadAD() {
    const core::Value* b = shownBanner();
    if (!b) return;
    std::string address = (*b)["ads_target_url"].stringValue();
    if (address.empty()) return;
    const std::string lower = core::text::lowercase(address);
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) address = "http://" + address;
    (void)ui::openExternalURL(address);
}

// ---- a post row -------------------------------------------------------------------------------

ThreadRows::PostHeader ThreadRows::postHeader() {
    // Without avatars the header uses other offsets. Its top is part of the height cache's test,
    // so switching the setting makes the posts be measured again.
    if (shell::displayGlobals().hideAvatars) return PostHeader{false, 10, 20, 40};
    return PostHeader{};
}

// Builds the header from the record, then the panel, then the body on top of it, and last "More"
// if the body was cut. i must be a valid index into both posts_ and parts_.
std::shared_ptr<ui::TableViewCell> ThreadRows::postCell(ui::TableView& table, int i) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    emptied(*cell);
    ui::View& content = cell->contentView();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto host = host_.lock();
    if (!host) return cell;
    const RowTopic topic = host->rowTopic();

    const records::PostRecord post(posts_[size_t(i)]);
    const PostDrawOptions o = drawOptions();
    const double f = o.fontSize;
    const double w = o.width;
    const PostHeader header = postHeader();
    const double x0 = header.x0, y0 = header.y0, t0 = header.top;
    // Grows with the font: 130 points at size 14 and 195 at size 20. The author's label gets what
    // is left of the row.
    const double timeWidth = 130 * (f - 2) / 12;
    // A post not yet approved is treated like a deleted one: greyed fonts and colours here, and
    // the same flag for the drawer.
    const bool deleted = post.isDeleted() || !post.isApproved();
    const ThreadPageStyle style = threadPageStyle();
    const PostRowFonts fonts = postRowFonts(f);
    const gfx::Color text = drawing_.textColor;

    std::string author = post.authorDisplayName();
    if (author.empty()) author = post.authorName();
    auto authorLabel = metaLabel(author, {x0 + 5, y0, w - x0 - timeWidth, f + 5},
                                 deleted ? fonts.greyedAuthor : fonts.author, deleted ? style.greyed : text);
    authorLabel->setTag(PageTags::kAuthorLabelTag);
    content.addSubview(authorLabel);
    // The name shown is kept for the forum: the composers find the member
    // behind a shown name.
    const std::string loginName = post.authorName();
    if (!author.empty() && !loginName.empty())
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringUserKeyForumURL(core::Value(author), loginName,
                                                                                   forum_.url);

    // Counts the pages before this one as full. On page 3 with 20 posts a page, the first post is
    // 2 * 20 + 0 + 1 = 41.
    const int64_t number = (shownPage_ - 1) * host->postsPerPage() + i + 1;
    const gfx::Font& small = deleted ? fonts.greyedMeta : fonts.meta;
    const gfx::Color meta = deleted ? style.greyed : style.metaText;
    auto numberLabel = metaLabel("#" + groupedNumber(number), {w - 70, y0 - f + 3, 60, f + 1}, small, meta);
    numberLabel->setTag(PageTags::kNumberLabelTag);
    numberLabel->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(numberLabel);

    // The forum's own text comes first. Without it the date is formatted for the current locale,
    // and if either is missing the label stays empty.
    std::string time = post.timeString();
    if (time.empty()) {
        if (auto when = post.postDate())
            if (auto locale = core::date::Locale::current())
                time = shell::stringFromISODate(*when, *locale, core::date::now());
    }
    auto timeLabel = metaLabel(time, {w - timeWidth - 10, y0 + 4, timeWidth, f}, small, meta);
    timeLabel->setTag(PageTags::kTimeLabelTag);
    timeLabel->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(timeLabel);

    const std::vector<records::NamedUser> likers = post.likes(), thankers = post.thanks();
    const int64_t likes = post.likesShown(), thanks = post.thanksShown();
    // A count whose members are listed opens their sheet when tapped (not on a
    // push-opened or read-only page).
    const bool countsTappable = !topic.readOnly;
    double badgeRight = w - 11;
    if (likes >= 1) {
        // The likes badge goes where the post number stands, so the number is hidden.
        numberLabel->setHidden(true);
        // The badge returns its left edge, and the next one ends 5 points before it. With w = 320
        // and a badge 37 wide, likes cover 272 to 309 and thanks end at 267.
        badgeRight = addCountBadge(content, i, false, likes, badgeRight, countsTappable && !likers.empty(), y0) - 5;
    }
    if (thanks >= 1) addCountBadge(content, i, true, thanks, badgeRight, countsTappable && !thankers.empty(), y0);

    if (header.avatars) addAvatar(content, i);

    // Must come before the drawing state is set up below: when the height is not cached, measuring
    // runs the drawer on that same state.
    const double rowHeight = postRowHeight(i);
    // The panel the body lies on: the theme's post background, a thin grey
    // border, on the thread's background (pale yellow while its menu is open).
    content.setBackgroundColor(i == topic.selectedIndex ? style.selectedPost : style.pageBackground);
    // For a row of 255 with a top of 40 the panel runs from 45 to 250, which leaves 5 points below
    // it. The max keeps a capped row from giving a negative height.
    auto panel = std::make_shared<ui::View>(ui::Rect{5, t0 + 5, w - 10, std::max(0.0, rowHeight - t0 - 10)});
    panel->setBackgroundColor(style.postPanel);
    panel->setBorderWidth(1);
    panel->setBorderColor(style.postPanelBorder);
    panel->setUserInteractionEnabled(false);
    panel->setTag(PageTags::kPostFrameTag);
    content.addSubview(panel);
    shell::applyPostDisplay(drawing_);
    drawing_.beginPost(i);
    drawnWith_ = o;
    // The body gets the same width, w - 30, that postRowHeight() measured with. The two must
    // change together, or the text wraps differently from the height reserved for it.
    const double bottom = ZBContentDrawer::sharedInstance()
        .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
            content, content_, 15, w - 30, t0 + 5, maxDrawnHeight(), i, parts_[size_t(i)], f,
            {.ImageLoader = imageLoader_.get(),
             .isDeleted = deleted,
             .SpoilFlag = spoilerStates(postID(i)),
             .postInfo = core::Value{{"topic_id", topic.topicID}, {"post_id", postID(i)}},
             .state = &drawing_});
    // Comes after the drawing, so the shown post's own pictures are asked for before those of the
    // posts below.
    fetchPicturesAhead(i);
    if (bottom >= maxDrawnHeight() - 5) {
        // The drawing stopped at the cut: "More" and the button that opens
        // the whole post.
        auto label = metaLabel(NSStringZubrik::ZBdisplayInEnglish("More"), {w - 95, maxDrawnHeight(), 60, 40},
                               fonts.body, text);
        label->setTag(PageTags::kMoreLabelTag);
        label->setTextAlignment(gfx::TextAlign::Right);
        content.addSubview(label);
        auto more = std::make_shared<ui::Button>(ui::ButtonType::DetailDisclosure);
        more->sizeToFit();
        more->setCenter({w - 20, cappedRowHeight() - 22});
        more->setTitle(std::to_string(i), ui::StateDisabled);
        more->setTag(PageTags::kMoreButtonTag);
        std::weak_ptr<PageRowsHost> weak = host_;
        // i is the post's place on this page, not its id. It stays right because show() reloads
        // the table and the cells are built again.
        more->addAction(ui::TouchUpInside, [weak, i] {
            if (auto s = weak.lock()) s->openFullPost(i);
        });
        content.addSubview(more);
    }
    return cell;
}

// Puts one count with its right edge at right and returns its left edge, so that the caller can
// place the next beside it. The width is the number's text plus 29 for the picture and the gaps,
// the same in both forms.
double ThreadRows::addCountBadge(ui::View& content, int i, bool thanks, int64_t count, double right, bool tappable,
                                 double y0) {
    const double f = drawOptions().fontSize;
    const gfx::Font font = postRowFonts(f).meta;
    const std::string number = groupedNumber(count);
    const char* picture = thanks ? "thanks" : "like";
    const double width = gfx::lineWidth(number, font) + 29;
    // What a screen reader says of the badge: the count and what it counts.
    const std::string spoken = core::format(thanks ? "%@ thanks" : "%@ likes", {core::Value(number)});
    if (tappable) {
        // The post's key goes with the tap.
        auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{right - width, y0 - f - 6, width, 25});
        b->setTag(PageTags::kCountBadgeTag);
        b->setAccessibilityLabel(spoken);
        b->setBackgroundImage(UIImageZubrik::getImageWithFileNameAndExtention("like_bg", "png"));
        b->setImage(UIImageZubrik::getImageWithFileNameAndExtention(picture, "png"));
        b->setImageEdgeInsets({2, 0, 0, 0});
        b->setTitle(number);
        b->setTitleColor(drawing_.textColor);
        b->titleLabel()->setFont(font);
        // Moved 5 points right, never narrowed: the count shows whole.
        b->setTitleEdgeInsets({0, 5, 0, -5});
        // The id is used rather than the row's index, so the tap still names the same post if the
        // rows have changed since.
        const std::string key = postID(i);
        b->setTitle(key, ui::StateDisabled);
        std::weak_ptr<PageRowsHost> weak = host_;
        b->addAction(ui::TouchUpInside, [weak, key, thanks] {
            auto s = weak.lock();
            if (!s) return;
            if (thanks) s->showThanksInfo(key);
            else s->showLikesInfo(key);
        });
        content.addSubview(b);
        return right - width;
    }
    // A count and its picture, on the post number's line.
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{right - 16, y0 - f + 3 + (f + 1 - 16) / 2, 16, 16});
    icon->setImage(UIImageZubrik::getImageWithFileNameAndExtention(picture, "png"));
    icon->setUserInteractionEnabled(false);
    content.addSubview(icon);
    // Ends 2 points left of the picture. For a badge 37 wide the label takes the first 19 points
    // and the picture the last 16.
    auto label = metaLabel(number, {right - width, y0 - f + 3, width - 18, f + 1}, font, threadPageStyle().metaText);
    label->setTag(PageTags::kCountBadgeTag);
    label->setAccessibilityLabel(spoken);
    label->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(label);
    return right - width;
}

void ThreadRows::addAvatar(ui::View& content, int i) {
    const records::PostRecord post(posts_[size_t(i)]);
    // Its title for the disabled state names the post it stands for.
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{5, 5, 50, 50});
    button->setTag(PageTags::kAvatarButtonTag);
    button->setTitle(std::to_string(i), ui::StateDisabled);
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{3, 3, 44, 44});
    // Stands in until a loader puts the member's picture into this view. It also stays when there
    // is no loader to ask.
    avatar->setImage(ZBLoaderPictures::placeholder("avatar50x50", 44));
    avatar->setContentMode(gfx::ContentMode::AspectFill);
    avatar->setClipsToBounds(true);
    avatar->setUserInteractionEnabled(false);
    button->addSubview(avatar);
    auto frame = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 50, 50});
    frame->setImage(UIImageZubrik::getImageWithFileNameAndExtention("frame50x50", "png"));
    frame->setUserInteractionEnabled(false);
    button->addSubview(frame);
    std::weak_ptr<PageRowsHost> weak = host_;
    button->addAction(ui::TouchUpInside, [weak, i] {
        if (auto s = weak.lock()) s->showUserInfo(i);
    });
    content.addSubview(button);
    const std::string icon = post.iconURL();
    const std::string authorName = post.authorName();
    // The length test comes first, because size() - 4 would wrap around for a shorter address. The
    // ending is compared with its case, so ".GIF" goes to the plain icon loader, as does a GIF
    // while animated avatars are off.
    const bool gif = icon.size() >= 4 && icon.compare(icon.size() - 4, 4, ".gif") == 0;
    if (gif && shell::displayGlobals().animatedAvatars) {
        if (!gifIconLoader_) gifIconLoader_ = GifIconLoader::initWithURLString(forum_.url);
        gifIconLoader_->getIconGifFromURLIconViewIconGifURL(authorName, avatar, icon);
    } else if (iconLoader_) {
        iconLoader_->getIconFromURLIconViewIconURL(authorName, avatar, icon);
    }
    if (post.isOnline()) {
        auto badge = std::make_shared<KXLabel>();
        badge->setTag(PageTags::kOnlineBadgeTag);
        badge->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("onlineBadge"));
        badge->setText(" ");
        badge->setBackgroundColor(threadPageStyle().clear);
        badge->setUserInteractionEnabled(false);
        badge->sizeToFit();
        const ui::Rect b = button->frame();
        // Overlaps the avatar's lower right corner: the button ends at 55, so the badge starts at
        // 40 both ways. It is added to the row after the button and not inside it.
        badge->setFrame({b.maxX() - 15, b.maxY() - 15, badge->bounds().size.width, badge->bounds().size.height});
        content.addSubview(badge);
    }
}

// ---- pictures ahead ---------------------------------------------------------------------------

void ThreadRows::dropPicturesAhead() {
    // The old token is cancelled before it is replaced, since a cancelled one cannot serve new
    // requests. Callbacks still on their way hold the old token, see it cancelled and leave the
    // emptied set alone.
    aheadToken_.cancel();
    aheadToken_ = core::CancelToken();
    askedAhead_.clear();
}

void ThreadRows::fetchPicturesAhead(int shownPost) {
    if (!imageLoader_) return;
    // The shown post's own pictures were asked for by its drawing.
    const core::Value& shownParts = parts_[size_t(shownPost)];
    for (std::string& address :
         ZBContentDrawer::thumbnailAddresses(shownParts, spoilerStates(postID(shownPost)), drawing_.hideQuoteImages))
        askedAhead_.insert(std::move(address));
    // Stops at the page's last post. When that one is shown, the loop below has nothing to do.
    const int last = std::min<int>(int(parts_.size()) - 1, shownPost + kPostsAhead);
    std::vector<std::string> wanted;
    for (int i = shownPost + 1; i <= last; ++i)
        for (std::string& address :
             ZBContentDrawer::thumbnailAddresses(parts_[size_t(i)], spoilerStates(postID(i)), drawing_.hideQuoteImages))
            if (!askedAhead_.count(address) && std::find(wanted.begin(), wanted.end(), address) == wanted.end())
                wanted.push_back(std::move(address));
    // Addresses were gathered from the nearest post outwards, so shortening the list drops those
    // farthest from view.
    if (wanted.size() > kPicturesAhead) wanted.resize(kPicturesAhead);
    // The requests keep their own copy of the token, so they still belong to this page after
    // dropPicturesAhead() has put a new one in its place.
    const core::CancelToken token = aheadToken_;
    // The callback below uses this object, so the request is also handed a weak pointer that
    // expires with it.
    std::weak_ptr<const void> owner = alive_;
    for (const std::string& address : wanted) {
        // Marked before the request goes out. If the loader answered a failure at once, marking
        // afterwards would leave the address in the set, and it would not be asked for again on
        // this page.
        askedAhead_.insert(address);
        imageLoader_->prefetchImageFromURL(address, token, owner, [this, token, address](bool stored) {
            // A failure may be asked for again while the page shows the same posts.
            if (!stored && !token.isCancelled()) askedAhead_.erase(address);
        });
    }
}

}  // namespace threadpage
