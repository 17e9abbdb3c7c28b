// The program itself, headless, against the demo forum and the demo directory,
// on the roads where the machine, the disk or the files get in the way: the
// session cookie and a picture served from another port of the forum's host,
// settings and caches on a disk that takes no writes, a settings file full of
// numbers no one could have meant, and a second start on the same settings.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Files.h"
#include "core/Plist.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"

#ifdef ZB_PROGRAM_PATH
namespace {

// Steps from the start to the demo forum's index, logged in as demo/demo.
const char* const kEnterDemoForum = R"(
  {"wait": "Network", "timeout": 60},
  {"wait": "Local", "timeout": 60},
  {"tap": "Local"},
  {"wait": "Zubrik Demo Forum", "timeout": 60},
  {"tap": "Zubrik Demo Forum"},
  {"wait_gone": "Connecting to forum...", "timeout": 60},
  {"wait": "Community", "timeout": 60},
  {"tap": "Login"},
  {"wait": "Your password is only transmitted to the forum you connect to.", "timeout": 60},
  {"type": "demo"},
  {"key": "Return"},
  {"type": "demo"},
  {"key": "Return"},
  {"wait_gone": "Your password is only transmitted to the forum you connect to.", "timeout": 60},
  {"advance": 1},
  {"tap": "Forum"},
  {"wait": "Zubrik Reader", "timeout": 60}
)";

// From the forum's index to the counting game's topic list.
const char* const kOpenOffTopic = R"(
  {"tap": "Off-Topic"},
  {"wait": "Count to 10 000, one post at a time", "timeout": 60},
  {"wait_gone": "Loading\nOff-Topic...", "timeout": 60},
  {"advance": 1}
)";

// Waits until `condition` holds, looking again each time a file in `folder`
// is written, created or moved in (another process writes what it looks
// for); false when `seconds` pass without it.
bool whenWrittenIn(const std::string& folder, const std::function<bool()>& condition, double seconds = 60) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "cannot watch " << folder;
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool held = condition();
    while (!held) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
        alignas(inotify_event) char events[4096];
        while (::read(fd, events, sizeof events) > 0) {
        }
        held = condition();
    }
    ::close(fd);
    return held;
}

class ProgramRunTest : public ::testing::Test {
protected:
    // The demo forum (from `dataFile`, the demo data when empty) and the demo
    // directory pointing at it.
    void startServers(const std::string& dataFile = {}) {
        const std::string fakes = testsupport::FakeServer::fakesDir();
        ASSERT_TRUE(forum.start(fakes + "/fake_forum.py",
                                {"--data", dataFile.empty() ? fakes + "/demo_forum.json" : dataFile}))
            << forum.error();
        forumURL = "http://127.0.0.1:" + std::to_string(forum.port()) + "/forum/";
        ASSERT_TRUE(directory.start(fakes + "/fake_directory.py", {"--demo-forum", forumURL})) << directory.error();
        ASSERT_EQ(directory.ports().size(), 3u);
    }
    void TearDown() override {
        directory.stop();
        forum.stop();
    }

    // The environment of a run: its folders (under `root`) and the directory.
    std::string environment(const std::string& root) const {
        auto host = [this](size_t i) { return "http://127.0.0.1:" + std::to_string(directory.ports()[i]); };
        return "env XDG_CONFIG_HOME='" + root + "/config' XDG_CACHE_HOME='" + root + "/cache' XDG_DATA_HOME='" + root +
               "/data' ZB_DIRECTORY_PRIMARY=" + host(0) + " ZB_DIRECTORY_BACKUP=" + host(1) +
               " ZB_DIRECTORY_LOG=" + host(2) + " ZB_DIRECTORY_APP_KEY=demo ZB_KEYCHAIN=memory";
    }
    // The command line of a run of `steps` (the inside of a JSON list).
    std::string command(const std::string& name, const std::string& steps, const std::string& root) const {
        const std::string script = dir.file(name + ".json");
        EXPECT_TRUE(testsupport::writeFile(script, "[" + steps + "]"));
        return environment(root) + " '" ZB_PROGRAM_PATH "' --headless --script '" + script + "' --out '" +
               dir.file(name + "-out") + "'";
    }
    // Plays `steps`; answers the exit status, its error stream in `err`.
    int play(const std::string& name, const std::string& steps, std::string& err, std::string root = {}) {
        if (root.empty()) root = dir.file(name + "-home");
        const std::string line =
            "timeout 600 " + command(name, steps, root) + " 2>'" + dir.file(name + "-err.txt") + "' >/dev/null";
        const int status = std::system(line.c_str());
        err = testsupport::readFile(dir.file(name + "-err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The view tree of a run's snapshot.
    std::string snap(const std::string& name, int n, const std::string& title) const {
        return testsupport::readFile(dir.file(name + "-out") + "/" + (n < 10 ? "0" : "") + std::to_string(n) + "-" +
                                     title + ".txt");
    }
    // A settings file for a run's home, as an earlier run (or a hand) left it.
    void writeSettings(const std::string& root, const core::Value& values) {
        auto xml = core::plist::toXml(values);
        ASSERT_TRUE(xml.ok());
        ASSERT_TRUE(core::createDirectories(root + "/config/zubrik").ok());
        ASSERT_TRUE(testsupport::writeFile(root + "/config/zubrik/settings.plist", *xml));
    }
    std::vector<core::Value> forumLog() const {
        const std::string out = dir.file("forum-log.json");
        const std::string line = "curl -s 'http://127.0.0.1:" + std::to_string(forum.port()) + "/__log' >'" + out + "'";
        EXPECT_EQ(std::system(line.c_str()), 0);
        auto parsed = json::parse(testsupport::readFile(out));
        EXPECT_TRUE(parsed.ok());
        return parsed.ok() ? parsed->items() : std::vector<core::Value>{};
    }
    void control(const core::Value& action) const {
        const std::string body = dir.file("control.json");
        EXPECT_TRUE(testsupport::writeFile(body, json::toJson(action)));
        const std::string line = "curl -s -o /dev/null -H 'Content-Type: application/json' --data-binary @'" + body +
                                 "' 'http://127.0.0.1:" + std::to_string(forum.port()) + "/__control'";
        EXPECT_EQ(std::system(line.c_str()), 0);
    }

    testsupport::TempDir dir;
    testsupport::FakeServer forum;
    testsupport::FakeServer directory;
    std::string forumURL;
};

// Each road is a suite of its own: each run of the program takes a while.
class ProgramCookieRun : public ProgramRunTest {};
class ProgramReadOnlyDiskRun : public ProgramRunTest {};
class ProgramStoredNumbersRun : public ProgramRunTest {};
class ProgramTwoStartsRun : public ProgramRunTest {};

// ---- the session cookie ----------------------------------------------------------------

// A member posts a picture served from another port of the forum's own host.
// Every reader who opens the topic downloads it: the download carries no
// session cookie (the forum's own calls do, and keep working).
TEST_F(ProgramCookieRun, APictureOnAnotherPortOfTheForumsHostGetsNoCookie) {
    testsupport::FakeServer pictures;
    testsupport::TempDir served;
    ASSERT_TRUE(testsupport::writeFile(served.file("p.png"),
                                       *gfx::Image::filled(200, 120, gfx::Color::rgb255(200, 40, 40)).encodePNG()));
    ASSERT_TRUE(pictures.start(testsupport::sourceDir() + "/tests/Classes/content/fakes/picture_server.py",
                               {"--dir", served.path()}))
        << pictures.error();
    const std::string picture = "http://127.0.0.1:" + std::to_string(pictures.port()) + "/files/p.png";
    // The demo forum with the picture in the counting game's first post.
    auto data = json::parse(testsupport::readFile(testsupport::FakeServer::fakesDir() + "/demo_forum.json"));
    ASSERT_TRUE(data.ok());
    core::Value topics = (*data)["topics"];
    for (size_t i = 0; i < topics.size(); ++i) {
        if (topics[i]["topic_id"].integerValue() != 123) continue;
        core::Value topic = topics[i];
        core::Value posts = topic["posts"];
        core::Value first = posts[0];
        first.set("post_content", first["post_content"].stringValue() + "\n[img]" + picture + "[/img]");
        posts.setAt(0, first);
        topic.set("posts", posts);
        topics.setAt(i, topic);
    }
    data->set("topics", topics);
    const std::string file = dir.file("demo_with_picture.json");
    ASSERT_TRUE(testsupport::writeFile(file, json::toJson(*data)));
    startServers(file);
    if (HasFatalFailure()) return;

    std::string err;
    const int status = play("cookie", std::string(kEnterDemoForum) + "," + kOpenOffTopic + R"(,
      {"tap": "Count to 10 000, one post at a time"},
      {"wait": "Oldest Post", "timeout": 60},
      {"answer": "Oldest Post"},
      {"wait": "#1", "timeout": 60},
      {"advance": 1},
      {"snap": "thread"})",
                            err);
    ASSERT_EQ(status, 0) << err;
    // The page asked for the picture (the server notes a request as it
    // comes).
    ASSERT_TRUE(pictures.waitForLine([](const std::string& line) { return line.rfind("REQ /files/p.png ", 0) == 0; },
                                     60))
        << testing::PrintToString(pictures.lines());
    for (const auto& line : pictures.lines()) {
        if (line.rfind("REQ /files/p.png ", 0) != 0) continue;
        EXPECT_NE(line.find(" cookie= referer="), std::string::npos) << line;
        EXPECT_EQ(line.find("zbsid"), std::string::npos) << line;
    }
    // The forum's own calls carried the session all along.
    bool threadWithSession = false;
    for (const core::Value& entry : forumLog())
        if (entry["method"].stringValue() == "get_thread")
            threadWithSession = entry["headers"]["Cookie"].stringValue().find("zbsid=") != std::string::npos;
    EXPECT_TRUE(threadWithSession);
}

// ---- a disk that takes no writes -----------------------------------------------------------

// The settings, cache and data folders on a full or read-only disk (here: a
// path below a plain file, which refuses every write whoever runs it):
// entering the forum shows its forum list from memory, and the user is told
// once that changes cannot be saved.
TEST_F(ProgramReadOnlyDiskRun, AReadOnlyDiskShowsTheForumListAndSaysOnceThatChangesAreLost) {
    startServers();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::writeFile(dir.file("disk"), "a plain file where the folders should be"));
    std::string err;
    const int status = play("readonly", R"(
      {"wait": "Network", "timeout": 60},
      {"wait": "Changes Cannot Be Saved", "timeout": 60},
      {"snap": "told"},
      {"answer": "OK"},
      {"wait_gone": "Changes Cannot Be Saved", "timeout": 60},)" + std::string(kEnterDemoForum) + R"(,
      {"snap": "forum-list"},)" + kOpenOffTopic + R"(,
      {"snap": "topic-list"})",
                            err, dir.file("disk") + "/home");
    ASSERT_EQ(status, 0) << err;
    const std::string told = snap("readonly", 1, "told");
    EXPECT_NE(told.find("The disk is full or read-only."), std::string::npos) << told;
    const std::string list = snap("readonly", 2, "forum-list");
    EXPECT_NE(list.find("screen=ZBCategoriesController"), std::string::npos) << list;
    for (const char* row : {"Zubrik Reader", "Community", "Off-Topic"})
        EXPECT_NE(list.find(std::string("\"") + row + "\""), std::string::npos) << row << "\n" << list;
    const std::string topicsShown = snap("readonly", 3, "topic-list");
    EXPECT_NE(topicsShown.find("\"Count to 10 000, one post at a time\""), std::string::npos) << topicsShown;
    // Said once: many more writes were refused on the way.
    for (const std::string& tree : {list, topicsShown})
        EXPECT_EQ(tree.find("Changes Cannot Be Saved"), std::string::npos) << tree;
    // One login: the session lived on in memory.
    int logins = 0;
    for (const core::Value& entry : forumLog()) logins += entry["method"].stringValue() == "login" ? 1 : 0;
    EXPECT_EQ(logins, 1);
}

// ---- numbers no one could have meant ------------------------------------------------------

// A settings file whose every number is 2^63 - 1 (posts per page, font size,
// landing choice, tabs, segments), and a forum whose answer claims 2^63 - 1
// posts and lands at a position near 2^63: the topic still opens, at its first
// page, with its posts.
TEST_F(ProgramStoredNumbersRun, HostileNumbersInTheSettingsAndTheAnswerStillShowTheThread) {
    startServers();
    if (HasFatalFailure()) return;
    const int64_t huge = std::numeric_limits<int64_t>::max();
    const std::string home = dir.file("numbers-home");
    core::Value settings = core::Value::dict();
    for (const char* key : {"newKLengthKey", "FontSize", "newLandingBehavior", "newOpenLink", "newAutoRefreshTime",
                            "DefaultSubscriptionType", "newPrefixString", "userAgentType", "appLockTime",
                            "VTRL_lastAccountSegment", "VTRL_lastLoginViewTabIndex", "VTRL_lastMainViewTabIndex",
                            "colorStyle", "newThreadLayout", "forumLanguageFilter", "newImageQuality"})
        settings.set(key, huge);
    writeSettings(home, settings);
    if (HasFatalFailure()) return;
    // The first unread page of the counting game: a claim of 2^63 - 1 posts
    // and a position near 2^63, sent as numbers in text as many connectors do.
    control(core::Value{
        {"action", "queue"},
        {"method", "get_thread_by_unread"},
        {"answer",
         core::Value{{"topic_id", "123"},
                     {"forum_id", "5"},
                     {"topic_title", core::Value{{"$b64", "Count to 10 000, one post at a time"}}},
                     {"total_post_num", core::Value{{"$str", std::to_string(huge)}}},
                     {"position", core::Value{{"$str", std::to_string(huge - 1)}}},
                     {"can_reply", true},
                     {"posts", core::Value(std::vector<core::Value>{core::Value{
                                   {"post_id", "1038"},
                                   {"post_title", core::Value{{"$b64", "Count to 10 000"}}},
                                   {"post_content", core::Value{{"$b64", "Still counting from here"}}},
                                   {"post_author_name", core::Value{{"$b64", "oleg"}}},
                                   {"post_author_id", "3"}}})}}},
    });
    std::string err;
    const int status = play("numbers", std::string(kEnterDemoForum) + "," + kOpenOffTopic + R"(,
      {"tap": "Count to 10 000, one post at a time"},
      {"wait": "First Unread", "timeout": 60},
      {"answer": "First Unread"},
      {"wait": "Still counting from here", "timeout": 60},
      {"advance": 1},
      {"snap": "thread"})",
                            err, home);
    ASSERT_EQ(status, 0) << err;
    const std::string thread = snap("numbers", 1, "thread");
    EXPECT_NE(thread.find("screen=ZBPageController"), std::string::npos) << thread;
    EXPECT_NE(thread.find("\"Still counting from here\""), std::string::npos) << thread;
    // Every call asked for one page of the default size.
    for (const core::Value& entry : forumLog()) {
        const std::string method = entry["method"].stringValue();
        if (method == "get_thread_by_unread") {
            EXPECT_EQ(entry["params"][1].integerValue(), 20);
        }
        if (method == "get_topic" && entry["params"].size() == 3) {
            EXPECT_EQ(entry["params"][2].integerValue() - entry["params"][1].integerValue(), 19);
        }
    }
}

// ---- two starts on one settings folder -------------------------------------------------------

// A program runs; a second start on the same settings folder says that the
// program is already running, brings the first forward and ends without
// touching the settings; the first one's change is kept.
TEST_F(ProgramTwoStartsRun, ASecondStartOnTheSameSettingsSaysSoAndKeepsTheFirstsSettings) {
    startServers();
    if (HasFatalFailure()) return;
    const std::string home = dir.file("shared-home");
    const std::string settingsFolder = home + "/config/zubrik";
    const std::string settingsFile = settingsFolder + "/settings.plist";
    // Made beforehand, so that the wait below can watch it for the first's writes.
    ASSERT_TRUE(core::createDirectories(settingsFolder).ok());
    // The first: has links open after asking, then stays (its last wait runs
    // out only if the test forgets it).
    const std::string first = command("first", R"(
      {"wait": "Network", "timeout": 60},
      {"tap": "Settings"},
      {"wait": "Open URLs", "timeout": 60},
      {"tap": "Open URLs"},
      {"wait": "Always Ask Me", "timeout": 60},
      {"tap": "Always Ask Me"},
      {"wait": "never shown", "timeout": 300})",
                                      home);
    const std::string firstErr = dir.file("first-err.txt");
    // Made before the fork: the child only execs.
    const std::string shellLine = "exec " + first + " 2>'" + firstErr + "' >/dev/null";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", shellLine.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto stopFirst = [&] {
        ::kill(pid, SIGTERM);
        int st = 0;
        (void)::waitpid(pid, &st, 0);
    };
    // The first has written its change.
    const bool written = whenWrittenIn(settingsFolder, [&] {
        auto values = core::plist::parse(testsupport::readFile(settingsFile), 1 << 24);
        return values.ok() && (*values)["newOpenLink"].isNumber() && (*values)["newOpenLink"].integerValue() == 2;
    });
    if (!written) stopFirst();
    ASSERT_TRUE(written) << testsupport::readFile(firstErr);

    // The second: would have links open in the browser, were it let run.
    std::string err;
    const int status = play("second", R"(
      {"wait": "Network", "timeout": 60},
      {"tap": "Settings"},
      {"wait": "Open URLs", "timeout": 60},
      {"tap": "Open URLs"},
      {"wait": "In Browser", "timeout": 60},
      {"tap": "In Browser"})",
                            err, home);
    const bool forward = whenWrittenIn(dir.path(), [&] {
        return testsupport::readFile(firstErr).find("brought this window to the front") != std::string::npos;
    });
    stopFirst();
    EXPECT_EQ(status, 3) << err;
    EXPECT_NE(err.find("Zubrik is already running."), std::string::npos) << err;
    EXPECT_NE(err.find("its window was brought to the front"), std::string::npos) << err;
    EXPECT_TRUE(forward) << testsupport::readFile(firstErr);
    // Nothing of the second's run: no snapshots, and the first's settings.
    EXPECT_FALSE(core::fileExists(dir.file("second-out")));
    auto values = core::plist::parse(testsupport::readFile(settingsFile), 1 << 24);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ((*values)["newOpenLink"].integerValue(), 2);

    // Once the first has ended, a start on the folder runs as usual.
    const int again = play("again", R"({"wait": "Network", "timeout": 60}, {"snap": "start"})", err, home);
    EXPECT_EQ(again, 0) << err;
}

}  // namespace
#endif
