// The bundled demo as ./scripts/run starts it (tests/fakes/demo.py: the demo
// forum, and the demo directory over TLS with a certificate made for the run),
// played by the program itself from scripts as a newcomer would: every tab a
// member opens answers from the demo forum's own topics and messages, a
// subscription shows under Favorites at once and after a restart, quotes and
// thread pages carry no unfilled address or empty banner, the identity signs
// up and in, and a fresh start shows no update alert and prints no device
// description.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/shell/shell_test_support.h"
#include "core/Worker.h"
#include "demo_support.h"
#include "directory/DirectoryScreens.h"
#include "json/Json.h"
#include "net/Http.h"
#include "services/DirectoryConfig.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "support/TestSupport.h"
#include "ui/Window.h"

namespace {

// A newcomer enters the demo forum from the directory and logs in as demo.
// (A second start of the program, with no keyring, has forgotten the
// password and logs in again the same way.) The guest screen asks the forum
// again each time it opens: on a second start it shows the stored forums and
// its Login button at once, and the answer builds the toolbar anew, so a tap
// while "Loading" shows could lose its button between touch and release.
constexpr const char* kLogIn = R"(
  {"wait": "Local", "timeout": 60},
  {"tap": "Local"},
  {"wait": "Zubrik Demo Forum", "timeout": 60},
  {"tap": "Zubrik Demo Forum"},
  {"wait": "Register", "timeout": 60},
  {"wait_gone": "Loading\nZubrik Demo Forum...", "timeout": 60},
  {"tap": "Login"},
  {"wait": "Your password is only transmitted to the forum you connect to.", "timeout": 60},
  {"type": "demo"},
  {"key": "Return"},
  {"type": "demo"},
  {"key": "Return"},
  {"wait_gone": "Your password is only transmitted to the forum you connect to.", "timeout": 60},
  {"wait": "Latest", "timeout": 60},
  {"advance": 1}
)";

// The lines of a view-tree dump that a user sees: a hidden view's line and
// every line under it left out.
std::string visiblePart(const std::string& tree) {
    std::string out;
    size_t hiddenDepth = std::string::npos;
    size_t at = 0;
    while (at < tree.size()) {
        size_t end = tree.find('\n', at);
        if (end == std::string::npos) end = tree.size();
        const std::string line = tree.substr(at, end - at);
        at = end + 1;
        const size_t depth = line.find_first_not_of(' ');
        if (depth == std::string::npos) continue;
        if (hiddenDepth != std::string::npos && depth > hiddenDepth) continue;
        hiddenDepth = std::string::npos;
        // "Kind (x,y,w,h) hidden ...": the state follows the frame.
        const size_t frame = line.find(") ");
        if (frame != std::string::npos && line.compare(frame + 2, 6, "hidden") == 0) {
            hiddenDepth = depth;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// Whether the dump shows `text` as the whole text of a view the user sees.
bool showsText(const std::string& tree, const std::string& text) {
    return visiblePart(tree).find("\"" + text + "\"") != std::string::npos;
}

#ifdef ZB_PROGRAM_PATH

class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo.start()) << demo.error(); }
    void TearDown() override { demo.stop(); }

    struct Run {
        int status = -1;
        std::string err;
        std::string out;  // the folder of its snapshots
    };

    // Plays `steps` (the body of a JSON list) with the program, as
    // ./scripts/run starts it against the demo: the demo's environment, no
    // keyring, the settings, caches and documents of this test (so a second
    // run is a restart of the program).
    Run play(const std::string& name, const std::string& steps) {
        Run run;
        const std::string script = dir.file(name + ".json");
        std::ofstream(script) << "[" << steps << "]";
        run.out = dir.file("out-" + name);
        std::string command = "env XDG_CONFIG_HOME=" + testsupport::shellQuoted(dir.file("config")) +
                              " XDG_CACHE_HOME=" + testsupport::shellQuoted(dir.file("cache")) +
                              " XDG_DATA_HOME=" + testsupport::shellQuoted(dir.file("data")) + " ZB_KEYCHAIN=memory";
        for (const auto& [variable, value] : demo.environment())
            command += " " + variable + "=" + testsupport::shellQuoted(value);
        command += " timeout 600 " + testsupport::shellQuoted(ZB_PROGRAM_PATH) + " --headless --script " +
                   testsupport::shellQuoted(script) + " --out " + testsupport::shellQuoted(run.out) + " 2>" +
                   testsupport::shellQuoted(dir.file(name + ".err")) + " >/dev/null";
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = testsupport::readFile(dir.file(name + ".err"));
        return run;
    }

    // The view tree of a run's snapshot.
    static std::string snap(const Run& run, const std::string& name) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(run.out, ec)) {
            const std::string file = entry.path().filename().string();
            if (file.size() == name.size() + 7 && file.substr(3) == name + ".txt") return testsupport::readFile(entry.path());
        }
        ADD_FAILURE() << "no snapshot " << name << " in " << run.out;
        return {};
    }

    demotest::DemoServers demo;
    testsupport::TempDir dir;
};

// ---- the start ----

class DemoStartTest : public DemoProgramTest {};

TEST_F(DemoStartTest, TheProgramOpensOnTheTopLevelTabBarAndPrintsNoDeviceDescription) {
    const Run run = play("start", R"(
      {"wait": "Local", "timeout": 60},
      {"snap": "start"}
    )");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string tree = snap(run, "start");
    // The top level: the directory's categories over the top-level tab bar.
    const std::string shown = visiblePart(tree);
    EXPECT_NE(shown.find("screen=ZBNetworkController"), std::string::npos) << tree;
    EXPECT_NE(shown.find("\n    TabBar ("), std::string::npos) << tree;
    EXPECT_TRUE(showsText(tree, "Local")) << tree;
    // Nothing on the console describes the device (phone model, processor, system).
    EXPECT_EQ(run.err.find("iPhone"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\n--\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Linux"), std::string::npos) << run.err;
}

// ---- the member's lists ----

class DemoListsTest : public DemoProgramTest {};

TEST_F(DemoListsTest, LatestUnreadAndParticipatedAreTheForumsOwnTopics) {
    const Run first = play("lists", std::string(kLogIn) + R"(,
      {"tap": "Latest"},
      {"tap": "All"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "all"},
      {"tap": "Participated"},
      {"wait": "What are you reading this month?", "timeout": 60},
      {"advance": 1},
      {"snap": "participated"},
      {"tap": "Unread"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "unread"},
      {"tap": "Mark Read"},
      {"answer": "Yes"},
      {"wait_gone": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "unread-marked"},
      {"tap": "All"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"tap": "Best bike lock for the city?"},
      {"wait": "Oldest Post", "timeout": 60},
      {"answer": "Oldest Post"},
      {"wait": "#1", "timeout": 60},
      {"advance": 1},
      {"snap": "opened"}
    )");
    ASSERT_EQ(first.status, 0) << first.err;
    // All: the forum's topics, newest last post first; no generated series.
    const std::string all = snap(first, "all");
    EXPECT_TRUE(showsText(all, "Best bike lock for the city?")) << all;
    EXPECT_TRUE(showsText(all, "Count to 10 000, one post at a time")) << all;
    EXPECT_EQ(all.find("Latest topic"), std::string::npos) << all;
    // Participated: where demo posted, not the others.
    const std::string participated = snap(first, "participated");
    EXPECT_TRUE(showsText(participated, "What are you reading this month?")) << participated;
    EXPECT_TRUE(showsText(participated, "Mechanical keyboards: worth it?")) << participated;
    EXPECT_FALSE(showsText(participated, "Best bike lock for the city?")) << participated;
    // Unread, then marked read: gone from it.
    EXPECT_TRUE(showsText(snap(first, "unread"), "Sourdough starter keeps dying"));
    const std::string marked = snap(first, "unread-marked");
    EXPECT_FALSE(showsText(marked, "Sourdough starter keeps dying")) << marked;
    // A listed topic opens.
    const std::string opened = snap(first, "opened");
    EXPECT_NE(opened.find("screen=ZBPageController"), std::string::npos) << opened;
    EXPECT_NE(opened.find("My old lock finally rusted shut."), std::string::npos) << opened;

    // Started again: the topics marked read stay out of Unread.
    const Run again = play("lists-again", std::string(kLogIn) + R"(,
      {"tap": "Latest"},
      {"tap": "Unread"},
      {"advance": 2},
      {"tap": "All"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"tap": "Unread"},
      {"wait_gone": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "unread-again"}
    )");
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string unread = snap(again, "unread-again");
    EXPECT_FALSE(showsText(unread, "Sourdough starter keeps dying")) << unread;
}

class DemoSearchTest : public DemoProgramTest {};

TEST_F(DemoSearchTest, BikeFindsTheDemosOwnTopicsWithPlainExcerpts) {
    const Run run = play("search", std::string(kLogIn) + R"(,
      {"tap": "Search"},
      {"wait": "Advanced Search Options are not available in this forum.", "timeout": 60},
      {"tap": [160, 96]},
      {"type": "bike"},
      {"key": "Return"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "topics"},
      {"tap": "Posts"},
      {"wait": "Bought the D-lock. It weighs as much as the bike.", "timeout": 60},
      {"advance": 1},
      {"snap": "posts"}
    )");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string topics = snap(run, "topics");
    EXPECT_TRUE(showsText(topics, "Best bike lock for the city?")) << topics;
    EXPECT_TRUE(showsText(topics, "Cycling across the Alps: tips?")) << topics;
    EXPECT_EQ(topics.find("Result 0 for bike"), std::string::npos) << topics;
    for (const std::string& tree : {topics, snap(run, "posts")}) {
        // Excerpts as a connector sends them: plain text, no BBCode.
        for (const char* tag : {"[b]", "[quote", "[img]", "[url", "[/"}) EXPECT_EQ(tree.find(tag), std::string::npos) << tag << "\n" << tree;
    }
}

// ---- messages ----

class DemoMessagesTest : public DemoProgramTest {};

TEST_F(DemoMessagesTest, TheInboxHoldsAFewMessagesAndTheSentBoxWhatDemoSent) {
    const Run run = play("messages", std::string(kLogIn) + R"(,
      {"tap": "Messages"},
      {"wait": "The knitting pattern", "timeout": 60},
      {"advance": 1},
      {"snap": "inbox"},
      {"tap": "The knitting pattern"},
      {"wait": "Reply", "timeout": 60},
      {"advance": 1},
      {"snap": "message"},
      {"back": true},
      {"advance": 1},
      {"tap": "Sent Items"},
      {"wait": "RE: Welcome to the forum", "timeout": 60},
      {"advance": 1},
      {"snap": "sent"}
    )");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string inbox = snap(run, "inbox");
    for (const char* subject : {"The knitting pattern", "Bike lock", "Welcome to the forum"})
        EXPECT_TRUE(showsText(inbox, subject)) << subject << "\n" << inbox;
    // One from a member with a shown name, and one unread.
    EXPECT_TRUE(showsText(inbox, "Ingrid Holm")) << inbox;
    EXPECT_TRUE(showsText(inbox, "3 messages (1 unread)")) << inbox;
    EXPECT_NE(snap(run, "message").find("Here is the pattern"), std::string::npos);
    const std::string sent = snap(run, "sent");
    EXPECT_TRUE(showsText(sent, "RE: Welcome to the forum")) << sent;
    EXPECT_FALSE(showsText(sent, "The knitting pattern")) << sent;
}

TEST_F(DemoMessagesTest, AForumThatHasConversationsShowsOne) {
    // The demo forum set up as a forum that offers conversations.
    ASSERT_TRUE(shelltest::fakeForumControl(demo.forumPort(), R"({"action": "config", "set": {"conversation": 1}})"));
    const Run run = play("convos", std::string(kLogIn) + R"(,
      {"tap": "Convos"},
      {"wait": "Summer meet-up in Gdańsk", "timeout": 60},
      {"advance": 1},
      {"snap": "convos"},
      {"tap": "Summer meet-up in Gdańsk"},
      {"wait": "Any Saturday in July works for me.", "timeout": 60},
      {"advance": 1},
      {"snap": "conversation"}
    )");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(showsText(snap(run, "convos"), "Summer meet-up in Gdańsk"));
    EXPECT_NE(snap(run, "conversation").find("Let's say the second Saturday?"), std::string::npos);
}

// ---- a topic: subscribing, quoting, the banner row ----

class DemoFavoritesTest : public DemoProgramTest {};

TEST_F(DemoFavoritesTest, ATopicSubscribedFromItsSheetShowsUnderFavoritesAtOnceAndAfterARestart) {
    const Run first = play("subscribe", std::string(kLogIn) + R"(,
      {"tap": "Forum"},
      {"wait": "Off-Topic", "timeout": 60},
      {"tap": "Off-Topic"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"tap": "Best bike lock for the city?"},
      {"wait": "Oldest Post", "timeout": 60},
      {"answer": "Oldest Post"},
      {"wait": "#1", "timeout": 60},
      {"advance": 1},
      {"key": "End"},
      {"advance": 2},
      {"snap": "thread-end"},
      {"tap": [296, 42]},
      {"wait": "Subscribe", "timeout": 60},
      {"answer": "Subscribe"},
      {"advance": 1},
      {"wait_gone": "Subscribing Thread...", "timeout": 60},
      {"back": true},
      {"advance": 1},
      {"tap": "More"},
      {"wait": "Favorites", "timeout": 60},
      {"tap": "Favorites"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "favorites"}
    )");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(showsText(snap(first, "favorites"), "Best bike lock for the city?"));
    // The end of the thread page holds no banner row: the demo directory
    // sends no banners (their pictures would have nowhere to come from).
    const std::string end = snap(first, "thread-end");
    EXPECT_TRUE(showsText(end, "Page 1 of 1.")) << end;
    EXPECT_EQ(end.find("Ads by"), std::string::npos) << end;

    const Run again = play("subscribe-again", std::string(kLogIn) + R"(,
      {"tap": "More"},
      {"wait": "Favorites", "timeout": 60},
      {"tap": "Favorites"},
      {"wait": "Best bike lock for the city?", "timeout": 60},
      {"advance": 1},
      {"snap": "favorites-again"}
    )");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(showsText(snap(again, "favorites-again"), "Best bike lock for the city?"));
}

class DemoQuoteTest : public DemoProgramTest {};

TEST_F(DemoQuoteTest, AQuotedPostCarriesItsPicturesAddressFilledIn) {
    const Run run = play("quote", std::string(kLogIn) + R"(,
      {"tap": "Search"},
      {"wait": "Advanced Search Options are not available in this forum.", "timeout": 60},
      {"tap": [160, 96]},
      {"type": "sourdough"},
      {"key": "Return"},
      {"wait": "Bread thread", "timeout": 60},
      {"tap": "Bread thread"},
      {"wait": "#1", "timeout": 60},
      {"advance": 1},
      {"tap": "#1"},
      {"wait": "Quote", "timeout": 60},
      {"tap": "Quote"},
      {"wait": "Send", "timeout": 60},
      {"advance": 1},
      {"snap": "composer"}
    )");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string composer = snap(run, "composer");
    // Søren's picture, with the forum's own address (the dump shows the
    // beginning of the text).
    EXPECT_NE(composer.find("\"[quote=Søren]Post your bakes! Today's sourdough:"), std::string::npos) << composer;
    EXPECT_EQ(composer.find("{forum}"), std::string::npos) << composer;
    EXPECT_NE(composer.find("[img]http://127.0.0.1:" + std::to_string(demo.forumPort())), std::string::npos) << composer;
}

// ---- the identity ----

class DemoIdentityTest : public DemoProgramTest {};

TEST_F(DemoIdentityTest, SignUpAndSignInWorkAgainstTheDemoDirectory) {
    const Run run = play("identity", R"(
      {"wait": "Local", "timeout": 60},
      {"tap": "Settings"},
      {"wait": "Sign In or Create One", "timeout": 60},
      {"tap": "Sign In or Create One"},
      {"wait": "Register", "timeout": 60},
      {"tap": "Register"},
      {"wait": "Re-enter Password", "timeout": 60},
      {"type": "newcomer@zubrik.test"},
      {"key": "Return"},
      {"type": "secret"},
      {"key": "Return"},
      {"type": "secret"},
      {"key": "Return"},
      {"wait_gone": "Re-enter Password", "timeout": 60},
      {"wait_gone": "Signing in...", "timeout": 60},
      {"advance": 1},
      {"snap": "signed-up"}
    )");
    ASSERT_EQ(run.status, 0) << run.err;
    // Signed up and in at once: the settings name the identity.
    const std::string tree = snap(run, "signed-up");
    EXPECT_NE(tree.find("screen=ZBSettingsController"), std::string::npos) << tree;
    EXPECT_TRUE(showsText(tree, "newcomer@zubrik.test")) << tree;
    EXPECT_FALSE(showsText(tree, "Sign In or Create One")) << tree;
    EXPECT_FALSE(showsText(tree, "Failed to Register")) << tree;
}

#endif  // ZB_PROGRAM_PATH

// ---- a fresh start and the version check ----

// The program's delegate against the demo, in this process, so that the
// version check's worker can be waited for.
class DemoUpdateCheckTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(demo.start()) << demo.error();
        DirectoryConfig::setCurrent(demo.directoryConfig());
        directory::registerScreens();
    }
    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30));
        shell::clearRegisteredScreens();
        demo.stop();
        AppFixture::TearDown();
    }
    // How many times the demo directory answered the version check.
    int versionChecks() {
        net::Request r;
        r.url = demo.variable("ZB_DIRECTORY_PRIMARY") + "/__log";
        r.extraCaFile = demo.variable("ZB_DIRECTORY_CA_FILE");
        r.timeout = 10;
        auto res = net::perform(r);
        if (!res.ok()) return -1;
        auto log = nlohmann::json::parse(std::string(res->body.begin(), res->body.end()), nullptr, false);
        int n = 0;
        for (const auto& e : log) n += e.value("path", "") == "/check_app_version.php" && e.value("answered", false);
        return n;
    }
    demotest::DemoServers demo;
};

TEST_F(DemoUpdateCheckTest, AFreshStartAgainstTheDemoShowsNoUpdateAlert) {
    launch(true);
    ASSERT_TRUE(waitUntil([this] { return shell::findTextOnScreen(screen->window(), "Local").has_value(); }, 60))
        << screen->window().dumpTree();
    // Coming back to the front asks the directory for the latest version.
    shell::ScriptPlayer player(*screen, dir.path());
    auto steps = json::parse(R"([{"background": 2}])");
    ASSERT_TRUE(steps.ok());
    ASSERT_TRUE(player.play(*steps).ok());
    ASSERT_TRUE(core::waitForIdle(30));
    screen->advance(1);
    ASSERT_GE(versionChecks(), 1);
    const std::string tree = screen->window().dumpTree();
    EXPECT_FALSE(showsText(tree, "Zubrik Update")) << tree;
    EXPECT_TRUE(showsText(tree, "Local")) << tree;
}

}  // namespace
