// The directory's top-level category tree: the root screen of the start
// screen's first tab. It loads the whole tree in one request on a worker,
// keeps the answer in the settings store for the run (shown at once the next
// time, and fetched again only after the force-refresh mark goes), and opens
// a category's sub-categories or its forum list. A list screen of the one
// list frame: its loading label and table reload go through the screen-local
// notices, its table takes no touches while the tree loads, and it lays out
// again when the orientation changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Value.h"
#include "directory/CategoryListScreen.h"
#include "shell/AutoRefresh.h"
#include "lists/ListLoader.h"
#include "ui/TableView.h"

namespace directory {

inline constexpr int kCategoryTableTag = 9103;
inline constexpr const char* kForumCategoryKey = "VTRD_forumCategory";

class ZBNetworkController : public CategoryListScreen, public shell::RefreshableScreen {
public:
    ZBNetworkController();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Clears the loaded flag, shows "Loading..." and loads the tree again.
    void refreshContent() override;
    void resetLoadedFlags() override { categories_.setLoaded(false); }
    // Starts a load on a worker unless the list is loaded or a load runs.
    void getCategoryInAnotherThread();

    const core::Value& categories() const { return categories_.records(); }
    int64_t totalForumsNumber() const { return totalForumsNumber_; }
    bool isBrowseLoaded() const { return categories_.isLoaded(); }
    bool isLoading() const { return categories_.isLoading(); }

protected:
    const core::Value& categoryRecords() const override { return categories_.records(); }
    int64_t forumsCount() const override { return totalForumsNumber_; }

private:
    void categoryLoaded(const core::Value& answer);

    // The directory's categories and where their loading stands.
    lists::ListLoader categories_;
    int64_t totalForumsNumber_ = 0;
};

}  // namespace directory
