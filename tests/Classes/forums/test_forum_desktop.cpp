// The forum lists in a desktop window: resizing it from a phone to a tablet
// and sideways lays the forum index and the topic list out again for the
// device layout it chose, the guest screen and its login form entered at a
// tablet's size are laid out for it from the first look, and the desktop's keys drive them through the
// scripted mode (back, list selection and Return, paging, refresh, the
// forum sheet by arrows, Escape, Ctrl+Q ending the run with its state saved).
#include <gtest/gtest.h>

#include <regex>

#include <string>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "cells/ForumRows.h"
#include "forums/TopicLoading.h"
#include "forums/ZBCategoriesController.h"
#include "forums/ZBGuestViewController.h"
#include "forums/ZBTopicsController.h"
#include "json/Json.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBCategoriesController;
using forums::ZBGuestViewController;
using forums::ZBTopicsController;

// The scripted mode's steps, played one by one.
class DesktopScript {
public:
    explicit DesktopScript(backend::HeadlessScreen& screen, const std::string& out) : player_(screen, out) {
        player_.setNoteSink([this](const std::string& note) { notes.push_back(note); });
    }
    core::Status play(const std::string& json) {
        auto steps = json::parse(json);
        if (!steps.ok()) return steps.error();
        return player_.play(*steps);
    }
    shell::ScriptPlayer& player() { return player_; }
    std::vector<std::string> notes;

private:
    shell::ScriptPlayer player_;
};

size_t desktopCount(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

std::string frameText(double x, double y, double w, double h) {
    auto n = [](double v) { return std::to_string(int(v)); };
    return "(" + n(x) + "," + n(y) + "," + n(w) + "," + n(h) + ")";
}

// A resize step and what a list shows after it.
struct ResizeStep {
    const char* resize;  // the step's size, as the script writes it
    bool flag;           // the forum index: a tablet; the topic list: upright
    double width;        // the window's width in points
    ui::Rect table;      // the list's table
};

class ForumIndexDesktopTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    // Plays the steps; a failure naming the step that failed.
    static ::testing::AssertionResult played(DesktopScript& script, const std::string& json) {
        core::Status status = script.play(json);
        if (status.ok()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << status.error().message;
    }
    // Resizes the window (a resize step, as the user drags it), then enters
    // the guest screen and waits for its forum tree; null on a failure.
    std::shared_ptr<ZBGuestViewController> guestAtSize(DesktopScript& script, const char* resize) {
        auto resized = played(script, std::string(R"([{"resize": )") + resize + "}]");
        EXPECT_TRUE(resized);
        if (!resized) return nullptr;
        auto guest = std::dynamic_pointer_cast<ZBGuestViewController>(shell::makeScreen("ZBGuestViewController"));
        EXPECT_NE(guest, nullptr);
        if (!guest) return nullptr;
        show(guest);
        EXPECT_TRUE(waitUntil([&] { return guest->isLoaded() && !guest->isLoading(); }));
        return guest;
    }
};

// The window sizes the guest screen and its login form are entered at, with
// the width the screen then has.
const struct GuestWindow {
    const char* resize;
    double width;
} kGuestWindows[] = {
    {"[800, 1100]", 768},   // a tablet upright
    {"[1100, 800]", 1024},  // the tablet sideways
    {"[320, 480]", 320},    // the phone
};

TEST_F(ForumIndexDesktopTest, ResizingLaysTheIndexOutAgainForThePhoneTheTabletAndSideways) {
    auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
    ASSERT_NE(index, nullptr);
    show(index);
    ASSERT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); }));
    DesktopScript script(*screen, dir.path() + "/snaps");

    const ResizeStep steps[] = {
        {"[800, 1100]", true, 768, ui::Rect(0, 0, 768, 911)},   // a tablet upright
        {"[1100, 800]", true, 1024, ui::Rect(0, 0, 1024, 655)},  // the tablet sideways
        {"[500, 340]", false, 480, ui::Rect(0, 0, 480, 220)},    // a phone sideways
        {"[320, 480]", false, 320, ui::Rect(0, 0, 320, 367)},    // the phone again
    };
    for (const ResizeStep& step : steps) {
        SCOPED_TRACE(step.resize);
        core::Status played = script.play(std::string(R"([{"resize": )") + step.resize + "}]");
        ASSERT_TRUE(played.ok()) << played.error().message;
        const double w = step.width;
        EXPECT_EQ(screen->window().bounds().width(), w);
        EXPECT_EQ(core::Settings::shared().boolForKey("IsOniPad"), step.flag);
        EXPECT_EQ(ShellState::screenWidth(), int(w));
        EXPECT_EQ(index->categoryTable()->frame(), step.table);
        EXPECT_EQ(index->categoryTabs()->frame(), ui::Rect(0, 0, w, 41));
        // What the window shows: the rows made for the new width, none of another.
        const std::string dump = screen->window().dumpTree();
        EXPECT_GT(desktopCount(dump, frameText(50, 3, w - 70, 46)), 0u) << dump;
        for (double other : {320.0, 480.0, 768.0, 1024.0}) {
            if (other != w) {
                EXPECT_EQ(desktopCount(dump, frameText(50, 3, other - 70, 46)), 0u) << other;
            }
        }
    }
}

// The guest screen entered on a window already at a tablet's size, upright
// or sideways: its lists fill the screen above its toolbar from the first
// look, with their tabs and rows as wide as the screen.
TEST_F(ForumIndexDesktopTest, GuestScreenEnteredOnATabletFillsTheScreenAboveItsToolbar) {
    DesktopScript script(*screen, dir.path() + "/snaps");
    for (const GuestWindow& c : kGuestWindows) {
        SCOPED_TRACE(c.resize);
        auto guest = guestAtSize(script, c.resize);
        ASSERT_NE(guest, nullptr);
        const ui::Rect b = guest->view()->bounds();
        EXPECT_EQ(b.width(), c.width);
        EXPECT_EQ(guest->categoryTable()->frame(), ui::Rect(0, 0, b.width(), b.height() - 49));
        EXPECT_EQ(guest->toolbar()->frame(), ui::Rect(0, b.height() - 49, b.width(), 49));
        EXPECT_EQ(guest->categoryTabs()->frame(), ui::Rect(0, 0, b.width(), 41));
        // Both tabs show within the screen; the rows are made for its width.
        const std::string dump = screen->window().dumpTree();
        EXPECT_NE(dump.find("KXTab " + frameText(b.width() / 2, 0, b.width() / 2 - 10, 41) + " \"by Name\""),
                  std::string::npos)
            << dump;
        EXPECT_GT(desktopCount(dump, frameText(50, 3, b.width() - 70, 46)), 0u) << dump;
        ASSERT_TRUE(played(script, R"([{"back": true}])"));
    }
}

// The login form opened from the guest screen's Login button on a tablet,
// upright and sideways: the forum's name shows whole in the title (as wide as
// the bar leaves it), the fields and the note reach across the screen.
TEST_F(ForumIndexDesktopTest, LoginFormOnATabletIsLaidOutForTheTabletsWidth) {
    const std::string note = "Your password is only transmitted to the forum you connect to.";
    DesktopScript script(*screen, dir.path() + "/snaps");
    for (const GuestWindow& c : kGuestWindows) {
        SCOPED_TRACE(c.resize);
        ASSERT_NE(guestAtSize(script, c.resize), nullptr);
        ASSERT_TRUE(played(script, R"([{"tap": "Login"}, {"wait": ")" + note + R"("}])"));
        const double w = c.width;
        // The form's part of the window: what is presented over the guest screen.
        const std::string whole = screen->window().dumpTree();
        ASSERT_NE(whole.find("PresentationHost"), std::string::npos) << whole;
        const std::string dump = whole.substr(whole.find("PresentationHost"));
        const std::string title = "\"" + ShellState::currentForumName() + "\"";
        // The title made for the window's width: as high as the device's
        // title, its prompt line 180 points wider than the width less 170.
        const double titleHeight = w == 320 ? 40 : 50;
        EXPECT_TRUE(std::regex_search(dump, std::regex("Label \\(0,0,[0-9.]+," + std::to_string(int(titleHeight)) + "\\) " +
                                                              std::regex_replace(title, std::regex("[^A-Za-z0-9 ]"), "\\$&"))))
            << dump;
        EXPECT_NE(dump.find("," + std::to_string(int(w - 170 + 180)) + (w == 320 ? ",30)" : ",35)")), std::string::npos)
            << dump;
        EXPECT_NE(dump.find("Label " + frameText(10, 0, w - 20, 44) + " \"" + note + "\""), std::string::npos) << dump;
        EXPECT_EQ(desktopCount(dump, "TextField " + frameText(10, 10, w - 30, 25)), 2u) << dump;
        if (w == 768) {
            // The upright tablet turned sideways with the form up: the note
            // stays centred across the wider screen.
            ASSERT_TRUE(played(script, R"([{"resize": [1100, 800]}])"));
            const std::string turned = screen->window().dumpTree();
            EXPECT_NE(turned.find("Label " + frameText(10, 0, 1024 - 20, 44) + " \"" + note + "\""), std::string::npos)
                << turned;
        }
        ASSERT_TRUE(played(script, R"([{"tap": "Cancel"}, {"wait_gone": ")" + note + R"("}, {"back": true}])"));
    }
}

class TopicListDesktopTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    void TearDown() override {
        shelltest::backToAPhonesWindow(screen.get());
        TopicListsTest::TearDown();
    }
    size_t calls(const std::string& method) {
        size_t n = 0;
        for (const auto& m : loggedMethods()) n += m == method;
        return n;
    }
};

TEST_F(TopicListDesktopTest, ResizingLaysTheListOutAgainAndBuildsItsCellsForTheNewWidth) {
    auto s = openTopicList(25);  // 5 000 topics
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cells(TopicList::Normal).size(), 20u);
    EXPECT_EQ(s->table(TopicList::Normal)->frame(), ui::Rect(0, 0, 320, 415));
    DesktopScript script(*screen, dir.path() + "/snaps");

    const ResizeStep steps[] = {
        {"[768, 1024]", true, 768, ui::Rect(0, 0, 768, 958)},
        {"[1024, 768]", false, 1024, ui::Rect(0, 0, 1024, 702)},
        {"[320, 480]", true, 320, ui::Rect(0, 0, 320, 415)},
    };
    for (const ResizeStep& step : steps) {
        SCOPED_TRACE(step.resize);
        core::Status played = script.play(std::string(R"([{"resize": )") + step.resize + R"(}, {"snap": "list"}])");
        ASSERT_TRUE(played.ok()) << played.error().message;
        const double w = step.width;
        EXPECT_EQ(s->isPortrait(), step.flag);
        EXPECT_EQ(s->table(TopicList::Normal)->frame(), step.table);
        EXPECT_EQ(s->tabBar(TopicList::Normal)->frame(), ui::Rect(0, 0, w, 41));
        ASSERT_EQ(s->cells(TopicList::Normal).size(), 20u);
        // The snapshot's view tree: the titles laid out for the new width only.
        const std::string dump = screen->window().dumpTree();
        EXPECT_GT(desktopCount(dump, frameText(48, 22, w - 76, 38)), 0u) << dump;
        for (double other : {320.0, 768.0, 1024.0}) {
            if (other != w) {
                EXPECT_EQ(desktopCount(dump, frameText(48, 22, other - 76, 38)), 0u) << other;
            }
        }
    }
    EXPECT_EQ(script.player().written().size(), 6u);
}

TEST_F(TopicListDesktopTest, TheKeysSelectOpenPageRefreshChooseInTheSheetGoBackAndQuit) {
    auto s = openTopicList(25);
    ASSERT_NE(s, nullptr);
    ui::TableView* table = s->table(TopicList::Normal);
    DesktopScript script(*screen, dir.path() + "/snaps");
    auto play = [&](const std::string& json) {
        core::Status played = script.play(json);
        EXPECT_TRUE(played.ok()) << played.error().message;
    };

    // Down chooses the first row in view, a visible selection; Return opens it.
    play(R"([{"key": "Down"}, {"key": "Down"}])");
    ASSERT_TRUE(table->indexPathForSelectedRow().has_value());
    EXPECT_EQ(*table->indexPathForSelectedRow(), ui::IndexPath(0, 1));
    EXPECT_NE(screen->window().dumpTree().find("selected"), std::string::npos);
    const size_t depth = nav()->viewControllers().size();
    play(R"([{"key": "Return"}])");
    EXPECT_EQ(nav()->viewControllers().size(), depth + 1);
    // Escape, Alt+Left and Backspace go back.
    play(R"([{"key": "Escape"}])");
    EXPECT_EQ(nav()->topViewController(), s.get());
    // The opened row's selection went when it opened: Return alone opens nothing.
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    play(R"([{"key": "Return"}])");
    EXPECT_EQ(nav()->viewControllers().size(), depth);
    play(R"([{"key": "Down"}, {"key": "Return"}, {"key": "alt+Left"}])");
    EXPECT_EQ(nav()->topViewController(), s.get());
    play(R"([{"key": "Down"}, {"key": "Return"}, {"key": "Backspace"}])");
    EXPECT_EQ(nav()->topViewController(), s.get());

    // PageDown scrolls a page; End goes to the end, Home back to the top.
    play(R"([{"key": "Home"}, {"key": "PageDown"}])");
    const double page = table->bounds().height() - 40;
    EXPECT_DOUBLE_EQ(table->contentOffset().y, page);
    play(R"([{"key": "End"}])");
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maximumContentOffset().y);
    play(R"([{"key": "Home"}])");
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->minimumContentOffset().y);

    // F5 refreshes as a pull does: the forum is asked again.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    play(R"([{"key": "F5"}])");
    ASSERT_TRUE(waitUntil([&] { return calls("get_topic") >= 1 && topicListSettled(*s); })) << screen->window().dumpTree();

    // The forum's sheet: the arrows choose, Return presses ("Refresh" first).
    // The sheet is a member's (a guest's bar button refreshes): the forum's
    // list opened again once logged in.
    loginAs("demo", "demo");
    auto member = openTopicList(25);
    ASSERT_NE(member, nullptr);
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    ASSERT_NE(openForumSheet(*member), nullptr) << screen->window().dumpTree();
    ASSERT_EQ(member->forumSheet()->buttonTitleAtIndex(0), "Refresh");
    play(R"([{"key": "Down"}, {"key": "Down"}, {"key": "Up"}, {"key": "Return"}])");
    EXPECT_FALSE(member->forumSheet()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return calls("get_topic") >= 1 && topicListSettled(*member); }));
    // Escape cancels the sheet: nothing is asked, the list stays.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    ASSERT_NE(openForumSheet(*member), nullptr) << screen->window().dumpTree();
    play(R"([{"key": "Down"}, {"key": "Escape"}])");
    EXPECT_FALSE(member->forumSheet()->isVisible());
    EXPECT_EQ(nav()->topViewController(), member.get());
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(calls("get_topic"), 0u);

    // Ctrl+Q ends the run: what going to the background saves is saved, the
    // steps after it are not played.
    core::Settings::shared().remove("VTRL_lockRefreshTime");
    play(R"([{"key": "ctrl+q"}, {"tap": "no such text"}, {"key": "Down"}])");
    EXPECT_EQ(ui::Application::shared().state(), ui::ApplicationState::NotRunning);
    EXPECT_TRUE(core::Settings::shared().exists("VTRL_lockRefreshTime"));
    EXPECT_TRUE(core::Settings::shared().exists("VTRL_refreshCacheTime:" + forum));
    EXPECT_EQ(core::Settings::shared().integerForKey("VTRL_lastMainViewTabIndex"), 3);  // a forum is known
    ASSERT_EQ(script.notes.size(), 1u);
    EXPECT_NE(script.notes[0].find("2 later steps were not played"), std::string::npos) << script.notes[0];
}

TEST_F(TopicListDesktopTest, OnATabletTheBarButtonOpensTheForumSheetOutOfItselfAndTheKeysAnswerIt) {
    loginAs("demo", "demo");
    auto s = openTopicList(25);
    ASSERT_NE(s, nullptr);
    DesktopScript script(*screen, dir.path() + "/snaps");
    auto play = [&](const std::string& json) {
        core::Status played = script.play(json);
        EXPECT_TRUE(played.ok()) << played.error().message;
    };
    play(R"([{"resize": [768, 1024]}])");
    ASSERT_TRUE(core::Settings::shared().boolForKey("IsOniPad"));
    ASSERT_TRUE(topicListSettled(*s));

    ui::ActionSheet* sheet = openForumSheet(*s);
    ASSERT_NE(sheet, nullptr) << screen->window().dumpTree();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isShownAsPopover());
    const auto right = s->navigationItem().rightBarButtonItem();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(sheet->shownFrom().get(), right->view());
    EXPECT_FALSE(right->isEnabled());
    // The window shows the sheet's entries beside the button.
    const std::string dump = screen->window().dumpTree();
    for (const std::string& title : forumtest::sheetEntries(*sheet)) {
        if (title != "Cancel") {
            EXPECT_NE(dump.find("\"" + title + "\""), std::string::npos) << title << "\n" << dump;
        }
    }
    const ui::Rect button = right->view()->convertRectTo(right->view()->bounds(), nullptr);
    const ui::Rect panel = sheet->panel().convertRectTo(sheet->panel().bounds(), nullptr);
    EXPECT_GE(panel.y(), button.y() + button.height() - 1) << "panel " << panel.y() << ", button " << button.y();

    // Return presses the first entry, "Refresh": the forum is asked again.
    ASSERT_EQ(sheet->buttonTitleAtIndex(0), "Refresh");
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    play(R"([{"key": "Down"}, {"key": "Return"}])");
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(waitUntil([&] { return calls("get_topic") >= 1 && topicListSettled(*s); }));
    ASSERT_NE(s->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_TRUE(s->navigationItem().rightBarButtonItem()->isEnabled());
}

}  // namespace
