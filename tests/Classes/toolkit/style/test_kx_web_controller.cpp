/*
 * Checks a small browser screen: its toolbar, page titles, history, share sheet, saved address,
 * header view and the rebuilding of its view. Loads run in the background, so a test opens an
 * address and then waits with loaded() before it reads the results, or looks at once to see the
 * loading state. Addresses handed to the desktop are kept in a recorder, so a test can also show
 * that nothing was handed out. The tables cover two string functions that need no loading, one for
 * browser addresses and one for document titles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../loading/LoadingTestSupport.h"
#include "backend/Headless.h"
#include "core/Text.h"
#include "platform/ui/OpenerRecorder.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXWebController.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/Toolbar.h"

using loadingtest::runUntil;
using loadingtest::serverURL;

namespace {

class WebControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KXURLRequestQueue::mainQueue().setSuspended(false);
        web = std::make_shared<KXWebController>();
    }
    // Runs the loop until the web view exists and is no longer loading. True means only that the
    // load is over: a failed load ends the wait just as a good one does, and so does a view that
    // has not started yet. Open the address first.
    bool loaded() {
        return runUntil([&] { return web->webView() && !web->webView()->isLoading(); });
    }
    // Reload and stop take turns in one place of the toolbar under a shared tag. Which of the two
    // is found there tells whether the controller thinks a load is running.
    ui::BarButtonItem* reloadStopItem() const {
        return web->toolbar()->itemWithTag(KXWebController::kReloadStopTag).get();
    }
    // Declared before the controller and so destroyed after it, which keeps the recorder in place
    // for the controller's whole life.
    uitest::OpenerRecorder desktop;
    std::shared_ptr<KXWebController> web;
};

TEST_F(WebControllerTest, TheToolbarStartsIdleWithBackAndForwardOff) {
    EXPECT_TRUE(web->hidesBottomBarWhenPushed());
    (void)web->view();
    const auto& items = web->toolbar()->items();
    // Four buttons with three flexible spaces between them. The assert guards the fixed indexes
    // that follow.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].get(), web->backButton());
    EXPECT_TRUE(items[1]->isFlexibleSpace());
    EXPECT_EQ(items[2].get(), web->forwardButton());
    EXPECT_TRUE(items[3]->isFlexibleSpace());
    EXPECT_EQ(items[4].get(), web->refreshButton());
    EXPECT_TRUE(items[5]->isFlexibleSpace());
    EXPECT_EQ(items[6].get(), web->shareButton());
    EXPECT_EQ(web->backButton()->tag(), KXWebController::kBackTag);
    EXPECT_EQ(web->forwardButton()->tag(), KXWebController::kForwardTag);
    EXPECT_EQ(web->refreshButton()->systemItem(), ui::BarButtonSystemItem::Refresh);
    EXPECT_EQ(web->stopButton()->systemItem(), ui::BarButtonSystemItem::Stop);
    EXPECT_EQ(web->shareButton()->systemItem(), ui::BarButtonSystemItem::Action);
    EXPECT_FALSE(web->backButton()->isEnabled());
    EXPECT_FALSE(web->forwardButton()->isEnabled());
    EXPECT_EQ(web->toolbar()->tintColor(), KXGlobalDefaultSheet()->navigationBarTintColor());
    // The toolbar sits at the bottom of the view, the page between the bars.
    EXPECT_EQ(web->toolbar()->frame(), gfx::Rect(0, web->view()->height() - 44, web->view()->width(), 44));
    EXPECT_EQ(web->webView()->frame(), KXFrameBetweenBars());
    web->updateToolbarWithOrientation(1);
    // After the update the page takes all the height above the 44-point toolbar, measured on the
    // view itself.
    EXPECT_EQ(web->webView()->height(), web->view()->height() - 44);
    EXPECT_EQ(web->toolbar()->top(), web->view()->height() - 44);
    EXPECT_EQ(web->rotatingFooterView(), web->toolbar());
    EXPECT_EQ(web->supportedInterfaceOrientations(), 26u);
    EXPECT_FALSE(web->shouldAutorotateToInterfaceOrientation(2));
    EXPECT_TRUE(web->shouldAutorotateToInterfaceOrientation(3));
}

TEST_F(WebControllerTest, ALoadShowsTheSpinnerAndStopThenThePageTitle) {
    // The query decodes to "Hello &amp;  welcome" with two spaces. The page view then resolves the
    // entity and folds the spaces, which gives "Hello & welcome". The delay of 0.2 seconds leaves
    // time to see the loading state.
    const std::string url = serverURL("/page?title=Hello%20%26amp%3B%20%20welcome&delay=0.2");
    web->openURL(url);
    EXPECT_EQ(web->title(), "Loading...");
    EXPECT_EQ(web->navigationItem().rightBarButtonItem().get(), web->activityItem());
    EXPECT_EQ(reloadStopItem(), web->stopButton());
    EXPECT_EQ(web->loadingURL(), url);
    EXPECT_EQ(web->URL(), url);

    ASSERT_TRUE(loaded());
    EXPECT_EQ(web->title(), "Hello & welcome");
    EXPECT_EQ(web->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_EQ(reloadStopItem(), web->refreshButton());
    // loadingURL has a value only during a load, while URL keeps the address of the page
    // afterwards.
    EXPECT_FALSE(web->loadingURL().has_value());
    EXPECT_EQ(web->URL(), url);
    EXPECT_TRUE(desktop.opened.empty());

    web->openURL(serverURL("/page?title=Google%20Maps"));
    ASSERT_TRUE(loaded());
    // This page title is not shown as it is: the controller puts a fixed text in its place.
    EXPECT_EQ(web->title(), "Zubrik Geotags");
}

TEST_F(WebControllerTest, ASpinnerOfTheOwnerStaysInTheNavigationBar) {
    auto own = ui::BarButtonItem::withTitle("Mine");
    // The item is in place before the load starts. The spinner may only use an empty slot, and the
    // end of the load may clear only the spinner, so the owner's item must outlast both.
    web->navigationItem().setRightBarButtonItem(own);
    web->openURL(serverURL("/page?title=x"));
    EXPECT_EQ(web->navigationItem().rightBarButtonItem(), own);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(web->navigationItem().rightBarButtonItem(), own);
}

TEST_F(WebControllerTest, BackAndForwardWalkTheLoadedPages) {
    const std::string a = serverURL("/page?title=A"), b = serverURL("/page?title=B");
    web->openURL(a);
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(web->backButton()->isEnabled());
    web->openURL(b);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(web->backButton()->isEnabled());
    EXPECT_FALSE(web->forwardButton()->isEnabled());

    web->backButton()->trigger();
    // Going back starts a load of its own, so the title and buttons are read only after another
    // wait.
    ASSERT_TRUE(loaded());
    EXPECT_EQ(web->title(), "A");
    EXPECT_EQ(web->URL(), a);
    EXPECT_FALSE(web->backButton()->isEnabled());
    EXPECT_TRUE(web->forwardButton()->isEnabled());

    web->forwardButton()->trigger();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(web->title(), "B");
    EXPECT_FALSE(web->forwardButton()->isEnabled());

    // A new page after going back drops the pages ahead.
    web->backAction();
    ASSERT_TRUE(loaded());
    web->openURL(serverURL("/page?title=C"));
    ASSERT_TRUE(loaded());
    // The history held A and B with A current. Opening C drops B and appends C, which leaves two
    // pages and nothing ahead.
    EXPECT_EQ(web->webView()->history().size(), 2u);
    EXPECT_FALSE(web->forwardButton()->isEnabled());

    web->refreshButton()->trigger();
    EXPECT_EQ(reloadStopItem(), web->stopButton());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(web->title(), "C");
}

TEST_F(WebControllerTest, FailedAndStoppedLoadsAreNeverHandedOutside) {
    // Nobody listens on this port, so the connection fails without any outside server.
    web->openURL("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/nothing");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(reloadStopItem(), web->refreshButton());
    EXPECT_FALSE(web->loadingURL().has_value());
    // The "Loading..." text must not stay behind when no page title arrives.
    EXPECT_EQ(web->title(), "");

    web->openURL(serverURL("/status/500"));
    ASSERT_TRUE(loaded());

    web->openURL("ftp://example.com/file");  // not loadable here at all
    ASSERT_TRUE(loaded());

    // The answer takes 3 seconds, so the load is still running when the stop button is pressed.
    web->openURL(serverURL("/page?title=slow&delay=3"));
    ASSERT_TRUE(web->webView()->isLoading());
    web->stopButton()->trigger();
    EXPECT_FALSE(web->webView()->isLoading());
    EXPECT_EQ(reloadStopItem(), web->refreshButton());
    EXPECT_EQ(web->navigationItem().rightBarButtonItem(), nullptr);
    // Covers all four cases above: no connection, a server error, a scheme that cannot be loaded
    // and a stopped load.
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(WebControllerTest, ThePageAreaOpensWebPagesInTheDesktopBrowser) {
    const std::string url = serverURL("/page?title=Here");
    web->openURL(url);
    ASSERT_TRUE(loaded());
    ui::Button& open = web->webView()->openButton();
    EXPECT_TRUE(open.isEnabled());
    open.sendActions(ui::TouchUpInside);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], url);

    web->openURL("ftp://example.com/file");
    ASSERT_TRUE(loaded());
    // The reference taken before the second load still names the button in use. The button is off
    // for this address, and the direct call below has to refuse as well without reaching the
    // recorder.
    EXPECT_FALSE(open.isEnabled());
    EXPECT_FALSE(web->webView()->openInDesktopBrowser().ok());
    EXPECT_EQ(desktop.opened.size(), 1u);
}

TEST_F(WebControllerTest, ShareOffersTheBrowserAndCancel) {
    // The share sheet needs a window to appear in, which the fixture alone does not provide.
    auto screen = std::make_unique<backend::HeadlessScreen>();
    screen->window().addSubview(web->viewPtr());
    web->openURL("http://example.com/a?b=c");
    // Stopping right after opening keeps the address but waits for no answer, so the test does not
    // depend on the network.
    web->stopAction();
    web->shareAction();
    ui::ActionSheet* sheet = web->shareSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Chrome's scheme is not one the desktop opens, so it is not offered.
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Open in Browser");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Cancel");
    EXPECT_EQ(sheet->cancelButtonIndex(), 1);
    sheet->clickButton(0);
    // Gives the sheet time to close before the results are read.
    screen->advance(1);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], "http://example.com/a?b=c");
    EXPECT_EQ(web->shareSheet(), nullptr);

    // Calls the handler directly with titles, one of which the sheet did not even offer. Neither
    // may add to the opened addresses.
    web->shareSheetClicked("Cancel");
    web->shareSheetClicked("Open in Chrome");  // googlechrome: is refused by the opener
    EXPECT_EQ(desktop.opened.size(), 1u);
    // The screen is a local and goes before the controller, so the view leaves its window first.
    web->view()->removeFromSuperview();
}

TEST_F(WebControllerTest, ChromeAddressesKeepAllButTheScheme) {
    // The scheme is compared without regard to case, while the rest, such as the capital in
    // "Example.com", is carried over as written. Only http and https have a counterpart; anything
    // else, an empty text included, gives no value.
    struct Case {
        const char* url;
        std::optional<std::string> chrome;
    } cases[] = {
        {"http://example.com/a?b=c#d", "googlechrome://example.com/a?b=c#d"},
        {"https://example.com:8443/x", "googlechromes://example.com:8443/x"},
        {"HTTPS://Example.com/", "googlechromes://Example.com/"},
        {"ftp://example.com/file", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(KXWebController::chromeURLFor(c.url), c.chrome) << c.url;
}

TEST(KXWebPageViewTitle, TheDocumentTitleIsReadSafely) {
    // Tags may be in capitals and carry attributes, entities are resolved, and line breaks, tabs
    // and outer spaces are folded or trimmed. A title that is never closed counts as none, so the
    // rest of the page cannot end up as the title.
    struct Case {
        std::string html;
        std::string title;
    } cases[] = {
        {"<html><head><title>Board Index</title></head></html>", "Board Index"},
        {"<HTML><TITLE lang=en>\n  Tom &amp; Jerry &lt;3\t&quot;fans&quot; </TITLE>", "Tom & Jerry <3 \"fans\""},
        {"<title>Caf\xC3\xA9 \xFF news</title>", "Caf\xC3\xA9 \xEF\xBF\xBD news"},  // a stray byte becomes U+FFFD
        {"<title>never closed", ""},
        {"<p>no title at all</p>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KXWebPageView::documentTitle(c.html), c.title) << c.html;

    // A very long title is cut between characters, never inside one.
    std::string longTitle;
    // Makes 400 characters of two bytes each, 800 bytes in all, which is longer than the title may
    // be.
    for (int i = 0; i < 400; ++i) longTitle += "\xC3\xA9";
    const std::string cut = KXWebPageView::documentTitle("<title>" + longTitle + "</title>");
    EXPECT_EQ(cut.size(), 600u);  // 300 two-byte characters
    EXPECT_TRUE(core::text::isValidUtf8(cut));
}

TEST_F(WebControllerTest, TheAddressSurvivesSavingAndRestoring) {
    web->openURL("http://example.com/saved");
    web->stopAction();
    core::Value state = core::Value::dict();
    EXPECT_TRUE(web->persistView(state));
    EXPECT_EQ(state["URL"].stringValue(), "http://example.com/saved");

    for (const char* nothing : {"", "about:blank"}) {
        auto fresh = std::make_shared<KXWebController>();
        core::Value s = core::Value::dict();
        s.set("URL", core::Value(nothing));
        // Neither an empty address nor the blank page is worth opening, so the view must not even
        // be made.
        fresh->restoreView(s);
        EXPECT_FALSE(fresh->isViewLoaded()) << nothing;
    }
    auto fresh = std::make_shared<KXWebController>();
    fresh->restoreView(state);
    // Restoring a real address opens it at once, and that makes the view.
    ASSERT_TRUE(fresh->isViewLoaded());
    EXPECT_EQ(fresh->URL(), "http://example.com/saved");
    fresh->stopAction();

    auto empty = std::make_shared<KXWebController>();
    core::Value none = core::Value::dict();
    // Saving succeeds without an address too, but then writes no entry, so a later restore finds
    // nothing to open.
    EXPECT_TRUE(empty->persistView(none));
    EXPECT_TRUE(none["URL"].isNull());
}

TEST_F(WebControllerTest, TheNavigatorFormPrefersTheQueryRequest) {
    KXURLQuery query{{"request", std::string("http://example.com/from-query")}};
    web->initWithNavigatorURL("http://example.com/from-address", &query);
    EXPECT_EQ(web->URL(), "http://example.com/from-query");
    web->stopAction();

    auto plain = std::make_shared<KXWebController>();
    const KXURLMethod* init = KXWebController::targetClass()->method(kKXInitWithNavigatorURLQuery);
    ASSERT_NE(init, nullptr);
    // Goes through the registered method with its arguments in order, address first and then
    // query. The empty query holds no request, so the address is used, and the call returns the
    // object it was given.
    auto made = init->call(*plain, {std::any(std::string("http://example.com/from-address")), std::any(KXURLQuery())});
    EXPECT_EQ(made, plain);
    EXPECT_EQ(plain->URL(), "http://example.com/from-address");
    plain->stopAction();
}

TEST_F(WebControllerTest, AHeaderMovesThePageDown) {
    (void)web->view();
    ui::View& document = web->webView()->documentView();
    web->webView()->layoutIfNeeded();
    // The starting values are measured after a layout pass, so the test needs only the shift of 40
    // points and no fixed bar heights.
    const double top = document.top(), height = document.height();
    auto header = std::make_shared<ui::View>(gfx::Rect(0, 0, 10, 40));
    web->setHeaderView(header);
    web->webView()->layoutIfNeeded();
    // The header keeps its height of 40 but is stretched from 10 points to the width of the web
    // view.
    EXPECT_EQ(header->frame(), gfx::Rect(0, 0, web->webView()->width(), 40));
    EXPECT_EQ(document.top(), top + 40);
    EXPECT_EQ(document.height(), height - 40);
    web->setHeaderView(nullptr);
    web->webView()->layoutIfNeeded();
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_EQ(document.top(), top);
    EXPECT_EQ(document.height(), height);
}

TEST_F(WebControllerTest, AnUnloadedViewIsMadeAgain) {
    (void)web->view();
    web->viewDidUnload();
    EXPECT_EQ(web->webView(), nullptr);
    EXPECT_EQ(web->toolbar(), nullptr);
    // The controller has already dropped its pointers to the web view and toolbar. Taking the view
    // away as well makes the next call of view() build everything anew.
    web->setView(nullptr);
    (void)web->view();
    EXPECT_NE(web->webView(), nullptr);
    EXPECT_NE(web->toolbar(), nullptr);
}

}  // namespace
