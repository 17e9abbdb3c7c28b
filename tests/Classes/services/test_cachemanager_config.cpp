// The cache store's in-memory tables: forum configuration, account rights,
// the forum's user names and image information.
#include "test_cachemanager_fixture.h"

namespace {

using core::Value;

}  // namespace

// ----------------------------------------------------------- forum configuration

TEST_F(CacheManagerTest, ForumConfigReadsHaveTheirDefaults) {
    // Only kURL gets an entry, and only with this key. That separates the two kinds of miss below:
    // a forum without an entry, and a known forum without the key.
    cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
    struct Case {
        const char* name;
        std::string key;
        std::string url;
        Value string, array, value, dict;
    } cases[] = {
        // A missing forum reads as the empty text (or its kind's empty form).
        {"no entry", "plugin_isOpen", kOtherURL, Value(""), Value::array(), Value(0), Value()},
        {"empty key", "", kURL, Value(""), Value::array(), Value(0), Value()},
        {"empty url", "plugin_isOpen", "", Value(""), Value::array(), Value(0), Value()},
        // A missing key of a known forum reads as nothing.
        {"entry without key", "plugin_canLike", kURL, Value(), Value(), Value(), Value()},
        {"stored key", "plugin_isOpen", kURL, Value("1"), Value("1"), Value("1"), Value("1")},
    };
    // All four readers are asked for the same key. The stored text "1" comes back as text even
    // from the array, number and dictionary readers, so a reader picks the default for a miss but
    // does not convert or reject what is stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value s = cache->LoadForumConfigStringForumURL(c.key, c.url);
        // The kind is compared apart from the value, so a null answered in place of an empty text
        // is reported as a wrong kind.
        EXPECT_EQ(s.type(), c.string.type());
        EXPECT_EQ(s, c.string);
        EXPECT_EQ(cache->LoadForumConfigArrayForumURL(c.key, c.url).type(), c.array.type());
        Value v = cache->LoadForumConfigValueForumURL(c.key, c.url);
        EXPECT_EQ(v.type(), c.value.type());
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(cache->LoadForumConfigDictForumURL(c.key, c.url).type(), c.dict.type());
    }
}

// Each typed save is paired with the reader of the same form, and all the values share the one
// entry of kURL.
TEST_F(CacheManagerTest, ForumConfigKeysKeepTheirKinds) {
    // get_config values are stored unchanged: Booleans, numbers and texts.
    EXPECT_TRUE(cache->SaveForumConfigStringKeyForumURL(Value(true), "plugin_canLike", kURL));
    EXPECT_TRUE(cache->SaveForumConfigValueKeyForumURL(Value(3), "plugin_APILevelKey", kURL));
    // An empty text is a value and is accepted, unlike the null refused in the next test. A
    // current account of "" therefore differs from having no current account.
    EXPECT_TRUE(cache->SaveForumConfigStringKeyForumURL(Value(""), kZBCurrentAccountKey, kURL));
    EXPECT_TRUE(cache->SaveForumConfigArrayKeyForumURL(Value::array({Value("a")}), "list", kURL));
    EXPECT_TRUE(cache->SaveForumConfigDictKeyForumURL(Value{{"bob", Value("Bob B.")}}, kZBUsersDictKey, kURL));
    EXPECT_TRUE(cache->LoadForumConfigStringForumURL("plugin_canLike", kURL).boolValue());
    EXPECT_EQ(cache->LoadForumConfigValueForumURL("plugin_APILevelKey", kURL).integerValue(), 3);
    Value empty = cache->LoadForumConfigStringForumURL(kZBCurrentAccountKey, kURL);
    EXPECT_TRUE(empty.isString() && empty.str().empty());
    EXPECT_EQ(cache->LoadForumConfigArrayForumURL("list", kURL).size(), 1u);
    EXPECT_EQ(cache->LoadForumConfigDictForumURL(kZBUsersDictKey, kURL)["bob"].str(), "Bob B.");
}

// A save is refused for a null value, an empty key or an empty forum address. The array and
// dictionary forms also refuse a value of another kind: a text is no list, and an empty array is
// no dictionary.
TEST_F(CacheManagerTest, ForumConfigSetRulesRefuseMissingInput) {
    EXPECT_FALSE(cache->SaveForumConfigStringKeyForumURL(Value(), "k", kURL));
    EXPECT_FALSE(cache->SaveForumConfigStringKeyForumURL(Value("v"), "", kURL));
    EXPECT_FALSE(cache->SaveForumConfigStringKeyForumURL(Value("v"), "k", ""));
    EXPECT_FALSE(cache->SaveForumConfigValueKeyForumURL(Value(), "k", kURL));
    EXPECT_FALSE(cache->SaveForumConfigArrayKeyForumURL(Value("not a list"), "k", kURL));
    EXPECT_FALSE(cache->SaveForumConfigDictKeyForumURL(Value::array(), "k", kURL));
    EXPECT_FALSE(cache->SaveForumConfigForumURL(Value(), kURL));
    EXPECT_FALSE(cache->SaveForumConfigForumURL(Value::dict(), ""));
    // A refused save must not leave an empty entry behind. The mere presence of an entry changes
    // what a missing key reads as, from the empty text to null.
    EXPECT_TRUE(cache->LoadForumConfig(kURL).isNull());  // nothing was made
}

// Saving a whole configuration drops the keys stored before it, so "stale" has to be gone
// afterwards. It is not a merge.
TEST_F(CacheManagerTest, WholeForumConfigIsReplacedAndAnsweredAsACopy) {
    ASSERT_TRUE(cache->SaveForumConfigStringKeyForumURL(Value("old"), "stale", kURL));
    ASSERT_TRUE(cache->SaveForumConfigForumURL(Value{{"plugin_isOpen", Value("1")}}, kURL));
    Value entry = cache->LoadForumConfig(kURL);
    // The saved dictionary held only plugin_isOpen, so the store itself adds the forum's address
    // to the entry.
    EXPECT_EQ(entry[kZBForumURLKey].str(), kURL);
    EXPECT_EQ(entry["plugin_isOpen"].str(), "1");
    EXPECT_FALSE(entry.has("stale"));
    entry.set("plugin_isOpen", Value("0"));  // changing the answer leaves the table alone
    EXPECT_EQ(cache->LoadForumConfigStringForumURL("plugin_isOpen", kURL).str(), "1");
    EXPECT_TRUE(cache->LoadForumConfig("").isNull());
}

// Two forums are filled so that clearing one can be told from clearing all.
TEST_F(CacheManagerTest, ClearingForumConfigurations) {
    cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
    cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kOtherURL);
    cache->ClearForumConnection(kURL);
    EXPECT_TRUE(cache->LoadForumConfig(kURL).isNull());
    EXPECT_FALSE(cache->LoadForumConfig(kOtherURL).isNull());
    // kURL is filled again because it was just cleared. Without this, clearing all would be tested
    // on kOtherURL alone.
    cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
    cache->ClearForumConnections();
    EXPECT_TRUE(cache->LoadForumConfig(kURL).isNull());
    EXPECT_TRUE(cache->LoadForumConfig(kOtherURL).isNull());
    // The next entry sees no plugin_isOpen and asks the forum again.
    EXPECT_EQ(cache->LoadForumConfigStringForumURL("plugin_isOpen", kURL).str(), "");
}

// One record goes into each of the three tables, forum configuration, account rights and image
// information, and after the restart each lookup answers null.
TEST_F(CacheManagerTest, TablesDoNotSurviveARestart) {
    cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
    cache->SaveAccountConfigForumURLAccount(Value{{"account_canPM", Value("1")}}, kURL, Value("alice"));
    cache->SaveImageInfoImageURL(Value{{"OriginalWidth", Value(1)}}, "http://img/1.png");
    restart();
    EXPECT_TRUE(cache->LoadForumConfig(kURL).isNull());
    EXPECT_TRUE(cache->LoadAccountConfigAccount(kURL, Value("alice")).isNull());
    EXPECT_TRUE(cache->LoadImageInfo("http://img/1.png").isNull());
}

// ------------------------------------------------------------ forum user names

TEST_F(CacheManagerTest, ForumUserNamesLiveInMemoryAndInTheirFile) {
    // An unknown user name reads as null even when the forum has no entry, where the plain text
    // reader would answer the empty text.
    EXPECT_TRUE(cache->LoadForumConfigStringUserForumURL("bob", kURL).isNull());
    EXPECT_FALSE(cache->SaveForumConfigStringUserKeyForumURL(Value(), "bob", kURL));
    EXPECT_FALSE(cache->SaveForumConfigStringUserKeyForumURL(Value("Bob"), "", kURL));
    ASSERT_TRUE(cache->SaveForumConfigStringUserKeyForumURL(Value("Bob B."), "bob", kURL));
    ASSERT_TRUE(cache->SaveForumConfigStringUserKeyForumURL(Value("Carol C."), "carol", kURL));
    EXPECT_EQ(cache->LoadForumConfigStringUserForumURL("bob", kURL).str(), "Bob B.");

    // Reading a missing file leaves the in-memory names alone.
    EXPECT_TRUE(cache->LoadForumConfigDictUsers(kURL).isNull());
    // Carol has not been written to a file yet, so a failed read that replaced the names with
    // nothing would lose her.
    EXPECT_EQ(cache->LoadForumConfigStringUserForumURL("carol", kURL).str(), "Carol C.");

    // Names reach the file only through this call. The clearing below then empties the memory, so
    // what is read afterwards must come from the file.
    ASSERT_TRUE(cache->SaveForumConfigDictUsers(kURL));
    EXPECT_TRUE(core::fileExists(recordPath("Cache", kURL + "/forum_usersDict", "forum_usersDict")));
    cache->ClearForumConnections();
    // Loading does two things: it answers the names, here bob and carol, and puts them back in
    // memory, which the single lookup after it relies on.
    Value users = cache->LoadForumConfigDictUsers(kURL);
    EXPECT_EQ(users.size(), 2u);
    EXPECT_EQ(cache->LoadForumConfigStringUserForumURL("bob", kURL).str(), "Bob B.");
}

// The two names saved first show what a page does to existing ones: bob is in the page and
// changes, while dan is not and must stay.
TEST_F(CacheManagerTest, APageOfUserNamesIsStoredAsOneByOne) {
    ASSERT_TRUE(cache->SaveForumConfigStringUserKeyForumURL(Value("Bob"), "bob", kURL));
    ASSERT_TRUE(cache->SaveForumConfigStringUserKeyForumURL(Value("Dan D."), "dan", kURL));
    const std::vector<std::pair<std::string, Value>> page = {
        {"carol", Value("Carol C.")},  // a new name
        {"bob", Value("Bob B.")},      // a changed shown name
        {"erin", Value()},             // no shown name: left out
        {"", Value("Nobody")},         // no login name: left out
        {"frank", Value("")},          // an empty shown name is kept, as one by one
    };
    // Of the five pairs, erin has a null shown name and one pair has no login name, which leaves
    // carol, bob and frank. Bob counts although he only replaces a name.
    EXPECT_EQ(cache->SaveForumConfigStringsUsersForumURL(page, kURL), 3u);
    struct Case {
        const char* login;
        Value shown;
    } cases[] = {
        {"carol", Value("Carol C.")}, {"bob", Value("Bob B.")}, {"dan", Value("Dan D.")},
        {"erin", Value()},            {"frank", Value("")},
    };
    // Erin must read as null and frank as the empty text, so a skipped name stays distinct from
    // one stored empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        EXPECT_EQ(cache->LoadForumConfigStringUserForumURL(c.login, kURL), c.shown);
    }
    // Bob and dan were there, and the page adds carol and frank, which makes 4; bob is
    // overwritten, not added twice. The names are an ordinary dictionary inside the forum's
    // configuration entry, so the general reader finds them too.
    EXPECT_EQ(cache->LoadForumConfigDictForumURL("forum_usersDict", kURL).size(), 4u);

    // Nothing to store, or no forum: the table is not touched.
    EXPECT_EQ(cache->SaveForumConfigStringsUsersForumURL({{"gina", Value()}}, kOtherURL), 0u);
    // A page with nothing to store must not make an entry for the forum, for the same reason as a
    // refused single save.
    EXPECT_TRUE(cache->LoadForumConfig(kOtherURL).isNull());
    EXPECT_EQ(cache->SaveForumConfigStringsUsersForumURL(page, ""), 0u);
}

// ----------------------------------------------------------- account rights

TEST_F(CacheManagerTest, AccountConfigWithoutAccountIsGuest) {
    // A null account is filed under the name "guest", so saving or loading with null and with the
    // text "guest" reach the same record.
    ASSERT_TRUE(cache->SaveAccountConfigForumURLAccount(Value{{"account_canPM", Value("0")}}, kURL, Value()));
    Value guest = cache->LoadAccountConfigAccount(kURL, Value());
    EXPECT_EQ(guest[kZBAccountKey].str(), "guest");
    EXPECT_EQ(guest[kZBForumURLKey].str(), kURL);
    EXPECT_EQ(cache->LoadAccountConfigAccount(kURL, Value("guest")), guest);
    EXPECT_TRUE(cache->LoadAccountConfigAccount(kURL, Value("alice")).isNull());
    // The guest record belongs to one forum: guest rights saved for kURL do not answer for
    // kOtherURL.
    EXPECT_TRUE(cache->LoadAccountConfigAccount(kOtherURL, Value()).isNull());
    EXPECT_FALSE(cache->SaveAccountConfigForumURLAccount(Value(), kURL, Value("a")));
    EXPECT_FALSE(cache->SaveAccountConfigForumURLAccount(Value::dict(), "", Value("a")));
}

// The second save carries no account_userID, and the key must be gone afterwards. Rights are
// replaced whole, so nothing from an earlier login lingers.
TEST_F(CacheManagerTest, LaterLoginReplacesAnAccountsRights) {
    cache->SaveAccountConfigForumURLAccount(Value{{"account_canPM", Value("1")}, {"account_userID", Value("7")}},
                                            kURL, Value("alice"));
    cache->SaveAccountConfigForumURLAccount(Value{{"account_canPM", Value("0")}}, kURL, Value("alice"));
    Value rights = cache->LoadAccountConfigAccount(kURL, Value("alice"));
    EXPECT_EQ(rights["account_canPM"].str(), "0");
    EXPECT_FALSE(rights.has("account_userID"));
    // Other forums' entries of the same name stay apart.
    cache->SaveAccountConfigForumURLAccount(Value{{"account_canPM", Value("1")}}, kOtherURL, Value("alice"));
    // Both forums now have an alice, with "0" here and "1" at kOtherURL. Reading "0" shows that
    // the address is part of the key along with the account name.
    EXPECT_EQ(cache->LoadAccountConfigAccount(kURL, Value("alice"))["account_canPM"].str(), "0");
    // Clearing forum configurations never empties the account table.
    cache->ClearForumConnections();
    EXPECT_FALSE(cache->LoadAccountConfigAccount(kURL, Value("alice")).isNull());
}

// These forms take no account: they look up the current one in the forum's configuration. Each
// case sets up that configuration, then checks which account record the save landed in.
TEST_F(CacheManagerTest, AccountKeyFormsUseTheForumsCurrentAccount) {
    struct Case {
        const char* name;
        bool makeEntry;
        Value account;
        std::string entryAccount;
    } cases[] = {
        // Without a forum entry the current account reads as the empty text,
        // which names an account of its own (not "guest").
        {"no forum entry", false, Value(), ""},
        {"entry without account", true, Value(), "guest"},
        {"guest entry", true, Value(""), ""},
        {"named", true, Value("alice"), "alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This resets the current account but not the account records, which outlive it. Two cases
        // share the account "", so the case's own name is stored as the note, and a note left by
        // the earlier case would not match.
        cache->ClearForumConnections();
        if (c.makeEntry) cache->SaveForumConfigStringKeyForumURL(Value("1"), "plugin_isOpen", kURL);
        // A null account means that none is entered, leaving the forum entry without a current
        // account. The empty text is entered like a name.
        if (!c.account.isNull()) enter(kURL, c.account);
        ASSERT_TRUE(cache->SaveAccountConfigStringKeyForumURL(Value(c.name), "account_note", kURL));
        // The save went through the current account, while this read names the account outright,
        // so it proves where the note was stored. The read after it goes through the current
        // account again.
        EXPECT_EQ(cache->LoadAccountConfigAccount(kURL, Value(c.entryAccount))["account_note"].str(), c.name);
        EXPECT_EQ(cache->LoadAccountConfigStringForumURL("account_note", kURL).str(), c.name);
    }
}

TEST_F(CacheManagerTest, AccountKeyReadsHaveTheirDefaults) {
    // Entering sets the current account but makes no rights record for alice, so the first reads
    // find no entry.
    enter(kURL, Value("alice"));
    // No entry for the current account: the forms' empty values.
    EXPECT_EQ(cache->LoadAccountConfigStringForumURL("account_canPM", kURL), Value(""));
    EXPECT_TRUE(cache->LoadAccountConfigArrayForumURL("account_canPM", kURL).isArray());
    EXPECT_EQ(cache->LoadAccountConfigValueForumURL("account_canPM", kURL), Value(0));
    // The dictionary form answers null for a missing entry, while the array form answers an empty
    // array; the forum readers differ in the same way.
    EXPECT_TRUE(cache->LoadAccountConfigDictForumURL("account_canPM", kURL).isNull());
    // An entry without the key: nothing.
    cache->SaveAccountConfigForumURLAccount(Value{{"account_userID", Value("7")}}, kURL, Value("alice"));
    // Now that alice has an entry, the missing key reads as null and no longer as the empty text.
    // Callers that compare with "" have to allow for both.
    EXPECT_TRUE(cache->LoadAccountConfigStringForumURL("account_canPM", kURL).isNull());
    EXPECT_EQ(cache->LoadAccountConfigStringForumURL("account_userID", kURL).str(), "7");
    // Set rules as for forums.
    EXPECT_FALSE(cache->SaveAccountConfigStringKeyForumURL(Value(), "k", kURL));
    EXPECT_FALSE(cache->SaveAccountConfigArrayKeyForumURL(Value("x"), "k", kURL));
    EXPECT_FALSE(cache->SaveAccountConfigDictKeyForumURL(Value("x"), "k", kURL));
    EXPECT_FALSE(cache->SaveAccountConfigValueKeyForumURL(Value(1), "", kURL));
    // From here on the saves succeed and add keys to alice's existing entry, each read back
    // through the reader of its own form.
    EXPECT_TRUE(cache->SaveAccountConfigValueKeyForumURL(Value(1), "account_canModerate", kURL));
    EXPECT_EQ(cache->LoadAccountConfigValueForumURL("account_canModerate", kURL).integerValue(), 1);
    EXPECT_TRUE(cache->SaveAccountConfigDictKeyForumURL(Value{{"a", Value(1)}}, "account_extra", kURL));
    EXPECT_EQ(cache->LoadAccountConfigDictForumURL("account_extra", kURL)["a"].integerValue(), 1);
    EXPECT_TRUE(cache->SaveAccountConfigArrayKeyForumURL(Value::array({Value(1)}), "account_list", kURL));
    EXPECT_EQ(cache->LoadAccountConfigArrayForumURL("account_list", kURL).size(), 1u);
}

// ------------------------------------------------------------ image information

TEST_F(CacheManagerTest, ImageInformationIsKeptPerAddress) {
    // Null information and an empty address are refused, as in the other tables.
    EXPECT_FALSE(cache->SaveImageInfoImageURL(Value(), "http://img/a.png"));
    EXPECT_FALSE(cache->SaveImageInfoImageURL(Value::dict(), ""));
    ASSERT_TRUE(cache->SaveImageInfoImageURL(
        Value{{"filePath", Value("/x/a")}, {"OriginalWidth", Value(640)}, {"OriginalHeight", Value(480)}},
        "http://img/a.png"));
    ASSERT_TRUE(cache->SaveImageInfoImageURL(Value{{"OriginalWidth", Value(10)}}, "http://img/b.png"));
    Value a = cache->LoadImageInfo("http://img/a.png");
    // The address was not in the saved dictionary; the store adds it to the record.
    EXPECT_EQ(a[kZBImageURLKey].str(), "http://img/a.png");
    EXPECT_EQ(a["OriginalWidth"].integerValue(), 640);
    // A second save for the same address replaces the record whole: the width goes from 640 to
    // 320, and filePath, which is not given again, is gone.
    ASSERT_TRUE(cache->SaveImageInfoImageURL(Value{{"OriginalWidth", Value(320)}}, "http://img/a.png"));
    EXPECT_EQ(cache->LoadImageInfo("http://img/a.png")["OriginalWidth"].integerValue(), 320);
    EXPECT_FALSE(cache->LoadImageInfo("http://img/a.png").has("filePath"));
    // The record of the other address keeps its width of 10 while a.png is replaced.
    EXPECT_EQ(cache->LoadImageInfo("http://img/b.png")["OriginalWidth"].integerValue(), 10);
    EXPECT_TRUE(cache->LoadImageInfo("http://img/c.png").isNull());
    cache->ClearForumConnections();  // image information stays for the run
    EXPECT_FALSE(cache->LoadImageInfo("http://img/b.png").isNull());
}
