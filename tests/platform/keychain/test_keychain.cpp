// The keychain's item rules, checked on the in-memory store, and the choice of
// backend by the shared keychain.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "keychain/Keychain.h"

using keychain::Keychain;

namespace {

// Turns a failure into a marker text, so a lookup can be compared in one line. Tests must not
// store that same text as a secret.
std::string secretOf(const core::Result<core::Bytes>& r) { return r.ok() ? r.value() : "<error>"; }

}  // namespace

TEST(KeychainMemory, AddGetUpdateRemove) {
    // Each memory test makes its own backend, so items from one test cannot show up in another.
    Keychain kc(keychain::makeMemoryBackend());

    auto absent = kc.get("svc", "alice");
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().domain, keychain::kErrorDomain);
    EXPECT_EQ(absent.error().code, keychain::NotFound);

    ASSERT_TRUE(kc.add("svc", "alice", "first").ok());
    EXPECT_EQ(secretOf(kc.get("svc", "alice")), "first");

    // A second add is refused and leaves the item as it was.
    auto dup = kc.add("svc", "alice", "second");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().code, keychain::Duplicate);
    EXPECT_EQ(secretOf(kc.get("svc", "alice")), "first");

    ASSERT_TRUE(kc.update("svc", "alice", "third").ok());
    EXPECT_EQ(secretOf(kc.get("svc", "alice")), "third");

    ASSERT_TRUE(kc.remove("svc", "alice").ok());
    EXPECT_EQ(kc.get("svc", "alice").error().code, keychain::NotFound);
    // Removing an item that is already gone reports NotFound rather than counting as success.
    EXPECT_EQ(kc.remove("svc", "alice").error().code, keychain::NotFound);
}

TEST(KeychainMemory, UpdateOfAbsentItemCreatesNothing) {
    Keychain kc(keychain::makeMemoryBackend());
    // update() replaces only what exists and add() creates only what does not; set() is the call
    // that does either.
    auto r = kc.update("svc", "bob", "pw");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, keychain::NotFound);
    EXPECT_EQ(kc.get("svc", "bob").error().code, keychain::NotFound);
}

TEST(KeychainMemory, SetCreatesThenReplaces) {
    Keychain kc(keychain::makeMemoryBackend());
    ASSERT_TRUE(kc.set("svc", "carol", "one").ok());
    EXPECT_EQ(secretOf(kc.get("svc", "carol")), "one");
    ASSERT_TRUE(kc.set("svc", "carol", "two").ok());
    EXPECT_EQ(secretOf(kc.get("svc", "carol")), "two");
}

TEST(KeychainMemory, EmptySecretIsAnItemNotAnAbsence) {
    Keychain kc(keychain::makeMemoryBackend());
    ASSERT_TRUE(kc.add("svc", "dave", "").ok());
    // The caller tells the two apart by the result: an empty secret is a success with no bytes, an
    // absent item is an error.
    auto r = kc.get("svc", "dave");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().empty());
    // The item with an empty secret still occupies its name, so a further add is refused.
    EXPECT_EQ(kc.add("svc", "dave", "x").error().code, keychain::Duplicate);
    ASSERT_TRUE(kc.remove("svc", "dave").ok());
    EXPECT_EQ(kc.get("svc", "dave").error().code, keychain::NotFound);
}

TEST(KeychainMemory, BinarySecretsRoundTrip) {
    Keychain kc(keychain::makeMemoryBackend());
    // The length is given because the data holds NULs, which would end a plain C string after
    // "bplist00". It counts 17 written bytes plus the literal's closing NUL, so the secret also
    // ends in a zero byte.
    const core::Bytes blob("bplist00\0\x01\xff\xfe\0tail", 18);
    ASSERT_TRUE(kc.set("svc", "blob", blob).ok());
    EXPECT_EQ(secretOf(kc.get("svc", "blob")), blob);
}

TEST(KeychainMemory, ItemsAreKeyedByServiceAndAccountTogether) {
    Keychain kc(keychain::makeMemoryBackend());
    // These three pairs all join to "abc". A store that glued service and account together without
    // keeping the boundary would refuse the second add as a duplicate.
    ASSERT_TRUE(kc.add("ab", "c", "1").ok());
    ASSERT_TRUE(kc.add("a", "bc", "2").ok());
    ASSERT_TRUE(kc.add("", "abc", "3").ok());  // an item without a service
    ASSERT_TRUE(kc.add("other", "c", "4").ok());
    ASSERT_TRUE(kc.add("ab", "C", "5").ok());  // case counts
    EXPECT_EQ(secretOf(kc.get("ab", "c")), "1");
    EXPECT_EQ(secretOf(kc.get("a", "bc")), "2");
    EXPECT_EQ(secretOf(kc.get("", "abc")), "3");
    EXPECT_EQ(secretOf(kc.get("other", "c")), "4");
    EXPECT_EQ(secretOf(kc.get("ab", "C")), "5");
    // Removal must take just the one pair; its neighbours by joined name and by letter case stay.
    ASSERT_TRUE(kc.remove("ab", "c").ok());
    EXPECT_EQ(secretOf(kc.get("a", "bc")), "2");
    EXPECT_EQ(secretOf(kc.get("ab", "C")), "5");
}

TEST(KeychainMemory, RejectsNamesTheSecretServiceCannotCarry) {
    Keychain kc(keychain::makeMemoryBackend());
    struct Case {
        const char* what;
        std::string service;
        std::string account;
    };
    // The strings with a NUL need an explicit length or they would be cut before it. The invalid
    // UTF-8 cases are a lead byte with nothing after it, an overlong form of "/" and an encoded
    // U+D800.
    const std::vector<Case> cases = {
        {"empty account", "svc", ""},
        {"NUL in account", "svc", std::string("a\0b", 3)},
        {"NUL in service", std::string("s\0", 2), "acct"},
        {"invalid UTF-8 account", "svc", "caf\xe9"},
        {"overlong UTF-8 service", "\xc0\xaf", "acct"},
        {"UTF-16 surrogate", "svc", "\xed\xa0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Names are checked before the lookup, so even get and remove answer BadParameter for
        // these rather than NotFound.
        EXPECT_EQ(kc.add(c.service, c.account, "pw").error().code, keychain::BadParameter);
        EXPECT_EQ(kc.set(c.service, c.account, "pw").error().code, keychain::BadParameter);
        EXPECT_EQ(kc.update(c.service, c.account, "pw").error().code, keychain::BadParameter);
        EXPECT_EQ(kc.get(c.service, c.account).error().code, keychain::BadParameter);
        EXPECT_EQ(kc.remove(c.service, c.account).error().code, keychain::BadParameter);
    }
    // Non-ASCII UTF-8 is fine.
    ASSERT_TRUE(kc.add("https://forum.example/", "\xc3\xbcser \xe2\x9c\x93", "pw").ok());
    EXPECT_EQ(secretOf(kc.get("https://forum.example/", "\xc3\xbcser \xe2\x9c\x93")), "pw");
}

TEST(KeychainMemory, ConcurrentWritersLoseNothing) {
    Keychain kc(keychain::makeMemoryBackend());
    constexpr int kThreads = 8;
    constexpr int kItems = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. kc can be captured by
        // reference since the threads are joined before it goes away.
        threads.emplace_back([&kc, t] {
            for (int i = 0; i < kItems; ++i) {
                std::string account = "t" + std::to_string(t) + "-" + std::to_string(i);
                (void)kc.add("svc", account, "v0");
                (void)kc.update("svc", account, "v1-" + account);
                // Churn on an item every thread touches.
                (void)kc.set("svc", "shared", account);
                (void)kc.get("svc", "shared");
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kItems; ++i) {
            std::string account = "t" + std::to_string(t) + "-" + std::to_string(i);
            // Account names are unique to a thread, so each final value is known despite the
            // overlap: thread 3, item 7 must hold "v1-t3-7". The results ignored inside the
            // threads are thereby checked here, for all 1200 items.
            ASSERT_EQ(secretOf(kc.get("svc", account)), "v1-" + account);
        }
    }
    // Which thread wrote last is up to the scheduler, so only the item's presence can be checked.
    EXPECT_TRUE(kc.get("svc", "shared").ok());
}

TEST(KeychainMemory, RacingAddsCreateExactlyOneItem) {
    Keychain kc(keychain::makeMemoryBackend());
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        std::string account = "race" + std::to_string(round);
        std::atomic<int> created{0}, duplicates{0};
        // The threads spin on this flag until all of them have been created. Without it the early
        // ones could finish their add before the later ones start, and there would be hardly any
        // race.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                auto r = kc.add("svc", account, "by" + std::to_string(t));
                if (r.ok()) ++created;
                else if (r.error().code == keychain::Duplicate) ++duplicates;
            });
        }
        go = true;
        for (auto& th : threads) th.join();
        ASSERT_EQ(created.load(), 1);
        // One success and seven duplicates account for all eight threads, so no add may fail with
        // some other error.
        ASSERT_EQ(duplicates.load(), kThreads - 1);
    }
}

TEST(KeychainShared, UseInMemoryGivesAFreshVolatileStore) {
    Keychain::useInMemory();
    Keychain& kc = Keychain::shared();
    EXPECT_EQ(&kc, &Keychain::shared());
    EXPECT_EQ(kc.backendName(), "memory");
    EXPECT_FALSE(kc.isPersistent());
    ASSERT_TRUE(kc.set("svc", "erin", "pw").ok());
    EXPECT_EQ(secretOf(kc.get("svc", "erin")), "pw");
    // A second call must discard the earlier items. The shared keychain is then fetched anew
    // instead of through kc, which may no longer refer to the current store.
    Keychain::useInMemory();
    EXPECT_EQ(Keychain::shared().get("svc", "erin").error().code, keychain::NotFound);
}

// GDBus keeps the first session bus connection of a process for good, so the
// checks that depend on the environment's bus run in a fresh process each (a
// death test re-executes the program for just that test).
TEST(KeychainSecretServiceDeathTest, WithoutASessionBusFailsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so its environment changes do not reach other tests. The
    // verdict travels as the exit code, 0 for the expected error and 1 for anything else. Both
    // variables are removed because GDBus can also find the session bus through the runtime
    // directory.
    EXPECT_EXIT(
        {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("XDG_RUNTIME_DIR");
            auto r = keychain::openSecretService();
            std::exit(!r.ok() && r.error().code == keychain::Unavailable ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KeychainSecretServiceDeathTest, DeadBusAddressFailsWithoutHanging) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address is well formed but no socket exists there. Either error code is accepted, since
    // what matters is that the call comes back with a failure; the probe is limited to two
    // seconds.
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zubrik-test-bus", 1);
            keychain::SecretServiceOptions options;
            options.probeTimeout = std::chrono::milliseconds(2000);
            auto r = keychain::openSecretService(options);
            bool failed = !r.ok() && (r.error().code == keychain::Unavailable || r.error().code == keychain::TimedOut);
            std::exit(failed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The shared keychain picks its backend once per process: fresh processes again.
namespace {

// Ends the process with the verdict and never returns, so it must be the last step of a death
// test's block, after the environment is set up.
void expectMemoryChoiceAndOneNotice() {
    // Capturing has to begin before the first shared() call, as that is where the backend is
    // chosen and the notice may be printed.
    testing::internal::CaptureStderr();
    Keychain& kc = Keychain::shared();
    bool memory = kc.backendName() == "memory" && !kc.isPersistent();
    bool works = kc.set("svc", "frank", "s3cr3t-value").ok() && kc.get("svc", "frank").ok();
    (void)Keychain::shared().get("svc", "frank");
    std::string err = testing::internal::GetCapturedStderr();
    size_t notices = 0;
    // Each search starts one past the previous match, which counts every occurrence. The extra
    // shared() call above would raise the count to two if the notice were repeated per use.
    for (size_t at = err.find("will not be kept after exit"); at != std::string::npos;
         at = err.find("will not be kept after exit", at + 1))
        ++notices;
    // Looks for the beginning of the stored secret, so a shortened copy in the output would be
    // found as well.
    bool leaksSecret = err.find("s3cr3t") != std::string::npos;
    std::exit(memory && works && notices == 1 && !leaksSecret ? 0 : 1);
}

}  // namespace

TEST(KeychainSharedDeathTest, EnvironmentForcesMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is set in the child before anything there asks for the shared keychain; once
    // the backend is picked, a later change would have no effect.
    EXPECT_EXIT(
        {
            setenv("ZB_KEYCHAIN", "memory", 1);
            expectMemoryChoiceAndOneNotice();
        },
        testing::ExitedWithCode(0), "");
}

TEST(KeychainSharedDeathTest, NoServiceFallsBackToMemoryAndSaysSoOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ZB_KEYCHAIN is cleared so that a value inherited from the caller's environment cannot force
    // memory. The choice then has to come from the missing session bus.
    EXPECT_EXIT(
        {
            unsetenv("ZB_KEYCHAIN");
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("XDG_RUNTIME_DIR");
            expectMemoryChoiceAndOneNotice();
        },
        testing::ExitedWithCode(0), "");
}
