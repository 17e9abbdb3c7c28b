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
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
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

bool topicFlag(const core::Value& record, const char* key) { return record.has(key) && record[key].boolValue(); }

}  // namespace

std::string replyCountText(int64_t n) {
    if (n <= 10000) return std::to_string(n);
    if (n <= 10000000) return std::to_string(n / 1000) + "K";
    return std::to_string(n / 1000000) + "M";
}

TopicCountBadge topicCountBadge(int64_t n, const gfx::Font& font) {
    auto needs = [&](const std::string& text) { return gfx::lineWidth(text, font) + 2 * kTopicBadgePadding; };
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

std::string topicText(const core::Value& record, const char* key) {
    if (!record.has(key)) return {};
    const core::Value& v = record[key];
    if (v.isString()) return v.str();
    if (v.isData()) return ShellState::getStrFromData(v).value_or(std::string());
    if (v.isNumber()) return v.stringValue();
    return {};
}

std::string shortPrefix(const std::string& prefix) {
    // Eight characters, not bytes: stop before the ninth UTF-8 lead byte.
    size_t chars = 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if ((static_cast<unsigned char>(prefix[i]) & 0xC0) == 0x80) continue;
        if (++chars > 8) return prefix.substr(0, i);
    }
    return prefix;
}

TopicCellOptions currentTopicCellOptions(double width) {
    TopicCellOptions options;
    options.width = width;
    core::Settings& settings = core::Settings::shared();
    options.showAvatars = !settings.exists("newSHowAvatarKey") || settings.boolForKey("newSHowAvatarKey");
    options.prefixSetting = int(settings.integerForKey("newPrefixString"));
    options.canModerate = ZBCacheManager::sharedInstance()
                              .LoadAccountConfigStringForumURL("account_canModerate", ShellState::currentForumURL())
                              .boolValue();
    options.now = core::date::now();
    return options;
}

namespace {

// The detail button: any moderation right (and, on the Latest screen's rows,
// the right to subscribe).
bool topicHasDetailButton(const core::Value& record, const TopicCellOptions& o) {
    for (const char* right : {"can_approve", "can_close", "can_delete", "can_stick", "can_ban", "can_move"})
        if (topicFlag(record, right)) return true;
    return o.subscribeDetail && topicFlag(record, "can_subscribe");
}

// The views of a topic cell, made from its record whenever the cell is shown
// (a cell far from the screen lets them go).
void makeTopicCellParts(ui::TableViewCell& cell, const core::Value& record, const TopicCellOptions& o) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const double w = o.width;
    const double left = o.showAvatars ? 48 : 8;
    ui::View& content = cell.contentView();
    cell.setBackgroundView(std::make_shared<TopicPictureView>(ui::Rect(0, 0, w, 99), "cell99", style.rowBackground));

    const char* const authorKey = o.postAuthorKeys ? "post_author_name" : "topic_author_name";
    const char* const shownKey = o.postAuthorKeys ? "post_author_display_name" : "topic_author_display_name";
    const char* const timeKey = o.postAuthorKeys ? "post_time" : "last_reply_time";
    const std::string userName = topicText(record, authorKey);
    if (o.showAvatars) {
        auto avatar = std::make_shared<ui::ImageView>(ui::Rect(8, 7, 30, 30));
        avatar->setImage(topicAvatarPlaceholder());
        avatar->setContentMode(gfx::ContentMode::AspectFill);
        avatar->setClipsToBounds(true);
        avatar->setTag(kTopicAvatarTag);
        content.addSubview(avatar);
        content.addSubview(std::make_shared<TopicAvatarFrameView>(ui::Rect(7, 6, 32, 32), style.greyed));
        // The loader holds the view weakly: a cell dropped before its avatar
        // arrives is left alone.
        const std::string iconURL = topicText(record, "icon_url");
        if (o.iconLoader && !iconURL.empty()) o.iconLoader->getIconFromURLIconViewIconURL(userName, avatar, iconURL);
    }

    // Time: the ready text, else the formatted last reply.
    std::string time = topicText(record, "time_string");
    if (time.empty() && record[timeKey].isDate()) {
        auto locale = core::date::Locale::current();
        if (locale) time = shell::stringFromISODate(record[timeKey].dateValue(), *locale, o.now);
    }
    const std::string shownName = record.has(shownKey) ? topicText(record, shownKey) : userName;

    std::string title = topicText(record, "topic_title");
    std::string prefix;
    if ((o.prefixSetting == 2 || o.prefixSetting == 3) && record.has("prefix")) {
        prefix = shortPrefix(topicText(record, "prefix"));
        title = prefix + "   " + title;
    }
    auto titleLabel =
        topicCellLabel(title, ui::Rect(48, 22, w - 76, 38), style.titleFont, style.title, kTopicTitleTag, style);
    titleLabel->setNumberOfLines(0);
    titleLabel->setLineBreakMode(ui::LineBreak::WordWrap);

    const std::string preview = topicText(record, "short_content");
    const double previewWidth = w - left - 28;
    double previewHeight = 0;
    if (!preview.empty()) {
        // Three lines are taller than the 38 points shown: none past them is measured.
        const double measured = gfx::measureText(preview, style.previewFont, previewWidth, 3).height;
        previewHeight = measured > 38 ? 38 : measured;
    }
    auto previewLabel = topicCellLabel(preview, ui::Rect(left, 62, previewWidth, previewHeight), style.previewFont,
                                       style.secondaryText, kTopicPreviewTag, style);
    previewLabel->setNumberOfLines(0);
    // The time keeps the whole of its text; the author's name stops short of it.
    const ui::Rect timeFrame = topicTimeFrame(time, style.timeFont, w, left);
    const double timeTextLeft = time.empty() ? w : w - 10 - std::ceil(gfx::lineWidth(time, style.timeFont));
    auto authorLabel =
        topicCellLabel(shownName, ui::Rect(left, 4, std::max(0.0, std::min(w - 140, timeTextLeft - 4 - left)), 16),
                       style.authorFont, style.secondaryText, kTopicAuthorTag, style);
    auto timeLabel = topicCellLabel(time, timeFrame, style.timeFont, style.timeText, kTopicTimeTag, style);
    timeLabel->setTextAlignment(ui::TextAlign::Right);

    const bool unread = topicFlag(record, "new_post");
    // The badge grows about its centre when the count needs more than 35 points.
    const TopicCountBadge fit = topicCountBadge(record["reply_number"].integerValue(), style.countFont);
    const ui::Rect badgeFrame(6 + (kTopicBadgeWidth - fit.width) / 2, o.showAvatars ? 48 : 29, fit.width, 20);
    auto badge = std::make_shared<TopicBadgeView>(badgeFrame, style.badge, unread, 4);
    badge->setTag(kTopicBadgeTag);
    auto count = topicCellLabel(fit.text, badgeFrame, style.countFont, unread ? style.badgeText : style.badge,
                                kTopicCountTag, style);
    count->setTextAlignment(ui::TextAlign::Center);
    count->setAdjustsFontSizeToFitWidth(true);
    count->setMinimumFontSize(8);

    const bool greyed = topicFlag(record, "is_deleted") || (record.has("is_approved") && !topicFlag(record, "is_approved"));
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

    const bool detail = topicHasDetailButton(record, o);
    const bool wide = o.subscribeDetail ? detail : o.canModerate;
    double x = wide ? w - 26 : w - 22;
    if (topicFlag(record, "is_closed")) {
        auto lock = std::make_shared<TopicPictureView>(ui::Rect(x, 82, 14, 14), "lock", style.lockMark);
        lock->setTag(kTopicMarkTag);
        content.addSubview(lock);
        x -= wide ? 18 : 15;
    }
    if (topicFlag(record, "is_sticky")) {
        auto sticky = std::make_shared<TopicPictureView>(ui::Rect(x, 82, 14, 14), "sticky", style.stickyMark);
        sticky->setTag(kTopicMarkTag);
        content.addSubview(sticky);
    }
    if (topicFlag(record, "is_subscribed")) {
        auto mark = std::make_shared<TopicPictureView>(ui::Rect(2, 0, 14, 14), "ic_topics_subscribe",
                                                       style.subscribedMark);
        mark->setTag(kTopicMarkTag);
        content.addSubview(mark);
    }
}

std::shared_ptr<ui::TableViewCell> topicCell(const core::Value& record,
                                             const std::shared_ptr<const TopicCellOptions>& options) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VTRS_ZBTableViewCell");
    cell->setPartsMaker([record, options](ui::TableViewCell& c) { makeTopicCellParts(c, record, *options); });
    cell->setAccessoryType(topicHasDetailButton(record, *options)
                               ? ui::TableViewCellAccessoryType::DetailDisclosureButton
                               : ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(shell::topicRowStyle().clear);
    return cell;
}

}  // namespace

std::shared_ptr<ui::TableViewCell> makeTopicCell(const core::Value& record, const TopicCellOptions& options) {
    return topicCell(record, std::make_shared<const TopicCellOptions>(options));
}

std::vector<std::shared_ptr<ui::TableViewCell>> makeTopicCells(const core::Value& records,
                                                               const TopicCellOptions& options) {
    const auto shared = std::make_shared<const TopicCellOptions>(options);
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    cells.reserve(records.size());
    for (const core::Value& record : records.items()) cells.push_back(topicCell(record, shared));
    return cells;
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
        auto outlined = std::make_shared<TopicBadgeView>(filled->frame(), style.badge, false, 4);
        outlined->setTag(kTopicBadgeTag);
        content.insertSubviewAbove(outlined, filled.get());
        filled->removeFromSuperview();
    }
    if (auto* count = dynamic_cast<ui::Label*>(content.viewWithTag(kTopicCountTag))) count->setTextColor(style.badge);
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

void rememberNames(const core::Value& records, const char* userKey, const char* shownKey) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const std::string forum = ShellState::currentForumURL();
    for (const core::Value& record : records.items()) {
        const std::string user = topicText(record, userKey);
        if (user.empty()) continue;
        const std::string shown = record.has(shownKey) ? topicText(record, shownKey) : user;
        // Only a forum-wide rule can refuse a name (no forum): the rest would fail alike.
        if (!cache.SaveForumConfigStringUserKeyForumURL(core::Value(shown), user, forum)) return;
    }
}

}  // namespace

void rememberAuthorNames(const core::Value& records) {
    rememberNames(records, "topic_author_name", "topic_author_display_name");
}

void rememberPostAuthorNames(const core::Value& records) {
    rememberNames(records, "post_author_name", "post_author_display_name");
}

}  // namespace forums
