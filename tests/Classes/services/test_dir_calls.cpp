// The directory calls of ZBDirManager against the fake directory service:
// request URLs, answer kinds, the backup-host switch, the banner cache and the
// version check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/ShellState.h"
#include "services/ZBDirManager.h"
#include "test_dir_support.h"

using core::Value;
using dirtest::DirTest;
using dirtest::kHead;
using dirtest::kTestAppKey;

namespace {

// Builds an array Value from a braced list. Numbers and strings may be mixed, as in ids({12, "34",
// 5}), so the tests can check that both forms of id are accepted.
Value ids(std::vector<Value> v) { return Value(std::move(v)); }

}  // namespace

// Each call's URL: path, parameter order and encoding.
TEST_F(DirTest, EachDirectoryCallSendsItsURL) {
    // One row per directory call. The name appears only in failure messages, and the target is the
    // complete path and query. The rows look at the request alone, so whatever a call returns is
    // dropped.
    struct Case {
        const char* name;
        std::function<void(ZBDirManager&)> call;
        std::string target;
    };
    // The expected targets are written out in encoded form instead of being built with an encoder,
    // so an encoding mistake cannot cancel itself out. In the first row é becomes %C3%A9, its two
    // UTF-8 bytes, and the text's own percent sign becomes %25.
    const std::vector<Case> cases = {
        {"search", [](ZBDirManager& d) { d.search("a b&c=d+e/é%"); },
         "/search.php?" + kHead + "&search=a%20b%26c%3Dd%2Be%2F%C3%A9%25&per_page=50&page=1"},
        {"nested categories", [](ZBDirManager& d) { d.getNestedCategory(); }, "/get_nested_category.json?" + kHead},
        {"category page", [](ZBDirManager& d) { d.getDirectoryByCategoryIDForumsPerPagePageNumber("11", 25, 2); },
         "/get_forums_by_category.php?" + kHead + "&cat_id=11&per_page=25&page=2"},
        {"category id is encoded",
         [](ZBDirManager& d) { d.getDirectoryByCategoryIDForumsPerPagePageNumber("11&page=9", 25, 1); },
         "/get_forums_by_category.php?" + kHead + "&cat_id=11%26page%3D9&per_page=25&page=1"},
        {"popular", [](ZBDirManager& d) { d.getPopularForumsByCategoryID("20"); },
         "/get_forums_by_category.php?" + kHead + "&cat_id=20&per_page=50&page=1"},
        {"forums by id",
         [](ZBDirManager& d) {
             // The ids are joined with commas before encoding, so 12, "34" and 5 become 12,34,5
             // and then 12%2C34%2C5 in one id parameter.
             d.getForumsByID(ids({12, "34", 5}));
         },
         "/get_forums.php?" + kHead + "&id=12%2C34%2C5"},
        {"forums by device", [](ZBDirManager& d) { d.getForumsByDeviceID("0123456789abcdef0123456789abcdef"); },
         "/get_forums_by_device_id.php?" + kHead + "&id=0123456789abcdef0123456789abcdef"},
        {"recommended",
         [](ZBDirManager& d) {
             // The first list becomes id and the second ignore_id. The next row shows that an
             // empty second list still sends ignore_id, with no value.
             d.getRecommendedForumsIgnoreIDs(ids({"1", 2}), ids({"3"}));
         },
         "/get_recommended.php?" + kHead + "&id=1%2C2&ignore_id=3"},
        {"recommended, nothing to leave out",
         [](ZBDirManager& d) { d.getRecommendedForumsIgnoreIDs(ids({"2"}), Value::array()); },
         "/get_recommended.php?" + kHead + "&id=2&ignore_id="},
        {"report, id encoded", [](ZBDirManager& d) { d.reportForumWithForumID("3&x=1"); },
         "/report_forum.php?" + kHead + "&fid=3%26x%3D1"},
        {"cloud removal",
         [](ZBDirManager& d) {
             // The array is read by position: element 0 is sent as fid and element 1 as uid.
             d.DeleteAccountFromCloudOnDevice(ids({"5", "17 &"}));
         },
         "/delete_from_cloud.php?" + kHead + "&fid=5&uid=17%20%26"},
        {"banners", [](ZBDirManager& d) { d.getADsWithForumID("1"); }, "/get_banner.php?" + kHead + "&fid=1"},
        {"version", [](ZBDirManager& d) { d.checkAppVersion(); }, "/check_app_version.php?" + kHead + "&version=1.0"},
    };
    ZBDirManager dir = client();
    for (const Case& c : cases) {
        // Without this the log would still hold the earlier rows' requests, and the count of
        // exactly one below would fail from the second row on.
        fake.clearLog();
        c.call(dir);
        auto targets = fake.targets();
        // An assertion rather than an expectation, because the next line indexes targets[0], which
        // does not exist if nothing was sent.
        ASSERT_EQ(targets.size(), 1u) << c.name;
        EXPECT_EQ(targets[0], c.target) << c.name;
        EXPECT_EQ(lastHost(), "primary") << c.name;
    }
    // Checked once after the loop: none of the calls, including those that hand back no directory
    // data, may leave the switch to the backup host set.
    EXPECT_FALSE(backupFlag());
}

// Encoded values arrive intact and never add a parameter.
TEST_F(DirTest, ValuesArriveIntactAtTheService) {
    ZBDirManager dir = client();
    dir.search("a b&c=d+e/é%");
    dir.getForumsByID(ids({12, "34", 5}));
    Value all = fake.entries();
    ASSERT_EQ(all.size(), 2u);
    Value search = dirtest::params(all[0]);
    EXPECT_EQ(search["search"], Value("a b&c=d+e/é%"));
    // The search text contains & and =. If they were sent unencoded, the query would split at
    // "&c=" and a sixth parameter would appear, so the count catches what the value check alone
    // might not.
    EXPECT_EQ(search.size(), 5u);
    EXPECT_EQ(dirtest::params(all[1])["id"], Value("12,34,5"));
}

// Runs the typed calls against the fake's own answers. Some must give an array and the nested
// categories a dictionary, and a run of such successes must leave the backup flag unset.
TEST_F(DirTest, AnswersOfTheExpectedKind) {
    ZBDirManager dir = client();

    Value found = dir.search("photo");
    ASSERT_TRUE(found.isArray());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["name"], Value("Lens & Light"));

    Value tree = dir.getNestedCategory();
    ASSERT_TRUE(tree.isDict());
    EXPECT_EQ(tree["count"], Value("8"));
    EXPECT_EQ(tree["list"][0]["child"][0]["name"], Value("Programming"));

    // Pages count from 1. Page 2 with two forums per page skips the first two, so the page starts
    // at the category's third forum.
    Value page2 = dir.getDirectoryByCategoryIDForumsPerPagePageNumber("11", 2, 2);
    ASSERT_TRUE(page2.isArray());
    ASSERT_EQ(page2.size(), 2u);
    EXPECT_EQ(page2[0]["id"], Value("3"));

    Value byID = dir.getForumsByID(ids({5, "2"}));
    // The answer follows the order of the request, 5 before 2, and finds a forum whether its id
    // was given as a number or as a string.
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(byID[0]["id"], Value("5"));
    EXPECT_EQ(byID[1]["twitter"], Value("cppcorner"));

    Value recommended = dir.getRecommendedForumsIgnoreIDs(ids({"2"}), ids({"3"}));
    ASSERT_TRUE(recommended.isArray());
    // Neither the forum the recommendations are based on (2) nor the one to be ignored (3) may
    // come back.
    for (const Value& f : recommended.items()) {
        EXPECT_NE(f["id"], Value("2"));
        EXPECT_NE(f["id"], Value("3"));
    }

    Value banners = dir.getADsWithForumID("1");
    ASSERT_TRUE(banners.isArray());
    EXPECT_EQ(banners[0]["ads_text"], Value("Read forums anywhere"));
    EXPECT_FALSE(backupFlag());
}

// Calls whose inputs fail their rule send nothing and leave the flag alone.
TEST_F(DirTest, MissingInputsSendNothing) {
    // Here the call returns a Value, so that one loop can check every row for null. Rows for
    // methods without a result return an empty Value themselves.
    struct Case {
        const char* name;
        std::function<Value(ZBDirManager&)> call;
    };
    // The rows set out the input rules: search text and ids must be non-empty strings, page number
    // and page size must not be 0, and id lists must be non-empty arrays. A number is refused
    // where a single string id is expected, although numbers are accepted inside id lists.
    const std::vector<Case> cases = {
        {"empty search", [](ZBDirManager& d) { return d.search(""); }},
        {"number as search text", [](ZBDirManager& d) { return d.search(12); }},
        {"page 0", [](ZBDirManager& d) { return d.getDirectoryByCategoryIDForumsPerPagePageNumber("11", 25, 0); }},
        {"page size 0", [](ZBDirManager& d) { return d.getDirectoryByCategoryIDForumsPerPagePageNumber("11", 0, 1); }},
        {"category as number",
         [](ZBDirManager& d) { return d.getDirectoryByCategoryIDForumsPerPagePageNumber(11, 25, 1); }},
        {"popular without id", [](ZBDirManager& d) { return d.getPopularForumsByCategoryID(""); }},
        {"no ids", [](ZBDirManager& d) { return d.getForumsByID(Value::array()); }},
        {"ids not an array", [](ZBDirManager& d) { return d.getForumsByID("1,2"); }},
        {"device id empty", [](ZBDirManager& d) { return d.getForumsByDeviceID(""); }},
        {"no recommendations ids",
         [](ZBDirManager& d) { return d.getRecommendedForumsIgnoreIDs(Value::array(), ids({"1"})); }},
        {"banner without forum", [](ZBDirManager& d) { return d.getADsWithForumID(Value()); }},
        {"report without forum",
         [](ZBDirManager& d) {
             // The null returned here is the row's own, so what really tests this call is the
             // empty request log after the loop.
             d.reportForumWithForumID("");
             return Value();
         }},
        {"cloud removal, one element",
         [](ZBDirManager& d) {
             // Cloud removal needs both the forum id and the user id; with only one element
             // nothing may be sent.
             d.DeleteAccountFromCloudOnDevice(ids({"5"}));
             return Value();
         }},
        {"cloud removal, user id a number",
         [](ZBDirManager& d) {
             // The forum id is valid here, so the numeric user id alone must stop the request.
             d.DeleteAccountFromCloudOnDevice(ids({"5", 17}));
             return Value();
         }},
    };
    ZBDirManager dir = client();
    for (const Case& c : cases) EXPECT_TRUE(c.call(dir).isNull()) << c.name;
    EXPECT_TRUE(fake.entries().empty());
    EXPECT_FALSE(backupFlag());
    // Stricter than the line above: the key must not have been written at all, not even as false.
    EXPECT_FALSE(settings->exists(kZBNeedChangeToBackupServerKey));
}

// A failed typed answer flips the flag: primary, backup, primary again.
TEST_F(DirTest, FailedTypedAnswersAlternateTheHosts) {
    ZBDirManager dir = client();
    // Scripts are set per host and path. The first search fails on the primary and the banner call
    // after it fails on the backup, while the category call is left unscripted so that it
    // succeeds.
    fake.script("primary", "/search.php", Value{{"fail", "html"}});
    fake.script("backup", "/get_banner.php", Value{{"fail", "notjson"}});

    EXPECT_TRUE(dir.search("forum").isNull());
    // The last request is still the one to the primary: a failed call is not repeated on the other
    // host. The flag only decides where the next call goes.
    EXPECT_EQ(lastHost(), "primary");
    EXPECT_TRUE(backupFlag());

    EXPECT_TRUE(dir.getADsWithForumID("1").isNull());  // the backup fails too
    EXPECT_EQ(lastHost(), "backup");
    EXPECT_FALSE(backupFlag());

    // A success leaves the flag as it is, so calls stay on the primary from here on.
    EXPECT_TRUE(dir.getNestedCategory().isDict());
    EXPECT_EQ(lastHost(), "primary");
    EXPECT_FALSE(backupFlag());
}

// Every way of failing counts the same, on either host.
TEST_F(DirTest, EveryFailureFlipsTheFlag) {
    // Fail names the way the fake misbehaves, and extra holds further settings for it, such as how
    // long the time-out row keeps the request waiting.
    struct Case {
        const char* fail;
        Value extra;
    };
    const std::vector<Case> cases = {
        {"html", Value::dict()}, {"notjson", Value::dict()},         {"empty", Value::dict()},
        {"drop", Value::dict()}, {"timeout", Value{{"seconds", 5}}},
    };
    DirectoryConfig c = fake.config();
    c.timeoutSeconds = 1;  // the scripted time-out holds the request longer
    ZBDirManager dir = client(c);
    bool expected = false;
    for (const Case& k : cases) {
        // The host follows from the flag left by the previous row, so the five rows run primary,
        // backup, primary, backup, primary. The script must go to that host, or the call would get
        // a normal answer.
        const std::string host = expected ? "backup" : "primary";
        // A copy, since the rows are const and the fail entry still has to be added.
        Value behaviour = k.extra;
        behaviour.set("fail", k.fail);
        fake.script(host, "/get_forums.php", behaviour);
        EXPECT_TRUE(dir.getForumsByID(ids({"1"})).isNull()) << k.fail;
        EXPECT_EQ(lastHost(), host) << k.fail;
        expected = !expected;
        EXPECT_EQ(backupFlag(), expected) << k.fail;
    }
    // No answer at all: nothing listens on the host.
    c.primaryHost = "https://127.0.0.1:1";
    ZBDirManager unreachable = client(c);
    // Five flips leave the flag set. It has to be cleared here, or the search would go to the
    // working backup instead of the unreachable primary.
    settings->set(kZBNeedChangeToBackupServerKey, false);
    EXPECT_TRUE(unreachable.search("forum").isNull());
    EXPECT_TRUE(backupFlag());
}

// An answer with an error status is no answer, even when its body is JSON of
// the expected kind.
TEST_F(DirTest, AnErrorStatusIsNoAnswer) {
    ZBDirManager dir = client();
    const char* list = "[{\"id\": \"1\", \"name\": \"From an error page\"}]";
    // A redirect status is in the list too: 302 counts as a failure just like 404 and 500,
    // whatever the body says.
    for (int status : {404, 500, 302}) {
        SCOPED_TRACE(status);
        // Each failing round sets the flag. Without the reset the next round would go to the
        // backup, where nothing is scripted.
        settings->set(kZBNeedChangeToBackupServerKey, false);
        fake.script("primary", "/get_forums.php", Value{{"raw", list}, {"status", status}});
        EXPECT_TRUE(dir.getForumsByID(ids({"1"})).isNull());
        EXPECT_TRUE(backupFlag());
    }
    settings->set(kZBNeedChangeToBackupServerKey, false);
    // The control round: the same body with status 200 is accepted, which shows that the status
    // alone made the earlier rounds fail.
    fake.script("primary", "/get_forums.php", Value{{"raw", list}, {"status", 200}});
    EXPECT_EQ(dir.getForumsByID(ids({"1"}))[0]["name"], Value("From an error page"));
    EXPECT_FALSE(backupFlag());
}

// The other kind of JSON value flips the flag and is handed back as it came.
TEST_F(DirTest, WrongKindIsHandedBackAndFlipsTheFlag) {
    ZBDirManager dir = client();
    // The nested category call expects a dictionary, so the wrong kind here is an array, with the
    // category data in its first element.
    fake.script("primary", "/get_nested_category.json", Value{{"fail", "wrong_kind"}});
    Value v = dir.getNestedCategory();
    ASSERT_TRUE(v.isArray());
    EXPECT_TRUE(v[0].has("list"));
    EXPECT_TRUE(backupFlag());

    // The flag is now set, so this script goes to the backup. This call expects an array and gets
    // a dictionary; the second flip brings the flag back to false.
    fake.script("backup", "/get_forums_by_category.php", Value{{"fail", "wrong_kind"}});
    Value w = dir.getDirectoryByCategoryIDForumsPerPagePageNumber("11", 2, 1);
    ASSERT_TRUE(w.isDict());
    EXPECT_EQ(w["list"].size(), 2u);
    EXPECT_FALSE(backupFlag());
}

// Directory calls do not need HTTPS; a host without a configuration answers nothing.
TEST_F(DirTest, UnconfiguredHostAnswersNothing) {
    DirectoryConfig c = fake.config();
    c.primaryHost.clear();
    ZBDirManager dir = client(c);
    EXPECT_TRUE(dir.search("forum").isNull());
    // The call gives up before sending anything, so even the fake's log stays empty.
    EXPECT_TRUE(fake.entries().empty());
    EXPECT_TRUE(backupFlag());  // counted as no answer: the next call tries the backup
    // The same client succeeds now, because the flag set by the first attempt sends this call to
    // the backup, which is still configured.
    EXPECT_TRUE(dir.search("forum").isArray());
    EXPECT_EQ(lastHost(), "backup");
}

// Only an answer of -1 means that a newer version exists. Any other outcome here, including an
// empty body, a dropped connection or an error page, reads as up to date, so a failing service
// never announces an update.
TEST_F(DirTest, VersionCheck) {
    ZBDirManager dir = client();
    struct Case {
        const char* name;
        Value behaviour;  // nothing: the fake's own answer
        ZBAppVersionCheck expected;
    };
    constexpr auto kNewer = ZBAppVersionCheck::NewerAvailable;
    constexpr auto kUpToDate = ZBAppVersionCheck::UpToDate;
    const std::vector<Case> cases = {
        {"newer version exists", Value(), kNewer},
        {"-1 with a line break", Value{{"raw", "-1\n"}}, kNewer},
        {"0", Value{{"raw", "0"}}, kUpToDate},
        {"1", Value{{"raw", "1"}}, kUpToDate},
        {"empty body", Value{{"fail", "empty"}}, kUpToDate},
        {"no answer", Value{{"fail", "drop"}}, kUpToDate},
        {"error page", Value{{"fail", "html"}}, kUpToDate},
    };
    for (const Case& c : cases) {
        if (!c.behaviour.isNull()) fake.script("*", "/check_app_version.php", c.behaviour);
        EXPECT_EQ(dir.checkAppVersion(), c.expected) << c.name;
        // Unlike the typed calls, a failed check does not flip the flag; the drop and html rows
        // would otherwise set it.
        EXPECT_FALSE(backupFlag()) << c.name;
    }
    // The same version as the service's latest.
    DirectoryConfig current = fake.config();
    // The default client reports version 1.0, for which the fake answers that a newer one exists.
    // With 2.0 the client matches the latest version.
    current.appVersion = "2.0";
    EXPECT_EQ(client(current).checkAppVersion(), kUpToDate);
    // The flag picks the host but is never changed by the check.
    settings->set(kZBNeedChangeToBackupServerKey, true);
    fake.script("backup", "/check_app_version.php", Value{{"fail", "html"}});
    // The check fails on the backup with the flag set. A typed call would now clear the flag, but
    // here it must stay true.
    EXPECT_EQ(dir.checkAppVersion(), kUpToDate);
    EXPECT_EQ(lastHost(), "backup");
    EXPECT_TRUE(backupFlag());
}

TEST_F(DirTest, ConnectorBaseFromRecord) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"forum.example.com/board", "http://forum.example.com/board/"},
        {"HTTPS://secure.example.com/", "HTTPS://secure.example.com/"},
        {"https://secure.example.com", "https://secure.example.com/"},
        {"Http://x.example.com/f/", "Http://x.example.com/f/"},
        {"http://x.example.com", "http://x.example.com/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBDirManager::getURLFromForumConfig(Value{{"url", c.url}}), c.expected) << c.url;
}

// Page views go to a recorder set on the class, not on one client, and are reported only while
// usage analytics are on.
TEST_F(DirTest, PageViewsWhenAnalyticsAreOn) {
    std::vector<std::string> pages;
    std::mutex m;
    ZBDirManager::setPageViewRecorder([&](const std::string& p) {
        std::lock_guard<std::mutex> lock(m);
        pages.push_back(p);
    });
    ZBDirManager dir = client();
    dir.search("forum");
    // A recorder is set and a search has run, but analytics are still off, so nothing may be
    // recorded.
    EXPECT_TRUE(pages.empty());
    ShellState::setUsageAnalyticsEnabled(true);
    dir.search("forum");
    dir.getNestedCategory();
    dir.checkAppVersion();  // records none
    dir.search("");         // input rule fails first
    // Exactly two entries, in call order. The page name is the request's file name without its
    // extension, behind "network/". The version check and the refused empty search add nothing.
    EXPECT_EQ(pages, (std::vector<std::string>{"network/search", "network/get_nested_category"}));
}

// ---- the daily banner cache --------------------------------------------------------------

class BannerCacheTest : public DirTest {
protected:
    // The base set-up runs first, and the current forum is then put on top of it. The forum's id 7
    // is what the banner request sends as fid, and its address forms the end of the settings keys.
    void SetUp() override {
        DirTest::SetUp();
        ShellState::setCurrentForum("http://local.example.com/", "Neighbourhood Watch", 7);
    }
    // Must stay equal to the address given in SetUp, because the tests use it to rebuild the keys
    // under which the banners are stored.
    static constexpr const char* kForum = "http://local.example.com/";
    // Counts banner requests to either host. Calling rfind with position 0 is a starts-with test,
    // and the question mark in the prefix keeps longer paths from matching.
    size_t bannerRequests() const {
        size_t n = 0;
        for (const auto& t : fake.targets())
            if (t.rfind("/get_banner.php?", 0) == 0) ++n;
        return n;
    }
};

TEST_F(BannerCacheTest, StoresTheBannersWithNullsReplaced) {
    // A leftover index from earlier banners. Storing a new set must put it back to 0, which is
    // checked further down.
    settings->set(ZBDirManager::threadADIndexKey(kForum), 3);
    client().getAndStoreThreadADs();
    ASSERT_EQ(fake.targets(), std::vector<std::string>{"/get_banner.php?" + kHead + "&fid=7"});
    Value stored = settings->valueForKey(ZBDirManager::threadADKey(kForum));
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.size(), 2u);
    // Nulls become empty strings both as whole elements and as fields inside a banner, while other
    // values such as the width 320 keep their type.
    EXPECT_EQ(stored[0], Value(""));
    EXPECT_EQ(stored[1]["img_url"], Value(""));
    EXPECT_EQ(stored[1]["ads_text"], Value("Local news"));
    EXPECT_EQ(stored[1]["width"], Value(320));
    EXPECT_EQ(settings->valueForKey(ZBDirManager::threadADIndexKey(kForum)), Value(0));
    EXPECT_EQ(settings->doubleForKey(ZBDirManager::dailyADCacheTimeKey(kForum)), now);
    // The key texts are spelled out on purpose. Settings are saved under these exact strings, odd
    // spelling included, so changing one would leave stored values unread.
    EXPECT_EQ(ZBDirManager::threadADKey(kForum), "VTRL_threadAD:http://local.example.com/");
    EXPECT_EQ(ZBDirManager::dailyADCacheTimeKey(kForum), "VTRL_daylyADCacheTime:http://local.example.com/");
}

TEST_F(BannerCacheTest, FetchesAtMostOncePerDay) {
    ZBDirManager dir = client();
    dir.getAndStoreThreadADs();
    // One second short of a day (86400 seconds) after the fetch, so the stored banners still count
    // and no request goes out.
    now += 86399;
    dir.getAndStoreThreadADs();
    EXPECT_EQ(bannerRequests(), 1u);
    now += 2;  // a day and a second after the fetch
    dir.getAndStoreThreadADs();
    EXPECT_EQ(bannerRequests(), 2u);
    // The second fetch renews the stored time, so the next day is counted from here and not from
    // the first fetch.
    EXPECT_EQ(settings->doubleForKey(ZBDirManager::dailyADCacheTimeKey(kForum)), now);
}

TEST_F(BannerCacheTest, AFailedFetchIsRetriedAtTheNextEntry) {
    ZBDirManager dir = client();
    // Banners are stored without a fetch time, which makes them stale at once.
    settings->set(ZBDirManager::threadADKey(kForum), Value(std::vector<Value>{Value("old")}));
    fake.script("primary", "/get_banner.php", Value{{"fail", "html"}});
    dir.getAndStoreThreadADs();  // stale (no time stored): fetch, which fails
    // The old banners are gone although no new ones arrived: a failed fetch does not fall back on
    // the stale set.
    EXPECT_FALSE(settings->exists(ZBDirManager::threadADKey(kForum)));
    EXPECT_FALSE(settings->exists(ZBDirManager::threadADIndexKey(kForum)));
    // The time is stored even for a failed fetch. The retry below therefore depends on the banners
    // being absent, not on the time.
    EXPECT_EQ(settings->doubleForKey(ZBDirManager::dailyADCacheTimeKey(kForum)), now);
    EXPECT_TRUE(backupFlag());

    now += 60;
    dir.getAndStoreThreadADs();  // within the day, but nothing stored: again (on the backup host)
    EXPECT_EQ(bannerRequests(), 2u);
    EXPECT_EQ(lastHost(), "backup");
    EXPECT_EQ(settings->valueForKey(ZBDirManager::threadADKey(kForum)).size(), 2u);
}

TEST_F(BannerCacheTest, AnEmptyAnswerStoresNothing) {
    ShellState::setCurrentForum("http://garden.example.com/board/", "Green Fingers", 5);  // no banners
    ZBDirManager dir = client();
    dir.getAndStoreThreadADs();
    dir.getAndStoreThreadADs();
    // Both calls happen at the same clock time, yet both send a request: with nothing stored, the
    // once-a-day limit does not apply.
    EXPECT_EQ(bannerRequests(), 2u);
    EXPECT_FALSE(settings->exists(ZBDirManager::threadADKey("http://garden.example.com/board/")));
    EXPECT_FALSE(backupFlag());  // an empty array is the expected kind
}

TEST_F(BannerCacheTest, NothingOutsideAForum) {
    // Undoes the forum chosen in SetUp. With no current forum there is no id to ask for, so
    // nothing is sent.
    ShellState::resetCurrentForum();
    client().getAndStoreThreadADs();
    EXPECT_TRUE(fake.entries().empty());
}

TEST_F(BannerCacheTest, OnItsOwnThread) {
    client().getAndStoreThreadADsInanotherThread();
    // The banners are stored on another thread, so the settings may be read only after this wait.
    // If the wait fails, the test stops here instead of checking a half-finished state.
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    EXPECT_EQ(settings->valueForKey(ZBDirManager::threadADKey(kForum)).size(), 2u);
}
