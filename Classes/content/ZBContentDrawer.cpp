/*
 * Turns the parsed parts of a post into views, and measures beforehand how tall those views will
 * be. Measuring, drawing and the picture lists are separate recursive walks over the same part
 * list, so a change to how one walk numbers spoilers or wraps rows must be repeated in the others.
 * Quotes and open spoilers recurse with a narrower width and the quoted look. The drawing state
 * carries the spoiler counter and the gallery addresses through a walk; its beginPost must run
 * before each post, since neither measuring nor drawing resets them. Text heights are cached for
 * the style sheet in force.
 */
#include "content/ZBContentDrawer.h"
#include "content/ContentStyles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/Format.h"
#include "graphics/Text.h"
#include "services/NSStringZubrik.h"
#include "services/UIImageZubrik.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "toolkit/style/KXTButton.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

ZBContentHost::~ZBContentHost() = default;
ZBContentImageSource::~ZBContentImageSource() = default;

// Restarts the numbering for one post. Without it a second walk would go on from the last spoiler
// index, so the flags would be looked up under the wrong numbers, and new pictures would be
// appended behind the row's old ones.
void ZBPostDrawingState::beginPost(int row) {
    spoilerCounter = 0;
    postImages[row].clear();
}

// The state used by drawings whose options carry none. All such drawings count on the same fields,
// so they have to follow one another, each after its own beginPost.
ZBPostDrawingState& ZBPostDrawingState::shared() {
    static ZBPostDrawingState state;
    return state;
}

ZBContentDrawer& ZBContentDrawer::sharedInstance() {
    static ZBContentDrawer drawer;
    return drawer;
}

namespace zbdrawer {

enum class Kind { Str, Quote, Spoil, Img, Url, AdvancedUrl, Youtube, Attach, Other };

// The first key found decides, so the order of the tests matters for a dictionary with several of
// them: a part with both "img" and "url" is a picture. Extra keys such as "embed_url" do not
// change the kind; the picture cases look at them later.
Kind kindOf(const core::Value& part) {
    if (!part.isDict()) return Kind::Other;
    if (part.has("str")) return Kind::Str;
    if (part.has("quote")) return Kind::Quote;
    if (part.has("spoil")) return Kind::Spoil;
    if (part.has("img")) return Kind::Img;
    if (part.has("url")) return Kind::Url;
    if (part.has("advancedUrl")) return Kind::AdvancedUrl;
    if (part.has("youtube")) return Kind::Youtube;
    if (part.has("attach")) return Kind::Attach;
    return Kind::Other;
}

// A value's text: strings as they are, numbers written out, nothing else.
std::string textOf(const core::Value& v) {
    if (v.isString()) return v.str();
    if (v.isNumber()) return v.stringValue();
    return {};
}

// The same without a copy of a string value (a text part may be megabytes):
// a view of the value's own text, or of `scratch` holding a number's.
std::string_view textViewOf(const core::Value& v, std::string& scratch) {
    // The returned view points into `v` or into `scratch`, so both must outlive it. That is why
    // callers declare the scratch string before the view.
    if (v.isString()) return v.str();
    scratch = textOf(v);
    return scratch;
}

bool isImageItem(const core::Value& item) { return ZBContentDrawer::isGalleryImageItem(item); }

// Whether spoiler `index` is open in the host's states.
bool spoilerOpen(const core::Value& flags, int index) {
    // Flags are keyed by the index as decimal text: the state of a post's fourth spoiler is found
    // under "3".
    const core::Value& v = flags[core::format("%d", {index})];
    return v.boolValue();
}

// The walk of drawParts over its pictures: spoilers take their indexes from
// `counter` as drawing gives them (a closed spoiler's inner spoilers are
// counted, not walked). `thumbnails`: every picture the drawing asks its
// source for (linked images, video thumbnails and attachment pictures without
// an address included, full size left empty for those), else only the
// gallery's numbered pictures.
void collectImages(const core::Value& parts, const core::Value& flags, bool hideQuoteImages, bool isQuote,
                   bool thumbnails, int& counter, std::vector<ZBGalleryImage>& out) {
    if (!parts.isArray()) return;
    // Only pictures and attachments inside quotes are hidden by the setting; video thumbnails are
    // collected regardless, as drawing shows them there too.
    const bool images = !(isQuote && hideQuoteImages);
    // Everything nested counts as quoted, the content of an open spoiler included, so
    // hideQuoteImages hides the pictures of a spoiler as well. The counter is passed by reference
    // and keeps running through all depths.
    auto inner = [&](const core::Value& p) { collectImages(p, flags, hideQuoteImages, true, thumbnails, counter, out); };
    for (const core::Value& part : parts.items()) {
        switch (kindOf(part)) {
            case Kind::Quote: inner(part["quote"]); break;
            case Kind::Spoil: {
                // Without a dictionary of flags spoilers are drawn like quotes, with no button and
                // no index, so the counter must stay as it is.
                if (!flags.isDict()) {
                    inner(part["spoil"]);
                    break;
                }
                // The spoiler takes its index before its content is walked, so an outer spoiler
                // has a lower number than those inside it.
                const int index = counter++;
                if (spoilerOpen(flags, index)) {
                    inner(part["spoil"]);
                } else {
                    // Counts on a fresh state, then adds the result. If spoiler 0 is closed and
                    // holds two more, the counter goes from 1 to 3, and the next visible spoiler
                    // is number 3, whether or not spoiler 0 is open.
                    ZBPostDrawingState count;
                    ZBContentDrawer::sharedInstance().CountHiddenSpoiler(part["spoil"], count);
                    counter += count.spoilerCounter;
                }
                break;
            }
            case Kind::Img:
                // A picture with "embed_url" opens a link instead of the gallery and takes no
                // gallery number. Listing it in the gallery would shift the numbers of all
                // pictures after it.
                if (images && !part.has("embed_url")) {
                    const std::string address = textOf(part["img"]);
                    out.push_back({address, address});
                } else if (images && thumbnails) {
                    out.push_back({textOf(part["img"]), {}});
                }
                break;
            case Kind::Youtube:
                if (thumbnails) out.push_back({textOf(part["youtube"]["youtube"]), {}});
                break;
            default: break;
        }
    }
    // Attachments need a second pass because drawing places them below all other parts of their
    // level, wherever they stand in the list. Collecting them in the first pass would put them
    // ahead of later inline pictures and break the numbering.
    if (!images) return;
    for (const core::Value& part : parts.items()) {
        if (kindOf(part) != Kind::Attach) continue;
        for (const core::Value& item : part["attach"].items()) {
            if (!isImageItem(item)) continue;
            const std::string address = textOf(item["url"]);
            // A picture without a full address is drawn as a disabled button with no gallery
            // number, so it counts only when thumbnails are wanted.
            if (address.empty() && !thumbnails) continue;
            std::string thumb = textOf(item["thumbnail_url"]);
            if (thumb.empty()) thumb = address;
            out.push_back({thumb, address});
        }
    }
}

// Whether the count-th thumbnail of an attachment row (slots of `slot`
// points, pictures of `size`) must start a new row: past the width less 20,
// or when the thumbnail itself would pass the width.
bool attachmentWraps(int count, double width, double size, double slot) {
    // The first thumbnail of a row is never wrapped, however narrow the width. As an example, with
    // pictures of 79, slots of 90 and a width of 300, the third fits (237 is within 280, and 180 +
    // 79 = 259 within 300), while the fourth wraps, as 4 * 79 = 316 passes 280.
    if (count <= 1) return false;
    return count * size > width - 20 || (count - 1) * slot + size > width;
}

// Repeats the row counting of drawAttachments without making views. When three fit in a row, seven
// items give 3 rows: items 1, 4 and 7 each open one and set the count back to 1. No items give 0
// rows.
int attachmentRows(int items, double width, double size, double slot) {
    int rows = 0, count = 0;
    for (int i = 0; i < items; ++i) {
        ++count;
        if (rows == 0 || attachmentWraps(count, width, size, slot)) {
            ++rows;
            count = 1;
        }
    }
    return rows;
}

double plainTextHeight(std::string_view text, const gfx::Font& font, double width, double maxHeight) {
    return gfx::measureText(text, font, width, 0, gfx::LineBreak::WordWrap, maxHeight).height;
}

// The parsed text of a text part; null when the markup makes no node. A
// part that is plain text is laid out word by word from the kept sizes of
// its words where words suffice, for measuring and drawing alike.
std::shared_ptr<KXStyledText> styledText(std::string_view markup) {
    auto text = KXStyledText::textFromXHTML(markup, true, false);
    if (text) text->setSingleTextByWords(true);
    return text;
}

// Where the markup may be cut to read a first part of it: before the tag
// that `at` lies in or before, or after a space of the text at or before
// `at` (never inside a tag or an entity: the translator writes '<' only to
// open tags, and entities hold no space); 0 when there is no such place.
size_t markupCutBefore(std::string_view markup, size_t at) {
    // In "<b>one two</b>", `at` 8 yields 7, just after the space; `at` 5 finds no space and yields
    // 3, just after the tag; `at` 12 lies inside "</b>" and yields 10, where that tag opens.
    at = std::min(at, markup.size());
    const size_t open = markup.rfind('<', at == 0 ? 0 : at - 1);
    const size_t close = open == std::string_view::npos ? std::string_view::npos : markup.find('>', open);
    // A tag whose '>' is missing or lies at or beyond `at` would be split by the cut, so the cut
    // goes in front of it. This gives 0 when that tag opens the markup.
    if (open != std::string_view::npos && (close == std::string_view::npos || close >= at)) return open;  // in a tag
    const size_t floor = open == std::string_view::npos ? 0 : close + 1;
    // Searches back no further than the end of the last tag. Cutting after the space keeps whole
    // words, so the first part does not end in half a word that would wrap differently from the
    // full one.
    for (size_t i = at; i > floor; --i)
        if (markup[i - 1] == ' ') return i;
    return floor;
}

// The parsed text of a text part laid out at `width` in `font` no further
// than `maxHeight`; null when the markup makes no node. A long markup is read
// a first part at a time until the layout of the part read is cut at the
// height (then nothing after it can change what shows) or the whole markup
// is read: a megabyte of text costs what shows of it. Each next part is
// what the height the last one reached says is needed, with a margin, and
// at least twice the last.
std::shared_ptr<KXStyledText> styledTextUpTo(std::string_view markup, const gfx::Font& font, double width,
                                             double maxHeight) {
    constexpr size_t kFirstPart = 32 * 1024;
    // Font, width and height limit are all set before the caller asks for the height or for isCut,
    // as both answers depend on them.
    auto laidOut = [&](std::string_view part) {
        auto text = styledText(part);
        if (text) {
            text->setFont(font);
            text->setWidth(width);
            text->setMaxHeight(maxHeight);
        }
        return text;
    };
    size_t want = kFirstPart;
    // With an unlimited height no first part could ever be cut, so reading in steps would only
    // repeat work; the whole markup is then read at once.
    while (want < markup.size() && std::isfinite(maxHeight)) {
        const size_t cut = markupCutBefore(markup, want);
        double reached = 0;
        if (cut != 0) {
            auto text = laidOut(markup.substr(0, cut));
            // The text returned here holds only the first part of the markup. It is valid for this
            // width and height limit, and must not be laid out again with a greater height as if
            // it were complete.
            if (text && text->isCut()) return text;
            reached = text ? text->height() : 0;
        }
        // Scales the part just read by the height still wanted, plus a quarter. If 32768 bytes
        // reached 400 of 1000 points, that is 32768 * 2.5 * 1.25 = 102400 bytes. With no cut or no
        // height to go by it is 0, and the doubling below decides.
        const double needed = reached > 0 ? double(std::max(cut, want)) * (maxHeight / reached) * 1.25 : 0;
        // The estimate is compared as a double before it is converted, since a tiny reached height
        // can give a number too large for size_t. Doubling at least ensures that the loop ends
        // after few rounds, each of which parses from the start again.
        want = std::max(2 * want, needed < double(markup.size()) ? size_t(needed) : markup.size());
    }
    return laidOut(markup);
}

// The upper-case extension of the address's last path part (at most four
// letters or digits), or "".
std::string fileType(const std::string& address) {
    // The query and fragment go first, as they may hold dots and slashes of their own:
    // "a/photo.jpeg?v=1.2" gives "JPEG".
    std::string path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path = path.substr(slash + 1);
    const size_t dot = path.rfind('.');
    // A dot at the very end, or more than four characters after it, gives no type: "x.torrent"
    // yields "", while "x.tar.gz" yields "GZ".
    if (dot == std::string::npos || dot + 1 >= path.size() || path.size() - dot - 1 > 4) return {};
    std::string ext;
    for (char ch : path.substr(dot + 1)) {
        // The cast matters: passing a negative char, as bytes of UTF-8 text can be, to isalnum is
        // undefined.
        if (!std::isalnum(static_cast<unsigned char>(ch))) return {};
        ext += char(std::toupper(static_cast<unsigned char>(ch)));
    }
    return ext;
}

gfx::Image resourceImage(const char* name) {
    return UIImageZubrik::getImageWithFileNameAndExtention(name, "png");
}

}  // namespace zbdrawer

// ---------------------------------------------------------------- measuring

double ZBContentDrawer::HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
    const core::Value& parts, double width, double maxHeight, int row, double fontSize, bool isQuote,
    const core::Value& spoilerFlag, ZBPostDrawingState& state) const {
    using zbdrawer::Kind;
    // Ends the recursion for deeply nested quotes: every level is narrower by the indent, and
    // below the minimum width it adds nothing. Drawing stops at the same width.
    if (width < kMinWidth) return 0;
    const bool images = !(isQuote && state.hideQuoteImages);
    if (!parts.isArray() || parts.empty()) return 20;
    const gfx::Font font = content::postTextFont(fontSize, isQuote);
    const gfx::Font linkFont = gfx::Font::system(fontSize);
    const bool hasFlags = spoilerFlag.isDict();
    double h = kMargin;
    // What lies below the maximum height is never drawn: it is not measured
    // either, and a text part is laid out only as far as it shows.
    auto nested = [&](const core::Value& inner) {
        // The lambda reads `h` by reference, so each nested block gets only the height left at
        // that moment. The same state goes down, so spoiler indexes continue inside it.
        return HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
            inner, width - kQuoteIndent, maxHeight - h, row, fontSize, true, spoilerFlag, state);
    };
    Kind previous = Kind::Str;
    int rowCount = 0;
    for (const core::Value& part : parts.items()) {
        // The height may end above the maximum, since the part that crosses it is added in full.
        // Spoilers after this point are not counted, so the counter is not the post's total after
        // a cut.
        if (h >= maxHeight) break;
        const Kind kind = zbdrawer::kindOf(part);
        switch (kind) {
            case Kind::Img:
                if (!images) break;
                // A picture that still fits beside the previous one adds no height. With a slot of
                // 90 and a width of 300, for example, the first adds 90, the next two add nothing,
                // and the fourth adds 90 again because 4 * 90 passes 300.
                if (previous == Kind::Img && (rowCount + 1) * kThumbSlot <= width) {
                    ++rowCount;
                } else {
                    h += kThumbSlot;
                    rowCount = 1;
                }
                break;
            case Kind::Url: {
                const std::string text = zbdrawer::textOf(part["url"]);
                if (!text.empty()) h += zbdrawer::plainTextHeight(text, linkFont, width, maxHeight);
                break;
            }
            case Kind::AdvancedUrl: {
                const std::string text = zbdrawer::textOf(part["advancedUrl"][0]);
                if (!text.empty()) h += zbdrawer::plainTextHeight(text, linkFont, width, maxHeight);
                break;
            }
            case Kind::Attach: {
                h += kAttachHeaderRow;
                if (!images) break;
                int imageItems = 0, fileItems = 0;
                // Pictures and other files are counted apart because they are drawn in separate
                // rows with slots of different sizes.
                for (const core::Value& item : part["attach"].items()) {
                    (zbdrawer::isImageItem(item) ? imageItems : fileItems)++;
                }
                h += kThumbSlot * zbdrawer::attachmentRows(imageItems, width, kThumbSize, kThumbSlot);
                h += kFileSlot * zbdrawer::attachmentRows(fileItems, width, kFileSize, kFileSlot);
                break;
            }
            case Kind::Str: {
                std::string number;
                const std::string_view markup = zbdrawer::textViewOf(part["str"], number);
                if (markup.empty()) break;
                // An empty result means that the markup made no node, not that the height is zero;
                // the text is then measured as plain text, which is also how drawing shows it.
                if (auto height = textPartHeight(markup, font, width, maxHeight - h)) {
                    h += *height;
                } else {
                    h += zbdrawer::plainTextHeight(markup, font, width, maxHeight);
                }
                break;
            }
            case Kind::Quote: h += nested(part["quote"]); break;
            case Kind::Youtube: h += kThumbSlot; break;
            case Kind::Spoil:
                if (hasFlags) {
                    // Index first, then the content, in the same order as drawing. The flags are
                    // looked up by this number, so any other order would open or close the wrong
                    // spoiler in the measurement.
                    const int index = state.spoilerCounter++;
                    h += kSpoilerHeight;
                    if (zbdrawer::spoilerOpen(spoilerFlag, index)) {
                        h += nested(part["spoil"]);
                    } else {
                        // The closed content adds no height but must still use up its indexes.
                        CountHiddenSpoiler(part["spoil"], state);
                    }
                } else {
                    h += nested(part["spoil"]);
                }
                break;
            case Kind::Other: break;
        }
        // An empty text part still counts as the previous part and so ends a row of pictures; only
        // parts of unknown kind are passed over without ending it. Drawing keeps the same rule.
        if (kind != Kind::Other) previous = kind;
    }
    return h + kMargin;
}

// Looks the height up in the cache, and on a miss lays the text out without holding the lock, so
// that a long layout does not block other threads. An empty result is cached too, which saves
// parsing again markup that makes no node.
std::optional<double> ZBContentDrawer::textPartHeight(std::string_view markup, const gfx::Font& font,
                                                    double width, double maxHeight) const {
    const std::shared_ptr<const void> sheet = KXStyleSheet::globalStyleSheet();
    // The key holds the text's length and two hashes of it rather than the
    // text (a post's text part may be a megabyte).
    const std::string_view text = markup;
    // The hash folds in one byte at a time, by xor and then multiplication; the unsigned
    // arithmetic wraps by definition. The cast keeps bytes above 127 from being sign-extended into
    // the upper bits.
    uint64_t fnv = 1469598103934665603ull;
    for (const char ch : text) fnv = (fnv ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    std::string key = font.key();
    // The separator keeps neighbouring fields apart: a length of 12 followed by a hash 345 must
    // not read like a length of 123 followed by 45.
    key += '\x1f';
    key += std::to_string(width);
    key += '\x1f';
    // The height left is part of the key because the layout stops there: the same text lower down
    // in a post may be cut and come out shorter.
    key += std::to_string(maxHeight);
    key += '\x1f';
    key += std::to_string(markup.size());
    key += '\x1f';
    key += std::to_string(std::hash<std::string_view>{}(text));
    key += '\x1f';
    key += std::to_string(fnv);
    {
        std::lock_guard<std::mutex> hold(textHeightsLock_);
        // Compares ownership rather than addresses, so a new sheet allocated where the old one
        // stood is still seen as new. Heights measured with old styles must not survive a change
        // of sheet. An empty pointer counts as expired, so with no sheet the cache is cleared on
        // every call.
        if (textHeightsSheet_.owner_before(sheet) || sheet.owner_before(textHeightsSheet_) ||
            textHeightsSheet_.expired()) {
            textHeights_.clear();
            textHeightsSheet_ = sheet;
        }
        if (auto it = textHeights_.find(key); it != textHeights_.end()) return it->second;
    }
    std::optional<double> height;
    // What the drawing's label measures: its text laid out within the
    // label's width less the insets, plus the insets; laid out no further
    // than the height left.
    if (auto styled = zbdrawer::styledTextUpTo(markup, font, width, maxHeight))
        height = styled->height() + 2 * kTextInset;
    std::lock_guard<std::mutex> hold(textHeightsLock_);
    // Kept only for the sheet it was measured with.
    if (textHeightsSheet_.owner_before(sheet) || sheet.owner_before(textHeightsSheet_)) return height;
    // At the limit everything is dropped at once, which bounds the memory without tracking which
    // entries were used last.
    if (textHeights_.size() >= kMaxCachedTextHeights) textHeights_.clear();
    // If another thread stored the same key during the layout, emplace leaves that entry in place.
    textHeights_.emplace(std::move(key), height);
    return height;
}

// Entries left from an earlier sheet count as none, although they are only removed by the next
// measurement.
size_t ZBContentDrawer::cachedTextHeights() const {
    const std::shared_ptr<const void> sheet = KXStyleSheet::globalStyleSheet();
    std::lock_guard<std::mutex> hold(textHeightsLock_);
    const bool current = !textHeightsSheet_.owner_before(sheet) && !sheet.owner_before(textHeightsSheet_);
    return current ? textHeights_.size() : 0;
}

// Adds the spoilers inside a closed one, at every depth and through quotes, to the counter. The
// closed spoiler itself is counted by the caller. For content made of a spoiler and a quote
// holding another spoiler it adds 2.
void ZBContentDrawer::CountHiddenSpoiler(const core::Value& parts, ZBPostDrawingState& state) const {
    if (!parts.isArray()) return;
    for (const core::Value& part : parts.items()) {
        switch (zbdrawer::kindOf(part)) {
            case zbdrawer::Kind::Spoil:
                ++state.spoilerCounter;
                CountHiddenSpoiler(part["spoil"], state);
                break;
            case zbdrawer::Kind::Quote: CountHiddenSpoiler(part["quote"], state); break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------- drawing

struct ZBContentDrawer::DrawContext {
    ui::View& view;
    // Held weakly, so the buttons neither keep the host alive nor form an ownership cycle with it.
    std::weak_ptr<ZBContentHost> host;
    double maxY;
    int row;
    double fontSize;
    ZBContentImageSource* loader;
    bool isDeleted;
    // The context refers to its caller's values and lives only for one drawing call. Event
    // handlers, which run later, must not capture it.
    const core::Value& flags;
    const core::Value& postInfo;
    ZBPostDrawingState& state;

    // Quoted text is one point smaller at any depth: with a font size of 14, a quote within a
    // quote is still drawn at 13.
    gfx::Font font(bool quoted) const {
        const double size = quoted ? fontSize - 1 : fontSize;
        return isDeleted ? gfx::Font::italicSystem(size) : gfx::Font::system(size);
    }
    gfx::Color textColor(bool quoted) const { return quoted || isDeleted ? state.titleColor : state.textColor; }

    // Makes the control send `action` to the host on `events`.
    void wire(ui::Control& control, ZBContentAction action, unsigned events) const {
        control.setUserData(action);
        // A copy is captured instead of `this`, because the context is gone by the time the button
        // is touched. The action is read back from the control's user data for the same reason.
        std::weak_ptr<ZBContentHost> weakHost = host;
        control.addAction(events, [weakHost](ui::Control& sender, ui::ControlEvent) {
            auto h = weakHost.lock();
            const auto* a = sender.userDataAs<ZBContentAction>();
            // A touch after the host has gone does nothing.
            if (!h || !a) return;
            switch (a->kind) {
                case ZBContentAction::Kind::Gallery: h->fullScreenShowTime(*a); break;
                case ZBContentAction::Kind::EmbeddedLink: h->gotoEmbedURL(*a); break;
                case ZBContentAction::Kind::Video: h->gotoYoutube(*a); break;
                case ZBContentAction::Kind::Link:
                case ZBContentAction::Kind::File: h->gotoURL(*a); break;
                case ZBContentAction::Kind::Spoiler: h->spoilerShowTime(*a); break;
            }
        });
    }

    // A 79-point thumbnail button at (x, y): a busy indicator under the frame
    // picture, the 73-point picture that the loader fills, and the play badge
    // of a video. The loader is asked for `url`.
    std::shared_ptr<ui::Button> thumbnail(double x, double y, const std::string& url, bool video) const {
        using D = ZBContentDrawer;
        auto button = ui::View::make<ui::Button>(ui::ButtonType::Custom, ui::Rect(x, y, D::kThumbSize, D::kThumbSize));
        auto box = ui::View::make<ui::View>(ui::Rect(0, 0, D::kThumbSize, D::kThumbSize));
        box->setContentMode(ui::ContentMode::AspectFill);
        box->setClipsToBounds(true);
        // The box covers the whole button, so it must let touches through or the button would
        // never receive them.
        box->setUserInteractionEnabled(false);
        auto busy = ui::View::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
        busy->setCenter(ui::Point(40, 40));
        busy->startAnimating();
        // The order of adding is the order of stacking: the indicator at the bottom, then the
        // frame, the picture and the badge. The indicator is not stopped here; the picture lies
        // over it once the loader has filled it.
        box->addSubview(busy);
        auto frame = ui::View::make<ui::ImageView>(ui::Rect(0, 0, D::kThumbSize, D::kThumbSize));
        frame->setImage(zbdrawer::resourceImage("frame79x79"));
        box->addSubview(frame);
        auto picture = ui::View::make<ui::ImageView>(
            ui::Rect(D::kThumbImageInset, D::kThumbImageInset, D::kThumbImageSize, D::kThumbImageSize));
        picture->setContentMode(ui::ContentMode::AspectFill);
        picture->setClipsToBounds(true);
        box->addSubview(picture);
        if (video) {
            auto badge = ui::View::make<ui::ImageView>(ui::Rect(25, 25, 30, 30));
            badge->setImage(zbdrawer::resourceImage("PlayVideo"));
            box->addSubview(badge);
        }
        button->addSubview(box);
        if (loader && !url.empty()) loader->getImageFromURLImageViewPostInfo(url, picture, postInfo);
        return button;
    }

    // Gives the row's next gallery number to `address`.
    int numberImage(const std::string& address) const {
        // The number is the position in the row's list: the first picture after beginPost gets 0,
        // the third gets 2. The host can use it as an index into the same list.
        auto& list = state.postImages[row];
        list.push_back(address);
        return int(list.size()) - 1;
    }
};

double ZBContentDrawer::
    DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
        ui::View& view, std::weak_ptr<ZBContentHost> host, double x, double width, double y, double maxY, int row,
        const core::Value& parts, double fontSize, const ZBContentDrawOptions& o) const {
    // Hands back `y` unchanged, so a caller that stacks content below simply continues from there.
    if (width < kMinWidth) return y;
    ZBPostDrawingState& state = o.state ? *o.state : ZBPostDrawingState::shared();
    DrawContext c{view, std::move(host), maxY, row, fontSize, o.ImageLoader, o.isDeleted, o.SpoilFlag, o.postInfo, state};
    return drawParts(c, x, width, y, parts, o.Quote);
}

// Draws one level of parts from `y0` and returns the y below it, or maxY as soon as the space is
// used up. A nested call that returns maxY makes each level above it return as well, so nothing is
// drawn after the cut.
double ZBContentDrawer::drawParts(DrawContext& c, double x, double width, double y0, const core::Value& parts,
                                  bool isQuote) const {
    using zbdrawer::Kind;
    if (width < kMinWidth) return y0;
    const bool images = !(isQuote && c.state.hideQuoteImages);
    const double M = c.maxY;
    const gfx::Font font = c.font(isQuote);
    const gfx::Color color = c.textColor(isQuote);
    double y = y0 + kMargin;
    Kind previous = Kind::Str;
    int rowCount = 0;

    // A quote (or an open spoiler) of `inner` from y: indented, with its bar.
    auto drawQuote = [&](const core::Value& inner) {
        const double yq = std::floor(y);
        auto bar = ui::View::make<ui::ImageView>();
        bar->setImage(zbdrawer::resourceImage("SingleLine"));
        if (bar->image().isNull()) bar->setBackgroundColor(content::contentStyle().quoteBarFallback);
        bar->setContentMode(ui::ContentMode::AspectFill);
        bar->setClipsToBounds(true);
        // The content is drawn before the bar gets its frame, as the bar's height follows from
        // where the content ends.
        const double below = drawParts(c, x + kQuoteIndent, width - kQuoteIndent, y, inner, true);
        // The bar is inset by 10 at both ends: content from 100.6 to 180 gives a top of 110 and a
        // height of 180 - 100 - 20 = 60. A quote too narrow to draw ends where it began, and the
        // maximum with 0 keeps its height from going negative.
        bar->setFrame(ui::Rect(x + 10, yq + 10, 4, std::max(0.0, below - yq - 20)));
        c.view.addSubview(bar);
        y = below;
    };
    // A link of `text` opening `address`; false when cut off.
    auto drawLink = [&](const std::string& text, const std::string& address) {
        double h = zbdrawer::plainTextHeight(text, font, width, M);
        // A link that crosses the bottom is shortened to the space left. When that is less than
        // one font size, it is left out and `y` stays: with a bottom at 500 and a size of 14, a
        // link at 480 gets 20 points and one at 490 is skipped.
        if (y + h > M) h = M - y;
        if (h < c.fontSize) return;
        auto button = ui::View::make<ui::Button>(ui::ButtonType::Custom, ui::Rect(x, y, width, h));
        auto label = ui::View::make<ui::Label>(ui::Rect(0, 0, width, h));
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setText(text);
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(content::contentStyle().inlineLink);
        label->setUserInteractionEnabled(false);
        button->addSubview(label);
        c.wire(*button, {ZBContentAction::Kind::Link, c.row, -1, address}, ui::TouchDown);
        c.view.addSubview(button);
        y += h;
    };

    static const std::vector<core::Value> kNoParts;
    // Parts that are not an array are walked as an empty list, so such a level only takes up its
    // margins.
    for (const core::Value& part : parts.isArray() ? parts.items() : kNoParts) {
        const Kind kind = zbdrawer::kindOf(part);
        switch (kind) {
            case Kind::Quote: drawQuote(part["quote"]); break;
            case Kind::Spoil: {
                if (!c.flags.isDict()) {
                    drawQuote(part["spoil"]);
                    break;
                }
                // Takes its number before its content is drawn; both the flag lookup and the
                // button's action use it, so the host learns which spoiler to toggle.
                const int index = c.state.spoilerCounter++;
                const bool open = zbdrawer::spoilerOpen(c.flags, index);
                auto button = KXTButton::buttonWithStyle(
                    "spoilerButton:", NSStringZubrik::ZBdisplayInEnglish(open ? "Hide Spoiler" : "Show Spoiler"));
                button->setFont(content::contentStyle().spoilerButtonFont);
                // As wide as its title needs when that passes the usual width.
                const double fitted = std::ceil(button->sizeThatFits(ui::Size(kSpoilerWidth, kSpoilerHeight)).width);
                // The title may widen the button beyond its usual width, but never beyond the
                // content. With a usual width of 100, for example, a title needing 130 gives 130
                // in a post 300 wide and 120 in one 120 wide.
                button->setFrame(ui::Rect(x, y, std::min(width, std::max(kSpoilerWidth, fitted)), kSpoilerHeight));
                button->setEnabled(true);
                c.wire(*button, {ZBContentAction::Kind::Spoiler, c.row, index, {}}, ui::TouchUpInside);
                c.view.addSubview(button);
                y += kSpoilerHeight;
                if (open) {
                    drawQuote(part["spoil"]);
                } else {
                    // Keeps the numbers of later spoilers the same whether this one is open or
                    // closed.
                    CountHiddenSpoiler(part["spoil"], c.state);
                }
                break;
            }
            case Kind::Youtube: {
                // Pictures are not cut like text: one that does not fit whole with 8 points to
                // spare ends the drawing. For a 79-point thumbnail and a bottom at 500, the last y
                // that works lies just under 413.
                if (y + kThumbSize + 8 >= M) return M;
                const core::Value& video = part["youtube"];
                auto button = c.thumbnail(x, y, zbdrawer::textOf(video["youtube"]), true);
                c.wire(*button, {ZBContentAction::Kind::Video, c.row, -1, zbdrawer::textOf(video["youtube_url"])},
                       ui::TouchUpInside);
                c.view.addSubview(button);
                y += kThumbSlot;
                break;
            }
            case Kind::Img: {
                if (!images) break;
                if (y + kThumbSize + 8 >= M) return M;
                if (previous != Kind::Img) {
                    rowCount = 1;
                } else if (++rowCount * kThumbSlot <= width) {
                    y -= kThumbSlot;
                } else {
                    rowCount = 1;
                }
                const std::string address = zbdrawer::textOf(part["img"]);
                auto button = c.thumbnail(x + (rowCount - 1) * kThumbSlot, y, address, false);
                if (part.has("embed_url")) {
                    c.wire(*button, {ZBContentAction::Kind::EmbeddedLink, c.row, -1, zbdrawer::textOf(part["embed_url"])},
                           ui::TouchUpInside);
                } else {
                    // Only pictures that open in the gallery are numbered, in the order drawn,
                    // which is the order galleryImages lists them in.
                    const int n = c.numberImage(address);
                    c.wire(*button, {ZBContentAction::Kind::Gallery, c.row, n, address}, ui::TouchUpInside);
                }
                c.view.addSubview(button);
                y += kThumbSlot;
                break;
            }
            case Kind::Url: {
                const std::string text = zbdrawer::textOf(part["url"]);
                if (!text.empty()) drawLink(text, text);
                break;
            }
            case Kind::AdvancedUrl: {
                const std::string text = zbdrawer::textOf(part["advancedUrl"][0]);
                if (!text.empty()) drawLink(text, zbdrawer::textOf(part["advancedUrl"][1]));
                break;
            }
            case Kind::Str: {
                std::string number;
                const std::string_view markup = zbdrawer::textViewOf(part["str"], number);
                if (markup.empty()) break;
                // The text is laid out only as far as it shows.
                if (auto text = zbdrawer::styledTextUpTo(markup, font, width, M - y)) {
                    // The label is wider than the content by the inset on either side, so after
                    // the insets its text starts exactly at `x` and wraps at `width`, the width
                    // the text was laid out with.
                    auto label = ui::View::make<KXStyledTextLabel>(
                        ui::Rect(x - kTextInset, y, width + 2 * kTextInset, M));
                    label->setBackgroundColor(std::nullopt);
                    label->setFont(font);
                    label->setTextColor(color);
                    label->setText(std::move(text));
                    label->setContentInset(gfx::EdgeInsets(kTextInset, kTextInset, kTextInset, kTextInset));
                    // Sized to its text, then cut at the bottom of the drawing.
                    label->sizeToFit();
                    ui::Rect frame = label->frame();
                    frame = ui::Rect(x - kTextInset, y, width + 2 * kTextInset, std::min(frame.height(), M - y));
                    label->setFrame(frame);
                    c.view.addSubview(label);
                    // Includes the top and bottom insets, as the measured height does, unless the
                    // frame was cut at the bottom.
                    y += frame.height();
                } else {
                    double h = zbdrawer::plainTextHeight(markup, font, width, M);
                    if (y + h > M) h = M - y;
                    if (h < c.fontSize) break;
                    auto label = ui::View::make<ui::Label>(ui::Rect(x, y, width, h));
                    label->setBackgroundColor(std::nullopt);
                    label->setFont(font);
                    label->setTextColor(color);
                    label->setNumberOfLines(0);
                    label->setText(std::string(markup));
                    c.view.addSubview(label);
                    y += h;
                }
                break;
            }
            // Attachments wait for the pass after the loop. They still become the previous part,
            // so pictures on either side of one do not share a row.
            case Kind::Attach:
            case Kind::Other: break;
        }
        if (kind != Kind::Other) previous = kind;
        if (y >= M) return M;
    }

    // Runs once per level, so the attachments of a quote stay inside that quote, above whatever
    // follows it.
    if (images && parts.isArray()) {
        for (const core::Value& part : parts.items()) {
            if (zbdrawer::kindOf(part) != Kind::Attach) continue;
            y = drawAttachments(c, x, width, y, part["attach"]);
            if (y >= M) return M;
        }
    }
    return y + kMargin;
}

// Draws the header icon, then the rows of pictures, then the rows of other files, and returns the
// y below them, or maxY when something no longer fits. Each group starts on a row of its own.
double ZBContentDrawer::drawAttachments(DrawContext& c, double x, double width, double y,
                                        const core::Value& items) const {
    const double M = c.maxY;
    if (y + 16 + 3 >= M) return M;
    auto header = ui::View::make<ui::ImageView>(ui::Rect(x, y, 17, 16));
    header->setImage(zbdrawer::resourceImage("attachmentIcon"));
    c.view.addSubview(header);
    y += kAttachHeaderRow;

    int count = 0;
    bool any = false;
    for (const core::Value& item : items.items()) {
        if (!zbdrawer::isImageItem(item)) continue;
        ++count;
        // The same test as in attachmentRows, which the measured height relies on. `y` moves down
        // only when a row is full; the last row is added after the loop.
        if (zbdrawer::attachmentWraps(count, width, kThumbSize, kThumbSlot)) {
            y += kThumbSlot;
            count = 1;
        }
        if (y + kThumbSize + 8 >= M) return M;
        const std::string address = zbdrawer::textOf(item["url"]);
        std::string thumb = zbdrawer::textOf(item["thumbnail_url"]);
        if (thumb.empty()) thumb = address;
        auto button = c.thumbnail(x + (count - 1) * kThumbSlot, y, thumb, false);
        // There is nothing to open in full size, so the button is disabled and no gallery number
        // is used up.
        if (address.empty()) {
            button->setEnabled(false);
        } else {
            const int n = c.numberImage(address);
            c.wire(*button, {ZBContentAction::Kind::Gallery, c.row, n, address}, ui::TouchUpInside);
        }
        c.view.addSubview(button);
        any = true;
    }
    // Adds the last row, or nothing when there were no pictures. Four pictures with three to a row
    // move y once at the wrap and once here, two rows in all.
    if (any) y += kThumbSlot;

    count = 0;
    any = false;
    for (const core::Value& item : items.items()) {
        if (zbdrawer::isImageItem(item)) continue;
        ++count;
        if (zbdrawer::attachmentWraps(count, width, kFileSize, kFileSlot)) {
            y += kFileSlot;
            count = 1;
        }
        if (y + kFileSize + 8 >= M) return M;
        auto button = ui::View::make<ui::Button>(ui::ButtonType::Custom,
                                                 ui::Rect(x + (count - 1) * kFileSlot, y, kFileSize, kFileSize));
        auto icon = ui::View::make<ui::ImageView>(ui::Rect(0, 0, kFileSize, kFileSize));
        icon->setImage(zbdrawer::resourceImage("ic_attachment_default"));
        if (icon->image().isNull()) {
            // Without the icon picture: a framed square naming the file's type.
            icon->setBorderWidth(1);
            icon->setBorderColor(content::contentStyle().attachmentFrame);
            auto type = ui::View::make<ui::Label>(ui::Rect(0, 0, kFileSize, kFileSize));
            type->setText(zbdrawer::fileType(zbdrawer::textOf(item["url"])));
            type->setFont(content::contentStyle().attachmentTypeFont);
            type->setTextColor(content::contentStyle().attachmentType);
            type->setBackgroundColor(std::nullopt);
            type->setTextAlignment(gfx::TextAlign::Center);
            icon->addSubview(type);
        }
        // The icon fills the button and would otherwise take its touches.
        icon->setUserInteractionEnabled(false);
        button->addSubview(icon);
        c.wire(*button, {ZBContentAction::Kind::File, c.row, -1, zbdrawer::textOf(item["url"])}, ui::TouchUpInside);
        c.view.addSubview(button);
        any = true;
    }
    if (any) y += kFileSlot;
    return y;
}

// Either key may name the type, and the value must be exactly "image". Measuring, drawing and the
// picture lists all sort attachments by this one test, so they agree on which row an item belongs
// to.
bool ZBContentDrawer::isGalleryImageItem(const core::Value& item) {
    return zbdrawer::textOf(item["content_type"]) == "image" || zbdrawer::textOf(item["type"]) == "image";
}

// A picture's position in the result corresponds to its gallery number. The walk knows neither
// width nor height, so it also lists pictures that drawing leaves out for lack of room.
std::vector<ZBGalleryImage> ZBContentDrawer::galleryImages(const core::Value& parts, const core::Value& spoilerFlag,
                                                           bool hideQuoteImages) {
    std::vector<ZBGalleryImage> out;
    int counter = 0;
    zbdrawer::collectImages(parts, spoilerFlag, hideQuoteImages, false, false, counter, out);
    return out;
}

// Lists each address once, in the order first met, and leaves out empty ones, for which drawing
// does not ask the loader. The search through the result is linear, which suits the number of
// pictures in a post.
std::vector<std::string> ZBContentDrawer::thumbnailAddresses(const core::Value& parts, const core::Value& spoilerFlag,
                                                             bool hideQuoteImages) {
    std::vector<ZBGalleryImage> images;
    int counter = 0;
    zbdrawer::collectImages(parts, spoilerFlag, hideQuoteImages, false, true, counter, images);
    std::vector<std::string> out;
    for (ZBGalleryImage& image : images)
        if (!image.thumbnail.empty() && std::find(out.begin(), out.end(), image.thumbnail) == out.end())
            out.push_back(std::move(image.thumbnail));
    return out;
}
