// Making a directory record the current forum: the connector base address,
// the per-forum defaults and the name that fits the title bar.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "directory/ZBEntranceController.h"
#include "services/ShellState.h"
#include "ui/Label.h"

namespace {

using directory::ZBEntranceController;

// Records go in through prepareForumEntry and the outcome is read back from two process-wide
// singletons, Settings and ShellState. Both are cleared before and after each test, so no stored
// key or current forum passes from one test to the next.
class ForumEntryRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
    }
    void TearDown() override {
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
    }
};

TEST_F(ForumEntryRecordTest, TheRecordBecomesTheCurrentForumWithItsDefaults) {
    // A null ext or plexoDir means the key must be gone after the entry, which is not the same as
    // a key holding an empty text.
    struct Case {
        const char* label;
        core::Value record;
        const char* base;
        const char* ext;       // nullptr: removed
        const char* plexoDir;  // nullptr: removed
        bool hostedImages;
        int64_t signature;
        bool viglink;
    };
    const Case cases[] = {
        {"no scheme, every default", core::Value{{"id", "7"}, {"name", "Plain"}, {"url", "forum.example.com/board"}},
         "http://forum.example.com/board/", nullptr, nullptr, true, 0, false},
        {"capital https kept",
         core::Value{{"id", 8},
                     {"name", "Caps"},
                     {"url", "HTTPS://x.example.org/"},
                     {"ext", "php5"},
                     {"plexo_dir", "mobiquo"},
                     {"hosted_image_support", false},
                     {"zubrik_signature", 2},
                     {"viglink_support", true}},
         "HTTPS://x.example.org/", "php5", "mobiquo", false, 2, true},
        {"negative signature, empty texts",
         core::Value{{"id", "9"},
                     {"name", "Neg"},
                     {"url", "http://n.example.com"},
                     {"ext", ""},
                     {"plexo_dir", ""},
                     {"zubrik_signature", -3}},
         "http://n.example.com/", nullptr, nullptr, true, 0, false},
    };
    core::Settings& settings = core::Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Values left by an earlier entry of the same address.
        settings.set(std::string("VTRS_hasExt:") + c.base, "old");
        settings.set(std::string("VTRS_hasPlexoDir:") + c.base, "old");
        settings.set(std::string("directory_forumTwitter:") + c.base, "kept");
        // With false as the second argument the name is stored at full length, so it can be
        // compared with the record's own name below.
        const auto base = ZBEntranceController::prepareForumEntry(c.record, false);
        // This must stop the test on failure, since the next line dereferences the optional.
        ASSERT_TRUE(base.has_value());
        EXPECT_EQ(*base, c.base);
        EXPECT_EQ(ShellState::currentForumURL(), c.base);
        // The record's id goes through integerValue here as well, so the text "7" and the number 8
        // are both compared as integers, and the label for the first case is "Forum-7".
        EXPECT_EQ(ShellState::currentForumID(), c.record["id"].integerValue());
        EXPECT_EQ(ShellState::currentForumLabel(), "Forum-" + std::to_string(c.record["id"].integerValue()));
        EXPECT_EQ(ShellState::currentForumName(), c.record["name"].stringValue());
        const std::string ext = std::string("VTRS_hasExt:") + c.base;
        const std::string plexo = std::string("VTRS_hasPlexoDir:") + c.base;
        if (c.ext)
            EXPECT_EQ(settings.stringForKey(ext), c.ext);
        else
            EXPECT_FALSE(settings.exists(ext));
        if (c.plexoDir)
            EXPECT_EQ(settings.stringForKey(plexo), c.plexoDir);
        else
            EXPECT_FALSE(settings.exists(plexo));
        // The fallback is the opposite of the expected value, so a key that was never written
        // fails the check instead of passing by its default.
        EXPECT_EQ(settings.boolForKey(std::string("VTRS_enableZBAttachment:") + c.base, !c.hostedImages),
                  c.hostedImages);
        // No case expects -1, so getting it back means the key is missing.
        EXPECT_EQ(settings.integerForKey(std::string("VTRS_enabledZBSignature:") + c.base, -1), c.signature);
        EXPECT_EQ(settings.boolForKey(std::string("VTRS_viglinkSupport:") + c.base, !c.viglink), c.viglink);
        // The Twitter account is the list's to write, not this step's.
        EXPECT_EQ(settings.stringForKey(std::string("directory_forumTwitter:") + c.base), "kept");
    }
}

TEST_F(ForumEntryRecordTest, ConnectorFolderAndExtensionMustBeOnePlainSegment) {
    // The inputs are core::Value rather than strings so that a case can also pass a number.
    struct Case {
        core::Value ext, folder;
        const char* storedExt;     // nullptr: removed (the default)
        const char* storedFolder;  // nullptr: removed (the default)
    };
    // Letters, digits, hyphens and inner dots pass, as in "plexo-2.v1". A slash, question mark,
    // hash, space or percent sign is refused, and so are "." and ".." alone. The numbers 12 and 7
    // are refused too, not turned into text.
    const Case cases[] = {
        {"php5", "mobiquo", "php5", "mobiquo"},
        {"NONE", "plexo-2.v1", "NONE", "plexo-2.v1"},
        {"../../etc/passwd", "../admin", nullptr, nullptr},
        {"php?x=1", "a/b", nullptr, nullptr},
        {"php#", "..", nullptr, nullptr},
        {".", ".", nullptr, nullptr},
        {"ph p", "dir%2F", nullptr, nullptr},
        {12, 7, nullptr, nullptr},
    };
    core::Settings& settings = core::Settings::shared();
    const std::string base = "http://seg.example.com/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext.description() + " " + c.folder.description());
        // With an old value in place, a refused one must remove the key; merely skipping the write
        // would leave "old" behind.
        settings.set("VTRS_hasExt:" + base, "old");
        settings.set("VTRS_hasPlexoDir:" + base, "old");
        const core::Value record{{"id", 4}, {"url", "seg.example.com"}, {"ext", c.ext}, {"plexo_dir", c.folder}};
        // A refused extension or folder does not stop the entry: the address is still returned. An
        // empty result becomes "" and fails the comparison.
        ASSERT_EQ(ZBEntranceController::prepareForumEntry(record, false).value_or(""), base);
        if (c.storedExt)
            EXPECT_EQ(settings.stringForKey("VTRS_hasExt:" + base), c.storedExt);
        else
            EXPECT_FALSE(settings.exists("VTRS_hasExt:" + base));
        if (c.storedFolder)
            EXPECT_EQ(settings.stringForKey("VTRS_hasPlexoDir:" + base), c.storedFolder);
        else
            EXPECT_FALSE(settings.exists("VTRS_hasPlexoDir:" + base));
    }
}

TEST_F(ForumEntryRecordTest, AFortyCharacterNameJustTooWideKeepsThirtyAndDots) {
    auto width = [](const std::string& text) {
        // The limit is far wider than any sample, so the label reports the text's natural width on
        // one line.
        ui::Label probe(text);
        probe.setFont(gfx::Font::boldSystem(19));
        return probe.sizeThatFits(ui::Size(100000, 1000)).width;
    };
    // Forty characters a little over 280 points, thirty of them and "..."
    // within: wide letters at the end, more of them in front until it fits.
    std::string name;
    // Each round turns one more narrow letter into a wide one while the length stays 40: with
    // wideInFront 5 it is 5 + 25 + 10. The loop ends at the first sample that fits the case.
    for (int wideInFront = 0; wideInFront <= 30 && name.empty(); ++wideInFront) {
        const std::string c = std::string(size_t(wideInFront), 'W') + std::string(size_t(30 - wideInFront), 'i') +
                              std::string(10, 'W');
        // Both bounds are needed: the whole name is too wide, yet one cut of ten already fits, so
        // exactly thirty characters must remain.
        if (width(c) > 280 && width(c.substr(0, 30) + "...") <= 280) name = c;
    }
    ASSERT_FALSE(name.empty()) << "no forty-character sample fits the case in this font";
    ASSERT_EQ(name.size(), 40u);
    EXPECT_EQ(ZBEntranceController::shortenedForumName(name), name.substr(0, 30) + "...");
    // Only the last argument differs between the two entries: true stores the shortened name,
    // false the whole one.
    ZBEntranceController::prepareForumEntry(core::Value{{"id", 1}, {"url", "w.example"}, {"name", name}}, true);
    EXPECT_EQ(ShellState::currentForumName(), name.substr(0, 30) + "...");
    ZBEntranceController::prepareForumEntry(core::Value{{"id", 1}, {"url", "w.example"}, {"name", name}}, false);
    EXPECT_EQ(ShellState::currentForumName(), name);
}

TEST_F(ForumEntryRecordTest, ARecordWithoutAnAddressEntersNothing) {
    // A forum is already current, so a refused record can be seen to leave it in place.
    ShellState::setCurrentForum("http://before.example.com/", "Before", 3);
    // The address is absent, empty, or a number instead of text; all three are refused.
    for (const core::Value& record : {core::Value{{"id", "5"}, {"name", "No url"}},
                                      core::Value{{"id", "5"}, {"url", ""}}, core::Value{{"id", "5"}, {"url", 12}}}) {
        EXPECT_FALSE(ZBEntranceController::prepareForumEntry(record, true).has_value());
        EXPECT_EQ(ShellState::currentForumURL(), "http://before.example.com/");
    }
}

TEST_F(ForumEntryRecordTest, ALongNameIsCutTenCharactersAtATimeUntilItFits) {
    auto width = [](const std::string& text) {
        ui::Label probe(text);
        probe.setFont(gfx::Font::boldSystem(19));
        return probe.sizeThatFits(ui::Size(100000, 1000)).width;
    };
    const std::string fits = "Short Forum";
    EXPECT_EQ(ZBEntranceController::shortenedForumName(fits), fits);

    const std::string long40 = "The Very Long Name Of A Discussion Board";
    ASSERT_EQ(long40.size(), 40u);
    ASSERT_GT(width(long40), 280);
    const std::string cut = ZBEntranceController::shortenedForumName(long40);
    // Below three characters the subtraction in the next line would wrap around and substr would
    // throw.
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    const std::string kept = cut.substr(0, cut.size() - 3);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // kept text is a prefix.
    EXPECT_EQ(long40.rfind(kept, 0), 0u);
    // From 40 characters, only 30, 20, 10 or 0 may be kept.
    EXPECT_EQ((long40.size() - kept.size()) % 10, 0u);
    EXPECT_LE(width(cut), 280);
    // One step less would still be too wide.
    EXPECT_GT(width(long40.substr(0, kept.size() + 10) + (kept.size() + 10 < long40.size() ? "..." : "")), 280);

    // Characters, not bytes: a name of wide letters is never split inside one.
    const std::string wide = "ÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜ";
    const std::string wideCut = ZBEntranceController::shortenedForumName(wide);
    // Each of these letters takes two bytes in UTF-8, so ten characters are 20 bytes; the 3 taken
    // off are the dots. Dropping 20 letters removes 40 bytes and passes, while a cut inside a
    // letter would leave an odd difference.
    EXPECT_EQ((wide.size() - (wideCut.size() - 3)) % 20, 0u);
    EXPECT_LE(width(wideCut), 280);
}

}  // namespace
