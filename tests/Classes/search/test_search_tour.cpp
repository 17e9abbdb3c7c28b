// The Search tab's tour (scripts/tour-search.json) against the fake forum's
// data answered in process, as its moderator: a search typed and paged to its
// end, a topic result and a post result opened with the words marked on the
// thread page, the saved searches on the form, one run again and a result
// locked from its menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "json/Json.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "search_test_support.h"
#include "search/SearchQueries.h"
#include "search/SearchScreens.h"
#include "search/ZBNewSearchController.h"
#include "search/ZBNewSearchResultViewController.h"
#include "services/ZBCacheManager.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "thread/ZBPageController.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using search::ResultTab;
using search::ZBNewSearchResultViewController;

class SearchTourTest : public searchtest::SearchFixture<forumtest::ForumScreensTest> {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        SearchFixture::SetUp();
        // The program's first-run choice: ask where a thread opens.
        core::Settings::shared().set("newLandingBehavior", core::Value(int64_t(3)));
        threadpage::registerScreens();
    }
    void TearDown() override {
        for (const char* key : {"newLandingBehavior", "VTRL_oneTimeLandingBehavior"})
            core::Settings::shared().remove(key);
        SearchFixture::TearDown();
    }
};

// The lines of a dump's table cell at `path` ("[2, 0]"), up to the next cell.
std::string cellOfDump(const std::string& dump, const std::string& path) {
    const size_t at = dump.find(path);
    if (at == std::string::npos) return std::string();
    const size_t next = dump.find("TableViewCell", at);
    return dump.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST_F(SearchTourTest, SearchesPagesOpensRerunsAndModerates) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-search.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    loginAs("mod", "mod");
    setAdvanced(true);
    auto form = std::dynamic_pointer_cast<search::ZBNewSearchController>(shell::makeScreen("ZBNewSearchController"));
    ASSERT_NE(form, nullptr);
    show(form);

    shell::ScriptPlayer player(*screen, std::getenv("ZB_SEARCH_TOUR_OUT") ? std::getenv("ZB_SEARCH_TOUR_OUT")
                                                                          : dir.path() + "/tour");
    // Played step by step: the thread pages are looked at while they show.
    int pagesSeen = 0;
    for (size_t i = 0; i < script->size(); ++i) {
        const core::Value& step = (*script)[i];
        core::Status played = player.playStep(step, i + 1);
        ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree()
                                 << ::testing::PrintToString(loggedMethods());
        const std::string snap = step["snap"].stringValue();
        if (snap != "search-topic-opened" && snap != "search-post-opened") continue;
        SCOPED_TRACE(snap);
        auto* page = dynamic_cast<threadpage::ZBPageController*>(nav()->topViewController());
        ASSERT_NE(page, nullptr) << screen->window().dumpTree();
        // The search words are marked in the page's parts.
        EXPECT_NE(json::toJson(page->parts()).find("highLightText\\\">post</span>"), std::string::npos)
            << json::toJson(page->parts());
        ++pagesSeen;
    }
    EXPECT_EQ(pagesSeen, 2);
    ASSERT_TRUE(waitUntil([] { return core::liveWorkers() == 0; }));
    auto dumpOf = [&](const std::string& snap) { return forumtest::snapshotText(player, snap); };

    // Three pages of the advanced search, the second and third with its id.
    std::vector<std::string> searches = logged("search");
    ASSERT_GE(searches.size(), 4u);
    for (int page = 1; page <= 3; ++page)
        EXPECT_NE(searches[size_t(page - 1)].find("\"page\":" + std::to_string(page)), std::string::npos)
            << searches[size_t(page - 1)];
    EXPECT_NE(searches[3].find("\"showposts\":true"), std::string::npos) << searches[3];

    const std::string topics = dumpOf("search-topics");
    EXPECT_NE(topics.find("\"@ Moderated Forum\""), std::string::npos) << topics;
    EXPECT_NE(topics.find("\"Everything allowed\""), std::string::npos) << topics;
    const std::string all = dumpOf("search-all-loaded");
    EXPECT_NE(all.find("\"Result 44 for post\""), std::string::npos) << all;
    EXPECT_EQ(all.find("Pull up to load more..."), std::string::npos) << all;

    // Both thread pages show the topic's posts.
    for (const char* snap : {"search-topic-opened", "search-post-opened"}) {
        const std::string page = dumpOf(snap);
        EXPECT_NE(page.find("First post"), std::string::npos) << snap << "\n" << page;
    }

    // The form lists both searches, the Posts one first.
    const std::string saved = dumpOf("search-saved");
    EXPECT_NE(saved.find("SectionHeader (0,128,320,46) \"Saved Searches\""), std::string::npos) << saved;
    EXPECT_NE(cellOfDump(saved, "[2, 0]").find("\"Post\""), std::string::npos) << saved;
    EXPECT_NE(cellOfDump(saved, "[2, 1]").find("\"Topic\""), std::string::npos) << saved;
    const core::Value savedSearches = search::loadSavedSearches();
    ASSERT_EQ(savedSearches.size(), 2u);
    EXPECT_EQ(savedSearches[0]["type"].integerValue(), 1);

    // Lock on a post result went to its topic; the row shows the lock.
    EXPECT_EQ(logged("m_close_topic"), (std::vector<std::string>{"[\"3020\",2]"}));
    const std::string locked = dumpOf("search-post-locked");
    EXPECT_NE(locked.find("picture=lock"), std::string::npos) << locked;
    auto* results = dynamic_cast<ZBNewSearchResultViewController*>(nav()->topViewController());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->shownKey(), ResultTab::Posts);
    EXPECT_EQ(results->records(ResultTab::Posts)[0]["is_closed"], core::Value("1"));
}

}  // namespace
