/*
 * Checks which languages a text lookup tries, in what order, and what it returns from good,
 * damaged and missing GNU .mo catalogs. Tests write catalogs into a temporary tree, choose
 * languages through the locale variables and call reloadLocalization so that the change is seen;
 * lookups then go through localized, localizedText or toolkitText. That state belongs to the whole
 * process, so the fixture starts each test from cleared variables and its own directory.
 */
#include "core/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Writes a GNU .mo catalog by hand (sorted originals, no hash table).
std::string makeMo(Pairs pairs, bool bigEndian) {
    // The format requires originals in byte order, so that a reader can find a key by binary
    // search. The argument is a copy, so the caller may list its pairs in any order.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    // Appends 32 bits in the chosen byte order. Little-endian uses shifts 0, 8, 16 and 24, so
    // 0x950412de comes out as de 12 04 95; big-endian uses the reverse.
    auto word = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            const int shift = bigEndian ? 24 - 8 * k : 8 * k;
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const auto n = static_cast<uint32_t>(pairs.size());
    // The header is seven words, 28 bytes, and each table entry is a length and an offset, 8
    // bytes. With two pairs the originals start at 28, the translations at 44 and the strings at
    // 60.
    const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
    // Written in the catalog's own byte order, which is how a reader tells which order the other
    // words use.
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(0);
    std::string blob;
    std::vector<std::pair<uint32_t, uint32_t>> keys, values;
    for (const auto& [k, v] : pairs) {
        // Offsets count from the start of the file, so the entry is recorded before its text is
        // appended. The length leaves out the closing NUL. With Hello/Hallo and Reply/Antworten
        // the keys lie at 60 and 66, the translations at 72 and 78.
        keys.emplace_back(static_cast<uint32_t>(k.size()), strings + static_cast<uint32_t>(blob.size()));
        blob += k;
        blob += '\0';
    }
    for (const auto& [k, v] : pairs) {
        values.emplace_back(static_cast<uint32_t>(v.size()), strings + static_cast<uint32_t>(blob.size()));
        blob += v;
        blob += '\0';
    }
    // Both tables must follow the header in this order and without a gap, or the offsets worked
    // out above would be wrong.
    for (auto [len, off] : keys) word(len), word(off);
    for (auto [len, off] : values) word(len), word(off);
    return out + blob;
}

void writeFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << data;
}

// Keeps the locale environment, the directory and the switch as they were.
class LocalizationTest : public testing::Test {
protected:
    // The loops and saved_ rely on there being four names, and the table in
    // PreferredLanguagesFromEnvironment lists its values in this same order.
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (size_t i = 0; i < 4; ++i) {
            // An unset variable leaves its entry empty, so TearDown removes it instead of setting
            // it to an empty string.
            if (const char* v = std::getenv(kVars[i])) saved_[i] = v;
            unsetenv(kVars[i]);
        }
        savedDir_ = core::localizationDirectory();
        core::setLocalizationDirectory(dir_.path());
        core::setDisplayInEnglish(false);
        core::reloadLocalization();
    }
    void TearDown() override {
        for (size_t i = 0; i < 4; ++i) {
            if (saved_[i]) setenv(kVars[i], saved_[i]->c_str(), 1);
            else unsetenv(kVars[i]);
        }
        core::setLocalizationDirectory(savedDir_);
        core::setDisplayInEnglish(false);
        core::reloadLocalization();
    }
    void useLanguages(const char* language) {
        setenv("LANGUAGE", language, 1);
        core::reloadLocalization();
    }
    fs::path catalog(const std::string& lang, const std::string& table) const {
        return fs::path(dir_.path()) / lang / "LC_MESSAGES" / (table + ".mo");
    }

    testsupport::TempDir dir_;

private:
    std::optional<std::string> saved_[4];
    std::string savedDir_;
};

}  // namespace

TEST_F(LocalizationTest, PreferredLanguagesFromEnvironment) {
    struct Case {
        // LANGUAGE wins over LC_ALL, then LC_MESSAGES, then LANG; an empty LANGUAGE counts as
        // unset. In "de-AT:fr.UTF-8:de_AT::en" the hyphen becomes an underscore, the charset is
        // cut, and the repeated de_AT and the empty item are dropped, leaving de_AT, fr, en. A
        // modifier such as @latin stays.
        const char *language, *lcAll, *lcMessages, *lang;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {"en"}},
        {nullptr, nullptr, nullptr, "C", {"en"}},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", {"pt_BR"}},
        {nullptr, nullptr, "fr_FR.UTF-8", "pt_BR.UTF-8", {"fr_FR"}},
        {nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", "pt_BR.UTF-8", {"ja_JP"}},
        {"de-AT:fr.UTF-8:de_AT::en", nullptr, nullptr, "pt_BR.UTF-8", {"de_AT", "fr", "en"}},
        {"", nullptr, nullptr, "sr_RS.UTF-8@latin", {"sr_RS@latin"}},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        for (size_t i = 0; i < 4; ++i) {
            // A null has to unset the variable, as the previous row's value is still in the
            // environment.
            if (values[i]) setenv(kVars[i], values[i], 1);
            else unsetenv(kVars[i]);
        }
        core::reloadLocalization();
        EXPECT_EQ(core::preferredLanguages(), c.expected);
    }
}

TEST_F(LocalizationTest, LooksUpByLanguageWithFallbacks) {
    writeFile(catalog("de", "zubrik"), makeMo({{"Hello", "Hallo"}, {"Reply", "Antworten"}}, false));
    writeFile(catalog("de_AT", "zubrik"), makeMo({{"Hello", "Servus"}}, true));  // other byte order
    writeFile(catalog("fr", "zubrik"), makeMo({{"Only in French", "Seulement en fran\xC3\xA7" "ais"}}, false));
    writeFile(catalog("de", "kxkit"), makeMo({{"Loading...", "Laden..."}}, false));

    // "de" isn't listed, yet its catalog is searched after de_AT and before fr, because a regional
    // language falls back to its base.
    useLanguages("de_AT.UTF-8:fr");
    EXPECT_EQ(core::localized(core::kApplicationTable, "Hello"), "Servus");       // de_AT first
    EXPECT_EQ(core::localized(core::kApplicationTable, "Reply"), "Antworten");    // then de
    EXPECT_EQ(core::localized(core::kApplicationTable, "Only in French"), "Seulement en fran\xC3\xA7" "ais");
    EXPECT_EQ(core::localized(core::kApplicationTable, "Missing"), "Missing");
    EXPECT_EQ(core::toolkitText("Loading..."), "Laden...");
    EXPECT_EQ(core::toolkitText("Hello"), "Hello");  // tables are separate
    EXPECT_EQ(core::localizedText("Reply"), "Antworten");

    // English ends the search: the keys are English.
    useLanguages("en:de");
    EXPECT_EQ(core::localizedText("Reply"), "Reply");
    useLanguages("C");
    EXPECT_EQ(core::localizedText("Reply"), "Reply");

    // With LANGUAGE unset, LANG decides, installed locale or not.
    unsetenv("LANGUAGE");
    setenv("LANG", "de_DE.UTF-8", 1);
    // Called directly, since useLanguages would set LANGUAGE again.
    core::reloadLocalization();
    EXPECT_EQ(core::localizedText("Hello"), "Hallo");
}

TEST_F(LocalizationTest, DisplayInEnglishSwitch) {
    writeFile(catalog("de", "zubrik"), makeMo({{"Reply", "Antworten"}}, false));
    writeFile(catalog("de", "kxkit"), makeMo({{"Done", "Fertig"}}, false));
    useLanguages("de");
    EXPECT_EQ(core::localizedText("Reply"), "Antworten");
    // Takes effect without a reload, and only for localizedText: localized and toolkitText go on
    // translating.
    core::setDisplayInEnglish(true);
    EXPECT_TRUE(core::displayInEnglish());
    EXPECT_EQ(core::localizedText("Reply"), "Reply");
    EXPECT_EQ(core::localized(core::kApplicationTable, "Reply"), "Antworten");
    EXPECT_EQ(core::toolkitText("Done"), "Fertig");
    core::setDisplayInEnglish(false);
    EXPECT_EQ(core::localizedText("Reply"), "Antworten");
}

TEST_F(LocalizationTest, DamagedCatalogsAndBadTableNames) {
    useLanguages("de:fr");
    std::string good = makeMo({{"Hello", "Hallo"}}, false);
    // The whole catalog is 56 bytes: 28 of header, 16 of tables and 12 of strings. The cut leaves
    // 46, so the tables are intact but the entries point past the end.
    writeFile(catalog("de", "zubrik"), good.substr(0, good.size() - 10));  // strings cut off
    writeFile(catalog("fr", "zubrik"), "not a catalog at all, just text");
    // The magic number is right, but the count and the offsets are all ones, so bounds worked out
    // in 32 bits would wrap round.
    writeFile(catalog("de", "kxkit"), std::string("\xde\x12\x04\x95\xff\xff\xff\xff", 8) + std::string(40, '\xff'));
    EXPECT_EQ(core::localizedText("Hello"), "Hello");
    EXPECT_EQ(core::toolkitText("Hello"), "Hello");

    // No reload follows this write, so the lookup below works only if a table is read when it is
    // first asked for.
    writeFile(fs::path(dir_.path()) / "de" / "LC_MESSAGES" / "secret.mo", good);
    EXPECT_EQ(core::localized("secret", "Hello"), "Hallo");
    for (const char* table : {"", ".", "..", "../de/LC_MESSAGES/secret", "a/b"})
        EXPECT_EQ(core::localized(table, "Hello"), "Hello") << table;
}

// Catalogs compiled by msgfmt, as the build does, read back.
TEST_F(LocalizationTest, ReadsMsgfmtOutput) {
    if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt is not installed";
    const fs::path po = fs::path(dir_.path()) / "zubrik.po";
    writeFile(po,
              "msgid \"\"\n"
              "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"Today\"\nmsgstr \"\xE4\xBB\x8A\xE6\x97\xA5\"\n\n"
              "msgid \"%d seconds ago\"\nmsgstr \"%d \xE7\xA7\x92\xE5\x89\x8D\"\n\n"
              "msgid \"Untranslated\"\nmsgstr \"\"\n\n"
              "#, fuzzy\nmsgid \"Fuzzy\"\nmsgstr \"Unsure\"\n\n"
              "msgid \"One post\"\nmsgid_plural \"%d posts\"\nmsgstr[0] \"%d \xE4\xB8\xAA\xE5\xB8\x96\xE5\xAD\x90\"\n\n"
              "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"\xE6\x89\x93\xE5\xBC\x80\"\n");
    const fs::path mo = catalog("zh_CN", "zubrik");
    // msgfmt doesn't create the folder for its output.
    fs::create_directories(mo.parent_path());
    const std::string cmd = "msgfmt -o '" + mo.string() + "' '" + po.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    useLanguages("zh_CN");
    EXPECT_EQ(core::localizedText("Today"), "\xE4\xBB\x8A\xE6\x97\xA5");
    EXPECT_EQ(core::localizedText("%d seconds ago"), "%d \xE7\xA7\x92\xE5\x89\x8D");
    // msgfmt leaves out empty and fuzzy entries by default, so these two lookups return their
    // keys.
    EXPECT_EQ(core::localizedText("Untranslated"), "Untranslated");
    EXPECT_EQ(core::localizedText("Fuzzy"), "Fuzzy");
    // The catalog stores this key as "One post", a NUL and "%d posts". A lookup by the singular
    // alone must match it and return the first plural form.
    EXPECT_EQ(core::localizedText("One post"), "%d \xE4\xB8\xAA\xE5\xB8\x96\xE5\xAD\x90");
    // A context is part of the stored key: "menu", the byte 4, then "Open".
    EXPECT_EQ(core::localizedText("Open"), "Open");  // only with its context
}

TEST_F(LocalizationTest, ConcurrentLookups) {
    writeFile(catalog("de", "zubrik"), makeMo({{"Hello", "Hallo"}}, false));
    useLanguages("de");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // One thread reloads six times while the others look up. A lookup that caught the
                // catalog half replaced would return the key "Hello" and be counted as wrong.
                if (t == 0 && i % 50 == 0) core::reloadLocalization();
                if (core::localizedText("Hello") != "Hallo") ++wrong;
                // The result isn't needed; the call is here to run alongside the reloads.
                core::preferredLanguages();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
