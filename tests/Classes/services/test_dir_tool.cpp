// zubrik-rpc dir: one directory call from the command line, against the fake.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "json/Json.h"
#include "test_dir_support.h"

using core::Value;
using testsupport::shellQuoted;

namespace {

// Without a build folder this becomes "/tools/rpc/zubrik-rpc", and the existence check in run()
// reports it.
std::string toolPath() { return dirtest::buildDir() + "/tools/rpc/zubrik-rpc"; }

struct ToolResult {
    // Stays -1 in run() when the command did not exit normally, which no expected status here
    // equals.
    int status = -1;
    std::string out, err;
};

class DirToolTest : public dirtest::DirTest {
protected:
    // Runs the tool with the fake's settings in its environment (and `env` on top).
    ToolResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        const std::string exe = toolPath();
        // A non-fatal check, since gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE(std::filesystem::exists(exe)) << exe << " is not built";
        const DirectoryConfig c = fake.config();
        // The tool is a separate process and cannot see a configuration set inside the test, so
        // hosts, key and CA travel in its environment. The XDG folders keep its own files inside
        // the test's folder.
        std::string cmd =
            "env XDG_CONFIG_HOME=" + shellQuoted(tmp.file("config")) +
            " XDG_DATA_HOME=" + shellQuoted(tmp.file("data")) + " ZB_DIRECTORY_PRIMARY=" + shellQuoted(c.primaryHost) +
            " ZB_DIRECTORY_BACKUP=" + shellQuoted(c.backupHost) + " ZB_DIRECTORY_LOG=" + shellQuoted(c.logHost) +
            " ZB_DIRECTORY_APP_KEY=" + shellQuoted(c.appKey) + " ZB_DIRECTORY_CA_FILE=" + shellQuoted(c.caFile);
        // For a repeated name env takes the last assignment, so a test can replace a setting
        // above, such as ZB_DIRECTORY_PRIMARY.
        for (const std::string& e : env) cmd += " " + shellQuoted(e);
        cmd += " " + shellQuoted(exe) + " dir";
        // Quoting keeps "search=rust & friends" one argument; bare, the shell would split it and
        // act on the "&".
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        cmd += " >" + shellQuoted(tmp.file("out")) + " 2>" + shellQuoted(tmp.file("err"));
        ToolResult r;
        const int rc = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be extracted
        // before it can be compared with 0, 1 or 2.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = testsupport::readFile(tmp.file("out"));
        r.err = testsupport::readFile(tmp.file("err"));
        return r;
    }
    static Value parsed(const ToolResult& r) {
        auto v = json::parse(r.out);
        EXPECT_TRUE(v.ok()) << r.out;
        return v.ok() ? *v : Value();
    }
};

}  // namespace

TEST_F(DirToolTest, RunsADirectoryCallAndPrintsTheAnswer) {
    ToolResult r = run({"search", "search=rust & friends"});
    ASSERT_EQ(r.status, 0) << r.err;
    Value v = parsed(r);
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v[0]["name"], Value("Rust & Friends"));
    // The arguments named only the search text, so per_page=50 and page=1 are defaults added on
    // the way.
    EXPECT_EQ(fake.targets(),
              std::vector<std::string>{"/search.php?app_id=2&app_key=" + std::string(dirtest::kTestAppKey) +
                                       "&search=rust%20%26%20friends&per_page=50&page=1"});
    // The key never shows.
    EXPECT_EQ(r.out.find(dirtest::kTestAppKey), std::string::npos);
    EXPECT_EQ(r.err.find(dirtest::kTestAppKey), std::string::npos);

    // A path with its leading slash is accepted as well as a short name.
    r = run({"/get_forums.php", "id=5,2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parsed(r).size(), 2u);
}

TEST_F(DirToolTest, IdentityCallsTakeTheirSessionFromTheArguments) {
    // The token itself holds "&" and "=", which exercises both the split of name from value and
    // the encoding.
    ToolResult r = run({"au_get_accounts", "au_id=1002", "token=tok&en=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Value v = parsed(r);
    EXPECT_TRUE(v["result"].boolValue()) << r.out;
    EXPECT_EQ(v["accounts"].size(), 2u);

    // Without a session nothing is sent.
    fake.clearLog();
    r = run({"au_get_accounts"});
    // Nothing to send is no failure: the tool prints null and exits with 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    EXPECT_TRUE(fake.entries().empty());
}

// A forum name from the directory that would set the terminal's title and
// clear the screen is printed as escapes.
TEST_F(DirToolTest, PrintsNoTerminalControls) {
    fake.script("primary", "/get_forums.php",
                Value{{"raw", R"([{"id": "1", "name": "\u001b]0;owned\u0007\u001b[2J\u009b31m\u007f"}])"}});
    ToolResult r = run({"/get_forums.php", "id=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The unsigned type keeps UTF-8 bytes above 0x7f from counting as negative and failing the
    // comparison.
    for (unsigned char c : r.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << r.out;
    // U+009B is a control character too, but its UTF-8 bytes C2 9B both pass the loop above, so it
    // needs its own search.
    EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
    // Parsing the output gives the name back in full, so escaping loses nothing. The literal is
    // split before "31m" because a hex escape would otherwise swallow the digits.
    EXPECT_EQ(parsed(r)[0]["name"], Value("\x1b]0;owned\x07\x1b[2J\xC2\x9B" "31m\x7f"));
}

TEST_F(DirToolTest, FailuresAndUsage) {
    // A failed typed answer: null, and a note about the backup host.
    fake.script("primary", "/get_nested_category.json", Value{{"fail", "html"}});
    ToolResult r = run({"get_nested_category"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "null\n");
    EXPECT_NE(r.err.find("backup host"), std::string::npos) << r.err;

    // --backup starts there.
    r = run({"get_nested_category", "--backup"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(parsed(r).isDict());
    EXPECT_EQ(lastHost(), "backup");

    // Secrets are refused over plain http.
    r = run({"au_sign_in", "email=demo@zubrik.test", "password=demo"},
            {"ZB_DIRECTORY_PRIMARY=http://127.0.0.1:" + std::to_string(fake.server().ports()[0])});
    // The port belongs to the same listener as before; the http scheme alone leads to the refusal.
    // Status 1 marks a call that was not made, 2 a wrong command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("HTTPS"), std::string::npos) << r.err;

    // Unconfigured host, unknown name, unknown key.
    r = run({"new_session", "fid=1", "is_member=1"}, {"ZB_DIRECTORY_LOG="});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("log host is not configured"), std::string::npos) << r.err;
    EXPECT_EQ(run({"no_such_path"}).status, 2);
    // A parameter the call does not know is rejected, not passed on.
    EXPECT_EQ(run({"search", "query=x"}).status, 2);
    EXPECT_EQ(run({}).status, 2);
}

TEST_F(DirToolTest, LogRecords) {
    ToolResult r = run({"new_login", "fid=1", "user_id=2", "username=demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parsed(r)["result"], Value(true));
    r = run({"new_convo", "fid=3", "author=ann", "author_id=9", "cid=c1", "title=T", "unames=bob,cy", "position=3",
             "uids=5,6"});
    ASSERT_EQ(r.status, 0) << r.err;
    // This record prints null although it was sent, so the fake's log is what shows that it
    // arrived.
    EXPECT_EQ(r.out, "null\n");
    auto targets = fake.targets("log");
    ASSERT_EQ(targets.size(), 2u);
    // The query keeps its own order: position was given before uids on the command line but comes
    // after unames here.
    EXPECT_NE(targets[1].find("&uids=5%2C6&unames=bob%2Ccy&position=3"), std::string::npos) << targets[1];
}
