// The program's own pictures from the picture table: the tab bars with their
// icons, every icon, every drawn picture (placeholders, frames, cells,
// buttons) and every smiley's emoji, each under its name.
#include <algorithm>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Pictures.h"
#include "graphics/Resources.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TabBar.h"

namespace {

using namespace ui;

// Shows the contents of the picture table on three pages: tab bars with an icon grid, drawn
// pictures with two framed samples, and the emoji. The builders take the entries of one kind from
// the table and fetch each image by its name through one lookup, which gives an empty image when
// the table has no answer, so a page is still built. The vertical position is passed along:
// picturePage sets it below the title, and pictureGrid returns it below its last row for whatever
// follows. Without a table the grids are just empty.
gfx::Image picturesPageImage(const std::string& name, Size size = {}) {
    auto image = gfx::Pictures::image(name, gfx::PictureRequest{size, 0, std::nullopt});
    return image ? *image : gfx::Image();
}

// Cutting in the middle keeps both ends of a long name, and names such as frame50x50 and
// frame79x79 differ only at the end. With no background the page's ground shows through.
std::shared_ptr<Label> pictureCaption(const std::string& text, const Rect& frame) {
    auto l = std::make_shared<Label>(text, frame);
    l->setFont(gfx::Font::system(8));
    l->setTextColor(Color::grey(0.35));
    l->setBackgroundColor(std::nullopt);
    l->setTextAlignment(TextAlign::Center);
    l->setLineBreakMode(LineBreak::TruncateMiddle);
    return l;
}

// The table's pictures of one kind, in the table's order.
std::vector<gfx::PictureEntry> pictureEntries(gfx::PictureKind kind) {
    // Entries are copied, so the result can be used without holding on to the table. It stays
    // empty when there is no table.
    std::vector<gfx::PictureEntry> out;
    if (auto table = gfx::Pictures::table())
        for (const auto& e : (*table)->entries())
            if (e.kind == kind) out.push_back(e);
    return out;
}

// A page of `size` on `ground` with `title` at its top; `y` is set below it.
std::shared_ptr<View> picturePage(Size size, Color ground, const std::string& title, double& y) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(ground);
    page->addSubview(gallery::heading(title, 8, size.width));
    // The heading covers 8 to 26, and 2 points of gap follow.
    y = 28;
    return page;
}

// Pictures in cells of `cell` points, each fitted into the cell above its name;
// light ones (white bar icons) on a dark ground.
double pictureGrid(View& page, const std::vector<gfx::PictureEntry>& entries, double y, Size cell, double maxSide) {
    const double w = page.bounds().width();
    // At least one column, since the count is a divisor below. For a width of 320 and cells of 45,
    // 312 / 45 gives 6 columns, and the 50 points left over are split into margins of 25.
    const int columns = std::max(1, int((w - 8) / cell.width));
    const double left = (w - columns * cell.width) / 2;
    for (size_t i = 0; i < entries.size(); ++i) {
        const gfx::PictureEntry& e = entries[i];
        // Filled row by row: with 6 columns, entry 7 lands in column 1 of row 1, both counted from
        // 0.
        const double x = left + double(i % size_t(columns)) * cell.width;
        const double top = y + double(i / size_t(columns)) * cell.height;
        Size natural = e.size;
        // Pictures are only ever made smaller. With maxSide 28 a 56 by 28 picture gets 0.5 and is
        // shown at 28 by 14, while a 20 by 20 one keeps its size.
        const double fit = std::min(1.0, maxSide / std::max(natural.width, natural.height));
        Size shown(std::round(natural.width * fit), std::round(natural.height * fit));
        // Rounded to whole points so that the edges don't fall between pixels. The picture is
        // centred across the cell but starts at its top.
        auto view = std::make_shared<ImageView>(
            Rect(std::round(x + (cell.width - shown.width) / 2), top + 2, shown.width, shown.height));
        // A reduced picture is requested at the size it will be shown, so the view has no scaling
        // to do; the others are requested with an empty size.
        view->setImage(picturesPageImage(e.name, fit < 1 ? shown : Size()));
        // Brightness of the tint by the usual weights for red, green and blue: white gives 1 and
        // counts as light, mid grey gives 0.5 and doesn't. An entry without a tint is never light.
        const bool light = e.tint && 0.299 * e.tint->r + 0.587 * e.tint->g + 0.114 * e.tint->b > 0.8;
        view->setBackgroundColor(light ? std::optional<Color>(Color::grey(0.4)) : std::nullopt);
        page.addSubview(view);
        // The name takes up the cell from maxSide + 4 to maxSide + 14, so cell.height must be at
        // least maxSide + 14. Both callers meet this exactly: 28 with 42, and 38 with 52.
        page.addSubview(pictureCaption(e.name, Rect(x, top + maxSide + 4, cell.width, 10)));
    }
    // Division rounded up: 13 entries in 6 columns take 3 rows. No entries take 0 rows, and y
    // comes back unchanged.
    const size_t rows = (entries.size() + size_t(columns) - 1) / size_t(columns);
    return y + double(rows) * cell.height;
}

// Selects the first tab and puts a badge on the second if there is one. `tabs` must not be empty,
// because the first item is used without a test.
std::shared_ptr<TabBar> pictureTabBar(const std::vector<std::pair<const char*, const char*>>& tabs, double y,
                                      double w) {
    auto bar = std::make_shared<TabBar>(Rect(0, y, w, 49));
    bar->setAutoresizingMask(FlexibleWidth);
    std::vector<TabBarItemPtr> items;
    for (const auto& [title, picture] : tabs)
        items.push_back(std::make_shared<TabBarItem>(title, picturesPageImage(picture)));
    bar->setItems(items);
    bar->setSelectedItem(items.front().get());
    if (items.size() > 1) items[1]->setBadgeValue("3");
    return bar;
}

std::shared_ptr<View> buildPictureIconsPage(Size size) {
    double y = 0;
    auto page = picturePage(size, style::groupBackground(), "TAB BARS", y);
    const double w = size.width;
    page->addSubview(pictureTabBar(
        {{"Directory", "networkTab"}, {"Search", "searchTab"}, {"Accounts", "accountTab"}, {"Settings", "settingsTab"}},
        y, w));
    // The bar's 49 points and a gap of 4.
    y += 53;
    page->addSubview(pictureTabBar({{"Dashboard", "dashTab"}, {"Latest", "latestTopics"}, {"Forum", "categories"},
                                    {"Messages", "inbox"}, {"More", "online"}},
                                   y, w));
    y += 57;
    page->addSubview(gallery::heading("ICONS OF THE DESKTOP THEME", y, w));
    y += 20;
    const auto icons = pictureEntries(gfx::PictureKind::Icon);
    // The returned position is dropped, as nothing comes below this grid.
    pictureGrid(*page, icons, y, Size(45, 42), 28);
    return page;
}

std::shared_ptr<View> buildPictureDrawingsPage(Size size) {
    double y = 0;
    auto page = picturePage(size, style::groupBackground(), "DRAWN BY THE PROGRAM", y);
    const double w = size.width;
    const auto drawn = pictureEntries(gfx::PictureKind::Drawn);
    // Here the position is needed, because the framed samples go below however many rows there
    // are.
    y = pictureGrid(*page, drawn, y, Size(52, 52), 38);
    y += 6;
    page->addSubview(gallery::heading("AN AVATAR IN ITS FRAME, A THUMBNAIL LOADING", y, w));
    y += 20;
    // The avatar is inset 3 points on each side of its 50 point frame (3 + 44 + 3) and added
    // first, so the frame lies over its edges.
    auto avatar = std::make_shared<ImageView>(Rect(20, y + 3, 44, 44));
    avatar->setImage(picturesPageImage("avatar50x50"));
    avatar->setContentMode(ContentMode::AspectFill);
    page->addSubview(avatar);
    auto frame = std::make_shared<ImageView>(Rect(17, y, 50, 50));
    frame->setImage(picturesPageImage("frame50x50"));
    page->addSubview(frame);
    // The other way round from the avatar: the frame goes in first and the 73 point thumbnail on
    // top, again 3 points in from each side.
    auto thumbFrame = std::make_shared<ImageView>(Rect(90, y, 79, 79));
    thumbFrame->setImage(picturesPageImage("frame79x79"));
    page->addSubview(thumbFrame);
    auto thumb = std::make_shared<ImageView>(Rect(93, y + 3, 73, 73));
    thumb->setImage(picturesPageImage("defaultImage"));
    thumb->setContentMode(ContentMode::AspectFill);
    // AspectFill can reach past the view, and without clipping it would cover the frame.
    thumb->setClipsToBounds(true);
    page->addSubview(thumb);
    // Added after the thumbnail to lie above it; its centre (130, y + 40) is within half a point
    // of the thumbnail's.
    auto play = std::make_shared<ImageView>(Rect(115, y + 25, 30, 30));
    play->setImage(picturesPageImage("PlayVideo"));
    page->addSubview(play);
    auto broken = std::make_shared<ImageView>(Rect(190, y, 79, 79));
    broken->setImage(picturesPageImage("brokenImage79x79"));
    page->addSubview(broken);
    return page;
}

std::shared_ptr<View> buildPictureSmiliesPage(Size size) {
    double y = 0;
    auto page = picturePage(size, Color::white(), "SMILIES AS EMOJI", y);
    const double w = size.width;
    const auto smilies = pictureEntries(gfx::PictureKind::Emoji);
    // Small cells without names: the whole set on one page.
    const int columns = std::max(1, int((w - 8) / 22));
    // A width of 320 gives 14 columns of 22 points, each with a 20 point picture and a gap of 2.
    // Entry 15 is then in column 1 of row 1.
    for (size_t i = 0; i < smilies.size(); ++i) {
        auto view = std::make_shared<ImageView>(Rect(4 + double(i % size_t(columns)) * 22,
                                                     y + double(i / size_t(columns)) * 22, 20, 20));
        view->setImage(picturesPageImage(smilies[i].name));
        page->addSubview(view);
    }
    return page;
}

// Ranks 96 to 98 keep the three pages together and in this order.
const bool pictureIconsRegistered = gallery::addPage("pictures-icons", 96, buildPictureIconsPage);
const bool pictureDrawingsRegistered = gallery::addPage("pictures-drawn", 97, buildPictureDrawingsPage);
const bool pictureSmiliesRegistered = gallery::addPage("pictures-smilies", 98, buildPictureSmiliesPage);

}  // namespace
