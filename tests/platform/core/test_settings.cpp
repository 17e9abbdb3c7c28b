/*
 * Drives the settings store against real files in a temporary folder, covering typed reads,
 * defaults, prefixes, delayed writes, size limits, damage, links and failing disks. Most tests
 * change a store opened through the fixture, let it go or synchronize it, then open another on the
 * same path, so that what they read has been through the disk. The write fault and the record of
 * refused writes belong to the process rather than to one store, so tests that touch them have to
 * put them back. Tests that must control when a write happens set a very long flush delay and call
 * synchronize themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Files.h"
#include "core/Plist.h"
#include "core/Settings.h"
#include "core/StorageTrouble.h"
#include "support/TestSupport.h"

using core::Settings;
using core::Value;

namespace {

// gtest builds a fresh fixture for each test, so no settings file carries over from one test to
// the next.
class SettingsTest : public ::testing::Test {
protected:
    // The three fields initialise in this order and each uses the one before it, so they can't be
    // reordered.
    testsupport::TempDir dir;
    std::string folder = dir.file("config");
    std::string path = folder + "/settings.plist";

    // Each call builds an independent store on the same path. The folder is not created here; the
    // store makes it when it writes.
    std::unique_ptr<Settings> open(Settings::Options options = {}) {
        return std::make_unique<Settings>(path, std::move(options));
    }

    // A folder that can't be listed reads as empty, so a comparison with expected names fails
    // instead of stopping the run.
    std::vector<std::string> folderNames() { return core::listDirectory(folder).valueOr({}); }

    // Polls every 5 ms for up to about 5 seconds. The condition is tried before the deadline is
    // looked at, so it runs at least once, and the steady clock keeps changes of the system time
    // out of it.
    static bool eventually(const std::function<bool()>& cond) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

// The zeroed struct makes a failed stat come back as mode 0, which matches neither 0700 nor 0600.
mode_t settingsFileMode(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST_F(SettingsTest, EveryKindSurvivesAReload) {
    std::string big(5 << 20, '\0');
    // 7 is odd, so i * 7 runs through all 256 byte values, NUL and invalid UTF-8 included. The
    // shifted term moves the pattern by one every 2048 bytes: byte 0 is 0 and byte 2048 is 1, so
    // swapped or repeated blocks would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 11));
    Value dict = Value::dict();
    dict.set("inner", Value::array({Value(1), Value("two")}));
    dict.set("flag", true);

    {
        auto s = open();
        s->set("bool", true);
        // Does not fit in 32 bits, so a narrowing anywhere on the way would change it.
        s->set("int", int64_t{-9000000000});
        // 2.75 is exact in binary, which lets the reload be compared with plain equality.
        s->set("double", 2.75);
        s->set("string", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87");
        s->set("date", Value::date(1600000000.0));
        s->set("data", Value::data(big));
        s->set("array", Value::array({Value(1), Value::array({Value("x")})}));
        s->set("dict", dict);
        EXPECT_TRUE(s->synchronize().ok());
    }
    EXPECT_EQ(settingsFileMode(folder), 0700u);
    EXPECT_EQ(settingsFileMode(path), 0600u);

    auto s = open();
    EXPECT_TRUE(s->boolForKey("bool"));
    EXPECT_EQ(s->integerForKey("int"), -9000000000);
    EXPECT_EQ(s->doubleForKey("double"), 2.75);
    EXPECT_EQ(s->stringForKey("string"), "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87");
    EXPECT_EQ(s->dateForKey("date"), Value::date(1600000000.0));
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two 5 MiB strings.
    EXPECT_TRUE(s->dataForKey("data").bytes() == big);
    EXPECT_EQ(s->arrayForKey("array"), Value::array({Value(1), Value::array({Value("x")})}));
    EXPECT_EQ(s->dictForKey("dict"), dict);
    EXPECT_EQ(s->allKeys().size(), 8u);
}

TEST_F(SettingsTest, TypedReadsConvertAndFallBack) {
    auto s = open();
    s->set("yes", "YES");
    // The integer read skips the leading space and stops at the first character that is not a
    // digit, giving 42.
    s->set("number text", " 42abc");
    s->set("int", 7);
    s->set("list", Value::array({Value(1)}));

    EXPECT_TRUE(s->boolForKey("yes"));
    EXPECT_EQ(s->integerForKey("number text"), 42);
    EXPECT_EQ(s->stringForKey("int"), "7");
    EXPECT_EQ(s->doubleForKey("int"), 7.0);
    EXPECT_TRUE(s->boolForKey("absent", true));
    EXPECT_EQ(s->integerForKey("absent", 5), 5);
    EXPECT_EQ(s->stringForKey("absent", "fallback"), "fallback");
    // The number 7 has a text form and converts, but a list has none, so the caller's fallback is
    // returned.
    EXPECT_EQ(s->stringForKey("list", "fallback"), "fallback");
    // Wrong kind: nothing.
    EXPECT_TRUE(s->dictForKey("list").isNull());
    // Container and data reads do not convert: 7 is not wrapped into a list, and the text "YES" is
    // not taken as bytes.
    EXPECT_TRUE(s->arrayForKey("int").isNull());
    EXPECT_TRUE(s->dataForKey("yes").isNull());
    EXPECT_TRUE(s->valueForKey("absent").isNull());

    EXPECT_TRUE(s->exists("int"));
    s->set("int", Value());  // setting nothing removes
    EXPECT_FALSE(s->exists("int"));
    s->remove("yes");
    EXPECT_FALSE(s->exists("yes"));
}

TEST_F(SettingsTest, RegisteredDefaultsAreReadButNeverWritten) {
    {
        auto s = open();
        Value defaults = Value::dict();
        defaults.set("VTRL_fontSize", 14);
        defaults.set("VTRL_sound", true);
        s->registerDefaults(defaults);
        EXPECT_EQ(s->integerForKey("VTRL_fontSize"), 14);
        EXPECT_TRUE(s->boolForKey("VTRL_sound"));
        // Registered defaults answer the typed reads, while exists and allKeys look at stored
        // values alone.
        EXPECT_FALSE(s->exists("VTRL_fontSize"));
        EXPECT_TRUE(s->allKeys().empty());

        s->set("VTRL_fontSize", 18);
        EXPECT_EQ(s->integerForKey("VTRL_fontSize"), 18);
        s->remove("VTRL_fontSize");
        EXPECT_EQ(s->integerForKey("VTRL_fontSize"), 14);  // the default shows again
        s->set("other", 1);
        ASSERT_TRUE(s->synchronize().ok());
    }
    // Parses the file directly instead of opening a store, so the check sees exactly what was
    // written.
    auto back = core::plist::parse(testsupport::readFile(path));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Value({{"other", 1}}));
    auto s = open();
    // Defaults belong to the store they were registered with; this new one has none, so the read
    // falls back to false.
    EXPECT_FALSE(s->exists("VTRL_sound"));
    EXPECT_FALSE(s->boolForKey("VTRL_sound"));
}

TEST_F(SettingsTest, PrefixRemovalAndEnumeration) {
    {
        auto s = open();
        // Set in no particular order, since the listings below must come back sorted. "VTRR" has
        // no underscore and so must escape the prefix "VTRR_".
        for (const char* k : {"VTRR_a", "VTRR_b", "VTRT_topic1", "VTRL_keep", "VTRR", "VTRS_run"}) s->set(k, 1);
        EXPECT_EQ(s->keysWithPrefix("VTRR_"), (std::vector<std::string>{"VTRR_a", "VTRR_b"}));
        EXPECT_EQ(s->allKeys(),
                  (std::vector<std::string>{"VTRL_keep", "VTRR", "VTRR_a", "VTRR_b", "VTRS_run", "VTRT_topic1"}));
        s->removeKeysWithPrefix("VTRR_");
        s->removeKeysWithPrefix("VTRS_");
        EXPECT_EQ(s->allKeys(), (std::vector<std::string>{"VTRL_keep", "VTRR", "VTRT_topic1"}));
    }
    // Nothing called synchronize above, so the removals got here through the write at destruction.
    auto s = open();
    EXPECT_EQ(s->allKeys(), (std::vector<std::string>{"VTRL_keep", "VTRR", "VTRT_topic1"}));
    s->eraseAll();
    EXPECT_TRUE(s->allKeys().empty());
    ASSERT_TRUE(s->synchronize().ok());
    EXPECT_TRUE(open()->allKeys().empty());
}

TEST_F(SettingsTest, MemoryOnlyPrefixesStayOffTheDisk) {
    {
        auto s = open();
        // VTRS_ is a memory-only prefix under the default options: it reads back normally in this
        // store but never reaches the file.
        s->set("VTRS_session", "secret-ish");
        s->set("VTRL_kept", "kept");
        EXPECT_EQ(s->stringForKey("VTRS_session"), "secret-ish");
        EXPECT_TRUE(s->exists("VTRS_session"));
        ASSERT_TRUE(s->synchronize().ok());
    }
    EXPECT_EQ(testsupport::readFile(path).find("VTRS_session"), std::string::npos);
    {
        auto s = open();
        EXPECT_FALSE(s->exists("VTRS_session"));
        EXPECT_EQ(s->stringForKey("VTRL_kept"), "kept");
    }
    Settings::Options options;
    // The assignment replaces the default list, so VTRS_ has to be named again beside TMP_.
    options.memoryOnlyPrefixes = {"TMP_", "VTRS_"};
    {
        auto s = open(options);
        s->set("TMP_x", 1);
        s->set("VTRS_y", 1);
        ASSERT_TRUE(s->synchronize().ok());
    }
    // Opened with default options, under which TMP_ is an ordinary prefix, so a TMP_x left in the
    // file would be listed here.
    EXPECT_EQ(open()->allKeys(), std::vector<std::string>{"VTRL_kept"});
}

TEST_F(SettingsTest, KeysNeverBecomeFileNames) {
    // Path separators, parent steps, an absolute path, a line break and a space: each would matter
    // if keys were used as file names.
    const std::string keys[] = {"http://forum.example/a/../b", "../../escape", "/etc/passwd", "a\nb", "user name"};
    {
        auto s = open();
        for (const auto& k : keys) s->set(k, k);
        ASSERT_TRUE(s->synchronize().ok());
    }
    EXPECT_EQ(folderNames(), std::vector<std::string>{"settings.plist"});
    auto s = open();
    for (const auto& k : keys) EXPECT_EQ(s->stringForKey(k), k);
}

TEST_F(SettingsTest, ChangesAreWrittenSoonWithoutAsking) {
    Settings::Options options;
    options.flushDelay = 0.02;
    auto s = open(options);
    s->set("later", "yes");
    // No synchronize here: the text can only arrive through the store's own delayed write.
    EXPECT_TRUE(eventually([&] { return testsupport::readFile(path).find("later") != std::string::npos; }));
    // A second change shows that the delayed write is scheduled again after it has run once.
    s->set("later", "changed");
    EXPECT_TRUE(eventually([&] { return testsupport::readFile(path).find("changed") != std::string::npos; }));
}

TEST_F(SettingsTest, DestructionWritesPendingChanges) {
    Settings::Options options;
    // Far longer than the test runs, which leaves destruction as the one occasion to write.
    options.flushDelay = 3600;
    {
        auto s = open(options);
        s->set("pending", 1);
    }
    EXPECT_TRUE(open()->exists("pending"));
}

TEST_F(SettingsTest, InterruptedWriteKeepsTheOldFile) {
    Settings::Options noBackgroundWrites;
    // Keeps the background writer from running into the faults set below, so each fault meets the
    // write it is meant for.
    noBackgroundWrites.flushDelay = 3600;
    {
        auto s = open(noBackgroundWrites);
        s->set("value", "old");
        ASSERT_TRUE(s->synchronize().ok());

        s->set("value", "new");
        // The fault stays in force until it is set back to None, so it is cleared right after the
        // one call it is for.
        core::setWriteFaultForTesting(core::WriteFault::CrashAfterPartialWrite);
        auto crashed = s->synchronize();
        core::setWriteFaultForTesting(core::WriteFault::None);
        EXPECT_FALSE(crashed.ok());
        EXPECT_EQ(folderNames().size(), 2u);  // the file and a partial temporary one
        auto onDisk = core::plist::parse(testsupport::readFile(path));
        ASSERT_TRUE(onDisk.ok());
        EXPECT_EQ((*onDisk)["value"], Value("old"));

        core::setWriteFaultForTesting(core::WriteFault::RenameFails);
        // The earlier failure left the change pending, so this call attempts the write again and
        // now fails at the rename.
        EXPECT_FALSE(s->synchronize().ok());
        core::setWriteFaultForTesting(core::WriteFault::None);
        EXPECT_EQ((*core::plist::parse(testsupport::readFile(path)))["value"], Value("old"));

        // Simulate the program dying here: the store's final write does not happen.
        core::setWriteFaultForTesting(core::WriteFault::RenameFails);
        // Destruction would otherwise store "new", and the reopened store could no longer show
        // that the old file survived.
        s.reset();
        core::setWriteFaultForTesting(core::WriteFault::None);
    }
    auto s = open();
    EXPECT_EQ(s->stringForKey("value"), "old");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"settings.plist"});  // leftover cleaned
    // The next write succeeds.
    s->set("value", "newer");
    ASSERT_TRUE(s->synchronize().ok());
    EXPECT_EQ(open()->stringForKey("value"), "newer");
}

// No value can take the file past the size at which the next start would set
// it aside: such a write is refused and everything stored before stays.
TEST_F(SettingsTest, AWriteThatWouldPassTheLimitIsRefused) {
    Settings::Options small;
    // 65,536 bytes. The limit applies to the written form, not to the raw values: three raw halves
    // of 20,480 bytes come to 61,440 and would fit, yet the third is refused below.
    small.maxFileBytes = 64 * 1024;
    small.flushDelay = 3600;
    {
        auto s = open(small);
        s->set("keep", "me");
        s->set("config", Value{{"is_open", true}});
        ASSERT_TRUE(s->synchronize().ok());

        // Too large at once, too deep to be small on disk, and too large only
        // together with what is stored already.
        Value deep = Value("x");
        // The padding adds up to just 10,000 bytes over 250 levels; the markup around the nested
        // dictionaries is what makes this large.
        for (int i = 0; i < 250; ++i) deep = Value{{"k", deep}, {"pad", std::string(40, 'p')}};
        Value many = Value::array();
        // No element is large, but the numbers 0 to 19999 have 88,890 digits between them, which
        // as decimal text is already more than 65,536.
        for (int i = 0; i < 20000; ++i) many.push(i);
        const Value refused[] = {Value::data(std::string(100 * 1024, 'x')), deep, many};
        for (const Value& v : refused) {
            core::Status st = s->trySet("config", v);
            ASSERT_FALSE(st.ok());
            EXPECT_TRUE(st.error().is(core::kSettingsErrorDomain, core::kSettingsTooLarge)) << st.error().describe();
            // A refusal leaves the earlier value in place; the key is neither emptied nor removed.
            EXPECT_EQ(s->valueForKey("config"), (Value{{"is_open", true}}));
        }
        s->set("config", Value::data(std::string(100 * 1024, 'x')));  // set refuses it the same way
        EXPECT_EQ(s->valueForKey("config"), (Value{{"is_open", true}}));

        // Each half fits; both together do not.
        ASSERT_TRUE(s->trySet("half1", Value::data(std::string(20 * 1024, 'a'))).ok());
        // In base64, as XML property lists hold data, 20,480 bytes become 27,308 characters. Two
        // make 54,616 and fit; a third would make 81,924.
        ASSERT_TRUE(s->trySet("half2", Value::data(std::string(20 * 1024, 'b'))).ok());
        EXPECT_FALSE(s->trySet("half3", Value::data(std::string(20 * 1024, 'c'))).ok());
        // Replacing a value counts what it frees.
        EXPECT_TRUE(s->trySet("half2", Value::data(std::string(21 * 1024, 'b'))).ok());
        // Removing one makes room again.
        s->remove("half1");
        EXPECT_TRUE(s->trySet("half3", Value::data(std::string(20 * 1024, 'c'))).ok());
        // Removal by prefix has to give room back as well: the 40 KiB value would not fit beside
        // half2 and half3.
        s->removeKeysWithPrefix("half");
        EXPECT_TRUE(s->trySet("big", Value::data(std::string(40 * 1024, 'd'))).ok());

        // Values for one run are not written, so they are not limited.
        EXPECT_TRUE(s->trySet("VTRS_big", Value::data(std::string(100 * 1024, 'x'))).ok());
        ASSERT_TRUE(s->synchronize().ok());
        // Measures the real file, so the size the store reckons with may not fall short of what it
        // writes.
        EXPECT_LE(core::fileSize(path).valueOr(0), small.maxFileBytes);
    }
    // Opened under the same limit, so a file that had grown past it would be set aside and these
    // reads would fail.
    auto s = open(small);
    EXPECT_EQ(s->stringForKey("keep"), "me");
    EXPECT_EQ(s->valueForKey("config"), (Value{{"is_open", true}}));
    EXPECT_EQ(s->dataForKey("big").bytes().size(), 40u * 1024);
    // The file that was read counts too.
    EXPECT_FALSE(s->trySet("more", Value::data(std::string(30 * 1024, 'e'))).ok());
}

TEST_F(SettingsTest, DamagedFileIsSetAside) {
    // Unparsable text, a well-formed list whose top level is the wrong kind, and an empty file. An
    // existing empty file counts as damaged, unlike a missing one.
    const std::string damaged[] = {
        "this is not a property list",
        "<plist><array><string>a list, not a dictionary</string></array></plist>",
        "",
    };
    for (const auto& content : damaged) {
        // Each round starts from an empty folder, or the names counted below would include those
        // of the round before.
        ASSERT_TRUE(core::removeTree(folder).ok());
        ASSERT_TRUE(core::createDirectories(folder).ok());
        { std::ofstream(path, std::ios::binary) << content; }
        {
            auto s = open();
            EXPECT_TRUE(s->allKeys().empty());
            auto names = folderNames();
            // A single name shows the file was renamed, not copied.
            ASSERT_EQ(names.size(), 1u);
            // rfind with position 0 tests for a prefix, leaving whatever follows the dash open.
            EXPECT_EQ(names[0].rfind("settings.plist.damaged-", 0), 0u) << names[0];
            EXPECT_EQ(testsupport::readFile(folder + "/" + names[0]), content);
            s->set("fresh", 1);
            ASSERT_TRUE(s->synchronize().ok());
        }
        EXPECT_TRUE(open()->exists("fresh"));
        // The set-aside file and the new settings.plist: a later start does not clear the damaged
        // one away.
        EXPECT_EQ(folderNames().size(), 2u);
    }
}

TEST_F(SettingsTest, ManyThreadsWriteAndRead) {
    Settings::Options options;
    // So short that background writes overlap with the threads' changes and reads.
    options.flushDelay = 0.001;
    {
        auto s = open(options);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The loop variable t is copied because it changes while the threads run; the store is
            // shared by reference and outlives them through the joins below.
            threads.emplace_back([&s, t] {
                for (int i = 0; i < 200; ++i) {
                    // Keys carry the thread number, so no two threads share one and each must read
                    // back exactly what it just set.
                    std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                    s->set(key, i);
                    EXPECT_EQ(s->integerForKey(key), i);
                    if (i % 50 == 0) s->keysWithPrefix("t");
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(s->allKeys().size(), 800u);
    }
    auto s = open();
    EXPECT_EQ(s->allKeys().size(), 800u);
    EXPECT_EQ(s->integerForKey("t3_199"), 199);
}

// The settings file is the program's own: a link put in its place is not
// followed, neither to read what it points to nor to write there.
TEST_F(SettingsTest, ALinkInPlaceOfTheFileIsNeitherReadNorWrittenThrough) {
    ASSERT_TRUE(core::createDirectories(folder).ok());
    const std::string target = dir.file("elsewhere.plist");
    // A valid settings file, so if the link were followed the key "stolen" would really show up.
    auto xml = core::plist::toXml(Value{{"stolen", "from elsewhere"}});
    ASSERT_TRUE(xml.ok());
    ASSERT_TRUE(testsupport::writeFile(target, *xml));
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    {
        auto s = open();
        EXPECT_FALSE(s->exists("stolen"));
        s->set("fresh", 1);
        ASSERT_TRUE(s->synchronize().ok());
    }
    EXPECT_EQ(testsupport::readFile(target), *xml);
    struct stat st {};
    // lstat describes the path itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(open()->exists("fresh"));
}

// A folder that cannot take the file: the failure is logged once, not at
// every change; once a write succeeds, a new failure is logged again.
TEST_F(SettingsTest, AFailingWriteIsLoggedOnceUntilAWriteSucceeds) {
    auto failures = [](const std::string& log) {
        size_t n = 0;
        // Moving on by one after each hit keeps find from returning the same place again.
        for (size_t at = 0; (at = log.find("could not write the settings file", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    // A file where the folder should be: nothing can be written below it.
    ASSERT_TRUE(testsupport::writeFile(folder, "not a folder"));
    Settings::Options options;
    // With no delay the store's own writer may try as well, so the single log line has to hold
    // across both ways of writing.
    options.flushDelay = 0;
    auto s = open(options);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        s->set("k" + std::to_string(i), i);
        EXPECT_FALSE(s->synchronize().ok());
    }
    // Swapping the blocking file for a real folder lets the next write through, and that success
    // is what allows logging again.
    ASSERT_TRUE(core::removeFile(folder).ok());
    ASSERT_TRUE(core::createDirectories(folder).ok());
    s->set("ok", true);
    EXPECT_TRUE(s->synchronize().ok());
    ASSERT_TRUE(core::removeTree(folder).ok());
    ASSERT_TRUE(testsupport::writeFile(folder, "not a folder again"));
    s->set("again", true);
    EXPECT_FALSE(s->synchronize().ok());
    s->set("and again", true);
    EXPECT_FALSE(s->synchronize().ok());
    ASSERT_TRUE(core::removeFile(folder).ok());
    ASSERT_TRUE(core::createDirectories(folder).ok());
    s.reset();  // the last write succeeds
    // Taken after the store is gone, so nothing it logs on its last write is missed.
    const std::string log = testing::internal::GetCapturedStderr();
    // One line for the five failures before the successful write and one for the two after it.
    EXPECT_EQ(failures(log), 2u) << log;
    EXPECT_TRUE(open()->exists("and again"));
}

// A write the disk refuses is noted for the user interface: the first one of
// a run reaches the handler (also one installed after it), the later ones
// only count; the values stay readable from memory.
TEST_F(SettingsTest, ARefusedWriteIsToldOncePerRun) {
    // The count and the handler outlast a store, so refusals from earlier tests would otherwise be
    // counted here.
    core::resetStorageRefusedForTesting();
    ASSERT_TRUE(testsupport::writeFile(folder, "not a folder"));
    Settings::Options options;
    options.flushDelay = 0;
    auto s = open(options);
    testing::internal::CaptureStderr();
    s->set("first", 1);
    EXPECT_FALSE(s->synchronize().ok());
    // (The store's writer may have tried too.)
    EXPECT_GE(core::storageRefusals(), 1);
    // The handler holds its own share of both objects, so they stay valid for as long as it is
    // installed.
    auto told = std::make_shared<int>(0);
    auto why = std::make_shared<std::string>();
    core::setStorageRefusedHandler([told, why](const core::Error& e) {
        ++*told;
        *why = e.message;
    });
    EXPECT_EQ(*told, 1);  // the refusal noted before the handler came
    EXPECT_NE(why->find("Not a directory"), std::string::npos) << *why;
    for (int i = 0; i < 3; ++i) {
        s->set("more" + std::to_string(i), i);
        EXPECT_FALSE(s->synchronize().ok());
    }
    EXPECT_EQ(*told, 1);
    // One refusal before the handler and three in the loop; more are possible because the
    // background writer tries too.
    EXPECT_GE(core::storageRefusals(), 4);
    EXPECT_EQ(s->integerForKey("more2"), 2);
    // Clears the way before the store's last write at destruction.
    ASSERT_TRUE(core::removeFile(folder).ok());
    s.reset();
    (void)testing::internal::GetCapturedStderr();
    // Leaves neither this handler nor the count behind for later tests.
    core::resetStorageRefusedForTesting();
}
