// The thread page screen against the threads forum's data (threads.json) in
// process, on the manual clock (the tests that count the pictures the forum
// serves or show its avatars have it serve them): opening a topic from its list, landing at a
// post, paging by strip, buttons and the jump dialog with the forum's call
// log, spoilers kept per post across pages, a refused page and a resize,
// checked in the window's view tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "graphics/DrawingMemory.h"
#include "core/Notifications.h"
#include "core/Files.h"
#include "core/Launch.h"
#include "core/Settings.h"
#include "core/DateFormat.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "shell_test_support.h"
#include "thread_test_support.h"
#include "threads_forum_fixture.h"
#include "forums/ForumScreens.h"
#include "forums/ZBTopicsController.h"
#include "content/ZBContentDrawer.h"
#include "content/ZBContentParser.h"
#include "content/ZBImageLoader.h"
#include "content/ZBPhotoFullScreenController.h"
#include "json/Json.h"
#include "services/ForumRef.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppSettings.h"
#include "shell/ActivityLabel.h"
#include "shell/LinkOpening.h"
#include "shell/PageJump.h"
#include "shell/PostStyle.h"
#include "shell/Screens.h"
#include "shell/ShellMemory.h"
#include "shell/ShellText.h"
#include "shell/ThemeColors.h"
#include "shell/ZBTableView.h"
#include "thread/ThreadLoading.h"
#include "thread/ZBPageController.h"
#include "thread/ZBThreadExtController.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/Event.h"
#include "ui/Opener.h"
#include "ui/SharedDrawings.h"
#include "toolkit/loading/KXNavigator.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "settings/SettingsScreens.h"
#include "content/AnimatedGif.h"
#include "compose/ZBPostController.h"
#include "toolkit/style/KXStyledFrame.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXStyledText.h"
#include "shell/ScriptPlayer.h"
#include "ui/MenuController.h"
#include "ui/ActionSheet.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Animation.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TextField.h"

using core::Value;
using threadpage::ThreadPageMenus;
using threadpage::ZBPageController;

namespace {

// The post rows of a dump by table row: the texts of each row's labels, in
// the order the row holds them.
std::map<int, std::vector<std::string>> postRowsOfDump(const std::string& dump) {
    std::map<int, std::vector<std::string>> rows;
    int current = -1;
    size_t rowIndent = std::string::npos;
    size_t from = 0;
    while (from < dump.size()) {
        size_t end = dump.find('\n', from);
        if (end == std::string::npos) end = dump.size();
        const std::string line = dump.substr(from, end - from);
        from = end + 1;
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        if (rowIndent != std::string::npos && indent <= rowIndent) rowIndent = std::string::npos;
        if (line.find("reuse=VTRS_ZBTableViewCell") != std::string::npos) {
            rowIndent = indent;
            const size_t at = line.find("[0, ");
            current = at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 4);
            rows[current];
            continue;
        }
        if (rowIndent == std::string::npos) continue;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        rows[current].push_back(line.substr(open + 1, close - open - 1));
    }
    return rows;
}

// After a held kept-page read was released: the page read its kept page
// once since `readsBefore`, and shows two post rows with `words` once.
::testing::AssertionResult readOnceAndShownOnce(const ui::View& page, uint64_t readsBefore, const std::string& words) {
    const uint64_t reads = threadpage::keptPageReads() - readsBefore;
    if (reads != 1) return ::testing::AssertionFailure() << reads << " kept-page reads, not one";
    const std::string dump = ui::dumpViewTree(page);
    if (postRowsOfDump(dump).size() != 2) return ::testing::AssertionFailure() << "not two post rows\n" << dump;
    const size_t first = dump.find(words);
    if (first == std::string::npos) return ::testing::AssertionFailure() << "no \"" << words << "\"\n" << dump;
    if (dump.find(words, first + 1) != std::string::npos)
        return ::testing::AssertionFailure() << "\"" << words << "\" shown twice\n" << dump;
    return ::testing::AssertionSuccess();
}

// The name a post row shows: the display name, else the user name.
std::string author(const Value& post) {
    for (const char* key : {"post_author_display_name", "post_author_name"}) {
        const Value& v = post[key];
        const std::string name = v.isData() ? std::string(v.bytes()) : v.stringValue();
        if (!name.empty()) return name;
    }
    return {};
}

// Waits (on the manual clock) until the wheel's scroll has come to rest: a
// tap on a table still scrolling only stops it.
::testing::AssertionResult wheelRested(backend::HeadlessScreen& screen, ui::TableView& table) {
    if (shelltest::runScreenUntil(screen, [&] { return !table.isDragging() && !table.isDecelerating(); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the table keeps scrolling";
}

// Turns the mouse wheel over the table, a line at a time, until the bottom
// end of `row` (its last 50 points, where its buttons sit) shows, as a
// reader scrolls to it.
::testing::AssertionResult wheelToRowsEnd(backend::HeadlessScreen& screen, ui::TableView& table, int row) {
    auto seen = shelltest::wheelIntoSight(screen, table, [&] {
        const ui::Rect r = table.convertRectTo(table.rectForRowAtIndexPath({0, row}), nullptr);
        const double end = std::min(r.height(), 50.0);
        return std::optional<ui::Rect>(ui::Rect(r.x(), r.maxY() - end, r.width(), end));
    });
    return seen ? wheelRested(screen, table) : seen;
}

// The rows the table holds, as its line in the view-tree dump tells them.
int shownRowCount(const ui::TableView& table) {
    const std::string dump = ui::dumpViewTree(table);
    const size_t at = dump.find(" rows=");
    return at == std::string::npos ? -1 : std::atoi(dump.c_str() + at + 6);
}

// The right bar button of a screen is the busy item: a spinning indicator.
bool showsBusyItem(ui::ViewController& screen) {
    const auto& item = screen.navigationItem().rightBarButtonItem();
    auto* spinner = item ? dynamic_cast<ui::ActivityIndicatorView*>(item->customView().get()) : nullptr;
    return spinner && spinner->isAnimating();
}

// The forum answers in process; it serves its pictures for the tests that
// look at them (PageScreenPicturesTest).
class PageScreenTest : public threadtest::ThreadsForumTest {
protected:
    void SetUp() override {
        ThreadsForumTest::SetUp();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(Value(""),
                                                                              "connection_forumCurrentAccount", forum);
    }
    void TearDown() override {
        ui::setExternalOpenerHookForTesting({});
        core::ProgramLauncher::setShared(nullptr);
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        page_.reset();
        // A slide or fade still running holds the screen it takes away until
        // its end: the clock runs until all of them ended, so that a page
        // this test left goes now and the next test never counts its release.
        settleAnimations();
        ShellState::setPortrait(true);
        ForumScreensTest::TearDown();
    }

    void settleAnimations() {
        if (!screen) return;
        auto moving = [this] {
            return ui::runningAnimationCount() > 0 || (nav() && nav()->isTransitioning());
        };
        for (int i = 0; i < 200 && moving(); ++i) screen->advance(0.05);
        EXPECT_FALSE(moving()) << ui::runningAnimationCount() << " views still animating\n"
                               << screen->window().dumpTree();
        (void)core::waitForIdle(30);
        screen->runTurn();
    }

    static shell::ThreadPageArgs topic(const std::string& id, int64_t replies, int64_t landing = 1) {
        shell::ThreadPageArgs a;
        a.topicID = id;
        a.number = replies;
        a.landingBehavior = landing;
        a.topicTitle = "Topic " + id;
        return a;
    }

    bool settled(ZBPageController& p) {
        return waitUntil([&] {
            return p.isLoaded() && !p.isLoading() && p.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr &&
                   core::liveWorkers() == 0;
        });
    }

    std::shared_ptr<ZBPageController> open(const shell::ThreadPageArgs& args) {
        auto page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(args));
        EXPECT_NE(page, nullptr);
        if (!page) return page;
        show(page);
        EXPECT_TRUE(settled(*page)) << screen->window().dumpTree();
        return page;
    }

    // The topic list of the forum "Long Threads", shown and loaded (nothing when it is not).
    std::shared_ptr<forums::ZBTopicsController> showLongThreads() {
        Value node{{"forum_id", 11}, {"forum_name", Value::data("Long Threads")}};
        auto list = std::dynamic_pointer_cast<forums::ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
        EXPECT_NE(list, nullptr);
        if (!list) return list;
        show(list);
        const bool loaded =
            waitUntil([&] { return list->isLoaded(forums::TopicList::Normal) && core::liveWorkers() == 0; });
        EXPECT_TRUE(loaded) << screen->window().dumpTree();
        return loaded ? list : nullptr;
    }

    size_t calls(const std::string& method) {
        const auto log = loggedMethods();
        return size_t(std::count(log.begin(), log.end(), method));
    }

    // The post rows on screen match the page's posts: author and "#n" of each.
    void expectRowsShowPosts(ZBPageController& p) {
        screen->advance(0.1);
        // The page's own view: the screens below it hold cells of the same kind.
        auto rows = postRowsOfDump(ui::dumpViewTree(*p.view()));
        ASSERT_FALSE(rows.empty()) << screen->window().dumpTree();
        const auto visible = p.table()->indexPathsForVisibleRows();
        std::vector<int> postRows;
        for (const auto& path : visible)
            if (path.row >= 1 && size_t(path.row) <= p.posts().size()) postRows.push_back(path.row);
        // Only the rows on screen exist as post cells.
        EXPECT_EQ(rows.size(), postRows.size());
        EXPECT_LT(rows.size(), p.posts().size());
        for (const int row : postRows) {
            ASSERT_TRUE(rows.count(row)) << "row " << row;
            const int i = row - 1;
            const int64_t n = (p.curPageNum() - 1) * 20 + i + 1;
            EXPECT_NE(std::find(rows[row].begin(), rows[row].end(), author(p.posts()[size_t(i)])), rows[row].end())
                << "row " << row;
            // The number shows unless the post has likes (their badge takes its place).
            if (p.posts()[size_t(i)]["like_count"].integerValue() == 0 && p.posts()[size_t(i)]["likes_info"].empty()) {
                EXPECT_NE(std::find(rows[row].begin(), rows[row].end(), "#" + std::to_string(n)), rows[row].end())
                    << "row " << row;
            }
        }
    }

    // A view's middle in window points, as a script's point ("[x, y]").
    static std::string pointOf(ui::View& v) {
        const gfx::Rect r = v.convertRectTo(v.bounds(), nullptr);
        return "[" + std::to_string(r.midX()) + ", " + std::to_string(r.midY()) + "]";
    }
    // The strip's tab of page `n` (counted from 1; its tab follows "Page").
    ui::View* stripTab(int n) {
        const auto& tabs = page_->strip()->tabViews();
        return size_t(n) < tabs.size() ? tabs[size_t(n)].get() : nullptr;
    }
    // The strip's gap ("..."), which opens the jump dialog when tapped.
    ui::View* stripGap() {
        const auto& items = page_->strip()->tabItems();
        const auto gap = std::find_if(items.begin(), items.end(),
                                      [](const auto& item) { return item->title() == threadpage::kGapTitle; });
        return gap == items.end() ? nullptr : stripTab(int(gap - items.begin()));
    }
    // The steps settle by the clock alone: these tests look at the page while
    // the worker reading a kept page still runs.
    ::testing::AssertionResult playSteps(const std::string& steps) {
        shell::ScriptPlayer player(*screen, dir.path() + "/script");
        player.setSettleUntilIdle(false);
        return play(player, steps);
    }

    ui::Button* button(int tag) {
        for (const auto& cell : table()->visibleCells())
            if (auto* b = dynamic_cast<ui::Button*>(cell->viewWithTag(tag))) return b;
        return nullptr;
    }
    shell::ZBTableView* table() { return page_ ? page_->table() : nullptr; }
    // Turns the mouse wheel over the page's table, a line at a time, as a
    // reader scrolls to a row: until the row's bottom end shows, or, with
    // `first`, until it is the first row shown (those above it gone by).
    ::testing::AssertionResult wheelToRow(int row, bool first = false) {
        if (!first) return wheelToRowsEnd(*screen, *table(), row);
        const ui::Rect shown = table()->convertRectTo(table()->bounds(), nullptr);
        for (int notches = 0; notches < 400; ++notches) {
            const auto rows = table()->indexPathsForVisibleRows();
            if (rows.empty()) break;
            if (rows.front().row == row) return wheelRested(*screen, *table());
            screen->wheel(gfx::Point(shown.midX(), shown.midY()), 0, rows.front().row < row ? 40 : -40);
            screen->runTurn();
        }
        return ::testing::AssertionFailure() << "row " << row << " does not come first\n"
                                             << screen->window().dumpTree();
    }
    // The programs the desktop is asked to start from now on, recorded
    // instead of started (until the test ends); the mail and web ones are there.
    std::shared_ptr<core::RecordingLauncher> recordLaunches() {
        auto launcher = std::make_shared<core::RecordingLauncher>();
        launcher->setAvailable({"xdg-email", "xdg-open"});
        core::ProgramLauncher::setShared(launcher);
        return launcher;
    }
    // Opens `args` and answers the first post's row once drawn.
    std::shared_ptr<ui::TableViewCell> openOnFirstPost(const shell::ThreadPageArgs& args) {
        page_ = open(args);
        if (!page_) return nullptr;
        screen->advance(0.1);
        return table()->cellForRowAtIndexPath({0, 1});
    }
    // Scrolls `at` of `v` (inside a post taller than the screen) into the
    // middle of the screen and taps it there.
    void tapInPost(ui::View& v, const gfx::Point& at) {
        // Well below the top edge where the content lets it come so far.
        const double room = std::clamp(v.convertPointTo(at, table()).y - 20, 0.0, 150.0);
        ASSERT_TRUE(shelltest::wheelIntoSight(*screen, *table(), [&] {
            const gfx::Point p = v.convertPointTo(at, nullptr);
            return std::optional<ui::Rect>(ui::Rect(p.x - 1, p.y - 1, 2, 2));
        }, room));
        ASSERT_TRUE(wheelRested(*screen, *table()));
        screen->tap(v.convertPointTo(at, nullptr));
        screen->runTurn();
    }
    // Scrolls back to the top and taps the first post's author name.
    ::testing::AssertionResult tapFirstAuthor() {
        if (auto top = shelltest::scrollToTop(*screen, *table()); !top) return top;
        const std::optional<gfx::Rect> name = shell::findTextOnScreen(screen->window(), author(page_->posts()[0]));
        if (!name) return ::testing::AssertionFailure() << "no author name shows\n" << screen->window().dumpTree();
        screen->tap({name->midX(), name->midY()});
        screen->runTurn();
        return ::testing::AssertionSuccess();
    }

    // Shows page `n` as a reader does: the page scrolled to its top, a tap
    // on the page's tab in the strip there.
    ::testing::AssertionResult tapPageInTheStrip(int64_t n) {
        if (!page_ || !page_->strip()) return ::testing::AssertionFailure() << "the page has no strip";
        if (auto top = shelltest::scrollToTop(*screen, *page_->table()); !top) return top;
        const auto& items = page_->strip()->tabItems();
        const auto& tabs = page_->strip()->tabViews();
        std::string titles;
        for (size_t i = 0; i < items.size() && i < tabs.size(); ++i) {
            std::string title = items[i]->title();
            title.erase(std::remove(title.begin(), title.end(), ' '), title.end());
            if (title == std::to_string(n)) {
                shelltest::tapView(*screen, *tabs[i]);
                return ::testing::AssertionSuccess();
            }
            titles += "|" + title;
        }
        return ::testing::AssertionFailure() << "no tab for page " << n << " in the strip " << titles;
    }

    // Where the link to `address` is drawn in `cell`: its styled-text label
    // and a point of the link there (none when it does not show).
    struct DrawnLink {
        KXStyledTextLabel* label = nullptr;
        gfx::Point at;
    };
    static std::optional<DrawnLink> linkDrawnIn(ui::View& cell, const std::string& address) {
        std::optional<DrawnLink> found;
        std::function<void(ui::View&)> find = [&](ui::View& v) {
            if (auto* label = dynamic_cast<KXStyledTextLabel*>(&v); label && label->text() && !found) {
                const gfx::EdgeInsets inset = label->contentInset();
                for (double y = 1; y < label->bounds().size.height && !found; y += 3)
                    for (double x = 1; x < label->bounds().size.width && !found; x += 3) {
                        KXStyledBoxFrame* f = label->text()->hitTest({x, y});
                        for (KXStyledBoxFrame* at = f; at && !found; at = at->parentFrame()) {
                            auto* link = dynamic_cast<KXStyledLinkNode*>(at->element());
                            if (link && link->URL() == address)
                                found = DrawnLink{label, gfx::Point{x + inset.left, y + inset.top}};
                        }
                    }
            }
            for (const auto& child : v.subviews()) find(*child);
        };
        find(cell);
        return found;
    }

    // Taps a mail link of the first post where it is drawn: `program` alone
    // is started, handed `mailto` (the mail program, or the desktop's opener,
    // which hands it to the mail program); nothing opens in the program, the
    // post is not chosen (its row keeps its colour) and no menu shows. The
    // touch leaves nothing behind: the next tap on the post chooses it.
    void tapMailLinkExpectingTheMailProgramOnly(const core::RecordingLauncher& launcher, ui::TableViewCell& cell,
                                                const DrawnLink& link, const std::string& program,
                                                const std::string& mailto) {
        const size_t depth = nav()->viewControllers().size();
        tapInPost(*link.label, link.at);
        ASSERT_TRUE(waitUntil([&] { return !launcher.launched().empty(); }));
        ASSERT_EQ(launcher.launched().size(), 1u);
        EXPECT_EQ(launcher.launched()[0].front(), program);
        EXPECT_EQ(launcher.launched()[0].back(), mailto);
        EXPECT_EQ(nav()->viewControllers().size(), depth);
        EXPECT_EQ(page_->menus().selectedIndex(), ThreadPageMenus::kNoSelection);
        EXPECT_FALSE(ui::MenuController::shared().isMenuVisible());
        EXPECT_TRUE(ui::MenuController::shared().menuItems().empty());
        EXPECT_EQ(cell.contentView().backgroundColor(), shell::themeColors().GlobalThreadBGColor);

        ASSERT_TRUE(tapFirstAuthor());
        EXPECT_EQ(page_->menus().selectedIndex(), 0);
        EXPECT_TRUE(ui::MenuController::shared().isMenuVisible());
    }

    // The addresses handed to the desktop's opener from now on, kept instead
    // of opened (until the test ends).
    std::vector<std::string>& keepOutsideLinks() {
        ui::setExternalOpenerHookForTesting([this](const std::string& url) {
            outside_.push_back(url);
            return core::okStatus();
        });
        return outside_;
    }

    std::shared_ptr<ZBPageController> page_;
    std::vector<std::string> outside_;
};

// The tests that look at the pictures the forum serves (post pictures
// counted as fetched, avatars drawn): the in-process forum serves them as
// the fake does.
class PageScreenPicturesTest : public PageScreenTest {
protected:
    void SetUp() override {
        PageScreenTest::SetUp();
        recorded->servePictures();
    }
    // The paths of the post pictures the forum served, in order.
    std::vector<std::string> picturesAsked() const { return recorded->picturesAsked(); }
    // How many times the forum served the post picture at `url`.
    size_t timesAsked(const std::string& url) const {
        const std::string path = url.substr(url.find('/', std::string("http://").size()));
        const auto asked = picturesAsked();
        return size_t(std::count(asked.begin(), asked.end(), path));
    }
};

TEST_F(PageScreenTest, FirstPageShowsAuthorsNumbersAndTextsOfItsPosts) {
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    EXPECT_EQ(page_->curPageNum(), 1);
    EXPECT_EQ(page_->posts().size(), 20u);
    EXPECT_EQ(calls("get_thread"), 1u);
    expectRowsShowPosts(*page_);
    const std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("Post 1. A long word"), std::string::npos) << dump;
    // The names shown are kept for the forum (the composers read them back).
    EXPECT_EQ(ZBCacheManager::sharedInstance().LoadForumConfigStringUserForumURL("hana", forum).stringValue(), "花子");
    // A strip of three pages: Page, 1, 2, 3 with the first chosen.
    ASSERT_EQ(page_->strip()->tabItems().size(), 4u);
    EXPECT_EQ(page_->strip()->selectedTabItem()->title(), " 1 ");
}

// Each post's body lies on its panel: the theme's post background with a
// thin grey border, from below the author line to the row's end, on the
// thread's background; the body's texts are drawn inside it.
TEST_F(PageScreenTest, EachPostsBodyLiesOnItsPanel) {
    page_ = open(topic("302", 19));
    ASSERT_NE(page_, nullptr);
    screen->advance(0.1);
    const double w = table()->bounds().size.width;
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        auto cell = table()->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        ui::View* panel = cell->viewWithTag(ZBPageController::kPostFrameTag);
        ASSERT_NE(panel, nullptr) << ui::dumpViewTree(*cell);
        const double height = page_->rows().postRowHeight(row - 1);
        EXPECT_EQ(panel->frame(), ui::Rect(5, 54 + 5, w - 10, height - 54 - 10));
        EXPECT_EQ(panel->backgroundColor(), std::optional<gfx::Color>(shell::themeColors().GlobalThreadFrameColor));
        EXPECT_EQ(cell->contentView().backgroundColor(),
                  std::optional<gfx::Color>(shell::themeColors().GlobalThreadBGColor));
        // The body's first text lies on the panel.
        const KXStyledTextLabel* text = nullptr;
        double left = w;
        for (const auto& v : cell->contentView().subviews())
            if (auto* label = dynamic_cast<const KXStyledTextLabel*>(v.get())) {
                if (!text) text = label;
                left = std::min(left, label->frame().minX() + label->contentInset().left);
                // Its lines keep 15 points from the row's sides.
                EXPECT_LE(label->frame().maxX() - label->contentInset().right, w - 15);
            }
        ASSERT_NE(text, nullptr) << ui::dumpViewTree(*cell);
        EXPECT_GE(text->frame().minY(), panel->frame().minY());
        EXPECT_LE(text->frame().maxY(), panel->frame().maxY());
        EXPECT_EQ(left, 15);
    }
}

// The posts' text takes the theme's post text colour, also after the theme
// changed while the page was open.
TEST_F(PageScreenTest, PostTextTakesTheThemesColour) {
    std::function<KXStyledTextLabel*(ui::View&)> styledLabelIn = [&](ui::View& v) -> KXStyledTextLabel* {
        if (auto* label = dynamic_cast<KXStyledTextLabel*>(&v)) return label;
        for (const auto& child : v.subviews())
            if (auto* found = styledLabelIn(*child)) return found;
        return nullptr;
    };
    auto postTextColour = [&]() -> std::optional<gfx::Color> {
        for (const auto& cell : table()->visibleCells())
            if (auto* label = styledLabelIn(*cell)) return label->textColor();
        return std::nullopt;
    };
    // The built-in theme comes back whatever happens below.
    struct ThemeBack {
        ~ThemeBack() {
            shell::ZBColorManager::ResetColorToDefault(core::Settings::shared());
            shell::ZBColorManager::applyColorTheme(core::Settings::shared());
        }
    } themeBack;
    auto same = [](const gfx::Color& a, const gfx::Color& b) {
        return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6;
    };
    core::Settings& settings = core::Settings::shared();
    shell::ZBColorManager::SetColorToDarkStyle(settings);
    shell::ZBColorManager::applyColorTheme(settings);
    const gfx::Color dark = shell::themeColors().postTextColor;
    ASSERT_FALSE(same(dark, gfx::Color::black()));
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    screen->advance(0.1);
    auto shown = postTextColour();
    ASSERT_TRUE(shown.has_value()) << screen->window().dumpTree();
    EXPECT_TRUE(same(*shown, dark));

    // Back to the built-in theme: the next rows drawn take it.
    shell::ZBColorManager::ResetColorToDefault(settings);
    shell::ZBColorManager::applyColorTheme(settings);
    page_->table()->reloadData();
    screen->advance(0.1);
    shown = postTextColour();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(same(*shown, shell::themeColors().postTextColor));
    EXPECT_FALSE(same(*shown, dark));
}

TEST_F(PageScreenTest, OpenedFromTheTopicListAfterTheLandingSheet) {
    loginAs("reader", "reader-pw");
    core::Settings::shared().set("newLandingBehavior", Value(3));
    auto list = showLongThreads();
    ASSERT_NE(list, nullptr);
    const Value& topics = list->list(forums::TopicList::Normal);
    int row = -1;
    for (size_t i = 0; i < topics.size(); ++i)
        if (topics[i]["topic_id"].stringValue() == "304" || topics[i]["topic_id"].integerValue() == 304) row = int(i);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(shelltest::tapRow(*screen, *list->table(forums::TopicList::Normal), {0, row}));
    ui::ActionSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = dynamic_cast<ui::ActionSheet*>(screen->window().viewWithTag(shell::kLandingSheetTag));
        return sheet != nullptr;
    })) << screen->window().dumpTree();
    ASSERT_TRUE(shelltest::tapText(*screen, "Oldest Post"));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ZBPageController*>(nav()->topViewController()) != nullptr; }));
    page_ = std::static_pointer_cast<ZBPageController>(nav()->topViewController()->shared_from_this());
    ASSERT_TRUE(settled(*page_)) << screen->window().dumpTree();
    EXPECT_EQ(page_->curPageNum(), 1);
    expectRowsShowPosts(*page_);
    EXPECT_NE(screen->window().dumpTree().find("Post 1. A long word"), std::string::npos);
}

TEST_F(PageScreenTest, PushedPagesLandOnTheirPostWithItsNumberInView) {
    // A page opened from a push payload logs in again, then loads around its
    // post (or the member's first unread one) and shows that post's row.
    loginAs("reader", "reader-pw");
    struct Case {
        int64_t pType;
        const char* post;
        const char* method;
        int64_t page, row, number;
    };
    // First unread first: a page kept by an earlier case would show from the
    // cache without a call (its force-refresh mark is set).
    const Case cases[] = {
        {threadpage::kLoadFirstUnread, "", "get_thread_by_unread", 2, 19, 39},
        {threadpage::kLoadAroundPost, "3040040", "get_thread_by_post", 3, 1, 41},
        {threadpage::kLoadAroundPost, "3040039", "get_thread_by_post", 2, 20, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.post);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        shell::ThreadPageArgs a = topic("304", 0, c.pType == threadpage::kLoadFirstUnread ? 0 : 1);
        a.pType = c.pType;
        a.postIDForByPost = c.post;
        a.isNotification = true;
        page_ = open(a);
        ASSERT_NE(page_, nullptr);
        const auto log = loggedMethods();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.method);
        EXPECT_EQ(std::count(log.begin(), log.end(), "login"), 1);
        EXPECT_EQ(calls("get_thread"), 0u);
        EXPECT_EQ(page_->curPageNum(), c.page);
        EXPECT_EQ(page_->landedRow(), c.row);
        EXPECT_EQ(page_->strip()->selectedTabItem()->title(), " " + std::to_string(c.page) + " ");
        expectRowsShowPosts(*page_);
        const auto rows = postRowsOfDump(ui::dumpViewTree(*page_->view()));
        ASSERT_TRUE(rows.count(int(c.row))) << ui::dumpViewTree(*page_->view());
        const auto& texts = rows.at(int(c.row));
        EXPECT_NE(std::find(texts.begin(), texts.end(), "#" + std::to_string(c.number)), texts.end());
        nav()->popViewController(false);
        page_.reset();
        ASSERT_TRUE(core::waitForIdle(30));
    }
}

TEST_F(PageScreenTest, PagingCallsOncePerPageAndNeverForACachedPage) {
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));

    struct Step {
        const char* what;
        std::function<void()> act;
        int64_t page;
        size_t calls;  // get_thread calls so far
    };
    // A tab of the strip at the top of the page (tab 0 is its label).
    auto stripTab = [&](bool last, size_t index) {
        ASSERT_NE(page_->strip(), nullptr);
        const auto& tabs = page_->strip()->tabViews();
        ASSERT_GT(tabs.size(), index);
        shelltest::tapView(*screen, *(last ? tabs.back() : tabs[index]));
    };
    // A button of the pagination row, at the bottom of the page.
    auto pagingButton = [&](int tag) {
        ASSERT_TRUE(wheelToRow(int(page_->posts().size()) + 1));
        ASSERT_NE(button(tag), nullptr);
        shelltest::tapView(*screen, *button(tag));
    };
    const std::vector<Step> steps = {
        {"strip tab 2", [&] { stripTab(false, 2); }, 2, 1},
        {"next button", [&] { pagingButton(ZBPageController::kNextButtonTag); }, 3, 2},
        {"previous (cached)", [&] { pagingButton(ZBPageController::kPreviousButtonTag); }, 2, 2},
        {"first from the strip (cached)", [&] { stripTab(false, 1); }, 1, 2},
        {"last from the strip", [&] { stripTab(true, 0); }, 10, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.act == nullptr) continue;
        s.act();
        ASSERT_TRUE(settled(*page_));
        EXPECT_EQ(page_->curPageNum(), s.page);
        EXPECT_EQ(calls("get_thread"), s.calls);
        ASSERT_TRUE(shelltest::scrollToTop(*screen, *page_->table()));
        expectRowsShowPosts(*page_);
    }
}

// A page belongs to the forum it was opened in: after the shell entered
// another forum, paging still asks the page's own forum, and the page's
// place and posts are kept under it.
TEST_F(PageScreenTest, PagingAfterTheShellEnteredAnotherForumAsksThePagesOwnForum) {
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    // Nothing answers at the other forum's address.
    const std::string other = "http://127.0.0.1:1/";
    ShellState::setCurrentForum(other, "Elsewhere", 2);
    ASSERT_NE(stripTab(2), nullptr);
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*stripTab(2)) + "}]"));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(topAlert(), nullptr) << topAlert()->message();
    EXPECT_EQ(calls("get_thread"), 1u);
    EXPECT_EQ(page_->curPageNum(), 2);
    expectRowsShowPosts(*page_);
    core::Settings& settings = core::Settings::shared();
    EXPECT_EQ(settings.integerForKey(threadpage::lastVisitedPageKey(forum, "305")), 2);
    EXPECT_FALSE(settings.exists(threadpage::lastVisitedPageKey(other, "305")));
    EXPECT_FALSE(ZBCacheManager::sharedInstance()
                     .LoadTopicPageTopicIDPageNum(ForumRef::of(forum), Value("305"), Value("2"))
                     .empty());
}

TEST_F(PageScreenTest, JumpDialogRefusesAPageBeyondTheLastAndOpensAGoodOne) {
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    ASSERT_NE(stripGap(), nullptr);
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*stripGap()) + R"(}, {"wait": "Jump To"}, {"type": "11"}])"))
        << screen->window().dumpTree();
    auto* navc = dynamic_cast<ui::NavigationController*>(page_->presentedViewController());
    ASSERT_NE(navc, nullptr);
    auto* field = dynamic_cast<ui::TextField*>(navc->topViewController()->view()->viewWithTag(shell::kPageJumpFieldTag));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(screen->key(ui::key::Return));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Invalid Page Number");
    EXPECT_EQ(topAlert()->message(), "This thread has 10 pages.");
    EXPECT_NE(screen->window().dumpTree().find("This thread has 10 pages."), std::string::npos);
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    // The field typed afresh, Return.
    ASSERT_TRUE(shelltest::typeAfresh(*screen, *field, "7"));
    ASSERT_TRUE(screen->key(ui::key::Return));
    ASSERT_TRUE(waitUntil([&] { return page_->curPageNum() == 7 && page_->presentedViewController() == nullptr; }));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(calls("get_thread"), 1u);
    EXPECT_EQ(page_->strip()->selectedTabItem()->title(), "7");
    expectRowsShowPosts(*page_);
}

// A page typed in the jump dialog (opened from the strip's gap) is shown by
// the page that asked: one call for that page, the strip and the rows on it,
// and it becomes the thread's remembered page. It reaches no other page: a
// page opened later chooses its own, whatever an older version left in the
// settings.
TEST_F(PageScreenTest, ATypedPageIsShownByThePageThatAskedAndReachesNoLaterPage) {
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    ASSERT_NE(stripGap(), nullptr);
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*stripGap()) +
                          R"(}, {"wait": "Jump To"}, {"type": "7"}, {"tap": "Jump"}])"))
        << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() == nullptr; }));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(page_->curPageNum(), 7);
    EXPECT_EQ(page_->strip()->selectedTabItem()->title(), "7");
    const std::vector<std::string> asked = loggedParams("get_thread");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("120,139"), std::string::npos) << asked[0];
    expectRowsShowPosts(*page_);
    nav()->popViewController(false);
    page_.reset();

    struct Case {
        const char* what;
        shell::ThreadPageArgs args;
        std::function<void()> before;
        int64_t page;
    };
    const Case cases[] = {
        {"another topic opens on its first page", topic("304", 44), {}, 1},
        {"a typed page an older version left in the settings is ignored", topic("304", 44),
         [] {
             core::Settings::shared().set("VTRS_inputNum", int64_t(2));
             core::Settings::shared().set("VTRS_hasInputNum", true);
         },
         1},
        {"the jumped topic opens on the page it showed last", topic("305", 199), {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        page_ = open(c.args);
        ASSERT_NE(page_, nullptr);
        EXPECT_EQ(page_->curPageNum(), c.page);
        EXPECT_EQ(Value(page_->strip()->selectedTabItem()->title()).integerValue(), c.page);
        expectRowsShowPosts(*page_);
        nav()->popViewController(false);
        page_.reset();
    }
}

TEST_F(PageScreenTest, SpoilerStaysAsLeftAfterPagingAwayAndBack) {
    // Post 6 of a topic holds a spoiler (the sixth text of the cycle).
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    const std::string id = page_->posts()[5]["post_id"].isString() ? page_->posts()[5]["post_id"].stringValue()
                                                                    : std::to_string(page_->posts()[5]["post_id"].integerValue());
    ASSERT_TRUE(wheelToRow(6, true));
    EXPECT_NE(screen->window().dumpTree().find("Show Spoiler"), std::string::npos) << screen->window().dumpTree();
    const double closed = page_->rows().postRowHeight(5);
    ASSERT_TRUE(shelltest::tapText(*screen, "Show Spoiler"));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(page_->rows().spoilerStates(id)["0"].stringValue(), "1");
    const double opened = page_->rows().postRowHeight(5);
    EXPECT_GT(opened, closed);
    std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("Hide Spoiler"), std::string::npos) << dump;
    EXPECT_NE(dump.find("lighthouse keeper"), std::string::npos) << dump;

    // Page 2 has its own post at row 6: its spoiler is closed.
    ASSERT_TRUE(tapPageInTheStrip(2));
    ASSERT_TRUE(settled(*page_));
    ASSERT_TRUE(wheelToRow(6, true));
    dump = screen->window().dumpTree();
    EXPECT_EQ(dump.find("Hide Spoiler"), std::string::npos) << dump;

    ASSERT_TRUE(tapPageInTheStrip(1));
    ASSERT_TRUE(settled(*page_));
    ASSERT_TRUE(wheelToRow(6, true));
    dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("Hide Spoiler"), std::string::npos) << dump;
    EXPECT_NE(dump.find("lighthouse keeper"), std::string::npos) << dump;
    EXPECT_EQ(page_->rows().postRowHeight(5), opened);
}

TEST_F(PageScreenTest, RefusedPageShowsThreadErrorAndThePageStaysUsable) {
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    struct Case {
        const char* fault;
        const char* message;
    };
    // A fault the alert table knows, and one it does not: both say "Thread Error".
    const Case cases[] = {
        {R"([3,"bad page"])", "The page you are visiting is invalid."},
        {R"([99,"No such topic here."])", "No such topic here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(control(std::string(R"({"action":"queue","method":"get_thread","fault":)") + c.fault + "}"));
        ASSERT_TRUE(tapPageInTheStrip(2));
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !page_->isLoading(); }));
        EXPECT_EQ(topAlert()->title(), "Thread Error");
        EXPECT_EQ(topAlert()->message(), c.message);
        ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
        ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));
        // The shown page stays, numbered and chosen in the strip as before.
        EXPECT_EQ(page_->curPageNum(), 1);
        EXPECT_EQ(page_->strip()->selectedTabItem()->title(), " 1 ");
        EXPECT_EQ(page_->posts().size(), 20u);
        expectRowsShowPosts(*page_);
    }
    // Still usable: the same page loads on the next try.
    ASSERT_TRUE(tapPageInTheStrip(2));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(page_->curPageNum(), 2);
    EXPECT_EQ(page_->posts().size(), 20u);
    expectRowsShowPosts(*page_);
}

// A thread answer the page cannot use is a failed load, as a refused page
// is: "Thread Error" says why, the page shown stays with its number in the
// strip, nothing of the answer is kept, and the next try loads the page. A
// first page that fails so leaves the page usable: its topic sheet's
// "Refresh" loads it.
TEST_F(PageScreenTest, AnAnswerThePageCannotUseShowsThreadErrorWithTheReason) {
    struct Case {
        const char* what;
        const char* queued;  // what the forum does with the next get_thread
        const char* reason;  // what the message begins with
    };
    const Case cases[] = {
        {"a dropped connection", R"({"method":"get_thread","malformed":"drop_connection"})",
         "The connection was lost"},
        {"posts that are no list", R"({"method":"get_thread","answer":{"total_post_num":44,"posts":"none"}})",
         "The forum's answer holds no list of posts."},
        {"an empty page of 100 posts", R"({"method":"get_thread","answer":{"total_post_num":100,"posts":[]}})",
         "The forum sent no posts for page 2 of a topic of 100 posts."},
    };
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    const ForumRef shownForum = ForumRef::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control(c.queued));
        ASSERT_NE(stripTab(2), nullptr);
        ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*stripTab(2)) + "}]"));
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !page_->isLoading() && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        EXPECT_EQ(topAlert()->title(), "Thread Error");
        EXPECT_EQ(topAlert()->message().rfind(c.reason, 0), 0u) << topAlert()->message();
        EXPECT_NE(screen->window().dumpTree().find(c.reason), std::string::npos);
        ASSERT_TRUE(playSteps(R"([{"answer": "OK"}])"));
        // The page shown stays, numbered and chosen in the strip as before.
        EXPECT_EQ(page_->curPageNum(), 1);
        EXPECT_EQ(page_->strip()->selectedTabItem()->title(), " 1 ");
        EXPECT_EQ(page_->posts().size(), 20u);
        EXPECT_TRUE(page_->table()->isUserInteractionEnabled());
        expectRowsShowPosts(*page_);
        // Nothing of the answer was kept for page 2.
        EXPECT_TRUE(ZBCacheManager::sharedInstance()
                        .LoadTopicPageTopicIDPageNum(shownForum, Value("304"), Value("2"))
                        .empty());
    }
    // Still usable: the same page loads on the next try.
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*stripTab(2)) + "}]"));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(page_->curPageNum(), 2);
    EXPECT_EQ(page_->posts().size(), 20u);
    expectRowsShowPosts(*page_);
    nav()->popViewController(false);
    page_.reset();
    ASSERT_TRUE(core::waitForIdle(30));

    // The first page of a topic, unusable: the alert, and an empty page that
    // the topic sheet's Refresh fills.
    ASSERT_TRUE(control(R"({"method":"get_thread","answer":{"total_post_num":3,"posts":{"0":"x"}}})"));
    auto page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(topic("310", 1)));
    ASSERT_NE(page, nullptr);
    show(page);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !page->isLoading() && core::liveWorkers() == 0; }));
    EXPECT_EQ(topAlert()->title(), "Thread Error");
    EXPECT_EQ(topAlert()->message(), "The forum's answer holds no list of posts.");
    ASSERT_TRUE(playSteps(R"([{"answer": "OK"}])"));
    EXPECT_TRUE(page->posts().empty());
    EXPECT_FALSE(page->isLoaded());
    EXPECT_FALSE(showsBusyItem(*page));
    ui::BarButtonItem* action = page->navigationItem().rightBarButtonItem().get();
    ASSERT_NE(action, nullptr);
    ASSERT_NE(action->view(), nullptr);
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*action->view()) + R"(}, {"tap": "Refresh"}])"));
    ASSERT_TRUE(settled(*page)) << screen->window().dumpTree();
    EXPECT_EQ(page->posts().size(), 2u);
    page_ = page;
    const auto rows = postRowsOfDump(ui::dumpViewTree(*page->view()));
    ASSERT_EQ(rows.size(), 2u) << ui::dumpViewTree(*page->view());
    EXPECT_NE(std::find(rows.at(1).begin(), rows.at(1).end(), "oleg"), rows.at(1).end());
    EXPECT_NE(std::find(rows.at(2).begin(), rows.at(2).end(), "יעל"), rows.at(2).end());
}

// The composer's "reply just sent" flags are used up by the load that
// follows, also when it fails: coming back to the page later does not count
// the reply again nor jump to the last page.
TEST_F(PageScreenTest, AFailedLoadAfterAReplyUsesUpTheReplysFlags) {
    compose::registerScreens();
    loginAs("hana", "hana-pw");
    // Twenty posts on one page.
    page_ = open(topic("302", 19));
    ASSERT_NE(page_, nullptr);
    const std::string totalKey = threadpage::totalPostNumKey("302", forum);
    ASSERT_EQ(core::Settings::shared().integerForKey(totalKey), 20);
    // The reply is sent; the page's load after it fails.
    ASSERT_TRUE(control(R"({"method":"get_thread","fault":[3,"bad page"]})"));
    ASSERT_TRUE(playSteps(R"([{"tap": "Write something..."}, {"wait": "Reply to Topic"},
                             {"type": "One more word."}, {"tap": "Send"}])"));
    ASSERT_TRUE(waitUntil([&] {
        return topAlert() != nullptr && page_->presentedViewController() == nullptr && core::liveWorkers() == 0;
    })) << screen->window().dumpTree();
    EXPECT_EQ(topAlert()->title(), "Thread Error");
    ASSERT_TRUE(playSteps(R"([{"answer": "OK"}])"));
    EXPECT_EQ(core::Settings::shared().integerForKey(totalKey), 21);
    EXPECT_EQ(page_->curPageNum(), 1);

    // The reader opens a profile and comes back: the page stays as it was.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    auto avatar = table()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(avatar, nullptr);
    ui::View* avatarButton = avatar->viewWithTag(ZBPageController::kAvatarButtonTag);
    ASSERT_NE(avatarButton, nullptr);
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*avatarButton) + "}]"));
    ASSERT_NE(nav()->topViewController(), page_.get());
    ASSERT_TRUE(playSteps(R"([{"back": true}])"));
    ASSERT_EQ(nav()->topViewController(), page_.get());
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(calls("get_thread"), 0u);
    EXPECT_EQ(core::Settings::shared().integerForKey(totalKey), 21);
    EXPECT_EQ(page_->curPageNum(), 1);
    EXPECT_EQ(page_->strip()->selectedTabItem()->title(), " 1 ");
    expectRowsShowPosts(*page_);
}

TEST_F(PageScreenTest, RotationLaysOutAgainKeepingThePlace) {
    // The reader lets the screen turn with the device.
    struct LandscapeOn {
        bool saved = shell::displayGlobals().landscape;
        LandscapeOn() { shell::displayGlobals().landscape = true; }
        ~LandscapeOn() { shell::displayGlobals().landscape = saved; }
    } landscape;
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(wheelToRow(8, true));
    const double portraitWidth = page_->table()->frame().size.width;
    const double heightBefore = page_->rows().postRowHeight(7);
    ASSERT_TRUE(screen->rotate(3));
    ASSERT_TRUE(settled(*page_));
    EXPECT_GT(page_->table()->frame().size.width, portraitWidth);
    EXPECT_EQ(page_->table()->indexPathsForVisibleRows().front().row, 8);
    EXPECT_NE(page_->rows().postRowHeight(7), heightBefore);  // measured again for the new width
    expectRowsShowPosts(*page_);
    ASSERT_TRUE(screen->rotate(1));
    ASSERT_TRUE(settled(*page_));
    EXPECT_EQ(page_->table()->frame().size.width, portraitWidth);
    EXPECT_EQ(page_->table()->indexPathsForVisibleRows().front().row, 8);
}

// A tablet turned while the thread shows: a reader at the top keeps the page
// strip in view through every turn; a reader further down keeps the post at
// the top of the screen in view and is not sent back to the strip.
TEST_F(PageScreenTest, TurningATabletKeepsTheReadersPlaceAtTheTopAndFurtherDown) {
    core::Settings::shared().set("IsOniPad", true);
    (void)screen->window().setDeviceLayout(ui::DeviceKind::Tablet, 1);
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    // The strip's place on the window against the table's shown part, with
    // the page's dump (the table's line carries its scroll offset).
    auto stripInView = [&]() -> ::testing::AssertionResult {
        const std::string dump = ui::dumpViewTree(*page_->view());
        if (dump.find("KXTabStrip") == std::string::npos)
            return ::testing::AssertionFailure() << "no strip\n" << dump;
        const ui::Rect strip = page_->strip()->convertRectTo(page_->strip()->bounds(), nullptr);
        const ui::Rect shown = table()->convertRectTo(table()->bounds(), nullptr);
        if (strip.minY() < shown.minY() || strip.maxY() > shown.maxY())
            return ::testing::AssertionFailure() << "strip " << strip.minY() << ".." << strip.maxY() << " outside "
                                                 << shown.minY() << ".." << shown.maxY() << "\n" << dump;
        return ::testing::AssertionSuccess();
    };
    auto turn = [&](int orientation) {
        ASSERT_TRUE(screen->rotate(orientation));
        ASSERT_TRUE(settled(*page_));
    };
    ASSERT_TRUE(stripInView());
    for (const int orientation : {3, 1, 4, 1}) {
        SCOPED_TRACE(orientation);
        turn(orientation);
        EXPECT_EQ(ShellState::isPortrait(), orientation == 1);
        EXPECT_TRUE(stripInView());
        expectRowsShowPosts(*page_);
    }

    // Further down: the wheel brings the tenth post into sight.
    ASSERT_TRUE(shelltest::wheelIntoSight(*screen, *table(), [&]() -> std::optional<ui::Rect> {
        return table()->convertRectTo(table()->rectForRowAtIndexPath({0, 10}), nullptr);
    }));
    ASSERT_FALSE(stripInView());
    const auto before = postRowsOfDump(ui::dumpViewTree(*page_->view()));
    ASSERT_FALSE(before.empty());
    const int reading = before.begin()->first;
    ASSERT_GT(reading, 1);
    for (const int orientation : {3, 1}) {
        SCOPED_TRACE(orientation);
        turn(orientation);
        const std::string dump = ui::dumpViewTree(*page_->view());
        EXPECT_TRUE(postRowsOfDump(dump).count(reading)) << "post row " << reading << "\n" << dump;
        EXPECT_FALSE(stripInView());
        expectRowsShowPosts(*page_);
    }
}

// Back from the background after the auto-refresh interval, the shell has
// the page refresh itself: one call for the page shown, and the reader is
// left on the same page at the same post.
TEST_F(PageScreenTest, ARefreshOnReturnKeepsThePageAndThePlace) {
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(tapPageInTheStrip(2));
    ASSERT_TRUE(settled(*page_));
    ASSERT_TRUE(wheelToRow(8, true));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    // The program goes to the background and comes back past the chosen
    // interval (every return).
    core::Settings::shared().set("newAutoRefreshEnabled", true);
    core::Settings::shared().set("newAutoRefreshTime", int64_t(0));
    screen->minimize();
    screen->advance(1);
    screen->restore();
    ASSERT_TRUE(waitUntil([&] { return calls("get_thread") >= 1u; }));
    ASSERT_TRUE(settled(*page_));
    screen->advance(0.1);
    EXPECT_EQ(calls("get_thread"), 1u);
    EXPECT_EQ(page_->curPageNum(), 2);
    EXPECT_EQ(page_->table()->indexPathsForVisibleRows().front().row, 8);
    expectRowsShowPosts(*page_);
}

}  // namespace

namespace {

TEST_F(PageScreenTest, SearchHighlightsAreNeverStoredAndComeBackOnRestore) {
    shell::ThreadPageArgs a = topic("304", 44);
    a.highlightStr = "sentence";
    page_ = open(a);
    ASSERT_NE(page_, nullptr);
    const Value shown = page_->parts();
    const Value stored = ZBCacheManager::sharedInstance().LoadTopicPageCellTopicIDPageNum(ForumRef::current(),
                                                                                        Value("304"), Value("1"));
    ASSERT_EQ(stored.size(), shown.size());
    // The stored parts are the plain ones; the page marks its own copy.
    Value marked = Value::array();
    for (size_t i = 0; i < stored.size(); ++i) {
        Value p = stored[i];
        ZBContentParser::sharedInstance().highlightStringInCellPatterns("sentence", p);
        marked.push(std::move(p));
    }
    EXPECT_NE(json::toJson(stored), json::toJson(shown));
    EXPECT_EQ(json::toJson(marked), json::toJson(shown));

    // A second page of the same topic restores from the cache (no call) and
    // marks the words again.
    nav()->popViewController(false);
    page_.reset();
    ASSERT_TRUE(core::waitForIdle(30));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    page_ = open(a);
    ASSERT_NE(page_, nullptr);
    EXPECT_EQ(calls("get_thread"), 0u);
    EXPECT_EQ(json::toJson(page_->parts()), json::toJson(shown));
}

}  // namespace

TEST_F(PageScreenTest, APicturesTapOpensTheGalleryOnThatPicture) {
    // Topic 301's one post holds a picture among quotes, a list and a spoiler.
    page_ = open(topic("301", 0));
    ASSERT_NE(page_, nullptr);
    screen->advance(0.1);
    ui::Button* picture = nullptr;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        for (const auto& s : v.subviews()) {
            auto* b = dynamic_cast<ui::Button*>(s.get());
            const auto* a = b ? b->userDataAs<ZBContentAction>() : nullptr;
            if (a && a->kind == ZBContentAction::Kind::Gallery && !picture) picture = b;
            walk(*s);
        }
    };
    walk(*page_->view());
    ASSERT_NE(picture, nullptr) << ui::dumpViewTree(*page_->view());
    shelltest::tapView(*screen, *picture);
    ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() != nullptr; }));
    auto* nav = dynamic_cast<ui::NavigationController*>(page_->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* gallery = dynamic_cast<ZBPhotoFullScreenController*>(nav->topViewController());
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->selectedIndex(), 0);
    // The inline picture first, then the post's picture attachment.
    ASSERT_EQ(gallery->fullSizeImageURLArray().size(), 2u);
    EXPECT_NE(gallery->fullSizeImageURLArray()[0].find("welcome.png"), std::string::npos);
    EXPECT_EQ(gallery->description(), "Topic 301");
    ASSERT_NE(gallery->doneButton()->view(), nullptr);
    shelltest::tapView(*screen, *gallery->doneButton()->view());
    ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() == nullptr; }));
}

namespace {

// Every web address written in a page's content parts, in order.
std::vector<std::string> addressesIn(const Value& parts) {
    const std::string text = json::toJson(parts);
    std::vector<std::string> found;
    for (size_t at = text.find("http"); at != std::string::npos; at = text.find("http", at + 1)) {
        if (text.compare(at, 7, "http://") != 0 && text.compare(at, 8, "https://") != 0) continue;
        size_t end = at;
        while (end < text.size() && text[end] != '"' && text[end] != '\\' && text[end] != ' ' && text[end] != '<' &&
               text[end] != '[' && text[end] != ']')
            ++end;
        const std::string address = text.substr(at, end - at);
        if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
        at = end;
    }
    return found;
}

}  // namespace

// Topic 301's post links a topic, a post and a sub-forum of the same forum,
// another site and a mail address. Tapped in the text (the navigator hands
// the page the address), the forum's own links open their screens; the other
// site goes to the desktop through the one opener. The forum's system is read
// from its configuration as after entering the forum (one get_config).
TEST_F(PageScreenTest, TextLinksOpenTheForumsScreensOrTheOneOpener) {
    std::vector<std::string>& outside = keepOutsideLinks();
    core::Settings::shared().set("openLinkOption", int64_t(0));
    ZBDataManager& dm = *ZBDataManager::sharedInstance();
    ASSERT_TRUE(dm.isForumOpen());
    dm.parseForumConfig();
    auto tree = dm.callMethodWithParas("get_forum");
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(ZBCacheManager::sharedInstance().SaveForumArrayLongTermForumURLKeyForumID(
        tree.value(), ForumRef::of(forum), kZBForumTreeCacheKey, Value("-1")));
    page_ = open(topic("301", 0));
    ASSERT_NE(page_, nullptr);
    const std::vector<std::string> addresses = addressesIn(page_->parts());
    ASSERT_GE(addresses.size(), 4u) << json::toJson(page_->parts());

    // What each address opened: "topic N", "post N", "forum N" or "outside".
    std::vector<std::string> opened;
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        outside.clear();
        const size_t depth = nav()->viewControllers().size();
        // As a tap on the link in the styled text opens it: through the navigator.
        ASSERT_NE(KXNavigator::navigator().delegate(), nullptr);
        (void)KXNavigator::navigator().openURLAnimated(address, true);
        if (!outside.empty()) {
            EXPECT_EQ(outside, std::vector<std::string>{address});
            EXPECT_EQ(nav()->viewControllers().size(), depth);
            opened.push_back("outside");
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return nav()->viewControllers().size() == depth + 1 && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        ui::ViewController* top = nav()->topViewController();
        if (auto* thread = dynamic_cast<ZBPageController*>(top)) {
            ASSERT_TRUE(settled(*thread)) << screen->window().dumpTree();
            const std::string dump = ui::dumpViewTree(*thread->view());
            if (thread->landedRow()) {
                const Value& post = thread->posts()[size_t(*thread->landedRow() - 1)];
                opened.push_back("post " + post["post_id"].stringValue());
            } else {
                opened.push_back("topic " + thread->topicID());
                EXPECT_NE(dump.find("\"#1\""), std::string::npos) << dump;
            }
        } else if (auto* list = dynamic_cast<forums::ZBTopicsController*>(top)) {
            opened.push_back("forum " + std::string(list->forumID()));
            EXPECT_NE(screen->window().dumpTree().find("Reading Room"), std::string::npos) << screen->window().dumpTree();
        } else {
            opened.push_back("other");
        }
        nav()->popToViewController(page_.get(), false);
        screen->advance(0.5);
        // Back on the page, its links are the page's again.
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == page_.get(); }));
    }
    const std::vector<std::string> expected = {"topic 304", "post 3040040", "forum 10", "outside"};
    for (const std::string& e : expected)
        EXPECT_NE(std::find(opened.begin(), opened.end(), e), opened.end()) << e << " in " << testing::PrintToString(opened);
}

// Topic 301's post ends its links with a mail address. A tap on it in the
// drawn text opens the desktop's mail program (through the one launcher,
// an argument vector) addressed to it, and nothing else.
TEST_F(PageScreenTest, AMailLinkOpensTheDesktopMailProgramAddressedToIt) {
    const std::shared_ptr<core::RecordingLauncher> launcher = recordLaunches();
    std::vector<std::string>& outside = keepOutsideLinks();
    page_ = open(topic("301", 0));
    ASSERT_NE(page_, nullptr);
    // The mail link as the post's row draws it.
    std::function<KXStyledNode*(const KXStyledNodePtr&)> mailNodeIn = [&](const KXStyledNodePtr& first) -> KXStyledNode* {
        for (KXStyledNode* n = first.get(); n; n = n->nextSibling().get()) {
            if (dynamic_cast<KXStyledEmailNode*>(n)) return n;
            if (auto* e = dynamic_cast<KXStyledElement*>(n))
                if (KXStyledNode* found = mailNodeIn(e->firstChild())) return found;
        }
        return nullptr;
    };
    KXStyledTextLabel* mailLabel = nullptr;
    std::function<KXStyledNode*(ui::View&)> mailLinkIn = [&](ui::View& v) -> KXStyledNode* {
        if (auto* label = dynamic_cast<KXStyledTextLabel*>(&v); label && label->text())
            if (KXStyledNode* n = mailNodeIn(label->text()->rootNode())) {
                mailLabel = label;
                return n;
            }
        for (const auto& child : v.subviews())
            if (KXStyledNode* found = mailLinkIn(*child)) return found;
        return nullptr;
    };
    KXStyledNode* mail = nullptr;
    for (const auto& cell : table()->visibleCells())
        if ((mail = mailLinkIn(*cell))) break;
    ASSERT_NE(mail, nullptr) << screen->window().dumpTree();
    // Where the text draws it, brought into sight and tapped.
    auto mailRect = [&]() -> std::optional<ui::Rect> {
        mailLabel->text()->layoutIfNeeded();
        KXStyledFrame* frame = mailLabel->text()->getFrameForNode(mail);
        if (!frame) return std::nullopt;
        return mailLabel->convertRectTo(frame->bounds(), nullptr);
    };
    ASSERT_TRUE(mailRect());
    ASSERT_TRUE(shelltest::wheelIntoSight(*screen, *table(), mailRect));
    const size_t depth = nav()->viewControllers().size();
    screen->tap(gfx::Point(mailRect()->midX(), mailRect()->midY()));
    screen->runTurn();
    ASSERT_TRUE(waitUntil([&] { return !launcher->launched().empty(); }));
    const auto launched = launcher->launched();
    ASSERT_EQ(launched.size(), 1u);
    const std::vector<std::string>& argv = launched[0];
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv.front(), "xdg-email");
    EXPECT_EQ(argv.back(), "mailto:someone@example.org");
    EXPECT_TRUE(outside.empty());
    EXPECT_EQ(nav()->viewControllers().size(), depth);
    EXPECT_EQ(screen->window().dumpTree().find("No Mail Accounts"), std::string::npos);
}

// Topic 309's second post is taller than a row may draw: its row is cut and
// shows "More", which opens the whole post in the full-post viewer titled
// with its place in the topic and the topic's stored total. The short first
// post has no "More".
TEST_F(PageScreenTest, MoreOpensATallPostInTheFullPostViewer) {
    page_ = open(topic("309", 1));
    ASSERT_NE(page_, nullptr);
    ASSERT_EQ(page_->posts().size(), 2u);
    EXPECT_LT(page_->rows().postRowHeight(0), threadpage::ThreadRows::cappedRowHeight());
    EXPECT_EQ(page_->rows().postRowHeight(1), threadpage::ThreadRows::cappedRowHeight());
    ASSERT_TRUE(wheelToRow(2));
    // Only the tall row says "More" where its drawing stopped, with the
    // disclosure button at the row's end.
    ui::Button* more = nullptr;
    const double w = table()->bounds().size.width;
    for (const auto& cell : table()->visibleCells()) {
        auto* b = dynamic_cast<ui::Button*>(cell->viewWithTag(ZBPageController::kMoreButtonTag));
        if (!b) continue;
        EXPECT_EQ(table()->indexPathForCell(*cell).value_or(ui::IndexPath{0, -1}).row, 2);
        EXPECT_EQ(b->buttonType(), ui::ButtonType::DetailDisclosure);
        EXPECT_EQ(b->center(), gfx::Point(w - 20, threadpage::ThreadRows::cappedRowHeight() - 22));
        auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(ZBPageController::kMoreLabelTag));
        ASSERT_NE(label, nullptr) << ui::dumpViewTree(*cell);
        EXPECT_EQ(label->text(), "More");
        EXPECT_EQ(label->frame(), ui::Rect(w - 95, threadpage::ThreadRows::maxDrawnHeight(), 60, 40));
        more = b;
    }
    ASSERT_NE(more, nullptr) << ui::dumpViewTree(*page_->view());
    shelltest::tapView(*screen, *more);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ZBThreadExtController*>(nav()->topViewController()) != nullptr; }))
        << screen->window().dumpTree();
    screen->advance(0.5);
    const std::string dump = screen->window().dumpTree();
    EXPECT_NE(dump.find("\"2 of 2\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Line 1 of a post too tall for one row."), std::string::npos) << dump;
}

namespace {

// The styled-text labels below a view, in drawing order.
std::vector<KXStyledTextLabel*> styledLabelsIn(ui::View& root) {
    std::vector<KXStyledTextLabel*> out;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        if (auto* label = dynamic_cast<KXStyledTextLabel*>(&v); label && label->text()) out.push_back(label);
        for (const auto& child : v.subviews()) walk(*child);
    };
    walk(root);
    return out;
}

// A post of a thread answer: its number, author and body.
Value post(int id, const char* author, const std::string& body) {
    return Value{{"post_id", std::to_string(id)},
                 {"post_author_name", Value{{"$b64", author}}},
                 {"post_content", Value{{"$b64", body}}},
                 {"post_time", Value{{"$date", "now-1h"}}}};
}

// A body of `count` smilies between "Firstwordofsmilies." and "Lastwordofsmilies.".
std::string smileyBody(int count) {
    std::string body = "Firstwordofsmilies. ";
    for (int i = 0; i < count; ++i) body += ":) ";
    return body + "Lastwordofsmilies.";
}

// What the labels below a view show: the texts of their laid-out frames.
std::string shownText(ui::View& root) {
    std::string out;
    for (KXStyledTextLabel* label : styledLabelsIn(root)) out += label->text()->dumpFrames();
    return out;
}

}  // namespace

// Huge posts (40 KB of text, 20 000 smilies) show their first words in their
// rows, which end with "More" at the tallest drawing; the full post viewer
// shows the text's last words.
TEST_F(PageScreenTest, AHugePostShowsItsFirstWordsInItsRowAndItsLastInTheFullPostViewer) {
    std::string text = "Firstwordofpost of the huge post. ";
    for (int i = 0; text.size() < 40 * 1000; ++i)
        text += "Sentence " + std::to_string(i) + (i % 9 == 0 ? " has [b]a bold part[/b]. " : " goes on and on. ");
    text += "Lastwordofpost.";
    const std::string smilies = smileyBody(20000);
    const Value answer{{"total_post_num", 3},
                       {"topic_title", Value{{"$b64", "Huge posts"}}},
                       {"forum_id", "12"},
                       {"posts", Value::array({post(3090000, "lin", "A short post."), post(3090001, "reader", text),
                                               post(3090002, "reader", smilies)})}};
    ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"answer", answer}})));
    page_ = open(topic("309", 2));
    ASSERT_NE(page_, nullptr);
    ASSERT_EQ(page_->posts().size(), 3u);
    for (const int row : {2, 3}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(page_->rows().postRowHeight(row - 1), threadpage::ThreadRows::cappedRowHeight());
        ASSERT_TRUE(wheelToRow(row));
        auto cell = table()->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        const std::string shown = shownText(*cell);
        EXPECT_NE(shown.find(row == 2 ? "Firstwordofpost" : "Firstwordofsmilies"),
                  std::string::npos)
            << shown.substr(0, 300);
        EXPECT_EQ(shown.find("Lastwordof"), std::string::npos);
        for (KXStyledTextLabel* label : styledLabelsIn(*cell))
            EXPECT_LE(label->frame().maxY(), threadpage::ThreadRows::maxDrawnHeight());
        auto* more = dynamic_cast<ui::Label*>(cell->viewWithTag(ZBPageController::kMoreLabelTag));
        ASSERT_NE(more, nullptr) << ui::dumpViewTree(*cell);
        EXPECT_EQ(more->text(), "More");
    }
    // The long text's row opens the full post viewer, which shows it to its end.
    ASSERT_TRUE(wheelToRow(2));
    auto cell = table()->cellForRowAtIndexPath({0, 2});
    ASSERT_NE(cell, nullptr);
    auto* more = dynamic_cast<ui::Button*>(cell->viewWithTag(ZBPageController::kMoreButtonTag));
    ASSERT_NE(more, nullptr);
    shelltest::tapView(*screen, *more);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ZBThreadExtController*>(nav()->topViewController()) != nullptr; }));
    screen->advance(0.5);
    auto* viewer = dynamic_cast<ZBThreadExtController*>(nav()->topViewController());
    ASSERT_NE(viewer, nullptr);
    ui::ScrollView* scroll = viewer->contentScrollView();
    ASSERT_NE(scroll, nullptr);
    const std::string whole = shownText(*scroll);
    EXPECT_NE(whole.find("Firstwordofpost"), std::string::npos);
    EXPECT_NE(whole.find("Lastwordofpost"), std::string::npos);
    for (KXStyledTextLabel* label : styledLabelsIn(*scroll))
        EXPECT_LE(label->frame().maxY(), scroll->contentSize().height);
    EXPECT_EQ(ui::dumpViewTree(*scroll).find("View full content in Safari"), std::string::npos);

    // Turned sideways and back, the viewer lays the post out across the
    // screen it shows at, its scrolling area within the screen.
    for (int orientation : {3, 1}) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(screen->rotate(orientation));
        screen->advance(0.5);
        ASSERT_EQ(nav()->topViewController(), viewer);
        ui::ScrollView* turned = viewer->contentScrollView();
        ASSERT_NE(turned, nullptr);
        const ui::Rect shownAt = viewer->view()->bounds();
        EXPECT_EQ(shownAt.width(), orientation == 3 ? 480 : 320);
        EXPECT_EQ(turned->frame().size.width, shownAt.width()) << ui::dumpViewTree(*viewer->view());
        EXPECT_LE(turned->frame().maxY(), shownAt.height()) << ui::dumpViewTree(*viewer->view());
        EXPECT_GE(turned->frame().maxY(), shownAt.height() - 1) << ui::dumpViewTree(*viewer->view());
        const std::string turnedText = shownText(*turned);
        EXPECT_NE(turnedText.find("Firstwordofpost"), std::string::npos);
        EXPECT_NE(turnedText.find("Lastwordofpost"), std::string::npos);
    }
}

// A post of 20 000 smilies shows its first words on the page, and the page
// stays usable while and after it shows: a drag scrolls the table, and a tap
// on the reply bar's field opens the reply composer. (The 100 000 of the heavy
// benchmark take the sanitized build's page-save worker longer than a wait
// for idle allows under load.)
TEST_F(PageScreenTest, APostOfTwentyThousandSmiliesShowsItsStartAndThePageStaysUsable) {
    loginAs("reader", "reader-pw");
    const std::string smilies = smileyBody(20000);
    const Value answer{{"total_post_num", 3},
                       {"topic_title", Value{{"$b64", "Smilies"}}},
                       {"forum_id", "12"},
                       {"can_reply", Value{{"$bool", true}}},
                       {"posts", Value::array({post(3100000, "reader", smilies), post(3100001, "lin", "A short answer."),
                                               post(3100002, "reader", "Another short answer.")})}};
    ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"answer", answer}})));
    shelltest::ScreenRecorder recorder({"ZBPostController"});
    page_ = open(topic("310", 2));
    ASSERT_NE(page_, nullptr);
    ASSERT_EQ(page_->posts().size(), 3u);
    const std::string dump = ui::dumpViewTree(*page_->view());
    EXPECT_NE(dump.find("Firstwordofsmilies"), std::string::npos) << dump.substr(0, 2000);
    EXPECT_EQ(dump.find("Lastwordofsmilies"), std::string::npos);

    // A drag up the table scrolls it.
    const gfx::Rect table = page_->table()->convertRectTo(page_->table()->bounds(), nullptr);
    const double before = page_->table()->contentOffset().y;
    const auto at = [](double x, double y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; };
    ASSERT_TRUE(playSteps("[{\"drag\": [" + at(table.midX(), table.maxY() - 40) + ", " + at(table.midX(), table.minY() + 40) +
                          "], \"duration\": 0.4}, {\"advance\": 1}]"));
    ASSERT_TRUE(settled(*page_));
    EXPECT_GT(page_->table()->contentOffset().y, before + 100) << screen->window().dumpTree();

    // The reply bar's field opens the reply composer.
    EXPECT_TRUE(recorder.made().empty());
    ASSERT_TRUE(playSteps(R"([{"tap": "Write something..."}])")) << screen->window().dumpTree();
    ASSERT_EQ(recorder.made().size(), 1u);
    EXPECT_EQ(recorder.lastArgs("ZBPostController")["topic_id"].stringValue(), "310");
    EXPECT_NE(page_->presentedViewController(), nullptr);
}

// A heavy page's rows are measured in the turn that takes the answer and
// made and drawn in the next. Opened by a tap on its topic's row, the page
// keeps its loading label, and shows no post row, after the measuring turn;
// the next turn shows the first words. Back pressed between the two turns
// takes the page away: it is released and its work ends with it.
TEST_F(PageScreenTest, AHeavyPageKeepsItsLoadingLabelUntilItsRowsAreMadeAndMayBeLeftInBetween) {
    loginAs("reader", "reader-pw");
    core::Settings::shared().set("newLandingBehavior", Value(2));  // "Oldest Post": the tapped topic opens
    const Value answer{{"total_post_num", 3},
                       {"topic_title", Value{{"$b64", "Forty-five posts: the reading list"}}},
                       {"forum_id", "11"},
                       {"posts", Value::array({post(3110000, "reader", smileyBody(20000)),
                                               post(3110001, "lin", "A short answer.")})}};
    auto list = showLongThreads();
    ASSERT_NE(list, nullptr);
    auto postRows = [](ui::View& v) { return postRowsOfDump(ui::dumpViewTree(v)).size(); };
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "Back between the turns" : "staying");
        // Each opening loads: nothing of the page kept from the one before.
        ASSERT_TRUE(core::waitForIdle(30));
        ZBCacheManager::sharedInstance().ClearForumCache(forum);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        const std::string gate = leave ? "heavy-left" : "heavy";
        ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"hold", gate}, {"answer", answer}})));
        ASSERT_TRUE(playSteps(R"([{"tap": "Forty-five posts: the reading list"}])")) << screen->window().dumpTree();
        ASSERT_TRUE(waitUntil([&] {
            return dynamic_cast<ZBPageController*>(nav()->topViewController()) != nullptr && calls("get_thread") == 1;
        })) << screen->window().dumpTree();
        auto page = std::static_pointer_cast<ZBPageController>(nav()->topViewController()->shared_from_this());
        screen->advance(0.5);  // the push's slide ends
        ui::View* back = nav()->navigationBar().backButton();
        ASSERT_NE(back, nullptr);
        const ui::Point backAt = back->convertPointTo(ui::Point(back->bounds().midX(), back->bounds().midY()), nullptr);
        if (leave) screen->touchDown(backAt);

        // The answer comes in: turn by turn until the turn that measured its rows.
        ASSERT_TRUE(control(R"({"action":"release","gate":")" + gate + R"("})"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (page->rows().cachedHeights() == 0 && std::chrono::steady_clock::now() < end) {
            screen->runTurn();
            std::this_thread::yield();
        }
        ASSERT_GT(page->rows().cachedHeights(), 0u);
        EXPECT_TRUE(page->isLoading());
        EXPECT_FALSE(page->isLoaded());
        EXPECT_NE(page->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << ui::dumpViewTree(*page->view());
        EXPECT_EQ(postRows(*page->view()), 0u) << ui::dumpViewTree(*page->view());
        EXPECT_GT(core::liveWorkers(), 0);

        if (!leave) {
            screen->runTurn();
            EXPECT_EQ(page->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);
            EXPECT_GT(postRows(*page->view()), 0u);
            ASSERT_TRUE(settled(*page));
            const std::string dump = ui::dumpViewTree(*page->view());
            EXPECT_NE(dump.find("Firstwordofsmilies"), std::string::npos) << dump.substr(0, 2000);
            ASSERT_TRUE(playSteps(R"([{"back": true}])"));
            ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get(); }));
            continue;
        }
        std::weak_ptr<ZBPageController> weak = page;
        page.reset();
        screen->touchUp(backAt);
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(nav()->topViewController(), list.get());
        EXPECT_NE(screen->window().dumpTree().find("Forty-five posts: the reading list"), std::string::npos);
    }
}

// A page kept in the cache is read on a worker and shows as an arrived one
// does: until its rows exist the loading label is up and no load starts, turn
// after turn. Both roads: a page chosen in the strip, and the topic opened
// again from its list. Each touch's finger is lifted straight into the window,
// so the turns after it are the test's own. Back held down before a page is
// chosen and let go while the page is read takes the page away: it is
// released and its work ends with it.
TEST_F(PageScreenTest, APageFromTheCacheKeepsItsLoadingLabelUntilItsRowsAreMadeAndMayBeLeftInBetween) {
    loginAs("reader", "reader-pw");
    core::Settings::shared().set("newLandingBehavior", Value(2));  // "Oldest Post": the tapped topic opens
    const std::string title = "Forty-five posts: the reading list";
    auto answer = [&](int first, const std::string& body) {
        return Value{{"total_post_num", 45},
                     {"topic_title", Value{{"$b64", title}}},
                     {"forum_id", "11"},
                     {"posts", Value::array({post(first, "reader", body), post(first + 1, "lin", "A short answer.")})}};
    };
    // Page 1 a post of smilies, page 2 two short posts: each fetched once, then kept.
    const std::map<int64_t, std::string> firstWords{{1, "Firstwordofsmilies"}, {2, "Secondpagewords"}};
    auto list = showLongThreads();
    ASSERT_NE(list, nullptr);
    ZBCacheManager::sharedInstance().ClearForumCache(forum);
    ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"answer", answer(3120000, smileyBody(20000))}})));
    ASSERT_TRUE(playSteps(R"([{"tap": "Forty-five posts: the reading list"}])")) << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ZBPageController*>(nav()->topViewController()) != nullptr; }));
    page_ = std::static_pointer_cast<ZBPageController>(nav()->topViewController()->shared_from_this());
    ASSERT_TRUE(settled(*page_));
    ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"answer", answer(3120100, "Secondpagewords.")}})));
    ASSERT_NE(stripTab(2), nullptr);
    ASSERT_TRUE(playSteps("[{\"tap\": " + pointOf(*stripTab(2)) + "}]"));
    ASSERT_TRUE(settled(*page_));
    ASSERT_EQ(page_->curPageNum(), 2);
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));

    auto middle = [](ui::View& v) {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        return ui::Point(r.midX(), r.midY());
    };
    auto lift = [&](ui::Point at, uint64_t id) { screen->window().handleTouchUp(id, at, screen->now()); };
    auto dumpOf = [](ZBPageController& p) { return ui::dumpViewTree(*p.view()); };
    // Right after the touch: the page is being read, its label up, not shown.
    auto expectReadNotShown = [&](ZBPageController& p, int64_t number) {
        EXPECT_TRUE(p.isLoading());
        EXPECT_NE(p.view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << dumpOf(p);
        EXPECT_EQ(dumpOf(p).find(firstWords.at(number)), std::string::npos) << dumpOf(p);
        EXPECT_GT(core::liveWorkers(), 0);
    };
    // Turn by turn until the page's words show: in every turn before, the
    // label is up and the gate shut.
    auto turnUntilShown = [&](ZBPageController& p, int64_t number) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dumpOf(p).find(firstWords.at(number)) == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            ASSERT_NE(p.view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << dumpOf(p);
            ASSERT_TRUE(p.isLoading());
            screen->runTurn();
            std::this_thread::yield();
        }
    };
    // Then the rows are there, the label gone.
    auto expectShown = [&](ZBPageController& p, int64_t number) {
        EXPECT_EQ(p.view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << dumpOf(p);
        EXPECT_GT(postRowsOfDump(dumpOf(p)).size(), 0u);
        ASSERT_TRUE(settled(p));
        EXPECT_EQ(p.curPageNum(), number);
        EXPECT_NE(dumpOf(p).find(firstWords.at(number)), std::string::npos) << dumpOf(p).substr(0, 2000);
    };

    {
        SCOPED_TRACE("page 1 chosen in the strip");
        const ui::Point tab = middle(*stripTab(1));
        screen->touchDown(tab);
        lift(tab, 0);
        expectReadNotShown(*page_, 1);
        EXPECT_NE(dumpOf(*page_).find(firstWords.at(2)), std::string::npos);  // page 2's rows until then
        turnUntilShown(*page_, 1);
        expectShown(*page_, 1);
    }
    {
        SCOPED_TRACE("page 2 chosen in the strip, Back while it is read");
        ui::View* back = nav()->navigationBar().backButton();
        ASSERT_NE(back, nullptr);
        const ui::Point backAt = middle(*back);
        screen->touchDown(backAt, 1);
        const ui::Point tab = middle(*stripTab(2));
        screen->touchDown(tab, 0);
        lift(tab, 0);
        expectReadNotShown(*page_, 2);
        std::weak_ptr<ZBPageController> weak = page_;
        page_.reset();
        screen->touchUp(backAt, 1);
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(nav()->topViewController(), list.get());
    }
    {
        SCOPED_TRACE("the topic opened again from its list");
        const auto row = shell::findTextOnScreen(screen->window(), title);
        ASSERT_TRUE(row.has_value()) << screen->window().dumpTree();
        const ui::Point at(row->midX(), row->midY());
        screen->touchDown(at);
        lift(at, 0);
        auto* page = dynamic_cast<ZBPageController*>(nav()->topViewController());
        ASSERT_NE(page, nullptr) << screen->window().dumpTree();
        const int64_t number = page->curPageNum();
        expectReadNotShown(*page, number);
        EXPECT_FALSE(page->isLoaded());
        EXPECT_EQ(postRowsOfDump(dumpOf(*page)).size(), 0u) << dumpOf(*page);
        turnUntilShown(*page, number);
        expectShown(*page, number);
    }
    EXPECT_EQ(calls("get_thread"), 0u);
}

// A kept page opened from its list is read once, on a worker, with the
// topic's record: while the read is held the loading label is up and nothing
// shows; let go, the page's rows show once and nothing is asked of the
// forum. Opened again with the read held and left by Back, the page is
// released and its read, let go, runs nothing of it.
TEST_F(PageScreenTest, AKeptPageIsReadOnceOnAWorkerAndMayBeLeftMeanwhile) {
    loginAs("reader", "reader-pw");
    core::Settings::shared().set("newLandingBehavior", Value(2));  // "Oldest Post": the tapped topic opens
    const std::string title = "Forty-five posts: the reading list";
    const std::string openTopic = R"([{"tap": "Forty-five posts: the reading list"}, {"advance": 0.5}])";
    const Value answer{{"total_post_num", 2},
                       {"topic_title", Value{{"$b64", title}}},
                       {"forum_id", "11"},
                       {"posts", Value::array({post(3130000, "reader", "Keptpagewords of the first post."),
                                               post(3130001, "lin", "A short answer.")})}};
    auto list = showLongThreads();
    ASSERT_NE(list, nullptr);
    ZBCacheManager::sharedInstance().ClearForumCache(forum);
    // Opened once from the forum: the page is kept.
    ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"answer", answer}})));
    ASSERT_TRUE(playSteps(openTopic)) << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ZBPageController*>(nav()->topViewController()) != nullptr; }));
    page_ = std::static_pointer_cast<ZBPageController>(nav()->topViewController()->shared_from_this());
    ASSERT_TRUE(settled(*page_));
    ASSERT_TRUE(playSteps(R"([{"back": true}])"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get(); }));
    page_.reset();
    ASSERT_TRUE(core::waitForIdle(30));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    {
        SCOPED_TRACE("opened from the cache");
        threadpage::KeptStoreHold hold;
        const uint64_t readsBefore = threadpage::keptPageReads();
        ASSERT_TRUE(playSteps(openTopic)) << screen->window().dumpTree();
        auto* page = dynamic_cast<ZBPageController*>(nav()->topViewController());
        ASSERT_NE(page, nullptr) << screen->window().dumpTree();
        EXPECT_TRUE(page->isLoading());
        EXPECT_NE(page->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr) << ui::dumpViewTree(*page->view());
        EXPECT_EQ(ui::dumpViewTree(*page->view()).find("Keptpagewords"), std::string::npos);

        hold.release();
        ASSERT_TRUE(settled(*page)) << screen->window().dumpTree();
        EXPECT_TRUE(readOnceAndShownOnce(*page->view(), readsBefore, "Keptpagewords"));
        EXPECT_EQ(calls("get_thread"), 0u);
        ASSERT_TRUE(playSteps(R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == list.get(); }));
    }
    {
        SCOPED_TRACE("Back while the kept page is read");
        threadpage::KeptStoreHold hold;
        ASSERT_TRUE(playSteps(openTopic)) << screen->window().dumpTree();
        auto* page = dynamic_cast<ZBPageController*>(nav()->topViewController());
        ASSERT_NE(page, nullptr) << screen->window().dumpTree();
        std::weak_ptr<ui::ViewController> weak = page->weak_from_this();
        ASSERT_TRUE(playSteps(R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return weak.expired(); })) << screen->window().dumpTree();
        hold.release();
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(nav()->topViewController(), list.get());
        EXPECT_NE(screen->window().dumpTree().find(title), std::string::npos);
        EXPECT_EQ(calls("get_thread"), 0u);
    }
}

// A page opened from a push payload offers its notification sheet instead of
// the topic sheet: "Remove" ends the topic's notifications (on this forum,
// which offers notification modes, the subscription is kept with mode 0;
// without modes it would end) and the page closes itself, whether or not the
// forum accepted; only an accepted change is announced.
TEST_F(PageScreenTest, APushOpenedPagesRemoveEndsTheNotificationsAndClosesThePage) {
    loginAs("reader", "reader-pw");
    struct Case {
        const char* what;
        bool refused;
    };
    size_t removals = 0;
    for (const Case& c : {Case{"accepted", false}, Case{"refused", true}}) {
        SCOPED_TRACE(c.what);
        shell::ThreadPageArgs a = topic("304", 0, 0);
        a.isNotification = true;
        auto page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(a));
        ASSERT_NE(page, nullptr);
        ui::ViewController* under = nav()->topViewController();
        under->presentViewController(shell::navigationFor(page), false);
        ASSERT_TRUE(settled(*page)) << screen->window().dumpTree();
        // The forum's configuration is read by now.
        const bool modes = ZBDataManager::topicSubscriptionModes().isString();
        const std::string method = modes ? "subscribe_topic" : "unsubscribe_topic";
        const std::string params = modes ? R"(["304",0])" : R"(["304"])";
        if (c.refused) {
            ASSERT_TRUE(control(R"({"method":")" + method +
                                R"(","answer":{"result":false,"result_text":"Not now"}})"));
        }
        core::Settings::shared().set("BookmarkBgRefresh", core::Value(false));
        std::vector<Value> heard;
        core::Observation o = core::NotificationCenter::shared().addObserver(
            method, nullptr, [&](const core::Notification& n) { heard.push_back(n.userInfo); });
        ui::BarButtonItem* right = page->navigationItem().rightBarButtonItem().get();
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(right->title(), "Notification");

        // Cancel leaves everything as it was.
        ASSERT_NE(right->view(), nullptr);
        shelltest::tapView(*screen, *right->view());
        ui::ActionSheet* sheet = page->menus().shownSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->tag(), ThreadPageMenus::kNotificationSheetTag);
        EXPECT_EQ(sheet->title(), "Please remove me from receiving future notification of this topic.");
        std::vector<std::string> titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, (std::vector<std::string>{"Remove", "Cancel"}));
        ASSERT_TRUE(shelltest::tapText(*screen, "Cancel"));
        screen->advance(0.5);
        EXPECT_EQ(calls(method), removals);
        EXPECT_NE(under->presentedViewController(), nullptr);

        shelltest::tapView(*screen, *right->view());
        sheet = page->menus().shownSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(shelltest::tapText(*screen, "Remove"));
        ASSERT_TRUE(waitUntil([&] { return calls(method) == removals + 1; }));
        ++removals;
        EXPECT_EQ(loggedParams(method).back(), params);
        // The page closes itself once the forum has answered.
        ASSERT_TRUE(waitUntil([&] { return under->presentedViewController() == nullptr && core::liveWorkers() == 0; }))
            << screen->window().dumpTree();
        EXPECT_EQ(screen->window().dumpTree().find("screen=ZBPageController"), std::string::npos);
        EXPECT_EQ(heard.size(), c.refused ? 0u : 1u);
        if (!heard.empty()) {
            EXPECT_EQ(core::Value(heard[0]["topic_id"]).integerValue(), 304);
            EXPECT_EQ(heard[0]["is_subscribed"].boolValue(), modes);
        }
        EXPECT_EQ(core::Settings::shared().boolForKey("BookmarkBgRefresh"), !c.refused);
        screen->advance(0.5);
        if (ui::topAlertView(screen->window())) {
            ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
        }
        page.reset();
        ASSERT_TRUE(core::waitForIdle(30));
    }
}

// On a tablet the topic sheet points at the button that opened it, as a
// popover; on a phone it is the sheet over the page.
TEST_F(PageScreenTest, OnATabletTheTopicSheetPointsAtItsButton) {
    loginAs("reader", "reader-pw");
    struct Case {
        ui::DeviceKind kind;
        bool popover;
    };
    for (const Case& c : {Case{ui::DeviceKind::Tablet, true}, Case{ui::DeviceKind::Phone, false}}) {
        SCOPED_TRACE(c.popover ? "tablet" : "phone");
        core::Settings::shared().set("IsOniPad", c.kind == ui::DeviceKind::Tablet);
        (void)screen->window().setDeviceLayout(c.kind, 1);
        screen->advance(0.5);
        page_ = open(topic("304", 0, 0));
        ASSERT_NE(page_, nullptr);
        ui::BarButtonItem* right = page_->navigationItem().rightBarButtonItem().get();
        ASSERT_NE(right, nullptr);
        ASSERT_NE(right->view(), nullptr);
        shelltest::tapView(*screen, *right->view());
        screen->advance(0.5);
        ui::ActionSheet* sheet = page_->menus().shownSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->tag(), ThreadPageMenus::kTopicSheetTag);
        EXPECT_EQ(sheet->isShownAsPopover(), c.popover);
        const std::string dump = screen->window().dumpTree();
        EXPECT_NE(dump.find("\"Refresh\""), std::string::npos) << dump;
        if (c.popover) {
            // It lies by the button, at the top right, not across the bottom.
            ui::View* refresh = sheet->buttonViewAtIndex(0);
            ASSERT_NE(refresh, nullptr);
            const ui::Rect onWindow = refresh->convertRectTo(refresh->bounds(), &screen->window());
            ui::View* button = right->view();
            ASSERT_NE(button, nullptr);
            const ui::Rect buttonFrame = button->convertRectTo(button->bounds(), &screen->window());
            EXPECT_LT(onWindow.minY(), screen->window().bounds().size.height / 2) << dump;
            EXPECT_GE(onWindow.minY(), buttonFrame.maxY() - 1) << dump;
        }
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        screen->advance(0.5);
        nav()->popViewController(false);
        page_.reset();
        ASSERT_TRUE(core::waitForIdle(30));
    }
}

namespace {

// The pictures the drawing of posts [from, to] asks for, the page's own
// spoiler states taken.
std::vector<std::string> picturesOfPosts(const ZBPageController& p, int from, int to) {
    std::vector<std::string> out;
    for (int i = std::max(0, from); i <= to && size_t(i) < p.parts().size(); ++i) {
        const Value& pid = p.posts()[size_t(i)]["post_id"];
        const std::string id = pid.isString() ? pid.stringValue() : std::to_string(pid.integerValue());
        for (const std::string& a :
             ZBContentDrawer::thumbnailAddresses(p.parts()[size_t(i)], p.rows().spoilerStates(id), false))
            out.push_back(a);
    }
    return out;
}

// The last post row on screen, as a post index.
int lastShownPost(ZBPageController& p) {
    int last = -1;
    for (const auto& path : p.table()->indexPathsForVisibleRows())
        if (path.row >= 1 && size_t(path.row) <= p.posts().size()) last = std::max(last, path.row - 1);
    return last;
}

// The picture a gallery thumbnail of `address` shows in the page's rows on
// screen (its 73-point view); null when no such thumbnail is on screen.
ui::ImageView* thumbnailOf(ZBPageController& p, const std::string& address, ui::Button** buttonOut = nullptr) {
    ui::ImageView* found = nullptr;
    std::function<void(ui::View&, ui::Button*)> walk = [&](ui::View& v, ui::Button* inButton) {
        for (const auto& s : v.subviews()) {
            ui::Button* b = inButton;
            if (auto* button = dynamic_cast<ui::Button*>(s.get())) {
                const auto* a = button->userDataAs<ZBContentAction>();
                b = a && a->address == address ? button : nullptr;
            }
            auto* image = dynamic_cast<ui::ImageView*>(s.get());
            if (b && image && image->frame().size.width == ZBContentDrawer::kThumbImageSize && !found) {
                found = image;
                if (buttonOut) *buttonOut = b;
            }
            walk(*s, b);
        }
    };
    for (const auto& cell : p.table()->visibleCells()) walk(*cell, nullptr);
    return found;
}

}  // namespace

// The pictures of the few posts below the last row on screen are fetched
// into the file cache before the reader scrolls to them (and no further
// ahead); scrolled to, they show from the file with no second download. The
// gallery has a loader of its own: after it closes, the page's pictures of
// rows further down still arrive.
TEST_F(PageScreenPicturesTest, PicturesOfThePostsBelowAreFetchedBeforeTheReaderScrollsToThem) {
    ASSERT_TRUE(core::removeTree(ZBImageLoader::folder()).ok());
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    screen->advance(0.1);
    const int last = lastShownPost(*page_);
    ASSERT_GE(last, 0);
    const std::vector<std::string> ahead =
        picturesOfPosts(*page_, last + 1, last + threadpage::ThreadRows::kPostsAhead);
    ASSERT_FALSE(ahead.empty()) << "no picture in the posts after post " << last << "\n"
                                << ui::dumpViewTree(*page_->view());
    ASSERT_TRUE(core::waitForIdle(30));
    // The forum notes its post pictures (images/) as they are asked for.
    std::vector<std::string> noted;
    for (const std::string& address : ahead) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(core::fileExists(ZBImageLoader::thumbnailPath(address)));
        EXPECT_EQ(page_->rows().picturesAskedAhead().count(address), 1u);
        if (address.find("/images/") == std::string::npos) continue;
        noted.push_back(address);
        EXPECT_EQ(timesAsked(address), 1u);
        EXPECT_EQ(thumbnailOf(*page_, address), nullptr);  // not on screen yet
    }
    ASSERT_FALSE(noted.empty());
    // Nothing further down was fetched.
    for (const std::string& address : picturesOfPosts(*page_, last + threadpage::ThreadRows::kPostsAhead + 1, 1000)) {
        if (std::find(ahead.begin(), ahead.end(), address) != ahead.end()) continue;
        EXPECT_FALSE(core::fileExists(ZBImageLoader::thumbnailPath(address))) << address;
    }

    // Scrolled to: shown at once from the file, asked for no second time.
    const std::string picture = noted.front();
    int row = 0;
    for (int i = last + 1; i <= last + threadpage::ThreadRows::kPostsAhead && row == 0; ++i) {
        const auto own = picturesOfPosts(*page_, i, i);
        if (std::find(own.begin(), own.end(), picture) != own.end()) row = i + 1;
    }
    ASSERT_GT(row, 0);
    ASSERT_TRUE(wheelToRow(row, true));
    ui::Button* button = nullptr;
    ui::ImageView* shown = thumbnailOf(*page_, picture, &button);
    ASSERT_NE(shown, nullptr) << ui::dumpViewTree(*page_->view());
    EXPECT_FALSE(shown->image().isNull());
    ASSERT_TRUE(core::waitForIdle(30));
    EXPECT_EQ(timesAsked(picture), 1u);

    // The gallery opens on the picture and closes again.
    ASSERT_NE(button, nullptr);
    shelltest::tapView(*screen, *button);
    ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() != nullptr; }));
    auto* nav = dynamic_cast<ui::NavigationController*>(page_->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* gallery = dynamic_cast<ZBPhotoFullScreenController*>(nav->topViewController());
    ASSERT_NE(gallery, nullptr);
    ASSERT_NE(gallery->doneButton()->view(), nullptr);
    shelltest::tapView(*screen, *gallery->doneButton()->view());
    ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() == nullptr; }));
    ASSERT_TRUE(core::waitForIdle(30));

    // A picture further down, reached after the gallery went, still arrives.
    int laterRow = 0;
    std::string later;
    for (int i = row + threadpage::ThreadRows::kPostsAhead; size_t(i) < page_->posts().size() && laterRow == 0; ++i) {
        const auto own = picturesOfPosts(*page_, i, i);
        if (!own.empty() && own.front().find("/images/") != std::string::npos) {
            later = own.front();
            laterRow = i + 1;
        }
    }
    ASSERT_GT(laterRow, 0);
    ASSERT_TRUE(wheelToRow(laterRow, true));
    ASSERT_TRUE(waitUntil([&] {
        ui::ImageView* v = thumbnailOf(*page_, later);
        return v && !v->image().isNull();
    })) << ui::dumpViewTree(*page_->view());
    // (The gallery, which lists the whole page, fetched its own copies too.)
    ASSERT_TRUE(core::waitForIdle(30));
}

// A page closed while its pictures ahead are held by the forum starts
// nothing more once it is gone, and the answers of the downloads that ran on
// after it touch nothing of it (the sanitizers watch).
TEST_F(PageScreenPicturesTest, APageClosedWhilePicturesAreFetchedAheadRunsNothingAfterwards) {
    ASSERT_TRUE(core::removeTree(ZBImageLoader::folder()).ok());
    ASSERT_TRUE(control(R"({"action":"settings","hold_pictures":true})"));
    auto page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(topic("304", 44)));
    ASSERT_NE(page, nullptr);
    show(page);
    ASSERT_TRUE(waitUntil([&] { return page->isLoaded() && !page->isLoading(); }));
    screen->advance(0.1);
    const int last = lastShownPost(*page);
    ASSERT_GE(last, 0);
    // Every post picture the page may ask for (rows on screen and ahead) is
    // held by the forum; no more than the loader's three slots, so none waits.
    std::vector<std::string> held;
    for (const std::string& a : picturesOfPosts(*page, 0, last + threadpage::ThreadRows::kPostsAhead))
        if (a.find("/images/") != std::string::npos) held.push_back(a);
    std::vector<std::string> ahead;
    for (const std::string& a : picturesOfPosts(*page, last + 1, last + threadpage::ThreadRows::kPostsAhead))
        if (a.find("/images/") != std::string::npos) ahead.push_back(a);
    ASSERT_FALSE(ahead.empty());
    ASSERT_LE(held.size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return picturesAsked().size() == held.size(); }));
    std::weak_ptr<ZBPageController> weak = page;
    nav()->popViewController(false);
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    ASSERT_TRUE(control(R"({"action":"release","gate":"pictures"})"));
    ASSERT_TRUE(core::waitForIdle(30));
    // The held downloads ended into the file cache after the page had gone.
    for (const std::string& a : ahead) EXPECT_TRUE(core::fileExists(ZBImageLoader::thumbnailPath(a))) << a;
    EXPECT_EQ(picturesAsked().size(), held.size());
}

// Leaving a page read through several pages hands the allocator's free pages
// back to the system once, after the page and its views are gone, on a worker
// (no frame waits for it); reading the page makes no such return.
TEST_F(PageScreenTest, LeavingAPageReturnsItsFreedMemoryOnce) {
    std::atomic<int> returns{0};
    std::atomic<int> returnsOnMain{0};
    shell::setFreedMemoryReturner([&] {
        ++returns;
        if (core::MainQueue::isMainThread()) ++returnsOnMain;
    });
    struct ReturnerBack {
        ~ReturnerBack() { shell::setFreedMemoryReturner({}); }
    } returnerBack;
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    for (int64_t p = 2; p <= 3; ++p) {
        // The next button is the pagination row's, at the bottom of the page.
        ASSERT_TRUE(wheelToRow(int(page_->posts().size()) + 1));
        ASSERT_NE(button(ZBPageController::kNextButtonTag), nullptr);
        shelltest::tapView(*screen, *button(ZBPageController::kNextButtonTag));
        ASSERT_TRUE(settled(*page_));
        ASSERT_EQ(page_->curPageNum(), p);
    }
    ASSERT_TRUE(core::waitForIdle(30));
    EXPECT_EQ(returns, 0);

    // The views' drawings let go while reading left their pixels for reuse,
    // and the drawings of the page's labels (dates, names, counts) are kept
    // for labels drawn alike.
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    const int64_t kept = gfx::reusedPixelsHeld();
    ASSERT_GT(kept, 0);
    const int64_t shared = ui::SharedDrawings::shared().bytes();
    ASSERT_GT(shared, 2 * shell::sharedDrawingsKeptOnLeave());

    std::weak_ptr<ZBPageController> weak = page_;
    page_.reset();
    const size_t depth = nav()->viewControllers().size();
    ui::View* back = nav()->navigationBar().backButton();
    ASSERT_NE(back, nullptr);
    screen->tap(back->convertPointTo(ui::Point(back->bounds().midX(), back->bounds().midY()), nullptr));
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    ASSERT_TRUE(core::waitForIdle(30));
    EXPECT_EQ(nav()->viewControllers().size(), depth - 1);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(returnsOnMain, 0);
    // They went with the page, but for the latest drawings of its labels
    // (the list shown again may have let a drawing of its own go, or drawn
    // a label again, since).
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    EXPECT_LT(gfx::reusedPixelsHeld(), kept / 2);
    EXPECT_LT(ui::SharedDrawings::shared().bytes(), shared / 2);
}

namespace {

// The gallery buttons (picture thumbnails) of table row `row` on screen, in
// the order the row holds them.
std::vector<ui::Button*> picturesOfRow(ZBPageController& p, int row) {
    for (const auto& cell : p.table()->visibleCells())
        if (p.table()->indexPathForCell(*cell).value_or(ui::IndexPath{0, -1}).row == row)
            return threadtest::galleryButtons(*cell);
    return {};
}

}  // namespace

// Topic 310: the first post shows one picture; the second quotes a picture
// and shows two of its own below the quote. With quoted pictures shown or
// left out (the display setting), the second picture the post shows opens
// the gallery of the page's pictures at that very picture, numbered after
// the pictures of the post above.
TEST_F(PageScreenTest, ThePostsSecondPictureOpensTheGalleryThereWithQuotedPicturesShownOrLeftOut) {
    struct Case {
        bool hide;
        size_t shown;         // pictures the second post shows
        const char* second;   // its second picture
        int selected;         // the gallery's index of it
        size_t inGallery;     // pictures of the page's gallery
    };
    const Case cases[] = {
        {false, 3, "images/harbour.png", 2, 4},
        {true, 2, "images/lighthouse.png", 2, 3},
    };
    struct SettingBack {
        ~SettingBack() { shell::displayGlobals().hideQuoteImages = false; }
    } back;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hide ? "quoted pictures left out" : "quoted pictures shown");
        shell::displayGlobals().hideQuoteImages = c.hide;
        page_ = open(topic("310", 1));
        ASSERT_NE(page_, nullptr);
        ASSERT_EQ(page_->posts().size(), 2u);
        screen->advance(0.1);
        ASSERT_EQ(picturesOfRow(*page_, 1).size(), 1u) << ui::dumpViewTree(*page_->view());
        const std::vector<ui::Button*> pictures = picturesOfRow(*page_, 2);
        ASSERT_EQ(pictures.size(), c.shown) << ui::dumpViewTree(*page_->view());
        const std::string tapped = pictures[1]->userDataAs<ZBContentAction>()->address;
        EXPECT_NE(tapped.find(c.second), std::string::npos) << tapped;
        // The wheel brings the picture into the shown part of the page, then a finger taps it.
        auto shownPicture = [&]() -> ui::Button* {
            const std::vector<ui::Button*> now = picturesOfRow(*page_, 2);
            return now.size() == c.shown ? now[1] : nullptr;
        };
        ASSERT_TRUE(shelltest::wheelIntoSight(*screen, *page_->table(), [&]() -> std::optional<ui::Rect> {
            ui::Button* p = shownPicture();
            if (!p) return std::nullopt;
            return p->convertRectTo(p->bounds(), nullptr);
        }));
        ui::Button* picture = shownPicture();
        ASSERT_NE(picture, nullptr);
        shelltest::tapView(*screen, *picture);
        ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() != nullptr; }));
        auto* galleryNav = dynamic_cast<ui::NavigationController*>(page_->presentedViewController());
        ASSERT_NE(galleryNav, nullptr);
        auto* gallery = dynamic_cast<ZBPhotoFullScreenController*>(galleryNav->topViewController());
        ASSERT_NE(gallery, nullptr);
        EXPECT_EQ(gallery->selectedIndex(), c.selected);
        ASSERT_EQ(gallery->fullSizeImageURLArray().size(), c.inGallery);
        ASSERT_GE(gallery->selectedIndex(), 0);
        ASSERT_LT(size_t(gallery->selectedIndex()), c.inGallery);
        // The picture tapped is the one that opens.
        EXPECT_EQ(gallery->fullSizeImageURLArray()[size_t(gallery->selectedIndex())], tapped);
        ASSERT_NE(gallery->doneButton()->view(), nullptr);
        shelltest::tapView(*screen, *gallery->doneButton()->view());
        ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() == nullptr; }));
        nav()->popViewController(false);
        page_.reset();
        ASSERT_TRUE(core::waitForIdle(30));
    }
}


// While a page loads or reloads, the right bar button is the busy item (in
// the navigation bar of the window's view tree) and the table with its strip
// takes no touches; when the answer is in, accepted or refused, the topic
// sheet's button is back and the table takes touches again.
TEST_F(PageScreenTest, TheBarShowsBusyWhileAPageLoadsOrRefreshes) {
    loginAs("reader", "reader-pw");
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    auto navigationBarDump = [&] { return ui::dumpViewTree(nav()->navigationBar()); };
    const auto idleItem = page_->navigationItem().rightBarButtonItem();
    ASSERT_NE(idleItem, nullptr);
    EXPECT_FALSE(showsBusyItem(*page_));
    EXPECT_EQ(navigationBarDump().find("ActivityIndicatorView"), std::string::npos) << navigationBarDump();

    // A choice from the topic sheet, opened by the bar's action button.
    auto fromTopicSheet = [&](const char* title) {
        ASSERT_NE(idleItem->view(), nullptr);
        shelltest::tapView(*screen, *idleItem->view());
        ASSERT_TRUE(shelltest::tapText(*screen, title));
    };
    struct Step {
        const char* what;
        const char* method;
        const char* gate;    // where the forum holds the call (a gate opens once)
        const char* queued;  // what the forum is told for the held call
        std::function<void()> act;
        bool refused;
    };
    const std::vector<Step> steps = {
        {"another page", "get_thread", "page", R"({"method":"get_thread","hold":"page"})", [&] { ASSERT_TRUE(tapPageInTheStrip(2)); },
         false},
        {"a refresh", "get_thread", "refresh", R"({"method":"get_thread","hold":"refresh"})",
         [&] { fromTopicSheet("Refresh"); }, false},
        {"a refused page", "get_thread", "refused", R"({"method":"get_thread","hold":"refused","fault":[3,"bad page"]})",
         [&] { ASSERT_TRUE(tapPageInTheStrip(5)); }, true},
        {"a subscription", "subscribe_topic", "subscribe", R"({"method":"subscribe_topic","hold":"subscribe"})",
         [&] { fromTopicSheet("Subscribe"); }, false},
    };
    const ui::Application& application = ui::Application::shared();
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        ASSERT_TRUE(control(s.queued));
        s.act();
        // The call is at the forum, held there.
        ASSERT_TRUE(waitUntil([&] { return calls(s.method) == 1; }));
        screen->advance(0.1);
        EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
        EXPECT_TRUE(showsBusyItem(*page_));
        EXPECT_NE(navigationBarDump().find("ActivityIndicatorView"), std::string::npos) << navigationBarDump();
        EXPECT_FALSE(page_->table()->isUserInteractionEnabled());
        EXPECT_NE(page_->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);
        ASSERT_TRUE(control(std::string(R"({"action":"release","gate":")") + s.gate + "\"}"));
        if (s.refused) {
            ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && core::liveWorkers() == 0; }));
            EXPECT_EQ(topAlert()->title(), "Thread Error");
            ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
            ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));
        }
        ASSERT_TRUE(settled(*page_));
        screen->advance(0.1);
        EXPECT_FALSE(showsBusyItem(*page_));
        EXPECT_EQ(page_->navigationItem().rightBarButtonItem(), idleItem);
        EXPECT_EQ(navigationBarDump().find("ActivityIndicatorView"), std::string::npos) << navigationBarDump();
        EXPECT_TRUE(page_->table()->isUserInteractionEnabled());
        EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
    }
    EXPECT_EQ(page_->curPageNum(), 2);
}

// Each post row shows its author's shown name, its time (the post's own
// time text when the forum sends one, else its date written as the lists
// write dates) and its author's avatar: the member's picture once it has
// arrived, the placeholder for a member without one.
TEST_F(PageScreenPicturesTest, APostRowShowsItsTimeAndItsAuthorsAvatar) {
    page_ = open(topic("310", 1));
    ASSERT_NE(page_, nullptr);
    ASSERT_EQ(page_->posts().size(), 2u);
    ASSERT_TRUE(core::waitForIdle(30));
    screen->advance(0.1);
    const Value& first = page_->posts()[0];
    ASSERT_TRUE(first["post_time"].isDate());
    auto locale = core::date::Locale::current();
    ASSERT_NE(locale, nullptr);
    const std::string firstTime = shell::stringFromISODate(first["post_time"].dateValue(), *locale, core::date::now());
    ASSERT_FALSE(firstTime.empty());
    struct Case {
        int row;
        std::string author, time;
        bool placeholder;
    };
    const Case cases[] = {{1, "oleg", firstTime, true}, {2, "יעל", "Yesterday, 09:15", false}};
    const auto rows = postRowsOfDump(ui::dumpViewTree(*page_->view()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(rows.count(c.row)) << ui::dumpViewTree(*page_->view());
        const auto& texts = rows.at(c.row);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.author), texts.end()) << ui::dumpViewTree(*page_->view());
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.time), texts.end()) << ui::dumpViewTree(*page_->view());
        // The avatar: the picture in the row's avatar button, under its frame.
        auto cell = table()->cellForRowAtIndexPath({0, c.row});
        ASSERT_NE(cell, nullptr);
        ui::View* button = cell->viewWithTag(ZBPageController::kAvatarButtonTag);
        ASSERT_NE(button, nullptr) << ui::dumpViewTree(*cell);
        const ui::ImageView* avatar = nullptr;
        for (const auto& v : button->subviews()) {
            auto* image = dynamic_cast<ui::ImageView*>(v.get());
            if (image && image->frame() == ui::Rect(3, 3, 44, 44)) avatar = image;
        }
        ASSERT_NE(avatar, nullptr) << ui::dumpViewTree(*cell);
        EXPECT_FALSE(avatar->image().isNull());
        const std::string line = avatar->describe();
        EXPECT_EQ(line.find("image=\"avatar50x50\"") != std::string::npos, c.placeholder) << line;
    }
}

// The Font Size chosen on the settings page reaches the thread page: the
// reader leaves the topic for the Settings tab, chooses "Very Large" (20
// points) there, and back in the topic finds its rows measured and drawn at
// that size, the searched words marked at it too (a post style sheet of the
// new size); "Normal" again brings the rows back as they were.
class PageFontSizeTest : public PageScreenTest {
protected:
    void SetUp() override {
        // The Settings tab holds the settings screens from the launch on.
        settings::registerScreens();
        PageScreenTest::SetUp();
    }
};

TEST_F(PageFontSizeTest, TheSizeChosenOnTheSettingsPageReachesTheThreadPage) {
    // Opened from search results: the words searched for are marked.
    shell::ThreadPageArgs searched = topic("304", 44);
    searched.highlightStr = "sentence";
    // The row of post 1 as laid out and as drawn: its height and its author's line.
    auto shownRow = [&]() -> std::pair<double, double> {
        screen->advance(0.1);
        const double height = table()->rectForRowAtIndexPath({0, 1}).size.height;
        auto cell = table()->cellForRowAtIndexPath({0, 1});
        ui::View* author = cell ? cell->viewWithTag(4) : nullptr;
        return {height, author ? author->frame().size.height : 0};
    };
    // From the topic back to the tabs, Settings, Font Size, the size, back to
    // the root, to the first tab, and into the topic again.
    auto chooseFontSize = [&](const std::string& size) -> ::testing::AssertionResult {
        if (auto r = playSteps(R"([{"back": true}])"); !r) return r;
        page_.reset();
        ui::TabBar& bar = app->tabBarController()->tabBar();
        const gfx::Rect barFrame = bar.convertRectTo(bar.bounds(), nullptr);
        const std::string firstTab = "[" + std::to_string(barFrame.minX() + barFrame.width() / 8) + ", " +
                                     std::to_string(barFrame.midY()) + "]";
        if (auto r = playSteps(R"([{"tap": "Settings"}, {"advance": 0.5},
                                   {"drag": [[160, 400], [160, 60]], "duration": 0.4}, {"advance": 3},
                                   {"wait": "Font Size"}, {"tap": "Font Size"}, {"wait": "Very Large"}, {"tap": ")" + size + R"("},
                                   {"back": true}, {"wait": "Font Size"}, {"tap": )" + firstTab + "}]");
            !r)
            return r;
        page_ = open(searched);
        if (!page_) return ::testing::AssertionFailure() << "no page";
        return ::testing::AssertionSuccess();
    };
    // The size the search word is marked in (the post style sheet's): the
    // first marked "sentence" drawn on screen.
    auto markedSize = [&]() -> double {
        std::function<double(const KXStyledFrame*)> inFrames = [&](const KXStyledFrame* f) -> double {
            for (; f; f = f->nextFrame().get()) {
                auto* run = dynamic_cast<const KXStyledTextFrame*>(f);
                if (run && run->text() == "sentence" && run->font()) return run->font()->pointSize();
                if (auto* box = dynamic_cast<const KXStyledBoxFrame*>(f))
                    if (double size = inFrames(box->firstChildFrame().get())) return size;
            }
            return 0;
        };
        std::function<double(ui::View&)> inViews = [&](ui::View& v) -> double {
            if (auto* label = dynamic_cast<KXStyledTextLabel*>(&v); label && label->text())
                if (double size = inFrames(label->text()->rootFrame().get())) return size;
            for (const auto& child : v.subviews())
                if (double size = inViews(*child)) return size;
            return 0;
        };
        return inViews(*page_->view());
    };

    page_ = open(searched);
    ASSERT_NE(page_, nullptr);
    const auto normal = shownRow();
    EXPECT_EQ(normal.second, 14.0 + 5);
    EXPECT_EQ(markedSize(), 14);

    ASSERT_TRUE(chooseFontSize("Very Large"));
    const auto large = shownRow();
    EXPECT_GT(large.first, normal.first);
    EXPECT_EQ(large.second, 20.0 + 5) << ui::dumpViewTree(*page_->view());
    EXPECT_EQ(large.first, page_->rows().postRowHeight(0));
    EXPECT_EQ(markedSize(), 20);
    expectRowsShowPosts(*page_);

    ASSERT_TRUE(chooseFontSize("Normal"));
    EXPECT_EQ(shownRow(), normal);
    EXPECT_EQ(markedSize(), 14);
}

// A post row's avatar is a button: a guest's tap opens nothing; a member's
// tap opens the author's profile with the name the profile loads. An author
// who is online wears the online badge at the avatar's lower right corner.
TEST_F(PageScreenTest, AvatarOpensTheAuthorsProfileAndOnlineAuthorsWearTheBadge) {
    page_ = open(topic("302", 19));
    ASSERT_NE(page_, nullptr);
    screen->advance(0.1);
    // Post 1 is hana's (online), post 2 yael's (not).
    auto cellOf = [&](int row) { return table()->cellForRowAtIndexPath({0, row}); };
    ASSERT_NE(cellOf(1), nullptr);
    ASSERT_NE(cellOf(2), nullptr);
    const std::string hana = ui::dumpViewTree(*cellOf(1));
    const std::string yael = ui::dumpViewTree(*cellOf(2));
    EXPECT_NE(hana.find("KXLabel (40,40,"), std::string::npos) << hana;
    EXPECT_EQ(yael.find("KXLabel"), std::string::npos) << yael;
    ui::View* badge = cellOf(1)->viewWithTag(ZBPageController::kOnlineBadgeTag);
    ASSERT_NE(badge, nullptr);
    EXPECT_GT(badge->frame().size.width, 0);
    EXPECT_FALSE(badge->isUserInteractionEnabled());

    auto avatar = [&](int row) { return dynamic_cast<ui::Button*>(cellOf(row)->viewWithTag(ZBPageController::kAvatarButtonTag)); };
    ASSERT_NE(avatar(1), nullptr) << hana;
    EXPECT_EQ(avatar(1)->frame(), ui::Rect(5, 5, 50, 50));
    EXPECT_EQ(avatar(2)->title(ui::StateDisabled), "1");
    // The member each profile is opened for (its "userName" argument).
    std::vector<std::string> profiles;
    shell::registerScreen("ZBUserInfoController", [&profiles](const Value& made) {
        profiles.push_back(made["userName"].str());
        return std::make_shared<shell::NamedScreen>("ZBUserInfoController", made["userName"].str());
    });
    shelltest::tapView(*screen, *avatar(1));
    screen->advance(0.2);
    EXPECT_EQ(nav()->topViewController(), page_.get());
    EXPECT_TRUE(profiles.empty());

    loginAs("reader", "reader-pw");
    shelltest::tapView(*screen, *avatar(1));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != page_.get(); }));
    auto* profile = dynamic_cast<shell::NamedScreen*>(nav()->topViewController());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->className(), "ZBUserInfoController");
    EXPECT_EQ(profiles, std::vector<std::string>{"hana"});
}

// With avatars hidden a post row has no avatar button, and its author line
// moves left and up (x 15, y 20).
TEST_F(PageScreenTest, HiddenAvatarsLeaveNoButtonAndMoveTheAuthorLine) {
    struct Case {
        bool hidden;
        ui::Rect author;
    };
    for (const Case& c : {Case{true, {15, 20, 0, 0}}, Case{false, {59, 34, 0, 0}}}) {
        SCOPED_TRACE(c.hidden ? "hidden" : "shown");
        shell::displayGlobals().hideAvatars = c.hidden;
        page_ = open(topic("302", 19));
        ASSERT_NE(page_, nullptr);
        screen->advance(0.1);
        auto cell = table()->cellForRowAtIndexPath({0, 1});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->viewWithTag(ZBPageController::kAvatarButtonTag) != nullptr, !c.hidden);
        EXPECT_EQ(cell->viewWithTag(ZBPageController::kOnlineBadgeTag) != nullptr, !c.hidden);
        ui::View* author = cell->viewWithTag(4);
        ASSERT_NE(author, nullptr);
        EXPECT_EQ(author->frame().origin, c.author.origin) << ui::dumpViewTree(*cell);
        nav()->popViewController(false);
        screen->advance(0.1);
        page_.reset();
        ASSERT_TRUE(core::waitForIdle(30));
    }
    shell::displayGlobals().hideAvatars = false;
}

// On a tablet a post is drawn up to 4960 points and a row may be 5000 high:
// the post of 160 lines that a phone cuts at "More" shows whole there.
TEST_F(PageScreenTest, OnATabletATallPostIsDrawnWhole) {
    struct Case {
        ui::DeviceKind kind;
        double cap;
        bool cut;
    };
    for (const Case& c : {Case{ui::DeviceKind::Tablet, 5000, false}, Case{ui::DeviceKind::Phone, 2000, true}}) {
        SCOPED_TRACE(c.cut ? "phone" : "tablet");
        (void)screen->window().setDeviceLayout(c.kind, 1);
        screen->advance(0.5);
        EXPECT_EQ(threadpage::ThreadRows::cappedRowHeight(), c.cap);
        page_ = open(topic("309", 1));
        ASSERT_NE(page_, nullptr);
        const double h = page_->rows().postRowHeight(1);
        if (c.cut) {
            EXPECT_EQ(h, 2000);
        } else {
            EXPECT_GT(h, 2000);
            EXPECT_LT(h, 5000);
        }
        ASSERT_TRUE(wheelToRow(2));
        auto cell = table()->cellForRowAtIndexPath({0, 2});
        ASSERT_NE(cell, nullptr);
        const std::string dump = ui::dumpViewTree(*cell);
        EXPECT_EQ(cell->viewWithTag(ZBPageController::kMoreButtonTag) != nullptr, c.cut) << dump;
        if (!c.cut) {
            // The body's text holds the last line, inside the row.
            std::function<KXStyledTextLabel*(ui::View&)> bodyIn = [&](ui::View& v) -> KXStyledTextLabel* {
                if (auto* label = dynamic_cast<KXStyledTextLabel*>(&v); label && label->text()) return label;
                for (const auto& child : v.subviews())
                    if (auto* found = bodyIn(*child)) return found;
                return nullptr;
            };
            KXStyledTextLabel* body = bodyIn(*cell);
            ASSERT_NE(body, nullptr) << dump;
            EXPECT_NE(body->text()->plainText().find("Line 160 of a post too tall"), std::string::npos);
            EXPECT_GT(body->frame().size.height, 2000) << dump;
            EXPECT_LE(body->frame().maxY(), h) << dump;
        }
        nav()->popViewController(false);
        screen->advance(0.1);
        page_.reset();
        ASSERT_TRUE(core::waitForIdle(30));
    }
}

// The pagination row says which page of how many shows, under the buttons
// of the pages around it.
TEST_F(PageScreenTest, PaginationRowSaysWhichPageOfHowMany) {
    page_ = open(topic("305", 199));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(tapPageInTheStrip(2));
    ASSERT_TRUE(settled(*page_));
    ASSERT_EQ(page_->curPageNum(), 2);
    const int row = int(page_->posts().size()) + 1;
    ASSERT_TRUE(wheelToRow(row));
    auto cell = table()->cellForRowAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr);
    const std::string dump = ui::dumpViewTree(*cell);
    EXPECT_NE(dump.find("\"Page 2 of 10.\""), std::string::npos) << dump;
    const double w = table()->bounds().size.width;
    ui::View* line = cell->viewWithTag(ZBPageController::kPageLineTag);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frame(), ui::Rect(0, 50, w, 50));
    ASSERT_NE(cell->viewWithTag(ZBPageController::kPreviousButtonTag), nullptr);
    ASSERT_NE(cell->viewWithTag(ZBPageController::kNextButtonTag), nullptr);
    EXPECT_EQ(cell->viewWithTag(ZBPageController::kPreviousButtonTag)->frame(), ui::Rect(10, 10, 145, 40));
    EXPECT_EQ(cell->viewWithTag(ZBPageController::kNextButtonTag)->frame(), ui::Rect(w - 155, 10, 145, 40));
}

namespace {

// The visit-forum row (the page's last), scrolled into view: its index and
// its cell.
std::pair<int, std::shared_ptr<ui::TableViewCell>> visitForumRow(ZBPageController& page,
                                                                  backend::HeadlessScreen& screen) {
    const int row = int(page.posts().size()) + 2;
    EXPECT_EQ(shownRowCount(*page.table()), row + 1);
    EXPECT_TRUE(wheelToRowsEnd(screen, *page.table(), row));
    return {row, page.table()->cellForRowAtIndexPath({0, row})};
}

}  // namespace

// A page opened with its forum's name ends with the visit-forum row: the row
// and its disclosure button open that forum's topic list.
TEST_F(PageScreenTest, VisitForumRowOpensTheForumsTopicList) {
    shell::ThreadPageArgs args = topic("304", 44);
    args.forumID = "11";
    args.forumName = "Long Threads";
    args.needShowVisitForum = true;
    page_ = open(args);
    ASSERT_NE(page_, nullptr);
    const auto [row, cell] = visitForumRow(*page_, *screen);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(ui::dumpViewTree(*cell).find("\"Long Threads\""), std::string::npos) << ui::dumpViewTree(*cell);
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton);
    for (const bool accessory : {false, true}) {
        SCOPED_TRACE(accessory ? "accessory" : "row");
        ASSERT_TRUE(shelltest::tapRow(*screen, *table(), {0, row}, accessory));
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != page_.get() && core::liveWorkers() == 0; }));
        auto* list = dynamic_cast<forums::ZBTopicsController*>(nav()->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::string(list->forumID()), "11");
        EXPECT_EQ(list->title(), "Long Threads");
        nav()->popToViewController(page_.get(), false);
        screen->advance(0.5);
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == page_.get() && core::liveWorkers() == 0; }));
    }
}

// A page opened from a push payload leads nowhere from its rows: the
// visit-forum row is empty and its taps, like an avatar's, open nothing.
TEST_F(PageScreenTest, APushOpenedPageOpensNeitherTheForumNorAProfile) {
    loginAs("reader", "reader-pw");
    shell::ThreadPageArgs args = topic("302", 19);
    args.forumID = "10";
    args.forumName = "Reading Room";
    args.needShowVisitForum = true;
    args.isNotification = true;
    page_ = open(args);
    ASSERT_NE(page_, nullptr);
    std::vector<std::string> profiles;
    shell::registerScreen("ZBUserInfoController", [&profiles](const Value& made) {
        profiles.push_back(made["userName"].str());
        return std::make_shared<shell::NamedScreen>("ZBUserInfoController", made["userName"].str());
    });
    screen->advance(0.1);
    auto first = table()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(first, nullptr);
    auto* avatar = dynamic_cast<ui::Button*>(first->viewWithTag(ZBPageController::kAvatarButtonTag));
    ASSERT_NE(avatar, nullptr);
    shelltest::tapView(*screen, *avatar);

    const auto [row, cell] = visitForumRow(*page_, *screen);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(ui::dumpViewTree(*cell).find("Reading Room"), std::string::npos) << ui::dumpViewTree(*cell);
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
    ASSERT_TRUE(shelltest::tapRow(*screen, *table(), {0, row}));
    ASSERT_TRUE(shelltest::tapRow(*screen, *table(), {0, row}, true));
    screen->advance(0.5);
    EXPECT_EQ(nav()->topViewController(), page_.get());
    EXPECT_TRUE(profiles.empty());
}

// The title row: the topic's title in the middle; a prefix goes before it,
// cut to its first eight characters, on a grey badge unless the prefix
// setting shows prefixes in lists only. A title on one line is as wide as its
// text; a longer one spans the row and its badge sits where its first line
// starts.
TEST_F(PageScreenTest, TitleRowShowsThePrefixOnItsBadge) {
    struct Case {
        const char* what;
        std::string prefix, title;
        int64_t prefixSetting;
        std::string text;       // the label's text
        std::string badge;      // the badge's text, "" for none
        bool oneLine;
    };
    const std::string longTitle =
        "A title long enough that it cannot possibly stay on a single line of the page's title row";
    const std::vector<Case> cases = {
        {"no prefix", "", "Topic 302", 1, "Topic 302", "", false},
        {"a long prefix", "Announcement", "Topic 302", 1, "Announce   Topic 302", "Announce", true},
        {"prefixes in lists only", "Help", "Topic 302", 2, "Help   Topic 302", "", true},
        {"a long title", "Help", longTitle, 3, "Help   " + longTitle, "Help", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::Settings::shared().set("newPrefixString", c.prefixSetting);
        shell::ThreadPageArgs args = topic("302", 19);
        args.topicPrefix = c.prefix;
        args.topicTitle = c.title;
        page_ = open(args);
        ASSERT_NE(page_, nullptr);
        screen->advance(0.1);
        const double w = table()->bounds().size.width;
        auto cell = table()->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(cell, nullptr);
        auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(ZBPageController::kTitleLabelTag));
        ASSERT_NE(label, nullptr) << ui::dumpViewTree(*cell);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(label->textAlignment(), gfx::TextAlign::Center);
        EXPECT_EQ(label->frame().minY(), 14);
        if (c.oneLine) {
            EXPECT_LT(label->frame().size.width, w - 20);
            EXPECT_NEAR(label->frame().midX(), w / 2, 0.5);
        } else {
            EXPECT_EQ(label->frame().minX(), 10);
            EXPECT_EQ(label->frame().size.width, w - 20);
        }
        // The row holds the whole title.
        EXPECT_GE(cell->frame().size.height, label->frame().maxY());
        ui::View* badge = cell->viewWithTag(ZBPageController::kPrefixBadgeTag);
        if (c.badge.empty()) {
            EXPECT_EQ(badge, nullptr) << ui::dumpViewTree(*cell);
        } else {
            ASSERT_NE(badge, nullptr) << ui::dumpViewTree(*cell);
            EXPECT_NE(ui::dumpViewTree(*badge).find("\"" + c.badge + "\""), std::string::npos) << ui::dumpViewTree(*badge);
            EXPECT_EQ(badge->frame().minY(), 14);
            if (c.oneLine) {
                EXPECT_EQ(badge->frame().minX(), label->frame().minX() - 2);
            }
            // Over the prefix, not past the title's first word.
            EXPECT_LT(badge->frame().size.width, (w - 20) / 3 + 11);
        }
        nav()->popToRootViewController(false);
        page_.reset();
        screen->runTurn();
    }
}

// A forum the directory gave banners shows one below the page's posts: "Ads
// by" and the forum's name, the picture's button and its caption. A tap opens
// the banner's address (an address without a scheme as http); each page
// change shows the next banner, and the one to show next is kept for the
// forum.
TEST_F(PageScreenTest, TheForumsBannerShowsBelowThePostsAndTurnsWithThePage) {
    std::vector<std::string>& outside = keepOutsideLinks();
    const Value banners = Value::array(
        {Value{{"img_url", forum + "images/banner.png"}, {"ads_target_url", "example.com/offer"},
               {"ads_text", "Fresh bread daily"}, {"width", 320}, {"height", 50}},
         Value{{"img_url", ""}, {"ads_target_url", "https://example.com/more"}, {"ads_text", "Another banner"},
               {"width", 200}, {"height", 80}}});
    core::Settings::shared().set(ZBDirManager::threadADKey(forum), banners);
    core::Settings::shared().set(ZBDirManager::threadADIndexKey(forum), 0);
    page_ = open(topic("304", 44));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(page_->rows().showsBanners());

    struct Step {
        int64_t page;
        std::string caption, opened;
        double width;
    };
    for (const Step& step : {Step{1, "Fresh bread daily", "http://example.com/offer", 300},
                             Step{2, "Another banner", "https://example.com/more", 200}}) {
        SCOPED_TRACE(step.page);
        if (step.page != page_->curPageNum()) {
            ASSERT_TRUE(tapPageInTheStrip(step.page));
            ASSERT_TRUE(settled(*page_));
        }
        const int row = int(page_->posts().size()) + 2;
        EXPECT_EQ(shownRowCount(*table()), row + 1);
        ASSERT_TRUE(wheelToRow(row));
        // The picture's download ends (the spinner goes with it).
        ASSERT_TRUE(waitUntil([&] { return core::liveWorkers() == 0; }));
        screen->advance(0.1);
        auto cell = table()->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->frame().size.height, 50 + 60);
        const std::string dump = ui::dumpViewTree(*cell);
        EXPECT_NE(dump.find("\"Ads by Threads\""), std::string::npos) << dump;
        EXPECT_NE(dump.find("\"" + step.caption + "\""), std::string::npos) << dump;
        auto* button = dynamic_cast<ui::Button*>(cell->viewWithTag(ZBPageController::kBannerButtonTag));
        ASSERT_NE(button, nullptr) << dump;
        const double w = table()->bounds().size.width;
        EXPECT_EQ(button->frame(), ui::Rect((w - step.width) / 2, 20, step.width, 50));
        EXPECT_EQ(button->viewWithTag(kZBAnimatedGifSpinnerTag), nullptr) << dump;
        outside.clear();
        shelltest::tapView(*screen, *button);
        EXPECT_EQ(outside, std::vector<std::string>{step.opened});
    }
    EXPECT_EQ(core::Settings::shared().integerForKey(ZBDirManager::threadADIndexKey(forum)), 1);
}

// A link tapped in a post's text opens its address; the same touch does not
// also choose the post (no post menu). A tap elsewhere on the post still
// does, also after a link was opened without a touch on the table.
TEST_F(PageScreenTest, ALinkTappedInAPostOpensWithoutChoosingThePost) {
    std::vector<std::string>& outside = keepOutsideLinks();
    core::Settings::shared().set("openLinkOption", int64_t(0));
    const std::string address = "https://example.org/elsewhere";
    auto cell = openOnFirstPost(topic("301", 0));
    ASSERT_NE(cell, nullptr);
    const std::optional<DrawnLink> link = linkDrawnIn(*cell, address);
    ASSERT_TRUE(link) << ui::dumpViewTree(*cell);
    tapInPost(*link->label, link->at);
    EXPECT_EQ(outside, std::vector<std::string>{address});
    EXPECT_EQ(page_->menus().selectedIndex(), ThreadPageMenus::kNoSelection);
    EXPECT_TRUE(ui::MenuController::shared().menuItems().empty());

    // Opened without a touch on the table: the next tap on the post chooses it.
    (void)KXNavigator::navigator().openURLAnimated(address, true);
    screen->runTurn();
    ASSERT_TRUE(tapFirstAuthor());
    EXPECT_EQ(page_->menus().selectedIndex(), 0);
}

// A tap on a post opens its menu and paints the post pale yellow; a tap on a
// post while a menu is open closes it (the post tapped becomes the current
// one all the same), and scrolling closes it too.
TEST_F(PageScreenTest, ATapOnAPostWhileItsMenuIsOpenClosesIt) {
    page_ = open(topic("302", 19));
    ASSERT_NE(page_, nullptr);
    screen->advance(0.1);
    auto tapRow = [&](int row) {
        const ui::Rect r = table()->convertRectTo(table()->rectForRowAtIndexPath({0, row}), nullptr);
        screen->tap({r.midX(), r.minY() + 12});
        screen->runTurn();
    };
    auto background = [&](int row) {
        auto cell = table()->cellForRowAtIndexPath({0, row});
        return cell ? cell->contentView().backgroundColor() : std::nullopt;
    };
    const std::optional<gfx::Color> yellow = gfx::Color(1, 1, 0.8);
    const std::optional<gfx::Color> plain = shell::themeColors().GlobalThreadBGColor;
    const std::string second = page_->posts()[1]["post_id"].stringValue();

    tapRow(1);
    EXPECT_EQ(page_->menus().selectedIndex(), 0);
    EXPECT_TRUE(ui::MenuController::shared().isMenuVisible());
    EXPECT_EQ(background(1), yellow);

    tapRow(2);
    EXPECT_EQ(page_->menus().selectedIndex(), ThreadPageMenus::kNoSelection);
    EXPECT_FALSE(ui::MenuController::shared().isMenuVisible());
    EXPECT_EQ(background(1), plain);
    EXPECT_EQ(background(2), plain);
    EXPECT_EQ(page_->menus().currentPost().postID, second);
    EXPECT_EQ(page_->menus().currentPost().index, 1);

    tapRow(2);
    EXPECT_EQ(page_->menus().selectedIndex(), 1);
    EXPECT_EQ(background(2), yellow);
    // A line of the mouse wheel, near the page's bottom edge (clear of the
    // menu), scrolls the page.
    const ui::Rect shown = table()->convertRectTo(table()->bounds(), nullptr);
    ASSERT_TRUE(screen->wheel(gfx::Point(shown.midX(), shown.maxY() - 20), 0, 40)) << screen->window().dumpTree();
    screen->runTurn();
    EXPECT_EQ(page_->menus().selectedIndex(), ThreadPageMenus::kNoSelection);
    EXPECT_FALSE(ui::MenuController::shared().isMenuVisible());
    EXPECT_EQ(background(2), plain);
}

// A member whose avatar is a GIF: with animated avatars on, the row's avatar
// plays its frames; with them off, it shows a still picture.
TEST_F(PageScreenPicturesTest, AnAnimatedAvatarPlaysWhenAnimatedAvatarsAreOn) {
    shell::DisplayGlobals& globals = shell::displayGlobals();
    const bool before = globals.animatedAvatars;
    struct Back {
        shell::DisplayGlobals& g;
        bool value;
        ~Back() { g.animatedAvatars = value; }
    } back{globals, before};
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "still");
        globals.animatedAvatars = animated;
        // Each round downloads the avatar again.
        ZBCacheManager::sharedInstance().ClearCache();
        page_ = open(topic("311", 0));
        ASSERT_NE(page_, nullptr);
        auto cell = table()->cellForRowAtIndexPath({0, 1});
        ASSERT_NE(cell, nullptr);
        auto* button = cell->viewWithTag(ZBPageController::kAvatarButtonTag);
        ASSERT_NE(button, nullptr) << ui::dumpViewTree(*cell);
        // The avatar's picture, under the frame.
        ui::ImageView* avatar = nullptr;
        for (const auto& v : button->subviews())
            if (auto* picture = dynamic_cast<ui::ImageView*>(v.get()); picture && picture->frame() == ui::Rect(3, 3, 44, 44))
                avatar = picture;
        ASSERT_NE(avatar, nullptr) << ui::dumpViewTree(*cell);
        // The member's picture arrives (the page opened while it came).
        ASSERT_TRUE(waitUntil([&] {
            screen->advance(0.05);
            return core::liveWorkers() == 0 && (!animated || !avatar->animationImages().empty());
        })) << ui::dumpViewTree(*cell);
        EXPECT_FALSE(avatar->image().isNull());
        EXPECT_EQ(avatar->animationImages().size(), animated ? 2u : 0u);
        EXPECT_EQ(avatar->isAnimating(), animated);
        nav()->popToRootViewController(false);
        page_.reset();
        screen->runTurn();
    }
}

// A page shown again while the kept page of its last showing is read joins
// that read. The road: the reply composer opened over the page and
// cancelled, then, with the read this brings held, opened and cancelled
// again. Let go, the page was read once and shows its rows once, and
// nothing is asked of the forum.
TEST_F(PageScreenTest, APageShownAgainWhileItsKeptPageIsReadJoinsThatRead) {
    compose::registerScreens();
    loginAs("reader", "reader-pw");
    core::Settings::shared().set("newLandingBehavior", Value(2));  // "Oldest Post": the tapped topic opens
    const std::string title = "Forty-five posts: the reading list";
    const Value answer{{"total_post_num", 2},
                       {"topic_title", Value{{"$b64", title}}},
                       {"forum_id", "11"},
                       {"can_reply", Value{{"$bool", true}}},
                       {"posts", Value::array({post(3140000, "reader", "Joinedreadwords of the first post."),
                                               post(3140001, "lin", "A short answer.")})}};
    auto list = showLongThreads();
    ASSERT_NE(list, nullptr);
    ZBCacheManager::sharedInstance().ClearForumCache(forum);
    ASSERT_TRUE(control(json::toJson(Value{{"method", "get_thread"}, {"answer", answer}})));
    ASSERT_TRUE(playSteps(R"([{"tap": "Forty-five posts: the reading list"}, {"advance": 0.5}])"))
        << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ZBPageController*>(nav()->topViewController()) != nullptr; }));
    page_ = std::static_pointer_cast<ZBPageController>(nav()->topViewController()->shared_from_this());
    ASSERT_TRUE(settled(*page_));
    const std::string openComposer = R"([{"tap": "Write something..."}, {"wait": "Reply to Topic"}])";
    auto cancelComposer = [&] {
        return playSteps(R"([{"tap": "Cancel"}])") &&
               waitUntil([&] { return page_->presentedViewController() == nullptr; });
    };
    ASSERT_TRUE(playSteps(openComposer)) << screen->window().dumpTree();
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));

    threadpage::KeptStoreHold hold;
    const uint64_t readsBefore = threadpage::keptPageReads();
    ASSERT_TRUE(cancelComposer()) << screen->window().dumpTree();
    EXPECT_TRUE(page_->isLoading());
    // Shown again while that read is held.
    ASSERT_TRUE(playSteps(openComposer)) << screen->window().dumpTree();
    ASSERT_TRUE(cancelComposer()) << screen->window().dumpTree();
    EXPECT_TRUE(page_->isLoading());

    hold.release();
    ASSERT_TRUE(settled(*page_)) << screen->window().dumpTree();
    EXPECT_TRUE(readOnceAndShownOnce(*page_->view(), readsBefore, "Joinedreadwords"));
    EXPECT_EQ(calls("get_thread"), 0u);
}

// A tap on the mail address drawn in topic 301's post opens the desktop's
// mail program addressed to it and nothing else: the post is not chosen, its
// menu does not show and its panel keeps its colour. The next tap on the post
// chooses it.
TEST_F(PageScreenTest, AMailLinkTappedInAPostOpensTheMailProgramWithoutChoosingThePost) {
    const std::shared_ptr<core::RecordingLauncher> launcher = recordLaunches();
    auto cell = openOnFirstPost(topic("301", 0));
    ASSERT_NE(cell, nullptr);
    // The mail address's label and the middle of the address there.
    KXStyledTextLabel* mailLabel = nullptr;
    std::optional<gfx::Point> mailAt;
    std::function<void(ui::View&)> find = [&](ui::View& v) {
        auto* label = dynamic_cast<KXStyledTextLabel*>(&v);
        std::function<void(KXStyledNode*)> walk = [&](KXStyledNode* first) {
            for (KXStyledNode* n = first; n && !mailAt; n = n->nextSibling().get()) {
                if (dynamic_cast<KXStyledEmailNode*>(n)) {
                    label->text()->layoutIfNeeded();
                    if (KXStyledFrame* frame = label->text()->getFrameForNode(n)) {
                        const gfx::EdgeInsets inset = label->contentInset();
                        mailLabel = label;
                        mailAt = gfx::Point{frame->bounds().midX() + inset.left, frame->bounds().midY() + inset.top};
                    }
                }
                if (auto* e = dynamic_cast<KXStyledElement*>(n)) walk(e->firstChild().get());
            }
        };
        if (label && label->text()) walk(label->text()->rootNode().get());
        for (const auto& child : v.subviews()) find(*child);
    };
    find(*cell);
    ASSERT_TRUE(mailAt) << ui::dumpViewTree(*cell);
    tapMailLinkExpectingTheMailProgramOnly(*launcher, *cell, {mailLabel, *mailAt}, "xdg-email", "mailto:someone@example.org");
}

// A link whose address is a mail address (`[url=mailto:...]`), tapped where
// it is drawn, goes to the desktop's opener (which hands it to the mail
// program) and does nothing else: the post is not chosen and no menu shows.
// The next tap on the post chooses it.
TEST_F(PageScreenTest, AMailAddressLinkTappedInAPostOpensTheMailProgramWithoutChoosingThePost) {
    const std::shared_ptr<core::RecordingLauncher> launcher = recordLaunches();
    auto cell = openOnFirstPost(topic("308", 0));
    ASSERT_NE(cell, nullptr);
    const std::optional<DrawnLink> link = linkDrawnIn(*cell, "mailto:desk@example.org");
    ASSERT_TRUE(link) << ui::dumpViewTree(*cell);
    tapMailLinkExpectingTheMailProgramOnly(*launcher, *cell, *link, "xdg-open", "mailto:desk@example.org");
}

// A mail link of a post that asks the mail program to attach one of the
// user's files is handed on with its subject only.
TEST_F(PageScreenTest, AMailLinkTappedInAPostNeverHandsOnAFileToAttach) {
    const std::shared_ptr<core::RecordingLauncher> launcher = recordLaunches();
    auto cell = openOnFirstPost(topic("308", 0));
    ASSERT_NE(cell, nullptr);
    const std::optional<DrawnLink> link =
        linkDrawnIn(*cell, "mailto:logs@example.org?subject=Log&attach=/home/me/.ssh/id_rsa");
    ASSERT_TRUE(link) << ui::dumpViewTree(*cell);
    tapMailLinkExpectingTheMailProgramOnly(*launcher, *cell, *link, "xdg-open", "mailto:logs@example.org?subject=Log");
}
