// What the forum list screens draw alike: the forum row (icon, unread mark,
// title, subscription mark), the section header, the loading label, and the
// main-thread handoffs of their workers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Value.h"
#include "ui/TableViewCell.h"
#include "ui/View.h"

namespace ui {
class ActionSheet;
class Label;
class ImageView;
class ViewController;
}  // namespace ui
class ZBIconLoader;

namespace forums {

inline constexpr int kIconTag = 1;
inline constexpr int kSubscribedMarkTag = 9;
inline constexpr int kActivityLabelTag = 9995;
inline constexpr double kForumRowHeight = 54;
inline constexpr double kSectionHeaderHeight = 20;

// The forum's icon: its logo address, else a built-in picture named by the
// unread mark and the colour theme. With a logo address the view holds an
// image view for the forum's own icon, showing the placeholder picture until
// that icon is in.
class ForumIconView : public ui::View {
public:
    ForumIconView(const ui::Rect& frame, std::string iconName, std::string logoURL);
    const std::string& iconName() const { return iconName_; }
    const std::string& logoURL() const { return logoURL_; }
    // The image view of the forum's own icon; null without a logo address.
    const std::shared_ptr<ui::ImageView>& logoView() const { return logoView_; }
    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override;
    std::string describe() const override;

private:
    std::string iconName_;
    std::string logoURL_;
    std::shared_ptr<ui::ImageView> logoView_;
};

// The side a forum's own icon is fitted to.
inline constexpr double kForumIconFitSize = 40;

// The built-in icon name for a node without a logo.
std::string builtInForumIconName(const core::Value& node, int colorStyle);

// The 30-point icon (tag 1) at x 12, y 12 of a forum row: the forum's own icon
// from the icon records of the loader's forum, else fetched through the
// screen's icon loader (none: the placeholder stays); the built-in picture
// without a logo address.
std::shared_ptr<ForumIconView> makeForumIcon(const core::Value& node, const std::string& name,
                                             const std::shared_ptr<ZBIconLoader>& iconLoader);

struct ForumRowOptions {
    double width = 320;
    bool nameTable = false;   // the by-name list (its entries hold decoded names)
    bool searching = false;   // only the title, 10 points in
    bool showSubscribed = true;
    // The screen's icon loader: an icon missing from the forum's icon records
    // is fetched through it on a worker (none: the built-in picture stays).
    std::shared_ptr<ZBIconLoader> iconLoader;
};
std::shared_ptr<ui::TableViewCell> makeForumRow(const core::Value& node, const ForumRowOptions& options);

// A 20-point section header with the text.
std::shared_ptr<ui::View> makeSectionHeader(const std::string& text, double width);
// The text of a list section header: at (18, 1), `width` wide and 20 high,
// in the list chrome's header font, colour and shadow on a clear ground.
std::shared_ptr<ui::Label> makeSectionHeaderLabel(const std::string& text, double width);

// The loading label (tag 9995) on the screen's view; at most one.
void showActivityLabel(ui::ViewController& screen, const std::string& text);
void hideActivityLabel(ui::ViewController& screen);
bool isActivityLabelShown(ui::ViewController& screen);

}  // namespace forums
