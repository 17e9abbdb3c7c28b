// ZBContentDrawer: turns the content parts of one translated post into views
// and measures how tall they will be. Text parts become styled-text labels,
// quotes and spoilers indented blocks with a bar on their left, images and
// videos 79-point thumbnails (up to as many per row as fit), links tappable
// text, and a post's attachments rows of thumbnails and file icons.
//
// Every tappable element carries a ZBContentAction as its control payload
// (kind, row, index, address) and sends it to the drawing's host, which must
// outlive nothing: the drawer holds the host weakly, and a tap after the host
// is gone does nothing. Pictures are asked for through a ZBContentImageSource
// (the post image loader), which fills the thumbnails later.
//
// What one post's drawing shares with its host (the spoiler counter, the
// gallery images of each row, the reading choices) lives in a
// ZBPostDrawingState; the process has one (shared()), and a host may keep its
// own. The host calls beginPost(row) before it measures or draws a post.
//
// Drawing runs on the main thread only. Measuring (the height of parts, with
// a drawing state of the caller's own) may also run on a worker: the text
// heights it keeps are locked, so a post measured on a worker is measured
// again on the main thread from the kept heights.
//
// A text part costs what shows of it, whatever its length: the drawer reads a
// long markup a first part at a time (32 KB, then what the height reached says
// is needed, at least twice as much; cut before a tag or after a space) until
// the styled layout of the part read is cut at the height left
// (KXStyledText::setMaxHeight, isCut): nothing after it can change the lines
// above. The layout measures words only as its lines reach them, and a label
// redrawn in part draws only the frames of that part. Measured heights of a
// cut text are at least the height left: the thread page's "More" and the
// conversation page's row cap read them so. Translation stays on the workers.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Value.h"
#include "content/ContentStyles.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/View.h"

namespace ui {
class ImageView;
}

// What a tapped element of a drawn post asks its host to do.
struct ZBContentAction {
    enum class Kind {
        Gallery,      // open the gallery at `index`, this post's image number
        EmbeddedLink, // a linked image: open `address`
        Video,        // open the video at `address`
        Link,         // open `address` (a link part)
        File,         // open `address` (a file attachment)
        Spoiler,      // flip spoiler `index` of row `row`
    };
    Kind kind = Kind::Link;
    int row = 0;
    // The image number within the post (Gallery), the spoiler index (Spoiler);
    // -1 otherwise.
    int index = -1;
    // The address to open; for an image attachment its full-size address.
    std::string address;

    bool operator==(const ZBContentAction&) const = default;
};

// The actions of a screen that draws posts.
class ZBContentHost {
public:
    virtual ~ZBContentHost();
    virtual void fullScreenShowTime(const ZBContentAction& action) = 0;
    virtual void gotoEmbedURL(const ZBContentAction& action) = 0;
    virtual void gotoYoutube(const ZBContentAction& action) = 0;
    virtual void gotoURL(const ZBContentAction& action) = 0;
    virtual void spoilerShowTime(const ZBContentAction& action) = 0;
};

// Where the drawer asks for a thumbnail: the picture at `url` is put into
// `view` later (or at once when cached). The post info only travels with the
// request.
class ZBContentImageSource {
public:
    virtual ~ZBContentImageSource();
    virtual void getImageFromURLImageViewPostInfo(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
                                                  const core::Value& postInfo) = 0;
};

struct ZBPostDrawingState {
    // Every spoiler met takes this value as its index and advances it.
    int spoilerCounter = 0;
    // Row → the full-size addresses of the post's gallery images, in the
    // order of their numbers.
    std::map<int, std::vector<std::string>> postImages;
    // Images inside quotes and spoilers are neither measured nor drawn.
    bool hideQuoteImages = false;
    // The tallest post a host draws (1960 on phones, 4960 on tablets): the
    // maximum y it passes for a whole post.
    double maxDrawnHeight = 1960;
    gfx::Color textColor = content::contentStyle().text;
    gfx::Color titleColor = content::contentStyle().title;

    // Before a post is measured or drawn: spoilers count from 0 and the row's
    // image list is empty.
    void beginPost(int row);
    static ZBPostDrawingState& shared();
};

// The choices of one drawing call that most hosts leave as they are (named
// as the drawing call's parameters).
struct ZBContentDrawOptions {
    // Quoted content: the font one point smaller, the title colour, images
    // left out when the state hides quote images.
    bool Quote = false;
    // Where thumbnails are asked for; none: no picture is asked for.
    ZBContentImageSource* ImageLoader = nullptr;
    // A deleted post: italic, in the title colour.
    bool isDeleted = false;
    // "%d" index → "1" open / "0" closed; anything but a dictionary lays
    // spoilers out open and without buttons.
    core::Value SpoilFlag{};
    // The post's ids, which only travel with each picture request.
    core::Value postInfo{};
    // The host's drawing state; none: the process-wide one.
    ZBPostDrawingState* state = nullptr;
};

// One picture of a post's gallery: the address its thumbnail shows and the
// address the gallery opens.
struct ZBGalleryImage {
    std::string thumbnail;
    std::string fullSize;
    bool operator==(const ZBGalleryImage&) const = default;
};

class ZBContentDrawer {
public:
    // Geometry (points).
    static constexpr double kMinWidth = 99;
    static constexpr double kMargin = 10;
    static constexpr double kThumbSize = 79;
    static constexpr double kThumbSlot = 87;
    static constexpr double kThumbImageInset = 3;
    static constexpr double kThumbImageSize = 73;
    static constexpr double kFileSize = 39;
    static constexpr double kFileSlot = 47;
    static constexpr double kAttachHeaderRow = 19;
    static constexpr double kSpoilerWidth = 110;
    static constexpr double kSpoilerHeight = 30;
    static constexpr double kQuoteIndent = 20;
    static constexpr double kTextInset = 5;

    static ZBContentDrawer& sharedInstance();
    ZBContentDrawer(const ZBContentDrawer&) = delete;  // one drawer for the process
    ZBContentDrawer& operator=(const ZBContentDrawer&) = delete;

    // The height the parts take at `width`, creating no views and decoding
    // no pictures. Advances the spoiler counter exactly as drawing does.
    // `spoilerFlag`: "%d" index → "1" open / "0" closed; anything but a
    // dictionary lays spoilers out open and without buttons.
    double HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
        const core::Value& parts, double width, double maxHeight, int row, double fontSize, bool isQuote,
        const core::Value& spoilerFlag, ZBPostDrawingState& state = ZBPostDrawingState::shared()) const;

    // Draws the parts into `view` from (x, y) at `width` in `fontSize`, no
    // further down than `maxY`; answers the y below the drawing (`maxY` when
    // cut).
    double DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
        ui::View& view, std::weak_ptr<ZBContentHost> host, double x, double width, double y, double maxY, int row,
        const core::Value& parts, double fontSize, const ZBContentDrawOptions& options = {}) const;

    // Advances the spoiler counter once for every spoiler inside the parts,
    // at any depth (for the content of a closed spoiler).
    void CountHiddenSpoiler(const core::Value& parts, ZBPostDrawingState& state = ZBPostDrawingState::shared()) const;

    // Whether an attachment item is a picture ("image" as its content_type
    // or type); such items are drawn as thumbnails, the others as files.
    static bool isGalleryImageItem(const core::Value& item);
    // A post's gallery pictures in the order the drawer numbers them: inline
    // images without a link, at every depth of quotes and of the spoilers
    // `spoilerFlag` opens (anything but a dictionary: all open), left out
    // inside quotes and spoilers when `hideQuoteImages`; after each level's
    // parts, the picture items with an address of that level's attachments
    // (the thumbnail falls back to the address).
    static std::vector<ZBGalleryImage> galleryImages(const core::Value& parts, const core::Value& spoilerFlag,
                                                     bool hideQuoteImages);
    // Every address the drawing of the parts asks its picture source for
    // (thumbnails of inline and linked images, of videos and of picture
    // attachments, as drawn with these spoiler states and quote choice),
    // once each, in drawing order; the drawing's cut at its maximum y is not
    // taken into account.
    static std::vector<std::string> thumbnailAddresses(const core::Value& parts, const core::Value& spoilerFlag,
                                                       bool hideQuoteImages);

    // Text heights kept from earlier measuring with the current global style
    // sheet (diagnostics, tests).
    size_t cachedTextHeights() const;
    static constexpr size_t kMaxCachedTextHeights = 4096;

private:
    ZBContentDrawer() = default;
    // The height of a text part's label: its markup laid out at `width` in
    // `font`, plus the insets; nothing when the markup makes no text. Laid
    // out only to `maxHeight`: a text cut there answers at least that much.
    std::optional<double> textPartHeight(std::string_view markup, const gfx::Font& font, double width,
                                         double maxHeight) const;

    // Measuring the same text at the same width and font again (a host
    // measures a post before it draws it, and again when a spoiler flips)
    // takes the height kept here. Emptied when full or when another global
    // style sheet is installed.
    mutable std::mutex textHeightsLock_;
    mutable std::unordered_map<std::string, std::optional<double>> textHeights_;
    mutable std::weak_ptr<const void> textHeightsSheet_;
    struct DrawContext;
    double drawParts(DrawContext& c, double x, double width, double y, const core::Value& parts, bool isQuote) const;
    double drawAttachments(DrawContext& c, double x, double width, double y, const core::Value& items) const;
};
