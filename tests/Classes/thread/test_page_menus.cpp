// The thread page's menus against the menus forum's data (thread_menus.json)
// in process, on the manual clock: the
// topic sheet of a guest, a member and a moderator, subscribing with a mode
// chosen from the sheet and a refused subscription, liking a post and a
// refused like, reporting as spam, locking the topic, deleting the first
// post, banning a member, moving a post through the forum picker, copying the
// address and sharing by mail, where each sheet shows on a phone and the post
// menu's titles drawn whole, checked in the window's view tree and the
// forum's call log; a subscription, a moderation, a deleted first post and a
// like the forum answers after the reader went back to the topic list reach
// the list and the page's kept copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Launch.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "json/Json.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "forums/ZBTopicsController.h"
#include "shell_test_support.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBMoveController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/DirectoryConfig.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/ActivityLabel.h"
#include "shell/PostStyle.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "ui/NavigationBar.h"
#include "shell/ZBTableView.h"
#include "thread/ZBPageController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Clipboard.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "test_dir_support.h"

using core::Value;
using threadpage::ThreadPageMenus;
using threadpage::ZBPageController;

namespace {

// A field of a mailto: address, decoded (line breaks as "\n").
std::string mailField(const std::string& mailto, const std::string& name) {
    for (const char* sep : {"?", "&"}) {
        const size_t at = mailto.find(sep + name + "=");
        if (at == std::string::npos) continue;
        const size_t from = at + name.size() + 2;
        const size_t end = mailto.find('&', from);
        const std::string raw = mailto.substr(from, end == std::string::npos ? std::string::npos : end - from);
        return core::text::replaceAll(core::text::percentDecode(raw), "\r\n", "\n");
    }
    return "(none)";
}

class PageMenusTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "thread_menus.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        ShellState::setCurrentForum(forum, "Menus", 1);
        Value record{{"id", "1"}, {"name", "Menus"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", Value(std::vector<Value>{record}));
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(Value(""),
                                                                              "connection_forumCurrentAccount", forum);
        // The forum offers the modes "1" and "2" (Instantly, Daily).
        Value config{{"is_open", 1}, {"api_level", 4}, {"version", "pb-menus"}, {"subscribe_topic_mode", "12"}};
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        threadpage::registerScreens();
        ui::Clipboard::setGeneral(nullptr);
        launcher = std::make_shared<core::RecordingLauncher>();
        launcher->setAvailable({"xdg-email", "xdg-open"});
        core::ProgramLauncher::setShared(launcher);
        ui::setExternalOpenerHookForTesting([this](const std::string& url) {
            opened.push_back(url);
            return core::okStatus();
        });
    }
    void TearDown() override {
        ui::setExternalOpenerHookForTesting({});
        core::ProgramLauncher::setShared(nullptr);
        ui::Clipboard::setGeneral(nullptr);
        ui::MenuController::shared().setMenuItems({});
        page.reset();
        // The forum's modes are process-wide: none for the next test.
        Value config{{"is_open", 1}, {"api_level", 4}};
        (void)ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config);
        ZBDataManager::sharedInstance()->parseForumConfig();
        ForumScreensTest::TearDown();
    }

    bool settled(ZBPageController& p) {
        return waitUntil([&] {
            return p.isLoaded() && !p.isLoading() && p.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr &&
                   core::liveWorkers() == 0;
        });
    }

    void open(const std::string& topicID, int64_t replies, bool readOnly = false) {
        shell::ThreadPageArgs a;
        a.notificationMode = readOnly;
        a.topicID = topicID;
        a.number = replies;
        a.landingBehavior = 1;
        a.topicTitle = topicID == "501" ? "Moderated <b>topic</b> & co" : "Plain topic";
        a.forumID = "10";
        page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(a));
        ASSERT_NE(page, nullptr);
        show(page);
        ASSERT_TRUE(settled(*page)) << screen->window().dumpTree();
    }

    // Profiles made from now on are titled with their member and recorded:
    // the member each is for, and the forum it belongs to in `forums`.
    void recordProfiles(std::vector<std::string>& members, std::vector<std::string>* forums = nullptr) {
        shell::registerScreen("ZBUserInfoController", [&members, forums](const Value& args) {
            auto made = std::make_shared<shell::NamedScreen>("ZBUserInfoController", args["userName"].str());
            members.push_back(args["userName"].str());
            if (forums) forums->push_back(made->forum().url);
            return made;
        });
    }

    // The titles of the shown sheet's buttons, joined by "|".
    std::string sheetButtons() {
        ui::ActionSheet* s = page->menus().shownSheet();
        if (!s || !s->isVisible()) return "(none)";
        std::string out;
        for (int i = 0; i < s->numberOfButtons(); ++i) out += (i ? "|" : "") + s->buttonTitleAtIndex(i);
        return out;
    }

    // Taps the shown sheet's button with this title where it shows.
    ::testing::AssertionResult tap(const std::string& title) {
        ui::ActionSheet* s = page->menus().shownSheet();
        if (!s || !s->isVisible()) return ::testing::AssertionFailure() << "no sheet for " << title;
        for (int i = 0; i < s->numberOfButtons(); ++i)
            if (s->buttonTitleAtIndex(i) == title) return shelltest::tapText(*screen, title);
        return ::testing::AssertionFailure() << "no button " << title << " in " << sheetButtons();
    }

    // Taps the shown sheet's button at `index` where it shows: the likers'
    // sheet may show a title twice (a member named "Cancel").
    ::testing::AssertionResult tapSheetButtonAt(int index) {
        ui::ActionSheet* s = page->menus().shownSheet();
        if (!s || !s->isVisible()) return ::testing::AssertionFailure() << "no sheet for button " << index;
        ui::View* button = s->buttonViewAtIndex(index);
        if (!button || !button->window()) return ::testing::AssertionFailure() << "no button " << index << " on screen";
        shelltest::tapView(*screen, *button);
        return ::testing::AssertionSuccess();
    }

    // Waits until no overlay of the window (a menu, a sheet, an alert) is
    // still fading in or out.
    bool overlaysStill() {
        return waitUntil([&] {
            for (const auto& v : screen->window().subviews())
                if (v->isAnimating()) return false;
            return true;
        });
    }

    // Opens the topic sheet as a reader does: a tap on the bar's action button.
    ::testing::AssertionResult openTopicSheet() {
        ui::BarButtonItem* action = page->navigationItem().rightBarButtonItem().get();
        if (!action || !action->view() || !action->view()->window())
            return ::testing::AssertionFailure() << "no action button on the bar\n" << dump();
        shelltest::tapView(*screen, *action->view());
        if (sheetButtons() == "(none)") return ::testing::AssertionFailure() << "the bar's button opened no sheet";
        return ::testing::AssertionSuccess();
    }

    // Fetches the page again from the topic sheet's "Refresh".
    ::testing::AssertionResult refreshFromTheSheet() {
        if (auto sheet = openTopicSheet(); !sheet) return sheet;
        std::weak_ptr<ui::View> sheet = page->menus().shownSheet()->sharedPtr();
        if (auto tapped = tap("Refresh"); !tapped) return tapped;
        if (!settled(*page)) return ::testing::AssertionFailure() << "the page did not settle\n" << dump();
        // The sheet slides away after the page settled: it is gone when the
        // page holds the focus again.
        if (!waitUntil([&] { return sheet.expired() || !sheet.lock()->window(); }))
            return ::testing::AssertionFailure() << "the sheet did not close\n" << dump();
        return ::testing::AssertionSuccess();
    }

    // Chooses post `n` (row n + 1) by a tap on its author's name, which
    // opens its menu. A tap while another post's menu is open only closes
    // that menu, so a reader taps once more.
    ::testing::AssertionResult choosePost(int n) {
        const ui::IndexPath row{0, n + 1};
        for (int taps = 0; taps < 2; ++taps) {
            page->table()->scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::Middle, false);
            screen->runTurn();
            auto cell = page->table()->cellForRowAtIndexPath(row);
            ui::View* author = cell ? cell->viewWithTag(ZBPageController::kAuthorLabelTag) : nullptr;
            if (!author || !author->window())
                return ::testing::AssertionFailure() << "post " << n << " shows no author's name\n" << dump();
            shelltest::tapView(*screen, *author);
            // The menu fades in; a reader taps it once it shows.
            if (!overlaysStill()) return ::testing::AssertionFailure() << "the window's overlays never stood still";
            if (page->menus().selectedIndex() == n && ui::MenuController::shared().isMenuVisible())
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "two taps on post " << n << " opened no menu for it\n" << dump();
    }

    // Taps the post menu's item with this title where it shows.
    ::testing::AssertionResult menuItem(const std::string& title) {
        for (const ui::MenuItem& item : ui::MenuController::shared().menuItems())
            if (item.title == title) {
                if (!ui::MenuController::shared().isMenuVisible())
                    return ::testing::AssertionFailure() << "the post menu is hidden: no " << title;
                if (auto tapped = shelltest::tapText(*screen, title); !tapped) return tapped;
                // The item's action is posted to the main queue: one more turn runs it.
                screen->runTurn();
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "no menu item " << title;
    }

    // The like or thanks badges of the rows on screen that read `what`
    // ("6 likes", "2 thanks"): the count beside the picture "like" or
    // "thanks", as a button (background "like_bg") or a plain count.
    std::vector<ui::View*> badges(const std::string& what) {
        const size_t space = what.find(' ');
        const std::string count = what.substr(0, space);
        const std::string picture = what.substr(space + 1) == "likes" ? "like" : "thanks";
        std::vector<ui::View*> found;
        for (const auto& cell : page->table()->visibleCells()) {
            std::function<void(ui::View&)> walk = [&](ui::View& v) {
                if (v.tag() == ZBPageController::kCountBadgeTag) {
                    if (auto* b = dynamic_cast<ui::Button*>(&v)) {
                        if (b->currentTitle() == count && b->currentImage().name() == picture &&
                            b->currentBackgroundImage().name() == "like_bg")
                            found.push_back(b);
                    } else if (auto* l = dynamic_cast<ui::Label*>(&v); l && l->text() == count && l->superview()) {
                        for (const auto& sibling : l->superview()->subviews()) {
                            auto* icon = dynamic_cast<ui::ImageView*>(sibling.get());
                            if (icon && icon->image().name() == picture &&
                                std::abs(icon->frame().origin.x - l->frame().maxX()) <= 4)
                                found.push_back(l);
                        }
                    }
                }
                for (const auto& child : v.subviews()) walk(*child);
            };
            walk(*cell);
        }
        return found;
    }

    // Taps the badge reading `what` as a user would, on the screen.
    ::testing::AssertionResult tapCount(const std::string& what) {
        const std::vector<ui::View*> shown = badges(what);
        if (shown.empty()) return ::testing::AssertionFailure() << "no badge " << what << " in " << dump();
        const gfx::Rect at = shown.front()->convertRectTo(shown.front()->bounds(), nullptr);
        screen->tap({at.midX(), at.midY()});
        screen->runTurn();
        return ::testing::AssertionSuccess();
    }

    std::string menuItems() {
        std::string out;
        for (const ui::MenuItem& item : ui::MenuController::shared().menuItems())
            out += (out.empty() ? "" : "|") + item.title;
        return out;
    }

    // The post menu's titles as the dump shows them drawn, joined by "|".
    std::string drawnMenuTitles() {
        const std::string d = dump();
        std::string out;
        for (size_t at = d.find("MenuItemButton"); at != std::string::npos; at = d.find("MenuItemButton", at + 1)) {
            const size_t open = d.find('"', at), close = d.find('"', open + 1);
            if (open == std::string::npos || close == std::string::npos || d.find('\n', at) < open) continue;
            out += (out.empty() ? "" : "|") + d.substr(open + 1, close - open - 1);
        }
        return out;
    }

    // Where the shown sheet was shown: "page", "tab set" or "elsewhere".
    std::string sheetHolder() {
        ui::ActionSheet* s = page->menus().shownSheet();
        if (!s || !s->isVisible()) return "(no sheet)";
        const std::shared_ptr<ui::View> from = s->shownFrom();
        if (from.get() == page->view()) return "page";
        ui::TabBarController* tabs = page->tabBarController();
        if (tabs && from.get() == tabs->view()) return "tab set";
        return "elsewhere";
    }

    std::vector<std::string> calls(const std::string& method) { return loggedParams(method); }

    // The post `index` moved by taps: its menu's More, Moderate and Move, the
    // forum "Elsewhere" tapped in the picker and the new topic's title typed;
    // the forum's answer waits at the gate "move" until released.
    ::testing::AssertionResult moveReplyWithTheAnswerHeld(int index) {
        moderation::registerScreens();
        if (!control(R"({"method":"m_move_post","hold":"move"})"))
            return ::testing::AssertionFailure() << "the forum took no hold";
        if (!choosePost(index)) return ::testing::AssertionFailure() << "no menu for post " << index;
        if (auto more = menuItem("More"); !more) return more;
        for (const char* step : {"Moderate", "Move"})
            if (auto tapped = tap(step); !tapped) return tapped;
        if (!waitUntil([&] { return forumtest::loadedMovePicker(*page) != nullptr; }))
            return ::testing::AssertionFailure() << "no forum picker\n" << dump();
        if (auto tapped = shelltest::tapText(*screen, "Elsewhere"); !tapped) return tapped;
        if (!waitForAlert("New Topic Title") || !answerAlert(1, std::string("Moved here")))
            return ::testing::AssertionFailure() << "no title asked\n" << dump();
        if (!waitUntil([&] { return calls("m_move_post").size() == 1; }))
            return ::testing::AssertionFailure() << "the forum was not asked to move the post";
        return ::testing::AssertionSuccess();
    }
    // Taps the front alert's button `index` where it shows (the text put in
    // its field first).
    ::testing::AssertionResult answerAlert(int index, const std::optional<std::string>& text = std::nullopt) {
        return forumtest::answerFrontOverlay(*screen, index, text);
    }
    bool waitForAlert(const std::string& text) {
        return waitUntil([&] {
            ui::AlertView* a = topAlert();
            return a && (a->title() == text || a->message() == text);
        });
    }

    std::string dump() {
        screen->advance(0.1);
        return screen->window().dumpTree();
    }

    std::shared_ptr<ZBPageController> page;
    std::shared_ptr<core::RecordingLauncher> launcher;
    std::vector<std::string> opened;
};

TEST_F(PageMenusTest, TopicSheetOfAGuestAMemberAndAModerator) {
    open("502", 1);
    ASSERT_TRUE(openTopicSheet());
    EXPECT_EQ(sheetButtons(), "Open in Browser|Copy URL|Share|Refresh|Cancel");
    EXPECT_NE(dump().find("\"Open in Browser\""), std::string::npos);
    ASSERT_TRUE(tap("Cancel"));

    // A member (the page fetched again with the member's rights).
    loginAs("reader", "reader-pw");
    ASSERT_TRUE(refreshFromTheSheet());
    ASSERT_TRUE(openTopicSheet());
    EXPECT_EQ(sheetButtons(), "Refresh|Subscribe|Share|Copy URL|Open in Browser|Cancel");
    // While it is open the page's bar waits for the choice.
    EXPECT_TRUE(page->navigationItem().hidesBackButton());
    ASSERT_TRUE(tap("Cancel"));
    EXPECT_FALSE(page->navigationItem().hidesBackButton());
    page.reset();
    nav()->popViewController(false);

    loginAs("mod", "mod-pw");
    open("501", 3);
    ASSERT_TRUE(openTopicSheet());
    EXPECT_EQ(sheetButtons(), "Refresh|Subscribe|Share|Moderate|Copy URL|Open in Browser|Cancel");
    ASSERT_TRUE(tap("Moderate"));
    EXPECT_EQ(page->menus().shownSheet()->title(), "Moderate <Moderated <b>topic</b> & co>");
    EXPECT_EQ(sheetButtons(), "Stick|Delete|Lock|Unapprove|Move|Cancel");
    ASSERT_TRUE(tap("Cancel"));
}

TEST_F(PageMenusTest, SubscribeWithAModeFromTheSheetAndARefusalLeavesSubscribe) {
    loginAs("reader", "reader-pw");
    open("502", 1);
    std::vector<Value> notices;
    core::Observation seen = core::NotificationCenter::shared().addObserver(
        "subscribe_topic", nullptr, [&](const core::Notification& n) { notices.push_back(n.userInfo); });

    // A refusal: nothing changes and nothing is announced.
    core::Settings::shared().set("DefaultSubscriptionType", 1);
    ASSERT_TRUE(control(R"({"method":"subscribe_topic","answer":{"result":false,"result_text":"No."}})"));
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Subscribe"));
    ASSERT_TRUE(waitUntil([&] { return calls("subscribe_topic").size() == 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("subscribe_topic")[0], R"(["502",1])");
    EXPECT_TRUE(notices.empty());
    // The forum's text says why; the reader closes it.
    ASSERT_TRUE(waitForAlert("No."));
    EXPECT_EQ(topAlert()->title(), "System Message");
    ASSERT_TRUE(answerAlert(0));
    ASSERT_TRUE(openTopicSheet());
    EXPECT_EQ(sheetButtons(), "Refresh|Subscribe|Share|Copy URL|Open in Browser|Cancel");
    ASSERT_TRUE(tap("Cancel"));

    // Asked each time: the offered modes, then the chosen one is sent.
    core::Settings::shared().set("DefaultSubscriptionType", 6);
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Subscribe"));
    EXPECT_EQ(page->menus().shownSheet()->title(), "Subscribe <Plain topic> with notification type:");
    EXPECT_EQ(sheetButtons(), "Instantly|Daily|Cancel");
    ASSERT_TRUE(tap("Daily"));
    ASSERT_TRUE(waitUntil([&] { return calls("subscribe_topic").size() == 2 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("subscribe_topic")[1], R"(["502",2])");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["topic_id"].stringValue(), "502");
    EXPECT_TRUE(core::Settings::shared().boolForKey("BookmarkBgRefresh"));
    ASSERT_TRUE(openTopicSheet());
    EXPECT_EQ(sheetButtons(), "Refresh|Unsubscribe|Share|Copy URL|Open in Browser|Cancel");
    ASSERT_TRUE(tap("Cancel"));
}

// The topic list of the Reading Room (forum 10) as the page's way in: a tap
// on a topic's row opens its page, the bar's back button leaves it.
class PageOverTheListTest : public PageMenusTest {
protected:
    static constexpr auto kTopics = forums::TopicList::Normal;

    void openList() {
        // The reader chose where a tapped topic opens (no sheet asks).
        core::Settings::shared().set("newLandingBehavior", int64_t(2));
        list = std::dynamic_pointer_cast<forums::ZBTopicsController>(
            shell::makeScreen("ZBTopicsController", Value{{"forum_id", 10}, {"forum_name", "Reading Room"}}));
        ASSERT_NE(list, nullptr);
        show(list);
        ASSERT_TRUE(listSettled());
    }
    bool listSettled() {
        return waitUntil([&] {
            return list->cellsPrepared(kTopics) && !list->isLoading(kTopics) && core::liveWorkers() == 0;
        });
    }
    // The rows of the list's Topics tab as a view-tree dump shows them.
    std::string topicRows() {
        screen->runTurn();
        std::string out;
        for (const auto& cell : list->cells(kTopics)) out += ui::dumpViewTree(*cell);
        return out;
    }
    // The row of the topic whose title starts with `title`.
    std::string rowOf(const std::string& title) {
        screen->runTurn();
        for (const auto& cell : list->cells(kTopics)) {
            const std::string d = ui::dumpViewTree(*cell);
            if (d.find("\"" + title) != std::string::npos) return d;
        }
        return "(no row)";
    }
    // A tap on the topic's row; the page it opens, settled.
    ::testing::AssertionResult openFromTheList(const std::string& topicID) {
        const Value& topics = list->list(kTopics);
        for (size_t i = 0; i < topics.size(); ++i) {
            if (topics[i]["topic_id"].stringValue() != topicID) continue;
            if (!shelltest::tapRow(*screen, *list->table(kTopics), ui::IndexPath{0, int(i)}))
                return ::testing::AssertionFailure() << "row " << i << " took no tap";
            screen->advance(0.5);  // the push slides in
            if (!waitUntil([&] { return dynamic_cast<ZBPageController*>(nav()->topViewController()) != nullptr; }))
                return ::testing::AssertionFailure() << "no page opened\n" << dump();
            page = std::dynamic_pointer_cast<ZBPageController>(nav()->viewControllers().back());
            if (!page || !settled(*page)) return ::testing::AssertionFailure() << "the page did not settle\n" << dump();
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no row of topic " << topicID << "\n" << topicRows();
    }
    // A tap on the bar's back button; true once the page is gone.
    bool backToTheList() {
        std::weak_ptr<ZBPageController> gone = page;
        page.reset();
        ui::View* back = nav()->navigationBar().backButton();
        if (!back) return false;
        shelltest::tapView(*screen, *back);
        return waitUntil([&] { return gone.expired() && nav()->topViewController() == list.get(); });
    }

    // The forum's answer to `method` held at the gate "mod" (a refusal, "Not
    // now.", unless `accepted`); topic 501 opened from the list and `act`
    // done on its page; Back while the answer is held, then released. The
    // refusal's alert is answered; an acceptance says nothing.
    ::testing::AssertionResult moderateThenGoBack(const std::string& method, bool accepted,
                                                  const std::function<::testing::AssertionResult()>& act) {
        const std::string refusal = R"(,"answer":{"result":false,"result_text":"Not now."})";
        if (!control(R"({"method":")" + method + R"(","hold":"mod")" + (accepted ? "" : refusal) + "}"))
            return ::testing::AssertionFailure() << "the forum took no hold";
        const size_t sent = calls(method).size();
        if (auto shownPage = openFromTheList("501"); !shownPage) return shownPage;
        if (auto done = act(); !done) return done;
        if (!waitUntil([&] { return calls(method).size() == sent + 1; }))
            return ::testing::AssertionFailure() << method << " was not sent\n" << dump();
        if (!backToTheList()) return ::testing::AssertionFailure() << "no way back\n" << dump();
        if (!control(R"({"action":"release","gate":"mod"})") || !core::waitForIdle(30))
            return ::testing::AssertionFailure() << "the answer was not applied";
        if (accepted) {
            if (topAlert()) return ::testing::AssertionFailure() << "an alert: " << topAlert()->message();
            return ::testing::AssertionSuccess();
        }
        if (!waitForAlert("Not now.")) return ::testing::AssertionFailure() << "the refusal was not said\n" << dump();
        return answerAlert(0);
    }
    // Another topic read, and back: the list as it shows now. Whether it was
    // fetched again meanwhile.
    ::testing::AssertionResult fetchedAfterAnotherTopic(bool& fetched) {
        const size_t loads = calls("get_topic").size();
        if (auto shownPage = openFromTheList("502"); !shownPage) return shownPage;
        if (!backToTheList() || !listSettled()) return ::testing::AssertionFailure() << "no way back\n" << dump();
        fetched = calls("get_topic").size() > loads;
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<forums::ZBTopicsController> list;
};

// The forum answers a subscription after the reader went back to the topic
// list. An accepted one shows on the list's row (and Favorites is due to load
// again); a refused one leaves the row as it was and is still said, over the
// list: the reader asked for it, and nothing else would tell them that the
// topic is not subscribed.
TEST_F(PageOverTheListTest, ASubscriptionAnsweredAfterBackReachesTheListBelow) {
    loginAs("reader", "reader-pw");
    core::Settings::shared().set("DefaultSubscriptionType", 1);
    ASSERT_NO_FATAL_FAILURE(openList());
    auto subscribedMark = [&] { return rowOf("Plain topic").find("ic_topics_subscribe") != std::string::npos; };
    ASSERT_NE(rowOf("Plain topic"), "(no row)") << topicRows();
    ASSERT_FALSE(subscribedMark()) << rowOf("Plain topic");
    struct Case {
        const char* name;
        const char* held;
        bool accepted;
        const char* alertTitle;  // what is said over the list (none: nothing)
        const char* alertMessage;
    };
    const Case cases[] = {
        {"refused", R"({"method":"subscribe_topic","hold":"sub","answer":{"result":false,"result_text":"Not now."}})",
         false, "System Message", "Not now."},
        {"fault", R"({"method":"subscribe_topic","hold":"sub","fault":[77,"Server busy"]})", false, "Thread Error",
         "Server busy"},
        {"accepted", R"({"method":"subscribe_topic","hold":"sub"})", true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::Settings::shared().set("BookmarkBgRefresh", false);
        ASSERT_TRUE(control(c.held));
        const size_t sent = calls("subscribe_topic").size();
        ASSERT_TRUE(openFromTheList("502"));
        ASSERT_TRUE(openTopicSheet());
        ASSERT_TRUE(tap("Subscribe"));
        ASSERT_TRUE(waitUntil([&] { return calls("subscribe_topic").size() == sent + 1; }));
        // Back to the list while the forum holds the answer.
        ASSERT_TRUE(backToTheList()) << dump();

        ASSERT_TRUE(control(R"({"action":"release","gate":"sub"})"));
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(subscribedMark(), c.accepted) << rowOf("Plain topic");
        EXPECT_EQ(core::Settings::shared().boolForKey("BookmarkBgRefresh"), c.accepted);
        if (!c.alertTitle) {
            EXPECT_EQ(topAlert(), nullptr);
        } else {
            ASSERT_TRUE(waitForAlert(c.alertMessage)) << dump();
            EXPECT_EQ(topAlert()->title(), c.alertTitle);
            ASSERT_TRUE(answerAlert(0));
        }
        // The topic opened again shows from its kept copy (nothing fetched),
        // subscribed only when the forum accepted.
        const size_t loads = calls("get_thread").size();
        ASSERT_TRUE(openFromTheList("502"));
        EXPECT_EQ(calls("get_thread").size(), loads);
        ASSERT_TRUE(openTopicSheet());
        EXPECT_EQ(sheetButtons(), c.accepted ? "Refresh|Unsubscribe|Share|Copy URL|Open in Browser|Cancel"
                                             : "Refresh|Subscribe|Share|Copy URL|Open in Browser|Cancel");
        ASSERT_TRUE(tap("Cancel"));
        ASSERT_TRUE(backToTheList()) << dump();
    }
}

// A moderator sticks the topic from its page and goes back to the list
// before the forum answers. Once it accepted, the list is fetched again the
// next time it shows (after another topic was read), and the stuck topic has
// left the Topics tab for the Stickies; a refusal leaves the list as it was
// and says so.
TEST_F(PageOverTheListTest, AModerationAnsweredAfterBackReachesTheListBelow) {
    loginAs("mod", "mod-pw");
    ASSERT_NO_FATAL_FAILURE(openList());
    ASSERT_NE(rowOf("Moderated"), "(no row)") << topicRows();
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        ASSERT_TRUE(moderateThenGoBack("m_stick_topic", accepted, [&]() -> ::testing::AssertionResult {
            if (auto sheet = openTopicSheet(); !sheet) return sheet;
            if (auto tapped = tap("Moderate"); !tapped) return tapped;
            return tap("Stick");
        }));
        bool fetched = false;
        ASSERT_TRUE(fetchedAfterAnotherTopic(fetched));
        EXPECT_EQ(fetched, accepted);
        EXPECT_EQ(rowOf("Moderated") == "(no row)", accepted) << topicRows();
    }
    ASSERT_TRUE(forumtest::tapTab(*screen, *list->tabBar(kTopics), 1));
    ASSERT_TRUE(waitUntil([&] {
        const auto sticky = forums::TopicList::Sticky;
        return list->cellsPrepared(sticky) && !list->isLoading(sticky) && core::liveWorkers() == 0;
    }));
    std::string stickies;
    for (const auto& cell : list->cells(forums::TopicList::Sticky)) stickies += ui::dumpViewTree(*cell);
    EXPECT_NE(stickies.find("\"Moderated"), std::string::npos) << stickies;
}

// A moderator deletes the topic's first post from its page (which deletes
// the topic) and goes back to the list before the forum answers. Once it
// accepted, the list is fetched again the next time it shows (after another
// topic was read) and no longer shows the topic, as the forum lists it no
// more; Favorites and the Latest lists are due to load again too. A refusal
// leaves the list as it was and says so.
TEST_F(PageOverTheListTest, AFirstPostDeletedAfterBackLeavesTheListOnceItShowsAgain) {
    loginAs("mod", "mod-pw");
    ASSERT_NO_FATAL_FAILURE(openList());
    ASSERT_NE(rowOf("Moderated"), "(no row)") << topicRows();
    std::vector<std::string> gone;
    core::Observation told = core::NotificationCenter::shared().addObserver(
        moderation::kTopicGoneNotice, nullptr,
        [&](const core::Notification& n) { gone.push_back(n.userInfo["topic_id"].stringValue()); });
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        core::Settings::shared().set("BookmarkBgRefresh", false);
        // The forum lists the topic no more once it deleted it.
        if (accepted) {
            ASSERT_TRUE(control(R"({"method":"get_topic","answer":{"total_topic_num":2,"topics":[)"
                                R"({"topic_id":"502","forum_id":"10","topic_title":"Plain topic"},)"
                                R"({"topic_id":"503","forum_id":"10","topic_title":"Liked topic"}]}})"));
        }
        ASSERT_TRUE(moderateThenGoBack("m_delete_post", accepted, [&]() -> ::testing::AssertionResult {
            if (auto chosen = choosePost(0); !chosen) return chosen;
            if (auto more = menuItem("More"); !more) return more;
            for (const char* step : {"Moderate", "Delete"})
                if (auto tapped = tap(step); !tapped) return tapped;
            for (const char* question :
                 {"Deleting the first post of the topic will cause the entire topic to be deleted. Are you sure?",
                  "Are you sure you want to delete this post?"}) {
                if (!waitForAlert(question)) return ::testing::AssertionFailure() << "not asked: " << question;
                if (auto yes = answerAlert(1); !yes) return yes;
            }
            return ::testing::AssertionSuccess();
        }));
        EXPECT_EQ(core::Settings::shared().boolForKey("BookmarkBgRefresh"), accepted);
        EXPECT_EQ(gone, accepted ? std::vector<std::string>{"501"} : std::vector<std::string>{});
        bool fetched = false;
        ASSERT_TRUE(fetchedAfterAnotherTopic(fetched));
        EXPECT_EQ(fetched, accepted);
        EXPECT_EQ(rowOf("Moderated") == "(no row)", accepted) << topicRows();
        EXPECT_NE(rowOf("Plain topic"), "(no row)") << topicRows();
    }
}

// A like or a thanks the forum refuses (or fails) after the reader went back
// to the list is taken back from the page's kept copy too: the topic opened
// again (from that copy, nothing fetched) shows the post as the forum keeps
// it, and the refusal is still said. An accepted like stays.
TEST_F(PageOverTheListTest, AMarkAnsweredAfterBackShowsAsTheForumKeptItWhenThePageOpensAgain) {
    loginAs("reader", "reader-pw");
    ASSERT_NO_FATAL_FAILURE(openList());
    struct Case {
        const char* name;
        const char* item;  // the post menu's item
        const char* held;
        const char* alertMessage;  // said over the list (none: nothing)
        const char* badge;         // the first post's badge once opened again
        size_t shown;              // how many such badges the page shows then
    };
    // Post 2 of the topic shows one like from the start; post 1 has none.
    const Case cases[] = {
        {"refused like", "Like", R"({"method":"like_post","hold":"mark","answer":{"result":false}})",
         "The forum did not accept the like.", "1 likes", 1},
        {"failed thanks", "Thanks", R"({"method":"thank_post","hold":"mark","fault":[77,"Server busy"]})",
         "Server busy", "1 thanks", 0},
        {"accepted like", "Like", R"({"method":"like_post","hold":"mark"})", nullptr, "1 likes", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(control(c.held));
        ASSERT_TRUE(openFromTheList("502"));
        ASSERT_TRUE(choosePost(0));
        ASSERT_TRUE(menuItem(c.item));
        // Shown at once, before the forum answers.
        EXPECT_EQ(badges(c.badge).size(), std::string(c.item) == "Like" ? 2u : 1u) << dump();
        ASSERT_TRUE(backToTheList()) << dump();

        ASSERT_TRUE(control(R"({"action":"release","gate":"mark"})"));
        ASSERT_TRUE(core::waitForIdle(30));
        if (!c.alertMessage) {
            EXPECT_EQ(topAlert(), nullptr);
        } else {
            ASSERT_TRUE(waitForAlert(c.alertMessage)) << dump();
            EXPECT_EQ(topAlert()->title(), "Post Error");
            ASSERT_TRUE(answerAlert(0));
        }
        const size_t loads = calls("get_thread").size();
        ASSERT_TRUE(openFromTheList("502"));
        EXPECT_EQ(calls("get_thread").size(), loads);
        EXPECT_EQ(badges(c.badge).size(), c.shown) << dump();
        ASSERT_TRUE(backToTheList()) << dump();
    }
}

TEST_F(PageMenusTest, LikeShowsAtOnceAndAFaultPutsThePostBack) {
    loginAs("reader", "reader-pw");
    open("502", 1);
    // Post 2 shows one like from the start; post 1 has none.
    auto oneLikeBadges = [&] { return badges("1 likes").size(); };
    auto likesShown = [&] { return oneLikeBadges() == 2; };
    EXPECT_EQ(oneLikeBadges(), 1u);
    // The forum holds the call: the badge shows before it answers.
    ASSERT_TRUE(control(R"({"method":"like_post","hold":"like1"})"));
    ASSERT_TRUE(choosePost(0));
    EXPECT_EQ(menuItems(), "Quote|Thanks|Like|Share|More");
    ASSERT_TRUE(menuItem("Like"));
    EXPECT_TRUE(likesShown());
    EXPECT_EQ(page->posts()[0]["is_liked"].stringValue(), "1");
    // Choosing another post meanwhile does not change which post was liked.
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(control(R"({"action":"release","gate":"like1"})"));
    ASSERT_TRUE(waitUntil([&] { return calls("like_post").size() == 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("like_post")[0], R"(["5020000"])");
    EXPECT_TRUE(likesShown());
    EXPECT_EQ(topAlert(), nullptr);

    // A fault: the post is as it was, on screen and in the page cache.
    ASSERT_TRUE(control(R"({"method":"unlike_post","fault":[77,"Server busy"]})"));
    ASSERT_TRUE(choosePost(0));
    EXPECT_EQ(menuItems(), "Quote|Thanks|Unlike|Share|More");
    ASSERT_TRUE(menuItem("Unlike"));
    ASSERT_TRUE(waitForAlert("Post Error"));
    EXPECT_EQ(topAlert()->message(), "Server busy");
    EXPECT_EQ(page->posts()[0]["is_liked"].stringValue(), "1");
    EXPECT_TRUE(likesShown());
    const Value cached = ZBCacheManager::sharedInstance().LoadTopicPageTopicIDPageNum(ForumRef::current(), Value("502"),
                                                                                      Value("1"));
    EXPECT_EQ(cached[0]["is_liked"].stringValue(), "1");
    ASSERT_TRUE(answerAlert(0));

    // A refused like: the badge goes back to what it was.
    ASSERT_TRUE(control(R"({"method":"like_post","hold":"like2","fault":[78,"Likes are off"]})"));
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("Like"));
    EXPECT_EQ(badges("2 likes").size(), 1u);
    ASSERT_TRUE(control(R"({"action":"release","gate":"like2"})"));
    ASSERT_TRUE(waitForAlert("Post Error"));
    EXPECT_EQ(topAlert()->message(), "Likes are off");
    EXPECT_TRUE(badges("2 likes").empty());
    EXPECT_EQ(page->posts()[1]["like_count"].integerValue(), 1);
    EXPECT_EQ(calls("like_post").back(), R"(["5020001"])");
    ASSERT_TRUE(answerAlert(0));
}

// Like and thanks counts no post has (below zero, beyond any forum, of
// another kind): the row counts the members the forum listed, and a like or a
// thanks counts on from what the row showed.
TEST_F(PageMenusTest, HostileLikeAndThanksCountsShowTheMembersListed) {
    loginAs("reader", "reader-pw");
    const Value hana{{"username", Value{{"$b64", "hana"}}}, {"userid", "3"}};
    const Value sent[] = {Value(INT64_MAX), Value(int64_t(-3)), Value("9223372036854775807"),
                          Value::array({Value(int64_t(5))})};
    int topic = 7000;
    for (const Value& count : sent) {
        SCOPED_TRACE(count.dump());
        // A topic of its own each time: no page kept from the one before shows.
        const std::string topicID = std::to_string(++topic);
        const Value post{{"post_id", topicID + "0000"},
                         {"post_author_name", Value{{"$b64", "hana"}}},
                         {"post_content", Value{{"$b64", "Counted."}}},
                         {"can_like", Value{{"$bool", true}}},
                         {"can_thank", Value{{"$bool", true}}},
                         {"like_count", count},
                         {"thank_count", count},
                         {"likes_info", Value::array({hana})},
                         {"thanks_info", Value::array({hana})}};
        ASSERT_TRUE(control(json::toJson(Value{
            {"method", "get_thread"},
            {"answer", Value{{"topic_id", topicID}, {"forum_id", "10"}, {"total_post_num", int64_t(1)},
                             {"posts", Value::array({post})}}}})));
        for (const char* method : {"like_post", "thank_post"})
            ASSERT_TRUE(control(std::string(R"({"method":")") + method + R"(","answer":{"result":{"$bool":true}}})"));
        open(topicID, 1);
        EXPECT_EQ(badges("1 likes").size(), 1u) << dump();
        EXPECT_EQ(badges("1 thanks").size(), 1u) << dump();
        ASSERT_TRUE(choosePost(0));
        ASSERT_TRUE(menuItem("Like"));
        ASSERT_TRUE(waitUntil([&] { return calls("like_post").size() == 1 && core::liveWorkers() == 0; }));
        ASSERT_TRUE(choosePost(0));
        ASSERT_TRUE(menuItem("Thanks"));
        ASSERT_TRUE(waitUntil([&] { return calls("thank_post").size() == 1 && core::liveWorkers() == 0; }));
        EXPECT_EQ(badges("2 likes").size(), 1u) << dump();
        EXPECT_EQ(badges("2 thanks").size(), 1u) << dump();
        EXPECT_EQ(topAlert(), nullptr);
        page.reset();
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }
}

// The like and thanks counts of a post open the sheet of the members who gave
// them; a name opens that member's profile even when the name reads like one
// of the sheet's own buttons.
TEST_F(PageMenusTest, CountsOpenTheirMembersAndANameOpensThatProfile) {
    // The screen a name or "More" pushed, then back to the page.
    auto pushedAndBack = [&]() -> std::string {
        if (!waitUntil([&] { return nav()->topViewController() != page.get(); })) return "(nothing pushed)";
        auto* named = dynamic_cast<shell::NamedScreen*>(nav()->topViewController());
        const std::string out = named ? named->className() + " " + named->title() : "(not a named screen)";
        nav()->popViewController(false);
        screen->runTurn();
        return out;
    };
    // The member each profile was opened for (its "userName" argument).
    std::vector<std::string> profiles;
    recordProfiles(profiles);
    auto lastProfile = [&] { return profiles.empty() ? std::string() : profiles.back(); };

    // A guest's tap opens nothing.
    open("503", 1);
    EXPECT_EQ(badges("6 likes").size(), 1u);
    ASSERT_TRUE(tapCount("6 likes"));
    EXPECT_EQ(sheetButtons(), "(none)");
    EXPECT_EQ(nav()->topViewController(), page.get());

    loginAs("reader", "reader-pw");
    ASSERT_TRUE(refreshFromTheSheet());
    // The counts are drawn as before: the likes, the thanks left of them.
    ASSERT_EQ(badges("6 likes").size(), 1u);
    ASSERT_EQ(badges("2 thanks").size(), 1u);
    EXPECT_EQ(badges("1 thanks").size(), 1u);
    EXPECT_LT(badges("2 thanks")[0]->frame().maxX(), badges("6 likes")[0]->frame().origin.x);

    // Six likers: the first five, "More" and "Cancel". The tap opens the
    // sheet and does not choose the row.
    shelltest::ScreenRecorder recorder({"ZBPostLikeUserList"});
    const std::string chosenBefore = page->menus().currentPost().postID;
    ASSERT_TRUE(tapCount("6 likes"));
    ASSERT_NE(page->menus().shownSheet(), nullptr);
    EXPECT_EQ(page->menus().shownSheet()->title(), "6 people liked this post.");
    EXPECT_EQ(sheetButtons(), "More|yael|reader|mod|Cancel|More|Cancel");
    EXPECT_EQ(page->menus().currentPost().postID, chosenBefore);
    EXPECT_EQ(menuItems(), "");

    // The members named "More" and "Cancel" open their profiles; the sheet's
    // own "More" opens the list, its "Cancel" nothing.
    struct Case {
        int button;
        std::string pushed, member;
    };
    const std::vector<Case> cases{{0, "ZBUserInfoController More", "More"},
                                  {1, "ZBUserInfoController yael", "yael"},
                                  {4, "ZBUserInfoController Cancel", "Cancel"},
                                  {5, "ZBPostLikeUserList", ""},
                                  {6, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        profiles.clear();
        if (c.button != 0) {
            ASSERT_TRUE(tapCount("6 likes"));
        }
        ASSERT_NE(page->menus().shownSheet(), nullptr);
        ASSERT_TRUE(tapSheetButtonAt(c.button));
        if (c.pushed.empty()) {
            EXPECT_EQ(nav()->topViewController(), page.get());
        } else {
            EXPECT_EQ(pushedAndBack().rfind(c.pushed, 0), 0u);
        }
        EXPECT_EQ(lastProfile(), c.member);
    }
    // The sheet's "More" hands the whole list to the list screen.
    EXPECT_EQ(recorder.lastArgs("ZBPostLikeUserList")["list"].size(), 6u);

    // The thanks counts of both posts, each with its own members.
    struct Thanks {
        std::string count, title, buttons, member;
    };
    for (const Thanks& t : {Thanks{"2 thanks", "2 people thanked this post.", "Cancel|yael|Cancel", "Cancel"},
                            Thanks{"1 thanks", "1 people thanked this post.", "hana|Cancel", "hana"}}) {
        SCOPED_TRACE(t.count);
        ASSERT_TRUE(tapCount(t.count));
        ASSERT_NE(page->menus().shownSheet(), nullptr);
        EXPECT_EQ(page->menus().shownSheet()->title(), t.title);
        EXPECT_EQ(sheetButtons(), t.buttons);
        ASSERT_TRUE(tapSheetButtonAt(0));
        EXPECT_EQ(pushedAndBack(), "ZBUserInfoController " + t.member);
        EXPECT_EQ(lastProfile(), t.member);
    }

    // A like drawn after the page loaded lists its member too.
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("Like"));
    ASSERT_TRUE(waitUntil([&] { return calls("like_post").size() == 1 && core::liveWorkers() == 0; }));
    ui::MenuController::shared().setMenuItems({});
    ASSERT_TRUE(tapCount("1 likes"));
    EXPECT_EQ(page->menus().shownSheet()->title(), "1 people liked this post.");
    EXPECT_EQ(sheetButtons(), "reader|Cancel");
    ASSERT_TRUE(tap("Cancel"));
    EXPECT_EQ(nav()->topViewController(), page.get());
}

// On a read-only page the counts are plain texts beside their pictures: a
// tap opens no sheet.
TEST_F(PageMenusTest, CountsOfAReadOnlyPageOpenNothing) {
    loginAs("reader", "reader-pw");
    open("503", 1, true);
    ASSERT_EQ(badges("2 thanks").size(), 1u);
    EXPECT_NE(dynamic_cast<ui::Label*>(badges("2 thanks")[0]), nullptr);
    EXPECT_NE(dynamic_cast<ui::Label*>(badges("6 likes")[0]), nullptr);
    for (const char* count : {"6 likes", "2 thanks"}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(tapCount(count));
        EXPECT_EQ(sheetButtons(), "(none)");
        EXPECT_EQ(nav()->topViewController(), page.get());
    }
}

TEST_F(PageMenusTest, ReportAsSpam) {
    loginAs("reader", "reader-pw");
    open("502", 1);
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    EXPECT_EQ(sheetButtons(), "Report|Copy Post|Copy URL|Open in Browser|View Profile|Cancel");
    ASSERT_TRUE(tap("Report"));
    EXPECT_EQ(page->menus().shownSheet()->title(), "Report this post to:");
    ASSERT_TRUE(tap("This Forum"));
    EXPECT_EQ(page->menus().shownSheet()->title(), "Please choose the report reason");
    ASSERT_TRUE(tap("Spam"));
    ASSERT_TRUE(waitUntil([&] { return calls("report_post").size() == 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("report_post")[0], R"(["5020001",{"base64":"Spam"}])");
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(PageMenusTest, LockTheTopicAndKeepThePlace) {
    loginAs("mod", "mod-pw");
    open("501", 3);
    const size_t loads = calls("get_thread").size();
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Moderate"));
    ASSERT_TRUE(tap("Lock"));
    ASSERT_TRUE(waitUntil([&] { return calls("get_thread").size() == loads + 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("m_close_topic"), std::vector<std::string>{R"(["501",2])"});
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(nav()->topViewController(), page.get());
    EXPECT_TRUE(page->rights().isClosed);
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Moderate"));
    EXPECT_EQ(sheetButtons(), "Stick|Delete|Unlock|Unapprove|Move|Cancel");
    ASSERT_TRUE(tap("Cancel"));
}

// A page belongs to the forum it was opened in: after the shell entered
// another forum, the page's moderation, its member check and the profile it
// opens all go to the page's own forum.
TEST_F(PageMenusTest, ModerationAndProfilesStayWithThePagesForumAfterTheShellEntersAnother) {
    loginAs("mod", "mod-pw");
    open("501", 3);
    std::vector<std::string> profiles, profileForums;
    recordProfiles(profiles, &profileForums);
    // Nobody is logged in at the other forum's address.
    const std::string other = "http://127.0.0.1:1/";
    ShellState::setCurrentForum(other, "Elsewhere", 2);
    const size_t loads = calls("get_thread").size();
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Moderate"));
    ASSERT_TRUE(tap("Lock"));
    ASSERT_TRUE(waitUntil([&] { return calls("get_thread").size() == loads + 1 && core::liveWorkers() == 0; }))
        << screen->window().dumpTree();
    EXPECT_EQ(calls("m_close_topic"), std::vector<std::string>{R"(["501",2])"});
    EXPECT_EQ(topAlert(), nullptr) << topAlert()->message();
    ASSERT_TRUE(settled(*page));
    EXPECT_TRUE(page->rights().isClosed);

    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("View Profile"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != page.get(); })) << screen->window().dumpTree();
    EXPECT_EQ(profiles, std::vector<std::string>{"yael"});
    EXPECT_EQ(profileForums, std::vector<std::string>{forum});
    // The in-process forum answers any address: every call went to the page's.
    for (const auto& call : recorded->forum().calls())
        EXPECT_EQ(call.url.rfind(forum, 0), 0u) << call.method << " went to " << call.url;
    ShellState::setCurrentForum(forum, "Menus", 1);
}

TEST_F(PageMenusTest, DeleteTheFirstPostAsksAndLeavesThePage) {
    loginAs("mod", "mod-pw");
    open("501", 3);
    ASSERT_TRUE(choosePost(0));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("Moderate"));
    EXPECT_EQ(sheetButtons(), "Delete|Move|Unapprove|Cancel");
    ASSERT_TRUE(tap("Delete"));
    ASSERT_TRUE(waitForAlert(
        "Deleting the first post of the topic will cause the entire topic to be deleted. Are you sure?"));
    EXPECT_EQ(topAlert()->tag(), ThreadPageMenus::kFirstPostAlertTag);
    ASSERT_TRUE(answerAlert(1));
    // The moderation's own question, then the call.
    ASSERT_TRUE(waitForAlert("Are you sure you want to delete this post?"));
    ASSERT_TRUE(answerAlert(1));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != page.get() && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("m_delete_post").size(), 1u);
    EXPECT_EQ(calls("m_delete_post")[0].rfind(R"(["5010000",)", 0), 0u) << calls("m_delete_post")[0];
    EXPECT_TRUE(core::Settings::shared().boolForKey("DeleteBgRefresh"));
}

TEST_F(PageMenusTest, BanAMemberAndSeeTheirPostsMarked) {
    loginAs("mod", "mod-pw");
    open("501", 3);
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("Moderate"));
    EXPECT_EQ(sheetButtons(), "Delete|Move|Unapprove|Ban User|Cancel");
    ASSERT_TRUE(tap("Ban User"));
    ASSERT_TRUE(waitForAlert("Ban \"yael\""));
    ASSERT_TRUE(answerAlert(1, std::string("rude")));
    ASSERT_TRUE(waitForAlert("Also delete posts and threads started by yael?"));
    // The page's own marks show before it is fetched again (held here).
    ASSERT_TRUE(control(R"({"method":"get_thread","hold":"again"})"));
    const size_t loads = calls("get_thread").size();
    ASSERT_TRUE(answerAlert(0));
    ASSERT_TRUE(waitUntil([&] { return calls("get_thread").size() == loads + 1; }));
    EXPECT_EQ(calls("m_ban_user"), std::vector<std::string>{R"([{"base64":"yael"},1,{"base64":"rude"}])"});
    for (size_t i = 0; i < page->posts().size(); ++i) {
        const bool yael = i == 1 || i == 3;
        EXPECT_EQ(page->posts()[i]["is_ban"].stringValue(), yael ? "1" : "") << i;
        EXPECT_EQ(page->posts()[i]["is_deleted"].stringValue(), yael ? "1" : "") << i;
    }
    ASSERT_TRUE(control(R"({"action":"release","gate":"again"})"));
    ASSERT_TRUE(waitUntil([&] { return core::liveWorkers() == 0; }));
    ASSERT_TRUE(settled(*page));
    // Both of yael's posts are marked; hana's are not.
    const Value& posts = page->posts();
    ASSERT_EQ(posts.size(), 4u);
    for (size_t i = 0; i < posts.size(); ++i) {
        const bool yael = i == 1 || i == 3;
        EXPECT_EQ(posts[i]["is_ban"].boolValue(), yael) << i;
    }
}

TEST_F(PageMenusTest, AMovedReplyRefreshesThePageHalfASecondAfterTheResult) {
    loginAs("mod", "mod-pw");
    open("501", 3);
    const size_t loads = calls("get_thread").size();
    ASSERT_TRUE(moveReplyWithTheAnswerHeld(1));
    // The result is handled, the clock stands still: nothing is fetched yet
    // (a fetch at once would be running or done by now).
    ASSERT_TRUE(control(R"({"action":"release","gate":"move"})"));
    ASSERT_TRUE(core::waitForIdle(30));
    for (int i = 0; i < 3; ++i) screen->runTurn();
    EXPECT_EQ(calls("m_move_post").size(), 1u);
    EXPECT_EQ(core::liveWorkers(), 0);
    EXPECT_EQ(calls("get_thread").size(), loads) << "fetched before the forum had moved the post";
    screen->advance(0.6);
    ASSERT_TRUE(waitUntil([&] { return calls("get_thread").size() == loads + 1 && core::liveWorkers() == 0; }));
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(nav()->topViewController(), page.get());
}

TEST_F(PageMenusTest, APageClosedBeforeItsDelayedRefreshFetchesNothing) {
    loginAs("mod", "mod-pw");
    open("501", 3);
    const size_t loads = calls("get_thread").size();
    ASSERT_TRUE(moveReplyWithTheAnswerHeld(1));
    ASSERT_TRUE(control(R"({"action":"release","gate":"move"})"));
    ASSERT_TRUE(core::waitForIdle(30));
    for (int i = 0; i < 3; ++i) screen->runTurn();
    nav()->popViewController(false);
    screen->runTurn();
    page.reset();
    screen->advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("get_thread").size(), loads);
}

TEST_F(PageMenusTest, CopyTheAddressAndFindItOnTheClipboard) {
    open("502", 1);
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Copy URL"));
    const std::string address = ui::Clipboard::general().text();
    EXPECT_EQ(address.rfind(forum, 0), 0u) << address;
    EXPECT_NE(address.find("502"), std::string::npos) << address;
    ASSERT_TRUE(waitForAlert("Copy URL"));
    EXPECT_EQ(topAlert()->message(), "Link: " + address + "\nURL has been copied to clipboard.");
    ASSERT_TRUE(answerAlert(0));

    // A post's address from its "More" sheet.
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    EXPECT_EQ(sheetButtons(), "Report|Copy Post|Open in Browser|Cancel");
    ASSERT_TRUE(tap("Copy Post"));
    EXPECT_EQ(ui::Clipboard::general().text(), "Plain reply.");
}

TEST_F(PageMenusTest, ShareByMailThroughTheDesktopMailProgram) {
    open("501", 3);
    core::Settings::shared().set("VTRL_canTwitterKey", false);
    core::Settings::shared().set("VTRL_canComposeFaceBook", false);
    ASSERT_TRUE(choosePost(3));
    ASSERT_TRUE(menuItem("Share"));
    EXPECT_EQ(sheetButtons(), "Email|Cancel");
    ASSERT_TRUE(tap("Email"));
    const auto launched = launcher->launched();
    ASSERT_EQ(launched.size(), 1u);
    const std::vector<std::string>& argv = launched[0];
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], "xdg-email");
    EXPECT_EQ(mailField(argv.back(), "subject"), "Menus: Moderated <b>topic</b> & co (by Yael)");
    const std::string body = mailField(argv.back(), "body");
    EXPECT_EQ(body.rfind("Menus: Moderated <b>topic</b> & co (by Yael)\n", 0), 0u) << body;
    EXPECT_NE(body.find("Yael again, see http://example.org/a?b=1&c=2 too."), std::string::npos) << body;

    // The topic: its first post, fetched for the share.
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Share"));
    EXPECT_EQ(page->menus().shownSheet()->title(), "You want to share this thread via...");
    ASSERT_TRUE(tap("Email"));
    ASSERT_TRUE(waitUntil([&] { return launcher->launched().size() == 2 && core::liveWorkers() == 0; }));
    EXPECT_NE(mailField(launcher->launched()[1].back(), "body").find("The first post, by hana."), std::string::npos);

    // An empty fetch shares nothing and says so.
    ASSERT_TRUE(control(R"({"method":"get_thread","answer":{"posts":[]}})"));
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Share"));
    ASSERT_TRUE(tap("Email"));
    ASSERT_TRUE(waitForAlert("The post to share could not be loaded."));
    EXPECT_EQ(launcher->launched().size(), 2u);
    ASSERT_TRUE(answerAlert(0));

    // A desktop without a mail program says so.
    launcher->setAvailable({"xdg-open"});
    ASSERT_TRUE(choosePost(0));
    ASSERT_TRUE(menuItem("Share"));
    ASSERT_TRUE(tap("Email"));
    ASSERT_TRUE(waitForAlert("No Mail Accounts"));
    EXPECT_EQ(topAlert()->message(), "Please set up a Mail account in order to send email.");
    ASSERT_TRUE(answerAlert(0));
}

TEST_F(PageMenusTest, TwitterAndFacebookOpenTheirWebSharePages) {
    core::Settings::shared().set("VTRL_canTwitterKey", true);
    core::Settings::shared().set("VTRL_canComposeFaceBook", true);
    open("501", 3);
    // A tweet of the post on row 4 (the post at position 3 is fetched again).
    ASSERT_TRUE(choosePost(3));
    ASSERT_TRUE(menuItem("Share"));
    EXPECT_EQ(sheetButtons(), "Email|Twitter|Facebook|Cancel");
    ASSERT_TRUE(tap("Twitter"));
    // The post stays chosen until the tweet sheet is answered.
    EXPECT_EQ(page->menus().selectedIndex(), 3);
    EXPECT_EQ(page->menus().shownSheet()->title(), "Tweet this post");
    EXPECT_EQ(sheetButtons(), "Send|Edit Before Send|Cancel");
    ASSERT_TRUE(tap("Send"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("get_thread").back(), R"(["501",3,3])");
    const std::string tweet = core::text::percentDecode(opened[0].substr(opened[0].find("text=") + 5));
    EXPECT_EQ(opened[0].rfind("https://twitter.com/intent/tweet?text=", 0), 0u) << opened[0];
    EXPECT_EQ(tweet.rfind("Moderated <b>topic</b> & co: Yael again, see http://example.org/a?b=1&c=2 too. ", 0), 0u)
        << tweet;

    // Facebook: the topic's address.
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Share"));
    ASSERT_TRUE(tap("Facebook"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2 && core::liveWorkers() == 0; }));
    EXPECT_EQ(opened[1].rfind("https://www.facebook.com/sharer/sharer.php?u=" + core::text::percentEncode(forum), 0), 0u)
        << opened[1];
}

// Each share handed over is logged once, on the directory's log host: the
// channel, "topic" or "post" and its id, never what the post says.
TEST_F(PageMenusTest, EachShareIsLoggedOnceWithItsChannelAndId) {
    dirtest::FakeDirectory host;
    ASSERT_TRUE(host.start());
    struct RestoreConfig {
        DirectoryConfig saved = DirectoryConfig::current();
        ~RestoreConfig() {
            (void)ZBDirManager::waitForPendingLogs(20);
            DirectoryConfig::setCurrent(saved);
        }
    } restore;
    DirectoryConfig config = host.config();
    config.appKey = dirtest::kTestAppKey;
    DirectoryConfig::setCurrent(config);
    core::Settings::shared().set("VTRL_canTwitterKey", true);
    core::Settings::shared().set("VTRL_canComposeFaceBook", true);
    open("501", 3);

    ASSERT_TRUE(choosePost(3));  // by mail: the post as the page holds it
    ASSERT_TRUE(menuItem("Share"));
    ASSERT_TRUE(tap("Email"));
    ASSERT_TRUE(choosePost(3));  // a direct tweet of the post, fetched again
    ASSERT_TRUE(menuItem("Share"));
    ASSERT_TRUE(tap("Twitter"));
    ASSERT_TRUE(tap("Send"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && core::liveWorkers() == 0; }));
    ASSERT_TRUE(openTopicSheet());  // the topic to Facebook
    ASSERT_TRUE(tap("Share"));
    ASSERT_TRUE(tap("Facebook"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2 && core::liveWorkers() == 0; }));
    ASSERT_TRUE(openTopicSheet());  // the topic by mail: its first post, fetched
    ASSERT_TRUE(tap("Share"));
    ASSERT_TRUE(tap("Email"));
    ASSERT_TRUE(waitUntil([&] { return launcher->launched().size() == 2 && core::liveWorkers() == 0; }));
    // A share that shares nothing is not logged.
    ASSERT_TRUE(control(R"({"method":"get_thread","answer":{"posts":[]}})"));
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Share"));
    ASSERT_TRUE(tap("Facebook"));
    ASSERT_TRUE(waitForAlert("The post to share could not be loaded."));
    ASSERT_TRUE(answerAlert(0));

    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    std::vector<std::string> shares;
    const Value entries = host.entries("log");
    for (const auto& e : entries.items()) {
        if (e["path"].stringValue() != "/common.php") continue;
        const Value p = dirtest::params(e);
        EXPECT_EQ(p["forum_id"], Value("1"));
        shares.push_back(p["action"].stringValue() + " " + p["comment1"].stringValue() + " " +
                         p["comment2"].stringValue());
    }
    // Each log goes out on its own worker: they may reach the host in any order.
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, (std::vector<std::string>{"share-email post 5010003", "share-email topic 501",
                                                "share-facebook topic 501", "share-tweet post 5010003"}));
    for (const std::string& target : host.targets("log")) {
        EXPECT_EQ(target.find("Yael"), std::string::npos) << target;
        EXPECT_EQ(target.find("first%20post"), std::string::npos) << target;
    }
}

TEST_F(PageMenusTest, ShakeToReplyHasTheReplyButtonsChecks) {
    core::Settings::shared().set("newEnableShakeToReply", true);
    open("502", 1);
    // A guest may not reply: nothing opens.
    screen->window().shake();
    screen->runTurn();
    EXPECT_EQ(page->presentedViewController(), nullptr);
    loginAs("reader", "reader-pw");
    // Fetched again from the topic sheet: once it closed the page answers
    // the shake again.
    ASSERT_TRUE(refreshFromTheSheet());
    screen->window().shake();
    ASSERT_TRUE(waitUntil([&] { return page->presentedViewController() != nullptr; }));
}

// Reply, quote and a written report open the composer with what it needs;
// without the right to reply the Reply button does nothing.
TEST_F(PageMenusTest, ComposerOpenings) {
    shelltest::ScreenRecorder recorder({"ZBPostController"});
    open("502", 1);
    auto* reply = dynamic_cast<ui::Button*>(page->replyBar()->viewWithTag(ZBPageController::kReplyButtonTag));
    ASSERT_NE(reply, nullptr);
    shelltest::tapView(*screen, *reply);
    EXPECT_TRUE(recorder.made().empty());  // a guest may not reply here

    loginAs("reader", "reader-pw");
    ASSERT_TRUE(refreshFromTheSheet());
    EXPECT_NE(dump().find("\"Reply\""), std::string::npos);
    shelltest::tapView(*screen, *reply);
    ASSERT_EQ(recorder.made().size(), 1u);
    const Value replyArgs = recorder.lastArgs("ZBPostController");
    EXPECT_EQ(replyArgs["operationType"].integerValue(), 1);
    EXPECT_EQ(replyArgs["topic_id"].stringValue(), "502");
    EXPECT_EQ(replyArgs["forum_id"].stringValue(), "10");
    EXPECT_EQ(replyArgs["topic_title"].stringValue(), "Plain topic");
    page->dismissViewController(false);
    screen->runTurn();

    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("Quote"));
    ASSERT_EQ(recorder.made().size(), 2u);
    EXPECT_EQ(recorder.lastArgs("ZBPostController")["operationType"].integerValue(), 2);
    EXPECT_EQ(recorder.lastArgs("ZBPostController")["post_id"].stringValue(), "5020001");
    EXPECT_EQ(page->menus().selectedIndex(), ThreadPageMenus::kNoSelection);
    page->dismissViewController(false);
    screen->runTurn();

    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("Report"));
    ASSERT_TRUE(tap("This Forum"));
    ASSERT_TRUE(tap("Others"));
    ASSERT_EQ(recorder.made().size(), 3u);
    const Value reportArgs = recorder.lastArgs("ZBPostController");
    EXPECT_EQ(reportArgs["operationType"].integerValue(), 4);
    EXPECT_FALSE(reportArgs["canUpload"].boolValue());
    EXPECT_FALSE(reportArgs.has("topic_id"));
    EXPECT_TRUE(calls("report_post").empty());
}

// The reply bar's "Write something..." field opens the reply composer as the
// Reply button does, with its rights: a guest and a member of a closed topic
// have no reply bar on screen; once the topic takes replies again (the topic
// sheet's Refresh) the member's tap on the field opens the reply composer.
// The field never takes the keyboard, neither then nor after the composer
// closed.
TEST_F(PageMenusTest, TheReplyFieldOpensTheReplyComposerAndNeverKeepsTheKeyboard) {
    shelltest::ScreenRecorder recorder({"ZBPostController"});
    shell::ScriptPlayer player(*screen, dir.path() + "/script");
    auto field = [&] { return dynamic_cast<ui::TextField*>(page->replyBar()->viewWithTag(ZBPageController::kReplyFieldTag)); };
    auto fieldShown = [&] { return shell::findTextOnScreen(screen->window(), "Write something...").has_value(); };

    open("501", 3);
    EXPECT_FALSE(fieldShown()) << dump();
    page.reset();
    nav()->popViewController(false);

    // The forum answers the topic as closed.
    loginAs("reader", "reader-pw");
    ASSERT_TRUE(control(R"({"method":"get_thread","answer":{"topic_id":"502","forum_id":"10","total_post_num":1,
        "can_reply":{"$bool":false},"is_closed":{"$bool":true},
        "posts":[{"post_id":"5020000","post_author_name":{"$b64":"hana"},"post_content":{"$b64":"Closed now."}}]}})"));
    open("502", 1);
    EXPECT_FALSE(page->rights().canReply);
    EXPECT_FALSE(fieldShown()) << dump();

    ui::BarButtonItem* action = page->navigationItem().rightBarButtonItem().get();
    ASSERT_NE(action, nullptr);
    ASSERT_NE(action->view(), nullptr);
    const gfx::Rect at = action->view()->convertRectTo(action->view()->bounds(), nullptr);
    ASSERT_TRUE(play(player, "[{\"tap\": [" + std::to_string(at.midX()) + ", " + std::to_string(at.midY()) +
                                 R"(]}, {"tap": "Refresh"}])"));
    ASSERT_TRUE(settled(*page));
    ASSERT_TRUE(page->rights().canReply);
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(fieldShown()) << dump();
    // The field lies left of the Reply button, on the bar.
    auto* reply = page->replyBar()->viewWithTag(ZBPageController::kReplyButtonTag);
    ASSERT_NE(reply, nullptr);
    EXPECT_LT(field()->frame().maxX(), reply->frame().minX());
    EXPECT_EQ(field()->frame().size.height, 30);
    EXPECT_TRUE(recorder.made().empty());
    ASSERT_TRUE(play(player, R"([{"tap": "Write something..."}])"));
    ASSERT_EQ(recorder.made().size(), 1u);
    const Value args = recorder.lastArgs("ZBPostController");
    EXPECT_EQ(args["operationType"].integerValue(), 1);
    EXPECT_EQ(args["topic_id"].stringValue(), "502");
    EXPECT_EQ(args["topic_title"].stringValue(), "Plain topic");
    EXPECT_NE(page->presentedViewController(), nullptr);
    EXPECT_FALSE(field()->isFirstResponder());
    EXPECT_NE(screen->window().firstResponderView(), field());
    page->dismissViewController(false);
    screen->advance(0.5);
    EXPECT_FALSE(field()->isFirstResponder());
    EXPECT_EQ(field()->text(), "");
}

// A like the forum turns down (its answer's result is false) is undone as a
// fault is: the forum's text shows, and the post is as it was on screen and
// in the page cache.
TEST_F(PageMenusTest, ARefusedLikeIsUndoneOnScreenAndInTheCache) {
    loginAs("reader", "reader-pw");
    open("502", 1);
    shell::ScriptPlayer player(*screen, dir.path() + "/script");
    ASSERT_EQ(badges("1 likes").size(), 1u);
    ASSERT_TRUE(control(R"({"method":"like_post","answer":{"result":false,"result_text":"You may not like this post."}})"));
    // The second post (one like already), chosen by a tap on its author's name.
    auto cell = page->table()->cellForRowAtIndexPath({0, 2});
    ASSERT_NE(cell, nullptr);
    ui::View* author = cell->viewWithTag(4);
    ASSERT_NE(author, nullptr);
    const gfx::Rect at = author->convertRectTo(author->bounds(), nullptr);
    ASSERT_TRUE(play(player, "[{\"tap\": [" + std::to_string(at.minX() + 10) + ", " + std::to_string(at.midY()) +
                                 R"(]}, {"tap": "Like"}])"));
    ASSERT_TRUE(waitUntil([&] { return calls("like_post").size() == 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("like_post")[0], R"(["5020001"])");
    ASSERT_TRUE(waitForAlert("You may not like this post."));
    EXPECT_TRUE(badges("2 likes").empty()) << dump();
    EXPECT_EQ(badges("1 likes").size(), 1u) << dump();
    EXPECT_FALSE(page->posts()[1]["is_liked"].boolValue());
    const Value cached = ZBCacheManager::sharedInstance().LoadTopicPageTopicIDPageNum(ForumRef::current(), Value("502"),
                                                                                      Value("1"));
    EXPECT_FALSE(cached[1]["is_liked"].boolValue());
    EXPECT_EQ(cached[1]["like_count"].integerValue(), 1);
    ASSERT_TRUE(answerAlert(0));
}

// A like, a subscription or a report the forum turns down without words of
// its own (no result_text, or an empty one) still says it was not made, and
// the page shows what the forum holds.
TEST_F(PageMenusTest, RefusalsWithoutTheForumsWordsSaySo) {
    loginAs("reader", "reader-pw");
    open("502", 1);
    auto saidAndClosed = [&](const char* title, const char* message) -> ::testing::AssertionResult {
        if (!waitForAlert(message) || !core::waitForIdle(30)) return ::testing::AssertionFailure() << "nothing said\n" << dump();
        if (topAlert()->title() != title) return ::testing::AssertionFailure() << "under " << topAlert()->title();
        if (auto answered = answerAlert(0); !answered) return answered;
        if (!overlaysStill() || topAlert() != nullptr) return ::testing::AssertionFailure() << "an alert is left\n" << dump();
        return ::testing::AssertionSuccess();
    };

    // A like: its badge goes back to the forum's count.
    ASSERT_TRUE(control(R"({"method":"like_post","answer":{"result":false}})"));
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("Like"));
    ASSERT_TRUE(saidAndClosed("Post Error", "The forum did not accept the like."));
    EXPECT_TRUE(badges("2 likes").empty()) << dump();
    EXPECT_EQ(badges("1 likes").size(), 1u) << dump();
    EXPECT_EQ(calls("like_post").size(), 1u);

    // A thanks answered with an empty text: the thanks badges are as before.
    const size_t oneThanks = badges("1 thanks").size();
    ASSERT_TRUE(control(R"({"method":"thank_post","answer":{"result":false,"result_text":{"$b64":""}}})"));
    ASSERT_TRUE(choosePost(0));
    ASSERT_TRUE(menuItem("Thanks"));
    ASSERT_TRUE(saidAndClosed("Post Error", "The forum did not accept the thanks."));
    EXPECT_EQ(badges("1 thanks").size(), oneThanks) << dump();

    // A subscription: the sheet still offers Subscribe.
    core::Settings::shared().set("DefaultSubscriptionType", 1);
    ASSERT_TRUE(control(R"({"method":"subscribe_topic","answer":{"result":false,"result_text":""}})"));
    ASSERT_TRUE(openTopicSheet());
    ASSERT_TRUE(tap("Subscribe"));
    ASSERT_TRUE(saidAndClosed("Thread Error", "The forum did not subscribe you to this topic."));
    EXPECT_EQ(calls("subscribe_topic").size(), 1u);
    ASSERT_TRUE(openTopicSheet());
    EXPECT_EQ(sheetButtons(), "Refresh|Subscribe|Share|Copy URL|Open in Browser|Cancel");
    ASSERT_TRUE(tap("Cancel"));

    // A report as spam answered false.
    ASSERT_TRUE(control(R"({"method":"report_post","answer":false})"));
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("Report"));
    ASSERT_TRUE(tap("This Forum"));
    ASSERT_TRUE(tap("Spam"));
    ASSERT_TRUE(saidAndClosed("Thread Error", "The forum did not accept the report."));
    EXPECT_EQ(calls("report_post").size(), 1u);
}

// A like or thanks badge is wide enough for its count at every font size
// the settings offer: the count's label in the view tree reads the whole
// count and is as wide as its text, inside its badge.
TEST_F(PageMenusTest, CountBadgesFitTheirCountAtEveryFontSize) {
    struct FontBack {
        ~FontBack() {
            core::Settings::shared().remove("FontSize");
            shell::fontSizeSettingChanged(core::Settings::shared());
        }
    } fontBack;
    loginAs("reader", "reader-pw");
    for (int size = 0; size <= 4; ++size) {
        SCOPED_TRACE(size);
        // As the Font Size page stores a choice.
        core::Settings::shared().set("FontSize", size);
        shell::fontSizeSettingChanged(core::Settings::shared());
        open("503", 1);
        for (const char* what : {"6 likes", "2 thanks"}) {
            SCOPED_TRACE(what);
            const std::vector<ui::View*> shown = badges(what);
            ASSERT_EQ(shown.size(), 1u) << dump();
            auto* badge = dynamic_cast<ui::Button*>(shown[0]);
            ASSERT_NE(badge, nullptr);
            badge->layoutIfNeeded();
            // The count as the view tree shows it, beside its picture; and the
            // label that draws it as wide as the count.
            const std::string tree = ui::dumpViewTree(*badge);
            const std::string count = std::string(what).substr(0, 1);
            EXPECT_NE(tree.find("\"" + count + "\" image=\"" + badge->currentImage().name() + "\""), std::string::npos)
                << tree;
            ui::Label* title = badge->titleLabel();
            EXPECT_EQ(title->text(), count);
            const double needed = title->sizeThatFits({0, 0}).width;
            EXPECT_GE(title->frame().size.width + 0.5, needed) << tree;
            EXPECT_LE(title->frame().maxX(), badge->bounds().maxX()) << tree;
            EXPECT_GE(title->frame().minX(), 0) << tree;
        }
        page.reset();
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// A guest's report goes to the maker by mail, at once.
TEST_F(PageMenusTest, GuestReportIsAMailToTheMaker) {
    open("502", 1);
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("Report"));
    const auto launched = launcher->launched();
    ASSERT_EQ(launched.size(), 1u);
    const std::string mailto = launched[0].back();
    EXPECT_EQ(mailto.rfind("mailto:report@zubrik.app?", 0), 0u) << mailto;
    EXPECT_EQ(mailField(mailto, "subject").rfind("Zubrik Report: Objectionable Content: ", 0), 0u);
    const std::string body = mailField(mailto, "body");
    EXPECT_NE(body.find("Please take appropriate action to this post:\nMenus\nPlain topic (by Yael)\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Plain reply."), std::string::npos);
    EXPECT_TRUE(calls("report_post").empty());
}

// The longest post menu a member gets draws every title whole, on a phone's
// narrow window as on a tablet's.
TEST_F(PageMenusTest, PostMenuTitlesAreDrawnWholeOnAPhoneAndATablet) {
    loginAs("reader", "reader-pw");
    for (ui::DeviceKind kind : {ui::DeviceKind::Phone, ui::DeviceKind::Tablet}) {
        SCOPED_TRACE(kind == ui::DeviceKind::Phone ? "phone" : "tablet");
        core::Settings::shared().set("IsOniPad", kind == ui::DeviceKind::Tablet);
        (void)screen->window().setDeviceLayout(kind, 1);
        screen->advance(0.5);
        open("503", 1);
        // The first post is liked by the member: its menu says "Unlike".
        ASSERT_TRUE(choosePost(0));
        ASSERT_EQ(menuItems(), "Quote|Thanks|Unlike|Share|More");
        ASSERT_TRUE(ui::MenuController::shared().isMenuVisible());
        EXPECT_EQ(drawnMenuTitles(), "Quote|Thanks|Unlike|Share|More") << dump();
        const ui::Rect strip = ui::MenuController::shared().menuFrame();
        EXPECT_GE(strip.minX(), 0);
        EXPECT_LE(strip.maxX(), screen->window().bounds().width());
        ui::MenuController::shared().setMenuVisible(false);
        page.reset();
        nav()->popViewController(false);
        ASSERT_TRUE(core::waitForIdle(30));
    }
}

// On a phone a member's sheets about the topic and the post show over the
// forum's tab set and a guest's over the page; the liker and moderation
// sheets show over the page, and a tweet's sheet over the tab set, for
// every reader.
TEST_F(PageMenusTest, OnAPhoneEachSheetShowsWhereItBelongs) {
    core::Settings::shared().set("IsOniPad", false);
    core::Settings::shared().set("VTRL_canTwitterKey", true);
    core::Settings::shared().set("DefaultSubscriptionType", 6);
    // Each step opens a sheet (from the one shown, or anew), names it and
    // where it shows.
    struct Step {
        std::string what;
        std::function<::testing::AssertionResult()> openIt;
        int tag;
        std::string holder;
    };
    auto play = [&](const std::vector<Step>& steps) {
        for (const Step& st : steps) {
            SCOPED_TRACE(st.what);
            ASSERT_TRUE(st.openIt());
            ASSERT_NE(page->menus().shownSheet(), nullptr);
            EXPECT_EQ(page->menus().shownSheet()->tag(), st.tag);
            EXPECT_EQ(sheetHolder(), st.holder);
            // It shows on the screen, over everything.
            EXPECT_NE(dump().find("\"Cancel\""), std::string::npos);
        }
        ASSERT_TRUE(tap("Cancel"));
    };
    auto topicSheet = [&] { return openTopicSheet(); };
    auto postMenu = [&](int post, const char* item) {
        return [&, post, item] {
            if (auto chosen = choosePost(post); !chosen) return chosen;
            return menuItem(item);
        };
    };
    auto button = [&](const char* title) { return [&, title] { return tap(title); }; };
    using Z = ThreadPageMenus;

    open("502", 1);
    ASSERT_NE(page->tabBarController(), nullptr);
    play({{"a guest's topic sheet", topicSheet, Z::kTopicSheetTag, "page"},
          {"its share sheet", button("Share"), Z::kTopicShareSheetTag, "page"}});
    play({{"a guest's More", postMenu(1, "More"), Z::kMoreSheetTag, "page"}});
    play({{"a guest's post share", postMenu(1, "Share"), Z::kPostShareSheetTag, "page"},
          {"a guest's tweet", button("Twitter"), Z::kTweetPostSheetTag, "tab set"}});

    loginAs("reader", "reader-pw");
    ASSERT_TRUE(refreshFromTheSheet());
    play({{"a member's topic sheet", topicSheet, Z::kTopicSheetTag, "tab set"},
          {"its share sheet", button("Share"), Z::kTopicShareSheetTag, "tab set"},
          {"the topic's tweet", button("Twitter"), Z::kTweetTopicSheetTag, "tab set"}});
    play({{"a member's topic sheet", topicSheet, Z::kTopicSheetTag, "tab set"},
          {"the notification modes", button("Subscribe"), Z::kModeSheetTag, "tab set"}});
    play({{"a member's More", postMenu(1, "More"), Z::kMoreSheetTag, "tab set"},
          {"the report's target", button("Report"), Z::kReportTargetSheetTag, "tab set"},
          {"the report's reason", button("This Forum"), Z::kReportReasonSheetTag, "tab set"}});
    play({{"a member's post share", postMenu(1, "Share"), Z::kPostShareSheetTag, "tab set"},
          {"the post's tweet", button("Twitter"), Z::kTweetPostSheetTag, "tab set"}});
    play({{"the likers", [&] { return tapCount("1 likes"); }, Z::kLikerSheetTag, "page"}});
    page.reset();
    nav()->popViewController(false);

    loginAs("mod", "mod-pw");
    open("501", 3);
    play({{"a moderator's topic sheet", topicSheet, Z::kTopicSheetTag, "tab set"},
          {"the topic's moderation", button("Moderate"), Z::kTopicModerationSheetTag, "page"}});
    play({{"a moderator's More", postMenu(1, "More"), Z::kMoreSheetTag, "tab set"},
          {"the post's moderation", button("Moderate"), Z::kPostModerationSheetTag, "page"}});
    EXPECT_TRUE(calls("subscribe_topic").empty());
    EXPECT_TRUE(calls("report_post").empty());
}

// "Move" on a post: the forum picker for a post, every forum offered (the
// topic's own too), the new topic's title asked with the topic's as its
// start; the forum moves the post and the page is fetched again.
TEST_F(PageMenusTest, MoveAPostThroughTheForumPicker) {
    moderation::registerScreens();
    loginAs("mod", "mod-pw");
    open("501", 3);
    ASSERT_TRUE(choosePost(1));
    ASSERT_TRUE(menuItem("More"));
    ASSERT_TRUE(tap("Moderate"));
    ASSERT_TRUE(tap("Move"));
    ASSERT_TRUE(waitUntil([&] { return page->presentedViewController() != nullptr; }));
    auto* pickerNav = dynamic_cast<ui::NavigationController*>(page->presentedViewController());
    ASSERT_NE(pickerNav, nullptr);
    auto* picker = dynamic_cast<moderation::ZBMoveController*>(pickerNav->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->moveType(), moderation::ZBMoveController::kMovePost);
    EXPECT_EQ(picker->itemID(), "5010001");
    ASSERT_TRUE(waitUntil([&] { return picker->isLoaded() && !picker->isLoading(); }));
    const std::string shown = dump();
    EXPECT_NE(shown.find("\"Reading Room\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Elsewhere\""), std::string::npos) << shown;
    int elsewhere = -1;
    for (size_t i = 0; i < picker->forums().size(); ++i)
        if (picker->forums()[i].name == "Elsewhere") elsewhere = int(i);
    ASSERT_GE(elsewhere, 0);

    const size_t loads = calls("get_thread").size();
    ASSERT_TRUE(shelltest::tapText(*screen, "Elsewhere"));
    ASSERT_TRUE(waitForAlert("New Topic Title"));
    ASSERT_NE(topAlert()->textFieldAtIndex(0), nullptr);
    EXPECT_EQ(topAlert()->textFieldAtIndex(0)->text(), "Moderated <b>topic</b> & co");
    ASSERT_TRUE(answerAlert(1, std::string("Split off")));
    ASSERT_TRUE(waitUntil([&] { return calls("get_thread").size() == loads + 1 && core::liveWorkers() == 0; }));
    EXPECT_EQ(calls("m_move_post"), std::vector<std::string>{R"(["5010001","",{"base64":"Split off"},"20"])"});
    ASSERT_TRUE(settled(*page));
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(nav()->topViewController(), page.get());
}

}  // namespace
