// The toolkit's table: one row of every cell kind, each sized by its cell
// class, under the toolkit's section headers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Context.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/navigation/KXTableContentCell.h"
#include "toolkit/navigation/KXTableItemCell.h"
#include "toolkit/navigation/KXTableView.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXStyledText.h"
#include "ui/Slider.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::Size;

// Builds a table page with rows of many item kinds in four sections, plus two variants scrolled
// further down, and registers the three. The builder draws an avatar, caches it under a URL, makes
// the rows, and joins a data source and a delegate to the table. The delegate asks the source for
// row heights and supplies the section headers itself. The variants each build a fresh page and
// then move the table's offset, which needs a layout first.
gfx::Image tableSampleAvatar(Size size, Color back, Color front) {
    gfx::Context ctx = gfx::Context::bitmap(size, 2);
    ctx.setFillColor(back);
    ctx.fillRect(Rect(0, 0, size.width, size.height));
    ctx.setFillColor(front);
    ctx.fillEllipse(Rect(size.width * 0.25, size.height * 0.15, size.width * 0.5, size.height * 0.5));
    // For a 40 by 40 avatar this ellipse starts at y 28 and is 24 high, so it would end at 52; the
    // bitmap cuts it off at 40 and just its upper part shows.
    ctx.fillEllipse(Rect(size.width * 0.1, size.height * 0.7, size.width * 0.8, size.height * 0.6));
    return ctx.makeImage();
}

// Sizes every row by its object's cell class and shows the toolkit's headers.
class TablePageDelegate : public ui::TableViewDelegate {
public:
    // Weak, so the delegate does not own the source; the page's keep list holds it. Once the
    // source is gone, rows fall back to a height of 44 and sections get no header view.
    std::weak_ptr<KXSectionedDataSource> source;
    std::vector<std::shared_ptr<KXTableHeaderView>> headers;

    double tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        auto s = source.lock();
        return s ? s->tableViewHeightForRowByObject(table, path) : 44;
    }
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 22; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override {
        auto s = source.lock();
        if (!s || section >= static_cast<int>(headers.size())) return nullptr;
        return headers[static_cast<size_t>(section)];
    }
};

std::shared_ptr<ui::View> buildToolkitTablePage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    const gfx::Image avatar = tableSampleAvatar(Size(40, 40), Color::hex(0x3b5b8c), Color::hex(0xd8e2f0));
    const double noon = 1700000000.0;
    // The rows' pictures come from the URL cache's memory: nothing is fetched.
    const std::string avatarURL = "http://gallery.invalid/avatar.png";
    // Stored under the same URL string that the rows are given below, and before the table exists,
    // so the picture is in place when a row looks for it.
    KXURLCache::sharedCache().storeImage(avatar, avatarURL);

    auto more = KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("Load more posts", "Showing 20 of 84");
    more->setIsLoading(true);
    auto sw = std::make_shared<ui::Switch>();
    sw->setOn(true);
    auto field = std::make_shared<ui::TextField>(Rect(0, 0, 10, 30));
    field->setPlaceholder("Signature");
    auto slider = std::make_shared<ui::Slider>(Rect(0, 0, 10, 31));
    auto swatch = std::make_shared<ui::View>();
    swatch->setBackgroundColor(Color::hex(0xe8d9b0));
    auto styledItem = KXTableStyledTextItem::itemWithText(
        KXStyledText::textFromXHTML("A <b>styled</b> row with a <a href=\"kx://topic/42\">link</a> inside."),
        "kx://topic/42");
    auto imageStyle = KXImageStyle::styleWithImage(gfx::Image(), gfx::Image(), 1, Size(32, 32), nullptr);

    // titles and rows run in parallel: rows[i] fills the section named titles[i]. A new section
    // needs an entry in both, at the same position.
    std::vector<std::string> titles = {"Text", "Captions", "Rows with images", "Other kinds"};
    std::vector<std::vector<KXObject>> rows = {
        {KXTableTextItem::itemWithText("Plain text item", "http://example.invalid/"),
         KXTableTextItem::itemWithText<KXTableLink>("Link item"),
         KXTableTextItem::itemWithText<KXTableButton>("Button item"),
         KXTableTextItem::itemWithText<KXTableSummaryItem>("Summary: 12 topics"),
         KXTableTextItem::itemWithText<KXTableGrayTextItem>("Gray text item, in the body font."),
         KXTableTextItem::itemWithText<KXTableLongTextItem>(
             "Long text item: a paragraph long enough to need a second and a third line at this width.")},
        {KXTableCaptionItem::itemWithTextCaption("Ann Example", "From"),
         KXTableCaptionItem::itemWithTextCaption<KXTableSubtextItem>("Subtext item", "Its caption, below the text"),
         KXTableCaptionItem::itemWithTextCaption<KXTableRightCaptionItem>("Right caption", "Caption")},
        {KXTableSubtitleItem::itemWithTextSubtitle("Subtitle item", "With an avatar and a subtitle", avatarURL),
         more,
         KXTableMessageItem::itemWithTitle("Weekend meet-up", "Bob Sample", "See you at the usual place at ten.",
                                           noon, avatarURL),
         KXTableImageItem::itemWithTextImageURL("Image item", avatarURL, avatar, imageStyle),
         KXTableImageItem::itemWithTextImageURL<KXTableRightImageItem>("Right image item", avatarURL)},
        {styledItem, KXTableActivityItem::itemWithText("Loading replies..."),
         KXTableControlItem::itemWithCaption("Sound", sw), KXTableControlItem::itemWithCaption("Name", field),
         KXTableControlItem::itemWithCaption("Size", slider), KXTableViewItem::itemWithCaption("swatch", swatch),
         KXStyledText::textFromXHTML("A bare <i>styled text</i> object."), KXObject("a plain string")},
    };
    auto source = KXSectionedDataSource::dataSourceWithArrays(titles, rows);
    auto delegate = std::make_shared<TablePageDelegate>();
    // Set before the table reloads: a height asked for without a source would come back as 44,
    // whatever the cell class.
    delegate->source = source;
    // One header for each title, in the same order, because the delegate picks a header by section
    // number.
    for (const std::string& title : titles) delegate->headers.push_back(std::make_shared<KXTableHeaderView>(title));

    auto table = std::make_shared<KXTableView>(Rect(0, 0, size.width, size.height));
    table->setDataSource(source);
    table->setDelegate(delegate);
    table->reloadData();
    page->addSubview(table);
    // These shared references last beyond this function's locals. The delegate's own reference to
    // the source is weak and would not keep it alive.
    page->keep.push_back(source);
    page->keep.push_back(delegate);
    return page;
}

// The table scrolled to `section`'s header (or to its end when there is none).
std::shared_ptr<ui::View> toolkitTableScrolledTo(Size size, int section) {
    auto page = buildToolkitTablePage(size);
    // Relies on the table being the page's first subview. If that subview is of another type, the
    // cast gives null and the page is returned unscrolled.
    if (auto* table = dynamic_cast<KXTableView*>(page->subviews().front().get())) {
        // The content size and header position read next depend on the layout, so it is brought up
        // to date first.
        table->layoutIfNeeded();
        // The furthest offset that still fills the view, or 0 when the content is shorter than the
        // page. With content 900 high and a page of 480 it is 420, so a header at 600 is clamped
        // to 420.
        double end = std::max(0.0, table->contentSize().height - size.height);
        double y = section < table->numberOfSections() ? table->rectForHeaderInSection(section).origin.y : end;
        table->setContentOffset(gfx::Point(0, std::min(y, end)));
    }
    return page;
}

std::shared_ptr<ui::View> buildToolkitTableImagesPage(Size size) { return toolkitTableScrolledTo(size, 2); }
// The table has four sections, numbered 0 to 3, so 99 takes the branch for the end, while the 2
// used above is "Rows with images".
std::shared_ptr<ui::View> buildToolkitTableTailPage(Size size) { return toolkitTableScrolledTo(size, 99); }

const bool toolkitTableRegistered = gallery::addPage("kx-table", 93, buildToolkitTablePage);
const bool toolkitTableImagesRegistered = gallery::addPage("kx-table-images", 94, buildToolkitTableImagesPage);
const bool toolkitTableTailRegistered = gallery::addPage("kx-table-end", 95, buildToolkitTableTailPage);

}  // namespace
