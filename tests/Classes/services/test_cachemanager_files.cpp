// The cache store's record files: layout, record kinds, input rules, hash
// collisions, atomic rewrites, file modes, lifetimes and clearing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "test_cachemanager_fixture.h"

namespace {

using core::Value;

// Runs the cache store of the fixture through its public calls and checks the results twice: by
// loading records back and by looking at the files themselves. The table from families() holds one
// sample per record kind with its folder, owner and key, and the layout, restart, ageing and
// clearing tests loop over it. Most records belong to a forum's url plus its current account, so a
// test enters the forum with an account before it saves or loads them. A restart gives a new store
// over the same files, which separates what lies on disk from what lived in memory. The keychain
// pointer and the write fault are shared state that tests change and must put back, or drop the
// store, before they end.
gfx::Image frameOf(int shade) { return gfx::Image::filled(4, 3, gfx::Color::rgb255(shade, 10, 20)); }

// One record kind: where its file must lie and how to write and read it back.
struct Family {
    std::string name;
    std::string folder;
    // The url alone for the cookie and draft kinds, url/account for the rest. It is both the input
    // to the folder's path and the text expected under "owner" in the file.
    std::string owner;
    // The full text key, not the file name: recordPath() derives the file from it, and the file
    // must repeat it under "key" so that two keys sharing one file can be told apart.
    std::string recordKey;
    // Both functions take the store as an argument instead of capturing it, so one table can be
    // used before and after restart() has put a new store in place.
    std::function<bool(ZBCacheManager&)> save;
    std::function<bool(ZBCacheManager&)> loadsBack;  // the saved value comes back
};

// Every record kind of forum `url`, whose current account is `account`.
std::vector<Family> families(const std::string& url, const std::string& account) {
    // This is the expected owner, computed without asking the store. The store works out its own
    // from the forum's current account, so the caller must have entered the forum with the same
    // `account`, or the paths will not match.
    const std::string owner = url + "/" + account;
    // The forum with the account in use when the record is written or read.
    auto at = [url](ZBCacheManager& c) { return c.boundForum(url); };
    // The url is part of the value, so a load that answered with another forum's record would
    // compare unequal and not pass by accident.
    const Value dict{{"title", Value("t-" + url)}, {"n", Value(3)}};
    const Value list = Value::array({Value("a"), Value(2), Value{{"k", Value("v")}}});
    const Value cookies = Value::array({Value{{"name", Value("sid")}, {"value", Value("s3cr3t")}}});
    // The length is given because the bytes contain a NUL: built from the literal alone, the
    // string would end after the first four bytes. All 9 must come back, which shows that raw data
    // is not handled as C text.
    const std::string bytes = std::string("\x89PNG\0\x01raw", 9);
    std::vector<Family> f;
    // The account is passed explicitly here and is part of the record key, while the owner is the
    // plain url. Cookie lists are therefore found whatever account the forum currently has.
    f.push_back({"cookie", "Cookie", url, "VTR_CACHE_FORUM_COOKIE:" + account,
                 [=](ZBCacheManager& c) { return c.SaveForumCookieForumURLAccount(cookies, url, account); },
                 [=](ZBCacheManager& c) { return c.LoadForumCookieAccount(url, account) == cookies; }});
    // Saved with the number 7 and loaded with the text "7": both forms of an id must lead to the
    // same record key, "..._Key:7". The message kind below does the reverse, from "55" to 55.
    f.push_back({"info", "Cache", owner, "VTR_CACHE_FORUM:" + url + "_INFO_Key:7",
                 [=](ZBCacheManager& c) { return c.SaveForumInfoForumURLForumID(dict, at(c), Value(7)).ok(); },
                 [=](ZBCacheManager& c) { return c.LoadForumInfoForumID(at(c), Value("7")) == dict; }});
    f.push_back({"message", "Cache", owner, "VTR_CACHE_FORUM_MESSAGE:55",
                 [=](ZBCacheManager& c) { return c.SaveForumMessageForumURLMessageID(dict, at(c), Value("55")).ok(); },
                 [=](ZBCacheManager& c) { return c.LoadForumMessageMessageID(url, Value(55)) == dict; }});
    f.push_back(
        {"dict", "Cache", owner, "VTR_CACHE_FORUM_DICT:7_Key:tree",
         [=](ZBCacheManager& c) { return c.SaveForumDictForumURLKeyForumID(dict, at(c), "tree", Value(7)).ok(); },
         [=](ZBCacheManager& c) { return c.LoadForumDictKeyForumID(at(c), "tree", Value(7)) == dict; }});
    f.push_back(
        {"array", "Cache", owner, "VTR_CACHE_FORUM_ARRAY:7_Key:topics",
         [=](ZBCacheManager& c) { return c.SaveForumArrayForumURLKeyForumID(list, at(c), "topics", Value(7)).ok(); },
         [=](ZBCacheManager& c) { return c.LoadForumArrayKeyForumID(url, "topics", Value(7)) == list; }});
    // The forum id is left out in this kind and the next, so the key carries -1 in its place. The
    // short-lived "dict" kind uses the same key scheme, and only the folder, LongCache or Cache,
    // keeps the two lifetimes apart.
    f.push_back(
        {"long dict", "LongCache", owner, "VTR_CACHE_FORUM_DICT:-1_Key:tree",
         [=](ZBCacheManager& c) { return c.SaveForumDictLongTermForumURLKeyForumID(dict, at(c), "tree", {}).ok(); },
         [=](ZBCacheManager& c) { return c.LoadForumDictLongTermKeyForumID(url, "tree", {}) == dict; }});
    f.push_back(
        {"long array", "LongCache", owner, "VTR_CACHE_FORUM_ARRAY:-1_Key:forums",
         [=](ZBCacheManager& c) { return c.SaveForumArrayLongTermForumURLKeyForumID(list, at(c), "forums", {}).ok(); },
         [=](ZBCacheManager& c) { return c.LoadForumArrayLongTermKeyForumID(url, "forums", {}) == list; }});
    f.push_back({"user", "Cache", owner, "VTR_CACHE_FORUM_USER:bob",
                 [=](ZBCacheManager& c) { return c.SaveForumUserInfoForumURLUserName(dict, at(c), "bob").ok(); },
                 [=](ZBCacheManager& c) { return c.LoadForumUserInfoUserName(at(c), "bob") == dict; }});
    f.push_back({"topic", "Cache", owner, "VTR_CACHE_FORUM:" + url + "_TOPIC:100",
                 [=](ZBCacheManager& c) { return c.SaveTopicInfoForumURLTopicID(dict, at(c), Value("100")).ok(); },
                 [=](ZBCacheManager& c) { return c.LoadTopicInfoTopicID(at(c), Value("100")) == dict; }});
    f.push_back(
        {"page", "Cache", owner, "VTR_CACHE_FORUM:" + url + "_TOPIC:100_PAGE:2",
         [=](ZBCacheManager& c) {
             return c.SaveTopicPageForumURLTopicIDPageNum(list, at(c), Value("100"), Value(2)).ok();
         },
         [=](ZBCacheManager& c) { return c.LoadTopicPageTopicIDPageNum(at(c), Value("100"), Value(2)) == list; }});
    // The key is the page's key with a suffix, so the cells of topic 100, page 2 lie beside the
    // page itself and saving one does not replace the other.
    f.push_back(
        {"cells", "Cache", owner, "VTR_CACHE_FORUM:" + url + "_TOPIC:100_PAGE:2_CELLS",
         [=](ZBCacheManager& c) {
             return c.SaveTopicPageCellForumURLTopicIDPageNum(list, at(c), Value("100"), Value(2)).ok();
         },
         [=](ZBCacheManager& c) { return c.LoadTopicPageCellTopicIDPageNum(at(c), Value("100"), Value(2)) == list; }});
    // The calls take only the url, yet the record belongs to url/account: the store adds the
    // current account itself. It lies in TempImage, which is why it outlives the clearing of
    // Cache.
    f.push_back({"gif", "TempImage", owner, "VTR_CACHE_FORUM:" + url + "_GIFICON:http://img/a.gif",
                 [=](ZBCacheManager& c) {
                     return c.SaveUserGifIconImagesGifURLForumURLWithDuration({frameOf(1), frameOf(2)},
                                                                              "http://img/a.gif", url, 0.5f);
                 },
                 [=](ZBCacheManager& c) {
                     auto icon = c.LoadUserGifIconForumURL("http://img/a.gif", url);
                     // An exact comparison works because 0.5 has an exact binary form both as the
                     // float that was passed and as the double that comes back. A value such as
                     // 0.1 would need a tolerance.
                     return icon && icon->frames.size() == 2 && icon->duration == 0.5;
                 }});
    // The lambda reports success without looking at the outcome of the save, so for drafts only
    // loadsBack shows whether anything was written. The record key is a fixed word, which leaves
    // room for one draft per url.
    f.push_back({"draft", "LongCache", url, "draft",
                 [=](ZBCacheManager& c) {
                     c.SaveDraftForumURL(dict, url);
                     return true;
                 },
                 [=](ZBCacheManager& c) { return c.loadDraft(url) == dict; }});
    f.push_back({"icon", "Cache", owner, "VTR_CACHE_FORUM:" + url + "_ICON:http://img/i.png",
                 [=](ZBCacheManager& c) { return c.SaveIconIconDataIconURL(url, bytes, "http://img/i.png"); },
                 [=](ZBCacheManager& c) { return c.LoadIconIconURL(url, "http://img/i.png") == bytes; }});
    f.push_back({"image", "Cache", owner, "VTR_CACHE_FORUM:" + url + "_IMAGE:http://img/p.jpg",
                 [=](ZBCacheManager& c) { return c.SaveImageImageDataImageURL(url, bytes, "http://img/p.jpg"); },
                 [=](ZBCacheManager& c) { return c.LoadImageImageURL(url, "http://img/p.jpg") == bytes; }});
    return f;
}

// Answers -1 when the file cannot be examined, which equals no real mode, so a missing file fails
// the comparison. The mask drops the file type but keeps setuid, setgid and sticky: a plain
// private folder gives exactly 0700, and one with the sticky bit would give 01700.
int modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Pairs of keys whose FNV-1a hashes are equal (found by a search over "u0",
// "u1", ... after the prefix; the tests check the equality).
const std::string kUserPrefix = "VTR_CACHE_FORUM_USER:";
// The hash runs over prefix and name together, so these names collide after kUserPrefix and need
// not do so after another text. A change to the prefix or to the hash calls for a new pair.
const std::pair<std::string, std::string> kCollidingUsers{"u479599", "u662382"};
const std::string kOwnerPrefix = "http://f.example/";
const std::pair<std::string, std::string> kCollidingOwners{"u49119", "u590800"};

}  // namespace

// ---------------------------------------------------------------- record kinds

TEST_F(CacheManagerTest, EveryRecordKindLiesInTheTwoLevelLayoutAndLoadsBack) {
    // The table expects the owner url/alice. Without this entry the store would use the guest
    // owner, the url with a bare slash, and the files would lie in another folder.
    enter(kURL, Value("alice"));
    for (const auto& f : families(kURL, "alice")) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(f.save(*cache));
        std::string path = recordPath(f.folder, f.owner, f.recordKey);
        Value file = readPlist(path);
        ASSERT_TRUE(file.isDict()) << path;
        // The file carries its full owner and record key besides the value.
        EXPECT_EQ(file["owner"].str(), f.owner);
        // Owner and key are readable in the cookie record too, although its value is sealed: only
        // the value is encrypted, so the store can match a file to its record without the key.
        EXPECT_EQ(file["key"].str(), f.recordKey);
        EXPECT_TRUE(f.loadsBack(*cache));
    }
}

TEST_F(CacheManagerTest, FilesSurviveARestartOfTheStore) {
    enter(kURL, Value("alice"));
    for (const auto& f : families(kURL, "alice")) ASSERT_TRUE(f.save(*cache)) << f.name;
    restart();
    // The current account is in-memory only: the next forum entry sets it again.
    EXPECT_TRUE(cache->LoadForumConfig(kURL).isNull());
    // Needed before loading: after the restart there is no current account, so account-owned kinds
    // would be looked up under the guest owner and miss although their files are there.
    enter(kURL, Value("alice"));
    for (const auto& f : families(kURL, "alice")) EXPECT_TRUE(f.loadsBack(*cache)) << f.name;
}

// Three different states of the in-memory configuration must lead to the same guest owner, the url
// with a bare slash, and only a non-empty account extends it. If one of the three gave another
// text, a guest's records would be lost when the state changes.
TEST_F(CacheManagerTest, OwnerKeyFollowsTheForumsCurrentAccount) {
    struct Case {
        const char* name;
        bool makeEntry;
        Value account;
        std::string owner;
    } cases[] = {
        {"no configuration", false, {}, kURL + "/"},
        {"configuration without account", true, {}, kURL + "/"},
        {"guest entry (empty account)", true, Value(""), kURL + "/"},
        {"named account", true, Value("alice"), kURL + "/alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the forum entry left by the previous case, so that each case starts without a
        // configuration and sets up its own state.
        cache->ClearForumConnections();
        if (c.makeEntry) cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
        // A null account means that the forum is not entered at all. Value("") is a real entry as
        // a guest, so the two must stay separate cases.
        if (!c.account.isNull()) enter(kURL, c.account);
        EXPECT_EQ(cache->ForumOwnerKey(kURL), c.owner);
        ASSERT_TRUE(
            cache->SaveForumUserInfoForumURLUserName(Value{{"case", Value(c.name)}}, forumAt(kURL), "bob").ok());
        EXPECT_TRUE(core::fileExists(recordPath("Cache", c.owner, "VTR_CACHE_FORUM_USER:bob")));
    }
}

TEST_F(CacheManagerTest, AGuestsRecordsStayFoundAsTheForumsConfigurationArrives) {
    // A guest's record written before the forum has any configuration (the
    // first get_config is still to come) must be found in every later state
    // without an account: the configuration arriving without an account, the
    // guest entry emptying the account, and the next run before it arrives.
    const Value tree{{"forums", Value(12)}};
    // Three records of different kinds are written, one long-lived, one short-lived list and one
    // single key of the forum information, because each reaches the owner through its own save and
    // load calls.
    const Value topics = Value::array({Value("t1"), Value("t2")});
    ASSERT_TRUE(cache->LoadForumConfig(kURL).isNull());
    ASSERT_TRUE(cache->SaveForumDictLongTermForumURLKeyForumID(tree, forumAt(kURL), "tree", {}).ok());
    ASSERT_TRUE(cache->SaveForumArrayForumURLKeyForumID(topics, forumAt(kURL), "latest", {}).ok());
    ASSERT_TRUE(cache->SaveForumInfoKeyKeyForumURLForumID(Value("3"), "unread", forumAt(kURL), {}).ok());

    // The states are reached one after another on the same store without clearing in between: the
    // guest entry meets the configuration made by the first step, and the restart then drops both.
    // The order is part of the test.
    const std::pair<const char*, std::function<void()>> states[] = {
        {"configuration without account",
         [&] { cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL); }},
        {"guest entry", [&] { enter(kURL, Value("")); }},
        {"next run", [&] { restart(); }},
    };
    for (const auto& [name, reach] : states) {
        SCOPED_TRACE(name);
        reach();
        EXPECT_EQ(cache->LoadForumDictLongTermKeyForumID(kURL, "tree", {}), tree);
        EXPECT_EQ(cache->LoadForumArrayKeyForumID(kURL, "latest", {}), topics);
        EXPECT_EQ(cache->LoadForumInfoKeyKeyForumID(kURL, "unread", {}), Value("3"));
    }
    // Log-off of the guest removes those short-lived records.
    cache->ClearForumCache(kURL);
    // After the restart the forum has no account, so the clearing works on the guest owner, the
    // same one under which the records were written.
    EXPECT_TRUE(cache->LoadForumArrayKeyForumID(kURL, "latest", {}).isNull());
    // A signed-in account does not see them.
    enter(kURL, Value("alice"));
    // The tree lies in LongCache, which ClearForumCache leaves alone. The miss therefore comes
    // from the changed owner, url/alice in place of the guest's, and not from the log-off above.
    EXPECT_TRUE(cache->LoadForumDictLongTermKeyForumID(kURL, "tree", {}).isNull());
}

// The owner follows the account at the moment of each call. Bob asks for the very same user name
// and misses, and going back to alice finds her record again, so a change of account hides records
// without deleting them.
TEST_F(CacheManagerTest, AccountsOfOneForumDoNotSeeEachOthersRecords) {
    enter(kURL, Value("alice"));
    ASSERT_TRUE(
        cache->SaveForumUserInfoForumURLUserName(Value{{"who", Value("alice's view")}}, forumAt(kURL), "carol").ok());
    enter(kURL, Value("bob"));
    EXPECT_TRUE(cache->LoadForumUserInfoUserName(forumAt(kURL), "carol").isNull());
    enter(kURL, Value("alice"));
    EXPECT_EQ(cache->LoadForumUserInfoUserName(forumAt(kURL), "carol")["who"].str(), "alice's view");
}

// Refused inputs are all run against a store that has written nothing yet, and the folders are
// checked once at the end. A save that created its folder before testing its arguments would fail
// here even if it answered no.
TEST_F(CacheManagerTest, InputRulesAnswerNoAndTouchNoFile) {
    const Value d{{"a", Value(1)}};
    const Value a = Value::array({Value(1)});
    struct Case {
        const char* name;
        std::function<bool()> save;
    } cases[] = {
        {"cookie, empty url", [&] { return cache->SaveForumCookieForumURLAccount(a, "", "x"); }},
        {"cookie, not an array", [&] { return cache->SaveForumCookieForumURLAccount(d, kURL, "x"); }},
        {"info, no value", [&] { return cache->SaveForumInfoForumURLForumID({}, forumAt(kURL), Value(1)).ok(); }},
        {"info key, empty key",
         [&] { return cache->SaveForumInfoKeyKeyForumURLForumID(Value(1), "", forumAt(kURL), {}).ok(); }},
        {"info key, no value",
         [&] { return cache->SaveForumInfoKeyKeyForumURLForumID({}, "k", forumAt(kURL), {}).ok(); }},
        {"message, no id", [&] { return cache->SaveForumMessageForumURLMessageID(d, forumAt(kURL), {}).ok(); }},
        {"dict, empty key", [&] { return cache->SaveForumDictForumURLKeyForumID(d, forumAt(kURL), "", {}).ok(); }},
        {"array, not an array",
         [&] { return cache->SaveForumArrayForumURLKeyForumID(d, forumAt(kURL), "k", {}).ok(); }},
        {"long dict, empty url",
         [&] { return cache->SaveForumDictLongTermForumURLKeyForumID(d, forumAt(""), "k", {}).ok(); }},
        {"long array, empty key",
         [&] { return cache->SaveForumArrayLongTermForumURLKeyForumID(a, forumAt(kURL), "", {}).ok(); }},
        {"user, empty name", [&] { return cache->SaveForumUserInfoForumURLUserName(d, forumAt(kURL), "").ok(); }},
        {"topic, no id", [&] { return cache->SaveTopicInfoForumURLTopicID(d, forumAt(kURL), {}).ok(); }},
        {"page, no topic id",
         [&] { return cache->SaveTopicPageForumURLTopicIDPageNum(a, forumAt(kURL), {}, Value(0)).ok(); }},
        {"page, no page number",
         [&] { return cache->SaveTopicPageForumURLTopicIDPageNum(a, forumAt(kURL), Value(1), {}).ok(); }},
        {"cells, empty url",
         [&] { return cache->SaveTopicPageCellForumURLTopicIDPageNum(a, forumAt(""), Value(1), Value(1)).ok(); }},
        {"gif, no frames", [&] { return cache->SaveUserGifIconImagesGifURLForumURLWithDuration({}, "g", kURL, 1); }},
        {"gif, empty address", [&] { return cache->SaveUserGifIconGifURLForumURL(frameOf(1), "", kURL); }},
        {"gif, no image", [&] { return cache->SaveUserGifIconGifURLForumURL(gfx::Image(), "g", kURL); }},
        {"icon, empty address", [&] { return cache->SaveIconIconDataIconURL(kURL, "b", ""); }},
        {"image, empty url", [&] { return cache->SaveImageImageDataImageURL("", "b", "i"); }},
        {"generic, unsafe folder", [&] { return cache->SaveDictToFileFileNameDirNameForumURL(d, "k", "../x", "o"); }},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.save()) << c.name;
    // These two draft saves are made without a result to look at, so the evidence is indirect: the
    // draft flag must stay down, and LongCache must not exist.
    cache->SaveDraftForumURL(d, "");
    cache->SaveDraftForumURL(Value("not a dictionary"), kURL);
    EXPECT_FALSE(settings->boolForKey(kZBHasDraftKey));
    for (const char* folder : {"Cache", "LongCache", "Cookie", "TempImage"})
        EXPECT_FALSE(core::fileExists(folderPath(folder))) << folder;
    EXPECT_FALSE(core::fileExists(tmp.path() + "/x"));
}

// The counterpart of the refused inputs: a null id is missing, but an empty text id and page
// number 0 are real values with their own records. A test for "empty" or "zero" in place of null
// would lose page 0 of every topic.
TEST_F(CacheManagerTest, PresentButEmptyIdentifiersAreValid) {
    const Value posts = Value::array({Value{{"post_id", Value("1")}}});
    EXPECT_TRUE(cache->SaveTopicPageForumURLTopicIDPageNum(posts, forumAt(kURL), Value("9"), Value(0)).ok());
    EXPECT_EQ(cache->LoadTopicPageTopicIDPageNum(forumAt(kURL), Value("9"), Value(0)), posts);
    EXPECT_TRUE(cache->SaveForumMessageForumURLMessageID(Value{{"m", Value(1)}}, forumAt(kURL), Value("")).ok());
    EXPECT_EQ(cache->LoadForumMessageMessageID(kURL, Value(""))["m"].integerValue(), 1);
    // A load without a message id reads the record of "-1".
    EXPECT_TRUE(cache->SaveForumMessageForumURLMessageID(Value{{"m", Value(2)}}, forumAt(kURL), Value("-1")).ok());
    EXPECT_EQ(cache->LoadForumMessageMessageID(kURL, {})["m"].integerValue(), 2);
}

// Saving under an explicit "-1" and loading with no id meet in one record, so the default is a
// real id and not a separate case. Forum 3 with the same key stays empty, which shows the id is
// part of the record's key.
TEST_F(CacheManagerTest, MissingForumIdIsMinusOne) {
    const Value list = Value::array({Value("x")});
    ASSERT_TRUE(cache->SaveForumArrayForumURLKeyForumID(list, forumAt(kURL), "latest", Value("-1")).ok());
    EXPECT_EQ(cache->LoadForumArrayKeyForumID(kURL, "latest", {}), list);
    EXPECT_TRUE(cache->LoadForumArrayKeyForumID(kURL, "latest", Value(3)).isNull());
}

// A load is not free of effects: even a miss creates the owner's folder, though no file in it.
// Nobody has entered this forum, so the folder is the guest's.
TEST_F(CacheManagerTest, LoadOfAnUnusedForumMakesItsFolderAndAnswersNothing) {
    EXPECT_TRUE(cache->LoadForumDictKeyForumID(forumAt(kOtherURL), "tree", {}).isNull());
    EXPECT_TRUE(core::isDirectory(ownerPath("Cache", kOtherURL + "/")));
    auto names = core::listDirectory(ownerPath("Cache", kOtherURL + "/"));
    ASSERT_TRUE(names.ok());
    EXPECT_TRUE(names->empty());
}

// The kind is judged by the value found in the file, not by its name: one dictionary record is
// asked for as an array, as data and as a dictionary. The last load still succeeds, so a request
// for the wrong kind does not remove the record.
TEST_F(CacheManagerTest, LoadsAnswerNothingForAnotherKind) {
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(Value{{"a", Value(1)}}, "rec", "Cache", "o"));
    EXPECT_TRUE(cache->LoadArrayFromFileDirNameForumURL("rec", "Cache", "o").isNull());
    EXPECT_FALSE(cache->LoadDataFromFileDirNameForumURL("rec", "Cache", "o").has_value());
    EXPECT_TRUE(cache->LoadDictFromFileDirNameForumURL("rec", "Cache", "o").isDict());
}

TEST_F(CacheManagerTest, DamagedAndForeignFilesReadAsMisses) {
    std::string dir = ownerPath("Cache", "o");
    // The files below are written behind the store's back, and no save has created the folder yet.
    ASSERT_TRUE(core::createDirectories(dir).ok());
    // Garbage, and a bare property list without the record's keys.
    ASSERT_TRUE(core::writeFileAtomic(recordPath("Cache", "o", "garbage"), "<plist><dict><key>").ok());
    auto bare = core::plist::toXml(Value{{"a", Value(1)}});
    ASSERT_TRUE(core::writeFileAtomic(recordPath("Cache", "o", "bare"), *bare).ok());
    EXPECT_TRUE(cache->LoadDictFromFileDirNameForumURL("garbage", "Cache", "o").isNull());
    // This file parses without error but names no owner and no key. A value that cannot prove
    // which record it is must count as a miss, the same as garbage.
    EXPECT_TRUE(cache->LoadDictFromFileDirNameForumURL("bare", "Cache", "o").isNull());
    // A damaged file may be removed through its key.
    cache->RemoveDictFromFileDirNameForumURL("garbage", "Cache", "o");
    // An unreadable file does not block its own removal. A readable record that names a different
    // key is kept instead, as the test of colliding record keys shows.
    EXPECT_FALSE(core::fileExists(recordPath("Cache", "o", "garbage")));
}

// A record file cut short or overwritten reads as a miss, whatever its form:
// the program's XML cut at any of a few places, binary lists cut or with
// their offsets broken.
TEST_F(CacheManagerTest, ACutOrBrokenRecordReadsAsAMiss) {
    // The text holds characters that XML must escape. The "<" of "a<b>" becomes an escape starting
    // with "&", which gives the search below a place to cut in the middle of an escaped string.
    const Value cells = Value::array({Value::array({Value{{"str", "a<b> & c"}}, Value{{"smile", ":)"}}})});
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(Value{{"cells", cells}}, "page", "Cache", "o"));
    const std::string whole = testsupport::readFile(recordPath("Cache", "o", "page"));
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(cache->LoadDictFromFileDirNameForumURL("page", "Cache", "o")["cells"] == cells);
    // The same three entries that the store writes itself. They must match the path's owner "o"
    // and key "page", otherwise the binary copies would miss for that reason and the damage would
    // go untested.
    Value envelope{{"owner", "o"}, {"key", "page"}, {"value", Value{{"cells", cells}}}};
    const std::string binary = *core::plist::toBinary(envelope);
    std::string brokenOffsets = binary;
    // A binary property list ends with a 32-byte trailer, and the offset table lies just before
    // it. The loop fills the last 8 bytes of that table: in a list of 300 bytes, positions 260 to
    // 267. The trailer stays intact, so the reader gets as far as following offsets that point far
    // outside the data.
    for (size_t i = binary.size() - 40; i < binary.size() - 32; ++i) brokenOffsets[i] = '\xff';
    const std::string damaged[] = {
        whole.substr(0, whole.size() / 3),     whole.substr(0, whole.size() - 10), whole.substr(0, whole.find("&")),
        binary.substr(0, binary.size() / 2), binary.substr(0, binary.size() - 1), brokenOffsets,
    };
    for (const std::string& bytes : damaged) {
        ASSERT_TRUE(core::writeFileAtomic(recordPath("Cache", "o", "page"), bytes).ok());
        // Each damaged text takes the place of the previous one at the same path, and the size
        // printed on failure tells which of them was read.
        EXPECT_TRUE(cache->LoadDictFromFileDirNameForumURL("page", "Cache", "o").isNull()) << bytes.size();
    }
    // The same envelope as a whole binary list is read.
    ASSERT_TRUE(core::writeFileAtomic(recordPath("Cache", "o", "page"), binary).ok());
    // The control for the loop above: the binary form as such is accepted, so the binary misses
    // came from the damage and not from the format.
    EXPECT_EQ(cache->LoadDictFromFileDirNameForumURL("page", "Cache", "o")["cells"], cells);
}

// A record file replaced by a link (to a record that would answer) is not
// read: the cache folders are the program's own and it makes no links there.
TEST_F(CacheManagerTest, ALinkInPlaceOfARecordReadsAsAMiss) {
    // The record is made by the store itself and then copied byte for byte, so the link's target
    // names the right owner and key. Only the fact that the path is a link can explain the miss.
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(Value{{"v", Value(1)}}, "real", "Cache", "o"));
    const std::string real = recordPath("Cache", "o", "real");
    const std::string copy = testsupport::readFile(real);
    ASSERT_FALSE(copy.empty());
    const std::string elsewhere = ownerPath("Cache", "o") + "/../elsewhere.plist";
    ASSERT_TRUE(testsupport::writeFile(elsewhere, copy));
    // symlink() fails when the path already exists, so the real file has to go first.
    ASSERT_TRUE(core::removeFile(real).ok());
    ASSERT_EQ(::symlink(elsewhere.c_str(), real.c_str()), 0);
    EXPECT_TRUE(cache->LoadDictFromFileDirNameForumURL("real", "Cache", "o").isNull());
    // The load must also leave the target alone: a miss may not lead to deleting or rewriting
    // something outside the record's own path.
    EXPECT_EQ(testsupport::readFile(elsewhere), copy);
}

// The two cell records differ only in the page number, so the page that stays shows that removal
// goes by the full key and not by topic. The removals take the bare url and find the owner through
// the account entered above.
TEST_F(CacheManagerTest, RemovalsDeleteOnlyTheirRecord) {
    enter(kURL, Value("alice"));
    const Value cells = Value::array({Value("c")});
    ASSERT_TRUE(cache->SaveTopicPageCellForumURLTopicIDPageNum(cells, forumAt(kURL), Value(1), Value(1)).ok());
    ASSERT_TRUE(cache->SaveTopicPageCellForumURLTopicIDPageNum(cells, forumAt(kURL), Value(1), Value(2)).ok());
    ASSERT_TRUE(cache->SaveForumUserInfoForumURLUserName(Value{{"u", Value(1)}}, forumAt(kURL), "bob").ok());
    cache->RemoveTopicPageCellTopicIDPageNum(kURL, Value(1), Value(1));
    cache->RemoveForumUserInfoUserName(kURL, "bob");
    EXPECT_TRUE(cache->LoadTopicPageCellTopicIDPageNum(forumAt(kURL), Value(1), Value(1)).isNull());
    EXPECT_TRUE(cache->LoadForumUserInfoUserName(forumAt(kURL), "bob").isNull());
    EXPECT_EQ(cache->LoadTopicPageCellTopicIDPageNum(forumAt(kURL), Value(1), Value(2)), cells);
}

// ----------------------------------------------------------- forum information

TEST_F(CacheManagerTest, ForumInformationIsWrittenOneKeyAtATime) {
    enter(kURL, Value("alice"));
    EXPECT_TRUE(cache->LoadForumInfoKeyKeyForumID(kURL, "connection_forumUnreadPMNum", {}).isNull());
    ASSERT_TRUE(
        cache->SaveForumInfoKeyKeyForumURLForumID(Value(3), "connection_forumUnreadPMNum", forumAt(kURL), {}).ok());
    ASSERT_TRUE(
        cache->SaveForumInfoKeyKeyForumURLForumID(Value(5), "connection_forumUnreadSubscribedNum", forumAt(kURL), {})
            .ok());
    ASSERT_TRUE(
        cache->SaveForumInfoKeyKeyForumURLForumID(Value(4), "connection_forumUnreadPMNum", forumAt(kURL), {}).ok());
    EXPECT_EQ(cache->LoadForumInfoKeyKeyForumID(kURL, "connection_forumUnreadPMNum", {}).integerValue(), 4);
    EXPECT_EQ(cache->LoadForumInfoKeyKeyForumID(kURL, "connection_forumUnreadSubscribedNum", {}).integerValue(), 5);
    // Two entries after three saves: each save puts one key into a single shared record. The
    // unread count goes from 3 to 4 in place, and the subscribed count of 5 survives the later
    // write of its neighbour.
    EXPECT_EQ(cache->LoadForumInfoForumID(forumAt(kURL), {}).size(), 2u);
}

// ------------------------------------------------------ lists written by pages

TEST_F(CacheManagerTest, AListWrittenByPagesReadsBackWhole) {
    enter(kURL, Value("alice"));
    // Names forum and account directly instead of asking for the current ones, so the list can be
    // read again after the restart below without entering the forum.
    const ForumRef forum{kURL, "alice"};
    auto page = [](std::initializer_list<const char*> ids) {
        Value p = Value::array();
        for (const char* id : ids) p.push(Value(id));
        return p;
    };
    auto load = [&] { return cache->LoadForumArrayKeyForumID(forum, "topics", Value(7)); };
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"a", "b"}), forum, "topics", Value(7), 0).ok());
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"c", "d"}), forum, "topics", Value(7), 1).ok());
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({}), forum, "topics", Value(7), 2).ok());
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"e"}), forum, "topics", Value(7), 3).ok());
    // Pages are joined in the order of their numbers, and the empty page 2 adds nothing and leaves
    // no gap between "d" and "e".
    EXPECT_EQ(load(), page({"a", "b", "c", "d", "e"}));
    // A page asked again (it failed on the screen) is written over its part.
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"e", "f"}), forum, "topics", Value(7), 3).ok());
    EXPECT_EQ(load(), page({"a", "b", "c", "d", "e", "f"}));
    // Restarted, the store reads the same.
    restart();
    EXPECT_EQ(load(), page({"a", "b", "c", "d", "e", "f"}));

    // The whole list saved over it (a row changed), then the next page.
    ASSERT_TRUE(cache->SaveForumArrayForumURLKeyForumID(page({"a", "B", "c", "d", "e", "f"}), forum, "topics", Value(7))
                    .ok());
    EXPECT_EQ(load(), page({"a", "B", "c", "d", "e", "f"}));
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"g"}), forum, "topics", Value(7), 4).ok());
    // The whole list must take the place of the parts 0 to 3 written earlier, while page 4 still
    // goes behind it. If old parts stayed in use, "a" to "f" would show up twice or the changed
    // "B" would turn back into "b".
    EXPECT_EQ(load(), page({"a", "B", "c", "d", "e", "f", "g"})) << load().dump();

    // A first page starts the list again: nothing of the earlier pages stays,
    // and the next page follows it.
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"x"}), forum, "topics", Value(7), 0).ok());
    // Page 0 drops the whole list and later parts with it. Without that, the rows from the longer,
    // older list would follow "x".
    EXPECT_EQ(load(), page({"x"}));
    ASSERT_TRUE(cache->SaveForumArrayPageForumURLKeyForumID(page({"y"}), forum, "topics", Value(7), 1).ok());
    EXPECT_EQ(load(), page({"x", "y"}));
    // Other lists and other forums' ids are apart.
    EXPECT_TRUE(cache->LoadForumArrayKeyForumID(forum, "topics", Value(8)).isNull());
    EXPECT_TRUE(cache->LoadForumArrayKeyForumID(forum, "latest", Value(7)).isNull());
    // A page that is not a list is refused and leaves the list as it was.
    EXPECT_FALSE(cache->SaveForumArrayPageForumURLKeyForumID(Value::dict(), forum, "topics", Value(7), 2).ok());
    EXPECT_EQ(load(), page({"x", "y"}));
}

// ---------------------------------------------------------- cookies and modes

TEST_F(CacheManagerTest, CookieListsAreKeptPerAccountWithGuestForNone) {
    // An empty account is stored under the name "guest", so "" and "guest" read and clear the same
    // list. The two lists have different contents, which makes a mix-up between guest and alice
    // visible.
    const Value guest = Value::array({Value{{"name", Value("g")}, {"value", Value("1")}}});
    const Value alice = Value::array({Value{{"name", Value("a")}, {"value", Value("2")}}});
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(guest, kURL, ""));
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(alice, kURL, "alice"));
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "guest"), guest);
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, ""), guest);
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), alice);
    EXPECT_TRUE(core::fileExists(recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:guest")));
    // Guest entry removes only the guest list.
    cache->ClearForumCookieAccount(kURL, "");
    EXPECT_TRUE(cache->LoadForumCookieAccount(kURL, "").isNull());
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), alice);
}

namespace {

// Every byte of every file under the program's folders, as one text.
std::string everyStoredByte() {
    return testsupport::readFilesUnder({core::Paths::config(), core::Paths::cache(), core::Paths::data()});
}

// A keychain that answers nothing (a locked keyring whose prompt was dismissed).
class RefusingKeys final : public keychain::Backend {
public:
    const char* name() const override { return "refusing"; }
    bool persistent() const override { return true; }
    core::Result<core::Bytes> find(const std::string&, const std::string&) override { return refused(); }
    core::Status store(const std::string&, const std::string&, const core::Bytes&) override { return refused(); }
    core::Status erase(const std::string&, const std::string&) override { return refused(); }

private:
    static core::Error refused() {
        return core::Error(keychain::kErrorDomain, keychain::InteractionNotAllowed, "the keyring is locked");
    }
};

const std::string kSessionSecret = "d47674ac2c7e54972b55dccb0338e717";
Value sessionList() {
    return Value::array({Value{{"name", Value("zbsid")}, {"value", Value(kSessionSecret)}},
                         Value{{"name", Value("lang")}, {"value", Value("en")}}});
}

}  // namespace

// Goes through four states of one file: freshly sealed, reopened by a new store with the same
// keychain, altered by one bit, and restored but read with a keychain that lacks the key.
TEST_F(CacheManagerTest, SessionCookiesReachNoFileInTheClearAndOpenOnlyWithTheKeychainsKey) {
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(sessionList(), kURL, "alice"));
    // Settings may still be held in memory. Writing them out first makes the byte search below
    // cover them too.
    ASSERT_TRUE(settings->synchronize().ok());
    const std::string path = recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:alice");
    ASSERT_TRUE(core::fileExists(path));
    EXPECT_EQ(everyStoredByte().find(kSessionSecret), std::string::npos);
    // Cookie names are hidden as well as values, so the list has to be sealed as a whole and not
    // value by value.
    EXPECT_EQ(everyStoredByte().find("zbsid"), std::string::npos);
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), sessionList());
    // The next run with the same keychain opens it again.
    restart();
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), sessionList());

    // A changed file opens to nothing, never to a damaged list.
    const std::string sealed = testsupport::readFile(path);
    Value file = readPlist(path);
    core::Bytes box = file["value"].bytes();
    // Flips a single bit in the middle of the sealed bytes and leaves owner and key as they were.
    // The file still looks like the right record, so only the integrity check of the sealed value
    // can refuse it.
    box[box.size() / 2] ^= 1;
    file.set("value", Value::data(box));
    ASSERT_TRUE(core::writeFileAtomic(path, core::plist::toXml(file).value()).ok());
    EXPECT_TRUE(cache->LoadForumCookieAccount(kURL, "alice").isNull());

    // A run whose keychain lost the key (one kept in memory only): nothing opens.
    ASSERT_TRUE(core::writeFileAtomic(path, sealed).ok());
    // A new memory backend starts without any key, just as a real one would after the program has
    // ended.
    keychain::Keychain nextRun{keychain::makeMemoryBackend()};
    keys = &nextRun;
    restart();
    EXPECT_TRUE(cache->LoadForumCookieAccount(kURL, "alice").isNull());
    // The store was started with the keychain that is local to this test. Locals end before the
    // fixture's members do, so the store has to go first.
    cache.reset();
}

TEST_F(CacheManagerTest, WithoutTheKeychainSessionCookiesStayInMemoryForTheRun) {
    keychain::Keychain locked{std::make_unique<RefusingKeys>()};
    // A sealed list of an earlier run with the key: its file goes at the save.
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(sessionList(), kURL, "bob"));
    keys = &locked;
    restart();
    // Bob's file is still there, but it cannot be opened and this run has no copy in memory yet,
    // so the answer is nothing.
    EXPECT_TRUE(cache->LoadForumCookieAccount(kURL, "bob").isNull());
    // False here means "not kept on disk", not "lost": the loads that follow still get the list
    // from memory. A caller must not take this answer as a sign that the session is gone.
    EXPECT_FALSE(cache->SaveForumCookieForumURLAccount(sessionList(), kURL, "alice"));
    EXPECT_FALSE(cache->SaveForumCookieForumURLAccount(sessionList(), kURL, "bob"));
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), sessionList());
    EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "bob"), sessionList());
    EXPECT_FALSE(core::fileExists(recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:alice")));
    // The file of the earlier run is deleted although no new one can be written. Left in place, it
    // would bring back an outdated list once the keychain answers again.
    EXPECT_FALSE(core::fileExists(recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:bob")));
    EXPECT_EQ(everyStoredByte().find(kSessionSecret), std::string::npos);
    cache->ClearForumCookieAccount(kURL, "alice");
    // Clearing has to cover the memory copy as well, otherwise a log-off without a keychain would
    // leave the session usable until the program ends.
    EXPECT_TRUE(cache->LoadForumCookieAccount(kURL, "alice").isNull());
    restart();
    EXPECT_TRUE(cache->LoadForumCookieAccount(kURL, "bob").isNull());
    cache.reset();
}

// An earlier version kept the list as a property list in the clear: the first
// load takes it over (the reader stays logged in) and the clear file is gone.
TEST_F(CacheManagerTest, AListKeptInTheClearIsTakenOverAtItsFirstLoad) {
    struct Case {
        const char* name;
        bool keychainAnswers;
    } cases[] = {{"sealed in its place", true}, {"kept in memory without a keychain", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain::Keychain locked{std::make_unique<RefusingKeys>()};
        keys = c.keychainAnswers ? &runKeys : &locked;
        // A new store for each case: it must start with the chosen keychain and without a list in
        // memory, so that the first load really reads the planted file.
        restart();
        const std::string path = recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:alice");
        const Value envelope{{"owner", Value(kURL)}, {"key", Value("VTR_CACHE_FORUM_COOKIE:alice")},
                             {"value", sessionList()}};
        ASSERT_TRUE(core::createDirectories(ownerPath("Cookie", kURL)).ok());
        ASSERT_TRUE(core::writeFileAtomic(path, core::plist::toXml(envelope).value()).ok());
        // Shows that the search does find the secret while it lies there in the clear. Without
        // this check, the later "not found" could simply mean that the search looks in the wrong
        // place.
        ASSERT_NE(everyStoredByte().find(kSessionSecret), std::string::npos);

        EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), sessionList());
        EXPECT_EQ(everyStoredByte().find(kSessionSecret), std::string::npos);
        // With a keychain the same path now holds the sealed form, and without one there must be
        // no file at all. One flag serves as the expected value for both cases.
        EXPECT_EQ(core::fileExists(path), c.keychainAnswers);
        EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), sessionList());
        // A merge after the takeover keeps the new pair and the old ones.
        Value merged = sessionList();
        merged.push(Value{{"name", Value("theme")}, {"value", Value("dark")}});
        EXPECT_EQ(cache->SaveForumCookieForumURLAccount(merged, kURL, "alice"), c.keychainAnswers);
        EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), merged);
        restart();
        // Only what was sealed on disk survives the restart: all three pairs with the keychain,
        // and a null value without it.
        EXPECT_EQ(cache->LoadForumCookieAccount(kURL, "alice"), c.keychainAnswers ? merged : Value());
        cache->ClearCookie();
    }
    keys = &runKeys;
    restart();
}

// Folders are checked at both levels, the kind's folder and the owner's folder, since private
// files in an open folder would still show how many records exist. The comparison is exact, so
// both a missing and an extra permission bit fail.
TEST_F(CacheManagerTest, FilesAndFoldersArePrivate) {
    enter(kURL, Value("alice"));
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(Value::array({Value{{"name", Value("sid")}}}), kURL, "alice"));
    ASSERT_TRUE(cache->SaveForumUserInfoForumURLUserName(Value{{"u", Value(1)}}, forumAt(kURL), "bob").ok());
    EXPECT_EQ(modeOf(folderPath("Cookie")), 0700);
    EXPECT_EQ(modeOf(ownerPath("Cookie", kURL)), 0700);
    EXPECT_EQ(modeOf(recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:alice")), 0600);
    EXPECT_EQ(modeOf(ownerPath("Cache", kURL + "/alice")), 0700);
    EXPECT_EQ(modeOf(recordPath("Cache", kURL + "/alice", "VTR_CACHE_FORUM_USER:bob")), 0600);
    // A rewrite keeps the mode.
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(Value::array({Value{{"name", Value("s2")}}}), kURL, "alice"));
    // Worth its own check because a rewrite ends in a rename that puts a new file in place. The
    // new file does not inherit the old mode, so the store has to set it on each write.
    EXPECT_EQ(modeOf(recordPath("Cookie", kURL, "VTR_CACHE_FORUM_COOKIE:alice")), 0600);
}

// --------------------------------------------------------------- hash collisions

TEST_F(CacheManagerTest, RecordKeysWithTheSameHashNeverAnswerEachOther) {
    enter(kURL, Value("alice"));
    const auto& [a, b] = kCollidingUsers;
    // A guard for the test itself: if the hash changed and the two names stopped colliding, the
    // checks below would pass without testing anything.
    ASSERT_EQ(core::stringHash(kUserPrefix + a), core::stringHash(kUserPrefix + b));
    const Value userA{{"name", Value(a)}};
    const Value userB{{"name", Value(b)}};

    ASSERT_TRUE(cache->SaveForumUserInfoForumURLUserName(userA, forumAt(kURL), a).ok());
    EXPECT_TRUE(cache->LoadForumUserInfoUserName(forumAt(kURL), b).isNull());  // not A's profile
    ASSERT_TRUE(cache->SaveForumUserInfoForumURLUserName(userB, forumAt(kURL), b).ok());
    // They share one file: the later save replaced the earlier record.
    EXPECT_EQ(cache->LoadForumUserInfoUserName(forumAt(kURL), b), userB);
    // This is the price of a collision: the earlier record is lost and has to be fetched again. A
    // miss is acceptable in a cache, whereas another user's profile would be a wrong answer.
    EXPECT_TRUE(cache->LoadForumUserInfoUserName(forumAt(kURL), a).isNull());
    // Removing A (not in the file) leaves B.
    cache->RemoveForumUserInfoUserName(kURL, a);
    // Removal compares the key inside the file before deleting. Without that comparison, removing
    // A would delete B, because both lead to the same path.
    EXPECT_EQ(cache->LoadForumUserInfoUserName(forumAt(kURL), b), userB);
}

TEST_F(CacheManagerTest, OwnerKeysWithTheSameHashNeverAnswerEachOther) {
    const std::string ownerA = kOwnerPrefix + kCollidingOwners.first;
    const std::string ownerB = kOwnerPrefix + kCollidingOwners.second;
    ASSERT_EQ(core::stringHash(ownerA), core::stringHash(ownerB));
    // Equal hashes put both owners in one folder, and the common key "icon" then leads both to one
    // file. Only the owner text stored inside can tell them apart.
    ASSERT_EQ(ownerPath("Cache", ownerA), ownerPath("Cache", ownerB));
    ASSERT_TRUE(cache->SaveDataToFileFileNameDirNameForumURL("bytes of A", "icon", "Cache", ownerA));
    EXPECT_FALSE(cache->LoadDataFromFileDirNameForumURL("icon", "Cache", ownerB).has_value());
    EXPECT_EQ(cache->LoadDataFromFileDirNameForumURL("icon", "Cache", ownerA), "bytes of A");
}

// -------------------------------------------------------------- atomic rewrite

TEST_F(CacheManagerTest, AFailedRewriteLeavesThePreviousRecordReadable) {
    enter(kURL, Value("alice"));
    const Value v1 = Value::array({Value("page one, first fetch")});
    const Value v2 = Value::array({Value("page one, second fetch")});
    ASSERT_TRUE(cache->SaveTopicPageForumURLTopicIDPageNum(v1, forumAt(kURL), Value(1), Value(1)).ok());
    // The two faults stop a write at different points: one when the finished temporary file should
    // replace the record, the other while the temporary file is still incomplete. The old record
    // must survive both, which rules out writing into the record's own file.
    for (auto fault : {core::WriteFault::RenameFails, core::WriteFault::CrashAfterPartialWrite}) {
        core::setWriteFaultForTesting(fault);
        EXPECT_FALSE(cache->SaveTopicPageForumURLTopicIDPageNum(v2, forumAt(kURL), Value(1), Value(1)).ok());
        // The fault stays set for the whole process until it is reset. It is switched off right
        // after the save, so that later writes, including those of other tests, do not fail too.
        core::setWriteFaultForTesting(core::WriteFault::None);
        EXPECT_EQ(cache->LoadTopicPageTopicIDPageNum(forumAt(kURL), Value(1), Value(1)), v1);
    }
    // Same for the one-key update of the forum information.
    ASSERT_TRUE(cache->SaveForumInfoKeyKeyForumURLForumID(Value(1), "n", forumAt(kURL), {}).ok());
    core::setWriteFaultForTesting(core::WriteFault::RenameFails);
    // This save reads the shared record, changes one key and writes the whole record again, so a
    // failed write could damage the other keys as well. The save must report the failure and the
    // old value 1 must stay.
    EXPECT_FALSE(cache->SaveForumInfoKeyKeyForumURLForumID(Value(2), "n", forumAt(kURL), {}).ok());
    core::setWriteFaultForTesting(core::WriteFault::None);
    EXPECT_EQ(cache->LoadForumInfoKeyKeyForumID(kURL, "n", {}).integerValue(), 1);
    // And a later good write replaces it.
    ASSERT_TRUE(cache->SaveTopicPageForumURLTopicIDPageNum(v2, forumAt(kURL), Value(1), Value(1)).ok());
    EXPECT_EQ(cache->LoadTopicPageTopicIDPageNum(forumAt(kURL), Value(1), Value(1)), v2);
}

// Temporary files of writes that a crash cut short are removed by the next
// run's first write into their folder; other files stay.
TEST_F(CacheManagerTest, TemporaryFilesOfCrashedWritesGoWithTheNextRunsFirstWrite) {
    // Two owners share the LongCache folder kind, which shows that the cleaning goes by single
    // owner folder and not by the whole kind.
    const Value record{{"n", 1}};
    const std::string a = ownerPath(kZBCacheFolderLong, "owner a");
    const std::string b = ownerPath(kZBCacheFolderLong, "owner b");
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(record, "r", kZBCacheFolderLong, "owner a"));
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(record, "r", kZBCacheFolderLong, "owner b"));
    core::setWriteFaultForTesting(core::WriteFault::CrashAfterPartialWrite);
    // "r" already has a record while "s" and "t" do not, so the failed writes cover both a rewrite
    // and a first save. Each of the three leaves one temporary file per owner.
    for (const char* key : {"r", "s", "t"}) {
        EXPECT_FALSE(cache->SaveDictToFileFileNameDirNameForumURL(record, key, kZBCacheFolderLong, "owner a"));
        EXPECT_FALSE(cache->SaveDictToFileFileNameDirNameForumURL(record, key, kZBCacheFolderLong, "owner b"));
    }
    core::setWriteFaultForTesting(core::WriteFault::None);
    ASSERT_EQ(core::listDirectory(a).valueOr({}).size(), 4u);  // the record and three temporary files
    // Names that only look alike are not the store's temporary files.
    ASSERT_TRUE(core::writeFileAtomic(a + "/keep.tmp-abcdef", "x").ok());
    // Two near misses for the cleaning: the first name lacks the leading dot, and the second has
    // it but is a folder, not a file.
    ASSERT_TRUE(core::createDirectories(a + "/.dir.tmp-abcdef").ok());

    restart();
    // The 4 entries from before plus the two look-alikes. Starting the store removes nothing by
    // itself; the cleaning waits for a write.
    EXPECT_EQ(core::listDirectory(a).valueOr({}).size(), 6u);  // nothing written yet
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(record, "u", kZBCacheFolderLong, "owner a"));
    const std::vector<std::string> left = core::listDirectory(a).valueOr({});
    // Record files are named by the signed hash of their key and have no extension. Of the 6
    // entries the three temporary files go and "u" is added, which leaves 4.
    const std::vector<std::string> expected = {".dir.tmp-abcdef", core::stringHashSigned("r"),
                                               core::stringHashSigned("u"), "keep.tmp-abcdef"};
    std::vector<std::string> sorted = expected;
    // Sorted at run time because the hashes are numbers in text form, possibly with a minus sign,
    // so their place among the other names is not obvious from the source.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(left, sorted);
    EXPECT_EQ(cache->LoadDictFromFileDirNameForumURL("r", kZBCacheFolderLong, "owner a"), record);
    // The other owner's folder is cleaned by its own first write.
    EXPECT_EQ(core::listDirectory(b).valueOr({}).size(), 4u);
    ASSERT_TRUE(cache->SaveDictToFileFileNameDirNameForumURL(record, "r", kZBCacheFolderLong, "owner b"));
    // The rewrite of "r" cleans up its own folder, so the 4 entries shrink to the single record.
    EXPECT_EQ(core::listDirectory(b).valueOr({}), std::vector<std::string>{core::stringHashSigned("r")});
}

// ------------------------------------------------------------- animated avatars

TEST_F(CacheManagerTest, AnimatedAvatarOfFourFramesIsFiveEntries) {
    enter(kURL, Value("alice"));
    std::vector<gfx::Image> frames{frameOf(10), frameOf(60), frameOf(110), frameOf(160)};
    auto anim = gfx::Image::animation(frames, {0.1, 0.1, 0.1, 0.1});
    ASSERT_TRUE(anim.ok());
    ASSERT_TRUE(cache->SaveUserGifIconGifURLForumURL(*anim, "http://img/av.gif", kURL));
    Value file = readPlist(recordPath("TempImage", kURL + "/alice", "VTR_CACHE_FORUM:" + kURL + "_GIFICON:http://img/av.gif"));
    const Value& entries = file["value"];
    // Four numbered frames plus one "duration" entry. Anything that counts the frames in the file
    // has to leave that entry out.
    EXPECT_EQ(entries.size(), 5u);
    // The stored duration is the total over the frames, 4 × 0.1 = 0.4, and not the time of one
    // frame. The tolerance is needed because 0.1 has no exact binary form.
    EXPECT_NEAR(entries["duration"].doubleValue(), 0.4, 1e-6);
    auto icon = cache->LoadUserGifIconForumURL("http://img/av.gif", kURL);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->frames.size(), 4u);
    EXPECT_NEAR(icon->duration, 0.4, 1e-6);
    // Each frame has its own red value, 10, 60, 110 or 160, so one pixel is enough to show that
    // the frames come back in the order in which they were saved.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(icon->frames[i].pixel(0, 0).r, frames[i].pixel(0, 0).r) << i;
}

// The middle of the three images is empty. Numbers are given out only to frames that were stored,
// so shade 10 becomes "0" and shade 200 becomes "1", not "2". A reader that counts up from "0"
// would stop at a gap and lose the last frame.
TEST_F(CacheManagerTest, AnimatedAvatarSkipsFramesWithoutPNGWithoutUsingANumber) {
    std::vector<gfx::Image> frames{frameOf(10), gfx::Image(), frameOf(200)};
    ASSERT_TRUE(cache->SaveUserGifIconImagesGifURLForumURLWithDuration(frames, "g", kURL, 1.25f));
    Value entries = readPlist(recordPath("TempImage", kURL + "/", "VTR_CACHE_FORUM:" + kURL + "_GIFICON:g"))["value"];
    EXPECT_EQ(entries.keys(), (std::vector<std::string>{"0", "1", "duration"}));
    auto icon = cache->LoadUserGifIconForumURL("g", kURL);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->frames.size(), 2u);
    EXPECT_EQ(icon->frames[1].pixel(0, 0).r, frameOf(200).pixel(0, 0).r);
    EXPECT_FALSE(cache->LoadUserGifIconForumURL("other", kURL).has_value());
}

// -------------------------------------------------------------------- drafts

TEST_F(CacheManagerTest, DraftsRaiseAndLowerTheDraftFlagAndStay) {
    const Value d1{{"body", Value("hello")}, {"receiver", Value::array({Value("bob")})}, {"posttitle", Value("t")}};
    const Value d2{{"body", Value("second")}};
    cache->SaveDraftForumURL(d1, kURL);
    EXPECT_TRUE(settings->boolForKey(kZBHasDraftKey));
    EXPECT_EQ(cache->loadDraft(kURL), d1);
    EXPECT_FALSE(settings->boolForKey(kZBHasDraftKey));
    EXPECT_EQ(cache->loadDraft(kURL), d1);  // the file stays
    EXPECT_FALSE(settings->boolForKey(kZBHasDraftKey));
    cache->SaveDraftForumURL(d2, kURL);  // one draft per forum
    EXPECT_EQ(cache->loadDraft(kURL), d2);
    EXPECT_TRUE(cache->loadDraft(kOtherURL).isNull());
}

// ---------------------------------------------------------------- lifetimes

TEST_F(CacheManagerTest, RecordsDoNotExpireWithAgeOnlyWithTheirEvents) {
    enter(kURL, Value("alice"));
    const auto all = families(kURL, "alice");
    for (const auto& f : all) ASSERT_TRUE(f.save(*cache)) << f.name;
    // Ten years old: still there. Records go with clearing events, never by age.
    const double tenYearsAgo = 1.0e9;
    for (const auto& f : all)
        ASSERT_TRUE(core::setModificationDate(recordPath(f.folder, f.owner, f.recordKey), tenYearsAgo).ok()) << f.name;
    for (const auto& f : all) EXPECT_TRUE(f.loadsBack(*cache)) << f.name;
}

TEST_F(CacheManagerTest, FirstActivationOfARunDropsShortLivedRecordsAndKeepsTheRest) {
    enter(kURL, Value("alice"));
    for (const auto& f : families(kURL, "alice")) ASSERT_TRUE(f.save(*cache)) << f.name;
    restart();
    // What the shell does at the first activation of a run (no crash before).
    cache->ClearCache();
    cache->ClearForumConnections();
    // ClearForumConnections has just dropped the current account. Without entering again, the
    // long-lived lists and the gif would be looked up under the guest owner and seem to be
    // deleted.
    enter(kURL, Value("alice"));
    std::set<std::string> kept;
    for (const auto& f : families(kURL, "alice"))
        if (f.loadsBack(*cache)) kept.insert(f.name);
    // These are the kinds whose folder is Cookie, LongCache or TempImage. The ten that are missing
    // are the ones stored in Cache, so a kind's folder alone decides whether it outlives the first
    // activation.
    EXPECT_EQ(kept, (std::set<std::string>{"cookie", "long dict", "long array", "draft", "gif"}));
}

// ---------------------------------------------------------------- clearing

TEST_F(CacheManagerTest, EachClearingOperationRemovesExactlyItsFamilies) {
    // Grouped by folder: these ten kinds lie in Cache and the three in the next set in LongCache.
    // A new kind in families() must be added to the right set, or the comparison at the end will
    // fail.
    const std::set<std::string> shortA = {"info", "message", "dict", "array", "user", "topic",
                                          "page", "cells", "icon", "image"};
    const std::set<std::string> longA = {"long dict", "long array", "draft"};
    auto unite = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // Families beyond those of forum A for alice: bob's records of A, forum B's,
    // and the in-memory tables.
    struct Case {
        const char* name;
        std::function<void(ZBCacheManager&)> clear;
        // Lists what must be gone after the operation. All other names must still be present, so
        // an operation that clears too much fails just like one that clears too little.
        std::set<std::string> removed;
    } cases[] = {
        {"ClearCache", [](ZBCacheManager& c) { c.ClearCache(); },
         unite(shortA, {"A bob page", "B page"})},
        {"ClearLongTermCache", [](ZBCacheManager& c) { c.ClearLongTermCache(); }, longA},
        {"ClearCookie", [](ZBCacheManager& c) { c.ClearCookie(); }, {"cookie", "A bob cookie", "B cookie"}},
        {"ClearForumCache", [](ZBCacheManager& c) { c.ClearForumCache(kURL); }, shortA},
        {"ClearForumCacheFiles", [](ZBCacheManager& c) { c.ClearForumCacheFiles(kURL + "/bob"); }, {"A bob page"}},
        {"ClearForumCookie", [](ZBCacheManager& c) { c.ClearForumCookieAccount(kURL, "alice"); }, {"cookie"}},
        {"ClearForumConnections", [](ZBCacheManager& c) { c.ClearForumConnections(); }, {"A config", "B config"}},
        {"ClearForumConnection", [](ZBCacheManager& c) { c.ClearForumConnection(kURL); }, {"A config"}},
    };
    const Value page = Value::array({Value("p")});
    const Value jar = Value::array({Value{{"name", Value("n")}, {"value", Value("v")}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache->ClearCache();
        cache->ClearLongTermCache();
        cache->ClearCookie();
        cache->ClearForumConnections();
        // None of the clearing operations in the table removes the gif kind, so its folder has to
        // be deleted by hand to give each case an empty start.
        ASSERT_TRUE(core::removeTree(folderPath("TempImage")).ok());

        // Fill every family.
        enter(kURL, Value("bob"));
        ASSERT_TRUE(cache->SaveTopicPageForumURLTopicIDPageNum(page, forumAt(kURL), Value(1), Value(1)).ok());
        ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(jar, kURL, "bob"));
        enter(kURL, Value("alice"));
        const auto fams = families(kURL, "alice");
        for (const auto& f : fams) ASSERT_TRUE(f.save(*cache)) << f.name;
        enter(kOtherURL, Value("carol"));
        ASSERT_TRUE(cache->SaveTopicPageForumURLTopicIDPageNum(page, forumAt(kOtherURL), Value(1), Value(1)).ok());
        ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(jar, kOtherURL, "carol"));
        ASSERT_TRUE(cache->SaveAccountConfigForumURLAccount(Value{{"account_canPM", Value("1")}}, kURL, Value("alice")));
        ASSERT_TRUE(cache->SaveImageInfoImageURL(Value{{"OriginalWidth", Value(10)}}, "http://img/x.png"));

        c.clear(*cache);

        // In-memory tables first (the files' owners depend on them).
        std::set<std::string> present;
        // Read before the enter() calls below, because entering a forum creates its configuration
        // again and would hide that it had been cleared.
        if (!cache->LoadForumConfig(kURL).isNull()) present.insert("A config");
        if (!cache->LoadForumConfig(kOtherURL).isNull()) present.insert("B config");
        if (!cache->LoadAccountConfigAccount(kURL, Value("alice")).isNull()) present.insert("account config");
        if (!cache->LoadImageInfo("http://img/x.png").isNull()) present.insert("image info");
        enter(kURL, Value("alice"));
        enter(kOtherURL, Value("carol"));
        for (const auto& f : fams)
            if (f.loadsBack(*cache)) present.insert(f.name);
        if (cache->LoadTopicPageTopicIDPageNum(forumAt(kOtherURL), Value(1), Value(1)) == page)
            present.insert("B page");
        if (cache->LoadForumCookieAccount(kOtherURL, "carol") == jar) present.insert("B cookie");
        if (cache->LoadForumCookieAccount(kURL, "bob") == jar) present.insert("A bob cookie");
        // Done last because it makes bob the current account of forum A, after which alice's
        // records can no longer be found through the url.
        enter(kURL, Value("bob"));
        if (cache->LoadTopicPageTopicIDPageNum(forumAt(kURL), Value(1), Value(1)) == page) present.insert("A bob page");

        std::set<std::string> all = {"A config", "B config", "account config", "image info", "B page",
                                     "B cookie", "A bob cookie", "A bob page"};
        for (const auto& f : fams) all.insert(f.name);
        std::set<std::string> expected;
        for (const auto& name : all)
            if (!c.removed.count(name)) expected.insert(name);
        // For example, after ClearForumCookie for alice only "cookie" is missing, while "A bob
        // cookie" and "B cookie" must be there. On failure the two printed sets show which family
        // was touched wrongly.
        EXPECT_EQ(present, expected);
    }
}

// Clearing must use the same owner rule as saving. A forum entry without an account could easily
// be skipped as "nobody logged in", which would leave the guest's records behind after log-off.
TEST_F(CacheManagerTest, ClearForumCacheOfAConfigurationWithoutAccountRemovesTheGuestsFolder) {
    cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
    ASSERT_TRUE(cache->SaveForumUserInfoForumURLUserName(Value{{"u", Value(1)}}, forumAt(kURL), "bob").ok());
    ASSERT_TRUE(core::isDirectory(ownerPath("Cache", kURL + "/")));
    cache->ClearForumCache(kURL);
    EXPECT_FALSE(core::fileExists(ownerPath("Cache", kURL + "/")));
    EXPECT_FALSE(cache->LoadForumConfig(kURL).isNull());  // the configuration stays
}

// Each operation runs before anything was saved. They must neither fail on a missing folder nor
// create one, as the last check shows for Cache.
TEST_F(CacheManagerTest, ClearingAMissingFolderIsHarmless) {
    cache->ClearCache();
    cache->ClearLongTermCache();
    cache->ClearCookie();
    cache->ClearForumCache(kURL);
    cache->ClearForumCacheFiles("nobody");
    EXPECT_FALSE(core::fileExists(folderPath("Cache")));
}

// --------------------------------------------------------------- concurrency

TEST_F(CacheManagerTest, ConcurrentWritersLoseNothing) {
    enter(kURL, Value("alice"));
    constexpr int kThreads = 6;
    constexpr int kEach = 12;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                // Made from thread number and round, such as "3-11", so no two writes share a key.
                // A missing entry can therefore only be a lost update and not a later write over
                // the same key.
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                cache->SaveForumArrayForumURLKeyForumID(Value::array({Value(id)}), forumAt(kURL), "list" + id, {}).ok();
                // Different keys of one shared record.
                cache->SaveForumInfoKeyKeyForumURLForumID(Value(id), "key" + id, forumAt(kURL), {}).ok();
                // Different keys of one forum entry and one account entry.
                cache->SaveForumConfigStringKeyForumURL(Value(id), "plugin_" + id, kURL);
                cache->SaveAccountConfigStringKeyForumURL(Value(id), "account_" + id, kURL);
                cache->SaveImageInfoImageURL(Value{{"n", Value(id)}}, "http://img/" + id);
                // Readers meanwhile.
                (void)cache->LoadForumInfoForumID(forumAt(kURL), {});
                (void)cache->LoadForumConfigStringForumURL(kZBCurrentAccountKey, kURL);
            }
        });
    }
    for (auto& th : threads) th.join();

    Value info = cache->LoadForumInfoForumID(forumAt(kURL), {});
    // The sharpest check here: all 72 keys go into one file, and each save reads that record, adds
    // a key and writes it back. If two threads overlapped in those steps, one key would vanish and
    // the size would fall below 72.
    EXPECT_EQ(info.size(), size_t(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            std::string id = std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(cache->LoadForumArrayKeyForumID(kURL, "list" + id, {})[0].str(), id);
            EXPECT_EQ(info["key" + id].str(), id);
            EXPECT_EQ(cache->LoadForumConfigStringForumURL("plugin_" + id, kURL).str(), id);
            EXPECT_EQ(cache->LoadAccountConfigStringForumURL("account_" + id, kURL).str(), id);
            EXPECT_EQ(cache->LoadImageInfo("http://img/" + id)["n"].str(), id);
        }
    }
}

TEST_F(CacheManagerTest, ClearingWhileOthersWriteAndReadDoesNotCrash) {
    enter(kURL, Value("alice"));
    // Ends the endless loops of the writers. It is atomic because the main thread sets it while
    // the others read it.
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                // Repeating after seven rounds keeps the threads on a few files, so saves, loads
                // and the clearings of the main thread keep meeting on the same paths.
                std::string id = std::to_string(t) + "-" + std::to_string(i % 7);
                cache
                    ->SaveTopicPageForumURLTopicIDPageNum(Value::array({Value(id)}), forumAt(kURL), Value(t),
                                                          Value(i % 7))
                    .ok();
                Value page = cache->LoadTopicPageTopicIDPageNum(forumAt(kURL), Value(t), Value(i % 7));
                // A read answers the record or nothing, never something else.
                if (!page.isNull()) {
                    // rfind() with start 0 tests for a prefix. Topic t is written by thread t
                    // alone, so a page that starts with another number would mean that a load
                    // returned a foreign record. The owner may change during the loop, as the main
                    // thread drops and restores the account, but this rule holds for either owner.
                    EXPECT_EQ(page[0].str().rfind(std::to_string(t) + "-", 0), 0u);
                }
                cache->SaveForumCookieForumURLAccount(Value::array({Value(id)}), kURL, "alice");
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        cache->ClearForumCache(kURL);
        cache->ClearCache();
        cache->ClearCookie();
        cache->ClearForumConnections();
        // Restores the account that the line above dropped. The last round ends with alice
        // entered, so the final save and load after the loop use one and the same owner.
        enter(kURL, Value("alice"));
    }
    // Must come before the joins, since the writers run until they see it and a join would
    // otherwise wait forever.
    stop = true;
    for (auto& th : threads) th.join();
    // After the dust settles a write is read back.
    ASSERT_TRUE(
        cache->SaveTopicPageForumURLTopicIDPageNum(Value::array({Value("last")}), forumAt(kURL), Value(1), Value(1))
            .ok());
    EXPECT_EQ(cache->LoadTopicPageTopicIDPageNum(forumAt(kURL), Value(1), Value(1))[0].str(), "last");
}

// -------------------------------------------------------------- single instance

TEST(CacheManagerInstance, OnlyOneInstanceLivesAtATime) {
    auto first = ZBCacheManager::create();
    ASSERT_TRUE(first.ok());
    auto second = ZBCacheManager::create();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "Attempted to allocate a second instance of a singleton.");
    first = core::Error("test", 0);  // destroys the first instance
    auto third = ZBCacheManager::create();
    // Destroying the instance frees the place, so the limit is one store at a time and not one per
    // process. restart() depends on this rule.
    EXPECT_TRUE(third.ok());
}

TEST(CacheManagerInstanceDeathTest, SharedInstanceIsTheOneInstance) {
    // In this style the child process runs the test program anew and does not go on from a fork of
    // the current one, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child process because the shared instance, once made, would keep the single place
    // taken in this process. The outcome travels in the exit code: 0 only if both calls gave the
    // same object and create() was refused.
    EXPECT_EXIT(
        {
            ZBCacheManager& a = ZBCacheManager::sharedInstance();
            ZBCacheManager& b = ZBCacheManager::sharedInstance();
            bool refused = !ZBCacheManager::create().ok();
            std::_Exit(&a == &b && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The reverse order: an instance from create() is held when the shared one is asked for.
    // create() can answer with an error, but sharedInstance() returns a reference and has none to
    // give, so it ends the process with the same message.
    EXPECT_DEATH(
        {
            auto held = ZBCacheManager::create();
            (void)ZBCacheManager::sharedInstance();
        },
        "Attempted to allocate a second instance of a singleton.");
}
