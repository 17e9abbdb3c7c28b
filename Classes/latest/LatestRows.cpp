#include "latest/LatestRows.h"

#include "latest/LatestStyles.h"

#include "core/Format.h"
#include "graphics/Context.h"
#include "latest/LatestLists.h"
#include "services/NSStringZubrik.h"
#include "shell/ScreenStyles.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace latest {

namespace {

// The filled, rounded count of a group row.
class GroupCountView : public ui::View {
public:
    GroupCountView(const ui::Rect& frame, gfx::Color color) : ui::View(frame), color_(color) {
        setBackgroundColor(gfx::Color::clear());
    }
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        ctx.setFillColor(color_);
        ctx.beginPath();
        ctx.addRoundedRect(bounds(), 2);
        ctx.fillPath();
    }

private:
    gfx::Color color_;
};

std::shared_ptr<ui::Label> latestRowLabel(const std::string& text, const ui::Rect& frame, const gfx::Font& font,
                                          gfx::Color color, int tag) {
    auto label = std::make_shared<ui::Label>(text, frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(gfx::Color::clear());
    label->setHighlightedTextColor(shell::topicRowStyle().highlightedText);
    label->setTag(tag);
    return label;
}

}  // namespace

std::shared_ptr<ui::TableViewCell> makeForumGroupCell(const core::Value& group, double w) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const LatestRowStyle fonts = latestRowStyle();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VTRS_LatestGroupCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(style.clear);
    ui::View& content = cell->contentView();
    auto name = latestRowLabel(groupName(group), ui::Rect(17, 3, w - 100, 46), fonts.groupName, style.title, 0);
    name->setNumberOfLines(2);
    content.addSubview(name);
    const ui::Rect badge(w - 45, 18, 20, 16);
    content.addSubview(std::make_shared<GroupCountView>(badge, style.badge));
    auto count = latestRowLabel(std::to_string(groupTopics(group).size()), badge, fonts.groupCount,
                                style.badgeText, kGroupCountTag);
    count->setTextAlignment(ui::TextAlign::Center);
    count->setAdjustsFontSizeToFitWidth(true);
    content.addSubview(count);
    return cell;
}

std::shared_ptr<ui::TableViewCell> makeLoadMoreCell(const std::string& title, int64_t loaded, int64_t total,
                                                    double w) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const LatestRowStyle fonts = latestRowStyle();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VTRS_LatestLoadMoreCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setBackgroundColor(style.clear);
    ui::View& content = cell->contentView();
    auto titleLabel = latestRowLabel(NSStringZubrik::ZBdisplayInEnglish(title), ui::Rect(30, 5, w - 40, 30),
                                     fonts.loadMoreTitle, style.title, kLoadMoreTitleTag);
    titleLabel->setTextAlignment(ui::TextAlign::Center);
    content.addSubview(titleLabel);
    const std::string counted = core::format(NSStringZubrik::ZBdisplayInEnglish("%d of %d Topics Loaded"),
                                             {core::Value(loaded), core::Value(total)});
    auto countLabel = latestRowLabel(counted, ui::Rect(30, 30, w - 40, 20), fonts.loadMoreCount,
                                     style.secondaryText, kLoadMoreCountTag);
    countLabel->setTextAlignment(ui::TextAlign::Center);
    content.addSubview(countLabel);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray,
                                                               ui::Rect(5, 20, 20, 20));
    spinner->setTag(kLoadMoreSpinnerTag);
    content.addSubview(spinner);
    return cell;
}

size_t buildGroupRows(GroupRows& rows, const core::Value& groups, size_t from,
                      const forums::TopicCellOptions& options) {
    if (rows.size() > from) rows.resize(from);
    size_t built = 0;
    rows.reserve(groups.size());
    for (size_t i = rows.size(); i < groups.size(); ++i) {
        rows.push_back(forums::makeTopicCells(groupTopics(groups[i]), options));
        built += rows.back().size();
    }
    return built;
}

void showLoadMoreBusy(ui::TableViewCell& cell, const std::string& title) {
    ui::View& content = cell.contentView();
    if (auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(content.viewWithTag(kLoadMoreSpinnerTag)))
        spinner->startAnimating();
    if (auto* label = dynamic_cast<ui::Label*>(content.viewWithTag(kLoadMoreTitleTag)))
        label->setText(NSStringZubrik::ZBdisplayInEnglish(title));
}

}  // namespace latest
