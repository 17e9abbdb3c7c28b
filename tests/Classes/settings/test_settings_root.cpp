// The settings root: its rows by multitasking, language and identity, the
// detail texts, the feedback mail's text, signing the identity out, the
// language switch and the list-cache clean-up after the pages that need it.
#include "settings_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/Localization.h"
#include "core/Files.h"
#include "services/PasswordKeeper.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"
#include "ui/ProgressHUD.h"

namespace {

using settings::RootFacts;
using settings::RootRow;
using settings::RootSection;

// Gives the row names of the first section with this title. A missing section and one without rows
// look the same to the caller: both give an empty list.
std::vector<std::string> rowNames(const std::vector<RootSection>& sections, const std::string& title) {
    for (const RootSection& s : sections) {
        if (s.title != title) continue;
        std::vector<std::string> out;
        for (const RootRow& r : s.rows) out.push_back(r.name);
        return out;
    }
    return {};
}

// Matches on the id, not on the shown name, which can differ: the identity row shows an address.
// The pointer leads into the passed sections and is good only while they live unchanged; null
// means no such row.
const RootRow* findRow(const std::vector<RootSection>& sections, const std::string& id) {
    for (const RootSection& s : sections)
        for (const RootRow& r : s.rows)
            if (r.id == id) return &r;
    return nullptr;
}

// The first fields are the facts handed to settingsSections(). The three lists are the row names
// expected in the sections that depend on them.
struct RootCase {
    const char* what;
    bool multitasking;
    const char* language;
    bool signedIn;
    const char* email;
    std::vector<std::string> identity;
    std::vector<std::string> general;
    std::vector<std::string> advanced;
};

TEST(SettingsRootTable, RowsFollowMultitaskingLanguageAndIdentity) {
    // The two lists differ by "Auto Refresh" alone, the row that needs multitasking.
    const std::vector<std::string> withRefresh{"Colors", "Open URLs", "Auto Refresh", "Auto-Lock"};
    const std::vector<std::string> withoutRefresh{"Colors", "Open URLs", "Auto-Lock"};
    const std::vector<std::string> threeAdvanced{"Notification & Sync", "Thread", "Reset"};
    // The fourth row is offered only when the first language is not English. "en_GB" counts as
    // English, so the comparison must not be for "en" exactly.
    std::vector<std::string> fourAdvanced = threeAdvanced;
    fourAdvanced.push_back("Always in English");
    const RootCase cases[] = {
        {"english, multitasking, signed out", true, "en", false, "", {"Sign In or Create One"}, withRefresh, threeAdvanced},
        {"a regional english", true, "en_GB", false, "", {"Sign In or Create One"}, withRefresh, threeAdvanced},
        {"german, no multitasking", false, "de_DE", false, "", {"Sign In or Create One"}, withoutRefresh, fourAdvanced},
        {"signed in", true, "fr", true, "me@example.org", {"me@example.org"}, withRefresh, fourAdvanced},
        {"signed in without a stored address", true, "en", true, "", {"Zubrik ID"}, withRefresh, threeAdvanced},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are computed from these facts alone, so this test needs neither a screen nor
        // stored settings.
        RootFacts facts;
        facts.multitasking = c.multitasking;
        facts.firstLanguage = c.language;
        facts.identitySignedIn = c.signedIn;
        facts.identityEmail = c.email;
        const auto sections = settings::settingsSections(facts);
        std::vector<std::string> titles;
        for (const RootSection& s : sections) titles.push_back(s.title);
        // The same six titles in the same order are expected in every case. The facts change rows,
        // not sections.
        EXPECT_EQ(titles, (std::vector<std::string>{"Zubrik ID", "General", "Latest", "Topics & Posts", "Editor", "Advanced"}));
        // The row shows the address when signed in and falls back to "Zubrik ID" when none is
        // stored, so it is not left blank.
        EXPECT_EQ(rowNames(sections, "Zubrik ID"), c.identity);
        EXPECT_EQ(rowNames(sections, "General"), c.general);
        EXPECT_EQ(rowNames(sections, "Advanced"), c.advanced);
        const RootRow* identity = &sections.front().rows.front();
        // The option type tells a signed-in row (1) from a signed-out one (0). The name alone
        // would not do, as it can be an address or the fallback.
        EXPECT_EQ(identity->optionType, c.signedIn ? 1 : 0);
    }
}

// `stored` is written into an empty store, so a case names just the keys its row reads.
struct DetailCase {
    const char* row;
    std::vector<std::pair<const char*, core::Value>> stored;
    const char* detail;
};

TEST(SettingsRootTable, DetailTexts) {
    // A row with a main switch shows "Off" whatever its other key holds: time 3 with the lock off
    // is "Off", with it on "60 min". A number outside the known choices, such as 7 for "Open
    // URLs", gives an empty text rather than a wrong one.
    const DetailCase cases[] = {
        {"Auto Refresh", {{"newAutoRefreshEnabled", false}, {"newAutoRefreshTime", 2}}, "Off"},
        {"Auto Refresh", {{"newAutoRefreshEnabled", true}, {"newAutoRefreshTime", 2}}, "30 min"},
        {"Auto Refresh", {{"newAutoRefreshEnabled", true}, {"newAutoRefreshTime", 0}}, "Always"},
        {"Auto-Lock", {{"appLock", false}, {"appLockTime", 3}}, "Off"},
        {"Auto-Lock", {{"appLock", true}, {"appLockTime", 3}}, "60 min"},
        {"Unread Behavior", {{"autoRemoveEnabled", true}}, "On"},
        {"Unread Behavior", {{"autoRemoveEnabled", false}}, "Off"},
        {"Signature", {{"newEnabledSignature", true}, {"newSignatureString", "-- sent from my desk"}}, "-- sent from my desk"},
        {"Signature", {{"newEnabledSignature", false}, {"newSignatureString", "-- sent from my desk"}}, "Off"},
        {"Prefix Display", {{"newPrefixString", 0}}, "Off"},
        {"Prefix Display", {{"newPrefixString", 2}}, "Topic"},
        {"Prefix Display", {{"newPrefixString", 3}}, "Both"},
        {"Prefix Display", {{"newPrefixString", 5}}, "Thread"},
        {"Posts Per Page", {{"newKLengthKey", 30}}, "30"},
        {"Open URLs", {{"newOpenLink", 1}}, "In App"},
        {"Open URLs", {{"newOpenLink", 7}}, ""},
        {"Loading Behavior", {{"newLandingBehavior", 3}}, "Always Ask Me"},
        {"Font Size", {{"FontSize", 4}}, "Very Large"},
        {"Latest Ordering", {{"sortLatest", 1}}, "Category"},
        {"Confirmation", {}, ""},
        {"Reset", {}, ""},
        {"Colors", {{"enableCustomColor", false}, {"colorStyle", 3}}, "Classic"},
        {"Colors", {{"enableCustomColor", true}, {"colorStyle", 2}}, "Green"},
        {"Colors", {{"enableCustomColor", true}, {"colorStyle", 3}}, "Dark"},
        {"Colors", {{"enableCustomColor", true}, {"colorStyle", 4}}, "Purple"},
        {"Colors", {{"enableCustomColor", true}, {"colorStyle", 1}}, "Ocean"},
        {"Colors", {{"enableCustomColor", true}, {"colorStyle", 5}}, "Sand"},
        {"Colors", {{"enableCustomColor", true}, {"colorStyle", 13}}, ""},
    };
    // Style n is compared with entry n - 1: style 1 gives "Ocean" from the first entry and style 5
    // "Sand" from the fifth. Styles 2 to 4 must give "Green", "Dark" and "Purple" although their
    // entries are called x1 to x3, so those names do not come from the list. Style 13 lies past
    // the end and gives an empty text.
    const std::vector<settings::ThemeEntry> themes{{"Ocean", {}}, {"x1", {}}, {"x2", {}}, {"x3", {}}, {"Sand", {}}};
    RootFacts facts;
    facts.firstLanguage = "en";
    const auto sections = settings::settingsSections(facts);
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " -> " + c.detail);
        // Each case gets its own folder and store, so keys written for one row cannot colour the
        // next. The store is declared after the folder and therefore goes first.
        testsupport::TempDir tmp;
        core::Settings store(tmp.file("settings.plist"));
        for (const auto& [key, value] : c.stored) store.set(key, value);
        const RootRow* row = findRow(sections, c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(settings::detailText(*row, store, themes), c.detail);
    }
}

TEST(SettingsRootTable, FeedbackBody) {
    testsupport::TempDir tmp;
    core::Settings store(tmp.file("settings.plist"));
    store.set("newOpenLink", 2);
    store.set("newAutoRefreshEnabled", false);
    store.set("newAutoRefreshTime", 3);
    store.set("autoRemoveEnabled", true);
    store.set("newKLengthKey", 40);
    store.set("newLandingBehavior", 1);
    store.set("FontSize", 2);
    store.set("newEnabledSignature", true);
    // A recognisable text, so that the search further down can show the signature's wording is
    // kept out of the mail.
    store.set("newSignatureString", "my secret signature");
    store.set("displayInEnglish", true);
    // One forum is saved without a scheme but with a name, the other with a scheme and no name, so
    // the list in the mail has to cope with both forms.
    store.set("VTRL_forumsArray", core::Value(std::vector<core::Value>{
                                      core::Value{{"url", "forum.example.org/"}, {"name", "Example"}},
                                      core::Value{{"url", "https://talk.example.net/"}}}));
    RootFacts facts;
    facts.firstLanguage = "de_DE";
    const auto sections = settings::settingsSections(facts);
    // The last argument asks for the settings and the forum list. With false the text ends after
    // the device part.
    const std::string body = settings::feedbackBody(sections, store, "x86_64", "Linux", "6.1", true);
    EXPECT_TRUE(testsupport::matchesExpectedFile(body, "tests/Classes/settings/expected/feedback_with_settings.txt"));
    EXPECT_EQ(body.find("my secret signature"), std::string::npos);

    // Without the dump: the device part only. Without visited forums: the header ends the text.
    EXPECT_EQ(settings::feedbackBody(sections, store, "x86_64", "Linux", "6.1", false),
              "\n\n\n------Device------\nModel: x86_64\nLinux Version: 6.1\n");
    store.remove("VTRL_forumsArray");
    const std::string noForums = settings::feedbackBody(sections, store, "x86_64", "Linux", "6.1", true);
    const std::string tail = "\n\n\n------Forum URLs------\n";
    // Guards the subtraction below: the sizes are unsigned, so a shorter text would wrap round to
    // a huge position.
    ASSERT_GE(noForums.size(), tail.size());
    EXPECT_EQ(noForums.substr(noForums.size() - tail.size()), tail);

    // In English the dump has no language line; without multitasking no refresh lines.
    facts.firstLanguage = "en";
    // Only the facts change here. The store still holds values for the language and the refresh,
    // so the lines must vanish because their rows are gone, not because nothing is stored.
    facts.multitasking = false;
    const std::string english = settings::feedbackBody(settings::settingsSections(facts), store, "m", "Linux", "6.1", true);
    EXPECT_EQ(english.find("Always in English"), std::string::npos);
    EXPECT_EQ(english.find("Auto Refresh"), std::string::npos);
}

TEST(SettingsRootTable, FeedbackSubjectCountsFrom2001) {
    // 978307200 is the start of 2001 (UTC) in Unix seconds. Taking it off leaves 12345.4, and the
    // subject shows that without the fraction.
    EXPECT_EQ(settings::feedbackSubject("Zubrik", 978307200 + 12345.4), "Feedback to Zubrik - 12345");
}

class SettingsRootTest : public settingstest::SettingsFixture {
protected:
    // Builds a signed-in identity in two places: four fields in the credential store, and the
    // login flag with the account and forum lists in the settings. Signing out has to deal with
    // both.
    void signIn() {
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey("me@example.org", PasswordKeeper::kZubrikIDEmailField);
        keeper.setObjectForKey("identity-pw", PasswordKeeper::kZubrikIDPasswordField);
        keeper.setObjectForKey("tok", PasswordKeeper::kZubrikIDTokenField);
        keeper.setObjectForKey("77", PasswordKeeper::kZubrikIDAUIDField);
        core::Settings::shared().set("Zubrik ID Is Login", true);
        core::Value accounts = core::Value::array();
        for (const char* user : {"anna", "ben"}) {
            accounts.push(core::Value{{"id", 5}, {"name", "Forum A"}, {"url", "forum-a.example.org"}, {"MultiAccount", user}});
            // The list holds the address without its scheme, while the credentials are filed under
            // the complete one. Clearing must complete the address first, or these entries would
            // stay behind.
            const std::string key = PasswordKeeper::credentialKey("http://forum-a.example.org/", user);
            keeper.setObjectForKey(user, PasswordKeeper::nameFieldKey(key));
            keeper.setObjectForKey(std::string(user) + "-pw", PasswordKeeper::passwordFieldKey(key));
        }
        core::Settings::shared().set("VTRL_accountsArray", accounts);
        core::Settings::shared().set("VTRL_forumsArray",
                                     core::Value(std::vector<core::Value>{core::Value{{"url", "forum-a.example.org"}}}));
    }
};

TEST_F(SettingsRootTest, TheRootShowsItsRowsAndDetails) {
    // Set before the root is shown, so the first build of the table already has to read them.
    core::Settings::shared().set("newOpenLink", 1);
    core::Settings::shared().set("newAutoRefreshTime", 3);
    showRoot();
    const std::string tree = dump();
    for (const char* text : {"Sign In or Create One", "Colors", "Classic", "Open URLs", "In App", "Auto Refresh",
                             "60 min", "Auto-Lock", "Off", "Latest"})
        EXPECT_TRUE(shows(text)) << text << "\n" << tree;
    EXPECT_TRUE(tree.find("ZBSettingsController") != std::string::npos);
    EXPECT_EQ(root->table()->numberOfSections(), 6);
    // Back from a page the details are read again.
    auto page = pushPage(4, "Open URLs");
    // The third row of the page is "Always Ask Me". The root showed "In App" before, so the new
    // text can only come from reading the store again.
    ASSERT_TRUE(shelltest::tapRow(*screen, *page->table(), ui::IndexPath(0, 2)));
    popPage();
    EXPECT_TRUE(shows("Always Ask Me")) << dump();
}

TEST_F(SettingsRootTest, SigningOut) {
    // "No" runs first and leaves the accounts in place, and signIn() then writes everything again
    // for "Yes". Both answers sign out, and only "Yes" also clears the lists and the accounts'
    // credentials.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        signIn();
        showRoot();
        EXPECT_TRUE(shows("me@example.org")) << dump();
        // The account's row offers Sign Out; the question after it is answered.
        ASSERT_TRUE(shelltest::tapText(*screen, "me@example.org"));
        ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Sign Out")) << dump();
        // The question follows the first confirmation with some delay, so its text is awaited
        // before an answer is tapped.
        ASSERT_TRUE(waitUntil([&] {
            return shows("Do you also want to clear your forum and account settings from this device?");
        })) << dump();
        ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, yes ? "Yes" : "No")) << dump();
        // Waits for both signs of the end, the flag going down and the row changing its text,
        // before the stores are looked at.
        ASSERT_TRUE(waitUntil([&] { return !root->isSigningOut() && shows("Sign In or Create One"); })) << dump();
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        for (const char* key : {PasswordKeeper::kZubrikIDEmailField, PasswordKeeper::kZubrikIDPasswordField,
                                PasswordKeeper::kZubrikIDTokenField, PasswordKeeper::kZubrikIDAUIDField})
            EXPECT_FALSE(keeper.objectForKey(key).has_value()) << key;
        EXPECT_FALSE(core::Settings::shared().boolForKey("Zubrik ID Is Login"));
        // The answer decides just these checks and the credentials below: after "No" they must
        // still exist, after "Yes" they must be gone.
        EXPECT_EQ(core::Settings::shared().exists("VTRL_accountsArray"), !yes);
        EXPECT_EQ(core::Settings::shared().exists("VTRL_forumsArray"), !yes);
        for (const char* user : {"anna", "ben"}) {
            const std::string key = PasswordKeeper::credentialKey("http://forum-a.example.org/", user);
            EXPECT_EQ(keeper.objectForKey(PasswordKeeper::nameFieldKey(key)).has_value(), !yes) << user;
            EXPECT_EQ(keeper.objectForKey(PasswordKeeper::passwordFieldKey(key)).has_value(), !yes) << user;
        }
    }
}

TEST_F(SettingsRootTest, TheLanguageSwitchStoresAndRebuilds) {
    // A reader whose desktop prefers another language than English is offered the switch.
    const char* const saved = std::getenv("LANGUAGE");
    // Copied into a string at once, because the pointer from getenv may no longer hold the old
    // value after setenv. An absent variable is kept apart from an empty one.
    const std::optional<std::string> language = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LANGUAGE", "de", 1);
    // Changing the variable is not enough: the localization has to be loaded again, and that must
    // happen before showRoot() decides on the language row.
    core::reloadLocalization();
    // Puts the variable back when the test ends, also when an assertion returns early, so later
    // tests do not run in German. It refers to `language`, which is declared earlier and so
    // outlives it.
    struct Restore {
        const std::optional<std::string>& language;
        ~Restore() {
            if (language) setenv("LANGUAGE", language->c_str(), 1);
            else unsetenv("LANGUAGE");
            core::reloadLocalization();
        }
    } restore{language};
    showRoot();
    // The language switch is the root's only switch; it writes its own key and no other.
    EXPECT_EQ(switchTags(*root->table()), std::vector<int>{16});
    // Taken after the root is shown, so settings written while it was being built do not count as
    // the switch's doing.
    const auto before = storedSettings();
    flip(*root->table(), 16);
    EXPECT_EQ(changedSettings(before), std::vector<std::string>{"displayInEnglish"});
    EXPECT_TRUE(core::Settings::shared().boolForKey("displayInEnglish"));
    // The process-wide value must follow the stored key at once, although the alert announces the
    // change for the next start.
    EXPECT_TRUE(ShellState::displayInEnglish());
    ASSERT_NE(root->lastAlert(), nullptr);
    EXPECT_EQ(root->lastAlert()->message(), "Language change will be effective after the app is restarted.");
    EXPECT_TRUE(shows("Language change will be effective after the app is restarted.")) << dump();
}

TEST_F(SettingsRootTest, OpeningAContentPageClearsTheListCachesOnce) {
    const std::string images = core::Paths::cache() + "/TempImage";
    struct Case {
        const char* row;
        bool clears;
    };
    // The first three pages change what the topic lists contain, so opening them clears the
    // caches. "Font Size" is the counterexample and must leave both markers in place.
    for (const Case c : {Case{"Posts Per Page", true}, Case{"Unread Behavior", true}, Case{"Latest Ordering", true},
                         Case{"Font Size", false}}) {
        SCOPED_TRACE(c.row);
        showRoot();
        // One marker of each kind, an image folder and a stored topic entry, since the clean-up
        // has to reach the file cache and the settings.
        std::filesystem::create_directories(images);
        core::Settings::shared().set("VTRT_topic:1", 5);
        int section = 0, row = 0;
        for (size_t s = 0; s < root->settingsArray().size(); ++s)
            for (size_t r = 0; r < root->settingsArray()[s].rows.size(); ++r)
                if (root->settingsArray()[s].rows[r].id == c.row) section = int(s), row = int(r);
        ASSERT_TRUE(shelltest::tapRow(*screen, *root->table(), ui::IndexPath(section, row)));
        screen->advance(0.5);
        auto* page = dynamic_cast<settings::ZBSettingsOptionController*>(nav->topViewController());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), c.row);
        // Checked while the page is still open: the caches are cleared on the way in, not on the
        // way back.
        EXPECT_EQ(std::filesystem::exists(images), !c.clears);
        EXPECT_EQ(core::Settings::shared().exists("VTRT_topic:1"), !c.clears);
        // The root's flag must be down again by now, or the clean-up would repeat on a later
        // visit.
        EXPECT_FALSE(root->needUpdateForumContent());
        popPage();
        // A case that does not clear leaves its markers behind, so they are removed here to keep
        // the rounds independent.
        std::filesystem::remove_all(images);
        core::Settings::shared().remove("VTRT_topic:1");
    }
}

}  // namespace
