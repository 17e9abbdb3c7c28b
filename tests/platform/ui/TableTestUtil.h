// Helpers for the table view tests: a data source and delegate over lists of
// row titles that logs what the table asks and tells, and a cell that counts
// how many of its kind are alive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CtlTestUtil.h"
#include "ScrollTestUtil.h"
#include "ui/Label.h"
#include "ui/TableView.h"

namespace tabletest {

using scrolltest::Log;

// A cell whose instances are counted.
class CountedCell : public ui::TableViewCell {
public:
    // Every construction is paired with the destructor's decrement, so the count shows whether the
    // table reuses and releases its cells.
    explicit CountedCell(ui::TableViewCellStyle style, std::string id) : TableViewCell(style, std::move(id)) { ++alive(); }
    ~CountedCell() override { --alive(); }
    // The counter sits in an inline member function, so all test files linked together share one.
    // It is not reset between tests; compare against an earlier reading or make sure no cells are
    // left.
    static int& alive() {
        static int n = 0;
        return n;
    }
};

// Rows with titles in sections; everything the table says is logged.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Outer index is the section, inner index the row. This is the only source of the counts and
    // titles the table gets, so a test that edits it must tell the table as well.
    std::vector<std::vector<std::string>> sections;
    // Keyed by section number. A section without an entry answers nullopt, which is distinct from
    // an empty title.
    std::map<int, std::string> headerTitles;
    std::map<int, std::string> footerTitles;
    std::function<double(const ui::IndexPath&)> height;  // none: the table's row height
    // Empty turns reuse off: no cell is dequeued and each request builds a new one.
    std::string reuseId = "row";
    ui::TableViewCellStyle cellStyle = ui::TableViewCellStyle::Default;
    // Runs last for new and reused cells alike, so it can replace the text, and it must also reset
    // whatever it changed on a cell for another row.
    std::function<void(ui::TableViewCell&, const ui::IndexPath&)> configure;
    bool editable = false;
    bool movable = false;
    ui::TableViewCellEditingStyle editStyle = ui::TableViewCellEditingStyle::Delete;
    std::string deleteTitle = "Delete";
    std::vector<std::string> indexTitles;
    // Maps an index title to its section; a title without an entry answers -1.
    std::map<std::string, int> indexSections;
    bool sameSectionMovesOnly = false;
    std::optional<ui::IndexPath> redirect;  // willSelect answers this
    // Takes precedence over redirect when both are set.
    bool refuseSelection = false;
    // Deletes the row from its list (and from the table, with this animation) on commit.
    std::optional<ui::TableViewRowAnimation> deleteOnCommit;

    Log log;
    // Requests are counted, not logged, so the log can be compared without depending on how often
    // the table asks.
    int cellRequests = 0;
    int heightRequests = 0;

    static std::shared_ptr<Rows> make(std::vector<std::vector<std::string>> s) {
        auto r = std::make_shared<Rows>();
        r->sections = std::move(s);
        return r;
    }
    // Numbers start at 0: prefix "r" with n = 3 gives r0, r1, r2. An n of zero or less gives an
    // empty list.
    static std::vector<std::string> numbered(const std::string& prefix, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }

    int numberOfSectionsInTableView(ui::TableView&) override { return int(sections.size()); }
    // The index is not checked, so the section must be one that numberOfSectionsInTableView has
    // reported.
    int tableViewNumberOfRowsInSection(ui::TableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        ++cellRequests;
        std::shared_ptr<ui::TableViewCell> cell;
        if (!reuseId.empty()) cell = t.dequeueReusableCellWithIdentifier(reuseId);
        // Reached when reuse is off or the table has no spare cell to hand out. The new cell
        // carries the same identifier, so it can be dequeued later.
        if (!cell) cell = std::make_shared<CountedCell>(cellStyle, reuseId);
        // Set on every request, because a reused cell still shows the title of its former row.
        cell->textLabel().setText(sections[size_t(p.section)][size_t(p.row)]);
        if (configure) configure(*cell, p);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int s) override {
        auto it = headerTitles.find(s);
        if (it == headerTitles.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> tableViewTitleForFooterInSection(ui::TableView&, int s) override {
        auto it = footerTitles.find(s);
        if (it == footerTitles.end()) return std::nullopt;
        return it->second;
    }
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return editable; }
    bool tableViewCanMoveRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return movable; }
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView&) override { return indexTitles; }
    int tableViewSectionForSectionIndexTitleAtIndex(ui::TableView&, const std::string& title, int index) override {
        log.push_back("index." + title);
        auto it = indexSections.find(title);
        return it == indexSections.end() ? -1 : it->second;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& t, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& p) override {
        // Any style other than Delete is logged as an insert.
        log.push_back(std::string(style == ui::TableViewCellEditingStyle::Delete ? "commitDelete" : "commitInsert") +
                      p.toString());
        // Without deleteOnCommit the commit is only logged, and both the list and the table stay
        // as they were.
        if (style == ui::TableViewCellEditingStyle::Delete && deleteOnCommit) {
            auto& list = sections[size_t(p.section)];
            // The list shrinks before the table is told, so that a row count asked for during the
            // deletion is already the new one: 4 for a list that had 5.
            list.erase(list.begin() + p.row);
            t.deleteRowsAtIndexPaths({p}, *deleteOnCommit);
        }
    }
    void tableViewMoveRowAtIndexPathToIndexPath(ui::TableView&, const ui::IndexPath& from,
                                                const ui::IndexPath& to) override {
        log.push_back("move" + from.toString() + "->" + to.toString());
        // Copied before the erase, which destroys the original string.
        std::string item = sections[size_t(from.section)][size_t(from.row)];
        auto& a = sections[size_t(from.section)];
        a.erase(a.begin() + from.row);
        auto& b = sections[size_t(to.section)];
        // The target row counts positions after the removal. Moving row 0 to row 2 in a, b, c
        // first leaves b, c, then inserts at 2, giving b, c, a.
        b.insert(b.begin() + to.row, item);
    }

    double tableViewHeightForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override {
        ++heightRequests;
        // Without a height function the table is told to use its own row height.
        return height ? height(p) : ui::kTableViewAutomaticDimension;
    }
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("willSelect" + p.toString());
        if (refuseSelection) return std::nullopt;
        // Returning a different path makes the table select that row instead; nullopt above
        // refuses the selection altogether.
        return redirect ? *redirect : p;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("didSelect" + p.toString());
    }
    std::optional<ui::IndexPath> tableViewWillDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("willDeselect" + p.toString());
        return p;
    }
    void tableViewDidDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("didDeselect" + p.toString());
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("accessory" + p.toString());
    }
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return editStyle;
    }
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return deleteTitle;
    }
    void tableViewWillBeginEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("willBeginEditing" + p.toString());
    }
    void tableViewDidEndEditingRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("didEndEditing" + p.toString());
    }
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& proposed) override {
        // Answering with the starting path sends the row back to where it came from when it is
        // dragged over another section.
        if (sameSectionMovesOnly && proposed.section != from.section) return from;
        return proposed;
    }
    void tableViewTouchesBeganWithEvent(ui::TableView&, const ui::TouchList&, const ui::Event&) override {
        log.push_back("touchesBegan");
    }
    void tableViewTouchesEndedWithEvent(ui::TableView&, const ui::TouchList&, const ui::Event&) override {
        log.push_back("touchesEnded");
    }

    // Drops the touch entries (most tests look at the rest).
    Log calls() const {
        // Builds a filtered copy, so the full log is still there for tests that do check touches.
        Log out;
        for (const auto& l : log) {
            if (l != "touchesBegan" && l != "touchesEnded") out.push_back(l);
        }
        return out;
    }
};

// A phone screen (status strip hidden) with a plain table filling it.
class TableScreenTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        // The font is chosen before any screen or table exists, so all text is measured with it
        // from the start.
        ctltest::useTestFont();
        ScreenTest::SetUp();
        table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
        root->addSubview(table);
    }
    void TearDown() override {
        // Undone in reverse order of SetUp: this reference to the table is dropped before the base
        // takes down the screen.
        table.reset();
        ScreenTest::TearDown();
    }
    double y() const { return table->contentOffset().y; }

    std::shared_ptr<ui::TableView> table;
};

// The texts of the visible cells, top to bottom.
inline std::vector<std::string> visibleTexts(ui::TableView& t) {
    std::vector<std::string> out;
    // Reads the labels of live cells, not the data source, so a cell left with an old title shows
    // up here.
    for (auto& c : t.visibleCells()) out.push_back(c->textLabel().text());
    return out;
}

}  // namespace tabletest
