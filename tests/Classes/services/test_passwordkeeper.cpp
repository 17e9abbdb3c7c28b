/*
 * Tests a store that keeps names, passwords and tokens as one map inside a single keychain item,
 * encoded as a binary property list. A write through the keeper changes that map and stores it
 * again, so the tests look at the result both through the keeper and directly in the keychain.
 * They cover missing, emptied and damaged items, several keeper objects over one keychain,
 * concurrent writers and silence on the console. The fixture uses an in-memory keychain, and the
 * shared instance is switched to memory before its first use here.
 */
#include "services/PasswordKeeper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/Plist.h"
#include "keychain/Keychain.h"

using core::Value;

namespace {

class PasswordKeeperTest : public testing::Test {
protected:
    // The item's data as stored in the keychain, or nothing.
    std::optional<core::Bytes> rawItem() {
        // Goes past the keeper, so a test can tell an item that is absent from one that is present
        // but holds an empty or unreadable map. A failed read of whatever kind counts as nothing.
        auto r = kc.get(PasswordKeeper::kItemService, PasswordKeeper::kItemAccount);
        if (!r.ok()) return std::nullopt;
        return r.value();
    }

    // Lives in memory and is new for each test, so tests start without an item. It has to be
    // declared before keeper, which is built from it, because members are constructed in order of
    // declaration.
    keychain::Keychain kc{keychain::makeMemoryBackend()};
    PasswordKeeper keeper{kc};
};

// The expected texts are written out in full because they are the keys of stored entries. If one
// changed, entries saved under the old text would no longer be found.
TEST_F(PasswordKeeperTest, KeyTexts) {
    const std::string withSlash = PasswordKeeper::credentialKey("http://forum.example.com/", "bob");
    const std::string withoutSlash = PasswordKeeper::credentialKey("http://forum.example.com", "bob");
    EXPECT_EQ(withSlash, "http://forum.example.com/bob");
    EXPECT_EQ(PasswordKeeper::nameFieldKey(withSlash), "Name Field:http://forum.example.com/bob");
    EXPECT_EQ(PasswordKeeper::passwordFieldKey(withSlash), "Password Field:http://forum.example.com/bob");
    EXPECT_NE(withSlash, withoutSlash);
    EXPECT_STREQ(PasswordKeeper::kZubrikIDEmailField, "Zubrik ID Email Field");
    EXPECT_STREQ(PasswordKeeper::kZubrikIDPasswordField, "Zubrik ID Password Field");
    EXPECT_STREQ(PasswordKeeper::kZubrikIDTokenField, "Zubrik ID Token Field");
    EXPECT_STREQ(PasswordKeeper::kZubrikIDAUIDField, "Zubrik ID AUID Field");
}

// Without an item the map is null, not an empty dictionary. Removing from nothing must not create
// an item, and clearKeychain reports false because there was none to delete.
TEST_F(PasswordKeeperTest, EmptyStoreReadsNothingAndRemovalsDoNothing) {
    EXPECT_FALSE(keeper.objectForKey("Name Field:http://f.com/bob").has_value());
    EXPECT_TRUE(keeper.passwordDict().isNull());
    keeper.removeAllPasswords();
    keeper.removeObjectForKey("anything");
    EXPECT_FALSE(rawItem().has_value());  // no item was made
    EXPECT_FALSE(keeper.clearKeychain());
}

// The value comes first and the key second in setObjectForKey; swapping them compiles, as both are
// texts. Of the three entries one is replaced and then removed, which leaves two.
TEST_F(PasswordKeeperTest, StoresReadsAndRemovesKeys) {
    keeper.setObjectForKey("bob", "Name Field:http://f.com/bob");
    keeper.setObjectForKey("s3cret", "Password Field:http://f.com/bob");
    keeper.setObjectForKey("me@example.com", PasswordKeeper::kZubrikIDEmailField);
    EXPECT_EQ(keeper.objectForKey("Name Field:http://f.com/bob"), std::optional<std::string>("bob"));
    EXPECT_EQ(keeper.objectForKey("Password Field:http://f.com/bob"), std::optional<std::string>("s3cret"));
    EXPECT_EQ(keeper.objectForKey(PasswordKeeper::kZubrikIDEmailField), std::optional<std::string>("me@example.com"));

    keeper.setObjectForKey("n3w", "Password Field:http://f.com/bob");  // replaces
    EXPECT_EQ(keeper.objectForKey("Password Field:http://f.com/bob"), std::optional<std::string>("n3w"));

    keeper.removeObjectForKey("Password Field:http://f.com/bob");
    EXPECT_FALSE(keeper.objectForKey("Password Field:http://f.com/bob").has_value());
    EXPECT_EQ(keeper.objectForKey("Name Field:http://f.com/bob"), std::optional<std::string>("bob"));
    EXPECT_EQ(keeper.passwordDict().size(), 2u);
}

// The address goes into the key as it is given, so an entry is found again only with the same form
// of address, slash included.
TEST_F(PasswordKeeperTest, ForumURLWithAndWithoutSlashAreDifferentKeys) {
    const auto a = PasswordKeeper::passwordFieldKey(PasswordKeeper::credentialKey("http://f.com/", "bob"));
    const auto b = PasswordKeeper::passwordFieldKey(PasswordKeeper::credentialKey("http://f.com", "bob"));
    keeper.setObjectForKey("one", a);
    keeper.setObjectForKey("two", b);
    EXPECT_EQ(keeper.objectForKey(a), std::optional<std::string>("one"));
    EXPECT_EQ(keeper.objectForKey(b), std::optional<std::string>("two"));
}

// All values are written before the first is read, which also shows that a later write keeps the
// earlier entries. The empty text must come back as a present empty text, not as nothing.
TEST_F(PasswordKeeperTest, TextsSurviveExactly) {
    const std::vector<std::string> values = {"", "pässwörd ✓ 日本", "with\nnewline\tand tab", "<xml>&amp;</xml>",
                                             std::string(5000, 'x')};
    for (size_t i = 0; i < values.size(); ++i) keeper.setObjectForKey(values[i], "k" + std::to_string(i));
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(keeper.objectForKey("k" + std::to_string(i)), std::optional<std::string>(values[i])) << i;
    }
}

TEST_F(PasswordKeeperTest, ItemHoldsOneBinaryPropertyListOfTheMap) {
    keeper.setObjectForKey("bob", "Name Field:http://f.com/bob");
    keeper.setObjectForKey("pw", "Password Field:http://f.com/bob");
    const auto raw = rawItem();
    ASSERT_TRUE(raw.has_value());
    // A binary property list starts with these eight bytes. An XML list would parse as well, so
    // the parse below could not tell the two apart.
    EXPECT_EQ(raw->substr(0, 8), "bplist00");
    auto parsed = core::plist::parse(*raw);
    ASSERT_TRUE(parsed.ok());
    // Comparing the whole map also rules out extra entries besides the two that were written.
    EXPECT_EQ(parsed.value(), Value({{"Name Field:http://f.com/bob", "bob"}, {"Password Field:http://f.com/bob", "pw"}}));
}

// Removing all passwords stores an empty map in the item, so passwordDict gives a dictionary of
// size 0 and not null. clearKeychain, by contrast, deletes the item itself.
TEST_F(PasswordKeeperTest, AfterRemoveAllTheItemStaysEmptyAndTakesNewKeys) {
    keeper.setObjectForKey("bob", "Name Field:http://f.com/bob");
    keeper.removeAllPasswords();
    ASSERT_TRUE(rawItem().has_value());  // the item stays
    EXPECT_TRUE(keeper.passwordDict().isDict());
    EXPECT_EQ(keeper.passwordDict().size(), 0u);
    EXPECT_FALSE(keeper.objectForKey("Name Field:http://f.com/bob").has_value());
    keeper.setObjectForKey("alice", "Name Field:http://f.com/alice");
    EXPECT_EQ(keeper.objectForKey("Name Field:http://f.com/alice"), std::optional<std::string>("alice"));
}

// A missing item is no obstacle to later use: the next write creates it, so no call is needed to
// set the store up again.
TEST_F(PasswordKeeperTest, ClearKeychainDeletesTheItem) {
    keeper.setObjectForKey("v", "k");
    EXPECT_TRUE(keeper.clearKeychain());
    EXPECT_FALSE(rawItem().has_value());
    EXPECT_FALSE(keeper.objectForKey("k").has_value());
    keeper.setObjectForKey("v2", "k");  // made again on the next write
    EXPECT_EQ(keeper.objectForKey("k"), std::optional<std::string>("v2"));
}

// Reads and removals treat damaged data as no map and leave its bytes alone. A write starts from
// an empty map and replaces the item, so afterwards there is just the one new entry.
TEST_F(PasswordKeeperTest, UndecodableItemReadsAsNoMapAndIsReplacedByTheNextWrite) {
    ASSERT_TRUE(kc.set(PasswordKeeper::kItemService, PasswordKeeper::kItemAccount, "not a property list").ok());
    EXPECT_FALSE(keeper.objectForKey("k").has_value());
    EXPECT_TRUE(keeper.passwordDict().isNull());
    keeper.removeObjectForKey("k");
    keeper.removeAllPasswords();
    EXPECT_EQ(rawItem(), std::optional<core::Bytes>("not a property list"));  // left alone

    keeper.setObjectForKey("v", "k");
    EXPECT_EQ(keeper.objectForKey("k"), std::optional<std::string>("v"));
    EXPECT_EQ(keeper.passwordDict().size(), 1u);
}

TEST_F(PasswordKeeperTest, PropertyListThatIsNoDictionaryOrHoldsNoTextReadsAsNothing) {
    // A valid property list, but its root is an array, which cannot serve as a map and therefore
    // reads as null.
    auto array = core::plist::toBinary(Value::array({Value("x")}));
    ASSERT_TRUE(array.ok());
    ASSERT_TRUE(kc.set(PasswordKeeper::kItemService, PasswordKeeper::kItemAccount, array.value()).ok());
    EXPECT_TRUE(keeper.passwordDict().isNull());

    auto dict = core::plist::toBinary(Value({{"n", 5}, {"t", "text"}}));
    ASSERT_TRUE(dict.ok());
    // Written behind the keeper's back after it has already read the item. The new content must
    // still be seen, so a map kept from the earlier read would fail here.
    ASSERT_TRUE(kc.set(PasswordKeeper::kItemService, PasswordKeeper::kItemAccount, dict.value()).ok());
    // A number is not turned into a text. The entry reads as nothing, while the text beside it
    // stays readable.
    EXPECT_FALSE(keeper.objectForKey("n").has_value());
    EXPECT_EQ(keeper.objectForKey("t"), std::optional<std::string>("text"));
}

// Creating and updating are separate steps: create refuses when the item exists, and update
// refuses when it doesn't. Code that writes a map has to choose between them by whether there is
// an item.
TEST_F(PasswordKeeperTest, CreateAndUpdateReportTheKeychainsAnswer) {
    const Value map({{"k", "v"}});
    EXPECT_FALSE(keeper.updateKeychainValue(map));  // no item yet
    EXPECT_TRUE(keeper.createKeychainValue(map));
    EXPECT_FALSE(keeper.createKeychainValue(map));  // exists
    EXPECT_TRUE(keeper.updateKeychainValue(Value({{"k", "w"}})));
    EXPECT_EQ(keeper.fetchKeychainValue(), Value({{"k", "w"}}));
}

// The state lives in the keychain item and not in the object. A second keeper finds the entries,
// and what it adds is visible to the first one even after the second is gone.
TEST_F(PasswordKeeperTest, MapSurvivesIntoANewStoreOverTheSameKeychain) {
    keeper.setObjectForKey("bob", "Name Field:http://f.com/bob");
    keeper.setObjectForKey("tok", PasswordKeeper::kZubrikIDTokenField);
    {
        PasswordKeeper next(kc);  // as after a restart
        EXPECT_EQ(next.objectForKey("Name Field:http://f.com/bob"), std::optional<std::string>("bob"));
        EXPECT_EQ(next.objectForKey(PasswordKeeper::kZubrikIDTokenField), std::optional<std::string>("tok"));
        next.setObjectForKey("42", PasswordKeeper::kZubrikIDAUIDField);
    }
    EXPECT_EQ(keeper.objectForKey(PasswordKeeper::kZubrikIDAUIDField), std::optional<std::string>("42"));
}

// A write reads the whole map, changes it and stores it again. Two writers starting from the same
// old map would drop one of the changes, so those steps must not interleave. As two objects share
// the item here, a lock inside each object would not be enough.
TEST_F(PasswordKeeperTest, ConcurrentWritesLoseNothing) {
    constexpr int kThreads = 8, kKeys = 40;
    PasswordKeeper second(kc);  // a second store object over the same item
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads use the second object and even ones the first, so writes compete both
            // within an object and between the two.
            PasswordKeeper& k = (t % 2) ? second : keeper;
            for (int i = 0; i < kKeys; ++i) {
                // Thread and index together make the key unique, such as "t3k7", so no thread
                // overwrites another's entry and a missing key means a lost write.
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
                k.setObjectForKey("v" + std::to_string(i), key);
                if (i % 4 == 3) k.removeObjectForKey(key);  // removals interleave too
            }
        });
    }
    // All writers must be finished before the map is read and counted.
    for (auto& th : threads) th.join();
    const Value map = keeper.passwordDict();
    ASSERT_TRUE(map.isDict());
    // Each thread writes 40 keys and removes the 10 whose index leaves 3 when divided by 4, so 30
    // stay. Eight threads leave 240.
    EXPECT_EQ(map.size(), static_cast<size_t>(kThreads * kKeys * 3 / 4));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = "t" + std::to_string(t) + "k" + std::to_string(i);
            if (i % 4 == 3) {
                EXPECT_FALSE(map.has(key)) << key;
            } else {
                EXPECT_EQ(map[key], Value("v" + std::to_string(i))) << key;
            }
        }
    }
}

TEST_F(PasswordKeeperTest, NoSecretReachesTheConsole) {
    // An unusual text, so that finding it in the output could not be chance.
    const std::string secret = "Zx9-very-secret-Pa55";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    keeper.setObjectForKey(secret, "Password Field:http://f.com/bob");
    (void)keeper.objectForKey("Password Field:http://f.com/bob");
    (void)keeper.passwordDict();
    keeper.removeObjectForKey("Password Field:http://f.com/bob");
    keeper.setObjectForKey(secret, PasswordKeeper::kZubrikIDPasswordField);
    keeper.removeAllPasswords();
    // The failure roads too: damaged data, then a write over it.
    (void)kc.set(PasswordKeeper::kItemService, PasswordKeeper::kItemAccount, "garbage " + secret);
    (void)keeper.objectForKey("x");
    keeper.setObjectForKey(secret, "Password Field:http://f.com/bob");
    keeper.clearKeychain();
    // Fetching the text also ends the capture, so both streams are collected before the checks,
    // whose own messages must reach the console.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(secret), std::string::npos);
    EXPECT_EQ(err.find(secret), std::string::npos);
    // Stricter than the search for the secret: these calls print nothing at all, so keys and
    // addresses don't show up either.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// Known codes map to fixed texts. Others, such as -1 and 12345, fall back to a text that carries
// the number, so an unfamiliar status can still be looked up.
TEST(PasswordKeeperStatusTest, FetchStatusTexts) {
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "Success!"},
        {-26275, "Unable to decode the provided data."},
        {-25308, "User interaction is not allowed."},
        {-25300, "The item cannot be found."},
        {-25299, "The item already exists."},
        {-25291, "No trust results are available."},
        {-108, "Memory allocation error. Failed to allocate memory."},
        {-50, "Parameter error."},
        {-4, "Function is not implemented"},
        {-1, "Function returned: -1"},
        {12345, "Function returned: 12345"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(PasswordKeeper::fetchStatus(code), text) << code;
    // The keychain's own codes read as the texts above.
    EXPECT_EQ(PasswordKeeper::fetchStatus(keychain::NotFound), "The item cannot be found.");
    EXPECT_EQ(PasswordKeeper::fetchStatus(keychain::Duplicate), "The item already exists.");
}

// The switch to memory comes before the first sharedInstance call in this test, so that the shared
// keeper works on the in-memory keychain. The environment is also changed before threads start,
// since setenv must not run while another thread reads the environment.
TEST(PasswordKeeperSharedTest, OneInstanceForEveryThread) {
    setenv("ZB_KEYCHAIN", "memory", 1);
    keychain::Keychain::useInMemory();
    // Sized before the threads start. Each thread writes its own element and the vector never
    // grows, so no lock is needed; the join makes the results visible here.
    std::vector<PasswordKeeper*> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &PasswordKeeper::sharedInstance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &PasswordKeeper::sharedInstance());

    PasswordKeeper& shared = PasswordKeeper::sharedInstance();
    shared.setObjectForKey("v", "shared-test-key");
    EXPECT_EQ(shared.objectForKey("shared-test-key"), std::optional<std::string>("v"));
    // The shared keeper outlives this test, so its item is deleted to leave no entry behind for
    // others in the same process.
    shared.clearKeychain();
}

}  // namespace
