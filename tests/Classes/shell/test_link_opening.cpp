// Opening links (in the in-app browser, outside in the desktop browser, as a
// forum screen, through the click-redirect service) and opening threads with
// the landing the settings, the forum and the login choose.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/Screens.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "toolkit/style/KXWebController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"

namespace {

namespace nz = UINavigationControllerZubrik;

constexpr const char* kForum = "http://localhost:9/forum/";
// Stored by configureRedirect and expected letter for letter in the key parameter redirectFor
// builds.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Starts the app for a test, makes kForum the current forum and catches both ways a link can
// leave: addresses handed to the desktop land in `outside`, and a pushed in-app browser is read
// back through inAppURL. Much of what the tests drive is state outside the fixture (settings,
// passwords, the nz setters), so a test sets what it depends on before it opens anything.
class LinkTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The hook stands in for the desktop browser and reports success, so the code under test
        // carries on as after a real opening. It writes through `this`, which is why TearDown has
        // to remove it before the fixture goes away.
        ui::setExternalOpenerHookForTesting([this](const std::string& url) {
            outside.push_back(url);
            return core::okStatus();
        });
        launch(true);
        // nav() dereferences this pointer unchecked. A fatal failure in SetUp keeps gtest from
        // running the test body, so the tests can rely on it.
        ASSERT_NE(app->selectedNavigation(), nullptr);
        // The 42 given here is the number whose MD5 redirectFor expects as subId; changing one
        // means changing the other.
        ShellState::setCurrentForum(kForum, "Link forum", 42);
        // The flag lives outside the fixture, so a long press set by an earlier test in the same
        // process would otherwise turn a direct opening into a question.
        nz::setIsLongPress(false);
    }
    void TearDown() override {
        // An empty function takes the hook away while `outside` still exists. The recorder goes
        // next, before the base class takes the app down.
        ui::setExternalOpenerHookForTesting({});
        recorder.reset();
        AppFixture::TearDown();
    }

    // Makes "eve" the current account of kForum: the account name goes into the forum's
    // configuration, the name and password go under keys made of forum address plus account. The
    // login holds for kForum, so a test that switches to another forum address is a guest there.
    void logIn(bool tracking) {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("eve"),
                                                                                "connection_forumCurrentAccount", kForum);
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey("eve", PasswordKeeper::nameFieldKey(std::string(kForum) + "eve"));
        keeper.setObjectForKey("pw", PasswordKeeper::passwordFieldKey(std::string(kForum) + "eve"));
        // The tracking flag is kept per forum, under the prefix followed by the forum's address.
        core::Settings::shared().set(std::string("VTRS_viglinkSupport:") + kForum, tracking);
    }
    // Removes the passwords and blanks the account name, but leaves the tracking flag in the
    // settings. The table tests therefore erase the settings before they call this.
    void logOut() {
        PasswordKeeper::sharedInstance().removeAllPasswords();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(""),
                                                                                "connection_forumCurrentAccount", kForum);
    }
    void configureRedirect() {
        core::Settings::shared().set(shell::kClickRedirectHostKey, "127.0.0.1:1");
        core::Settings::shared().set(shell::kLinkTrackingKeyKey, kKey);
    }
    static std::string redirectFor(const std::string& link) {
        return "http://127.0.0.1:1/api/click?key=" + std::string(kKey) + "&out=" + core::text::percentEncode(link) +
               "&loc=http%3A%2F%2Flocalhost%3A9%2Fforum%2F&subId=" + NSStringZubrik::md5("42");
    }

    ui::NavigationController& nav() { return *app->selectedNavigation(); }
    // The address the pushed in-app browser loads ("" when none was pushed).
    std::string inAppURL() {
        // The cast gives null for any other kind of controller, so "" means that the top screen is
        // not the in-app browser, whatever else may be there.
        auto* web = dynamic_cast<KXWebController*>(nav().topViewController());
        return web ? web->URL() : std::string();
    }
    // Pops without animation and gives the screen one turn, so that the next case of a table
    // starts from the root screen.
    void popToRoot() {
        nav().popToRootViewController(false);
        screen->runTurn();
    }

    // Addresses in the order they were handed over. Tests compare the whole vector, which also
    // catches a link that is opened twice.
    std::vector<std::string> outside;
    // Built with the fixture object, so it is in place before SetUp launches the app. It keeps the
    // arguments the two named screens are made with, which lets tests check what a screen was
    // asked to show.
    std::unique_ptr<shelltest::ScreenRecorder> recorder =
        std::make_unique<shelltest::ScreenRecorder>(std::vector<std::string>{"ZBPageController", "ZBTopicsController"});
};

// A link goes through the service when a service is configured, the link leaves the forum, its
// host is not the affiliate domain, and the reader is a guest or a member of a forum with tracking
// on. The cases knock out one condition at a time; a link that is not redirected still gets its
// missing scheme.
TEST_F(LinkTest, TheRedirectRuleSendsOutsideLinksThroughTheConfiguredService) {
    struct Case {
        const char* name;
        bool loggedIn;
        bool tracking;  // the forum's link-tracking flag (read when logged in)
        bool configured;
        const char* affiliate;
        const char* link;
        // A std::string rather than a const char*, because redirectFor builds its result at run
        // time and a pointer into that temporary would dangle.
        std::string want;
    };
    const Case cases[] = {
        {"a guest's outside link", false, false, true, "", "http://outside.example/a",
         redirectFor("http://outside.example/a")},
        {"a link without scheme gets one first", false, false, true, "", "outside.example/a?b=1&c",
         redirectFor("http://outside.example/a?b=1&c")},
        {"a member in a forum without tracking", true, false, true, "", "http://outside.example/a",
         "http://outside.example/a"},
        {"a member in a forum with tracking", true, true, true, "", "https://outside.example/a",
         redirectFor("https://outside.example/a")},
        {"a link inside the forum", false, false, true, "", "http://localhost:9/forum/showthread.php?t=1",
         "http://localhost:9/forum/showthread.php?t=1"},
        {"an affiliate network's link", false, false, true, "shop.example", "http://SHOP.example/x",
         "http://SHOP.example/x"},
        {"no service configured", false, false, false, "", "outside.example/a", "http://outside.example/a"},
        {"an upper-case scheme is a scheme", false, false, false, "", "HTTPS://outside.example/",
         "HTTPS://outside.example/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the login and the redirect setup, which both write settings. It also
        // removes the host, key and tracking flag of the case before.
        core::Settings::shared().eraseAll();
        logOut();
        if (c.loggedIn) logIn(c.tracking);
        if (c.configured) configureRedirect();
        // An empty domain is stored too, not left out. The guest's case then shows that an empty
        // setting does not match every link and switch the redirect off.
        core::Settings::shared().set(shell::kAffiliateLinkDomainKey, c.affiliate);
        EXPECT_EQ(nz::redirectedLink(c.link, ForumRef::current()), c.want);
    }
}

// With an unusable host clickRedirectAddress answers "", and redirectedLink falls back to the link
// itself, so the reader still gets where the link points. The key stays valid throughout, which
// leaves the host as the deciding value.
TEST_F(LinkTest, AHostSettingThatIsNotAHostNameSendsNothingThroughIt) {
    configureRedirect();
    for (const char* host : {"evil.example/steal?", "a@b.example", "host example", ""}) {
        core::Settings::shared().set(shell::kClickRedirectHostKey, host);
        EXPECT_EQ(nz::clickRedirectAddress("http://outside.example/"), "") << host;
        EXPECT_EQ(nz::redirectedLink("http://outside.example/", ForumRef::current()), "http://outside.example/") << host;
    }
}

// The stored openLinkOption decides: 0 opens outside, 1 in the program, 2 or no value asks, and 5
// does nothing. A map link overrides option 0, and a long press overrides it with the question.
TEST_F(LinkTest, TheRememberedChoiceOpensInTheBrowserInTheProgramOrAsks) {
    logIn(false);
    core::Settings::shared().set(shell::kProductMapPagePrefixKey, "127.0.0.1:1/maps/");
    struct Case {
        const char* name;
        // Empty means that the key is removed. That differs from storing 0, which is itself an
        // answer: open outside.
        std::optional<int64_t> option;
        bool longPress;
        const char* link;
        const char* outside;  // handed to the desktop browser
        const char* inApp;    // loaded by the pushed in-app browser
        bool sheet;
    };
    const Case cases[] = {
        {"0: outside", 0, false, "http://127.0.0.1:1/page", "http://127.0.0.1:1/page", "", false},
        {"0: a map link stays inside", 0, false, "http://127.0.0.1:1/MAPS/here", "", "http://127.0.0.1:1/MAPS/here",
         false},
        {"1: in the program", 1, false, "127.0.0.1:1/page", "", "http://127.0.0.1:1/page", false},
        {"missing: ask", std::nullopt, false, "http://127.0.0.1:1/page", "", "", true},
        {"2: ask", 2, false, "http://127.0.0.1:1/page", "", "", true},
        {"5: nothing", 5, false, "http://127.0.0.1:1/page", "", "", false},
        {"a long press always asks", 0, true, "http://127.0.0.1:1/page", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outside.clear();
        if (c.option) {
            core::Settings::shared().set("openLinkOption", *c.option);
        } else {
            core::Settings::shared().remove("openLinkOption");
        }
        nz::setIsLongPress(c.longPress);
        // openLink receives just the navigation controller. The link and the long-press flag reach
        // it through shared state, so both have to be set before the call.
        nz::setXxxxURLStr(c.link);
        nz::openLink(nav());
        // Lets half a second pass on the screen, so that a push or a sheet started by the call is
        // in place when it is checked.
        screen->advance(0.5);
        // *c.outside looks at the first character. An empty text thus expects no opening at all,
        // not one opening of an empty address.
        EXPECT_EQ(outside, *c.outside ? std::vector<std::string>{c.outside} : std::vector<std::string>{});
        EXPECT_EQ(inAppURL(), c.inApp);
        auto sheet = nz::visibleSheet();
        EXPECT_EQ(sheet != nullptr, c.sheet);
        if (sheet) {
            EXPECT_EQ(sheet->tag(), shell::kLinkChoiceSheetTag);
            EXPECT_EQ(sheet->title(), c.link);
            // Closes the sheet by its cancel button; left open, it would be found by visibleSheet
            // in the next case.
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, sheet->cancelButtonIndex()));
            screen->advance(0.5);
        }
        popToRoot();
    }
}

TEST_F(LinkTest, TheChoiceSheetOpensAndRemembersTheAnswer) {
    configureRedirect();  // a guest: the answer opens the redirected link
    const std::string link = "http://outside.example/a";
    struct Case {
        const char* button;
        // The expected openLinkOption after the tap. -1 is the fallback handed to integerForKey
        // below, so for Cancel it means that nothing was stored.
        int64_t stored;
        bool outside;
        bool inApp;
    };
    const Case cases[] = {{"Open in Browser", 0, true, false}, {"View in App", 1, false, true}, {"Cancel", -1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        outside.clear();
        // The round before may have stored an answer. With it still there, openLink would follow
        // it and show no sheet.
        core::Settings::shared().remove("openLinkOption");
        nz::setXxxxURLStr(link);
        nz::openLink(nav());
        auto sheet = nz::visibleSheet();
        ASSERT_NE(sheet, nullptr);
        // No Chrome on this desktop: Browser, App, Cancel.
        ASSERT_EQ(sheet->numberOfButtons(), 3);
        // The button is looked up by its title, so the test does not depend on the order of the
        // answers. A missing title leaves -1, and the assertion below stops before a tap.
        int index = -1;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == c.button) index = i;
        }
        ASSERT_GE(index, 0);
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, index));
        screen->advance(0.5);
        EXPECT_EQ(core::Settings::shared().integerForKey("openLinkOption", -1), c.stored);
        // The question is asked about the plain link, but the chosen way gets the redirected one,
        // both here and in the in-app browser below.
        EXPECT_EQ(outside, c.outside ? std::vector<std::string>{redirectFor(link)} : std::vector<std::string>{});
        EXPECT_EQ(inAppURL(), c.inApp ? redirectFor(link) : "");
        popToRoot();
    }
    // Once answered, links open that way without asking.
    core::Settings::shared().set("openLinkOption", int64_t(1));
    nz::setXxxxURLStr("http://outside.example/b");
    nz::openLink(nav());
    EXPECT_EQ(nz::visibleSheet(), nullptr);
    EXPECT_EQ(inAppURL(), redirectFor("http://outside.example/b"));
}

// A link of 70 KB is the sheet's title cut as the services cut the texts of
// their alerts; the answer still opens the whole link.
TEST_F(LinkTest, TheChoiceSheetShowsALongLinkCut) {
    configureRedirect();
    core::Settings::shared().remove("openLinkOption");
    // 23 characters of address plus 70 * 1024 = 71680 of filler make 71703 characters, far past
    // what a title holds.
    const std::string link = "http://outside.example/" + std::string(70 * 1024, 'x');
    nz::setXxxxURLStr(link);
    nz::openLink(nav());
    auto sheet = nz::visibleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), ZBAlerts::readableText(link));
    // The cut title fills the limit exactly. Length is counted by core::text::length, the measure
    // the limit is compared with here.
    EXPECT_EQ(core::text::length(sheet->title()), ZBAlerts::kMaxTextChars);
    (void)screen->snapshot();
    // Position of the "Open in Browser" button; -1 until it is found.
    int safari = -1;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->buttonTitleAtIndex(i) == "Open in Browser") safari = i;
    ASSERT_GE(safari, 0);
    outside.clear();
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, safari));
    screen->advance(0.5);
    // The opened address is built from the full link, so the shortened title must not be used as
    // the source of what gets opened.
    EXPECT_EQ(outside, std::vector<std::string>{redirectFor(link)});
    popToRoot();
}

// Sorting a link needs neither the app nor any settings, hence a plain TEST without the fixture.
TEST(LinkKinds, OnlyWebAndMailAddressesOpen) {
    using nz::LinkKind;
    // A colon ahead of any slash or question mark reads as the end of a scheme, unless a port
    // number follows: "localhost:3000" is a web address, "example.com:abc" is refused, and in
    // "example.com/a?b=c:d" the colon comes too late to matter. Surrounding spaces, control
    // characters and line breaks inside the word do not hide a scheme, and "mailto:" without an
    // address is refused.
    const std::pair<const char*, LinkKind> cases[] = {
        {"http://example.com/", LinkKind::Web},
        {"HTTPS://example.com/", LinkKind::Web},
        {"example.com/a?b=c:d", LinkKind::Web},
        {"example.com:8080/x", LinkKind::Web},
        {"localhost:3000", LinkKind::Web},
        {"127.0.0.1:1/page", LinkKind::Web},
        {"/relative/path:x", LinkKind::Web},
        {"  http://example.com/  ", LinkKind::Web},
        {"mailto:a@example.com", LinkKind::Mail},
        {"MailTo:a@example.com?subject=x", LinkKind::Mail},
        {"mailto:", LinkKind::Refused},
        {"javascript:alert(1)", LinkKind::Refused},
        {"JavaScript:alert(1)", LinkKind::Refused},
        {"  javascript:alert(1)", LinkKind::Refused},
        {"\x01javascript:alert(1)", LinkKind::Refused},
        {"java\tscr\nipt:alert(1)", LinkKind::Refused},
        {"file:///etc/passwd", LinkKind::Refused},
        {"data:text/html,<b>x</b>", LinkKind::Refused},
        {"ftp://f.example/x", LinkKind::Refused},
        {"tel:+1-555", LinkKind::Refused},
        {"zubrik-internal:open", LinkKind::Refused},
        {"example.com:abc", LinkKind::Refused},
    };
    // The cast to int makes a failure print readable numbers for the two kinds.
    for (const auto& [link, kind] : cases) EXPECT_EQ(int(nz::linkKind(link)), int(kind)) << link;
}

// Every way a link opens refuses what is not a web or mail address and says
// so; a mail address goes to the mail program; nothing becomes
// "http://javascript:...".
TEST_F(LinkTest, LinksThatAreNotWebAddressesAreRefusedAndTheUserIsTold) {
    logIn(false);
    auto visibleAlert = [&] { return ui::topAlertView(screen->window()); };
    // One way of opening the link that is already stored through setXxxxURLStr. The function sets
    // the option and press flag it needs at the moment it runs, not when the table is built.
    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"remembered: outside", [&] {
             core::Settings::shared().set("openLinkOption", int64_t(0));
             nz::setIsLongPress(false);
             nz::openLink(nav());
         }},
        {"remembered: in the program", [&] {
             core::Settings::shared().set("openLinkOption", int64_t(1));
             nz::setIsLongPress(false);
             nz::openLink(nav());
         }},
        {"a long press", [&] {
             // The remembered option is still 1 from the way before. For a refused or mail link
             // the long press must not even bring up the choice sheet, which the loop checks.
             nz::setIsLongPress(true);
             nz::openLink(nav());
         }},
        {"a video link", [&] { nz::openYoutubeLink(nav()); }},
    };
    struct Case {
        const char* link;
        const char* outside;  // handed to the desktop, "" none
        bool refused;
    };
    const Case cases[] = {
        {"javascript:alert(document.cookie)", "", true},
        {" JavaScript:alert(1)", "", true},
        {"file:///etc/passwd", "", true},
        {"data:text/html,<script>x</script>", "", true},
        {"ftp://f.example/x", "", true},
        {"mailto:someone@example.com", "mailto:someone@example.com", false},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.link);
            outside.clear();
            nz::setXxxxURLStr(c.link);
            way.open();
            screen->advance(0.5);
            EXPECT_EQ(outside, *c.outside ? std::vector<std::string>{c.outside} : std::vector<std::string>{});
            // Empty for the mail address too: it goes to the desktop even where the remembered
            // choice is to stay in the program.
            EXPECT_EQ(inAppURL(), "");
            EXPECT_EQ(nz::visibleSheet(), nullptr);
            ui::AlertView* alert = visibleAlert();
            ASSERT_EQ(alert != nullptr, c.refused);
            if (alert) {
                EXPECT_EQ(alert->title(), "Link Not Opened");
                // The alert quotes the link without its outer spaces, so " JavaScript:alert(1)" is
                // searched for in its trimmed form.
                EXPECT_NE(alert->message().find(core::text::trim(c.link)), std::string::npos) << alert->message();
                // The alert has to be closed, or topAlertView would report it again for the next
                // case, where none may be expected.
                ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
                screen->advance(0.5);
            }
            popToRoot();
        }
    }
    // A web link after all that still opens.
    core::Settings::shared().set("openLinkOption", int64_t(0));
    // The long-press way left the flag set; without clearing it this link would bring up the sheet
    // instead of opening.
    nz::setIsLongPress(false);
    nz::setXxxxURLStr("example.com:8080/x");
    outside.clear();
    nz::openLink(nav());
    EXPECT_EQ(outside, std::vector<std::string>{"http://example.com:8080/x"});
}

// Option 0 would send an ordinary link outside. openYoutubeLink passes over it, and still adds the
// missing scheme before the in-app browser loads the address.
TEST_F(LinkTest, YoutubeLinksAlwaysOpenInTheProgram) {
    logIn(false);
    core::Settings::shared().set("openLinkOption", int64_t(0));
    nz::setXxxxURLStr("127.0.0.1:1/watch?v=x");
    nz::openYoutubeLink(nav());
    EXPECT_EQ(inAppURL(), "http://127.0.0.1:1/watch?v=x");
    EXPECT_TRUE(outside.empty());
}

// Both nodes carry a forum_id and a name, so these cannot decide. The address does: one under the
// current forum opens the topics screen, another host goes through the normal link opening, which
// with option 0 ends in the desktop browser.
TEST_F(LinkTest, ALinkNodeOpensItsSubForumAsAForumScreenAndAnythingElseAsALink) {
    logIn(false);
    core::Settings::shared().set("openLinkOption", int64_t(0));
    // The root controller stays on the stack when popToRoot runs, so it can ask for both screens.
    auto asking = nav().viewControllers().front();
    shell::pushForumViewControllerWithDict(
        *asking, core::Value{{"forum_id", "5"}, {"forum_name", "Five"}, {"url", std::string(kForum) + "forumdisplay.php?f=5"}});
    screen->advance(0.5);
    // The id went in as the text "5" and is read here as a number.
    EXPECT_EQ(recorder->lastArgs("ZBTopicsController")["forum_id"].integerValue(), 5);
    EXPECT_TRUE(outside.empty());
    popToRoot();
    shell::pushForumViewControllerWithDict(
        *asking, core::Value{{"forum_id", "6"}, {"forum_name", "Away"}, {"url", "http://127.0.0.1:1/elsewhere"}});
    screen->advance(0.5);
    EXPECT_EQ(outside, std::vector<std::string>{"http://127.0.0.1:1/elsewhere"});
    // A single controller means that no forum screen was pushed alongside the opened link.
    EXPECT_EQ(nav().viewControllers().size(), 1u);
}

// The forum's kind and the login come before the setting: bbPress gives the latest post and a
// guest the oldest, both with setting 1, which gives a member the first unread post.
TEST_F(LinkTest, OpenThreadLandsByForumLoginAndSetting) {
    struct Case {
        const char* name;
        bool bbpress;
        bool loggedIn;
        // Setting and landing number the same choices differently: setting 0 (latest) is landing
        // 2, 1 (first unread) is landing 0, and 2 (oldest) is landing 1. Other values lead to the
        // sheet.
        int64_t setting;
        int64_t landing;  // -1: the landing sheet
        int64_t pType;    // the page's load type for a first-unread request
    };
    const Case cases[] = {
        {"bbPress forums land at the latest post", true, true, 1, 2, 0},
        {"a guest lands at the oldest post", false, false, 1, 1, 0},
        {"setting 0: latest", false, true, 0, 2, 0},
        {"setting 1: first unread", false, true, 1, 0, 2},
        {"setting 2: oldest", false, true, 2, 1, 0},
        {"setting 3: ask", false, true, 3, -1, 0},
        {"an unknown setting asks, as the default does", false, true, 9, -1, 0},
        {"a setting of -1 asks", false, true, -1, -1, 0},
        {"a setting of 2^31 asks", false, true, int64_t(1) << 31, -1, 0},
        {"a setting of 2^63 - 1 asks", false, true, std::numeric_limits<int64_t>::max(), -1, 0},
    };
    // Has a reply_number, so the page can open without asking the forum. The post id is a number
    // here and must arrive at the page as the text "9".
    const core::Value thread{{"topic_id", "t1"},
                             {"post_id", 9},
                             {"reply_number", 4},
                             {"topic_title", core::Value::data("Hello")},
                             {"forum_id", "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's settings before logIn writes its own; a later erase would
        // take away the tracking flag.
        core::Settings::shared().eraseAll();
        logOut();
        if (c.loggedIn) logIn(false);
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(c.bbpress ? "1" : "0"),
                                                                                "plugin_forumIsBBPressForum", kForum);
        core::Settings::shared().set("newLandingBehavior", c.setting);
        // Asks for the decision alone, before anything opens; -1 stands for "ask the user".
        EXPECT_EQ(nz::landingBehaviorForThread(ForumRef::current()), c.landing);
        // The recorder keeps the screens of the earlier cases, so what counts is the growth from
        // here.
        const size_t before = recorder->made().size();
        nz::setThreadDict(thread);
        // Asks for load type 2 every time. It reaches the page when the landing is first unread;
        // for the other landings the page must get 0.
        nz::setPType(2);
        nz::setNeedRefresh(true);
        nz::setNeedShowVisitForum(false);
        nz::openThread(nav());
        screen->advance(0.5);
        if (c.landing >= 0) {
            ASSERT_EQ(recorder->made().size(), before + 1);
            const core::Value args = recorder->lastArgs("ZBPageController");
            EXPECT_EQ(args["landingBehavior"].integerValue(), c.landing);
            EXPECT_EQ(args["pType"].integerValue(), c.pType);
            EXPECT_EQ(args["number"].integerValue(), 4);
            EXPECT_EQ(args["topicID"].stringValue(), "t1");
            EXPECT_EQ(args["postIDForByPost"].stringValue(), "9");
            EXPECT_EQ(args["topicTitle"].stringValue(), "Hello");
            EXPECT_EQ(args["forumID"].stringValue(), "3");
            EXPECT_TRUE(args["needForceRefresh"].boolValue());
        } else {
            // While the sheet waits for an answer, no page may have been made.
            EXPECT_EQ(recorder->made().size(), before);
        }
        auto sheet = nz::visibleSheet();
        EXPECT_EQ(sheet != nullptr, c.landing == -1);
        if (sheet) {
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, sheet->cancelButtonIndex()));
            screen->advance(0.5);
        }
        popToRoot();
    }
}

// The first answer on this sheet both opens the thread and replaces the "ask" setting.
// VTRL_oneTimeLandingBehavior records that this has happened; from then on the sheet has another
// title and its answers apply to the one opening.
TEST_F(LinkTest, TheLandingSheetsFirstAnswerBecomesTheSetting) {
    logIn(false);
    core::Settings& settings = core::Settings::shared();
    settings.set("newLandingBehavior", int64_t(3));
    // The reply count is present, though 0, and no worker is waited for before the page is looked
    // up.
    nz::setThreadDict(core::Value{{"topic_id", "t1"}, {"reply_number", 0}});
    nz::setPType(2);
    nz::openThread(nav());
    auto sheet = nz::visibleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), shell::kLandingSheetTag);
    EXPECT_EQ(sheet->title(),
              "Choose a thread loading behavior when you enter from Latest tab. (You can alter this behavior in Settings)");
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Latest Post");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "First Unread");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Oldest Post");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    // Button 1, "First Unread", shows the two numberings side by side: the page gets landing 0
    // with load type 2, while the stored setting becomes 1, the same as the button's index.
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, 1));
    screen->advance(0.5);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["landingBehavior"].integerValue(), 0);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["pType"].integerValue(), 2);
    EXPECT_EQ(settings.integerForKey("newLandingBehavior"), 1);
    EXPECT_TRUE(settings.boolForKey("VTRL_oneTimeLandingBehavior"));
    popToRoot();

    // The user asks again in the settings: a later answer opens but is not stored.
    settings.set("newLandingBehavior", int64_t(3));
    // The thread dictionary set above is still in place and is opened a second time.
    nz::openThread(nav());
    sheet = nz::visibleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Landing to... \n(You can turn off this alert in Settings)");
    // Button 2, "Oldest Post", gives landing 1 and load type 0, and the setting stays at 3.
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, 2));
    screen->advance(0.5);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["landingBehavior"].integerValue(), 1);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["pType"].integerValue(), 0);
    EXPECT_EQ(settings.integerForKey("newLandingBehavior"), 3);
}

}  // namespace

#include "json/Json.h"
#include "recorded_data_forum.h"

namespace {


// A topic open dict without a reply count asks the forum for the topic: its
// answer gives the count, title and forum while the dict keeps its ids; a
// forum that cannot answer still gets the page, at the start, with the dict's
// own fields.
TEST_F(LinkTest, AThreadWithoutReplyCountIsDescribedByTheForum) {
    recordedtest::DataForum data("shell.json");
    const std::string forum = data.url();
    // logIn is not called for this address, so the reader is a guest and the landing is 1, the
    // oldest post.
    ShellState::setCurrentForum(forum, "Fake", 1);
    struct Case {
        const char* topic;
        int64_t number;
        const char* title;
        const char* forumID;
        const char* forumName;
    };
    // For 104 and 101 the forum's title replaces "Asked" from the dictionary. Topic 999 gets no
    // answer, so the page keeps "Asked", with count 0, forum id "0" and no forum name.
    const Case cases[] = {
        {"104", 2, "How do I attach a photo to a reply?", "6", "Help & Support"},
        {"101", 1, "Welcome to the Zubrik Demo Forum", "3", "Announcements"},
        {"999", 0, "Asked", "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        nz::setThreadDict(
            core::Value{{"topic_id", c.topic}, {"post_id", "1001"}, {"topic_title", core::Value::data("Asked")}});
        nz::setPType(0);
        nz::openThread(nav());  // a guest: the oldest post
        // The forum is asked on a worker; the page comes when its answer is in.
        ASSERT_TRUE(core::waitForIdle(15));
        screen->advance(0.5);
        const core::Value args = recorder->lastArgs("ZBPageController");
        // Guards against no page having been made at all. A page left from the case before would
        // show up in the topicID check below.
        ASSERT_TRUE(args.isDict());
        EXPECT_EQ(args["number"].integerValue(), c.number);
        EXPECT_EQ(args["landingBehavior"].integerValue(), 1);
        EXPECT_EQ(args["topicID"].stringValue(), c.topic);
        EXPECT_EQ(args["postIDForByPost"].stringValue(), "1001");
        EXPECT_EQ(args["topicTitle"].stringValue(), c.title);
        EXPECT_EQ(args["forumID"].stringValue(), c.forumID);
        EXPECT_EQ(args["forumName"].stringValue(), c.forumName);
        // An alert may be up, depending on the forum's answer. It is closed with its cancel
        // button, or with the first button when cancelButtonIndex is negative.
        if (auto* alert = ui::topAlertView(*app->window())) {
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0));
            screen->advance(0.5);
        }
        popToRoot();
    }
    // One request per thread, the failed one included: the topic is not asked for again when the
    // forum cannot describe it.
    EXPECT_EQ(data.forum().methods(), (std::vector<std::string>{"get_thread", "get_thread", "get_thread"}));
}

// A thread opened at a post: the forum names the post's topic and the page
// loads around the post; the BBCode flag goes only when the forum's stored
// configuration says bbcode is not disabled; an unknown post opens nothing.
TEST_F(LinkTest, AThreadAtAPostIsDescribedByTheForumAroundThatPost) {
    recordedtest::DataForum data("shell.json");
    const std::string forum = data.url();
    ShellState::setCurrentForum(forum, "Fake", 1);
    core::Settings& s = core::Settings::shared();
    // This value is expected as the second parameter of the request; enableBBcode below is the
    // third, when it is sent.
    s.set("newKLengthKey", int64_t(10));
    s.set("enableBBcode", false);
    const std::string configKey = std::string("VTRL_forumConfig:") + forum;
    // The parameters of the last get_thread_by_post the forum received.
    auto lastParams = [&] {
        const std::vector<std::string> logged = data.loggedParams("get_thread_by_post");
        // Without a request, or with one that does not parse, the result is an empty Value, which
        // the isArray assertion in the loop turns into a failure.
        if (logged.empty()) return core::Value();
        auto params = json::parse(logged.back());
        return params.ok() ? *params : core::Value();
    };
    struct Case {
        int64_t post;
        const char* config;  // disable_bbcode in the stored configuration: "", "0" or "1"
        bool notificationMode;
        bool opens;
        int64_t number;
        const char* topic;
        const char* title;
        const char* forumID;
        const char* forumName;
    };
    // Posts 1001 and 1002 lead to the same topic with different stored configurations, so the
    // number of parameters depends on the configuration and not on the topic.
    const Case cases[] = {
        {1004, "", false, true, 2, "102", "Hello from Kraków", "4", "Introductions"},
        {1001, "0", true, true, 1, "101", "Welcome to the Zubrik Demo Forum", "3", "Announcements"},
        {1002, "1", false, true, 1, "101", "Welcome to the Zubrik Demo Forum", "3", "Announcements"},
        {999999, "", false, false, 0, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.post);
        // Removes what the case before stored; with "" no configuration may exist at all, which
        // must count as "not known to be allowed".
        s.remove(configKey);
        if (*c.config) s.set(configKey, core::Value{{"disable_bbcode", std::string(c.config) == "1"}});
        const size_t before = nav().viewControllers().size();
        // Three states are told apart: empty while the callback has not run, then true or false.
        // The callback shares ownership, so it can still write if a failed assertion leaves this
        // scope early.
        auto opened = std::make_shared<std::optional<bool>>();
        // The result says that the request was started, and is true even for the unknown post.
        // Whether a page was pushed is known later, through the callback.
        ASSERT_TRUE(shell::pushThreadViewControllerWithPostID(nav(), c.post, true, false, c.notificationMode,
                                                              [opened](bool pushed) { *opened = pushed; }));
        // The window stays free while the forum is asked.
        EXPECT_EQ(nav().viewControllers().size(), before);
        // The forum's answer is fetched on a worker. The worker has to finish first, then the
        // screen gets time to push the page and run the callback.
        ASSERT_TRUE(core::waitForIdle(15));
        screen->advance(0.5);
        ASSERT_TRUE(opened->has_value());
        EXPECT_EQ(**opened, c.opens);
        const core::Value params = lastParams();
        ASSERT_TRUE(params.isArray());
        EXPECT_EQ(params[0].stringValue(), std::to_string(c.post));
        EXPECT_EQ(params[1].integerValue(), 10);
        // Three parameters just for a stored "0", where bbcode is known to be enabled; both a
        // missing configuration and "1" give two.
        EXPECT_EQ(params.size(), std::string(c.config) == "0" ? 3u : 2u);
        if (params.size() == 3) {
            EXPECT_FALSE(params[2].boolValue());
        }
        if (!c.opens) {
            EXPECT_EQ(nav().viewControllers().size(), before);
        } else {
            ASSERT_EQ(nav().viewControllers().size(), before + 1);
            const core::Value args = recorder->lastArgs("ZBPageController");
            ASSERT_TRUE(args.isDict());
            EXPECT_EQ(args["number"].integerValue(), c.number);
            EXPECT_EQ(args["landingBehavior"].integerValue(), 0);
            // Load type 1 goes with opening around a post, in contrast to the 2 used for first
            // unread and the 0 used for latest and oldest.
            EXPECT_EQ(args["pType"].integerValue(), 1);
            EXPECT_EQ(args["topicID"].stringValue(), c.topic);
            EXPECT_EQ(args["postIDForByPost"].stringValue(), std::to_string(c.post));
            EXPECT_EQ(args["topicTitle"].stringValue(), c.title);
            EXPECT_EQ(args["forumID"].stringValue(), c.forumID);
            EXPECT_EQ(args["forumName"].stringValue(), c.forumName);
            EXPECT_TRUE(args["needForceRefresh"].boolValue());
            EXPECT_FALSE(args["needShowVisitForum"].boolValue());
            EXPECT_EQ(args["notificationMode"].boolValue(), c.notificationMode);
            EXPECT_TRUE(nav().topViewController()->hidesBottomBarWhenPushed());
        }
        if (auto* alert = ui::topAlertView(*app->window())) {
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0));
            screen->advance(0.5);
        }
        popToRoot();
    }
}

}  // namespace
