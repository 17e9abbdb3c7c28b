// Taps inside posts, on a running program (headless screen): routed links
// open the thread page, a sub-forum, a profile or the link opener; the page's
// "More" pushes the full-post viewer, which draws the whole post, cuts it at
// 30000 points with a link to its web page, draws spoilers open, opens the
// gallery on the picture tapped, redraws at the new width when rotated and
// opens member profiles only when logged in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "thread_test_support.h"
#include "content/ZBPhotoFullScreenController.h"
#include "core/Launch.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppSettings.h"
#include "shell/LinkOpening.h"
#include "shell/Screens.h"
#include "shell_test_support.h"
#include "thread/ThreadLinkActions.h"
#include "thread/ZBPageContentTaps.h"
#include "thread/ZBThreadExtController.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/ScrollView.h"

namespace contenttapstest {

using core::Value;
using namespace threadpage;

// A post is a list of one-key dictionaries whose key names the kind of part. Quote and spoil hold
// such a list themselves, so parts nest: spoil({str("a"), spoil({str("b")})}) is a spoiler within
// a spoiler.
Value img(const std::string& url) { return Value{{"img", url}}; }
Value str(const std::string& text) { return Value{{"str", text}}; }
Value quote(std::vector<Value> parts) { return Value{{"quote", Value(std::move(parts))}}; }
Value spoil(std::vector<Value> parts) { return Value{{"spoil", Value(std::move(parts))}}; }
Value parts(std::vector<Value> p) { return Value(std::move(p)); }
// Picture addresses nobody answers (the loader's requests fail at once).
std::string pic(const std::string& name) { return "http://127.0.0.1:1/" + name + ".jpg"; }

// A post of `lines` text lines.
Value longText(int lines) {
    // The breaks are what make the post tall: 2400 of these lines draw past the 30000 point cut,
    // while 3 stay far below it.
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "<br/>";
    return parts({str(text)});
}

// Runs the program on a headless screen and watches the two ways a tap can leave a post: addresses
// handed to the desktop collect in `outside`, and screens made inside the program are noted by
// `recorder`. A test usually compares both, so that a link taking the wrong way shows up as an
// entry in one and a gap in the other.
class ContentTapsTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The hook is process-wide and captures this fixture, so TearDown has to clear it before
        // the fixture is destroyed. Returning an ok status makes the opener see a successful open
        // without starting a browser.
        ui::setExternalOpenerHookForTesting([this](const std::string& url) {
            outside.push_back(url);
            return core::okStatus();
        });
        launch(true);
        // nav() and top() dereference the selected navigation, so a launch that made none has to
        // stop the test here.
        ASSERT_NE(app->selectedNavigation(), nullptr);
        ShellState::setCurrentForum(forum.url(), "Recorded Forum", 1);
        core::Settings::shared().set("openLinkOption", int64_t(0));
        // A routed thread link makes a real thread page, so an answer for its get_thread call is
        // set up before a test taps anything.
        forum.answer("get_thread", Value{{"total_post_num", 5}, {"topic_title", Value::data("Asked")}, {"forum_id", "3"}});
        shell::displayGlobals().hideQuoteImages = false;
    }
    void TearDown() override {
        // Background work has to end before the hook and the recorder go away. This is an EXPECT
        // so that a timeout is reported and the rest of the clean-up still runs.
        EXPECT_TRUE(core::waitForIdle(30));
        ui::setExternalOpenerHookForTesting({});
        // The shared launcher outlives a test; this undoes the recording one that
        // TextLinksOfTheViewer installs.
        core::ProgramLauncher::setShared(nullptr);
        shell::displayGlobals().hideQuoteImages = false;
        // Released by hand because members are destroyed after TearDown, which would be later than
        // the base fixture's own clean-up.
        recorder.reset();
        AppFixture::TearDown();
    }

    ui::NavigationController& nav() { return *app->selectedNavigation(); }
    // Looked up afresh on each call, so after a push it names the new screen, not the one the test
    // began with.
    ui::ViewController& top() { return *nav().topViewController(); }
    void settle() { screen->advance(0.5); }

    // The viewer for `p`, pushed and drawn.
    std::shared_ptr<ZBThreadExtController> pushViewer(const Value& p, const std::string& url = "http://forum.test/p/9") {
        auto viewer = ZBThreadExtController::initWithContentArrayURL(p, url);
        // The title and the row agree: row 2 counts from zero, so it is the third post. The
        // gallery test expects this same title as the gallery's description.
        viewer->setTopicTitle("3 of 9");
        viewer->setCellInedex(2);
        viewer->setHidesBottomBarWhenPushed(true);
        nav().pushViewController(viewer, false);
        // Being on top of the stack is not enough, as the callers measure what has been drawn; the
        // viewer must also be appearing. ASSERT cannot be used in a function that returns a value,
        // so a failed wait is reported and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return nav().topViewController() == viewer.get() && viewer->isViewAppearing(); }));
        settle();
        return viewer;
    }
    // Gives null when no alert is up, which the tests use to check that none was raised.
    ui::AlertView* visibleAlert() { return ui::topAlertView(screen->window()); }

    recorded::RecordedForum forum;
    // Made with the fixture, so it exists before SetUp launches the program. The names cover the
    // screens a routed link is expected to make here.
    std::unique_ptr<shelltest::ScreenRecorder> recorder = std::make_unique<shelltest::ScreenRecorder>(
        std::vector<std::string>{"ZBPageController", "ZBUserInfoController", "ZBTopicsController", "ZBForumsController",
                                 "ZBSubForumsController"});
    std::vector<std::string> outside;
};

// A context written by hand, so routing does not depend on what the cache holds. Its parts match
// the links in the table below: the tree holds forum 12 for forumdisplay.php?f=12, and the web
// host is the one in the userinfo addresses.
RouteContext forumContext(const std::string& url) {
    RouteContext ctx;
    ctx.forumURL = url;
    ctx.flags = forumweb::ForumSystemFlags::of(forumweb::ForumSystem::VBulletin, false);
    ctx.gotoPost = true;
    ctx.makerWebHost = "www.zubrik.com";
    ctx.forumTree = Value(std::vector<Value>{Value{{"forum_id", "12"}, {"forum_name", "Twelve"}}});
    return ctx;
}

TEST_F(ContentTapsTest, RoutedLinksOpenTheirScreenOrTheOneOpener) {
    struct Case {
        const char* link;  // after the forum's address when relative
        bool loggedIn;
        LinkAction action;
        const char* screenMade;  // "" none
        const char* outside;     // handed to the desktop, "" none
        bool refusedAlert;
    };
    const std::string base = forum.url();
    const Case cases[] = {
        {"showthread.php?t=123", false, LinkAction::Thread, "ZBPageController", "", false},
        {"forumdisplay.php?f=12", false, LinkAction::Forum, "ZBTopicsController", "", false},
        {"http://www.zubrik.com/userinfo/some%20one", false, LinkAction::NotLoggedIn, "", "", false},
        {"http://www.zubrik.com/userinfo/some%20one", true, LinkAction::Profile, "ZBUserInfoController", "", false},
        {"http://elsewhere.example/page", false, LinkAction::Opener, "", "http://elsewhere.example/page", false},
        {"mailto:someone@example.com", false, LinkAction::Opener, "", "mailto:someone@example.com", false},
        {"javascript:alert(1)", false, LinkAction::Opener, "", "", true},
        {"attachment.php?attachmentid=44", false, LinkAction::Opener, "", "attachment.php?attachmentid=44", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = std::string(c.link).find(':') == std::string::npos ? base + c.link : c.link;
        // The recorder keeps its entries across the cases, so a new screen is recognised by growth
        // over this count.
        const size_t made = recorder->made().size();
        const size_t depth = nav().viewControllers().size();
        outside.clear();
        LinkActionContext context;
        // Login is asked through a callback. The userinfo link appears twice in the table, and
        // this answer alone turns NotLoggedIn into Profile.
        context.loggedIn = [&c] { return c.loggedIn; };
        const LinkAction done = actOnRoute(top(), routeLink(link, forumContext(base)), context);
        EXPECT_EQ(done, c.action);
        if (*c.screenMade) {
            // Waiting for the count to grow also guarantees that back() below is not called on an
            // empty list.
            ASSERT_TRUE(waitUntil([&] { return recorder->made().size() > made; }));
            EXPECT_EQ(recorder->made().back().className, c.screenMade);
            ASSERT_TRUE(waitUntil([&] { return nav().viewControllers().size() == depth + 1; }));
        } else {
            // There is no event to wait for when nothing should happen, so the screen is given
            // time and the count must be unchanged.
            settle();
            EXPECT_EQ(recorder->made().size(), made);
        }
        // The table holds the attachment link in its relative form, but the opener was given the
        // full address, so the base is added here too.
        const std::string expectedOutside =
            std::string(c.outside).rfind("attachment", 0) == 0 ? base + c.outside : std::string(c.outside);
        EXPECT_EQ(outside, expectedOutside.empty() ? std::vector<std::string>{} : std::vector<std::string>{expectedOutside});
        ui::AlertView* alert = visibleAlert();
        // The javascript link still reports the Opener action; what sets it apart is this alert
        // and the empty `outside`.
        EXPECT_EQ(alert != nullptr, c.refusedAlert);
        if (alert) {
            EXPECT_EQ(alert->title(), UINavigationControllerZubrik::kRefusedLinkTitle);
            // The alert has to be dismissed, or the next case would find it still up and fail its
            // own alert check.
            ASSERT_TRUE(shelltest::tapText(*screen, alert->buttonTitleAtIndex(0)));
        }
        if (c.action == LinkAction::Thread) {
            const Value args = recorder->lastArgs("ZBPageController");
            EXPECT_EQ(args["topicID"].stringValue(), "123");
            EXPECT_EQ(args["landingBehavior"].integerValue(), 1);
        }
        if (c.action == LinkAction::Profile) {
            // The name arrives decoded: "some%20one" in the address becomes "some one".
            EXPECT_EQ(recorder->lastArgs("ZBUserInfoController")["userName"].str(), "some one");
            EXPECT_TRUE(recorder->lastArgs("ZBUserInfoController")["isOther"].boolValue());
        }
        // Loading started by the screen just opened must finish before that screen is popped; the
        // next case then starts from the root again.
        ASSERT_TRUE(core::waitForIdle(15));
        nav().popToRootViewController(false);
        settle();
    }
}

// A link button routes; a linked picture whose link is the same topic goes to
// the opener instead.
TEST_F(ContentTapsTest, ALinkedPictureIsNotRouted) {
    core::Settings::shared().set("openLinkOption", int64_t(0));
    const std::string topic = forum.url() + "showthread.php?t=321";
    const ZBContentAction action{ZBContentAction::Kind::EmbeddedLink, 0, -1, topic};
    // The same showthread.php?t= form is routed to a thread page in the table above, so an empty
    // recorder here means routing was skipped, not that the address was unroutable.
    gotoEmbedURL(top(), action);
    settle();
    EXPECT_EQ(outside, std::vector<std::string>{topic});
    EXPECT_TRUE(recorder->made().empty());
}

TEST_F(ContentTapsTest, MoreOpensTheWholePostTitledByItsPlaceInTheThread) {
    PageFacts facts;
    facts.topicTitle = "A long thread";
    facts.topicID = "77";
    facts.forumID = "3";
    facts.page = 2;
    facts.perPage = 20;
    facts.forumURL = forum.url();
    // The total in the title comes from this stored count, not from the rows given: there are 5
    // rows, yet the title ends in "of 57".
    core::Settings::shared().set(totalPostNumKey("77", facts.forumURL), int64_t(57));
    // A vBulletin forum: its post addresses name the post.
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(Value(true), "plugin_isVBForum",
                                                                            forum.url());
    std::vector<PageRow> rows;
    // Rows 0 to 4 carry post ids 500 to 504, so the address of row 3 must contain 503.
    for (int i = 0; i < 5; ++i) rows.push_back({parts({str("post " + std::to_string(i))}), Value{{"post_id", std::to_string(500 + i)}}});
    PageTapInput input{rows, facts, {}, false, true};
    auto viewer = pushToContentView(top(), 3, input);
    ASSERT_NE(viewer, nullptr);
    settle();
    EXPECT_EQ(nav().topViewController(), viewer.get());
    // The place counts from the start of the thread: one full page of 20 before page 2, then row 3
    // counted from zero, gives 20 + 3 + 1 = 24.
    EXPECT_EQ(viewer->topicTitle(), "24 of 57");
    EXPECT_EQ(viewer->cellInedex(), 3);
    EXPECT_TRUE(viewer->isNotification());
    EXPECT_TRUE(viewer->hidesBottomBarWhenPushed());
    EXPECT_NE(viewer->postURL().find("503"), std::string::npos) << viewer->postURL();
    const std::string tree = ui::dumpViewTree(screen->window());
    EXPECT_NE(tree.find("24 of 57"), std::string::npos) << tree;
    EXPECT_NE(tree.find("post 3"), std::string::npos) << tree;
    // Five rows end at index 4, so 5 is the first index out of range and gives null instead of a
    // viewer.
    EXPECT_EQ(pushToContentView(top(), 5, input), nullptr);

    // The viewer is also made by name.
    registerThreadExtScreen();
    // The screen must be registered before it can be made by name. The cast gives null for a
    // screen of another class, which the assertion below catches.
    auto named = std::dynamic_pointer_cast<ZBThreadExtController>(shell::makeScreen(
        ZBThreadExtController::kClassName,
        Value{{"parts", parts({str("by name")})}, {"url", "http://forum.test/p"}, {"title", "1 of 2"}, {"row", 4}}));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->topicTitle(), "1 of 2");
    EXPECT_EQ(named->cellInedex(), 4);
    EXPECT_EQ(named->postURL(), "http://forum.test/p");
    EXPECT_EQ(named->contentArray().size(), 1u);
}

TEST_F(ContentTapsTest, ALongPostIsCutWithALinkToItsWebPage) {
    auto viewer = pushViewer(longText(2400), "http://forum.test/showthread.php?p=9#post9");
    ui::ScrollView* scroll = viewer->contentScrollView();
    ASSERT_NE(scroll, nullptr);
    // The cut is decided on the drawn height plus a margin of 5; without reaching 30000 the checks
    // below would look for a link that is not there.
    ASSERT_GE(viewer->drawnY() + 5, 30000);
    // A cut post adds 40 points for the link's row: drawn to 30010, the content would be 30010 + 5
    // + 40 = 30055 high.
    EXPECT_DOUBLE_EQ(scroll->contentSize().height, viewer->drawnY() + 5 + 40);
    ui::Button* disclosure = nullptr;
    ui::Button* link = nullptr;
    for (const auto& v : scroll->subviews()) {
        auto* b = dynamic_cast<ui::Button*>(v.get());
        if (!b) continue;
        if (b->buttonType() == ui::ButtonType::DetailDisclosure) disclosure = b;
        // The link button is known by its exact place: x from 80 to 270 and y from 30000 to 30040
        // on a screen 320 wide. The disclosure button is centred beside it at x 280 and y 30020,
        // the middle of that row.
        if (b->frame() == ui::Rect(320 - 240, 30000, 190, 40)) link = b;
    }
    ASSERT_NE(disclosure, nullptr);
    EXPECT_DOUBLE_EQ(disclosure->center().y, 30020);
    EXPECT_DOUBLE_EQ(disclosure->center().x, 320 - 40);
    ASSERT_NE(link, nullptr);
    const std::string tree = ui::dumpViewTree(*scroll);
    EXPECT_NE(tree.find("Open full content in Browser"), std::string::npos);
    // The link and its button lie at the cut: scrolled to, as a reader does.
    scroll->scrollRectToVisible(link->frame(), false);
    screen->runTurn();
    shelltest::tapView(*screen, *link);
    shelltest::tapView(*screen, *disclosure);
    ASSERT_NE(viewer->safariButton()->view(), nullptr);
    shelltest::tapView(*screen, *viewer->safariButton()->view());
    settle();
    // Three taps, on the link, the disclosure button and the bar button, must each hand over the
    // same address with its #post9 fragment intact.
    EXPECT_EQ(outside, std::vector<std::string>(3, "http://forum.test/showthread.php?p=9#post9"));

    // A short post: no link, its own height.
    nav().popViewController(false);
    auto shortOne = pushViewer(longText(3));
    ui::ScrollView* s = shortOne->contentScrollView();
    ASSERT_NE(s, nullptr);
    EXPECT_LT(shortOne->drawnY() + 5, 30000);
    EXPECT_DOUBLE_EQ(s->contentSize().height, shortOne->drawnY() + 5);
    EXPECT_EQ(ui::dumpViewTree(*s).find("Open full content in Browser"), std::string::npos);
}

TEST_F(ContentTapsTest, SpoilersAreOpenWithoutButtons) {
    // One spoiler lies inside another, so opening just the outer level would leave "deeper words"
    // out of the tree.
    auto viewer = pushViewer(parts({str("before"), spoil({str("hidden words"), spoil({str("deeper words")})})}));
    const std::string tree = ui::dumpViewTree(*viewer->contentScrollView());
    EXPECT_NE(tree.find("hidden words"), std::string::npos) << tree;
    EXPECT_NE(tree.find("deeper words"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Show Spoiler"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Hide Spoiler"), std::string::npos) << tree;
}

TEST_F(ContentTapsTest, TheThirdThumbnailOpensTheThirdPicture) {
    // The gallery counts pictures in drawing order, quotes included: q0, q1, t0, t1 are 0 to 3.
    // With quote pictures hidden t0 becomes 0, so the button index and the gallery index must
    // shift together.
    const Value post = parts({quote({img(pic("q0")), img(pic("q1"))}), img(pic("t0")), img(pic("t1"))});
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "quote pictures hidden" : "quote pictures shown");
        // Set before the viewer is pushed, because the push draws the post.
        shell::displayGlobals().hideQuoteImages = hide;
        auto viewer = pushViewer(post);
        auto buttons = threadtest::galleryButtons(*viewer->contentScrollView());
        ASSERT_EQ(buttons.size(), hide ? 2u : 4u);
        shelltest::tapView(*screen, *buttons[hide ? 0 : 2]);
        settle();
        auto gallery = viewer->gallery();
        ASSERT_NE(gallery, nullptr);
        EXPECT_EQ(gallery->selectedIndex(), hide ? 0 : 2);
        // Both rounds must open t0. An index still counting the hidden quote pictures would point
        // to another picture or past the end.
        EXPECT_EQ(gallery->fullSizeImageURLArray()[size_t(gallery->selectedIndex())], pic("t0"));
        EXPECT_EQ(gallery->description(), "3 of 9");
        ASSERT_NE(gallery->doneButton()->view(), nullptr);
        shelltest::tapView(*screen, *gallery->doneButton()->view());
        // The gallery must be gone before the viewer beneath it is popped, and the viewer must be
        // gone before the next round pushes its own.
        ASSERT_TRUE(waitUntil([&] { return viewer->presentedViewController() == nullptr; }));
        nav().popViewController(false);
        ASSERT_TRUE(waitUntil([&] { return nav().topViewController() != viewer.get(); }));
    }
}

TEST_F(ContentTapsTest, RotationRedrawsAtTheNewWidth) {
    auto viewer = pushViewer(parts({str("some words"), img(pic("a"))}));
    // A weak pointer, so that the check after the rotation proves the old scroll view was
    // released; a shared one would itself keep it alive.
    std::weak_ptr<ui::View> first;
    for (const auto& v : viewer->view()->subviews())
        if (v->tag() == ZBThreadExtController::kScrollViewTag) first = v;
    ASSERT_FALSE(first.expired());
    EXPECT_DOUBLE_EQ(viewer->contentScrollView()->width(), ShellState::screenWidth());
    ASSERT_TRUE(screen->rotate(3));
    settle();
    EXPECT_FALSE(ShellState::isPortrait());
    EXPECT_TRUE(first.expired());
    // Counting by tag catches a redraw that adds a new scroll view without removing the old one,
    // which would give 2.
    int tagged = 0;
    for (const auto& v : viewer->view()->subviews()) tagged += v->tag() == ZBThreadExtController::kScrollViewTag;
    EXPECT_EQ(tagged, 1);
    ui::ScrollView* scroll = viewer->contentScrollView();
    ASSERT_NE(scroll, nullptr);
    // Across the turned screen (it took the upright width before).
    EXPECT_DOUBLE_EQ(scroll->width(), viewer->view()->bounds().width());
    EXPECT_DOUBLE_EQ(scroll->width(), ShellState::screenWidth());
    EXPECT_NE(ui::dumpViewTree(*scroll).find("some words"), std::string::npos);
    // Turned back upright, which also leaves the shared orientation as the other tests expect it.
    ASSERT_TRUE(screen->rotate(1));
    settle();
    EXPECT_TRUE(ShellState::isPortrait());
}

TEST_F(ContentTapsTest, TextLinksOfTheViewer) {
    auto viewer = pushViewer(parts({str("words")}));
    bool loggedIn = false;
    // The check reads the local flag by reference, so setting it to true later changes the answer
    // for the same viewer.
    viewer->setLoginCheck([&loggedIn] { return loggedIn; });
    const std::string profile = "http://www.zubrik.com/userinfo/some%20one";
    EXPECT_EQ(viewer->openTextLink(profile, false), LinkAction::NotLoggedIn);
    settle();
    EXPECT_EQ(nav().topViewController(), viewer.get());
    loggedIn = true;
    EXPECT_EQ(viewer->openTextLink(profile, false), LinkAction::Profile);
    settle();
    EXPECT_EQ(recorder->made().back().className, "ZBUserInfoController");
    EXPECT_EQ(recorder->lastArgs("ZBUserInfoController")["userName"].str(), "some one");
    nav().popViewController(false);
    settle();

    // Mail: the desktop's composer, or the alert when there is none.
    auto launcher = std::make_shared<core::RecordingLauncher>();
    core::ProgramLauncher::setShared(launcher);
    // An empty address does nothing at all: no program is started and no alert comes up, although
    // no mail program is available yet.
    viewer->openEmail("");
    EXPECT_TRUE(launcher->launched().empty());
    EXPECT_EQ(visibleAlert(), nullptr);
    viewer->openEmail("someone@example.com");
    settle();
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->title(), "No Mail Accounts");
    EXPECT_EQ(visibleAlert()->message(), "Please set up a Mail account in order to send email.");
    // Dismissed so that the later check for no alert speaks about the second attempt.
    ASSERT_TRUE(shelltest::tapText(*screen, visibleAlert()->buttonTitleAtIndex(0)));
    settle();
    launcher->setAvailable({"xdg-email"});
    viewer->openEmail("someone@example.com");
    settle();
    // Exactly one launch across both attempts: the first, with no mail program available, ended in
    // the alert without starting anything.
    ASSERT_EQ(launcher->launched().size(), 1u);
    EXPECT_EQ(launcher->launched()[0].front(), "xdg-email");
    EXPECT_EQ(visibleAlert(), nullptr);

    // Link buttons go to the opener as they are, never routed.
    const std::string topic = forum.url() + "showthread.php?t=321";
    viewer->gotoURL({ZBContentAction::Kind::Link, 0, -1, topic});
    settle();
    // The whole list is compared, so this also shows that the profile link and the mail attempts
    // above handed nothing to the opener.
    EXPECT_EQ(outside, std::vector<std::string>{topic});
    EXPECT_EQ(viewer->linkURLStr(), topic);
}

}  // namespace contenttapstest
