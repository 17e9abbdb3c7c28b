/*
 * Runs tests of forum screens against a fake forum, served either inside the test process or by a
 * Python script, and reads back what the screens show. SetUp picks the forum, launches the app and
 * makes that forum the current one; the helpers that query or steer the forum then go to whichever
 * of the two was started. Screens are built by name and pushed on the selected navigation
 * controller, and the tests wait on conditions while the headless screen runs. The free functions
 * find and tap tabs, bar buttons, alerts and sheets, and cut rows out of view-tree dumps. They
 * report trouble as null, an empty value, -1 or an AssertionFailure, so the calling test decides
 * how to fail.
 */
#include "forum_screens_support.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "core/Settings.h"
#include "core/Worker.h"
#include "forums/ForumScreens.h"
#include "cells/ForumRows.h"
#include "forums/ZBTopicsController.h"
#include "json/Json.h"
#include "moderation/screens/ZBMoveController.h"
#include "net/Http.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "Classes/shell/overlay_taps.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace forumtest {

// Settles the forum's address first, since the current forum and the stored forum list are both
// filled from it and must name the same forum. The ASSERTs leave only this function, so when one
// fails the steps after it are not done.
void ForumScreensTest::SetUp() {
    AppFixture::SetUp();
    if (inProcess()) {
        recorded = std::make_unique<recordedtest::DataForum>(dataFile());
        forum = recorded->url();
    } else {
        ASSERT_TRUE(fake.start(testsupport::FakeServer::fakesDir() + "/fake_forum.py",
                               {"--data", testsupport::FakeServer::fakesDir() + "/forum_data/" + dataFile()}))
            << fake.error();
        // The closing slash matters: loginAs appends the user name straight to this address to
        // form its password keys, so "demo" gives a key text ending in "/forum/demo".
        forum = "http://127.0.0.1:" + std::to_string(fake.port()) + "/forum/";
    }
    forums::registerScreens();
    launch(true);
    ASSERT_NE(app->tabBarController(), nullptr);
    ShellState::setCurrentForum(forum, "Tree Forum", 1);
    core::Value record{{"id", "1"}, {"name", "Tree Forum"}, {"url", forum}};
    core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
}

// The wait for workers is an EXPECT, not an ASSERT, so a stuck worker fails the test but the
// server, the registered screens and the base fixture are still taken down. The base fixture goes
// last, mirroring SetUp.
void ForumScreensTest::TearDown() {
    // Workers still talking to the fake forum end (and their answers are
    // applied or dropped) before it stops.
    EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
    fake.stop();
    shell::clearRegisteredScreens();
    AppFixture::TearDown();
}

// `recorded` is set only when the forum runs in process, so a null pointer here means the script's
// server, reached by its port. The two log readers below choose the same way.
bool ForumScreensTest::control(const std::string& body) {
    return recorded ? recorded->control(body) : shelltest::fakeForumControl(fake.port(), body);
}

std::vector<std::string> ForumScreensTest::loggedParams(const std::string& method) {
    return recorded ? recorded->loggedParams(method) : shelltest::fakeForumLoggedParams(fake.port(), method);
}

std::vector<std::string> ForumScreensTest::loggedMethods() {
    return recorded ? recorded->forum().methods() : shelltest::fakeForumLoggedMethods(fake.port());
}

// Saves the account name and the password entries, then authorizes on a worker while this thread
// waits. Its ASSERTs return from this function alone, so a test that must not go on after a failed
// login has to check for a fatal failure itself.
void ForumScreensTest::loginAs(const std::string& user, const std::string& password) {
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(user),
                                                                            "connection_forumCurrentAccount", forum);
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    keeper.setObjectForKey(user, PasswordKeeper::nameFieldKey(forum + user));
    keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(forum + user));
    // The worker owns its answer, so it may outlive this call.
    struct Answer {
        // Atomic because the worker writes these while the test thread polls them; -1 stands until
        // there is an answer.
        std::atomic<bool> done{false};
        std::atomic<int> result{-1};
    };
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(core::detach([answer, user, password] {
                    answer->result =
                        int(ZBDataManager::sharedInstance()->authorizeWithUserNameAndPassword(user, password));
                    // Set after the result, so whoever sees `done` true also sees the final
                    // result.
                    answer->done = true;
                }).ok());
    ASSERT_TRUE(waitUntil([&] { return answer->done.load(); }));
    ASSERT_EQ(answer->result.load(), int(ZBLoginResult::Succeeded));
}

ui::NavigationController* ForumScreensTest::nav() { return app->selectedNavigation(); }

// Pushes without animation, then advances the screen's clock so that work due on appearing gets
// its turn before the test looks.
void ForumScreensTest::show(const std::shared_ptr<ui::ViewController>& s) {
    nav()->pushViewController(s, false);
    screen->advance(0.5);
}

ui::AlertView* ForumScreensTest::topAlert() { return ui::topAlertView(screen->window()); }

::testing::AssertionResult ForumScreensTest::play(shell::ScriptPlayer& player, const std::string& steps) {
    auto parsed = json::parse(steps);
    if (!parsed.ok()) return ::testing::AssertionFailure() << "not a script: " << steps;
    // A failed step comes back as a status, which is turned into an assertion failure carrying the
    // view tree as it stood when the script stopped.
    core::Status played = player.play(*parsed);
    if (!played.ok())
        return ::testing::AssertionFailure() << played.error().message << "\n" << screen->window().dumpTree();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ForumScreensTest::logInFromGuestScreen(shell::ScriptPlayer& player) {
    // The guest screen is opened from the root controller of the selected navigation, so its stack
    // must not be empty.
    ShellState::pushGuestViewController(nav()->viewControllers().front());
    screen->advance(0.5);
    // The password notice serves as the mark of the login form: typing starts once it shows, and
    // the login counts as over once it has gone. Both entries are "demo", each confirmed with
    // Return.
    return play(player, R"([
        {"wait": "Community", "timeout": 15},
        {"tap": "Login"},
        {"wait": "Your password is only transmitted to the forum you connect to."},
        {"type": "demo"},
        {"key": "Return"},
        {"type": "demo"},
        {"key": "Return"},
        {"wait_gone": "Your password is only transmitted to the forum you connect to.", "timeout": 15},
        {"advance": 1}
    ])");
}

// The base runs first because it sets `forum`, under which the account is saved. loginAs writes
// the same setting, so a test may log in afterwards and replace this value.
void TopicListsTest::SetUp() {
    ForumScreensTest::SetUp();
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(""),
                                                                          "connection_forumCurrentAccount", forum);
}

// Null, with a test failure already recorded, when the name yields no ZBTopicsController; callers
// must check before using it.
std::shared_ptr<forums::ZBTopicsController> TopicListsTest::showTopicList(int forumID, const std::string& name) {
    core::Value node{{"forum_id", forumID}, {"forum_name", core::Value::data(name)}};
    auto s = std::dynamic_pointer_cast<forums::ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
    EXPECT_NE(s, nullptr);
    if (s) show(s);
    return s;
}

// Loaded alone is not enough: a list may be loading again, or its activity label may still be up.
// The selected tab is read anew at each poll, so the wait follows a change of tab.
bool TopicListsTest::topicListSettled(forums::ZBTopicsController& s) {
    return waitUntil([&] {
        const auto list = forums::TopicList(s.subTab());
        return s.isLoaded(list) && !s.isLoading(list) && s.view()->viewWithTag(forums::kActivityLabelTag) == nullptr;
    });
}

// A list that does not settle fails the test but is still returned; only a screen that could not
// be made gives null.
std::shared_ptr<forums::ZBTopicsController> TopicListsTest::openTopicList(int forumID, const std::string& name) {
    auto s = showTopicList(forumID, name);
    if (s) {
        EXPECT_TRUE(topicListSettled(*s)) << screen->window().dumpTree();
    }
    return s;
}

// The controller may still hold the sheet of an earlier tap, so the wait is for a sheet other than
// the one held before this tap. Null means no button to tap or no new sheet in time.
ui::ActionSheet* TopicListsTest::openForumSheet(forums::ZBTopicsController& s) {
    const ui::ActionSheet* before = s.forumSheet();
    if (!tapRightBarButton(*screen, s)) return nullptr;
    if (!waitUntil([&] { return s.forumSheet() != nullptr && s.forumSheet() != before; })) return nullptr;
    return s.forumSheet();
}

::testing::AssertionResult TopicListsTest::chooseOnForumSheet(forums::ZBTopicsController& s, const std::string& title) {
    ui::ActionSheet* sheet = openForumSheet(s);
    if (!sheet) return ::testing::AssertionFailure() << "the bar's right button opened no sheet";
    return tapButton(*screen, sheet, title);
}

// Null while nothing is presented, while something else is on top and while the picker loads, so
// it can be polled until it answers.
moderation::ZBMoveController* loadedMovePicker(const ui::ViewController& presenter) {
    auto* nav = dynamic_cast<ui::NavigationController*>(presenter.presentedViewController());
    auto* picker = nav ? dynamic_cast<moderation::ZBMoveController*>(nav->topViewController()) : nullptr;
    return picker && picker->isLoaded() && !picker->isLoading() ? picker : nullptr;
}

// The title is matched with its quotes, so "Tree" does not find "Tree house". The slice runs from
// the nearest "TableViewCell" before the title to the next one after it, and may start mid-line,
// since the reuse name VTRS_ZBTableViewCell ends in the same word. A title not found gives an
// empty string.
std::string rowOfDump(const std::string& dump, const std::string& title) {
    const size_t at = dump.find("\"" + title + "\"");
    if (at == std::string::npos) return {};
    size_t start = dump.rfind("TableViewCell", at);
    if (start == std::string::npos) start = 0;
    const size_t end = dump.find("TableViewCell", at);
    return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Walks the dump line by line and uses indentation to tell which labels lie inside a topic row.
// The first five label texts, in dump order, make the row; further ones are ignored, and a row
// with fewer than five is left out.
std::vector<TopicRowTexts> topicRowsOfDump(const std::string& dump) {
    std::vector<TopicRowTexts> rows;
    std::vector<std::string> texts;
    // npos means the walk is outside any topic row.
    size_t rowIndent = std::string::npos;
    auto finish = [&] {
        if (texts.size() >= 5) rows.push_back({texts[0], texts[1], texts[2], texts[3], texts[4]});
        texts.clear();
        rowIndent = std::string::npos;
    };
    size_t from = 0;
    while (from < dump.size()) {
        size_t end = dump.find('\n', from);
        if (end == std::string::npos) end = dump.size();
        const std::string line = dump.substr(from, end - from);
        from = end + 1;
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        // With a row at indent 8, a line at 12 belongs to it and a line at 8 or less closes it.
        // This comes before the test for a new row, so the earlier row is stored before its indent
        // is overwritten.
        if (rowIndent != std::string::npos && indent <= rowIndent) finish();
        if (line.find("reuse=VTRS_ZBTableViewCell") != std::string::npos) {
            rowIndent = indent;
            continue;
        }
        // Compared at the indent itself, so a class whose name merely ends in "Label" is not
        // taken.
        if (rowIndent == std::string::npos || line.compare(indent, 7, "Label (") != 0) continue;
        const size_t open = line.find('"');
        // From the first quote to the last, so quotes inside a text survive. An empty label still
        // adds an empty text, which keeps the later ones in their places.
        const size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        texts.push_back(line.substr(open + 1, close - open - 1));
    }
    // The last row may have no line after it to close it.
    finish();
    return rows;
}

::testing::AssertionResult answerFrontOverlay(backend::HeadlessScreen& screen, int index,
                                              const std::optional<std::string>& text) {
    // Later subviews lie in front, so the walk goes backwards and answers the first overlay that
    // is ready. It returns straight after the tap, which may change the list being walked.
    const auto& subs = screen.window().subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        // One leaving after its answer is passed over, as a finger passes through it.
        if (auto* sheet = dynamic_cast<ui::ActionSheet*>(it->get());
            sheet && sheet->isVisible() && !sheet->isDismissing())
            return tapButton(screen, sheet, index);
        auto* alert = dynamic_cast<ui::AlertView*>(it->get());
        if (!alert || !alert->isVisible() || alert->isDismissing() || alert->isHidden()) continue;
        // Typed before the tap, so the alert's handler can read it. When a sheet is in front, the
        // text is not used.
        if (text) {
            ui::AlertTextField* field = alert->textFieldAtIndex(0);
            if (!field) return ::testing::AssertionFailure() << "the alert has no field to type in";
            field->setText(*text);
        }
        return tapButton(screen, alert, index);
    }
    return ::testing::AssertionFailure() << "no alert or sheet shows";
}

::testing::AssertionResult tapTab(backend::HeadlessScreen& screen, KXTabBar& bar, int index) {
    if (index < 0 || size_t(index) >= bar.tabViews().size() || !bar.tabViews()[size_t(index)])
        return ::testing::AssertionFailure() << "no tab " << index << " of " << bar.tabViews().size();
    const ui::View& tab = *bar.tabViews()[size_t(index)];
    // A strip's tab may be scrolled out of sight. It is brought into view and a turn is run before
    // its place is measured, or the tap could go to the old position.
    if (auto* strip = dynamic_cast<KXTabStrip*>(&bar)) {
        strip->scrollView()->scrollRectToVisible(tab.frame(), false);
        screen.runTurn();
    }
    const ui::Rect r = tab.convertRectTo(tab.bounds(), nullptr);
    // A tab only partly inside the window passes; one wholly outside is refused.
    if (tab.isHidden() || !tab.window() || !r.intersects(screen.window().bounds()))
        return ::testing::AssertionFailure() << "tab " << index << " is not on screen";
    shelltest::tapView(screen, tab);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult tapRightBarButton(backend::HeadlessScreen& screen, ui::ViewController& shown) {
    // The button may come with an answer the screen waits for.
    shelltest::runScreenUntil(screen, [&] {
        const auto item = shown.navigationItem().rightBarButtonItem();
        return item && item->view();
    }, 5);
    // Fetched again after the wait, whose outcome is not looked at: the item may have been set or
    // replaced meanwhile, or the time may have run out.
    const auto item = shown.navigationItem().rightBarButtonItem();
    if (!item || !item->view()) return ::testing::AssertionFailure() << "no button on the bar's right";
    shelltest::tapView(screen, *item->view());
    return ::testing::AssertionSuccess();
}

std::vector<std::string> sheetEntries(const ui::ActionSheet& sheet) {
    std::vector<std::string> out;
    for (int i = 0; i < sheet.numberOfButtons(); ++i) out.push_back(sheet.buttonTitleAtIndex(i));
    return out;
}

// The match is exact, and with equal titles the lowest index wins; -1 when there is none.
int sheetEntryIndex(const ui::ActionSheet& sheet, const std::string& title) {
    for (int i = 0; i < sheet.numberOfButtons(); ++i)
        if (sheet.buttonTitleAtIndex(i) == title) return i;
    return -1;
}

namespace {
// Takes a null overlay as a failure rather than a crash, so the result of a lookup such as
// topAlert can be passed straight in.
template <class Overlay>
::testing::AssertionResult tapNumberedButton(backend::HeadlessScreen& screen, const Overlay* overlay, int index) {
    if (!overlay) return ::testing::AssertionFailure() << "no alert or sheet shows to tap its button " << index;
    return shelltest::tapButtonAt(screen, *overlay, index);
}
}  // namespace

::testing::AssertionResult tapButton(backend::HeadlessScreen& screen, const ui::AlertView* alert, int index) {
    return tapNumberedButton(screen, alert, index);
}

::testing::AssertionResult tapButton(backend::HeadlessScreen& screen, const ui::ActionSheet* sheet, int index) {
    return tapNumberedButton(screen, sheet, index);
}

::testing::AssertionResult tapButton(backend::HeadlessScreen& screen, const ui::ActionSheet* sheet,
                                     const std::string& title) {
    if (!sheet) return ::testing::AssertionFailure() << "no sheet shows to tap " << title;
    // The index only proves that the entry exists; the tap itself looks for the text on screen.
    if (sheetEntryIndex(*sheet, title) >= 0) return shelltest::tapTextOnceShown(screen, title);
    return ::testing::AssertionFailure() << "no entry " << title << " in "
                                         << ::testing::PrintToString(sheetEntries(*sheet));
}

// Reads the first written file whose path contains the name followed by ".txt", so "list" would
// also match "long_list.txt". No match and a file that cannot be opened both give an empty string.
std::string snapshotText(const shell::ScriptPlayer& player, const std::string& snap) {
    for (const auto& path : player.written()) {
        if (path.find(snap + ".txt") == std::string::npos) continue;
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return std::string();
}

}  // namespace forumtest
