// The search screens against the forum's search data (search.json), the
// fake forum's or the in-process one's:
// a fixture part over a forum screens fixture (the plain one or the
// moderator's) that clears the saved searches around
// each test (and the marks a stick result leaves), sets 20 results a page, opens a results screen and waits
// until its search ended, and taps views, texts and rows as a finger does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/Worker.h"
#include "search/SearchQueries.h"
#include "search/SearchScreens.h"
#include "search/ZBNewSearchResultViewController.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "Classes/shell/shell_test_support.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "ui/Application.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace searchtest {

template <class Base>
class SearchFixture : public Base {
protected:
    std::string dataFile() const override { return "search.json"; }
    void SetUp() override {
        Base::SetUp();
        clearSearchSettings();
        core::Settings::shared().set("newKLengthKey", core::Value(int64_t(20)));
        search::registerScreens();
    }
    void TearDown() override {
        clearSearchSettings();
        Base::TearDown();
    }
    static void clearSearchSettings() {
        // The stick results' marks for the topic lists, too.
        for (const char* key : {search::kSavedSearchesKey, "StickBgRefreshStick", "StickBgRefreshTopics"})
            core::Settings::shared().remove(key);
    }
    // Whether the forum offers advanced (paged) searches.
    void setAdvanced(bool on) {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(on ? "1" : "0"),
                                                                               "plugin_forumsAdvancedSearch",
                                                                               this->forum);
    }
    // Waits until no search runs, the shown tab is loaded and its label gone.
    bool settled(search::ZBNewSearchResultViewController& s) {
        return this->waitUntil([&] {
            using search::ResultTab;
            return !s.isSearching(ResultTab::Topics) && !s.isSearching(ResultTab::Posts) &&
                   s.isLoaded(s.shownKey()) && core::liveWorkers() == 0 &&
                   s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    // The results of a search record, shown and settled.
    std::shared_ptr<search::ZBNewSearchResultViewController> openResults(const core::Value& record) {
        auto s = std::dynamic_pointer_cast<search::ZBNewSearchResultViewController>(
            shell::makeScreen("ZBNewSearchResultViewController", record));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        this->show(s);
        EXPECT_TRUE(settled(*s)) << this->screen->window().dumpTree();
        return s;
    }
    std::vector<std::string> logged(const char* method) { return this->loggedParams(method); }

    // A finger's taps (shelltest's), on this fixture's screen.
    void tapView(const ui::View& v) { shelltest::tapView(*this->screen, v); }
    ::testing::AssertionResult tapText(const std::string& text) { return shelltest::tapText(*this->screen, text); }
    bool tapRow(ui::TableView& table, const ui::IndexPath& path, bool detail = false) {
        return shelltest::tapRow(*this->screen, table, path, detail);
    }
    bool tapDetailButton(ui::TableView& table, const ui::IndexPath& path) { return tapRow(table, path, true); }
};

}  // namespace searchtest
