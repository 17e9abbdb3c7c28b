/*
 * Turns forum nodes into what a list screen shows: a row cell with title, icon and subscription
 * mark, plus section headers. makeForumRow works out the title and hands the node to
 * makeForumIcon, which builds a ForumIconView and, when the node has a logo address, tries the
 * cached icon bytes before asking the loader. Colours and fonts come from the shell's current
 * styles when a view is built or drawn. The activity label functions at the end pass their work to
 * the shell and look the label up by tag.
 */
#include "cells/ForumRows.h"

#include <vector>

#include "content/ZBDownloadGate.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/Settings.h"
#include "cells/ForumTree.h"
#include "graphics/Context.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/ForumIcon.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXView.h"
#include "ui/ActionSheet.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace forums {

// The logo address settles the mode here for good: with one, a child image view shows the icon;
// without one, logoView_ stays null and drawRect paints it.
ForumIconView::ForumIconView(const ui::Rect& frame, std::string iconName, std::string logoURL)
    : ui::View(frame), iconName_(std::move(iconName)), logoURL_(std::move(logoURL)) {
    setBackgroundColor(gfx::Color::clear());
    setClipsToBounds(true);
    if (!logoURL_.empty()) {
        logoView_ = std::make_shared<ui::ImageView>(bounds());
        logoView_->setContentMode(gfx::ContentMode::AspectFill);
        logoView_->setClipsToBounds(true);
        logoView_->setBackgroundColor(gfx::Color::clear());
        // The placeholder until the forum's icon is in.
        logoView_->setImage(ZBLoaderPictures::placeholder("subForumIcon", int(frame.size.width)));
        addSubview(logoView_);
    }
}

void ForumIconView::drawRect(gfx::Context& ctx, const ui::Rect&) {
    if (logoView_) return;  // the icon view shows the forum's own icon or its placeholder
    const ui::Rect b = bounds();
    if (auto picture = gfx::Image::named(iconName_)) {
        // Centred without scaling (fitted when the view is smaller).
        const bool fits = picture->size().width <= b.size.width && picture->size().height <= b.size.height;
        // In a 30 by 30 view a 24 by 24 picture is centred at its own size, while a 40 by 20 one
        // is too wide and is fitted to 30 by 15.
        ctx.drawImage(*picture, b, fits ? gfx::ContentMode::Center : gfx::ContentMode::AspectFit, true);
        return;
    }
    // Reached when no picture has that name, so the icon is drawn by hand. Every name except
    // "subForumIcon" counts as unread, which ties this test to builtInForumIconName.
    const bool unread = iconName_ != "subForumIcon";
    const shell::ForumRowStyle style = shell::forumRowStyle();
    ctx.setFillColor(unread ? style.unreadIcon : style.readIcon);
    ctx.fillEllipse(ui::Rect(b.origin.x + 3, b.origin.y + 3, b.size.width - 6, b.size.height - 6));
    // A read forum gets a ring: at 30 points the disc is 24 wide and the hole 12, leaving a band
    // of 6. The insets are fixed, so the hole needs a view larger than 18 points.
    if (!unread) {
        ctx.setFillColor(style.readIconHole);
        ctx.fillEllipse(ui::Rect(b.origin.x + 9, b.origin.y + 9, b.size.width - 18, b.size.height - 18));
    }
}

std::string ForumIconView::describe() const {
    return ui::View::describe() + " icon=" + (logoURL_.empty() ? iconName_ : logoURL_);
}

// Only the unread picture varies with the theme; a style other than 2 or 3 falls back to
// "newSubForumIcon".
std::string builtInForumIconName(const core::Value& node, int colorStyle) {
    if (!records::ForumNode(node).hasNewPost()) return "subForumIcon";
    if (colorStyle == 2) return "subForumIconForGreen";
    if (colorStyle == 3) return "subForumIconForDark";
    return "newSubForumIcon";
}

namespace {

class ForumSubscribedMark : public ui::View {
public:
    using ui::View::View;
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        ctx.setFillColor(shell::forumRowStyle().subscribedMark);
        ctx.fillEllipse(bounds());
    }
    std::string describe() const override { return ui::View::describe() + " subscribed"; }
};

}  // namespace

std::shared_ptr<ForumIconView> makeForumIcon(const core::Value& node, const std::string& name,
                                             const std::shared_ptr<ZBIconLoader>& iconLoader) {
    const std::string logo = records::ForumNode(node).logoURL();
    const int colorStyle = int(core::Settings::shared().integerForKey("colorStyle"));
    auto icon = std::make_shared<ForumIconView>(ui::Rect(12, 12, 30, 30), builtInForumIconName(node, colorStyle), logo);
    icon->setTag(kIconTag);
    if (const auto& logoView = icon->logoView()) {
        // The forum's own icon: from its record at once, else fetched on a
        // worker by the screen's loader, which puts it into the view on the
        // main thread while the view lives.
        // The icon records are the loader's forum's: without a loader the placeholder stays.
        auto bytes = iconLoader ? ZBCacheManager::sharedInstance().LoadIconIconURL(iconLoader->forumURL(), logo)
                                : std::nullopt;
        // False both when there are no cached bytes and when setImageFromData reports failure, so
        // unusable cached data also leads to a fetch below.
        const bool shown =
            bytes && shell::setImageFromData(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                             *logoView, kForumIconFitSize);
        if (!shown && iconLoader) iconLoader->getSubForumIconFromNetwork(name, logoView, logo, kForumIconFitSize);
    }
    return icon;
}

// At width 320 the title spans x 50 to 300 in the tree list, 50 to 270 in the by-name list and 10
// to 300 while searching.
std::shared_ptr<ui::TableViewCell> makeForumRow(const core::Value& node, const ForumRowOptions& options) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    const shell::ForumRowStyle style = shell::forumRowStyle();
    const double w = options.width;
    const std::string title = options.nameTable ? node["forum_name"].stringValue() : forumNodeName(node);
    ui::Rect labelFrame = options.nameTable ? ui::Rect(50, 3, w - 100, 46) : ui::Rect(50, 3, w - 70, 46);
    if (options.searching) labelFrame = ui::Rect(10, 2, w - 30, 46);
    // "Forum" stands in for an empty title in the label alone; makeForumIcon still receives the
    // empty name.
    auto label = std::make_shared<ui::Label>(title.empty() ? std::string("Forum") : title, labelFrame);
    label->setFont(style.titleFont);
    label->setNumberOfLines(2);
    label->setTextColor(style.title);
    label->setHighlightedTextColor(style.highlightedText);
    label->setBackgroundColor(style.clear);
    cell->contentView().addSubview(label);
    // A search row ends here, so looking up kIconTag or kSubscribedMarkTag in it finds no icon or
    // mark.
    if (options.searching) return cell;

    cell->contentView().addSubview(makeForumIcon(node, title, options.iconLoader));
    if (options.showSubscribed && records::ForumNode(node).isSubscribed()) {
        // The mark covers x 2 to 16 and y 0 to 14, overlapping the icon's frame by 4 by 2 points,
        // and is added after it.
        auto mark = std::make_shared<ForumSubscribedMark>(ui::Rect(2, 0, 14, 14));
        mark->setTag(kSubscribedMarkTag);
        cell->contentView().addSubview(mark);
    }
    return cell;
}

std::shared_ptr<ui::View> makeSectionHeader(const std::string& text, double width) {
    auto header = std::make_shared<KXView>(ui::Rect(0, 0, width, kSectionHeaderHeight));
    // The style sheet may be absent; the header then has just the background colour set next.
    if (auto sheet = KXStyleSheet::globalStyleSheet()) header->setStyle(sheet->styleWithSelector("tableHeader"));
    header->setBackgroundColor(shell::listChromeStyle().navBar);
    header->addSubview(makeSectionHeaderLabel(text, width));
    return header;
}

std::shared_ptr<ui::Label> makeSectionHeaderLabel(const std::string& text, double width) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    auto label = std::make_shared<ui::Label>(text, ui::Rect(18, 1, width, 20));
    label->setFont(chrome.headerFont);
    label->setTextColor(chrome.headerText);
    label->setBackgroundColor(chrome.clear);
    label->setShadowColor(chrome.headerShadow);
    label->setShadowOffset(gfx::Size(0, 1));
    return label;
}

void showActivityLabel(ui::ViewController& screen, const std::string& text) { shell::showActivityLabelOn(screen, text); }

void hideActivityLabel(ui::ViewController& screen) { shell::hideActivityLabelOn(screen); }

bool isActivityLabelShown(ui::ViewController& screen) {
    // isViewLoaded comes first, so a screen without a loaded view answers false and view() is not
    // called. The label must carry kActivityLabelTag to be found.
    return screen.isViewLoaded() && screen.view()->viewWithTag(kActivityLabelTag) != nullptr;
}

}  // namespace forums
