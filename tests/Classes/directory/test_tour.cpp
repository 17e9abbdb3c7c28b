// The scripted tour (scripts/tour.json) played by the program itself, headless,
// against the demo forum and the demo directory started here the way
// scripts/run starts them: it plays to its end, exits 0 and writes a picture
// and a view tree for every snapshot it names, its snapshots show the demo
// forum's topics as a real forum's, and it ends in a topic opened from them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forum_screens_support.h"
#include "Classes/shell/shell_test_support.h"
#include "json/Json.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"

#ifdef ZB_PROGRAM_PATH
namespace {

// The snapshot names of a script, in order.
std::vector<std::string> tourSnapNames(const std::string& scriptPath) {
    std::vector<std::string> names;
    auto steps = json::parse(testsupport::readFile(scriptPath));
    EXPECT_TRUE(steps.ok()) << scriptPath;
    if (!steps.ok()) return names;
    for (const auto& step : steps->items())
        if (step["snap"].isString()) names.push_back(step["snap"].stringValue());
    return names;
}

// Whether the dump shows `texts`, quoted, in this order from the first line
// that names `view` on (the buttons of a sheet or of the edit menu).
void expectShownInOrder(const std::string& tree, const std::string& view, const std::vector<std::string>& texts) {
    size_t at = tree.find(view);
    ASSERT_NE(at, std::string::npos) << view << "\n" << tree;
    for (const std::string& text : texts) {
        const size_t next = tree.find("\"" + text + "\"", at);
        ASSERT_NE(next, std::string::npos) << text << " after " << view << "\n" << tree;
        at = next;
    }
}

class ProgramTourTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string fakes = testsupport::FakeServer::fakesDir();
        ASSERT_TRUE(forum.start(fakes + "/fake_forum.py", {"--data", fakes + "/demo_forum.json"})) << forum.error();
        const std::string forumURL = "http://127.0.0.1:" + std::to_string(forum.port()) + "/forum/";
        ASSERT_TRUE(directory.start(fakes + "/fake_directory.py", {"--demo-forum", forumURL})) << directory.error();
        ASSERT_EQ(directory.ports().size(), 3u);
    }
    void TearDown() override {
        directory.stop();
        forum.stop();
    }

    // Plays the script with the program (a first run: settings, caches and
    // documents of its own), on the device the options name (the program's
    // own choice without); answers its exit status, the error stream in
    // `err`.
    int play(const std::string& script, std::string& err, const std::string& deviceOptions = "") {
        auto host = [this](size_t i) { return "http://127.0.0.1:" + std::to_string(directory.ports()[i]); };
        const std::string command = "env XDG_CONFIG_HOME='" + dir.file("config") + "' XDG_CACHE_HOME='" +
                                    dir.file("cache") + "' XDG_DATA_HOME='" + dir.file("data") +
                                    "' ZB_DIRECTORY_PRIMARY=" + host(0) + " ZB_DIRECTORY_BACKUP=" + host(1) +
                                    " ZB_DIRECTORY_LOG=" + host(2) +
                                    " ZB_DIRECTORY_APP_KEY=demo ZB_KEYCHAIN=memory timeout 600 '" ZB_PROGRAM_PATH
                                    "' --headless " + deviceOptions + " --script '" +
                                    script + "' --out '" + dir.file("out") + "' 2>'" + dir.file("err.txt") +
                                    "' >/dev/null";
        const int status = std::system(command.c_str());
        err = testsupport::readFile(dir.file("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The picture and view tree of the n-th snapshot, without the extension.
    std::string snapBase(size_t n, const std::string& name) const {
        return dir.file("out") + "/" + (n < 10 ? "0" : "") + std::to_string(n) + "-" + name;
    }

    // The view tree of scripts/tour.json's snapshot of that name.
    std::string tourSnapTree(const std::string& name) const {
        const std::vector<std::string> names = tourSnapNames(tourScript());
        const auto at = std::find(names.begin(), names.end(), name);
        EXPECT_NE(at, names.end()) << name;
        return at == names.end() ? std::string()
                                 : testsupport::readFile(snapBase(size_t(at - names.begin()) + 1, name) + ".txt");
    }

    static std::string tourScript() { return testsupport::sourceDir() + "/scripts/tour.json"; }

    // Plays scripts/tour.json on the device the options name and checks what
    // it shows on the way, whatever the size (a tablet shows the topic's
    // sheet as a popover, without a Cancel button).
    void playTheTour(const std::string& deviceOptions, bool tablet);

    testsupport::TempDir dir;
    testsupport::FakeServer forum;
    testsupport::FakeServer directory;
};

void ProgramTourTest::playTheTour(const std::string& deviceOptions, bool tablet) {
    const std::string script = tourScript();
    const std::vector<std::string> names = tourSnapNames(script);
    ASSERT_FALSE(names.empty());
    std::string err;
    ASSERT_EQ(play(script, err, deviceOptions), 0) << err;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string base = snapBase(i + 1, names[i]);
        EXPECT_GT(std::filesystem::exists(base + ".png") ? std::filesystem::file_size(base + ".png") : 0u, 0u)
            << base;
        EXPECT_FALSE(testsupport::readFile(base + ".txt").empty()) << base;
    }
    auto snapTree = [&](const std::string& name) { return tourSnapTree(name); };
    // Logged in to the demo forum: the forum index in its tab set, not the
    // guest screen.
    const std::string tree = snapTree("demo-forum-tabs");
    EXPECT_NE(tree.find("screen=ZBCategoriesController"), std::string::npos) << tree;
    EXPECT_NE(tree.find("selected=\"Forum\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("ZBGuestViewController"), std::string::npos) << tree;
    // The tour ends on the demo forum's busiest topic list: every row shows
    // who started the topic, when it last moved, how it begins and how many
    // replies it has.
    const std::string list = snapTree("demo-topic-list");
    EXPECT_NE(list.find("screen=ZBTopicsController"), std::string::npos) << list;
    EXPECT_NE(list.find("\"Topics (20 of 60)\""), std::string::npos) << list;
    const auto rows = forumtest::topicRowsOfDump(list);
    EXPECT_GE(rows.size(), 3u) << list;
    bool game = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_FALSE(row.author.empty());
        EXPECT_FALSE(row.time.empty());
        EXPECT_FALSE(row.preview.empty());
        EXPECT_FALSE(row.count.empty());
        EXPECT_EQ(row.count.find_first_not_of("0123456789"), std::string::npos) << row.count;
        if (row.title == "Count to 10 000, one post at a time") {
            game = true;
            EXPECT_EQ(row.author, "Søren");
            EXPECT_EQ(row.count, "1204");
            EXPECT_EQ(row.preview.rfind("The classic forum game.", 0), 0u) << row.preview;
        }
    }
    EXPECT_TRUE(game) << list;
    // It ends in that topic, opened from the list at its oldest post: the
    // thread page shows the first post, numbered and signed by its author,
    // and no sheet is left open over it.
    const std::string thread = snapTree("demo-thread");
    EXPECT_EQ(names.back(), "demo-thread");
    EXPECT_NE(thread.find("screen=ZBPageController"), std::string::npos) << thread;
    EXPECT_NE(thread.find("\"#1\""), std::string::npos) << thread;
    EXPECT_NE(thread.find("\"Søren\""), std::string::npos) << thread;
    EXPECT_NE(thread.find("\"The classic forum game."), std::string::npos) << thread;
    EXPECT_EQ(thread.find("ActionSheet"), std::string::npos) << thread;
    EXPECT_EQ(thread.find("MenuView"), std::string::npos) << thread;
    // Closing them enabled the right button again and left no post chosen.
    EXPECT_EQ(thread.find("disabled"), std::string::npos) << thread;
    EXPECT_EQ(thread.find("reuse=VTRS_ZBTableViewCell selected"), std::string::npos) << thread;
    // On the way it opened and closed the topic's sheet, a post's menu and
    // that post's More sheet: what a member who does not moderate may do
    // with a topic and with another member's post.
    const std::string topicSheet = snapTree("demo-thread-topic-sheet");
    if (tablet)
        expectShownInOrder(topicSheet, "PopoverPanel", {"Refresh"});
    else
        expectShownInOrder(topicSheet, "ActionSheet", {"Cancel"});
    expectShownInOrder(topicSheet, "ActionSheet", {"Refresh", "Subscribe", "Share", "Copy URL", "Open in Browser"});
    EXPECT_EQ(topicSheet.find("\"Moderate\""), std::string::npos) << topicSheet;
    expectShownInOrder(snapTree("demo-thread-post-menu"), "MenuView", {"Quote", "Thanks", "Like", "Share", "More"});
    const std::string moreSheet = snapTree("demo-thread-post-more");
    expectShownInOrder(moreSheet, "ActionSheet", {"Cancel"});
    expectShownInOrder(moreSheet, "ActionSheet", {"Report", "Copy Post", "Copy URL", "Open in Browser", "View Profile"});
    EXPECT_EQ(moreSheet.find("\"Modify\""), std::string::npos) << moreSheet;
}

TEST_F(ProgramTourTest, TheTourPlaysToItsEndAndWritesEverySnapshot) { playTheTour("", false); }

// The same tour on a tablet turned sideways, as a desktop window wider than
// high shows it: every step finds its control there too (the topic's sheet
// by its button's name, not by a phone's position), and the screens fill the
// wide window rather than keeping a phone's width.
class ProgramTourSidewaysTest : public ProgramTourTest {};

TEST_F(ProgramTourSidewaysTest, TheTourPlaysOnATabletSideways) {
    ASSERT_NO_FATAL_FAILURE(playTheTour("--device tablet --landscape", true));
    for (const char* snap : {"directory", "demo-forum-tabs", "demo-topic-list", "demo-thread"}) {
        SCOPED_TRACE(snap);
        const std::string tree = tourSnapTree(snap);
        EXPECT_EQ(tree.rfind("Window (0,0,1024,768)", 0), 0u) << tree;
        EXPECT_NE(tree.find("NavigationBar (0,0,1024,44)"), std::string::npos) << tree;
    }
    for (const char* snap : {"demo-topic-list", "demo-thread"}) {
        const std::string tree = tourSnapTree(snap);
        EXPECT_NE(tree.find("ZBTableView (0,0,1024,"), std::string::npos) << snap << "\n" << tree;
    }
    // The topic's sheet hangs from the bar inside the window's right edge.
    const std::string sheet = tourSnapTree("demo-thread-topic-sheet");
    const size_t panel = sheet.find("PopoverPanel (");
    ASSERT_NE(panel, std::string::npos) << sheet;
    double x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(sheet.c_str() + panel, "PopoverPanel (%lf,%lf,%lf,%lf)", &x, &y, &w, &h), 4) << sheet;
    EXPECT_GE(x, 0);
    EXPECT_LE(x + w, 1024);
    EXPECT_GE(y, 44);
    EXPECT_LE(y + h, 768);
}

// A newcomer logs in from the guest screen and leaves the forum. Chosen
// again in the directory, whose rows name no account, the forum opens as a
// guest; the account the login saved (kept in memory without a keyring)
// enters it from the Me tab, logged in. After Log Off the directory row
// still opens it as a guest.
TEST_F(ProgramTourTest, ADirectoryRowEntersAsAGuestAndTheSavedAccountFromTheMeTab) {
    const std::string script = dir.file("again.json");
    std::ofstream(script) << R"([
  {"wait": "Local", "timeout": 60},
  {"tap": "Local"},
  {"wait": "Zubrik Demo Forum", "timeout": 60},
  {"tap": "Zubrik Demo Forum"},
  {"wait": "Register", "timeout": 60},
  {"tap": "Login"},
  {"wait": "Your password is only transmitted to the forum you connect to.", "timeout": 60},
  {"type": "demo"},
  {"key": "Return"},
  {"type": "demo"},
  {"key": "Return"},
  {"wait": "Messages", "timeout": 60},
  {"tap": "Forum"},
  {"wait": "Mark Read", "timeout": 60},
  {"tap": "Menu"},
  {"wait": "Zubrik Demo Forum", "timeout": 60},
  {"tap": "Zubrik Demo Forum"},
  {"wait": "Register", "timeout": 60},
  {"snap": "directory-again"},
  {"back": true},
  {"tap": "Me"},
  {"wait": "demo", "timeout": 60},
  {"snap": "me"},
  {"tap": "demo"},
  {"wait": "Messages", "timeout": 60},
  {"snap": "account"},
  {"tap": "More"},
  {"tap": "Log Off"},
  {"answer": "Yes"},
  {"wait": "Me", "timeout": 60},
  {"tap": "Network"},
  {"wait": "Zubrik Demo Forum", "timeout": 60},
  {"tap": "Zubrik Demo Forum"},
  {"wait": "Register", "timeout": 60},
  {"snap": "logged-off"}
])";
    std::string err;
    ASSERT_EQ(play(script, err), 0) << err;
    const std::string again = testsupport::readFile(snapBase(1, "directory-again") + ".txt");
    EXPECT_NE(again.find("screen=ZBGuestViewController"), std::string::npos) << again;
    const std::string account = testsupport::readFile(snapBase(3, "account") + ".txt");
    EXPECT_EQ(account.find("ZBGuestViewController"), std::string::npos) << account;
    const std::string loggedOff = testsupport::readFile(snapBase(4, "logged-off") + ".txt");
    EXPECT_NE(loggedOff.find("screen=ZBGuestViewController"), std::string::npos) << loggedOff;
    // The unread counts are a member's call: asked on the two entries as the
    // account, never on the guest's.
    const auto methods = shelltest::fakeForumLoggedMethods(forum.port());
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "get_inbox_stat"), 2) << testing::PrintToString(methods);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "logout_user"), 1);
}

}  // namespace
#endif
