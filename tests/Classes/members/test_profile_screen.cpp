// The member profile against a recorded forum, in process on the manual
// clock: whose profile it is, the member kept from the opening, the three
// tabs from the cache or the forum by their marks, the General rows, failed
// loads, moderation results found by their key, the message and ban rows,
// and the own picture's upload.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "members/MembersScreens.h"
#include "members/ZBUserInfoController.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "forum_screens_support.h"
#include "overlay_taps.h"
#include "profile_taps.h"
#include "shell_test_support.h"
#include "support/TestSupport.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

using core::Value;
using members::ProfileTab;
using members::ZBUserInfoController;

// The member's record; only alice has a shown name.
Value userInfo(const std::string& name) {
    // Text goes in two ways here: some values as bytes through Value::data, others as plain
    // strings, so the screen has to read both. The tests look for what these values turn into:
    // 1234567 as "1,234,567", the time 1308124800, which is in June 2011, as "2011", and the empty
    // Occupation value as "N/A".
    Value info{{"user_id", "7"},
                 {"username", Value::data(core::Bytes(name.begin(), name.end()))},
                 {"post_count", int64_t(1234567)},
                 {"reg_time", Value::date(1308124800.0)},
                 {"display_text", Value::data(std::string("Gardener and tea drinker."))},
                 {"custom_fields_list",
                  Value::array({Value{{"name", Value::data(std::string("Location"))}, {"value", "Vilnius"}},
                                Value{{"name", "Occupation"}, {"value", ""}}})}};
    if (name == "alice") info.set("display_name", Value::data(std::string("Alice A.")));
    return info;
}

// Builds the rows for both the topics and the replies list. With count 3 the ids are 3000 to 3002,
// the posts 9000 to 9002, and the forums run Lounge, Lounge, Garden. No row carries "is_closed",
// so a test can tell that a lock reached a row by the field appearing there.
Value topics(int count) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i)
        list.push(Value{{"topic_id", std::to_string(3000 + i)},
                        {"post_id", std::to_string(9000 + i)},
                        {"forum_id", "30"},
                        {"forum_name", Value::data(std::string(i < 2 ? "Lounge" : "Garden"))},
                        {"topic_title", Value::data("Topic " + std::to_string(i))},
                        {"last_reply_author_name", Value::data(std::string(i == 2 ? "carol" : "alice"))},
                        {"reply_number", int64_t(i)},
                        {"new_post", i == 0},
                        {"can_close", true},
                        {"can_stick", true},
                        {"can_delete", true},
                        {"can_move", true},
                        {"can_ban", true}});
    return list;
}

// Common ground for the profile tests: a launched app signed in as anna, a forum with standing
// answers for the three loads, and helpers that act by taps and then wait. A test changes a
// standing answer with answer, or a single call with answerNext, before it triggers the load
// concerned.
class ProfileScreenTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        members::registerScreens();
        // The move picker a row's menu opens, as the program has it.
        moderation::registerScreens();
        launch(true);
        // The forum's own URL is the key for everything stored below: the account, the flags and
        // the rights. A flag saved under another URL would not belong to the forum this profile is
        // opened on.
        ShellState::setCurrentForum(forum.url(), "Home Forum", 1);
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "anna").ok());
        setFlag(kZBCurrentAccountKey, "anna");
        setFlag("plugin_APILevelKey", "4");
        setRight("account_canPM", "1");
        setRight("account_canSendPM", "1");
        // The record is built from the name in the call's first parameter, so two profiles in one
        // test get different records. Only a call for alice gets a display name back.
        forum.handle("get_user_info", [](const Value& p) {
            return recorded::Answer::of(userInfo(std::string(p[0].bytes())));
        });
        // Three topics against two replies: the differing sizes show which list a tab holds.
        forum.answer("get_user_topic", topics(3));
        forum.answer("get_user_reply_post", topics(2));
    }
    void TearDown() override {
        // The wait comes before anything is taken down. A worker still running could otherwise
        // reach the forum or the registered screens after they are gone. The count in the message
        // tells how many were left.
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        moderation::setDialogs({});
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }
    // Stores a value for the forum as a whole, while setRight below stores one for the account on
    // it. Both use the same URL; a test calls them before the step that is to read the value.
    void setFlag(const char* key, const char* value) {
        ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(Value(value), key, forum.url());
    }
    void setRight(const char* key, const char* value) {
        ZBCacheManager::sharedInstance().SaveAccountConfigStringKeyForumURL(Value(value), key, forum.url());
    }
    ui::NavigationController* nav() { return app->selectedNavigation(); }
    // Opens a profile as the thread page does.
    std::shared_ptr<ZBUserInfoController> open(const std::string& name, Value args = Value{{"isOther", true}}) {
        // The name is set last, so it replaces a userName already in args. The default args claim
        // that the member is someone else; the own profile tests rely on the screen correcting
        // that claim.
        args.set("userName", Value(name));
        auto s = std::dynamic_pointer_cast<ZBUserInfoController>(shell::makeScreen("ZBUserInfoController", args));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        // Pushed without animation, then half a second of the manual clock is let pass before
        // settling, so that the opening has started its General load. A screen that could not be
        // made comes back as null, which is why callers check the pointer first.
        nav()->pushViewController(s, false);
        screen->advance(0.5);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    // Settled takes three things together: no tab is loading, no worker is alive, and the activity
    // label has left the view. Any one alone can hold for a moment between a worker's end and the
    // handling of its answer on the main queue.
    bool settled(ZBUserInfoController& s) {
        return waitUntil([&] {
            for (ProfileTab t : {ProfileTab::General, ProfileTab::Topics, ProfileTab::Posts})
                if (s.isLoading(t)) return false;
            return core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    // The assertions in here leave only this helper when they fail, not the test that called it.
    // The failure is still recorded, but the caller's next lines run on.
    void selectTab(ZBUserInfoController& s, ProfileTab tab) {
        ASSERT_TRUE(memberstest::tapProfileTab(*screen, s, tab));
        screen->advance(0.2);
        ASSERT_TRUE(settled(s));
    }
    // Gives the parameters of each recorded call of the method, in the forum's order, as JSON
    // text. A name sent as bytes appears in base64, so bob reads as "Ym9i" in the expected
    // strings.
    std::vector<std::string> calls(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& c : forum.calls(method)) out.push_back(json::toJson(c.params));
        return out;
    }
    // Answers the alert shown last, if any, with a tap on its first button.
    void dismissAlert() {
        // With no alert on the screen this does nothing, so it can stand in loops where only some
        // of the cases raise one.
        if (ui::AlertView* a = ui::topAlertView(screen->window())) {
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *a, 0));
        }
    }
    // What the table shows from its top to its end, scrolled half a screen at a time.
    static std::string dump(ZBUserInfoController& s, ProfileTab tab) {
        // Each step moves half a table height, so neighbouring views overlap and a row cut by one
        // edge is whole in another. With a height of 400 and 900 of content, the offsets are 0,
        // 200, 400 and 600, where 600 + 400 reaches the end. A row can therefore appear more than
        // once: use the result to ask whether a text is there, not how often.
        shell::ZBTableView& t = *s.table(tab);
        const ui::Point start = t.contentOffset();
        std::string out;
        for (double y = 0;; y += t.bounds().size.height / 2) {
            t.setContentOffset(ui::Point(0, y));
            t.layoutIfNeeded();
            out += ui::dumpViewTree(t);
            if (y + t.bounds().size.height >= t.contentSize().height) break;
        }
        // The old offset is put back and laid out again, so that a tap after a dump meets the rows
        // where they were before it.
        t.setContentOffset(start);
        t.layoutIfNeeded();
        return out;
    }
    static bool shows(const std::string& dump, const std::string& text) { return dump.find(text) != std::string::npos; }
    // The moderation menu opened by the detail button of the shown list's row
    // `position`, and its entry `entry` tapped.
    ::testing::AssertionResult chooseOnRow(ZBUserInfoController& s, int position, const std::string& entry) {
        // The position goes in as the section, with row 0 inside it, because the lists give each
        // record its own section. Position 2 is thus the third topic, 3002. The final true asks
        // for the detail button instead of the row itself.
        if (!shelltest::tapRow(*screen, *s.table(s.shownKey()), ui::IndexPath{position, 0}, true))
            return ::testing::AssertionFailure() << "no detail button on row " << position;
        if (!s.moderationSheet()) return ::testing::AssertionFailure() << "no menu on row " << position;
        return forumtest::tapButton(*screen, s.moderationSheet(), entry);
    }
    // Whether an alert comes whose title or message is `text`.
    bool alertSaying(const std::string& text) {
        // Only the front alert is compared, by title or by message. An alert with another text
        // does not end the wait, so this also serves when one alert follows another.
        return waitUntil([&] {
            ui::AlertView* a = ui::topAlertView(screen->window());
            return a && (a->title() == text || a->message() == text);
        });
    }
    static std::string emptyText(ZBUserInfoController& s, ProfileTab tab) {
        // A label that is missing and one that is hidden both give an empty string. An empty
        // result therefore means that the table does not claim to have no entries.
        auto* label = dynamic_cast<ui::Label*>(s.table(tab)->viewWithTag(ZBUserInfoController::kEmptyLabelTag));
        return label && !label->isHidden() ? label->text() : std::string();
    }

    // A member of the fixture, so it outlives TearDown: gtest runs TearDown first and destroys the
    // fixture afterwards. Workers waited for there can still get their answers.
    recorded::RecordedForum forum;
};

// The account is "anna", so "ANNA" and "Anna" must match it, while "annabel" must not, though it
// begins with the same letters. Each is opened with isOther true; the screen has to overrule that
// for the first two. The upload right is set beforehand because the picture row depends on it.
TEST_F(ProfileScreenTest, TheOwnProfileIsKnownWithoutRegardToCase) {
    setRight("account_uploadAvatarKey", "1");
    struct Case {
        const char* name;
        bool own;
    };
    for (const Case c : {Case{"ANNA", true}, Case{"Anna", true}, Case{"annabel", false}}) {
        SCOPED_TRACE(c.name);
        auto s = open(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isOther(), !c.own);
        const std::string general = dump(*s, ProfileTab::General);
        EXPECT_EQ(shows(general, "My Topics"), c.own);
        EXPECT_EQ(shows(general, "My Posts"), c.own);
        EXPECT_EQ(shows(general, "Change Profile Picture"), c.own);
        EXPECT_EQ(shows(general, "Send message to"), !c.own);
        // Popped inside the loop, so that the next case opens from the same place and its taps and
        // dumps do not meet this profile.
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(ProfileScreenTest, AProfileKeepsTheMemberItWasOpenedFor) {
    auto bob = open("bob");
    ASSERT_NE(bob, nullptr);
    // A later opener writes its member's name; this profile stays bob's.
    auto carol = open("carol");
    ASSERT_NE(carol, nullptr);
    nav()->popViewController(false);
    screen->advance(0.5);
    // Bob's profile was covered while carol's loaded and appears again now. It has to come to rest
    // before the tabs are tapped, or the tap could fall into a load.
    ASSERT_TRUE(settled(*bob));
    EXPECT_EQ(bob->userName(), "bob");
    selectTab(*bob, ProfileTab::Topics);
    EXPECT_EQ(calls("get_user_topic"), std::vector<std::string>{"[\"Ym9i\"]"});  // "bob"
    // The first load and a refresh are checked separately, since each must take the name from this
    // profile. The refresh adds a second call, so only the last one is compared.
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *bob->table(bob->shownKey())));
    ASSERT_TRUE(settled(*bob));
    EXPECT_EQ(calls("get_user_topic").back(), "[\"Ym9i\"]");
    selectTab(*bob, ProfileTab::General);
    EXPECT_TRUE(shows(dump(*bob, ProfileTab::General), "Send message to bob"));
}

TEST_F(ProfileScreenTest, TheMemberNamedByTheOpenerIsShownWhateverTheSharedKeyHolds) {
    // An opener that passes the name: a name left under the key older versions
    // shared between openers is not read.
    core::Settings::shared().set("VTRS_userNameForGetInfo", Value("carol"));
    auto s = std::dynamic_pointer_cast<ZBUserInfoController>(
        shell::makeScreen("ZBUserInfoController", Value{{"isOther", true}, {"userName", "bob"}}));
    ASSERT_NE(s, nullptr);
    // Pushed by hand instead of through open, so that the arguments are exactly the two an opener
    // passes. The setting holds "carol" before the screen is made, which is when a wrong source
    // would be picked up.
    nav()->pushViewController(s, false);
    screen->advance(0.5);
    ASSERT_TRUE(settled(*s)) << screen->window().dumpTree();
    EXPECT_EQ(s->userName(), "bob");
    EXPECT_TRUE(shows(dump(*s, ProfileTab::General), "Send message to bob"));
    selectTab(*s, ProfileTab::Topics);
    EXPECT_EQ(calls("get_user_topic"), std::vector<std::string>{"[\"Ym9i\"]"});  // "bob"
}

TEST_F(ProfileScreenTest, GeneralRowsPerCase) {
    struct Case {
        const char* what;
        recorded::Answer answer;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // The bare record has no name, no date, no text and no custom fields. The case built on it
    // with a text expects "alice", which can then only have come from the opener's argument.
    Value bare{{"user_id", "8"}, {"post_count", int64_t(0)}};
    Value textOnly = bare;
    textOnly.set("display_text", Value::data(std::string("Just text.")));
    const Case cases[] = {
        {"fields and text", recorded::Answer::of(userInfo("alice")),
         {"Alice A.", "1,234,567", "Member Since", "2011", "Additional Information", "Location", "Vilnius", "N/A",
          "Other Information", "Gardener and tea drinker."},
         {"Error"}},
        {"text without fields", recorded::Answer::of(textOnly),
         {"Additional Information", "Just text.", "alice"},
         {"Other Information"}},
        {"neither", recorded::Answer::of(bare), {"Name", "Posts"}, {"Additional Information", "Other Information"}},
        {"a failed load", recorded::Answer::faultOf(4, "The member was not found."), {"Error"}, {"1,234,567"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Queued before the profile opens, because opening starts the load. The queued answer is
        // used for that one call in place of the fixture's handler, which would have given the
        // full record with its 1,234,567 posts.
        forum.answerNext("get_user_info", c.answer);
        auto s = open("alice");
        ASSERT_NE(s, nullptr);
        // The failed load is the case that may leave an alert. It has to go before the pop, or it
        // would lie over the next case's profile.
        dismissAlert();
        const std::string general = dump(*s, ProfileTab::General);
        for (const std::string& t : c.shown) EXPECT_TRUE(shows(general, t)) << t << "\n" << general;
        for (const std::string& t : c.hidden) EXPECT_FALSE(shows(general, t)) << t;
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// A forum answering a profile with values no member has: the rows show what
// could be read, and nothing the forum could not have meant.
TEST_F(ProfileScreenTest, HostileFieldsShowWhatCouldBeRead) {
    // 65536 characters, that is 64 KB. The case expects only a short run of the letter, so the row
    // may cut the name wherever it likes.
    const std::string longName(65536, 'n');
    struct Case {
        const char* what;
        Value set;  // fields set over bob's record
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // The hidden texts are the shapes a misreading would take. INT64_MAX is 9223372036854775807,
    // so "9,223" would be its grouped form and "-9" a wrapped one. An array read as time zero
    // would show "1970". The two odd dates are real ones, 1 January 1900 and 1 January 2200, and
    // are expected to be shown as they are.
    const Case cases[] = {
        {"a negative post count", Value{{"post_count", int64_t(-5)}}, {"Posts"}, {"-5"}},
        {"a post count beyond any forum", Value{{"post_count", INT64_MAX}}, {"Posts"}, {"9,223", "-9"}},
        {"a post count of another kind", Value{{"post_count", Value{{"n", int64_t(3)}}}}, {"Posts"}, {"\"-"}},
        {"a post count as text", Value{{"post_count", "1200"}}, {"1,200"}, {}},
        {"a registration before 1970", Value{{"reg_time", Value::date(-2208988800.0)}}, {"1900"}, {}},
        {"a registration after 2100", Value{{"reg_time", Value::date(7258118400.0)}}, {"2200"}, {}},
        {"a registration of another kind", Value{{"reg_time", Value::array()}}, {"Member Since"}, {"1970"}},
        {"a 64 KB name", Value{{"display_name", Value::data(longName)}}, {"nnnnnnnn"}, {}},
        {"a name with a line break and right-to-left marks",
         Value{{"display_name", Value::data(std::string("Bo\nb \xE2\x80\x8F\xD7\xA9\xE2\x80\x8B"))}}, {"Bo"}, {}},
        {"custom fields that are no list", Value{{"custom_fields_list", Value{{"name", "Location"}}}}, {"Posts"},
         {"Location"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value info = userInfo("bob");
        // Only the fields named by the case are replaced; the rest of bob's record stays good. A
        // row that goes missing is then the doing of the one odd field.
        for (const std::string& key : c.set.keys()) info.set(key, c.set[key]);
        forum.answerNext("get_user_info", recorded::Answer::of(info));
        auto s = open("bob");
        ASSERT_NE(s, nullptr);
        // An odd field is not a failed load: the profile must open without any alert.
        EXPECT_EQ(ui::topAlertView(screen->window()), nullptr);
        const std::string general = dump(*s, ProfileTab::General);
        // The dump is cut to 4000 characters in the message, since the case with the long name
        // would otherwise print all of it.
        for (const std::string& t : c.shown) EXPECT_TRUE(shows(general, t)) << t << "\n" << general.substr(0, 4000);
        for (const std::string& t : c.hidden) EXPECT_FALSE(shows(general, t)) << t << "\n" << general.substr(0, 4000);
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// A scripted step settles once the answer it asked for has come, however late:
// the next step taps what that answer left on the screen. The refresh below is
// answered only two seconds (manual clock) after it was asked, well past the
// half second a step lets pass; the second tap lands on the refresh button
// that comes back with the answer, not on the spinner standing in for it.
TEST_F(ProfileScreenTest, AScriptedStepWaitsForTheAnswerItAskedFor) {
    auto s = open("bob");
    ASSERT_NE(s, nullptr);
    auto placed = [](const char* place) {
        Value info = userInfo("bob");
        info.set("custom_fields_list",
                 Value::array({Value{{"name", Value::data(std::string("Location"))}, {"value", place}}}));
        return recorded::Answer::of(info);
    };
    // The two places tell the answers apart: the first refresh brings Kaunas, the second Klaipeda,
    // and the opening has already brought Vilnius from the standing record.
    forum.answerNext("get_user_info", placed("Kaunas"));
    forum.answerNext("get_user_info", placed("Klaipeda"));
    // Held only after the opening has settled, so the hold meets the first refresh and not the
    // load that open waits for.
    forum.hold("get_user_info");
    auto releaser = std::make_shared<int>(0);
    recorded::RecordedForum* held = &forum;
    // Two seconds of the manual clock, which runs only as the steps advance it. The timer gets a
    // weak pointer to releaser, which lives until the test returns, while the closure itself holds
    // a plain pointer to the fixture's forum.
    core::MainQueue::shared().after(
        2.0, [held] { held->release("get_user_info"); }, std::weak_ptr<const void>(releaser));
    ui::View* const refresh = s->navigationItem().rightBarButtonItem()->view();
    ASSERT_NE(refresh, nullptr);
    // A scripted tap is a point of the window, so the button's bounds are converted to window
    // coordinates. The same point is used for both taps, and so the button must be back in its
    // place for the second.
    const ui::Rect at = refresh->convertRectTo(refresh->bounds(), nullptr);
    const std::string tap = core::format(R"({"tap": [%g, %g]})", {at.midX(), at.midY()});
    shell::ScriptPlayer player(*screen, dir.path() + "/steps");
    const core::Status played = player.play(*json::parse("[" + tap + ", " + tap + "]"));
    forum.release("get_user_info");  // when the steps did not wait for it
    ASSERT_TRUE(played.ok()) << played.error().message;
    // One call from the opening and one for each tap. Had the second tap met the spinner, there
    // would be only two, and the General tab would end with Kaunas.
    EXPECT_EQ(forum.calls("get_user_info").size(), 3u);
    const std::string general = dump(*s, ProfileTab::General);
    EXPECT_TRUE(shows(general, "Klaipeda")) << general;
    EXPECT_FALSE(shows(general, "Vilnius")) << general;
}

// A step whose work never ends fails once the bound has passed, naming the
// step and what still ran.
TEST_F(ProfileScreenTest, AScriptedStepWhoseAnswerNeverComesFailsNamingIt) {
    auto s = open("bob");
    ASSERT_NE(s, nullptr);
    forum.hold("get_user_info");
    ui::View* const refresh = s->navigationItem().rightBarButtonItem()->view();
    ASSERT_NE(refresh, nullptr);
    const ui::Rect at = refresh->convertRectTo(refresh->bounds(), nullptr);
    shell::ScriptPlayer player(*screen, dir.path() + "/steps");
    // One second is the bound that the expected message repeats as "within 1 s". A short bound
    // keeps the test quick, since here the step is meant to run into it.
    player.setSettleLimit(1);
    const core::Status played = player.play(*json::parse(
        core::format(R"([{"comment": "refresh"}, {"tap": [%g, %g]}])", {at.midX(), at.midY()})));
    // Released before the first assertion on the outcome. A failing assertion leaves the test at
    // once, and the held worker would then still be alive when TearDown waits for idle.
    forum.release("get_user_info");
    ASSERT_FALSE(played.ok());
    const std::string& message = played.error().message;
    // The comment entry counts as a step, so the tap is step 2. rfind with position 0 matches only
    // at the beginning, which makes this a check of the message's start.
    EXPECT_EQ(message.rfind("step 2 (tap [", 0), 0u) << message;
    EXPECT_NE(message.find("did not settle within 1 s: 1 worker still running"), std::string::npos) << message;
    ASSERT_TRUE(settled(*s));
}

TEST_F(ProfileScreenTest, TabsLoadFromTheCacheWhileTheirMarksStay) {
    auto s = open("alice");
    ASSERT_NE(s, nullptr);
    selectTab(*s, ProfileTab::Topics);
    EXPECT_EQ(s->records(ProfileTab::Topics).size(), 3u);
    const std::string list = dump(*s, ProfileTab::Topics);
    EXPECT_TRUE(shows(list, "Topic 2"));
    // One forum header per run of the same forum.
    EXPECT_TRUE(shows(list, "@ Lounge"));
    EXPECT_TRUE(shows(list, "@ Garden"));
    // Sections count records, not forums: three topics give three sections, though their runs of
    // Lounge, Lounge and Garden need just two headers.
    EXPECT_EQ(s->table(ProfileTab::Topics)->numberOfSections(), 3);
    selectTab(*s, ProfileTab::Posts);
    selectTab(*s, ProfileTab::Topics);
    // Selecting the shown tab again starts nothing.
    selectTab(*s, ProfileTab::Topics);
    // Topics was chosen three times and Posts once, with one call for each list. Going back to a
    // loaded tab must not ask the forum.
    EXPECT_EQ(calls("get_user_topic").size(), 1u);
    EXPECT_EQ(calls("get_user_reply_post").size(), 1u);

    // A new screen of the member in this run takes the cached lists...
    nav()->popViewController(false);
    screen->advance(0.5);
    // The weak pointer shows when the first screen is really gone, since the removal of its record
    // depends on that. The test's own pointer has to be reset first, or the screen would be kept
    // alive and the wait would fail.
    std::weak_ptr<ZBUserInfoController> first = s;
    s.reset();
    ASSERT_TRUE(waitUntil([&] { return first.expired(); }));
    auto again = open("alice");
    ASSERT_NE(again, nullptr);
    selectTab(*again, ProfileTab::Topics);
    EXPECT_EQ(calls("get_user_topic").size(), 1u);
    EXPECT_EQ(again->records(ProfileTab::Topics).size(), 3u);
    EXPECT_EQ(again->cells(ProfileTab::Topics).size(), 3u);
    // ...but its record was removed with the first screen: General loads again.
    EXPECT_EQ(calls("get_user_info").size(), 2u);
    // After an auto refresh the marks are gone: the forum is asked again.
    core::Settings::shared().removeKeysWithPrefix("VTRR_");
    // The order matters: the marks in the settings and the screen's own loaded state go first,
    // then the table is refreshed. Topics is the tab on show, so its call count goes from one to
    // two.
    again->resetLoadedFlags();
    again->refreshTable();
    ASSERT_TRUE(settled(*again));
    EXPECT_EQ(calls("get_user_topic").size(), 2u);
}

TEST_F(ProfileScreenTest, AnEmptyTopicsArrayCachesNothing) {
    forum.answer("get_user_topic", Value::array());
    auto s = open("bob");
    ASSERT_NE(s, nullptr);
    selectTab(*s, ProfileTab::Topics);
    EXPECT_EQ(emptyText(*s, ProfileTab::Topics), "There are no topics by bob");
    // The default passed in is a null Value, so a null result means that nothing was stored. A
    // cached empty array would come back as an array and fail here.
    EXPECT_TRUE(ZBCacheManager::sharedInstance()
                    .LoadForumArrayKeyForumID(forum.url(), members::topicsListKey("bob"), Value())
                    .isNull());
    // The mark must be missing as well as the list. A mark left behind would vouch for a list that
    // was not cached, and the second opening below would then not ask the forum.
    EXPECT_FALSE(core::Settings::shared().boolForKey("VTRR_hasForceRefreshed:" +
                                                     members::topicsMarkKey("bob", forum.url())));
    // The next appearance asks again.
    nav()->popViewController(false);
    screen->advance(0.5);
    auto again = open("bob");
    selectTab(*again, ProfileTab::Topics);
    EXPECT_EQ(calls("get_user_topic").size(), 2u);
}

TEST_F(ProfileScreenTest, AFailedLoadKeepsWhatEachListShowed) {
    auto s = open("alice");
    ASSERT_NE(s, nullptr);
    for (ProfileTab tab : {ProfileTab::Topics, ProfileTab::Posts}) {
        SCOPED_TRACE(int(tab));
        selectTab(*s, tab);
        // Three records for Topics and two for Posts. The check against zero keeps the test
        // honest: a list that was empty from the start would also be unchanged after the failure.
        const size_t before = s->records(tab).size();
        ASSERT_GT(before, 0u);
        forum.answerNext(tab == ProfileTab::Topics ? "get_user_topic" : "get_user_reply_post",
                         recorded::Answer::faultOf(5, "Busy."));
        // The pull asks the forum even though the tab has its list, and so uses up the fault
        // queued above.
        ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(s->shownKey())));
        ASSERT_TRUE(settled(*s));
        dismissAlert();
        EXPECT_EQ(s->records(tab).size(), before);
        // The records and the table are checked apart, because a failure could keep the data and
        // still clear the rows. The title "Topic 1" is in both lists, so one check serves both
        // tabs.
        EXPECT_EQ(s->table(tab)->numberOfSections(), int(before));
        EXPECT_TRUE(shows(dump(*s, tab), "Topic 1"));
        EXPECT_EQ(emptyText(*s, tab), "");
    }
}

TEST_F(ProfileScreenTest, ResultsFindTheirRowByKey) {
    forum.answer("m_close_topic", Value{{"result", true}});
    forum.answer("m_move_topic", Value{{"result", true}});
    forum.answer("get_forum", Value::array({Value{{"forum_id", "40"}, {"forum_name", Value::data(std::string("Archive"))}}}));
    auto s = open("alice");
    ASSERT_NE(s, nullptr);
    selectTab(*s, ProfileTab::Topics);
    // The menu was opened on the first row first; the lock names the third topic.
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(ProfileTab::Topics), ui::IndexPath{0, 0}, true));
    // This menu is opened on row 0 and cancelled on purpose, which leaves that row as the last one
    // touched. If the result were applied to a remembered position instead of the topic's key, the
    // lock below could land on topic 3000.
    ASSERT_NE(s->moderationSheet(), nullptr);
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->moderationSheet(), s->moderationSheet()->cancelButtonIndex()));
    ASSERT_TRUE(chooseOnRow(*s, 2, "Lock"));
    ASSERT_TRUE(waitUntil([&] { return s->records(ProfileTab::Topics)[2]["is_closed"].str() == "1"; }));
    // The third row is topic 3002, and its id is what goes out. The next line checks that row 0,
    // where the cancelled menu had been, was left alone.
    EXPECT_EQ(calls("m_close_topic").back(), R"(["3002",2])");
    EXPECT_FALSE(s->records(ProfileTab::Topics)[0].has("is_closed"));
    EXPECT_NE(forumtest::rowOfDump(dump(*s, ProfileTab::Topics), "Topic 2").find("picture=lock"), std::string::npos)
        << dump(*s, ProfileTab::Topics);
    // A lock the forum refuses changes nothing.
    forum.answerNext("m_close_topic", recorded::Answer::of(Value{{"result", false}}));
    ASSERT_TRUE(chooseOnRow(*s, 0, "Lock"));
    ASSERT_TRUE(alertSaying("The forum did not accept this action.")) << screen->window().dumpTree();
    dismissAlert();
    ASSERT_TRUE(settled(*s));
    // Checked after the alert is dismissed and the screen has settled, so that a late change to
    // the row would be seen. The records and the drawn picture are both looked at.
    EXPECT_FALSE(s->records(ProfileTab::Topics)[0].has("is_closed"));
    EXPECT_EQ(forumtest::rowOfDump(dump(*s, ProfileTab::Topics), "Topic 0").find("picture=lock"), std::string::npos);
    // A move removes the row it names.
    ASSERT_TRUE(chooseOnRow(*s, 1, "Move"));
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Archive"));
    ASSERT_TRUE(alertSaying("Move to \"Archive\"?")) << screen->window().dumpTree();
    // The move is sent only after this question is answered, so the alert must be on the screen
    // before its button is tapped.
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    ASSERT_TRUE(waitUntil([&] { return s->records(ProfileTab::Topics).size() == 2u; }));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("m_move_topic").back(), R"(["3001","40"])");
    // With 3001 gone, topic 3002 moves up from index 2 to index 1. Three sections become two, so
    // the table has to follow the records in step.
    EXPECT_EQ(s->records(ProfileTab::Topics)[1]["topic_id"].str(), "3002");
    EXPECT_EQ(s->table(ProfileTab::Topics)->numberOfSections(), 2);
    EXPECT_FALSE(shows(dump(*s, ProfileTab::Topics), "Topic 1"));
}

// Results no action of this screen gave: another screen's, one naming no
// screen, and refused ones; the lists and their rows stay as they were.
TEST_F(ProfileScreenTest, ResultsItDidNotAskForLeaveTheListsAsTheyWere) {
    auto s = open("alice");
    ASSERT_NE(s, nullptr);
    selectTab(*s, ProfileTab::Topics);
    const Value before = s->records(ProfileTab::Topics);
    int other = 0;
    // The sender is what decides here. This result and the next report success for topic 3000,
    // which is on the list, but one carries the address of a local and the other null. The two
    // after them carry this screen and report failure.
    moderation::postResult(moderation::kCloseTopicFinished, {&other, true, "3000", {}});
    moderation::postResult(moderation::kCloseTopicFinished, {nullptr, true, "3000", {}});
    moderation::postResult(moderation::kCloseTopicFinished, {s.get(), false, "3000", {}});
    moderation::postResult(moderation::kMoveTopicFinished, {s.get(), false, "3001", {"40"}});
    // Waiting and then running a turn gives a result that is handled later than its post the
    // chance to do harm. Comparing at once could pass merely because nothing had been handled yet.
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    // Compares whole records, so a change to any field counts, not just a lock or a missing row.
    EXPECT_EQ(s->records(ProfileTab::Topics), before);
    EXPECT_FALSE(s->records(ProfileTab::Topics)[0].has("is_closed"));
    const std::string list = dump(*s, ProfileTab::Topics);
    EXPECT_EQ(list.find("picture=lock"), std::string::npos) << list;
    EXPECT_TRUE(shows(list, "Topic 1")) << list;
    EXPECT_EQ(s->table(ProfileTab::Topics)->numberOfSections(), 3);
}

// A row of the Posts tab has two ids: the second one is post 9001 in topic 3001. Locking works on
// topics, so the call has to carry 3001.
TEST_F(ProfileScreenTest, LockOnAPostRowSendsItsTopic) {
    forum.answer("m_close_topic", Value{{"result", true}});
    auto s = open("alice");
    ASSERT_NE(s, nullptr);
    selectTab(*s, ProfileTab::Posts);
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(ProfileTab::Posts), ui::IndexPath{1, 0}, true));
    ui::ActionSheet* sheet = s->moderationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Moderate Post");
    // The button is looked up by its title, since its place depends on which entries the menu
    // offers. The start value -1 stays if there is no such entry and fails the check before a tap
    // is tried.
    int lock = -1;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->buttonTitleAtIndex(i) == "Lock") lock = i;
    ASSERT_GE(lock, 0);
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, lock));
    ASSERT_TRUE(waitUntil([&] { return s->records(ProfileTab::Posts)[1]["is_closed"].str() == "1"; }));
    ASSERT_EQ(calls("m_close_topic").size(), 1u);
    EXPECT_NE(calls("m_close_topic")[0].find("\"3001\""), std::string::npos) << calls("m_close_topic")[0];
}

TEST_F(ProfileScreenTest, WritingToAndBanningTheMember) {
    shelltest::ScreenRecorder recorder({"ZBConversationComposeController"});
    // canBeBanned comes from the opener and brings the Ban row; the message row comes with the
    // rights set in SetUp. Their order in actionRows is also their order in section 0, so row 0
    // writes and row 1 bans.
    Value args{{"isOther", true}, {"canBeBanned", true}};
    auto s = open("bob", args);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->actionRows(), (std::vector<members::ActionRow>{members::ActionRow::SendMessage,
                                                                 members::ActionRow::Ban}));
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(ProfileTab::General), ui::IndexPath{0, 0}));
    const Value composer = recorder.lastArgs("ZBConversationComposeController");
    EXPECT_EQ(composer["MCType"].integerValue(), 4);
    EXPECT_EQ(json::toJson(composer["recipients"]), "[\"bob\"]");
    // On XenForo a conversation.
    s->dismissViewController(false);
    // The flag changes while the profile stays open, and the same row is tapped again. The kind
    // must therefore be chosen at the tap, not when the profile was opened.
    setFlag("plugin_isXenForoForum", "1");
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(ProfileTab::General), ui::IndexPath{0, 0}));
    EXPECT_EQ(recorder.lastArgs("ZBConversationComposeController")["MCType"].integerValue(), 0);
    s->dismissViewController(false);

    // The ban row asks for a reason and whether the member's posts go too;
    // the ban the forum accepted turns the actions into the banned row.
    forum.answer("m_ban_user", Value{{"result", true}});
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(ProfileTab::General), ui::IndexPath{0, 1}));
    ASSERT_TRUE(alertSaying("Ban \"bob\"")) << screen->window().dumpTree();
    // The reason is typed into the first question, and only its answer brings the second one. Each
    // alert is waited for by its own text, so that the second tap cannot hit the first alert.
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1, std::string("spam")));
    ASSERT_TRUE(alertSaying("Also delete posts and threads started by bob?")) << screen->window().dumpTree();
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    ASSERT_TRUE(waitUntil([&] { return s->flags().isBanned; }));
    ASSERT_TRUE(settled(*s));
    ASSERT_EQ(calls("m_ban_user").size(), 1u);
    // Looks for a bare 1 with commas on both sides, that is, an argument of its own between two
    // others and not a digit inside some id.
    EXPECT_NE(calls("m_ban_user")[0].find(",1,"), std::string::npos) << calls("m_ban_user")[0];
    const std::string general = dump(*s, ProfileTab::General);
    EXPECT_TRUE(shows(general, "bob has been banned"));
    EXPECT_FALSE(shows(general, "Send message to bob"));
    EXPECT_FALSE(shows(general, "Ban \"bob\""));
}

// The own profile's picture, picked through the chooser its row opens.
class OwnPictureTest : public ProfileScreenTest {
protected:
    void SetUp() override {
        ProfileScreenTest::SetUp();
        // Set after the base SetUp, which signs in the account this right is stored for, and
        // before any profile is opened.
        setRight("account_uploadAvatarKey", "1");
        writePicture(pictures.file("photo.png"), 100, 50);
        // A picture's signature on nothing readable: the chooser says why and
        // picks nothing.
        std::ofstream(pictures.file("broken.png"), std::ios::binary)
            << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(56, 'x');
    }
    // Writes a real PNG of one flat colour. For 100 by 50 the buffer is 100 * 50 * 4 = 20000
    // bytes, in rows of 400. The width is widened to size_t first, so the product is not worked
    // out in int. Binary mode keeps the bytes as they are.
    static void writePicture(const std::string& path, int w, int h) {
        std::vector<uint8_t> rgba(size_t(w) * h * 4, 200);
        auto png = gfx::Image::fromRGBA(w, h, rgba.data(), w * 4).encodePNG();
        ASSERT_TRUE(png.ok());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
    }
    // Taps "Change Profile Picture", lets the chooser list the pictures
    // folder and taps the file's row.
    ::testing::AssertionResult pickThroughTheChooser(ZBUserInfoController& s, const std::string& file) {
        if (!shelltest::tapText(*screen, "Change Profile Picture"))
            return ::testing::AssertionFailure() << "no row to tap\n" << screen->window().dumpTree();
        if (!waitUntil([&] { return s.picker() && s.presentedViewController() == s.picker(); }))
            return ::testing::AssertionFailure() << "no chooser\n" << screen->window().dumpTree();
        // The folder is set once the chooser is presented, which points it at this test's own
        // pictures. The listing starts anew, hence the second wait below.
        s.picker()->setRootFolder(pictures.path());
        ui::ImagePickerFolderController* list = nullptr;
        // The list is fetched again at each check, since the pointer from an earlier one may be
        // out of date. The entries must be loaded and the file's name must be in the window too: a
        // row that is not yet drawn cannot be tapped.
        if (!waitUntil([&] {
                list = s.picker() ? s.picker()->topFolderController() : nullptr;
                return list && !s.picker()->isLoading() && !list->entries().empty() &&
                       screen->window().dumpTree().find(file) != std::string::npos;
            }))
            return ::testing::AssertionFailure() << "the folder is not listed\n" << screen->window().dumpTree();
        return tapFile(*list, file);
    }
    // Taps the row of `file` in the chooser's folder list.
    ::testing::AssertionResult tapFile(ui::ImagePickerFolderController& list, const std::string& file) {
        const auto& entries = list.entries();
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == file; });
        if (it == entries.end()) return ::testing::AssertionFailure() << file << " is not listed";
        // The entry's index serves as its row, as the list shows its entries in one section in
        // that order.
        if (!shelltest::tapRow(*screen, list.tableView(), ui::IndexPath(0, int(it - entries.begin()))))
            return ::testing::AssertionFailure() << "the row of " << file << " could not be tapped";
        return ::testing::AssertionSuccess();
    }
    // Waits for the sent picture's answer to be handled.
    bool sent(ZBUserInfoController& s) {
        // Two waits in a row: first the upload ends and the chooser closes, then the profile
        // settles. An accepted picture starts a reload, and returning after the first wait could
        // leave that still running.
        return waitUntil([&] {
                   return !s.isUploadingAvatar() && core::liveWorkers() == 0 && s.presentedViewController() == nullptr;
               }) &&
               settled(s);
    }
    testsupport::TempDir pictures;
};

TEST_F(OwnPictureTest, ThePictureIsPickedInTheChooserAndSent) {
    forum.answer("upload_avatar", Value{{"result", true}});
    // No isOther is passed, so the screen has to find out from the name alone that this is the own
    // profile.
    auto s = open("anna", Value());
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isOther());
    ASSERT_EQ(s->actionRows(), std::vector<members::ActionRow>{members::ActionRow::ChangePicture});

    // A file that is no picture sends nothing: the chooser says why and stays.
    ASSERT_TRUE(pickThroughTheChooser(*s, "broken.png"));
    // No camera and no account store: the chooser opened at once, with editing.
    EXPECT_TRUE(s->picker()->allowsEditing());
    // The alert belongs to the chooser, not to the profile, so it is asked for there. After it is
    // answered, the idle wait makes sure that an upload started by mistake would have shown up in
    // the calls.
    ASSERT_TRUE(waitUntil([&] { return s->picker()->refusalAlert() != nullptr; })) << screen->window().dumpTree();
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *s->picker()->refusalAlert(), 0));
    EXPECT_TRUE(core::waitForIdle(30));
    EXPECT_TRUE(calls("upload_avatar").empty());
    EXPECT_EQ(s->presentedViewController(), s->picker());

    // Counted just before the good file is tapped, so the difference is this upload's doing alone.
    const size_t loadsBefore = calls("get_user_info").size();
    // The same chooser goes on after the refusal, without being opened a second time from the row.
    ui::ImagePickerFolderController* list = s->picker()->topFolderController();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(tapFile(*list, "photo.png"));
    ASSERT_TRUE(sent(*s)) << screen->window().dumpTree();
    EXPECT_EQ(calls("upload_avatar").size(), 1u);
    EXPECT_EQ(ui::topAlertView(screen->window()), nullptr) << screen->window().dumpTree();
    // The profile reloads to show the new picture.
    EXPECT_EQ(calls("get_user_info").size(), loadsBefore + 1);
}

// Every failed send says why once; the old picture stays (no reload) and the
// row sends again.
TEST_F(OwnPictureTest, AFailedSendSaysWhyAndTheRowSendsAgain) {
    // Covers two kinds of failure: an answer that refuses, with or without words, and a call that
    // brings no usable answer. An empty text must count as no text, so it expects the same
    // fallback as a missing one.
    struct Case {
        const char* name;
        recorded::Answer answer;
        std::vector<std::string> shown;  // the alert's texts
    };
    const Case cases[] = {
        {"refused with the forum's words",
         recorded::Answer::of(Value{{"result", false}, {"result_text", Value::data(std::string("Too big."))}}),
         {"Too big."}},
        {"refused without words", recorded::Answer::of(Value{{"result", false}}),
         {"Topic Error", "The forum did not change your profile picture."}},
        {"refused with empty words",
         recorded::Answer::of(Value{{"result", false}, {"result_text", Value::data(std::string())}}),
         {"Topic Error", "The forum did not change your profile picture."}},
        {"a fault of the forum's own", recorded::Answer::faultOf(99, "The forum is busy"),
         {"Topic Error", "The forum is busy"}},
        {"a dropped connection", recorded::Answer::droppedConnection(),
         {"Topic Error", "Failed to request the server."}},
        {"no answer", recorded::Answer::none(), {"Topic Error", "Failed to request the server."}},
    };
    auto s = open("anna", Value());
    ASSERT_NE(s, nullptr);
    // Counts the sends across all the cases, which share one open profile. Each case must add
    // exactly one call, even when the connection drops, so a silent second try would be noticed.
    size_t sends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forum.answerNext("upload_avatar", c.answer);
        const size_t loadsBefore = calls("get_user_info").size();
        ASSERT_TRUE(pickThroughTheChooser(*s, "photo.png"));
        ASSERT_TRUE(sent(*s)) << screen->window().dumpTree();
        EXPECT_EQ(calls("upload_avatar").size(), ++sends);
        ui::AlertView* alert = nullptr;
        // The alert is waited for by itself, as it may come up a moment after the upload has
        // ended.
        ASSERT_TRUE(waitUntil([&] { return (alert = ui::topAlertView(screen->window())) != nullptr; }))
            << screen->window().dumpTree();
        const std::string shown = ui::dumpViewTree(*alert);
        for (const std::string& text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
        // Exactly one alert: none behind it.
        EXPECT_TRUE(waitUntil([&] {
            return core::liveWorkers() == 0 && ui::topAlertView(screen->window()) == nullptr;
        })) << screen->window().dumpTree();
        // Compared only after the alert is gone and the workers are done, so that a reload started
        // late would be counted too.
        EXPECT_EQ(calls("get_user_info").size(), loadsBefore);
    }
    // The row still sends, and a picture taken reloads the profile.
    forum.answerNext("upload_avatar", recorded::Answer::of(Value{{"result", true}}));
    // The count is taken anew: this time exactly one reload is expected, where the failures above
    // allowed none.
    const size_t loadsBefore = calls("get_user_info").size();
    ASSERT_TRUE(pickThroughTheChooser(*s, "photo.png"));
    ASSERT_TRUE(sent(*s)) << screen->window().dumpTree();
    EXPECT_EQ(calls("upload_avatar").size(), sends + 1);
    EXPECT_EQ(calls("get_user_info").size(), loadsBefore + 1);
}

}  // namespace
