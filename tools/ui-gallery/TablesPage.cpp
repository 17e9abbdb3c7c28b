// Tables: a plain list with sections, pinned headers and an index; a grouped
// table with every cell style and accessory; a table in editing mode (delete
// controls, grips, an insert row) with one row showing its delete button, and
// a list with a selected row and a swipe's "Mark as Read" button.
#include <functional>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Resources.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TableView.h"

namespace {

using namespace ui;

// Builds three gallery pages of tables from one configurable data source. Each builder fills a
// Sample with sections and optional callbacks, then passes it to addTable, which makes it both
// data source and delegate and lays the table out. After that the builder puts the table in the
// state to be shown, such as scrolled, editing or with a delete button open. The page's keep list
// holds the samples.
struct Section {
    std::string header;
    std::vector<std::string> rows;
    std::string footer;
};

// A data source and delegate over fixed sections; each row may be dressed.
class Sample : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<Section> sections;
    // Runs last for each cell handed out, recycled ones included, so whatever it sets for one row
    // it should set or reset for the others of that style. May be empty.
    std::function<void(TableViewCell&, const IndexPath&)> dress;
    // When empty, all rows use the Default style.
    std::function<TableViewCellStyle(const IndexPath&)> styleOf;
    std::vector<std::string> index;
    bool editable = false;
    bool movable = false;
    std::string deleteTitle = "Delete";
    // When empty, each row gets the Delete style; it matters for rows reported as editable.
    std::function<TableViewCellEditingStyle(const IndexPath&)> editStyle;

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return int(sections[size_t(s)].rows.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        TableViewCellStyle st = styleOf ? styleOf(p) : TableViewCellStyle::Default;
        // The style's number is part of the reuse identifier, because a cell gets its style when
        // it is built. A recycled cell therefore has the style this row asked for.
        std::string id = std::string(1, 's').append(std::to_string(int(st)));
        auto cell = t.dequeueReusableCellWithIdentifier(id);
        if (!cell) cell = std::make_shared<TableViewCell>(st, id);
        cell->textLabel().setText(sections[size_t(p.section)].rows[size_t(p.row)]);
        if (dress) dress(*cell, p);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        const auto& h = sections[size_t(s)].header;
        // An empty string in the section data stands for no header, which is reported as no value
        // and not as a blank title.
        if (h.empty()) return std::nullopt;
        return h;
    }
    std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int s) override {
        const auto& f = sections[size_t(s)].footer;
        if (f.empty()) return std::nullopt;
        return f;
    }
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return index; }
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override { return movable; }
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath& p) override {
        return editStyle ? editStyle(p) : TableViewCellEditingStyle::Delete;
    }
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override {
        return deleteTitle;
    }
};

// Drawn at the screen's scale, so the rounded corners stay sharp.
gfx::Image swatch(Color c) {
    gfx::Context ctx = gfx::Context::bitmap(Size(29, 29), gfx::screenScale());
    ctx.setFillColor(c);
    ctx.beginPath();
    ctx.addRoundedRect(Rect(0, 0, 29, 29), 6);
    ctx.fillPath();
    return ctx.makeImage();
}

std::shared_ptr<gallery::ControllerHost> hostFor(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::white());
    return page;
}

// Adds a table that resizes with the page and reads from the sample in both roles. The sample must
// be filled in before the call, since the layout at the end asks for rows.
std::shared_ptr<TableView> addTable(gallery::ControllerHost& page, const Rect& frame, TableViewStyle style,
                                    const std::shared_ptr<Sample>& data) {
    auto table = std::make_shared<TableView>(frame, style);
    table->setAutoresizingMask(FlexibleSize);
    table->setDataSource(data);
    table->setDelegate(data);
    page.addSubview(table);
    page.keep.push_back(data);
    // Lays out at once, so the callers can scroll, select or open a delete button on a table that
    // already has its rows.
    table->layoutIfNeeded();
    return table;
}

std::shared_ptr<View> buildPlainPage(Size size) {
    auto page = hostFor(size);
    auto data = std::make_shared<Sample>();
    data->sections = {
        {"A", {"Announcements", "Apple Talk", "Audio Gear"}, ""},
        {"B", {"Bicycles", "Board Games", "Books", "Bread Baking"}, ""},
        {"C", {"Cameras", "Cars", "Chess", "Coffee"}, ""},
        {"D", {"Design", "Diving", "Dogs"}, ""},
        {"G", {"Gardening", "General Discussion", "Guitars"}, ""},
    };
    // The index need not match the sections one to one: it begins with the search entry, and E and
    // F have no section.
    data->index = {kTableViewIndexSearch, "A", "B", "C", "D", "E", "F", "G"};
    data->styleOf = [](const IndexPath&) { return TableViewCellStyle::Subtitle; };
    data->dress = [](TableViewCell& c, const IndexPath& p) {
        // The label is used without a null check, relying on the Subtitle style set above.
        // "Books", row 2 of section 1, reads 3 + 10 + 11 = 24 topics.
        c.detailTextLabel()->setText(std::to_string(3 + p.row * 5 + p.section * 11) + " topics");
    };
    auto table = addTable(*page, page->bounds(), TableViewStyle::Plain, data);
    // Part way into section B: its header is pinned at the top.
    table->setContentOffset(Point(0, 22 + 3 * 44 + 30));
    return page;
}

std::shared_ptr<View> buildGroupedPage(Size size) {
    auto page = hostFor(size);
    auto data = std::make_shared<Sample>();
    data->sections = {
        {"Cell styles", {"Default", "Value 1", "Value 2", "Subtitle"}, ""},
        {"Accessories", {"Disclosure", "Detail button", "Check mark", "Custom view", "With image"},
         "The detail button has its own tap; the rest of the row selects it."},
    };
    data->styleOf = [](const IndexPath& p) {
        if (p.section != 0) return TableViewCellStyle::Default;
        // Indexed by row, so the order and length must follow the rows of the first section.
        static const TableViewCellStyle styles[] = {TableViewCellStyle::Default, TableViewCellStyle::Value1,
                                                    TableViewCellStyle::Value2, TableViewCellStyle::Subtitle};
        return styles[p.row];
    };
    data->dress = [](TableViewCell& c, const IndexPath& p) {
        if (p.section == 0) {
            // Tested because this section mixes cell styles and the detail label may be null.
            if (Label* d = c.detailTextLabel()) d->setText(p.row == 2 ? "mail@example.org" : "Detail text");
            return;
        }
        // One entry per row of the second section, in the same order. Row 3 is None because it
        // gets a switch as its own accessory view below.
        static const TableViewCellAccessoryType kinds[] = {
            TableViewCellAccessoryType::DisclosureIndicator, TableViewCellAccessoryType::DetailDisclosureButton,
            TableViewCellAccessoryType::Checkmark, TableViewCellAccessoryType::None,
            TableViewCellAccessoryType::DisclosureIndicator};
        c.setAccessoryType(kinds[p.row]);
        if (p.row == 3) c.setAccessoryView(std::make_shared<Switch>());
        if (p.row == 4) c.imageView().setImage(swatch(Color::hex(0x4CD964)));
    };
    addTable(*page, page->bounds(), TableViewStyle::Grouped, data);
    return page;
}

std::shared_ptr<View> buildEditingPage(Size size) {
    auto page = hostFor(size);
    // The upper table takes 58 percent in whole points and the lower one the rest: 480 splits into
    // 278 and 202.
    double half = std::floor(size.height * 0.58);
    auto data = std::make_shared<Sample>();
    data->sections = {{"Accounts", {"alice @ Photo Forum", "bob @ Cyclists", "carol @ Bakers"}, ""},
                      {"", {"Add an account"}, ""}};
    data->editable = true;
    data->movable = true;
    // Section 1 holds the single "Add an account" row, which gets the insert control.
    data->editStyle = [](const IndexPath& p) {
        return p.section == 1 ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
    };
    auto table = addTable(*page, Rect(0, 0, size.width, half), TableViewStyle::Grouped, data);
    table->setEditing(true, false);
    // The path is section first, then row, so this opens the button on bob's row.
    table->showDeleteConfirmationForRowAtIndexPath(IndexPath(0, 1));

    auto list = std::make_shared<Sample>();
    list->sections = {{"", gallery::sampleTopics(), ""}};
    // This list stays out of editing mode, but its rows must be editable to offer the swipe
    // button. With no editStyle they count as Delete rows, and deleteTitle replaces the button's
    // text.
    list->editable = true;
    list->deleteTitle = "Mark as Read";
    list->styleOf = [](const IndexPath&) { return TableViewCellStyle::Subtitle; };
    list->dress = [](TableViewCell& c, const IndexPath& p) {
        c.textLabel().setFont(gfx::Font::boldSystem(15));
        c.detailTextLabel()->setText(std::to_string(4 + p.row * 3) + " replies");
    };
    auto plain = addTable(*page, Rect(0, half, size.width, size.height - half), TableViewStyle::Plain, list);
    // Replaces the mask from addTable: the lower list follows the page's width but keeps its
    // height and stays at the bottom.
    plain->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    plain->selectRowAtIndexPath(IndexPath(0, 0), false, TableViewScrollPosition::None);
    plain->showDeleteConfirmationForRowAtIndexPath(IndexPath(0, 2));
    return page;
}

// The numbers 41 to 43 keep the three table pages next to each other.
const bool plainRegistered = gallery::addPage("tables-plain", 41, buildPlainPage);
const bool groupedRegistered = gallery::addPage("tables-grouped", 42, buildGroupedPage);
const bool editingRegistered = gallery::addPage("tables-editing", 43, buildEditingPage);

}  // namespace
