#include "directory/ZBNetworkController.h"

#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBDirManager.h"
#include "shell/Screens.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"

namespace directory {

namespace networkdetail {

std::string forceRefreshKey(const std::string& listKey) { return "VTRR_hasForceRefreshed:" + listKey; }

}  // namespace networkdetail

ZBNetworkController::ZBNetworkController()
    : lists::ListScreenFrame("ZBNetworkController", shell::placeholderTitle("ZBNetworkController")) {}

ZBNetworkController::~ZBNetworkController() { detachTables({table_.get()}); }

void ZBNetworkController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    table_ = addListTable(kCategoryTableTag, false);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    observeNotices();
}

std::vector<shell::ZBTableView*> ZBNetworkController::frameTables() const { return {table_.get()}; }

void ZBNetworkController::reloadShownTable() {
    if (table_) table_->reloadData();
}

void ZBNetworkController::layoutForOrientation() {
    if (table_) layoutListTable(*table_, nullptr, nullptr);
}

void ZBNetworkController::viewWillAppear(bool animated) {
    (void)animated;
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(chrome.navBar);
    table_->setBackgroundColor(chrome.background);
    deselectTables();
    // A tree kept from earlier in the run shows at once; without its
    // force-refresh mark it stays on screen while a fresh load runs.
    core::Settings& settings = core::Settings::shared();
    const core::Value cached = settings.valueForKey(kForumCategoryKey);
    if (cached.isDict()) {
        const core::Value& list = cached["list"];
        categories_.setRecords(list.isArray() ? list : core::Value::array());
        categories_.setLoaded(settings.boolForKey(networkdetail::forceRefreshKey(kForumCategoryKey), false));
        table_->reloadData();
    } else {
        categories_.setLoaded(false);
    }
    UpdateLandScapeMode();
}

void ZBNetworkController::viewDidAppear(bool animated) {
    (void)animated;
    if (categories_.isLoaded()) return;
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Loading..."));
    getCategoryInAnotherThread();
}

void ZBNetworkController::refreshContent() {
    categories_.setLoaded(false);
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Loading..."));
    getCategoryInAnotherThread();
}

void ZBNetworkController::getCategoryInAnotherThread() {
    if (categories_.isLoaded() || !categories_.claim()) return;
    beginLoadingUI();
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [] {
            ZBDirManager dir;
            return dir.getNestedCategory();
        },
        [](ZBNetworkController& self, core::Value answer) { self.categoryLoaded(answer); }, "ZBNetworkCategories");
    if (!started.ok()) categoryLoaded(core::Value());
}

void ZBNetworkController::categoryLoaded(const core::Value& answer) {
    if (answer.isDict()) {
        const core::Value& list = answer["list"];
        categories_.setRecords(list.isArray() ? list : core::Value::array());
        totalForumsNumber_ = answer["count"].integerValue();
        core::Settings& settings = core::Settings::shared();
        settings.set(kForumCategoryKey, answer);
        settings.set(networkdetail::forceRefreshKey(kForumCategoryKey), true);
    }
    // A failed load keeps what was shown and shows no alert.
    categories_.finish(!answer.isDict());
    postReload();
    endLoadingUI();
    postHideLabel();
}

int ZBNetworkController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)section;
    if (tableView.tag() != kCategoryTableTag) return 0;
    const int rows = int(categories_.records().size());
    styleDirectoryTable(tableView, rows);
    return rows;
}

std::shared_ptr<ui::TableViewCell> ZBNetworkController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       const ui::IndexPath& indexPath) {
    return makeCategoryCell(&tableView, categories_.records()[size_t(indexPath.row)],
                            tableView.bounds().width());
}

double ZBNetworkController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kCategoryRowHeight;
}

double ZBNetworkController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    (void)section;
    return kDirectoryHeaderHeight;
}

std::shared_ptr<ui::View> ZBNetworkController::tableViewViewForHeaderInSection(ui::TableView& tableView, int section) {
    (void)section;
    return makeForumsCountHeader(tableView.bounds().width(), totalForumsNumber_);
}

void ZBNetworkController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (tableView.tag() != kCategoryTableTag) return;
    if (indexPath.row < 0 || size_t(indexPath.row) >= categories_.records().size()) return;
    openCategory(*this, categories_.records()[size_t(indexPath.row)], 0);
}

}  // namespace directory
