// ThreadRows: the rows of the thread page, and what they need to be laid out
// again without the network.
//
// The page is a one-section table: a title row, a row per post, the
// "Previous Page" / "Next Page" row, the forum's banner when the directory
// gave it one and, when asked, the visit-forum row.
// Only the rows on screen exist as views: a post row is built when the table
// asks for it (reused cells are emptied and filled again); no cell is kept
// per post. The rows own:
//  - the posts shown and their content parts,
//  - the spoiler states, per post id, kept for the page's whole life (a post
//    shows its spoilers as they were left when the reader comes back to its
//    page),
//  - the row heights, per post id, valid for one width, font size and
//    spoiler state,
//  - the drawing state the drawer counts spoilers and gallery images in (the
//    page's own, never the process-wide one),
//  - the picture loaders and the pictures fetched ahead,
//  - the forum's banners and the one shown.
// What a row's buttons open goes to the page (PageRowsHost), while it lives.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "core/Value.h"
#include "core/Worker.h"
#include "services/ForumRef.h"
#include "thread/ThreadGallery.h"

class GifIconLoader;
class ZBIconLoader;
class ZBImageLoader;
namespace ui {
class ImageView;
class TableView;
class TableViewCell;
class View;
}

namespace threadpage {

// "12,345": a number with grouping separators.
std::string groupedNumber(int64_t n);

// The tags of the page's views.
struct PageTags {
    static constexpr int kTableTag = 9118;
    static constexpr int kReplyBarTag = 9119;
    static constexpr int kMoreButtonTag = 9120;
    static constexpr int kPreviousButtonTag = 9121;
    static constexpr int kNextButtonTag = 9122;
    static constexpr int kReplyButtonTag = 9123;
    static constexpr int kAvatarButtonTag = 9124;
    static constexpr int kOnlineBadgeTag = 9125;
    static constexpr int kPageLineTag = 9126;
    static constexpr int kVisitForumLabelTag = 9127;
    static constexpr int kPostFrameTag = 9128;  // the panel behind a post's body
    static constexpr int kTitleLabelTag = 2;
    static constexpr int kPrefixBadgeTag = 9129;
    static constexpr int kBannerButtonTag = 9130;
    static constexpr int kMoreLabelTag = 9131;
    static constexpr int kCountBadgeTag = 7;  // a post's likes or thanks
    static constexpr int kReplyFieldTag = 9132;  // "Write something..." on the reply bar
    static constexpr int kAuthorLabelTag = 4;
    static constexpr int kTimeLabelTag = 5;
    static constexpr int kNumberLabelTag = 6;
};

// The page's drawing choices for one post (the drawer's options).
struct PostDrawOptions {
    double width = 320;
    double fontSize = 14;
    // Pictures inside quotes and spoilers are left out (display setting).
    bool hideQuoteImages = false;
    bool operator==(const PostDrawOptions&) const = default;
};

// The topic as its rows show it.
struct RowTopic {
    std::string topicID, topicTitle, topicPrefix;
    std::string forumName;       // the visit-forum row's forum ("" for none)
    bool visitForum = false;     // the opener asked for the visit-forum row
    bool pushOpened = false;     // opened from a push notification
    bool readOnly = false;       // push-opened or notification mode
    int selectedIndex = -1;      // the post whose menu is open (-1 none)
};

// What the rows ask of the page that shows them.
class PageRowsHost {
public:
    virtual ~PageRowsHost() = default;
    virtual RowTopic rowTopic() const = 0;
    virtual int64_t totalPosts() const = 0;
    virtual int64_t pages() const = 0;
    virtual int64_t postsPerPage() const = 0;
    virtual void openFullPost(int postIndex) = 0;
    virtual void showUserInfo(int postIndex) = 0;
    virtual void showLikesInfo(const std::string& postID) = 0;
    virtual void showThanksInfo(const std::string& postID) = 0;
    virtual void loadPrePage() = 0;
    virtual void loadNextPage() = 0;
};

class ThreadRows {
public:
    // When a post row is built, the pictures of the next posts below it are
    // fetched into the file cache (at most kPicturesAhead addresses from the
    // next kPostsAhead posts), behind the pictures of the rows on screen. A
    // page change or the page's end drops what has not started.
    static constexpr int kPostsAhead = 3;
    static constexpr size_t kPicturesAhead = 8;

    // `forum` is the page's; `siteName` its name as the directory gave it.
    ThreadRows(ForumRef forum, std::string siteName);
    ~ThreadRows();
    ThreadRows(const ThreadRows&) = delete;
    ThreadRows& operator=(const ThreadRows&) = delete;

    // The page's view is made: `host` gets the rows' taps while it lives,
    // `content` the drawer's.
    void attach(std::weak_ptr<PageRowsHost> host, std::weak_ptr<ZBContentHost> content, ui::TableView& table);

    // The tallest post a row shows before "More" and the row's cap, for the
    // device of the moment (1960 / 2000 on a phone, 4960 / 5000 on a tablet).
    static double maxDrawnHeight();
    static double cappedRowHeight();

    // ---- the posts shown ----
    // A page made ready to show: its parts with the search words marked
    // (`highlight`; the parts given never hold them) and keyed by content.
    struct Page {
        int64_t number = 1;
        core::Value posts, parts;
        std::vector<size_t> contentKeys;
    };
    static Page prepare(int64_t page, core::Value posts, core::Value parts, const std::string& highlight);
    // Measures the post rows of `page` before it shows: the heights are kept
    // by post, so the rows made when it shows take them as they stand.
    void measure(const Page& page);
    void show(Page page);
    // Shows the posts of `page` with their parts (prepared, then shown).
    void show(int64_t page, core::Value posts, core::Value parts, const std::string& highlight);
    const core::Value& posts() const { return posts_; }
    const core::Value& parts() const { return parts_; }
    bool empty() const { return parts_.empty(); }
    int64_t shownPage() const { return shownPage_; }
    std::string postID(int postIndex) const;
    // A post changed in place (a like, a moderation): its row is measured again.
    void replacePost(size_t index, core::Value post);
    // The posts for a change that touches several (moderation results); the
    // rows of `changed` are measured again by forget().
    core::Value& editablePosts() { return posts_; }
    void forget(const std::string& postID) { heights_.erase(postID); }

    // ---- the table ----
    int rowCount() const;
    double rowHeight(int row);
    std::shared_ptr<ui::TableViewCell> cell(ui::TableView& table, int row);
    // The post index of a table row, none for the other rows.
    std::optional<int> postAtRow(int row) const;
    // The visit-forum row's index, -1 when the table has none.
    int visitForumRow() const;
    // The banner row's index, -1 when the table has none.
    int bannerRow() const;
    // Lays the table out again (a setting or the posts changed).
    void reload();
    // The post's row painted as chosen (its menu open) or as before.
    void paintSelected(int postIndex, bool selected);

    // ---- heights, spoilers, options ----
    PostDrawOptions drawOptions() const;
    // The rows on screen were drawn with other choices than the settings' now.
    bool drawnWithOtherOptions() const { return drawnWith_ && *drawnWith_ != drawOptions(); }
    double postRowHeight(int postIndex);
    size_t cachedHeights() const { return heights_.size(); }
    core::Value spoilerStates(const std::string& postID) const;
    void flipSpoiler(int postIndex, int index);

    // ---- what a tap in a post hands over ----
    std::vector<PageRow> tapRows() const;
    // The spoiler states by the gallery's numeric post key, over `rows`.
    SpoilerStatesByPost spoilersByKey(const std::vector<PageRow>& rows) const;
    bool hidesQuoteImages() const { return drawing_.hideQuoteImages; }

    // ---- pictures ahead ----
    const std::set<std::string>& picturesAskedAhead() const { return askedAhead_; }

    // ---- banners ----
    // The forum's banners as the directory gave them (stored per forum
    // address); the page shows one, the next one on each page change.
    bool showsBanners() const { return !banners_.empty(); }
    const core::Value* shownBanner() const;
    // The next banner for the page shown next (kept per forum).
    void turnBanner();
    // The banner, tapped: its target address goes to the one opener.
    void loadAD();

private:
    // Where a post row's header and body go: further right and lower when
    // avatars are shown.
    struct PostHeader {
        bool avatars = true;
        double x0 = 54, y0 = 34, top = 54;
    };
    static PostHeader postHeader();
    std::shared_ptr<ui::TableViewCell> postCell(ui::TableView& table, int postIndex);
    std::shared_ptr<ui::TableViewCell> titleCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> paginationCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> visitForumCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> bannerCell(ui::TableView& table);
    // The height of the row of `post` (drawn from `parts`, keyed `content`)
    // at `postIndex`, kept by post id until the options, spoilers or content change.
    double postRowHeight(const core::Value& post, const core::Value& parts, size_t content, int postIndex);
    double bannerRowHeight() const;
    double visitForumRowHeight() const;
    // The title row's text: the prefix (its first eight characters) before
    // the title.
    static std::string titleText(const RowTopic& topic);
    double titleRowHeight() const;
    // A post's likes or thanks: a button opening the members who gave them,
    // or a count with its picture; placed with its right edge at `right`,
    // answers its left edge.
    double addCountBadge(ui::View& content, int postIndex, bool thanks, int64_t count, double right, bool tappable,
                         double y0);
    // The avatar button of post `postIndex` (and its online badge) in its row.
    void addAvatar(ui::View& content, int postIndex);
    void fetchPicturesAhead(int shownPost);
    void dropPicturesAhead();
    bool visitForumShown() const;

    ForumRef forum_;
    std::string siteName_;
    std::weak_ptr<PageRowsHost> host_;
    std::weak_ptr<ZBContentHost> content_;
    ui::TableView* table_ = nullptr;

    int64_t shownPage_ = 1;
    core::Value posts_ = core::Value::array();
    core::Value parts_ = core::Value::array();
    // Spoiler states by post id, for the page's life.
    std::map<std::string, core::Value> spoilers_;
    struct HeightEntry {
        PostDrawOptions options;
        double top = 0;    // the body's top: lower with avatars shown
        double limit = 0;  // the tallest body drawn (by device)
        std::string spoilers;
        double height = 0;
        bool truncated = false;
        size_t content = 0;  // the post's parts it was measured from
    };
    std::map<std::string, HeightEntry> heights_;
    // A fingerprint of each shown post's parts, by row: a post edited on the
    // forum comes back under its id with other parts and is measured again.
    std::vector<size_t> contentKeys_;
    ZBPostDrawingState drawing_;
    // The choices the rows on screen were drawn with: coming back to the
    // page after a setting changed them, the rows are laid out again.
    std::optional<PostDrawOptions> drawnWith_;
    // Pictures fetched ahead for the page shown: the batch's token and the
    // addresses asked for (a failed one leaves, to be asked again).
    core::CancelToken aheadToken_;
    std::set<std::string> askedAhead_;
    // Tells the loaders' answers that the rows are gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::shared_ptr<ZBIconLoader> iconLoader_;
    std::shared_ptr<ZBImageLoader> imageLoader_;
    std::shared_ptr<GifIconLoader> gifIconLoader_;

    core::Value banners_ = core::Value::array();
    int64_t adIndex_ = 0;
    bool needUpdateAD_ = false;
    std::shared_ptr<ui::ImageView> adImageView_;
};

}  // namespace threadpage
