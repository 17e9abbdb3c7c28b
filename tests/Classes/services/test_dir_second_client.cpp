// ZBDirectoryManager, the older directory client: its own parameter order,
// the primary host only, no answer check and no key on its log records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/ZBDirectoryManager.h"
#include "test_dir_support.h"

using core::Value;
using dirtest::arr;
using dirtest::DirTest;
using dirtest::kTestAppKey;

namespace {

// This pair sits at different places in the expected queries, after the search, page or id
// parameters in some calls and first in others, so it is spliced into each target instead of
// serving as a common prefix.
const std::string kKey = std::string("app_id=2&app_key=") + kTestAppKey;

// The client under test is one shared instance that takes its hosts from the process-wide
// DirectoryConfig, unlike DirTest::client(), which gets a configuration through its options. The
// fixture therefore swaps the current configuration around each test.
class SecondClientTest : public DirTest {
protected:
    // The base set-up has to run first: it starts the fake, and until then fake.config() has no
    // ports and yields empty host strings.
    void SetUp() override {
        DirTest::SetUp();
        DirectoryConfig::setCurrent(fake.config());
    }
    // The base tear-down waits for pending log records, so the fake's hosts are replaced after
    // those have ended. The default configuration then keeps later tests in this program from
    // pointing at this fake.
    void TearDown() override {
        DirTest::TearDown();
        DirectoryConfig::setCurrent(DirectoryConfig());
    }
    ZBDirectoryManager& dir = ZBDirectoryManager::sharedInstance();
};

}  // namespace

// Raw targets are compared, not decoded parameters, so both the order of the parameters and their
// percent-encoding are pinned.
TEST_F(SecondClientTest, EachReadSendsItsURL) {
    struct Case {
        const char* name;
        std::function<void(ZBDirectoryManager&)> call;
        std::string target;
    };
    // In the search text "a&b=c" the "&" and "=" must go out as %26 and %3D, or the server would
    // read a second parameter. A null category leaves cat_id out, while "11" puts it after the
    // key.
    const std::vector<Case> cases = {
        {"nested categories", [](ZBDirectoryManager& d) { d.getNestedCategory(); }, "/get_nested_category.json"},
        {"root categories", [](ZBDirectoryManager& d) { d.getRootCategory(); }, "/get_root_category.json"},
        {"search, text encoded", [](ZBDirectoryManager& d) { d.searchInCategory("a&b=c", Value()); },
         "/search.php?search=a%26b%3Dc&page=1&per_page=10&" + kKey},
        {"search in a category", [](ZBDirectoryManager& d) { d.searchInCategory("rust", "11"); },
         "/search.php?search=rust&page=1&per_page=10&" + kKey + "&cat_id=11"},
        {"category page", [](ZBDirectoryManager& d) { d.getForumsByCategoryPageNumPerPage("20", 2, 10); },
         "/get_forums_by_category.php?cat_id=20&page=2&per_page=10&" + kKey},
        {"forums by id",
         [](ZBDirectoryManager& d) {
             // The ids are joined with a comma and then encoded as one value, so "3" and "7"
             // become id=3%2C7.
             d.getForums(arr({"3", "7"}));
         },
         "/get_forums.php?id=3%2C7&" + kKey},
        {"forum by address", [](ZBDirectoryManager& d) { d.getForumByURL("http://photo.example.com/?a=1&b"); },
         "/get_forum_by_url.php?" + kKey + "&url=http%3A%2F%2Fphoto.example.com%2F%3Fa%3D1%26b"},
        {"recommended",
         [](ZBDirectoryManager& d) {
             // Text and integer ids may be mixed: "2" and 5 give 2%2C5. The empty ignore list
             // still sends its parameter, with nothing after the "=".
             d.getRecommendedForumsIgnoreIDs(arr({"2", 5}), arr({}));
         },
         "/get_recommended.php?" + kKey + "&id=2%2C5&ignore_id="},
        {"report", [](ZBDirectoryManager& d) { d.reportForum("3"); }, "/report_forum.php?fid=3&" + kKey},
        {"version", [](ZBDirectoryManager& d) { d.checkAppVersion("1.0 beta"); },
         "/check_app_version.php?" + kKey + "&version=1.0%20beta"},
        {"banner", [](ZBDirectoryManager& d) { d.getBanner("1"); }, "/get_banner.php?" + kKey + "&fid=1"},
        {"by device, no key", [](ZBDirectoryManager& d) { d.getForumsByDeviceID("0123456789abcdef0123456789abcdef"); },
         "/get_forums_by_device_id.php?app_id=2&id=0123456789abcdef0123456789abcdef"},
        {"cloud removal", [](ZBDirectoryManager& d) { d.deleteForumFromCloudUserID("5", "17"); },
         "/delete_from_cloud.php?" + kKey + "&fid=5&uid=17"},
    };
    for (const Case& c : cases) {
        // With the log emptied before the call, exactly one target afterwards shows that the call
        // sent one request and did not repeat it.
        fake.clearLog();
        c.call(dir);
        auto targets = fake.targets();
        ASSERT_EQ(targets.size(), 1u) << c.name;
        EXPECT_EQ(targets[0], c.target) << c.name;
        EXPECT_EQ(lastHost(), "primary") << c.name;
    }
}

TEST_F(SecondClientTest, Answers) {
    Value found = dir.searchInCategory("rust", Value());
    ASSERT_TRUE(found.isArray());
    EXPECT_EQ(found[0]["name"], Value("Rust & Friends"));
    EXPECT_EQ(dir.getForums(arr({"3", "7"})).size(), 2u);
    Value byURL = dir.getForumByURL("photo.example.com");
    ASSERT_EQ(byURL.size(), 1u);
    EXPECT_EQ(byURL[0]["id"], Value("6"));
    EXPECT_EQ(dir.getForumsByDeviceID("0123456789abcdef0123456789abcdef").size(), 2u);
    EXPECT_TRUE(dir.getRootCategory().isArray());
    // The result is a number here: -1 for version 1.0 and 0 for 2.0. A check that gets no usable
    // answer also gives 0, as the tests further down show.
    EXPECT_EQ(dir.checkAppVersion("1.0"), -1);
    EXPECT_EQ(dir.checkAppVersion("2.0"), 0);
    EXPECT_EQ(dir.reportForum("3")["result"], Value(true));
    // Entry 1 is the getForums call, since the search came first as entry 0. A request added
    // before it in this test would shift the index.
    Value ids = fake.entries();
    EXPECT_EQ(dirtest::params(ids[1])["id"], Value("3,7"));
}

// Refused input gives a null answer and leaves the log empty. The minimum search length counts
// characters, not bytes: two characters are refused even at six bytes, and three are sent.
TEST_F(SecondClientTest, ShortOrMissingInputsSendNothing) {
    EXPECT_TRUE(dir.searchInCategory("ab", Value()).isNull());
    EXPECT_TRUE(dir.searchInCategory("日本", Value()).isNull());  // two characters, six bytes
    EXPECT_TRUE(dir.getForums(arr({})).isNull());
    EXPECT_TRUE(dir.getForums(Value()).isNull());
    EXPECT_TRUE(dir.getForumByURL("").isNull());
    EXPECT_TRUE(dir.getRecommendedForumsIgnoreIDs(arr({}), arr({})).isNull());
    EXPECT_TRUE(dir.getForumsByCategoryPageNumPerPage(Value(), 1, 10).isNull());
    // This check has to stand before the last search, which does reach the fake.
    EXPECT_TRUE(fake.entries().empty());
    EXPECT_FALSE(dir.searchInCategory("日本語", Value()).isNull());
}

// No backup host, no flag, whatever the answer; the answer is handed back as read.
TEST_F(SecondClientTest, NoBackupHostAndNoAnswerCheck) {
    // The scripted array comes back as it was read, although the client in test_dir_tool.cpp gets
    // a dictionary from this path.
    fake.script("primary", "/get_nested_category.json", Value{{"fail", "wrong_kind"}});
    EXPECT_TRUE(dir.getNestedCategory().isArray());
    fake.script("primary", "/get_banner.php", Value{{"fail", "html"}});
    // HTML cannot be read as JSON, so the result is null. The scripted answer is used up by that
    // request, and the next call gets the usual list.
    EXPECT_TRUE(dir.getBanner("1").isNull());
    EXPECT_TRUE(dir.getBanner("1").isArray());
    const Value all = fake.entries();
    // Three calls made three records, so the bad answers led to no second request.
    EXPECT_EQ(all.size(), 3u);
    for (const Value& e : all.items()) EXPECT_EQ(e["host"], Value("primary"));
    EXPECT_FALSE(settings->exists(kZBNeedChangeToBackupServerKey));
}

TEST_F(SecondClientTest, AnErrorStatusIsNoAnswer) {
    // The body is valid JSON, so a null result can come only from the status 503.
    fake.script("primary", "/get_nested_category.json", Value{{"raw", "[{\"id\": 1}]"}, {"status", 503}});
    EXPECT_TRUE(dir.getNestedCategory().isNull());
    fake.script("primary", "/check_app_version.php", Value{{"raw", "-1"}, {"status", 500}});
    // Had the body been read, this would be -1. The next call has no script and does return -1 for
    // the same version.
    EXPECT_EQ(dir.checkAppVersion("1.0"), 0);
    EXPECT_EQ(dir.checkAppVersion("1.0"), -1);
}

TEST_F(SecondClientTest, VersionCheckWithoutNetwork) {
    DirectoryConfig c = fake.config();
    // No server is expected on this loopback port, so the connection fails and the check falls
    // back to 0. The empty host below stands for an unconfigured directory and gives 0 as well.
    c.primaryHost = "https://127.0.0.1:1";
    DirectoryConfig::setCurrent(c);
    EXPECT_EQ(dir.checkAppVersion("1.0"), 0);
    c.primaryHost.clear();
    // Changing the local copy is not enough; it has to be made current again.
    DirectoryConfig::setCurrent(c);
    EXPECT_EQ(dir.checkAppVersion("1.0"), 0);
}

TEST_F(SecondClientTest, LogRecords) {
    dir.logSessionDeviceTypeForumIDMemberUserIDUserName("dev id", "iPad", "7", true, "2", "Bjørn & Co");
    // Records are sent in the background. Waiting after each one keeps their arrival in call
    // order, which the comparison of the whole list at the end relies on.
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    dir.logCommonUsageDeviceTypeForumIDUserIDUserNameActionComment1Comment2("dev", "iPhone", "3", "9", "ann",
                                                                            "share-email", "post", "x&y");
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    dir.logNewTopicDeviceTypeForumIDUserIDUserName("dev", "iPhone", "3", "9", "ann b");
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    dir.logReplyPostDeviceTypeForumIDUserIDUserName("dev", "iPhone", "3", "9", "ann");
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    dir.logSessionDeviceTypeForumIDMemberUserIDUserName("dev", "iPhone", "7", false, "", "");
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));

    // No target holds app_key. The names differ by record: fid and user_id for a session, forum_id
    // and uid for common usage, author_id and author for posts. An empty user still sends both
    // parameters, without values.
    const std::vector<std::string> expected = {
        "/session.php?app_id=2&device_id=dev%20id&device_type=iPad&fid=7&is_member=1&user_id=2"
        "&username=Bj%C3%B8rn%20%26%20Co",
        "/common.php?app_id=2&action=share-email&device_id=dev&device_type=iPhone&forum_id=3&username=ann&uid=9"
        "&comment1=post&comment2=x%26y",
        "/new_topic.php?app_id=2&device_id=dev&device_type=iPhone&forum_id=3&author_id=9&author=ann%20b",
        "/reply_post.php?app_id=2&device_id=dev&device_type=iPhone&forum_id=3&author_id=9&author=ann",
        "/session.php?app_id=2&device_id=dev&device_type=iPhone&fid=7&is_member=0&user_id=&username=",
    };
    EXPECT_EQ(fake.targets("log"), expected);
    // The count over all three hosts equals the log host's count, so no record went to the primary
    // or backup host.
    EXPECT_EQ(fake.entries().size(), expected.size());
}

TEST_F(SecondClientTest, LogRecordDoesNotBlockTheCaller) {
    fake.script("log", "/reply_post.php", Value{{"hold", "g"}});
    dir.logReplyPostDeviceTypeForumIDUserIDUserName("dev", "iPhone", "3", "9", "ann");
    // The size test comes first so that entry 0 is read only when it exists. An unanswered entry
    // here means that the client call returned while its request was still held.
    ASSERT_TRUE(fake.waitFor([](const Value& all) { return all.size() == 1 && !all[0]["answered"].boolValue(); }));
    // The gate must open before the wait below, because the held record cannot finish until then.
    fake.release("g");
    EXPECT_TRUE(ZBDirManager::waitForPendingLogs(20));
}
