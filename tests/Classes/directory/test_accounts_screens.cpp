// The start screen's Search and Accounts tabs and the identity screens,
// against the fake directory and the fake demo forum: saved searches, the
// accounts view's sections and refreshes, entering as an account or a guest,
// deleting and reordering, the identity's restore, sign-up, sign-in and
// password screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "Classes/content/loader_test_support.h"
#include "Classes/directory/directory_screens_fixture.h"
#include "Classes/shell/overlay_taps.h"
#include "content/ZBIconLoader.h"
#include "core/DateFormat.h"
#include "core/Files.h"
#include "core/Format.h"
#include "core/Hash.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/IdentityScreens.h"
#include "directory/ZBAccountsViewController.h"
#include "directory/ZBEntranceController.h"
#include "directory/ZBSearchForumController.h"
#include "latest/ZBLatestController.h"
#include "services/DirectoryConfig.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "settings/SettingsScreens.h"
#include "settings/ZBSettingsController.h"
#include "shell/AppSettings.h"
#include "shell/AvatarRoad.h"
#include "shell/TabSet.h"
#include "support/TestSupport.h"
#include "ui/ActionSheet.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/SearchBar.h"
#include "ui/TabBarController.h"

namespace {

using directory::ZBAccountsViewController;
using directory::ZBChangeIDPasswordViewController;
using directory::ZBEntranceController;
using directory::ZBLoginIDViewController;
using directory::ZBRegisterIDViewController;
using directory::ZBSearchForumController;
using directory::ZBUnderlineButton;
using directory::ZBZubrikIDResetPasswordViewController;
using directory::accounts::Section;

// A moment within the card's shrink.
constexpr double kHalfShrink = directory::kIDViewShrinkSeconds / 2;

class AccountsScreensTest : public dirtest::DirectoryScreensTest {
protected:
    core::Value demo(const std::string& account = {}) {
        core::Value r{{"id", "1"}, {"name", "Zubrik Demo Forum"}, {"url", forumURL}};
        if (!account.empty()) r.set("MultiAccount", account);
        return r;
    }
    static core::Value list(std::vector<core::Value> items) { return core::Value(std::move(items)); }
    // No card, and every view refreshed a moment ago: nothing refreshes.
    static void quiet() {
        core::Settings& s = core::Settings::shared();
        s.set("createZubrikViewIsShowed", true);
        s.set("VTRL_firstTimeComeToAppKey", false);
        const double now = core::date::now();
        for (const char* key : {"VTRL_accountRefreshTime", "VTRL_recommendRefreshTime", "VTRL_historyRefreshTime"})
            s.set(key, now);
    }
    ui::NavigationController* tabNav(size_t index) {
        auto tabs = app->tabBarController()->viewControllers();
        return index < tabs.size() ? dynamic_cast<ui::NavigationController*>(tabs[index].get()) : nullptr;
    }
    ZBAccountsViewController* me() {
        auto* n = tabNav(2);
        return n ? dynamic_cast<ZBAccountsViewController*>(n->viewControllers().front().get()) : nullptr;
    }
    ZBSearchForumController* search() {
        auto* n = tabNav(1);
        return n ? dynamic_cast<ZBSearchForumController*>(n->viewControllers().front().get()) : nullptr;
    }
    void openMe() {
        tap("Me");
        ASSERT_TRUE(waitUntil([this] { return me() && me()->isViewLoaded(); }));
    }
    std::string dump() { return screen->window().dumpTree(); }
    bool dumps(const std::string& text) { return dump().find(text) != std::string::npos; }
    void select(int view, int section, int row) {
        ui::TableView* table = me()->tableForView(view);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(shelltest::tapRow(*screen, *table, ui::IndexPath{section, row})) << dump();
    }
    // A finger on a segment of the title's control ("Accounts" 0,
    // "Recommended" 1); the tap lights it, as the dump shows.
    void tapSegment(int index) {
        ui::SegmentedControl* control = me()->segmentedControl();
        ASSERT_NE(control, nullptr);
        const ui::Rect r = control->convertRectTo(control->rectForSegment(size_t(index)), nullptr);
        ASSERT_TRUE(shelltest::playSteps(*screen, core::format(R"([{"tap": [%g, %g]}])", {r.midX(), r.midY()})));
        EXPECT_NE(dumpLineOf(*control).find(" selected=" + std::to_string(index)), std::string::npos) << dump();
    }
    // Types `text` afresh into the search tab's bar, then the keyboard's
    // Return searches it.
    void searchFor(ZBSearchForumController& s, const std::string& text) {
        ASSERT_TRUE(shelltest::typeAfresh(*screen, s.searchBar()->searchField(), text));
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"key": "Return"}])"));
    }
    // Types into a field of a form, as a user does (tap, then the keys).
    void typeIn(ui::TextField& field, const std::string& text) {
        ASSERT_TRUE(shelltest::typeAfresh(*screen, field, text)) << dump();
    }
    // The form's right bar button (Login, Join, Change, Reset).
    void submit(ui::ViewController& form) {
        auto item = form.navigationItem().rightBarButtonItem();
        ASSERT_TRUE(item && item->view()) << dump();
        shelltest::tapView(*screen, *item->view());
    }
    // The navigation bar's back button of the shown tab.
    void goBack() { ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])")); }
    // A sideways drag over the accounts table, `dx` points long over
    // `seconds` (editing turns on or off with a long enough one).
    void dragSideways(double dx, double seconds = 0.5) {
        ui::TableView& table = *me()->tableForView(0);
        const ui::Rect shown = table.convertRectTo(table.bounds(), nullptr);
        const double x = shown.midX() - dx / 2, y = shown.y() + 40;
        ASSERT_TRUE(shelltest::playSteps(
            *screen, core::format(R"([{"drag": [[%g, %g], [%g, %g]], "duration": %g}])", {x, y, x + dx, y + 4, seconds})));
    }
    // Deletes an accounts-view row as a user does: a sideways swipe into
    // editing (unless it edits already), the row's delete control, then its
    // Delete button.
    void deleteInEditing(const ui::IndexPath& path) {
        ui::TableView& table = *me()->tableForView(0);
        if (!table.isEditing()) dragSideways(140);
        ASSERT_TRUE(table.isEditing()) << dump();
        auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell && cell->editingControl()) << dump();
        const ui::Rect control = cell->editingControl()->convertRectTo(cell->editingControl()->bounds(), nullptr);
        ASSERT_TRUE(shelltest::playSteps(
            *screen, core::format(R"([{"tap": [%g, %g]}, {"tap": "Delete"}])", {control.midX(), control.midY()})));
        screen->advance(0.5);  // the row fades out
    }
    // Swipes a row of a table whose rows delete by swiping, and taps the
    // button that comes ("Delete", "Ignore").
    void swipeAndTap(ui::TableView& table, const ui::IndexPath& path, const std::string& button) {
        ASSERT_TRUE(shelltest::swipeRow(*screen, table, path));
        ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, button));
        screen->advance(0.5);  // the row fades out
    }
    // Leaves the tab for the Network tab and comes back, as a user does
    // after changing a setting elsewhere: the screen shows its lists anew.
    void comeBackToMe() {
        tap("Network");
        tap("Me");
        ASSERT_TRUE(waitUntil([this] { return me()->view()->window() != nullptr; })) << dump();
        screen->runTurn();
    }
    static std::vector<std::string> field(const core::Value& records, const char* key) {
        std::vector<std::string> out;
        for (const auto& r : records.items()) out.push_back(r[key].stringValue());
        return out;
    }
    void storeIdentity(const std::string& token = "demo-token") {
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey("demo@zubrik.test", PasswordKeeper::kZubrikIDEmailField);
        keeper.setObjectForKey("demo", PasswordKeeper::kZubrikIDPasswordField);
        keeper.setObjectForKey(token, PasswordKeeper::kZubrikIDTokenField);
        keeper.setObjectForKey("1001", PasswordKeeper::kZubrikIDAUIDField);
    }
    static std::string keeper(const char* key) { return PasswordKeeper::sharedInstance().objectForKey(key).value_or(""); }
    // Quiet, with the identity card (and the saved accounts given), started
    // (over TLS when `tls`).
    void startWithCard(std::vector<core::Value> accounts, bool tls = false) {
        quiet();
        core::Settings::shared().set("createZubrikViewIsShowed", false);
        if (!accounts.empty()) core::Settings::shared().set("VTRL_accountsArray", list(std::move(accounts)));
        start({}, tls);
    }
    // Signed in with the saved "demo" account, the token expired and a wrong
    // password stored: the accounts tab, refreshing as it shows, presents the
    // sign-in screen (null when it does not come).
    ZBLoginIDViewController* signInAfterTheTokenExpired() {
        core::Settings& settings = core::Settings::shared();
        quiet();
        settings.set("Zubrik ID Is Login", true);
        settings.set("VTRL_accountForceRefresh", true);
        settings.set("VTRL_accountsArray", list({demo("demo")}));
        start({}, true);
        storeIdentity();
        PasswordKeeper::sharedInstance().setObjectForKey("wrong", PasswordKeeper::kZubrikIDPasswordField);
        directoryControl({{"action", "expire_tokens"}});
        openMe();
        EXPECT_TRUE(waitUntil([this] { return tabNav(2)->presentedViewController() != nullptr; })) << dump();
        auto* modal = dynamic_cast<ui::NavigationController*>(tabNav(2)->presentedViewController());
        return modal ? dynamic_cast<ZBLoginIDViewController*>(modal->topViewController()) : nullptr;
    }
    // The sign-in screen, opened by the identity card's link as a user does.
    std::shared_ptr<ZBLoginIDViewController> openSignIn() {
        tap("Sign In or Create One");
        EXPECT_TRUE(waitUntil([this] { return dynamic_cast<ZBLoginIDViewController*>(tabNav(2)->topViewController()); }))
            << dump();
        auto* login = dynamic_cast<ZBLoginIDViewController*>(tabNav(2)->topViewController());
        return login ? std::static_pointer_cast<ZBLoginIDViewController>(login->shared_from_this()) : nullptr;
    }
    // The form of class `Form` that `host` presents in its own navigation,
    // once it shows (null when none comes).
    template <class Form>
    std::shared_ptr<Form> presentedForm(ui::ViewController& host) {
        auto shownForm = [&host]() -> Form* {
            auto* nav = dynamic_cast<ui::NavigationController*>(host.presentedViewController());
            return nav ? dynamic_cast<Form*>(nav->topViewController()) : nullptr;
        };
        EXPECT_TRUE(waitUntil([&] { return shownForm() && shownForm()->view()->window() != nullptr; })) << dump();
        Form* form = shownForm();
        return form ? std::static_pointer_cast<Form>(form->shared_from_this()) : nullptr;
    }
    // Taps the link or row showing `text` on a sign-in screen ("Register",
    // "Forgot Password?") and returns the form it presents.
    template <class Form>
    std::shared_ptr<Form> openFromSignIn(ZBLoginIDViewController& login, const std::string& text) {
        EXPECT_TRUE(shelltest::tapText(*screen, text));
        return presentedForm<Form>(login);
    }
    // A presented form's Cancel button; the form goes.
    void cancel(ui::ViewController& form) {
        auto item = form.navigationItem().leftBarButtonItem();
        ASSERT_TRUE(item && item->view()) << dump();
        ui::ViewController* host = form.navigationController()->presentingViewController();
        ASSERT_NE(host, nullptr);
        shelltest::tapView(*screen, *item->view());
        ASSERT_TRUE(waitUntil([host] { return host->presentedViewController() == nullptr; })) << dump();
    }
    // The Settings tab's screen (the settings screens registered before start()).
    ::settings::ZBSettingsController* settingsScreen() {
        auto* n = tabNav(3);
        return n ? dynamic_cast<::settings::ZBSettingsController*>(n->viewControllers().front().get()) : nullptr;
    }
    // The change-password form, opened as a signed-in user does: the
    // Settings tab, the identity's row, then "Change Password" on its sheet.
    std::shared_ptr<ZBChangeIDPasswordViewController> openChangePassword() {
        tap("Settings");
        EXPECT_TRUE(waitUntil([this] { return settingsScreen() && settingsScreen()->view()->window(); })) << dump();
        if (!settingsScreen()) return nullptr;
        EXPECT_TRUE(shelltest::tapRow(*screen, *settingsScreen()->table(), {0, 0})) << dump();
        EXPECT_TRUE(shelltest::tapTextOnceShown(*screen, "Change Password"));
        return presentedForm<ZBChangeIDPasswordViewController>(*tabNav(3));
    }
    // The line of the view tree that stands for `view` ("" when the tree
    // does not show it).
    std::string dumpLineOf(const ui::View& view) {
        std::istringstream lines(dump());
        const std::string own = view.describe();
        for (std::string line; std::getline(lines, line);)
            if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')) == own)
                return own;
        return "";
    }
    // Quiet, the demo forum's "demo" account saved with its password, and the
    // accounts tab shown.
    void openMeWithTheDemoAccount() {
        quiet();
        core::Settings::shared().set("VTRL_accountsArray", list({demo("demo")}));
        start();
        storeLogin("demo", "demo");
        openMe();
    }
    // The card and the accounts table as laid out for the card now.
    void expectCardAndAccountsFrames(ZBAccountsViewController& m, const char* card, const char* accounts) {
        screen->runTurn();
        EXPECT_EQ(frameOf(dumpLineOf(*m.idView())), card) << dump();
        EXPECT_EQ(frameOf(dumpLineOf(*m.tableForView(0))), accounts) << dump();
    }
    // Switches to the (empty) recommended view: its table, and its message in
    // the middle.
    void expectEmptyRecommendedFrames(ZBAccountsViewController& m, const char* table, const char* message) {
        tapSegment(1);
        screen->runTurn();
        EXPECT_EQ(frameOf(dumpLineOf(*m.tableForView(1))), table) << dump();
        ui::View* label = m.tableForView(1)->viewWithTag(directory::kAccountsMessageTag);
        ASSERT_NE(label, nullptr) << dump();
        EXPECT_EQ(frameOf(dumpLineOf(*label)), message) << dump();
    }
    // The frame part of a view's line: "(x,y,w,h)".
    static std::string frameOf(const std::string& line) {
        const size_t open = line.find(" ("), close = line.find(')');
        return open == std::string::npos || close == std::string::npos ? "" : line.substr(open + 1, close - open);
    }
};

// ---- account pictures ----

// Each account row shows its own picture: the one the forum's avatar loader
// kept for the account, else the record's picture address through the
// bounded avatar road (one download per address), else the placeholder; a
// picture under 20 × 20 pixels and a failed download show the placeholder.
// Building the rows never changes the forum's current account.
TEST_F(AccountsScreensTest, AccountRowsShowTheirPicturesOnceTheDownloadsSettle) {
    loadertest::PictureServer pictures;
    ASSERT_TRUE(pictures.start()) << pictures.server.error();
    pictures.put("good.png", loadertest::png(60, 60));
    pictures.put("tiny.png", loadertest::png(10, 10));
    const std::string good = pictures.url("/files/good.png"), tiny = pictures.url("/files/tiny.png"),
                      missing = pictures.url("/files/missing.png");
    quiet();
    core::Settings& settings = core::Settings::shared();
    auto account = [this](const std::string& user, const std::string& logo) {
        core::Value r = demo(user);
        if (!logo.empty()) r.set("logo", logo);
        return r;
    };
    settings.set("VTRL_accountsArray", list({account("alice", good), account("bob", tiny), account("carol", missing),
                                             account("dave", "")}));
    settings.set("VTRL_forumsCloudAccount", list({account("erin", good)}));
    ASSERT_TRUE(ZBLoaderSupport::writeRecord(ZBIconLoader::accountPicturePath(forumURL, "dave"), forumURL + "dave",
                                             loadertest::png(40, 40)));
    start();
    openMe();
    ZBAccountsViewController& m = *me();
    ASSERT_EQ(m.sections(), (std::vector<Section>{Section::Local, Section::Cloud}));
    // The picture of each row, as the view tree shows it.
    auto pictureOf = [&](int section, int row) -> std::string {
        auto cell = m.tableForView(0)->cellForRowAtIndexPath(ui::IndexPath{section, row});
        if (!cell) return "no row";
        for (const auto& v : cell->contentView().subviews())
            if (auto* avatar = dynamic_cast<shell::AvatarView*>(v.get())) {
                const std::string d = avatar->describe();
                return d.substr(d.find("avatar="));
            }
        return "no picture";
    };
    struct Row {
        int section, row;
        const char* shown;
    } rows[] = {
        {0, 0, "avatar=60x60"},        // alice: downloaded
        {0, 1, "avatar=placeholder"},  // bob: too small
        {0, 2, "avatar=placeholder"},  // carol: not found
        {0, 3, "avatar=40x40"},        // dave: the kept account picture
        {1, 0, "avatar=60x60"},        // erin (Cloud): the same address, kept once
    };
    ASSERT_TRUE(waitUntil([&] {
        return pictures.requests("/files/tiny.png").size() == 1 && pictures.requests("/files/missing.png").size() == 1 &&
               pictureOf(0, 0) == "avatar=60x60" && pictureOf(1, 0) == "avatar=60x60";
    })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    for (const Row& r : rows) EXPECT_EQ(pictureOf(r.section, r.row), r.shown) << r.section << "/" << r.row;
    const std::string tree = dump();
    EXPECT_NE(tree.find("avatar=40x40"), std::string::npos) << tree;
    EXPECT_NE(tree.find("avatar=60x60"), std::string::npos) << tree;
    EXPECT_EQ(pictures.requests("/files/good.png").size(), 1u);
    EXPECT_EQ(ZBCacheManager::sharedInstance()
                  .LoadForumConfigStringForumURL("connection_forumCurrentAccount", forumURL)
                  .stringValue(),
              "");

    // Shown again (another tab, then back): the rows are built anew and the
    // pictures come from the cache store, nothing is asked again but the
    // pictures that were not kept.
    tap("Network");
    tap("Me");
    ASSERT_TRUE(waitUntil([&] { return m.view()->window() != nullptr; })) << dump();
    screen->runTurn();
    EXPECT_EQ(pictureOf(0, 0), "avatar=60x60");
    ASSERT_TRUE(waitUntil([&] { return pictures.requests("/files/tiny.png").size() == 2; }));
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    for (const Row& r : rows) EXPECT_EQ(pictureOf(r.section, r.row), r.shown) << "again " << r.section << "/" << r.row;
    EXPECT_EQ(pictures.requests("/files/good.png").size(), 1u);
}

// The install's identifier is stored each time the screen appears: the
// random one kept in the data folder, the same on every appearance.
TEST_F(AccountsScreensTest, TheInstallsIdentifierIsStoredWhenTheScreenAppears) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.remove("udid");
    start();
    openMe();
    screen->runTurn();
    const std::string udid = settings.stringForKey("udid");
    EXPECT_EQ(udid, DirectoryConfig::deviceIdentifier());
    EXPECT_EQ(udid.size(), 36u) << udid;
    settings.set("udid", "stale");
    tap("Network");
    tap("Me");
    screen->runTurn();
    EXPECT_EQ(settings.stringForKey("udid"), udid);
}

// ---- forum search ----

TEST_F(AccountsScreensTest, SavedSearchesAreKeptAndSearched) {
    core::Settings::shared().set("VTRL_savedForumSearches", list({"Music", "bikes", "cars"}));
    start();
    tap("Search");
    ASSERT_TRUE(waitUntil([this] { return search() && search()->isViewLoaded(); }));
    ZBSearchForumController& s = *search();
    EXPECT_TRUE(shows("Swipe to Remove Searches")) << dump();
    EXPECT_TRUE(shows("bikes"));

    // Cars over cars in third place: one entry, in third place.
    searchFor(s, "Cars");
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 2; }));
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_savedForumSearches").size(), 3u);
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_savedForumSearches")[2].stringValue(), "Cars");
    auto* results = dynamic_cast<ZBEntranceController*>(tabNav(1)->topViewController());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->searchStr(), "Cars");
    EXPECT_EQ(results->title(), "Search: Cars");
    ASSERT_TRUE(waitUntil([&] { return results->isLoaded() && !results->isLoading(); }));
    goBack();
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 1; })) << dump();

    // One letter between blanks is refused with the alert; nothing is saved.
    searchFor(s, " a ");
    ASSERT_TRUE(waitUntil([this] { return shows("Please enter at least 2 characters to search."); })) << dump();
    tap("OK");
    EXPECT_EQ(tabNav(1)->viewControllers().size(), 1u);
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_savedForumSearches").size(), 3u);

    // Two letters between blanks are saved first and searched as typed.
    searchFor(s, " ab ");
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 2; }));
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_savedForumSearches")[0].stringValue(), " ab ");
    results = dynamic_cast<ZBEntranceController*>(tabNav(1)->topViewController());
    ASSERT_TRUE(waitUntil([&] { return results && results->isLoaded() && !results->isLoading(); }));
    EXPECT_EQ(directoryRequests("/search.php?app_id=2&app_key=demo&search=%20ab%20"), 1);
}

TEST_F(AccountsScreensTest, SuggestionsAndSwipingTheLastSearchAway) {
    core::Settings::shared().set("VTRL_savedForumSearches", list({"Cars", "Music", "cards"}));
    start();
    tap("Search");
    ASSERT_TRUE(waitUntil([this] { return search() && search()->isViewLoaded(); }));
    ZBSearchForumController& s = *search();
    ASSERT_TRUE(shelltest::typeAfresh(*screen, s.searchBar()->searchField(), "CA"));
    EXPECT_EQ(s.suggestions(), (std::vector<std::string>{"Search \"CA\"", "Cars", "cards"}));
    EXPECT_TRUE(shows("Search \"CA\"")) << dump();
    // The first row searches the typed text even though saved ones match.
    ASSERT_TRUE(shelltest::tapRow(*screen, *s.suggestionsTable(), {0, 0})) << dump();
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 2; }));
    EXPECT_EQ(dynamic_cast<ZBEntranceController*>(tabNav(1)->topViewController())->searchStr(), "CA");
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_savedForumSearches").size(), 4u);
    ASSERT_TRUE(core::waitForIdle(15));
    goBack();
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 1; })) << dump();

    // A saved search opened from its row keeps its place.
    ASSERT_TRUE(shelltest::tapRow(*screen, *s.savedSearchesTable(), {0, 3})) << dump();
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 2; }));
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_savedForumSearches")[3].stringValue(), "cards");
    ASSERT_TRUE(core::waitForIdle(15));
    goBack();
    ASSERT_TRUE(waitUntil([this] { return tabNav(1)->viewControllers().size() == 1; })) << dump();

    ui::TableView& table = *s.savedSearchesTable();
    for (size_t left = s.savedSearches().size(); left > 0; --left) {
        swipeAndTap(table, {0, 0}, "Delete");
        ASSERT_EQ(s.savedSearches().size(), left - 1) << dump();
    }
    screen->runTurn();
    EXPECT_TRUE(core::Settings::shared().arrayForKey("VTRL_savedForumSearches").empty());
    EXPECT_TRUE(shows("Please enter at least 2 characters to search.")) << dump();
    EXPECT_FALSE(shows("Swipe to Remove Searches"));
}

// ---- accounts view ----

TEST_F(AccountsScreensTest, SectionsFollowTheSettingsAndTheDailyRuleWaitsForTheSecondVisit) {
    core::Settings& settings = core::Settings::shared();
    core::Value ann = demo("ann");
    ann.set("MultiAccountUserID", "2");
    settings.set("VTRL_accountsArray", list({ann, core::Value{{"id", 2}, {"name", "C++ Corner"},
                                                               {"url", "cpp.example.net/forum"}, {"MultiAccount", "bob"}}}));
    settings.set("VTRL_forumsCloudAccount",
                 list({core::Value{{"id", 5}, {"name", "Green Fingers"}, {"url", "http://garden.example.com/board/"},
                                   {"MultiAccount", "rose"}}}));
    settings.set("VTRL_forumsArray", list({core::Value{{"id", 6}, {"name", "Lens & Light"},
                                                         {"url", "http://photo.example.com/"}}}));
    settings.set("createZubrikViewIsShowed", true);
    start();
    openMe();
    ZBAccountsViewController& m = *me();
    EXPECT_EQ(m.currentView(), ZBAccountsViewController::AccountsView);
    EXPECT_EQ(m.sections(), (std::vector<Section>{Section::Local, Section::Cloud, Section::Visited}));
    for (const char* text : {"Local", "Cloud", "Previously Visited", "ann", "bob", "rose", "Lens & Light"})
        EXPECT_TRUE(shows(text)) << text << "\n" << dump();

    // The first appearance after installation refreshes nothing.
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/get_forums.php"), 0);
    EXPECT_TRUE(settings.exists("VTRL_firstTimeComeToAppKey"));

    // The cloud accounts switched off elsewhere; the second appearance
    // shows the sections without them, and the daily refresh is due at once.
    settings.set("enableCloudAccount", false);
    comeBackToMe();
    ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(0) && directoryRequests("/get_forums.php") > 0; }));
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(m.sections(), (std::vector<Section>{Section::Local, Section::Visited}));
    EXPECT_FALSE(shows("rose")) << dump();
    EXPECT_TRUE(shows("Previously Visited")) << dump();
    const int asked = directoryRequests("/get_forums.php");
    EXPECT_GT(settings.doubleForKey("VTRL_accountRefreshTime"), 0);
    // The refresh kept the user names and dropped the user ids.
    const core::Value accounts = settings.arrayForKey("VTRL_accountsArray");
    EXPECT_EQ(field(accounts, "MultiAccount"), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_FALSE(accounts[0].has("MultiAccountUserID"));
    EXPECT_EQ(accounts[1]["url"].stringValue(), "cpp.example.net/forum");

    // The visited forums switched off too: the third appearance shows the
    // saved accounts alone, without a header, and the same day it
    // refreshes nothing.
    settings.set("enablePreviouslyVisited", false);
    comeBackToMe();
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_FALSE(shows("Local")) << dump();
    EXPECT_TRUE(shows("ann"));
    EXPECT_EQ(directoryRequests("/get_forums.php"), asked);
    settings.set("enableCloudAccount", true);
    settings.set("enablePreviouslyVisited", true);
}

TEST_F(AccountsScreensTest, EachViewHasItsOwnLoadingFlag) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("enablePreviouslyVisited", false);
    settings.set("VTRL_accountsArray", list({demo("demo")}));
    // The daily refreshes of the accounts and the recommendations are due.
    settings.set("VTRL_accountRefreshTime", 0.0);
    settings.set("VTRL_recommendRefreshTime", 0.0);
    start();
    directoryControl({{"action", "queue"}, {"path", "/get_forums.php"}, {"hold", "accounts"}, {"times", 0}});
    directoryControl({{"action", "queue"}, {"path", "/get_recommended.php"}, {"hold", "recommend"}});
    // Shown, the accounts view refreshes (held).
    openMe();
    ZBAccountsViewController& m = *me();
    ASSERT_TRUE(waitUntil([this] { return directoryRequests("/get_forums.php") == 1; }));
    EXPECT_TRUE(m.isRefreshing(0));
    // The recommended view, shown when the tab comes back, refreshes beside
    // it and ends on its own.
    tapSegment(1);
    comeBackToMe();
    ASSERT_EQ(m.currentView(), ZBAccountsViewController::RecommendedView);
    ASSERT_TRUE(waitUntil([this] { return directoryRequests("/get_recommended.php") == 1; }));
    EXPECT_TRUE(m.isRefreshing(1));
    EXPECT_TRUE(m.isRefreshing(0));
    directoryControl({{"action", "release"}, {"gate", "recommend"}});
    ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(1); }));
    EXPECT_TRUE(m.isRefreshing(0));
    EXPECT_FALSE(settings.arrayForKey("VTRL_forumsRecommendArray").empty());
    screen->runTurn();
    EXPECT_FALSE(shows("We don't know you enough just yet.")) << dump();
    // The settings ask for the accounts afresh while their refresh runs:
    // back on the accounts view, that one is ignored.
    settings.set("VTRL_accountForceRefresh", true);
    tapSegment(0);
    EXPECT_TRUE(m.isRefreshing(0));
    EXPECT_FALSE(shows("Updating information...")) << dump();
    directoryControl({{"action", "release"}, {"gate", "accounts"}});
    ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(0); }));
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/get_forums.php"), 1);
    EXPECT_EQ(settings.arrayForKey("VTRL_accountsArray")[0]["MultiAccount"].stringValue(), "demo");
}

// Pulled down past 60 points the accounts view refreshes at once, daily
// refresh or not: the directory's records replace the stale names of the
// saved accounts and of the visited forums on screen, user names kept. A
// shorter pull refreshes nothing.
TEST_F(AccountsScreensTest, PullingTheAccountsViewDownReloadsIt) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRL_accountsArray",
                 list({core::Value{{"id", "1"}, {"name", "Old Demo Name"}, {"url", forumURL}, {"MultiAccount", "demo"}},
                       core::Value{{"id", 2}, {"name", "Old Cpp Name"}, {"url", "cpp.example.net/forum"},
                                   {"MultiAccount", "bob"}}}));
    settings.set("VTRL_forumsArray", list({core::Value{{"id", 6}, {"name", "Old Lens Name"},
                                                         {"url", "http://photo.example.com/"}}}));
    start();
    openMe();
    ZBAccountsViewController& m = *me();
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    auto pull = [&](double by) {
        shell::ScriptPlayer player(*screen, dir.path());
        auto steps = json::parse(nlohmann::json::array({{{"drag", {{160, 150}, {160, 150 + by / 2}, {160, 150 + by}}},
                                                         {"duration", 0.4}}})
                                     .dump());
        ASSERT_TRUE(steps.ok());
        ASSERT_TRUE(player.play(*steps).ok());
    };
    const std::vector<std::string> stale{"\"Old Demo Name\"", "\"Old Cpp Name\"", "\"Old Lens Name\""};
    const std::vector<std::string> fresh{"\"Zubrik Demo Forum\"", "\"C++ Corner\"", "\"Lens & Light\""};
    auto showsAll = [&](const std::vector<std::string>& texts) {
        const std::string tree = dump();
        return std::all_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return tree.find(t) != std::string::npos; });
    };
    EXPECT_TRUE(showsAll(stale)) << dump();

    pull(50);
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(directoryRequests("/get_forums.php"), 0);
    EXPECT_TRUE(showsAll(stale)) << dump();

    pull(200);
    ASSERT_TRUE(waitUntil([&] { return directoryRequests("/get_forums.php") == 2 && !m.isRefreshing(0); })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    ASSERT_TRUE(waitUntil([&] { return showsAll(fresh); })) << dump();
    const std::string after = dump();
    // (The hidden history view's table is reloaded when it is shown.)
    for (const std::string& t : stale) EXPECT_FALSE(shows(t.substr(1, t.size() - 2))) << t << "\n" << after;
    for (const char* name : {"\"demo\"", "\"bob\""}) EXPECT_NE(after.find(name), std::string::npos) << name;
    EXPECT_FALSE(shows("Updating information..."));
    EXPECT_EQ(field(settings.arrayForKey("VTRL_accountsArray"), "name"),
              (std::vector<std::string>{"Zubrik Demo Forum", "C++ Corner"}));
}

TEST_F(AccountsScreensTest, AForumOffersLoginAsWithItsAccountsAndEntersAsAGuest) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRL_accountsArray", list({demo("ann"), demo("Guest")}));
    settings.set("VTRL_forumsArray", list({demo()}));
    start();
    openMe();
    ZBAccountsViewController& m = *me();
    ASSERT_EQ(m.sections(), (std::vector<Section>{Section::Local, Section::Visited}));
    select(0, 1, 0);
    screen->runTurn();
    EXPECT_EQ(m.loginAsNames(), (std::vector<std::string>{"ann", "Guest"}));
    EXPECT_TRUE(shows("Login As")) << dump();
    // The last button is the guest entry: an account named "Guest" is the
    // one before it.
    ui::ActionSheet* sheet = nullptr;
    for (const auto& v : screen->window().subviews())
        if (auto* shown = dynamic_cast<ui::ActionSheet*>(v.get()); shown && shown->tag() == directory::kLoginAsSheetTag)
            sheet = shown;
    ASSERT_NE(sheet, nullptr) << dump();
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    ASSERT_EQ(sheet->buttonTitleAtIndex(2), "Guest");
    ASSERT_EQ(sheet->buttonTitleAtIndex(3), "Guest");
    ASSERT_NE(sheet->buttonViewAtIndex(3), nullptr);
    shelltest::tapView(*screen, *sheet->buttonViewAtIndex(3));
    ASSERT_TRUE(waitUntil([this] { return tabNav(2)->viewControllers().size() == 2 && !me()->isEntering(); }))
        << dump();
    EXPECT_TRUE(dumps("screen=ZBGuestViewController")) << dump();
    EXPECT_EQ(ShellState::currentForumURL(), forumURL);
    EXPECT_EQ(ZBCacheManager::sharedInstance()
                  .LoadForumConfigStringForumURL("connection_forumCurrentAccount", forumURL)
                  .stringValue(),
              "");
}

// The "Login As" choice is for the row's forum: when the shell has made
// another forum current while the sheet was open, the account chosen is
// still set for the row's forum, and that forum is entered.
TEST_F(AccountsScreensTest, LoginAsEntersTheRowsForumWhenAnotherWasMadeCurrentMeanwhile) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRL_accountsArray", list({demo("ann"), demo("Guest")}));
    settings.set("VTRL_forumsArray", list({demo()}));
    start();
    openMe();
    select(0, 1, 0);
    screen->runTurn();
    ASSERT_TRUE(shows("Login As")) << dump();
    // Another forum becomes current as the entrance makes one current.
    const std::optional<std::string> other = ZBEntranceController::prepareForumEntry(
        core::Value{{"id", "2"}, {"name", "Other Forum"}, {"url", "http://127.0.0.1:9/other/"}}, false);
    ASSERT_TRUE(other);
    ASSERT_NE(*other, forumURL);
    ASSERT_EQ(ShellState::currentForumURL(), *other);
    tap("ann");
    ASSERT_TRUE(waitUntil([this] { return tabNav(2)->viewControllers().size() == 2 && !me()->isEntering(); }))
        << dump();
    EXPECT_EQ(ShellState::currentForumURL(), forumURL);
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    EXPECT_EQ(cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", forumURL).stringValue(), "ann");
    EXPECT_EQ(cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", *other).stringValue(), "");
    // The account without a stored password opens the demo forum's guest screen.
    EXPECT_TRUE(dumps("screen=ZBGuestViewController")) << dump();
}

TEST_F(AccountsScreensTest, LoginAsShowsTheFirstFiveOfSevenAccounts) {
    quiet();
    std::vector<core::Value> seven;
    for (int i = 1; i <= 7; ++i) seven.push_back(demo("user" + std::to_string(i)));
    core::Settings::shared().set("VTRL_accountsArray", core::Value(seven));
    core::Settings::shared().set("VTRL_forumsRecommendArray", list({demo()}));
    start();
    openMe();
    ZBAccountsViewController& m = *me();
    tapSegment(1);
    ASSERT_EQ(m.currentView(), ZBAccountsViewController::RecommendedView);
    select(1, 0, 0);
    screen->runTurn();
    EXPECT_EQ(m.loginAsNames().size(), 7u);
    EXPECT_TRUE(shows("user5")) << dump();
    EXPECT_FALSE(shows("user6"));
    tap("Cancel");
    screen->runTurn();
    EXPECT_FALSE(m.isEntering());
    EXPECT_FALSE(shows("Login As"));
}

TEST_F(AccountsScreensTest, AnAccountRowEntersAsThatAccountOnce) {
    openMeWithTheDemoAccount();
    select(0, 0, 0);
    select(0, 0, 0);  // a second tap while the entry runs is ignored
    EXPECT_TRUE(me()->isEntering());
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<shell::ZBTabBarController*>(tabNav(2)->topViewController()); }))
        << dump();
    ASSERT_TRUE(waitUntil([this] { return !me()->isEntering(); }));
    ASSERT_TRUE(core::waitForIdle(15));
    const auto methods = forumMethods();
    std::string called;
    for (const auto& method : methods) called += method + " ";
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "login"), 1) << called;
    // The account's visit is in the history, user name included.
    const core::Value history = core::Settings::shared().arrayForKey("VTRL_forumsArray");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["MultiAccount"].stringValue(), "demo");
}

TEST_F(AccountsScreensTest, DeletingAnAccountTurnsItsPushesOffBeforeItsCredentialsGo) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("plugin_forumsPushNotification:" + forumURL, true);
    settings.set("VTRL_accountsArray",
                 list({demo("demo"), core::Value{{"id", 2}, {"name", "C++ Corner"}, {"url", "cpp.example.net/forum"},
                                                 {"MultiAccount", "bob"}}}));
    start();
    storeLogin("demo", "demo");
    openMe();
    ZBAccountsViewController& m = *me();

    deleteInEditing({0, 0});
    ASSERT_TRUE(core::waitForIdle(15));
    // The push-off reached the forum with the account's stored name, and
    // only then were the credentials removed.
    const auto pushes = forumParams("update_push_status");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0], R"([{"all":"0"},{"base64":"demo"},{"base64":"demo"}])");
    const std::string key = PasswordKeeper::credentialKey(forumURL, "demo");
    EXPECT_FALSE(PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::passwordFieldKey(key)).has_value());
    EXPECT_FALSE(PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::nameFieldKey(key)).has_value());
    EXPECT_TRUE(settings.boolForKey("VTRL_hasAddedNewAccount"));
    EXPECT_EQ(field(settings.arrayForKey("VTRL_accountsArray"), "MultiAccount"), (std::vector<std::string>{"bob"}));

    EXPECT_TRUE(shows("bob")) << dump();

    // Deleting the last account takes the section and its header away.
    deleteInEditing({0, 0});
    screen->runTurn();
    EXPECT_TRUE(m.sections().empty());
    EXPECT_TRUE(shows("No Account")) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
}

// In editing mode an account's grip moves it within its section, and the
// new order is kept; dropped in another section it snaps back.
TEST_F(AccountsScreensTest, EditingMovesAnAccountWithinItsSectionOnly) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRL_accountsArray",
                 list({demo("demo"), core::Value{{"id", 2}, {"name", "C++ Corner"}, {"url", "cpp.example.net/forum"},
                                                 {"MultiAccount", "bob"}}}));
    settings.set("VTRL_forumsArray", list({core::Value{{"id", 6}, {"name", "Lens & Light"},
                                                         {"url", "http://photo.example.com/"}}}));
    start();
    openMe();
    ui::TableView& table = *me()->tableForView(0);
    dragSideways(140);
    ASSERT_TRUE(table.isEditing()) << dump();
    // The grip of a row, dragged `dy` points down (up when negative).
    auto dragGrip = [&](const ui::IndexPath& row, double dy) {
        auto cell = table.cellForRowAtIndexPath(row);
        ASSERT_TRUE(cell && cell->reorderControl()) << dump();
        const ui::Rect grip = cell->reorderControl()->convertRectTo(cell->reorderControl()->bounds(), nullptr);
        const double x = grip.midX(), y = grip.midY();
        ASSERT_TRUE(shelltest::playSteps(
            *screen, core::format(R"([{"drag": [[%g, %g], [%g, %g], [%g, %g], [%g, %g]], "duration": 1.0}])",
                                  {x, y, x, y + dy / 3, x, y + 2 * dy / 3, x, y + dy})));
        screen->advance(0.3);
    };
    // The names the rows show, top to bottom.
    auto shownOrder = [&] {
        std::vector<std::pair<double, std::string>> at;
        for (int section = 0; section < table.numberOfSections(); ++section)
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
                auto cell = table.cellForRowAtIndexPath({section, row});
                if (!cell) continue;
                const std::string shown = ui::dumpViewTree(*cell);
                for (const char* name : {"\"demo\"", "\"bob\"", "\"Lens & Light\""})
                    if (shown.find(name) != std::string::npos) at.emplace_back(cell->frame().y(), name);
            }
        std::sort(at.begin(), at.end());
        std::string order;
        for (const auto& [y, name] : at) order += name + " ";
        return order;
    };
    ASSERT_EQ(shownOrder(), "\"demo\" \"bob\" \"Lens & Light\" ") << dump();

    // bob over demo.
    dragGrip({0, 1}, -directory::kAccountRowHeight - 10);
    EXPECT_EQ(field(settings.arrayForKey("VTRL_accountsArray"), "MultiAccount"),
              (std::vector<std::string>{"bob", "demo"}));
    EXPECT_EQ(shownOrder(), "\"bob\" \"demo\" \"Lens & Light\" ") << dump();

    // demo down past the visited forum: it snaps back, nothing changes.
    dragGrip({0, 1}, 2 * directory::kAccountRowHeight);
    EXPECT_EQ(field(settings.arrayForKey("VTRL_accountsArray"), "MultiAccount"),
              (std::vector<std::string>{"bob", "demo"}));
    EXPECT_EQ(field(settings.arrayForKey("VTRL_forumsArray"), "name"), (std::vector<std::string>{"Lens & Light"}));
    EXPECT_EQ(shownOrder(), "\"bob\" \"demo\" \"Lens & Light\" ") << dump();
}

// A saved account that logged in has session cookies in the cookie store,
// sent with its next calls over the forum's socket; deleting the account
// takes them (and the forum's guest cookies) away, while another account of
// the same forum keeps its own.
TEST_F(AccountsScreensTest, DeletingAnAccountTakesItsStoredCookiesAway) {
    useWireForum();
    // The forum opens on its Latest tab, whose Menu button leaves it.
    latest::registerScreens();
    openMeWithTheDemoAccount();
    select(0, 0, 0);
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<shell::ZBTabBarController*>(tabNav(2)->topViewController()); }))
        << dump();
    ASSERT_TRUE(waitUntil([this] { return !me()->isEntering(); }));
    ASSERT_TRUE(core::waitForIdle(15));
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const core::Value session = cache.LoadForumCookieAccount(forumURL, "demo");
    ASSERT_TRUE(session.isArray() && !session.empty()) << session.description();
    const std::string token = session[0]["value"].stringValue();
    ASSERT_FALSE(token.empty());
    const auto sent = wireForumCookies();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                            [&](const std::string& cookie) { return cookie.find(token) != std::string::npos; }))
        << session.description();
    const core::Value guest{core::Value{{"name", "zbsid"}, {"value", "guest-session-cookie"}}};
    const core::Value other{core::Value{{"name", "zbsid"}, {"value", "ann-session-cookie"}}};
    ASSERT_TRUE(cache.SaveForumCookieForumURLAccount(core::Value(std::vector<core::Value>{guest}), forumURL, ""));
    ASSERT_TRUE(cache.SaveForumCookieForumURLAccount(core::Value(std::vector<core::Value>{other}), forumURL, "ann"));
    // The forum's cookie files (sealed: the token is in none of them).
    auto cookieFiles = [this] {
        std::set<std::string> files;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(ZBCacheManager::OwnerDirectory(kZBCacheFolderCookie, forumURL), ec))
            files.insert(entry.path().filename().string());
        return files;
    };
    auto fileOf = [](const char* account) {
        return core::stringHashSigned(std::string("VTR_CACHE_FORUM_COOKIE:") + account);
    };
    ASSERT_EQ(cookieFiles(), (std::set<std::string>{fileOf("demo"), fileOf("guest"), fileOf("ann")}));
    auto cachedBytes = [] { return testsupport::readFilesUnder({core::Paths::cache()}); };
    ASSERT_EQ(cachedBytes().find(token), std::string::npos);

    leaveForum();
    deleteInEditing({0, 0});
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(dump().find("\"demo\""), std::string::npos) << dump();
    EXPECT_TRUE(cache.LoadForumCookieAccount(forumURL, "demo").empty());
    EXPECT_TRUE(cache.LoadForumCookieAccount(forumURL, "").empty());
    EXPECT_EQ(cache.LoadForumCookieAccount(forumURL, "ann").size(), 1u);
    EXPECT_EQ(cookieFiles(), (std::set<std::string>{fileOf("ann")}));
    const std::string left = cachedBytes();
    EXPECT_EQ(left.find(token), std::string::npos);
    EXPECT_EQ(left.find("ann-session-cookie"), std::string::npos);
}

TEST_F(AccountsScreensTest, DeletingForumsUnlinksOnlyFromTheAccountsViewAndIgnoresRecommendations) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("Zubrik ID Is Login", true);
    const core::Value cpp{{"id", 2}, {"name", "C++ Corner"}, {"url", "cpp.example.net/forum"}};
    settings.set("VTRL_accountsArray", list({demo("demo")}));
    settings.set("VTRL_forumsArray", list({demo(), cpp}));
    settings.set("VTRL_forumsRecommendArray", list({core::Value{{"id", 6}, {"name", "Lens & Light"}}}));
    settings.set("VTRL_forumsCloudAccount",
                 list({core::Value{{"id", 1}, {"url", forumURL}, {"MultiAccount", "Rose"}, {"name", "Zubrik Demo Forum"}}}));
    settings.set("VTRL_forumConfig:" + forumURL, "kept until deleted");
    start({}, true);
    storeIdentity();
    openMe();
    ZBAccountsViewController& m = *me();
    ASSERT_EQ(m.sections(), (std::vector<Section>{Section::Local, Section::Cloud, Section::Visited}));

    // The shell saved the cloud account after a login: it leaves "Cloud".
    settings.set("VTRL_hasAddedNewAccount", true);
    core::NotificationCenter::shared().post(core::Notification{
        "delete_account_from_cloud_list", nullptr, {}, core::Value{{"url", forumURL}, {"MultiAccount", "rose"}}});
    ASSERT_TRUE(waitUntil([&] { return settings.arrayForKey("VTRL_forumsCloudAccount").empty(); }));
    settings.set("VTRL_hasAddedNewAccount", false);
    screen->runTurn();
    ASSERT_EQ(m.sections(), (std::vector<Section>{Section::Local, Section::Visited}));
    EXPECT_FALSE(shows("Rose")) << dump();
    EXPECT_FALSE(shows("Cloud")) << dump();

    // "Previously Visited" in the accounts view: the forum's keys go and the
    // identity forgets the forum (its id alone).
    deleteInEditing({1, 0});
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_FALSE(settings.exists("VTRL_forumConfig:" + forumURL));
    EXPECT_EQ(directoryRequests("/au_delete_account.php?app_id=2&app_key=demo&au_id=1001&token=demo-token&fid=1"), 1);
    EXPECT_EQ(directoryRequests("/au_delete_account.php?app_id=2&app_key=demo&au_id=1001&token=demo-token&fid=1&"), 0);
    EXPECT_EQ(field(settings.arrayForKey("VTRL_forumsArray"), "name"), (std::vector<std::string>{"C++ Corner"}));
    EXPECT_TRUE(shows("C++ Corner")) << dump();
    dragSideways(140);  // editing ends
    ASSERT_FALSE(m.tableForView(0)->isEditing()) << dump();

    // A recommendation is ignored: kept out of later recommendations.
    tapSegment(1);
    ASSERT_TRUE(core::waitForIdle(15));
    ui::TableView& recommended = *m.tableForView(1);
    swipeAndTap(recommended, {0, 0}, "Ignore");
    screen->runTurn();
    EXPECT_EQ(field(settings.arrayForKey("VTRL_forumsIgnoreListArray"), "name"),
              (std::vector<std::string>{"Lens & Light"}));
    EXPECT_TRUE(settings.arrayForKey("VTRL_forumsRecommendArray").empty());
    EXPECT_TRUE(shows("We don't know you enough just yet.")) << dump();
    // The settings ask for fresh recommendations: the view shown when the
    // tab comes back refreshes.
    settings.set("VTRL_recommendForceRefresh", true);
    comeBackToMe();
    ASSERT_EQ(m.currentView(), ZBAccountsViewController::RecommendedView);
    ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(1); }));
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/get_recommended.php?app_id=2&app_key=demo&id=1&ignore_id=6"), 1);
}

// Without saved accounts the tab opens on the visited forums; a forum
// swiped away there loses its keys, and the identity is not told.
TEST_F(AccountsScreensTest, AForumDeletedInTheHistoryViewStaysWithTheIdentity) {
    quiet();
    core::Settings& settings = core::Settings::shared();
    settings.set("Zubrik ID Is Login", true);
    settings.set("VTRL_forumsArray", list({demo()}));
    settings.set("VTRL_forumConfig:" + forumURL, "kept until deleted");
    start({}, true);
    storeIdentity();
    openMe();
    ZBAccountsViewController& m = *me();
    ASSERT_EQ(m.currentView(), ZBAccountsViewController::HistoryView);
    EXPECT_TRUE(shows("Zubrik Demo Forum")) << dump();
    swipeAndTap(*m.tableForView(2), {0, 0}, "Delete");
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(directoryRequests("/au_delete_account.php"), 0);
    EXPECT_TRUE(settings.arrayForKey("VTRL_forumsArray").empty());
    EXPECT_FALSE(settings.exists("VTRL_forumConfig:" + forumURL));
    EXPECT_TRUE(shows("History is added automatically after you have visited a forum. To get started, lookup a forum from "
                      "the network.")) << dump();
}

TEST_F(AccountsScreensTest, ASidewaysSwipeOfMoreThanTenPointsTogglesEditing) {
    quiet();
    core::Settings::shared().set("VTRL_accountsArray", list({demo("ann")}));
    start();
    openMe();
    ZBAccountsViewController& m = *me();
    ui::TableView& table = *m.tableForView(0);
    // Ten points are not enough; thirty are, either way.
    dragSideways(10);
    EXPECT_FALSE(table.isEditing()) << dump();
    dragSideways(30);
    EXPECT_TRUE(table.isEditing()) << dump();
    dragSideways(-30);
    EXPECT_FALSE(table.isEditing()) << dump();
    // A fast flick to the right is not taken for the swipe; to the left it is.
    dragSideways(140, 0.05);
    EXPECT_FALSE(table.isEditing()) << dump();
    dragSideways(-140, 0.05);
    EXPECT_TRUE(table.isEditing()) << dump();
    dragSideways(-140, 0.05);
    EXPECT_FALSE(table.isEditing()) << dump();

    // A finger dragged sideways over the rows.
    shell::ScriptPlayer player(*screen, dir.path());
    auto steps = json::parse(R"([{"drag": [[60, 120], [200, 124]], "duration": 0.5}])");
    ASSERT_TRUE(steps.ok());
    ASSERT_TRUE(player.play(*steps).ok());
    EXPECT_TRUE(table.isEditing()) << dump();
}

// ---- the identity card's close, the link, landscape ----

// The card's close button: the card shrinks to nothing over half a second
// while the accounts table moves up to take the whole height; only then is
// the card discarded, its key written through to the settings file, and the
// empty accounts view says "No Account". A second tap meanwhile does nothing.
TEST_F(AccountsScreensTest, TheClosedCardShrinksAwayThenIsDiscardedForGood) {
    core::Settings& settings = core::Settings::shared();
    startWithCard({});
    openMe();
    ZBAccountsViewController& m = *me();
    // Without accounts the tab opens on the visited forums; the Accounts
    // segment shows the card.
    ASSERT_EQ(m.currentView(), ZBAccountsViewController::HistoryView);
    tapSegment(0);
    screen->runTurn();
    ASSERT_NE(m.idView(), nullptr);
    ui::TableView& table = *m.tableForView(0);
    EXPECT_EQ(frameOf(dumpLineOf(*m.idView())), "(0,0,320,160)") << dump();
    EXPECT_EQ(frameOf(dumpLineOf(table)), "(0,160,320,207)") << dump();
    // While the card shows, the empty view keeps quiet.
    EXPECT_FALSE(shows("No Account")) << dump();

    // A finger on the close button (no settling time after it).
    ui::Button& close = m.idView()->closeIDViewButton();
    const ui::Rect onScreen = close.convertRectTo(close.bounds(), &screen->window());
    screen->tap(gfx::Point(onScreen.midX(), onScreen.midY()));
    ASSERT_TRUE(m.isIDViewLeaving()) << dump();
    std::weak_ptr<directory::ZBIDView> card = std::static_pointer_cast<directory::ZBIDView>(m.idView()->shared_from_this());
    screen->advance(kHalfShrink);
    // Halfway: the card is still there and partly shrunk, the table on its way up.
    ASSERT_FALSE(card.expired());
    const ui::Rect cardShown = card.lock()->presentationFrame();
    EXPECT_GT(cardShown.height(), 0);
    EXPECT_LT(cardShown.height(), 160);
    EXPECT_GT(table.presentationFrame().y(), 0);
    EXPECT_LT(table.presentationFrame().y(), 160);
    EXPECT_NE(dump().find("ZBIDView"), std::string::npos);
    EXPECT_FALSE(settings.boolForKey("createZubrikViewIsShowed"));
    // A second tap where the button was: the same shrink goes on.
    screen->tap(gfx::Point(onScreen.midX(), onScreen.midY()));
    screen->runTurn();
    ASSERT_FALSE(card.expired());
    EXPECT_TRUE(m.isIDViewLeaving());

    ASSERT_TRUE(waitUntil([&] { return m.idView() == nullptr; })) << dump();
    EXPECT_TRUE(card.expired());
    EXPECT_FALSE(m.isIDViewLeaving());
    EXPECT_EQ(dump().find("ZBIDView"), std::string::npos) << dump();
    // The whole height between the bars: the screen's own view.
    EXPECT_EQ(frameOf(dumpLineOf(table)), "(0,0,320,367)") << dump();
    EXPECT_EQ(table.frame().size.height, m.view()->bounds().height());
    EXPECT_TRUE(settings.boolForKey("createZubrikViewIsShowed"));
    std::ifstream file(settings.filePath());
    std::stringstream stored;
    stored << file.rdbuf();
    const std::string text = stored.str();
    const std::string keyTag = "<key>createZubrikViewIsShowed</key>";
    const size_t key = text.find(keyTag);
    ASSERT_NE(key, std::string::npos) << text;
    // The value after the key is true.
    EXPECT_EQ(text.find('<', key + keyTag.size()), text.find("<true/>", key)) << text;
    EXPECT_TRUE(shows("No Account")) << dump();
}

// A screen closed while its card shrinks: the animation's end finds no
// screen and runs nothing (nothing stored, nothing touched after release).
TEST_F(AccountsScreensTest, AScreenClosedWhileItsCardShrinksRunsNothingMore) {
    core::Settings& settings = core::Settings::shared();
    startWithCard({demo("ann")});
    ui::NavigationController& nav = *tabNav(0);
    auto accounts = std::make_shared<ZBAccountsViewController>();
    std::weak_ptr<ZBAccountsViewController> weak = accounts;
    nav.pushViewController(accounts, false);
    screen->runTurn();
    ASSERT_NE(accounts->idView(), nullptr);
    ASSERT_FALSE(accounts->idView()->isHidden()) << dump();
    shelltest::tapView(*screen, accounts->idView()->closeIDViewButton());
    screen->advance(kHalfShrink);
    ASSERT_TRUE(accounts->isIDViewLeaving());
    accounts.reset();
    nav.popViewController(false);
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << dump();
    screen->advance(1);
    screen->runTurn();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_FALSE(settings.boolForKey("createZubrikViewIsShowed"));
}

// The "Forgot Password?" link of the sign-in screen is underlined: a line in
// the title's colour across the title's width (not the button's), 2 points
// under the baseline; its shadow turns upside down while held.
TEST_F(AccountsScreensTest, TheForgotPasswordLinkIsUnderlinedInItsColour) {
    startWithCard({demo("ann")});
    openMe();
    auto login = openSignIn();
    ASSERT_NE(login, nullptr);
    std::function<ZBUnderlineButton*(ui::View&)> find = [&](ui::View& v) -> ZBUnderlineButton* {
        if (auto* b = dynamic_cast<ZBUnderlineButton*>(&v)) return b;
        for (const auto& sub : v.subviews())
            if (auto* b = find(*sub)) return b;
        return nullptr;
    };
    ZBUnderlineButton* link = find(*login->view());
    ASSERT_NE(link, nullptr) << dump();
    ui::Label& title = *link->titleLabel();
    const ui::Rect t = title.frame();
    const auto line = link->underline();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->first, ui::Point(t.x(), t.maxY() + 2 + title.font().descender()));
    EXPECT_EQ(line->second, ui::Point(t.maxX(), line->first.y));
    // The title's own width, well inside the button's 140 points.
    EXPECT_GT(t.width(), 60);
    EXPECT_LT(t.width(), 130);
    EXPECT_GT(line->first.y, title.font().ascender() + t.y());
    // The dump shows the line.
    const std::string shown = dumpLineOf(*link);
    EXPECT_NE(shown.find("\"Forgot Password?\""), std::string::npos) << dump();
    EXPECT_NE(shown.find(" underline=" + ui::describeNumber(t.x())), std::string::npos) << shown;

    // The pixels: the line's row is the link's colour from the title's left
    // edge to its right edge, and clear just beyond both.
    // (Twice the points: the line's point row is two pixel rows.)
    const gfx::Image picture = link->snapshot(2.0);
    const int row = int(std::floor(line->first.y * 2));
    // An opaque pixel of the link's colour, (71, 135, 209).
    auto linkColoured = [](uint32_t argb) {
        const int want[3] = {71, 135, 209};
        if ((argb >> 24) < 0xf0) return false;
        for (int i = 0; i < 3; ++i)
            if (std::abs(int((argb >> (16 - 8 * i)) & 0xff) - want[i]) > 12) return false;
        return true;
    };
    int coloured = 0, along = 0;
    for (int x = int(std::ceil(t.x() * 2)); x < int(std::floor(t.maxX() * 2)); ++x, ++along)
        coloured += linkColoured(picture.pixelARGB(x, row)) || linkColoured(picture.pixelARGB(x, row - 1));
    // All along but where the title's own descent and its shadow cross it.
    EXPECT_GE(coloured * 100, along * 85) << coloured << " of " << along << " at row " << row;
    for (int x : {int(t.x() * 2) - 4, int(t.maxX() * 2) + 4})
        for (int y : {row - 1, row})
            EXPECT_EQ(picture.pixelARGB(x, y) >> 24, 0u) << x << "," << y;

    link->setHighlighted(true);
    EXPECT_EQ(title.shadowOffset(), ui::Size(0, -1));
    link->setHighlighted(false);
    EXPECT_EQ(title.shadowOffset(), ui::Size(0, 1));
}

// Sideways (landscape allowed): the card keeps 160 points and the table
// below it the portrait bars; the other tables, and the accounts table once
// the identity is signed in, take the height less 100 points on a phone
// (113 upright). The empty message, the pull headers and a loading label
// follow the new size; turning back restores the upright frames.
TEST_F(AccountsScreensTest, TheTablesTakeTheirHeightsForEachOrientation) {
    core::Settings& settings = core::Settings::shared();
    startWithCard({demo("ann")});
    openMe();
    ZBAccountsViewController& m = *me();
    const bool allowed = shell::displayGlobals().landscape;
    // Upright again and the shell's setting back when the test ends, however
    // it ends.
    struct Upright {
        std::function<void()> undo;
        ~Upright() { undo(); }
    } upright{[this, allowed] {
        shell::displayGlobals().landscape = true;
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = allowed;
    }};
    // Not allowed: the screen stays upright.
    shell::displayGlobals().landscape = false;
    EXPECT_FALSE(screen->rotate(3));
    EXPECT_EQ(frameOf(dumpLineOf(*m.tableForView(0))), "(0,160,320,207)") << dump();
    shell::displayGlobals().landscape = true;
    struct Frames {
        const char* when;
        bool portrait;
        bool signedIn;
        const char *card, *accounts, *others, *message;
    } cases[] = {
        {"upright", true, false, "(0,0,320,160)", "(0,160,320,207)", "(0,0,320,367)", "(10,200,300,122)"},
        {"sideways", false, false, "(0,0,480,160)", "(0,160,480,47)", "(0,0,480,220)", "(10,120,460,122)"},
        {"sideways, signed in", false, true, "(0,0,480,160)", "(0,0,480,220)", "(0,0,480,220)", "(10,120,460,122)"},
        {"upright, signed in", true, true, "(0,0,320,160)", "(0,0,320,367)", "(0,0,320,367)", "(10,200,300,122)"},
    };
    for (const Frames& c : cases) {
        SCOPED_TRACE(c.when);
        settings.set("Zubrik ID Is Login", c.signedIn);
        // Back from the recommended view (the first case starts on the
        // accounts view).
        if (m.segmentedControl()->selectedSegmentIndex() != 0) tapSegment(0);
        if (c.portrait != (screen->window().orientation() == 1)) {
            if (!c.portrait) {
                // A loading label on screen moves with the turn: the
                // accounts pulled down, their refresh held.
                directoryControl({{"action", "queue"}, {"path", "/get_forums.php"}, {"hold", "turn"}});
                ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *m.tableForView(0)));
                ASSERT_TRUE(shows("Updating information...")) << dump();
            }
            ASSERT_TRUE(screen->rotate(c.portrait ? 1 : 3));
            screen->advance(0.5);
            if (!c.portrait) {
                ui::View* label = m.view()->viewWithTag(directory::kDirectoryActivityLabelTag);
                ASSERT_NE(label, nullptr) << dump();
                EXPECT_EQ(label->frame().size.width, 480);
                EXPECT_TRUE(shows("Updating information..."));
                directoryControl({{"action", "release"}, {"gate", "turn"}});
                ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(0); }));
            }
        }
        expectCardAndAccountsFrames(m, c.card, c.accounts);
        EXPECT_EQ(m.idView()->isHidden(), c.signedIn);
        expectEmptyRecommendedFrames(m, c.others, c.message);
        // The pull headers span the width.
        for (int view = 0; view < 3; ++view) {
            for (const auto& sub : m.tableForView(view)->subviews()) {
                if (dynamic_cast<ui::PullToRefreshView*>(sub.get())) {
                    EXPECT_EQ(frameOf(sub->describe()), "(0,-200," + std::string(c.portrait ? "320" : "480") + ",200)");
                }
            }
        }
    }
    // The visited forums' view, shown once the last account is deleted and
    // the tab comes back, takes the other tables' frames.
    settings.set("Zubrik ID Is Login", false);
    tapSegment(0);
    deleteInEditing({0, 0});
    ASSERT_TRUE(core::waitForIdle(15));
    comeBackToMe();
    ASSERT_EQ(m.currentView(), ZBAccountsViewController::HistoryView) << dump();
    for (const Frames& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(screen->rotate(c.portrait ? 1 : 3));
        screen->advance(0.5);
        EXPECT_EQ(frameOf(dumpLineOf(*m.tableForView(2))), c.others) << dump();
    }
    ASSERT_TRUE(core::waitForIdle(15));
}

// On a tablet (768 × 1024) the screens take the tablet's values: the lists
// keep 113 points of bars sideways too (100 is a phone's), the card stays
// 160 points high, the empty message sits in the middle, and the identity
// forms' footers indent their text 47 points, with the sign-in footer 84
// points high and its link 170 points from the right edge.
TEST_F(AccountsScreensTest, OnATabletTheScreensTakeTheTabletSizes) {
    ::settings::registerScreens();
    screen.reset();
    screen = std::make_unique<backend::HeadlessScreen>(backend::HeadlessOptions{ui::DeviceKind::Tablet});
    struct Upright {
        std::function<void()> undo;
        ~Upright() { undo(); }
    } upright{[this] {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
    }};
    startWithCard({demo("ann")}, true);
    ASSERT_EQ(screen->window().bounds().size.width, 768);
    directory::ZBNetworkController& tree = loadedTree();
    openMe();
    ZBAccountsViewController& m = *me();
    struct Frames {
        int orientation;
        const char *directory, *card, *accounts, *others, *message;
    } cases[] = {
        {1, "(0,0,768,911)", "(0,0,768,160)", "(0,160,768,751)", "(0,0,768,911)", "(10,472,748,122)"},
        {3, "(0,0,1024,655)", "(0,0,1024,160)", "(0,160,1024,495)", "(0,0,1024,655)", "(10,344,1004,122)"},
    };
    for (const Frames& c : cases) {
        SCOPED_TRACE(c.orientation);
        ASSERT_TRUE(screen->rotate(c.orientation));
        screen->advance(0.5);
        EXPECT_EQ(screen->window().orientation(), c.orientation);
        ASSERT_EQ(m.segmentedControl()->selectedSegmentIndex(), 0);
        expectCardAndAccountsFrames(m, c.card, c.accounts);
        expectEmptyRecommendedFrames(m, c.others, c.message);
        tapSegment(0);
        tap("Network");
        screen->runTurn();
        EXPECT_EQ(frameOf(dumpLineOf(*tree.table())), c.directory) << dump();
        // The search screen's saved searches leave the keyboard room.
        tap("Search");
        shelltest::tapView(*screen, search()->searchBar()->searchField());
        ASSERT_TRUE(search()->isSearching()) << dump();
        EXPECT_EQ(search()->savedSearchesTable()->frame().size.height, c.orientation == 3 ? 535 : 750);
        tap("Cancel");
        EXPECT_FALSE(search()->isSearching()) << dump();
        tap("Me");
        screen->runTurn();
    }
    ASSERT_TRUE(screen->rotate(1));
    screen->advance(0.5);

    // The identity forms' footers: the sign-in screen from the card's link.
    auto login = openSignIn();
    ASSERT_NE(login, nullptr);
    ui::TableView& loginTable = *login->table();
    EXPECT_EQ(login->tableViewHeightForFooterInSection(loginTable, 0), 84);
    EXPECT_EQ(login->tableViewHeightForFooterInSection(loginTable, 1), 84);
    ui::View* label = loginTable.viewWithTag(directory::kIdentityFooterLabelTag);
    ASSERT_NE(label, nullptr) << dump();
    EXPECT_EQ(frameOf(dumpLineOf(*label)), "(47,5,674,44)") << dump();
    ZBUnderlineButton* link = nullptr;
    for (const auto& sub : label->superview()->subviews())
        if (auto* b = dynamic_cast<ZBUnderlineButton*>(sub.get())) link = b;
    ASSERT_NE(link, nullptr) << dump();
    EXPECT_EQ(frameOf(dumpLineOf(*link)), "(598,44,140,20)") << dump();


    // The sign-up, reset and change forms, each left by its Cancel button;
    // the sign-up and change forms say their footer's height.
    auto expectFooter = [&](directory::IdentityForm& form, double height) {
        SCOPED_TRACE(form.className());
        ui::View* text = form.table()->viewWithTag(directory::kIdentityFooterLabelTag);
        ASSERT_NE(text, nullptr) << dump();
        EXPECT_EQ(frameOf(dumpLineOf(*text)), "(47,5,674,44)") << dump();
        if (height > 0) {
            EXPECT_EQ(form.tableViewHeightForFooterInSection(*form.table(), 0), height);
        }
        cancel(form);
    };
    auto reg = openFromSignIn<ZBRegisterIDViewController>(*login, "Register");
    ASSERT_NE(reg, nullptr);
    expectFooter(*reg, 74);
    auto reset = openFromSignIn<ZBZubrikIDResetPasswordViewController>(*login, "Forgot Password?");
    ASSERT_NE(reset, nullptr);
    expectFooter(*reset, 0);
    // Signed in, the Settings tab offers the change form.
    typeIn(login->emailField(), "demo@zubrik.test");
    typeIn(login->passwordField(), "demo");
    submit(*login);
    ASSERT_TRUE(waitUntil([&] { return tabNav(2)->topViewController() != login.get(); })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    auto change = openChangePassword();
    ASSERT_NE(change, nullptr);
    expectFooter(*change, 74);
    ASSERT_TRUE(core::waitForIdle(15));
}

// ---- identity ----

TEST_F(AccountsScreensTest, AFirstSignInRestoresTheIdentitysAccounts) {
    core::Settings& settings = core::Settings::shared();
    quiet();
    settings.set("createZubrikViewIsShowed", false);
    settings.set("Zubrik ID Is Login", true);
    settings.set("Zubrik ID Is first Login", true);
    start({}, true);
    storeIdentity();
    openMe();
    ASSERT_TRUE(waitUntil([&] { return !settings.boolForKey("Zubrik ID Is first Login"); })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    const core::Value accounts = settings.arrayForKey("VTRL_accountsArray");
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["MultiAccount"].stringValue(), "demo");
    EXPECT_EQ(accounts[0]["MultiAccountUserID"].stringValue(), "2");
    EXPECT_EQ(settings.arrayForKey("VTRL_forumsArray").size(), 1u);
    EXPECT_EQ(directoryRequests("/au_get_accounts.php"), 1);
    // The card shrinks away and stays, hidden; nothing is stored for it.
    ASSERT_NE(me()->idView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return me()->idView()->isHidden() && !me()->isIDViewLeaving(); })) << dump();
    EXPECT_NE(dumpLineOf(*me()->idView()).find(" hidden"), std::string::npos) << dump();
    EXPECT_EQ(frameOf(dumpLineOf(*me()->tableForView(0))), "(0,0,320,367)") << dump();
    EXPECT_FALSE(settings.boolForKey("createZubrikViewIsShowed"));
}

TEST_F(AccountsScreensTest, AnExpiredTokenWithAWrongStoredPasswordOpensTheSignIn) {
    core::Settings::shared().set("enablePreviouslyVisited", false);
    ZBLoginIDViewController* login = signInAfterTheTokenExpired();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->loginViewType(), 1);
    EXPECT_EQ(directoryRequests("/au_sign_in.php"), 1);
    EXPECT_EQ(directoryRequests("/au_get_accounts.php"), 0);
}

TEST_F(AccountsScreensTest, SignUpThenTheOpeningSignInScreenSignsIn) {
    core::Settings& settings = core::Settings::shared();
    quiet();
    settings.set("createZubrikViewIsShowed", false);
    settings.set("VTRL_accountsArray", list({demo("demo"), demo("ann")}));
    start({}, true);
    openMe();
    ASSERT_NE(me()->idView(), nullptr);
    tap("Sign In or Create One");
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<ZBLoginIDViewController*>(tabNav(2)->topViewController()); }));
    auto login = std::static_pointer_cast<ZBLoginIDViewController>(tabNav(2)->topViewController()->shared_from_this());
    // Another living sign-in screen must not answer this sign-up.
    auto bystander = std::make_shared<ZBLoginIDViewController>(0);

    tap("Register");
    ASSERT_TRUE(waitUntil([&] { return login->presentedViewController() != nullptr; }));
    auto* regNav = dynamic_cast<ui::NavigationController*>(login->presentedViewController());
    ASSERT_NE(regNav, nullptr);
    auto* reg = dynamic_cast<ZBRegisterIDViewController*>(regNav->topViewController());
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(waitUntil([this] { return shows("Re-enter Password"); })) << dump();

    typeIn(reg->emailField(), "new@zubrik.test");
    submit(*reg);
    ASSERT_TRUE(waitUntil([this] { return shows("Failed to Register"); })) << dump();
    EXPECT_TRUE(shows("Please enter a password."));
    tap("OK");
    typeIn(reg->passwordField(), "secret");
    typeIn(reg->confirmPasswordField(), "other");
    submit(*reg);
    ASSERT_TRUE(waitUntil([this] { return shows("Passwords don't match."); })) << dump();
    tap("OK");
    EXPECT_EQ(directoryRequests("/au_sign_up.php"), 0);

    typeIn(reg->confirmPasswordField(), "secret");
    submit(*reg);
    ASSERT_TRUE(waitUntil([&] { return settings.boolForKey("Zubrik ID Is Login"); }, 30)) << dump();
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<ZBAccountsViewController*>(tabNav(2)->topViewController()); }))
        << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    // Back on the accounts screen, the first restore ran.
    ASSERT_TRUE(waitUntil([&] { return !settings.boolForKey("Zubrik ID Is first Login"); }));
    EXPECT_EQ(directoryRequests("/au_get_accounts.php"), 1);
    EXPECT_EQ(directoryRequests("/au_sign_up.php"), 1);
    EXPECT_EQ(directoryRequests("/au_sign_in.php"), 1);
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDEmailField), "new@zubrik.test");
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDPasswordField), "secret");
    EXPECT_FALSE(keeper(PasswordKeeper::kZubrikIDTokenField).empty());
    // Two accounts on one forum: two links with the same id and other names.
    EXPECT_EQ(directoryRequests("/au_add_account.php"), 2);
}

// Over a directory that is not secure (plain http) the identity calls never
// leave the program; the sign-up and sign-in screens say why instead of
// staying silent.
TEST_F(AccountsScreensTest, OverAPlainHttpDirectoryTheIdentityScreensSayItIsNotSecure) {
    quiet();
    core::Settings::shared().set("createZubrikViewIsShowed", false);
    core::Settings::shared().set("VTRL_accountsArray", list({demo("demo")}));
    start();
    openMe();
    shell::ScriptPlayer player(*screen, dir.path());
    auto play = [&](const char* steps) {
        auto parsed = json::parse(steps);
        ASSERT_TRUE(parsed.ok());
        auto played = player.play(*parsed);
        ASSERT_TRUE(played.ok()) << played.error().message << "\n" << dump();
    };
    play(R"([
      {"wait": "Sign In or Create One"},
      {"tap": "Sign In or Create One"},
      {"wait": "Register"},
      {"advance": 1},
      {"type": "demo@zubrik.test"}, {"key": "Return"},
      {"type": "demo"}, {"key": "Return"},
      {"wait": "Failed to Login", "timeout": 15}
    ])");
    EXPECT_TRUE(shows(directory::kInsecureDirectoryText)) << dump();
    play(R"([
      {"answer": "OK"},
      {"tap": "Register"},
      {"wait": "Re-enter Password"},
      {"type": "new@zubrik.test"}, {"key": "Return"},
      {"type": "secret"}, {"key": "Return"},
      {"type": "secret"}, {"key": "Return"},
      {"wait": "Failed to Register", "timeout": 15}
    ])");
    EXPECT_TRUE(shows(directory::kInsecureDirectoryText)) << dump();
    EXPECT_EQ(directoryRequests("/au_sign_up.php"), 0);
    EXPECT_EQ(directoryRequests("/au_sign_in.php"), 0);
}

TEST_F(AccountsScreensTest, SignInChecksTheAddressAndFailuresKeepTheScreen) {
    startWithCard({}, true);
    openMe();
    // Without accounts the tab opens on the visited forums; the Accounts
    // segment shows the card.
    tapSegment(0);
    auto login = openSignIn();
    ASSERT_NE(login, nullptr);
    typeIn(login->emailField(), "not-an-address");
    typeIn(login->passwordField(), "x");
    submit(*login);
    ASSERT_TRUE(waitUntil([this] { return shows("Failed to Login"); })) << dump();
    tap("OK");
    typeIn(login->emailField(), "demo@zubrik.test");
    typeIn(login->passwordField(), "bad");
    submit(*login);
    ASSERT_TRUE(waitUntil([this] { return shows("Incorrect e-mail address or password"); })) << dump();
    tap("OK");
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_FALSE(core::Settings::shared().boolForKey("Zubrik ID Is Login"));
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDPasswordField), "");
    EXPECT_EQ(tabNav(2)->topViewController(), login.get());

    // A success that carries a message shows it and leaves the screen.
    directoryControl({{"action", "queue"},
                      {"path", "/au_sign_in.php"},
                      {"json", {{"result", true}, {"result_text", "Welcome back"}, {"token", "t1"}, {"au_id", 1001}}}});
    typeIn(login->passwordField(), "demo");
    submit(*login);
    ASSERT_TRUE(waitUntil([this] { return shows("Welcome back"); })) << dump();
    tap("OK");
    ASSERT_TRUE(waitUntil([&] { return tabNav(2)->topViewController() != login.get(); })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(core::Settings::shared().boolForKey("Zubrik ID Is Login"));
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDTokenField), "t1");
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDAUIDField), "1001");
    // No saved accounts and no visited forums: nothing to link.
    EXPECT_EQ(directoryRequests("/au_add_account.php"), 0);
}

// The identity's passwords go to the credential store and to the directory
// only: nothing the program prints while signing up, signing in (also with a
// wrong password) and changing the password holds them, and no file of its
// settings, caches or data does.
TEST_F(AccountsScreensTest, TheIdentityPasswordIsNeverLoggedOrStoredInTheClear) {
    core::Settings& settings = core::Settings::shared();
    ::settings::registerScreens();
    startWithCard({demo("demo")}, true);
    openMe();
    const std::string first = "Pw-SignUp-73915", wrong = "Pw-Wrong-55124", second = "Pw-Changed-48207";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool capturing = true;
    struct StopCapture {
        bool& on;
        ~StopCapture() {
            if (!on) return;
            (void)::testing::internal::GetCapturedStderr();
            (void)::testing::internal::GetCapturedStdout();
        }
    } stop{capturing};

    auto login = openSignIn();
    ASSERT_NE(login, nullptr);
    auto reg = openFromSignIn<ZBRegisterIDViewController>(*login, "Register");
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(waitUntil([this] { return shows("Re-enter Password"); })) << dump();
    typeIn(reg->emailField(), "secret@zubrik.test");
    typeIn(reg->passwordField(), first);
    typeIn(reg->confirmPasswordField(), first);
    submit(*reg);
    // The sign-up hands over to the sign-in screen, which signs in and leaves.
    ASSERT_TRUE(waitUntil([&] { return settings.boolForKey("Zubrik ID Is Login"); }, 30)) << dump();
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<ZBAccountsViewController*>(tabNav(2)->topViewController()); }))
        << dump();
    screen->advance(0.5);  // the sign-in screen's way out ends
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/au_sign_in.php"), 1);

    auto change = openChangePassword();
    ASSERT_NE(change, nullptr);
    typeIn(change->oldPasswordField(), first);
    typeIn(change->newPasswordField(), second);
    typeIn(change->confirmNewPasswordField(), second);
    submit(*change);
    ASSERT_TRUE(waitUntil([this] { return tabNav(3)->presentedViewController() == nullptr; })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDPasswordField), second);
    EXPECT_EQ(directoryRequests("/au_change_password.php"), 1);

    // Signed out from the Settings tab (the saved accounts kept), a sign-in
    // with a wrong password.
    ASSERT_TRUE(shelltest::tapRow(*screen, *settingsScreen()->table(), {0, 0})) << dump();
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Sign Out"));
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "No"));
    ASSERT_TRUE(waitUntil([&] { return !settingsScreen()->isSigningOut() && shows("Sign In or Create One"); }))
        << dump();
    tap("Sign In or Create One");
    ASSERT_TRUE(waitUntil([this] { return dynamic_cast<ZBLoginIDViewController*>(tabNav(3)->topViewController()); }))
        << dump();
    auto& again = dynamic_cast<ZBLoginIDViewController&>(*tabNav(3)->topViewController());
    typeIn(again.emailField(), "secret@zubrik.test");
    typeIn(again.passwordField(), wrong);
    submit(again);
    ASSERT_TRUE(waitUntil([this] { return shows("Incorrect e-mail address or password"); })) << dump();
    tap("OK");
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/au_sign_in.php"), 2);

    capturing = false;
    const std::string printed = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(settings.synchronize().ok());
    std::string stored;
    std::error_code ec;
    for (const std::string& folder : {core::Paths::config(), core::Paths::cache(), core::Paths::data(), dir.path()})
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) stored += testsupport::readFile(it->path().string());
    EXPECT_FALSE(stored.empty());
    for (const std::string& password : {first, wrong, second}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(printed.find(password), std::string::npos) << printed;
        EXPECT_EQ(stored.find(password), std::string::npos);
        for (const std::string& key : settings.allKeys())
            EXPECT_EQ(settings.valueForKey(key).description().find(password), std::string::npos) << key;
    }
}

TEST_F(AccountsScreensTest, ThePasswordChangesFromTheSettings) {
    core::Settings& settings = core::Settings::shared();
    ::settings::registerScreens();
    quiet();
    start({}, true);
    storeIdentity();
    settings.set("Zubrik ID Is Login", true);

    auto change = openChangePassword();
    ASSERT_NE(change, nullptr);
    typeIn(change->oldPasswordField(), "demo");
    typeIn(change->newPasswordField(), "next");
    typeIn(change->confirmNewPasswordField(), "nxet");
    submit(*change);
    ASSERT_TRUE(waitUntil([this] { return shows("Failed to Change Password"); })) << dump();
    tap("OK");
    typeIn(change->confirmNewPasswordField(), "next");
    submit(*change);
    ASSERT_TRUE(waitUntil([this] { return tabNav(3)->presentedViewController() == nullptr; })) << dump();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDPasswordField), "next");
    EXPECT_NE(keeper(PasswordKeeper::kZubrikIDTokenField), "demo-token");
}

// The identity's token expired and the stored password no longer signs in:
// the sign-in screen comes up with the stored address, and its "Forgot
// Password?" link opens the reset form. A failed reset keeps the identity; a
// reset forgets it.
TEST_F(AccountsScreensTest, APasswordResetFromTheSignInScreenForgetsTheIdentity) {
    core::Settings& settings = core::Settings::shared();
    settings.set("Zubrik ID Is first Login", true);
    ZBLoginIDViewController* login = signInAfterTheTokenExpired();
    ASSERT_NE(login, nullptr);
    // The screen fills in the stored address once its rows are laid out.
    ASSERT_TRUE(waitUntil([&] { return login->emailField().text() == "demo@zubrik.test"; })) << dump();
    auto reset = openFromSignIn<ZBZubrikIDResetPasswordViewController>(*login, "Forgot Password?");
    ASSERT_NE(reset, nullptr);
    typeIn(reset->emailField(), "nobody@zubrik.test");
    submit(*reset);
    ASSERT_TRUE(waitUntil([this] { return shows("No Zubrik ID uses this e-mail address"); })) << dump();
    tap("OK");
    ASSERT_TRUE(core::waitForIdle(15));
    // A failed reset keeps everything.
    EXPECT_EQ(keeper(PasswordKeeper::kZubrikIDEmailField), "demo@zubrik.test");
    EXPECT_TRUE(settings.boolForKey("Zubrik ID Is Login"));

    typeIn(reset->emailField(), "demo@zubrik.test");
    submit(*reset);
    ASSERT_TRUE(waitUntil([this] { return shows("Password Reset"); })) << dump();
    // The identity is forgotten: the four entries and both flags.
    for (const char* key : {PasswordKeeper::kZubrikIDEmailField, PasswordKeeper::kZubrikIDPasswordField,
                            PasswordKeeper::kZubrikIDTokenField, PasswordKeeper::kZubrikIDAUIDField})
        EXPECT_EQ(keeper(key), "") << key;
    EXPECT_FALSE(settings.boolForKey("Zubrik ID Is Login"));
    EXPECT_FALSE(settings.boolForKey("Zubrik ID Is first Login"));
    tap("OK");
    ASSERT_TRUE(waitUntil([&] { return login->presentedViewController() == nullptr; })) << dump();
}

}  // namespace

namespace {

// The accounts tour (scripts/tour-accounts.json): a forum search, signing up
// (which signs in), Login As answered with Guest, editing the accounts, and
// entering as an account. ZB_ACCOUNTS_TOUR_OUT=DIR keeps its pictures and
// view trees.
TEST_F(AccountsScreensTest, TheAccountsTourPlaysToItsEnd) {
    core::Settings& settings = core::Settings::shared();
    quiet();
    settings.set("createZubrikViewIsShowed", false);
    const core::Value carol{{"id", 2}, {"name", "C++ Corner"}, {"url", "cpp.example.net/forum"}, {"MultiAccount", "carol"}};
    core::Value mine = demo("demo");
    mine.set("name", "Zubrik Demo");
    core::Value bob = demo("bob");
    bob.set("name", "Zubrik Demo");
    settings.set("VTRL_accountsArray", list({mine, bob, carol}));
    settings.set("VTRL_forumsArray", list({demo()}));
    start({}, true);
    storeLogin("demo", "demo");
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-accounts.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    const char* out = std::getenv("ZB_ACCOUNTS_TOUR_OUT");
    shell::ScriptPlayer player(*screen, out ? out : dir.path() + "/tour");
    const core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << dump();
    ASSERT_TRUE(core::waitForIdle(30));
    EXPECT_EQ(directoryRequests("/au_sign_up.php"), 1);
    EXPECT_EQ(directoryRequests("/au_sign_in.php"), 1);
    EXPECT_EQ(settings.arrayForKey("VTRL_savedForumSearches").size(), 1u);
    EXPECT_EQ(field(settings.arrayForKey("VTRL_accountsArray"), "MultiAccount"),
              (std::vector<std::string>{"carol", "demo"}));
    EXPECT_TRUE(dynamic_cast<shell::ZBTabBarController*>(tabNav(2)->topViewController())) << dump();
}

}  // namespace
