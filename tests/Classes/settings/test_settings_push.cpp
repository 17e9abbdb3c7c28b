// Push options: a dozen saved accounts on three forums (two with push
// support, one without), the master switch of the notification page and the
// push options page of one account, checked by what each forum received. The
// three are one in-process forum with the fake forum's settings data, told
// apart by the address each call went to.
#include "settings_fixture.h"

#include "Classes/shell/shell_test_support.h"
#include "json/Json.h"
#include "services/PasswordKeeper.h"
#include "settings/ZBPushOptionController.h"
#include "recorded_data_forum.h"
#include "ui/TableViewCell.h"

namespace {

using settings::ZBPushOptionController;
using settings::ZBSettingsOptionController;

// The two arrays run in parallel: index u is one account's name and its password. Index 3, "pia",
// is the account used for the single-account page.
const char* const kUsers[] = {"demo", "marta", "oleg", "pia"};
const char* const kPasswords[] = {"demo", "marta-demo-pw", "oleg-demo-pw", "pia-demo-pw"};

// Saves four accounts on each of three forums, with their credentials and push flags, before the
// root is shown. Tests then act on a page, wait until the background work is idle, and read back
// through received() what a given forum was sent. As the forums share one server, the address is
// what keeps their calls apart.
class SettingsPushTest : public settingstest::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        core::Value accounts = core::Value::array();
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        for (int f = 0; f < 3; ++f) {
            // The first forum is saved without its scheme and its final "/".
            const std::string saved = f == 0 ? savedFirst() : address(f);
            for (int u = 0; u < 4; ++u) {
                // The record keeps the address as saved, while the credentials below are filed
                // under the complete one. For the first forum the two differ, so the code has to
                // complete the address before it can find a password. The order of these loops is
                // also the order in which calls are expected later.
                accounts.push(core::Value{{"id", 100 + f}, {"name", "Forum " + std::to_string(f)}, {"url", saved},
                                          {"MultiAccount", kUsers[u]}});
                const std::string key = PasswordKeeper::credentialKey(address(f), kUsers[u]);
                keeper.setObjectForKey(kUsers[u], PasswordKeeper::nameFieldKey(key));
                keeper.setObjectForKey(kPasswords[u], PasswordKeeper::passwordFieldKey(key));
            }
            // Forums 0 and 1 are marked as having push support. Forum 2 gets no such key, which is
            // what leaves its accounts out.
            if (f < 2) core::Settings::shared().set("plugin_forumsPushNotification:" + address(f), true);
        }
        core::Settings::shared().set("VTRL_accountsArray", accounts);
        showRoot();
    }
    std::string address(int f) { return data.url() + "forum" + std::to_string(f) + "/"; }
    // The first forum's address as saved: "http://" and the final "/" left out.
    std::string savedFirst() { return address(0).substr(7, address(0).size() - 8); }

    // What forum `f` received with update_push_status: [options, user] per call.
    std::vector<std::pair<core::Value, std::string>> received(int f) {
        std::vector<std::pair<core::Value, std::string>> out;
        const std::vector<recorded::Call> calls = data.forum().calls("update_push_status");
        const std::vector<std::string> logged = data.loggedParams("update_push_status");
        // Calls and logged parameters are matched by position, so entry i of both lists must
        // belong to the same request. The loop stops at the shorter list.
        for (size_t i = 0; i < calls.size() && i < logged.size(); ++i) {
            // Keeps the call only if its address begins with the forum's own. The trailing "/" in
            // address() is part of the comparison.
            if (calls[i].url.rfind(address(f), 0) != 0) continue;
            auto params = json::parse(logged[i]);
            if (!params.ok()) continue;
            // Parameter 0 holds the options and parameter 1 an object whose "base64" member
            // carries the user name. A request whose parameters do not parse was skipped above and
            // shows up in the tests as a missing call.
            out.emplace_back((*params)[0], (*params)[1]["base64"].stringValue());
        }
        return out;
    }

    // Builds the record that the account page takes, with the complete address and not the saved
    // form.
    core::Value info(int f, int u) {
        return core::Value{{"push", "1"}, {"url", address(f)}, {"name", "Forum " + std::to_string(f)}, {"username", kUsers[u]}};
    }

    // Being a member, the forum is constructed before SetUp runs, which is why address() can be
    // used there.
    recordedtest::DataForum data{"settings.json"};
};

TEST_F(SettingsPushTest, ThePageListsTheAccountsOfPushForums) {
    auto page = pushPage(22, "Notification & Sync");
    // Two forums with push support times four accounts make eight. The third forum's four are left
    // out.
    ASSERT_EQ(page->pushNotificationArray().size(), 8u);
    // The entry keeps the address exactly as it was saved, and pushInfoAddress() completes it on
    // use. Code that builds keys has to go through that function.
    EXPECT_EQ(page->pushNotificationArray()[0]["url"].stringValue(), savedFirst());
    EXPECT_EQ(settings::pushInfoAddress(page->pushNotificationArray()[0]), address(0));
    // One row for the master switch and eight for the accounts.
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->table(), 1), 9);
    EXPECT_TRUE(shows("pia")) << dump();
    EXPECT_TRUE(shows("Forum 0")) << dump();
    EXPECT_FALSE(shows("Forum 2")) << dump();
}

TEST_F(SettingsPushTest, SwitchingPushOffTellsEveryPushAccountInOrder) {
    auto page = pushPage(22);
    flip(*page->table(), 3);
    // The calls run in the background, so nothing may be counted before the work is idle.
    ASSERT_TRUE(core::waitForIdle(30));
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        const auto calls = received(f);
        ASSERT_EQ(calls.size(), 4u);
        for (int u = 0; u < 4; ++u) {
            EXPECT_EQ(calls[size_t(u)].second, kUsers[u]);
            // Turning off sends a single "all" = "0" for each account instead of its separate
            // choices.
            EXPECT_EQ(calls[size_t(u)].first, (core::Value{{"all", "0"}}));
            // The default passed is true, so a key that was not written would fail this check.
            // False has to be stored explicitly.
            EXPECT_FALSE(core::Settings::shared().boolForKey("forumNotification:" + address(f) + ":" + kUsers[u], true));
        }
    }
    EXPECT_TRUE(received(2).empty());
    EXPECT_FALSE(core::Settings::shared().boolForKey("NotificationAllNotificationsKey"));
    // With push off just the master switch's row is left in this section.
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->table(), 1), 1);
    screen->runTurn();
    EXPECT_FALSE(shows("pia")) << dump();
}

TEST_F(SettingsPushTest, SwitchingPushOnSendsEachAccountsChoices) {
    core::Settings& s = core::Settings::shared();
    // Starts from off, so that the flip turns push on.
    s.set("NotificationAllNotificationsKey", false);
    // marta on forum 0 chose under the new key; oleg on forum 1 under the earlier one.
    s.set(settings::pushStatusKey(address(0), "marta"), core::Value{{"pm", false}, {"sub", "1"}});
    // The earlier key is built from the forum's name and not its address. A choice found only
    // there must still be sent.
    s.set(settings::legacyPushStatusKey("Forum 1", "oleg"), core::Value{{"pm", "1"}, {"sub", false}});
    auto page = pushPage(22);
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->table(), 1), 1);
    flip(*page->table(), 3);
    ASSERT_TRUE(core::waitForIdle(30));
    // What an account without a stored choice sends: both kinds on, written as the string "1".
    const core::Value bothOn{{"pm", "1"}, {"sub", "1"}};
    struct Expect {
        int forum;
        const char* user;
        core::Value options;
    };
    // Listed in sending order, forum by forum. The stored values go out as they are, so marta's
    // false stays a boolean next to the string "1".
    const Expect expected[] = {
        {0, "demo", bothOn},  {0, "marta", core::Value{{"pm", false}, {"sub", "1"}}}, {0, "oleg", bothOn}, {0, "pia", bothOn},
        {1, "demo", bothOn},  {1, "marta", bothOn}, {1, "oleg", core::Value{{"pm", "1"}, {"sub", false}}}, {1, "pia", bothOn},
    };
    const auto zero = received(0), one = received(1);
    ASSERT_EQ(zero.size(), 4u);
    ASSERT_EQ(one.size(), 4u);
    for (size_t i = 0; i < 8; ++i) {
        // The first four expectations belong to forum 0 and the rest to forum 1: i = 5 reads
        // one[1], which is marta on forum 1.
        const auto& got = i < 4 ? zero[i] : one[i - 4];
        SCOPED_TRACE(expected[i].user);
        EXPECT_EQ(got.second, expected[i].user);
        EXPECT_EQ(got.first, expected[i].options);
        EXPECT_TRUE(s.boolForKey("forumNotification:" + address(expected[i].forum) + ":" + expected[i].user));
    }
    EXPECT_TRUE(received(2).empty());
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->table(), 1), 9);
    screen->runTurn();
    EXPECT_TRUE(shows("pia")) << dump();
}

TEST_F(SettingsPushTest, TheAccountPageStoresAndSendsWhenItGoes) {
    // `taps` are row numbers, 0 for private messages and 1 for subscriptions. An untouched choice
    // keeps the string "1" and a tapped one becomes a boolean. Taps 0, 1, 1 thus end with pm =
    // false and sub = true, the latter having gone from "1" to false to true.
    struct Case {
        const char* what;
        int forum;
        std::vector<int> taps;
        core::Value stored;
        bool sent;
    };
    const Case cases[] = {
        {"first visit, no tap", 0, {}, core::Value{{"pm", "1"}, {"sub", "1"}}, true},
        {"private messages unchecked", 1, {0}, core::Value{{"pm", false}, {"sub", "1"}}, true},
        {"both unchecked, one again checked", 0, {0, 1, 1}, core::Value{{"pm", false}, {"sub", true}}, true},
        {"a forum without push", 2, {1}, core::Value{{"pm", "1"}, {"sub", false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases use forum 0 with the same account, so the record is removed to make each case
        // a first visit.
        core::Settings::shared().remove(settings::pushStatusKey(address(c.forum), "pia"));
        // The forum's log keeps the calls of earlier cases, so a call counts as new only beyond
        // this number.
        const size_t before = received(c.forum).size();
        auto page = std::make_shared<ZBPushOptionController>(info(c.forum, 3));
        nav->pushViewController(page, false);
        screen->advance(0.5);
        EXPECT_EQ(page->title(), "Forum " + std::to_string(c.forum));
        for (int row : c.taps) {
            ASSERT_TRUE(shelltest::tapRow(*screen, *page->table(), ui::IndexPath(0, row)));
            screen->advance(0.1);
        }
        for (int row = 0; row < 2; ++row) {
            auto cell = page->table()->cellForRowAtIndexPath(ui::IndexPath(0, row));
            ASSERT_NE(cell, nullptr);
            // The expected mark is derived from the expected record, with both "1" and true
            // counting as on.
            const bool on = settings::pushChoiceIsOn(c.stored[row == 0 ? "pm" : "sub"]);
            EXPECT_EQ(cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark, on) << row;
        }
        popPage();
        ASSERT_TRUE(core::waitForIdle(30));
        // Storing happens even when no row was tapped and even for the forum without push. Only
        // the sending depends on push support.
        EXPECT_EQ(core::Settings::shared().dictForKey(settings::pushStatusKey(address(c.forum), "pia")), c.stored);
        const auto calls = received(c.forum);
        ASSERT_EQ(calls.size(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(calls.back().second, "pia");
            EXPECT_EQ(calls.back().first, c.stored);
        }
    }
}

TEST(SettingsPushKeys, TwoForumsOfOneNameKeepSeparateRecords) {
    // The first address lacks its scheme and final "/" and gets both. The second is already
    // complete and must keep its https.
    const core::Value a{{"url", "forum-a.example.org"}, {"name", "Same"}, {"username", "u"}};
    const core::Value b{{"url", "https://forum-b.example.org/"}, {"name", "Same"}, {"username", "u"}};
    EXPECT_EQ(settings::pushInfoAddress(a), "http://forum-a.example.org/");
    EXPECT_EQ(settings::pushInfoAddress(b), "https://forum-b.example.org/");
    EXPECT_NE(settings::pushStatusKey(settings::pushInfoAddress(a), "u"),
              settings::pushStatusKey(settings::pushInfoAddress(b), "u"));
    EXPECT_EQ(settings::pushStatusKey("http://f/", "u"), "push_status:http://f/:u");
    // The earlier key joins name and user with nothing in between and holds no address, so two
    // forums called "Same" would share it. The address in the newer key is what separates them.
    EXPECT_EQ(settings::legacyPushStatusKey("Same", "u"), "push_status:Sameu");
    // Only the string "1" and the boolean true mean on. The number 1 and a null value count as
    // off.
    for (const auto& [value, on] : std::vector<std::pair<core::Value, bool>>{
             {core::Value("1"), true}, {core::Value(true), true}, {core::Value("0"), false}, {core::Value(false), false},
             {core::Value(1), false}, {core::Value(), false}})
        EXPECT_EQ(settings::pushChoiceIsOn(value), on) << value.dump();
}

}  // namespace
