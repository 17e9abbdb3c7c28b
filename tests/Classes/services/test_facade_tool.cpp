// zubrik-rpc call: one connector call through the facade, from the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "json/Json.h"
#include "test_dir_support.h"
#include "test_facade_support.h"

using core::Value;
using facadetest::param;
using testsupport::shellQuoted;

namespace {

// A status of -1 means the command did not exit normally, which keeps it apart from the tool's own
// exit codes.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs the real tool as a child process against the suite's fake, passing its streams through
// files in the test's folder. The tool's effects are judged from its exit status, its two outputs
// and the fake's log, not from the fixture's own data manager.
class CallToolTest : public facadetest::ForumTest {
protected:
    ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. With the tool missing, the shell's own failure status follows.
        const std::string exe = dirtest::buildDir() + "/tools/rpc/zubrik-rpc";
        EXPECT_TRUE(std::filesystem::exists(exe)) << exe << " is not built";
        std::string cmd = shellQuoted(exe) + " call";
        // Each argument is quoted by itself, so JSON with spaces and double quotes reaches the
        // tool as one argument.
        for (const auto& a : args) cmd += " " + shellQuoted(a);
        std::filesystem::remove(tmp.file("in"));
        if (!input.empty()) {
            FILE* f = std::fopen(tmp.file("in").c_str(), "w");
            std::fputs(input.c_str(), f);
            std::fclose(f);
            cmd += " <" + shellQuoted(tmp.file("in"));
        } else {
            // Without input the tool sees end of file at once instead of waiting on the terminal
            // of the test run.
            cmd += " </dev/null";
        }
        // Both files are overwritten by the next run, so their text is read into the result before
        // returning.
        cmd += " >" + shellQuoted(tmp.file("out")) + " 2>" + shellQuoted(tmp.file("err"));
        ToolRun r;
        const int rc = std::system(cmd.c_str());
        // system() returns a wait status, not the exit code: on Linux, exit code 2 arrives as 512.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = testsupport::readFile(tmp.file("out"));
        r.err = testsupport::readFile(tmp.file("err"));
        return r;
    }
    static Value json(const std::string& text) {
        auto v = json::parse(text);
        EXPECT_TRUE(v.ok()) << text;
        return v.ok() ? *v : Value();
    }
    // The alert lines of standard error.
    static std::vector<Value> alerts(const ToolRun& r) {
        // Standard error may hold other text too: lines that are not JSON, or have no "alert" key,
        // are skipped. A last line without a newline still counts, as its end is then the end of
        // the text.
        std::vector<Value> out;
        size_t start = 0;
        while (start < r.err.size()) {
            size_t end = r.err.find('\n', start);
            if (end == std::string::npos) end = r.err.size();
            auto v = json::parse(r.err.substr(start, end - start));
            if (v.ok() && v->has("alert")) out.push_back((*v)["alert"]);
            start = end + 1;
        }
        return out;
    }
};

// A forum's texts in the answer and in the alert lines are printed with their
// control characters escaped.
TEST_F(CallToolTest, PrintsNoTerminalControls) {
    // Holds the UTF-8 forms of the C1 controls U+009B, U+009D and U+009C, and DEL. The literals
    // are split because a hex escape takes every hex digit after it: "\x9B2" would be read as one
    // escape.
    const std::string hostile = "a\xC2\x9B" "2Jb\x7f\xC2\x9D" "0;t\xC2\x9C";
    fake().queue("get_forum",
                 Value{{"answer", Value{{"result", false}, {"result_text", Value{{"$str", hostile}}},
                                        {"name", Value{{"$str", hostile}}}}}});
    ToolRun r = run({"--forum", fake().forumURL(), "get_forum"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string* text : {&r.out, &r.err}) {
        // The unsigned type matters: as signed chars, UTF-8 bytes would be negative and fail the
        // range test. Bytes from 0x80 up pass here, so the C1 sequence needs its own search below.
        for (unsigned char c : *text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << *text;
        EXPECT_EQ(text->find("\xC2\x9B"), std::string::npos) << *text;
    }
    // Parsing gives the original text back, so the escaping loses nothing.
    EXPECT_EQ(json(r.out)["value"]["name"], Value(hostile));
    const std::vector<Value> shown = alerts(r);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["message"], Value(hostile));
}

TEST_F(CallToolTest, GuestCallAsksForTheConfigurationFirst) {
    ToolRun r = run({"--forum", fake().forumURL(), "get_forum"});
    ASSERT_EQ(r.status, 0) << r.err;
    Value v = json(r.out);
    ASSERT_TRUE(v["value"].isArray()) << r.out;
    EXPECT_EQ(v["value"][0]["forum_name"], (Value{{"$base64", "R2VuZXJhbA=="}}));
    EXPECT_EQ(fake().methods(), (std::vector<std::string>{"get_config", "get_forum"}));

    // get_config itself is not asked twice.
    fake().reset();
    r = run({"--forum", fake().forumURL(), "get_config"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(json(r.out)["value"]["is_open"].boolValue());
    EXPECT_EQ(fake().methods(), std::vector<std::string>{"get_config"});
}

TEST_F(CallToolTest, LogsInRelogsInOnceAndNeverPrintsThePassword) {
    // The dropped session makes the first get_inbox_stat fail, so the tool logs in again and
    // repeats it once: five calls in the log, with get_config sent only at the start.
    fake().queue("get_inbox_stat", Value{{"drop_session", true}});
    ToolRun r = run({"--forum", fake().forumURL(), "--user", "alice", "--password", "secret", "get_inbox_stat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json(r.out)["value"]["inbox_unread_count"], Value(3));
    EXPECT_EQ(fake().methods(),
              (std::vector<std::string>{"get_config", "login", "get_inbox_stat", "login", "get_inbox_stat"}));
    EXPECT_EQ(r.out.find("secret"), std::string::npos);
    EXPECT_EQ(r.err.find("secret"), std::string::npos);

    // From standard input.
    fake().reset();
    r = run({"--forum", fake().forumURL(), "--user", "alice", "--password", "-", "get_inbox_stat"}, "secret\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Value log = fake().log();
    // Entry 0 is get_config and entry 1 the login, whose second parameter is the password. The
    // newline that ended the input line is not part of it.
    EXPECT_EQ(param(log[1], 1)["base64"], Value("secret"));
}

TEST_F(CallToolTest, ErrorsAndTheAlertsTheyShow) {
    ToolRun r = run({"--forum", fake().forumURL(), "--user", "alice", "--password", "wrong", "get_inbox_stat"});
    EXPECT_EQ(r.status, 1);
    Value e = json(r.out)["error"];
    EXPECT_EQ(e["domain"], Value("/"));
    EXPECT_EQ(e["code"], Value(2202));
    auto a = alerts(r);
    ASSERT_EQ(a.size(), 1u) << r.err;
    EXPECT_EQ(a[0]["title"], Value("System Message"));
    EXPECT_EQ(a[0]["message"], Value("Invalid user name or password."));
    EXPECT_EQ(r.err.find("wrong"), std::string::npos);

    // Empties the log, so that the indexes below count from this run.
    fake().reset();
    // The fault's two items come out as the error's code and message, under the domain "zubrik".
    fake().queue("new_topic", Value{{"fault", std::vector<Value>{Value(25), Value("No new topics here")}}});
    r = run({"--forum", fake().forumURL(), "new_topic", R"(["2", {"$base64": "VGl0bGU="}, {"$base64": "Qm9keQ=="}])"});
    EXPECT_EQ(r.status, 1);
    e = json(r.out)["error"];
    EXPECT_EQ(e, (Value{{"domain", "zubrik"}, {"code", 25}, {"message", "No new topics here"}}));
    a = alerts(r);
    ASSERT_EQ(a.size(), 1u) << r.err;
    EXPECT_EQ(a[0]["title"], Value("Topic Error"));
    Value log = fake().log();
    // Entry 1 is new_topic, since a run without a user sends no login; parameter 1 is the second
    // element of the array given on the command line.
    EXPECT_EQ(param(log[1], 1)["base64"], Value("Title"));

    // A closed forum stops before the call.
    fake().reset();
    fake().setConfig(Value{{"is_open", 0}});
    r = run({"--forum", fake().forumURL(), "get_forum"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json(r.out)["error"]["message"], Value("Cannot connect to forum"));
    EXPECT_EQ(fake().methods(), std::vector<std::string>{"get_config"});
}

TEST_F(CallToolTest, KeepsCookiesInTheProfile) {
    const std::string profile = tmp.file("profile");
    ToolRun r = run({"--forum", fake().forumURL(), "--user", "alice", "--password", "secret", "--profile", profile,
                     "get_inbox_stat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(profile + "/cache/Cookie"));
    EXPECT_TRUE(std::filesystem::exists(profile + "/config/settings.plist"));
    // No secret in the profile: the keychain is in memory.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(testsupport::readFile(entry.path().string()).find("secret"), std::string::npos) << entry.path();
    }
}

// Exit status 2 stands for a wrong command line, 1 for a call that failed.
TEST_F(CallToolTest, UsageErrors) {
    const std::string f = fake().forumURL();
    const std::vector<std::vector<std::string>> bad = {
        {"get_forum"},                                               // no forum
        {"--forum", f},                                              // no method
        {"--forum", f, "--user", "alice", "get_forum"},              // a user without a password
        {"--forum", f, "get_forum", "{\"not\": \"an array\"}"},     // PARAMS not an array
        {"--forum", f, "--frobnicate", "get_forum"},                 // unknown option
    };
    for (const auto& args : bad) {
        ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    }
    // Checked once after all the rows: none of them got as far as get_config.
    EXPECT_TRUE(fake().log().empty());
}

}  // namespace
