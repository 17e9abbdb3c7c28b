/*
 * Keeps the top-level category list in step with one cached answer. On appearing, the screen first
 * restores the cached tree and its loaded flag, and viewDidAppear then starts a load only when
 * that flag is off. The load runs on a worker and comes back to categoryLoaded, which stores the
 * answer and its mark together and ends the loading state.
 */
#include "directory/ZBNetworkController.h"

#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBDirManager.h"
#include "shell/Screens.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/TabBar.h"

namespace directory {

namespace networkdetail {

// The mark is kept per list: for kForumCategoryKey the key is
// "VTRR_hasForceRefreshed:VTRD_forumCategory".
std::string forceRefreshKey(const std::string& listKey) { return "VTRR_hasForceRefreshed:" + listKey; }

}  // namespace networkdetail

ZBNetworkController::ZBNetworkController()
    : CategoryListScreen("ZBNetworkController", shell::placeholderTitle("ZBNetworkController"), kCategoryTableTag, 0) {}

void ZBNetworkController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    addCategoryTable();
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    observeNotices();
}

void ZBNetworkController::viewWillAppear(bool) {
    tintNavigationBar(*this);
    table_->setBackgroundColor(shell::listChromeStyle().background);
    deselectTables();
    // A tree kept from earlier in the run shows at once; without its
    // force-refresh mark it stays on screen while a fresh load runs.
    core::Settings& settings = core::Settings::shared();
    // The settings hold the whole answer, not only its list, so the list is taken out of it again
    // here.
    const core::Value cached = settings.valueForKey(kForumCategoryKey);
    if (cached.isDict()) {
        categories_.setRecords(records::DirectoryListAnswer(cached).list());
        categories_.setLoaded(settings.boolForKey(networkdetail::forceRefreshKey(kForumCategoryKey), false));
        table_->reloadData();
    } else {
        categories_.setLoaded(false);
    }
    UpdateLandScapeMode();
}

void ZBNetworkController::viewDidAppear(bool) {
    if (categories_.isLoaded()) return;
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Loading..."));
    getCategoryInAnotherThread();
}

// The flag must go first: getCategoryInAnotherThread returns at once while the list counts as
// loaded.
void ZBNetworkController::refreshContent() {
    categories_.setLoaded(false);
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Loading..."));
    getCategoryInAnotherThread();
}

void ZBNetworkController::getCategoryInAnotherThread() {
    // The loaded test comes before claim(), so a list that is already loaded never claims a load
    // that nothing would finish.
    if (categories_.isLoaded() || !categories_.claim()) return;
    beginLoadingUI();
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [] {
            ZBDirManager dir;
            return dir.getNestedCategory();
        },
        [](ZBNetworkController& self, core::Value answer) { self.categoryLoaded(answer); }, "ZBNetworkCategories");
    // A worker that could not start ends through the same path as a failed load; otherwise the
    // claim, the loading label and the loading state would stay.
    if (!started.ok()) categoryLoaded(core::Value());
}

void ZBNetworkController::categoryLoaded(const core::Value& answer) {
    if (answer.isDict()) {
        const records::DirectoryListAnswer page(answer);
        categories_.setRecords(page.list());
        totalForumsNumber_ = page.count();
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

}  // namespace directory
