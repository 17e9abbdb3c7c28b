// The pull-to-refresh header in its three states, and a list pulled down
// far enough to arm it.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "core/DateFormat.h"
#include "ui/PullToRefreshView.h"
#include "ui/TableView.h"

namespace {

using namespace ui;

// Builds one gallery page with three pull-to-refresh headers stacked at the top and a real table
// below, pulled down over a fourth header. All four share one fixed time stamp, so the page looks
// the same on each run. The states are set directly, because no drag takes place. The data source
// feeds the table its rows and reuses cells where it can.
class Topics : public TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(gallery::sampleTopics().size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("topic");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "topic");
        // Text and font are set on recycled cells too, since those still carry another row's
        // content.
        cell->textLabel().setText(gallery::sampleTopics()[size_t(p.row)]);
        cell->textLabel().setFont(gfx::Font::boldSystem(15));
        cell->detailTextLabel()->setText(std::to_string(4 + p.row * 3) + " replies");
        return cell;
    }
};

std::shared_ptr<View> buildRefreshPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::white());
    double w = size.width;
    double stamp = core::date::fromLocalComponents({2013, 3, 5, 21, 4, 0, 3});
    const PullToRefreshState states[] = {PullToRefreshState::Normal, PullToRefreshState::Pulling,
                                         PullToRefreshState::Loading};
    double y = 0;
    for (auto st : states) {
        auto header = std::make_shared<PullToRefreshView>(Rect(0, y, w, 70));
        header->setLastUpdatedDate(stamp);
        header->setState(st);
        page->addSubview(header);
        // Headers are 70 high, so a step of 72 leaves a gap of 2. After three of them y is 216,
        // where the table starts.
        y += 72;
    }
    // A list held 70 points down: the header shows above the first row, armed.
    auto table = std::make_shared<TableView>(Rect(0, y, w, size.height - y));
    table->setAutoresizingMask(FlexibleSize);
    auto data = std::make_shared<Topics>();
    table->setDataSource(data);
    // A top of -200 and a height of 200 put the header's bottom edge at 0, against the first row.
    auto header = std::make_shared<PullToRefreshView>(Rect(0, -200, w, 200));
    header->setLastUpdatedDate(stamp);
    table->addSubview(header);
    table->setContentOffset(Point(0, -70));
    header->setState(PullToRefreshState::Pulling);
    page->addSubview(table);
    page->keep.push_back(data);
    return page;
}

const bool refreshPageRegistered = gallery::addPage("pull-to-refresh", 46, buildRefreshPage);

}  // namespace
