#include "cells/TopicCells.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Settings.h"
#include "graphics/Context.h"
#include "graphics/Text.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/ListMetrics.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/ZBTableView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace forums {

namespace {

// A rounded badge: filled, or outlined in the colour.
class TopicBadgeView : public ui::View {
public:
    TopicBadgeView(const ui::Rect& frame, gfx::Color color, bool filled, double radius)
        : ui::View(frame), color_(color), filled_(filled), radius_(radius) {
        setBackgroundColor(gfx::Color::clear());
    }
    bool filled() const { return filled_; }
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        const ui::Rect b = bounds();
        if (filled_) {
            ctx.setFillColor(color_);
            ctx.beginPath();
            ctx.addRoundedRect(b, radius_);
            ctx.fillPath();
        } else {
            ctx.setStrokeColor(color_);
            ctx.setLineWidth(2);
            ctx.beginPath();
            ctx.addRoundedRect(ui::Rect(b.origin.x + 1, b.origin.y + 1, b.size.width - 2, b.size.height - 2), radius_);
            ctx.strokePath();
        }
    }
    std::string describe() const override {
        return ui::View::describe() + (filled_ ? " badge=filled" : " badge=outlined");
    }

private:
    gfx::Color color_;
    bool filled_;
    double radius_;
};

// A picture of the application, by name: its name shows in dumps.
// It is the view's content picture (the named picture stretched over it, or
// a pixel of `color` when it cannot be drawn), so the view keeps no drawing
// of its own: a row-wide "cell99" would otherwise cost a row-sized bitmap the
// first time each row shows.
class TopicPictureView : public ui::View {
public:
    TopicPictureView(const ui::Rect& frame, std::string name, gfx::Color color)
        : ui::View(frame), name_(std::move(name)) {
        setBackgroundColor(gfx::Color::clear());
        setClipsToBounds(true);
        setContentMode(gfx::ContentMode::ScaleToFill);
        auto picture = gfx::Image::named(name_);
        setLayerContents(picture ? *picture : gfx::Image::filled(1, 1, color));
    }
    const std::string& name() const { return name_; }
    std::string describe() const override { return ui::View::describe() + " picture=" + name_; }

private:
    std::string name_;
};

// The thin frame drawn around an avatar.
class TopicAvatarFrameView : public ui::View {
public:
    TopicAvatarFrameView(const ui::Rect& frame, gfx::Color color) : ui::View(frame), color_(color) {
        setBackgroundColor(gfx::Color::clear());
        setClipsToBounds(true);
        setUserInteractionEnabled(false);
    }
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        const ui::Rect b = bounds();
        ctx.setStrokeColor(color_);
        ctx.setLineWidth(1);
        ctx.beginPath();
        ctx.addRoundedRect(ui::Rect(b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1), 2);
        ctx.strokePath();
    }
    std::string describe() const override { return ui::View::describe() + " picture=frame32x32"; }

private:
    gfx::Color color_;
};

// The avatar shown until the author's own arrives (one picture for every cell).
const gfx::Image& topicAvatarPlaceholder() {
    static const gfx::Image placeholder = ZBLoaderPictures::placeholder("avatar50x50", 30);
    return placeholder;
}

std::shared_ptr<ui::Label> topicCellLabel(const std::string& text, const ui::Rect& frame, const gfx::Font& font,
                                          gfx::Color color, int tag, const shell::TopicRowStyle& style) {
    auto label = std::make_shared<ui::Label>(text, frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setHighlightedTextColor(style.highlightedText);
    label->setBackgroundColor(style.clear);
    label->setTag(tag);
    return label;
}

}  // namespace

std::string replyCountText(int64_t n) {
    if (n <= 10000) return std::to_string(n);
    if (n <= 10000000) return std::to_string(n / 1000) + "K";
    return std::to_string(n / 1000000) + "M";
}

TopicCountBadge topicCountBadge(int64_t n, const gfx::Font& font) {
    // The width a text asks for: the badge's own when it holds the text,
    // else the text's with the grown badge's room on each side.
    auto needs = [&](const std::string& text) {
        const double w = gfx::lineWidth(text, font);
        return w + 2 * kTopicBadgePadding <= kTopicBadgeWidth ? kTopicBadgeWidth : w + 2 * kTopicBadgeGrownPadding;
    };
    TopicCountBadge badge{replyCountText(n), kTopicBadgeWidth};
    // The list's own text first, then the next larger units while the text
    // does not fit the widest badge the avatar column holds.
    static const char* const kUnits[] = {"", "K", "M", "G", "T", "P", "E"};
    size_t unit = n <= 10000 ? 0 : n <= 10000000 ? 1 : 2;
    int64_t divisor = unit == 0 ? 1 : unit == 1 ? 1000 : 1000000;
    while (needs(badge.text) > kTopicBadgeMaxWidth && unit + 1 < std::size(kUnits)) {
        const int64_t next = unit == 0 ? 1000 : divisor * 1000;
        if (n / next == 0) break;  // never "0K": the label shrinks the text instead
        ++unit;
        divisor = next;
        badge.text = std::to_string(n / divisor) + kUnits[unit];
    }
    badge.width = std::clamp(std::ceil(needs(badge.text)), kTopicBadgeWidth, kTopicBadgeMaxWidth);
    return badge;
}

ui::Rect topicTimeFrame(const std::string& time, const gfx::Font& font, double width, double textLeft) {
    // Right aligned, ending 10 points before the edge: 130 wide, wider to the
    // left when the text needs it, but never left of the text column.
    const double needed = std::ceil(gfx::lineWidth(time, font));
    const double w = std::min(std::max(kTopicTimeWidth, needed), std::max(kTopicTimeWidth, width - 10 - textLeft));
    return ui::Rect(width - 10 - w, 5, w, 15);
}

bool topicHasModerationRight(const core::Value& record) { return records::TopicRecord(record).hasModerationRight(); }

std::string topicText(const core::Value& record, const char* key) {
    if (!record.has(key)) return {};
    const core::Value& v = record[key];
    if (v.isString()) return v.str();
    if (v.isData()) return ShellState::getStrFromData(v).value_or(std::string());
    if (v.isNumber()) return v.stringValue();
    return {};
}

TopicCellOptions currentTopicCellOptions(double width, const std::string& forumURL,
                                         std::shared_ptr<ZBIconLoader> iconLoader) {
    TopicCellOptions options;
    options.width = width;
    options.forumURL = forumURL;
    options.iconLoader = std::move(iconLoader);
    core::Settings& settings = core::Settings::shared();
    options.showAvatars = !settings.exists("newSHowAvatarKey") || settings.boolForKey("newSHowAvatarKey");
    options.prefixSetting = int(settings.integerForKey("newPrefixString"));
    options.canModerate = ZBCacheManager::sharedInstance()
                              .LoadAccountConfigStringForumURL("account_canModerate", forumURL)
                              .boolValue();
    options.now = core::date::now();
    return options;
}

namespace {

// A list of one member's records (the author filter): the name its rows
// show becomes that member's shown name in the forum's table of names.
void rememberFilterAuthor(const core::Value& list, const TopicCellOptions& o) {
    if (o.authorFilter.empty() || list.size() == 0) return;
    const std::string shown = records::TopicRecord(list[list.size() - 1]).shownPostAuthorName();
    // Only a forum-wide rule refuses a name (no forum): nothing else to do then.
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringUserKeyForumURL(core::Value(shown), o.authorFilter,
                                                                               o.forumURL);
}

// The detail button: any moderation right (and, on the Latest screen's rows,
// the right to subscribe).
bool topicHasDetailButton(const records::TopicRecord& topic, const TopicCellOptions& o) {
    return topic.hasModerationRight() || (o.subscribeDetail && topic.canSubscribe());
}

// The author's avatar in its frame, asked of the screen's loader.
void addRowAvatar(ui::View& content, const records::TopicRecord& topic, const TopicCellOptions& o,
                  const std::string& userName, const shell::TopicRowStyle& style) {
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect(8, 7, 30, 30));
    avatar->setImage(topicAvatarPlaceholder());
    avatar->setContentMode(gfx::ContentMode::AspectFill);
    avatar->setClipsToBounds(true);
    avatar->setTag(kTopicAvatarTag);
    content.addSubview(avatar);
    content.addSubview(std::make_shared<TopicAvatarFrameView>(ui::Rect(7, 6, 32, 32), style.greyed));
    // The loader holds the view weakly: a cell dropped before its avatar
    // arrives is left alone.
    const std::string iconURL = topic.iconURL();
    if (o.iconLoader && !iconURL.empty()) o.iconLoader->getIconFromURLIconViewIconURL(userName, avatar, iconURL);
}

// The ready time text, else the formatted date (0: none).
std::string rowTime(const records::TopicRecord& topic, double date, double now) {
    std::string time = topic.timeString();
    if (time.empty() && date != 0) {
        auto locale = core::date::Locale::current();
        if (locale) time = shell::stringFromISODate(date, *locale, now);
    }
    return time;
}

struct RowHeader {
    std::shared_ptr<ui::Label> author, time;
};

// The author's name (left) and the time (right) of the row's first line:
// the time keeps the whole of its text; the author's name stops short of it.
RowHeader rowHeader(const std::string& shownName, const std::string& time, double w, double left,
                    const shell::TopicRowStyle& style) {
    const ui::Rect timeFrame = topicTimeFrame(time, style.timeFont, w, left);
    const double timeTextLeft = time.empty() ? w : w - 10 - std::ceil(gfx::lineWidth(time, style.timeFont));
    RowHeader h;
    h.author =
        topicCellLabel(shownName, ui::Rect(left, 4, std::max(0.0, std::min(w - 140, timeTextLeft - 4 - left)), 16),
                       style.authorFont, style.secondaryText, kTopicAuthorTag, style);
    h.time = topicCellLabel(time, timeFrame, style.timeFont, style.timeText, kTopicTimeTag, style);
    h.time->setTextAlignment(ui::TextAlign::Right);
    return h;
}

// The excerpt as a row shows it: without the program's signature when asked.
std::string rowExcerpt(const records::TopicRecord& topic, const TopicCellOptions& o) {
    std::string text = topic.shortContent();
    return o.withoutSignature ? withoutProgramSignature(text) : text;
}

// Where an excerpt sits: its left and top, and at most how high it grows
// (the lines measured are those that fill that height).
struct ExcerptPlace {
    double left, top, maxHeight;
    int measuredLines;
};

// The excerpt label, as wide as the row less its margins and as high as its
// text up to the cap (0 without a text).
std::shared_ptr<ui::Label> excerptLabel(const records::TopicRecord& topic, const TopicCellOptions& o,
                                        ExcerptPlace place, const gfx::Font& font, gfx::Color color,
                                        const shell::TopicRowStyle& style) {
    const std::string text = rowExcerpt(topic, o);
    const double width = o.width - place.left - 28;
    double height = 0;
    if (!text.empty()) {
        const double measured = gfx::measureText(text, font, width, place.measuredLines).height;
        height = measured > place.maxHeight ? place.maxHeight : measured;
    }
    auto label = topicCellLabel(text, ui::Rect(place.left, place.top, width, height), font, color, kTopicPreviewTag,
                                style);
    label->setNumberOfLines(0);
    return label;
}

// The lock and sticky marks in the right-hand column at `y`, and (when
// `subscribed`) the subscription mark in the row's top-left corner.
void addRowMarks(ui::View& content, const records::TopicRecord& topic, double w, bool wide, double y, bool subscribed,
                 const shell::TopicRowStyle& style) {
    double x = wide ? w - 26 : w - 22;
    if (topic.isClosed()) {
        auto lock = std::make_shared<TopicPictureView>(ui::Rect(x, y, 14, 14), "lock", style.lockMark);
        lock->setTag(kTopicMarkTag);
        content.addSubview(lock);
        x -= wide ? 18 : 15;
    }
    if (topic.isSticky()) {
        auto sticky = std::make_shared<TopicPictureView>(ui::Rect(x, y, 14, 14), "sticky", style.stickyMark);
        sticky->setTag(kTopicMarkTag);
        content.addSubview(sticky);
    }
    if (subscribed && topic.isSubscribed()) {
        auto mark = std::make_shared<TopicPictureView>(ui::Rect(2, 0, 14, 14), "ic_topics_subscribe",
                                                       style.subscribedMark);
        mark->setTag(kTopicMarkTag);
        content.addSubview(mark);
    }
}

// The row picture behind the cell; answers the view the parts go into.
ui::View& rowContent(ui::TableViewCell& cell, double w, const shell::TopicRowStyle& style) {
    cell.setBackgroundView(std::make_shared<TopicPictureView>(ui::Rect(0, 0, w, 99), "cell99", style.rowBackground));
    return cell.contentView();
}

// The views of a topic cell, made from its record whenever the cell is shown
// (a cell far from the screen lets them go).
void makeTopicCellParts(ui::TableViewCell& cell, const records::TopicRecord& topic, const TopicCellOptions& o) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const double w = o.width;
    const double left = o.showAvatars ? 48 : 8;
    ui::View& content = rowContent(cell, w, style);

    const std::string userName = o.postAuthorKeys ? topic.postAuthorName() : topic.topicAuthorName();
    if (o.showAvatars) addRowAvatar(content, topic, o, userName, style);

    // Time: the ready text, else the formatted last reply.
    const std::string time = rowTime(topic, o.postAuthorKeys ? topic.postTime() : topic.lastReplyTime(), o.now);
    const std::string shownName = o.postAuthorKeys ? topic.shownPostAuthorName() : topic.shownTopicAuthorName();

    std::string title = topic.title();
    std::string prefix;
    if ((o.prefixSetting == 2 || o.prefixSetting == 3) && topic.hasPrefix()) {
        prefix = shell::shortPrefix(topic.prefix());
        title = prefix + "   " + title;
    }
    auto titleLabel =
        topicCellLabel(title, ui::Rect(48, 22, w - 76, 38), style.titleFont, style.title, kTopicTitleTag, style);
    titleLabel->setNumberOfLines(0);
    titleLabel->setLineBreakMode(ui::LineBreak::WordWrap);

    // Three lines are taller than the 38 points shown: none past them is measured.
    auto previewLabel = excerptLabel(topic, o, {left, 62, 38, 3}, style.previewFont, style.secondaryText, style);
    const RowHeader header = rowHeader(shownName, time, w, left, style);
    const auto& authorLabel = header.author;
    const auto& timeLabel = header.time;

    const bool unread = topic.hasNewPost();
    // The badge grows about its centre when the count needs more than 35 points.
    const TopicCountBadge fit = topicCountBadge(topic.replyCount(), style.countFont);
    const ui::Rect badgeFrame = fit.frameAt(o.showAvatars ? 48 : 29);
    auto badge = std::make_shared<TopicBadgeView>(badgeFrame, unread ? style.badge : style.readBadge, unread, 4);
    badge->setTag(kTopicBadgeTag);
    auto count = topicCellLabel(fit.text, badgeFrame, style.countFont, unread ? style.badgeText : style.readBadge,
                                kTopicCountTag, style);
    count->setTextAlignment(ui::TextAlign::Center);
    count->setAdjustsFontSizeToFitWidth(true);
    count->setMinimumFontSize(8);

    const bool greyed = topic.isDeleted() || !topic.isApproved();
    if (greyed) {
        titleLabel->setFont(style.greyedTitleFont);
        previewLabel->setFont(style.greyedPreviewFont);
        authorLabel->setFont(style.greyedAuthorFont);
        timeLabel->setFont(style.greyedTimeFont);
        count->setFont(style.greyedCountFont);
        for (ui::Label* l : {titleLabel.get(), previewLabel.get(), authorLabel.get(), timeLabel.get(), count.get()})
            l->setTextColor(style.greyed);
    }
    content.addSubview(titleLabel);
    content.addSubview(previewLabel);
    content.addSubview(authorLabel);
    content.addSubview(timeLabel);
    content.addSubview(badge);
    content.addSubview(count);

    if (!prefix.empty()) {
        const double maxWidth = double(int((w - 20) / 3));
        double pw = gfx::measureText(prefix, style.prefixMeasureFont, maxWidth).width;
        if (pw > maxWidth) pw = maxWidth;
        const double titleHeight = gfx::measureText(title, style.prefixMeasureFont, w - 76 - 10, 2).height;
        const ui::Rect frame(48, titleHeight <= 20 ? 32 : 22, pw + 10, 20);
        auto prefixBadge = std::make_shared<TopicBadgeView>(frame, style.prefixBadge, true, 5);
        content.addSubview(prefixBadge);
        auto prefixLabel = topicCellLabel(prefix, frame, style.prefixFont, style.prefixText, 0, style);
        prefixLabel->setTextAlignment(ui::TextAlign::Center);
        content.addSubview(prefixLabel);
    }

    const bool detail = topicHasDetailButton(topic, o);
    addRowMarks(content, topic, w, o.subscribeDetail ? detail : o.canModerate, kTopicMarkTop, o.subscribedMark, style);
}

// The views of a post cell: avatar, author, time and the excerpt under
// them, no title and no badge.
void makePostCellParts(ui::TableViewCell& cell, const records::TopicRecord& topic, const TopicCellOptions& o) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const double w = o.width;
    const double left = o.showAvatars ? 48 : 8;
    ui::View& content = rowContent(cell, w, style);

    if (o.showAvatars) addRowAvatar(content, topic, o, topic.postAuthorName(), style);
    const RowHeader header =
        rowHeader(topic.shownPostAuthorName(), rowTime(topic, topic.postTime(), o.now), w, left, style);

    // Four lines of 14 points are past the 52 shown.
    auto excerpt = excerptLabel(topic, o, {left, 24, 52, 4}, style.authorFont, style.title, style);

    if (topic.isDeleted()) {
        excerpt->setFont(style.greyedPreviewFont);
        header.author->setFont(style.greyedAuthorFont);
        header.time->setFont(style.greyedTimeFont);
        for (ui::Label* l : {excerpt.get(), header.author.get(), header.time.get()}) l->setTextColor(style.greyed);
    }
    content.addSubview(excerpt);
    content.addSubview(header.author);
    content.addSubview(header.time);
    addRowMarks(content, topic, w, o.canModerate, kPostMarkTop, o.subscribedMark, style);
}

using RowParts = void (*)(ui::TableViewCell&, const records::TopicRecord&, const TopicCellOptions&);

std::shared_ptr<ui::TableViewCell> recordCell(const core::Value& record,
                                              const std::shared_ptr<const TopicCellOptions>& options, RowParts parts) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VTRS_ZBTableViewCell");
    records::TopicRecord topic(record);
    cell->setPartsMaker([topic, options, parts](ui::TableViewCell& c) { parts(c, topic, *options); });
    cell->setAccessoryType(topicHasDetailButton(topic, *options)
                               ? ui::TableViewCellAccessoryType::DetailDisclosureButton
                               : ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(shell::topicRowStyle().clear);
    return cell;
}

std::vector<std::shared_ptr<ui::TableViewCell>> recordCells(const core::Value& records,
                                                            const TopicCellOptions& options, RowParts parts) {
    const auto shared = std::make_shared<const TopicCellOptions>(options);
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    cells.reserve(records.size());
    for (const core::Value& record : records.items()) cells.push_back(recordCell(record, shared, parts));
    rememberFilterAuthor(records, options);
    return cells;
}

}  // namespace

std::shared_ptr<ui::TableViewCell> makeTopicCell(const core::Value& record, const TopicCellOptions& options) {
    return recordCell(record, std::make_shared<const TopicCellOptions>(options), makeTopicCellParts);
}

std::vector<std::shared_ptr<ui::TableViewCell>> makeTopicCells(const core::Value& records,
                                                               const TopicCellOptions& options) {
    return recordCells(records, options, makeTopicCellParts);
}

std::shared_ptr<ui::TableViewCell> makePostCell(const core::Value& record, const TopicCellOptions& options) {
    return recordCell(record, std::make_shared<const TopicCellOptions>(options), makePostCellParts);
}

std::vector<std::shared_ptr<ui::TableViewCell>> makePostCells(const core::Value& records,
                                                              const TopicCellOptions& options) {
    return recordCells(records, options, makePostCellParts);
}

TopicCellOptions currentRecordRowOptions(double width, const std::string& forumURL) {
    TopicCellOptions options = currentTopicCellOptions(width, forumURL);
    options.prefixSetting = 0;
    options.postAuthorKeys = true;
    options.withoutSignature = true;
    return options;
}

std::string withoutProgramSignature(const std::string& text) {
    const shell::AppDelegate* app = shell::AppDelegate::shared();
    const shell::DeviceInfo device =
        app ? app->device()
            : shell::DeviceInfo::current(shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet,
                                         shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::TallPhone, 1);
    return shell::removeSignature(text, device, core::Settings::shared().stringForKey(shell::kProductWebAddressKey));
}

namespace {

void outlineTopicBadge(ui::TableViewCell& cell) {
    ui::View& content = cell.contentView();
    const shell::TopicRowStyle style = shell::topicRowStyle();
    std::shared_ptr<ui::View> filled;
    for (const auto& sub : content.subviews()) {
        auto* badge = dynamic_cast<TopicBadgeView*>(sub.get());
        if (badge && badge->tag() == kTopicBadgeTag && badge->filled()) filled = sub;
    }
    if (filled) {
        auto outlined = std::make_shared<TopicBadgeView>(filled->frame(), style.readBadge, false, 4);
        outlined->setTag(kTopicBadgeTag);
        content.insertSubviewAbove(outlined, filled.get());
        filled->removeFromSuperview();
    }
    if (auto* count = dynamic_cast<ui::Label*>(content.viewWithTag(kTopicCountTag))) count->setTextColor(style.readBadge);
}

bool topicBadgeFilled(ui::TableViewCell& cell) {
    for (const auto& sub : cell.contentView().subviews()) {
        auto* badge = dynamic_cast<TopicBadgeView*>(sub.get());
        if (badge && badge->tag() == kTopicBadgeTag && badge->filled()) return true;
    }
    return false;
}

}  // namespace

void restyleTopicCellAsRead(ui::TableViewCell& cell) {
    if (!cell.hasPartsMaker()) {
        outlineTopicBadge(cell);
        return;
    }
    // A cell far from the screen makes its views again from its topic: the
    // read style goes into how they are made, or a row read in place would
    // come back unread.
    if (!topicBadgeFilled(cell)) return;
    cell.setPartsMaker([make = cell.partsMaker()](ui::TableViewCell& c) {
        make(c);
        outlineTopicBadge(c);
    });
}

namespace {

using NameRead = std::string (records::TopicRecord::*)() const;

void rememberNames(const core::Value& list, NameRead userName, NameRead shownName, const std::string& forum) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    for (const core::Value& record : list.items()) {
        const records::TopicRecord topic(record);
        const std::string user = (topic.*userName)();
        if (user.empty()) continue;
        const std::string shown = (topic.*shownName)();
        // Only a forum-wide rule can refuse a name (no forum): the rest would fail alike.
        if (!cache.SaveForumConfigStringUserKeyForumURL(core::Value(shown), user, forum)) return;
    }
}

}  // namespace

void rememberAuthorNames(const core::Value& list, const std::string& forumURL) {
    rememberNames(list, &records::TopicRecord::topicAuthorName, &records::TopicRecord::shownTopicAuthorName, forumURL);
}

void rememberPostAuthorNames(const core::Value& list, const std::string& forumURL) {
    rememberNames(list, &records::TopicRecord::postAuthorName, &records::TopicRecord::shownPostAuthorName, forumURL);
}

}  // namespace forums
