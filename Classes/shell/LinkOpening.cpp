/*
 * Decides where a tapped link or thread opens. A link is first sorted by linkKind(): mail links go
 * straight outside, refused ones raise an alert, and web links go on to the choice sheet or the
 * remembered `openLinkOption`. redirectedLink() runs just before opening, against the forum of the
 * top screen at that moment, so the sheet holds the link as it was asked about. Threads take a
 * similar path: landingBehaviorForThread() gives a landing or -1, and -1 brings up the landing
 * sheet. Forms without a request read the process-wide values, so these must be set first.
 */
#include "shell/LinkOpening.h"

#include <cstdio>

#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "core/Text.h"
#include "net/Url.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "toolkit/style/KXWebController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"

namespace UINavigationControllerZubrik {

namespace linkdetail {

// Backing store of the setters and getters below. The fields are independent and nothing here
// resets them: a long-press flag set for one link still holds for the next openLink(nav) unless
// the caller sets it again.
struct Values {
    std::string link;
    core::Value thread;
    int64_t pType = 0;
    bool needRefresh = false;
    bool needShowVisitForum = false;
    bool longPress = false;
};

// The function-local static is built on first use. No lock guards it; the assertion states the
// rule that getters and setters run on the main thread.
Values& values() {
    ZB_ASSERT_MAIN_THREAD();
    static Values v;
    return v;
}

// Weak, so that remembering the sheet does not keep it alive; visibleSheet() has to lock it and
// may find it gone.
std::weak_ptr<ui::ActionSheet>& lastSheet() {
    static std::weak_ptr<ui::ActionSheet> sheet;
    return sheet;
}

void logLine(const std::string& text) { std::fprintf(stderr, "zubrik: %s\n", text.c_str()); }

// A host name with an optional port: nothing that could change the address's
// path, query or user part.
bool isPlainHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

void pushInAppBrowser(ui::NavigationController& nav, const std::string& link) {
    auto web = std::make_shared<KXWebController>();
    web->initWithNavigatorURL(link, nullptr);
    nav.pushViewController(web, true);
}

// A failure goes to the log only: callers get no result and carry on as if the link had opened.
void openOutside(const std::string& link) {
    core::Status opened = ui::openExternalURL(link);
    if (!opened.ok()) logLine("the link could not be opened in the desktop browser: " + opened.error().message);
}

// The link as a browser reads its scheme: blanks and C0 controls at both ends
// dropped, tabs and line breaks inside removed.
std::string schemeView(std::string_view link) {
    // For " Java\nScript:x" the result is "JavaScript:x", which linkKind() then refuses. The casts
    // matter where char is signed: bytes from 0x80 up would be negative, count as blanks and be
    // cut from the ends of a UTF-8 link.
    size_t begin = 0, end = link.size();
    while (begin < end && static_cast<unsigned char>(link[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(link[end - 1]) <= 0x20) --end;
    std::string out;
    for (char c : link.substr(begin, end - begin))
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// "host:8080", "host:8080/path": a port after the colon, not a scheme's text.
bool startsWithPort(std::string_view rest) {
    // At least one digit, then the end or a path, query or fragment: "8080/path" stops at index 4
    // on '/' and passes, "80a" and "" do not.
    size_t i = 0;
    while (i < rest.size() && asciiDigit(rest[i])) ++i;
    return i > 0 && (i == rest.size() || rest[i] == '/' || rest[i] == '?' || rest[i] == '#');
}

// Decides for the choice sheet's and the remembered choice's paths: true when
// the link was handled here (a mail link opened, a refused one explained).
bool handledApart(const std::string& link) {
    switch (linkKind(link)) {
        case LinkKind::Web:
            return false;
        case LinkKind::Mail:
            openOutside(schemeView(link));
            return true;
        case LinkKind::Refused:
            showRefusedLinkAlert(link);
            return true;
    }
    // Reached only by a value outside the enum; it counts as handled, so nothing opens.
    return true;
}

void showSheet(ui::NavigationController& nav, const std::shared_ptr<ui::ActionSheet>& sheet) {
    ui::ViewController* host = nav.tabBarController();
    if (!host) host = &nav;
    sheet->showInView(*host->view());
    lastSheet() = sheet;
}

void openThreadWithLanding(ui::NavigationController& nav, const ThreadRequest& request, int64_t landing) {
    shell::pushThreadViewControllerWithDict(nav, request.thread, request.pType, request.needRefresh,
                                            request.needShowVisitForum, landing);
}

void choiceSheetClicked(ui::NavigationController& nav, ui::ActionSheet& sheet, int index, const std::string& asked) {
    if (index < 0 || index == sheet.cancelButtonIndex()) return;
    // Buttons are told apart by title, so these texts must match the ones showChoiceSheet() puts
    // on them.
    const std::string title = sheet.buttonTitleAtIndex(index);
    const std::string link = redirectedLink(asked, shell::forumOfTop(nav));
    core::Settings& settings = core::Settings::shared();
    if (title == NSStringZubrik::ZBdisplayInEnglish("Open in Browser")) {
        openOutside(link);
        settings.set("openLinkOption", int64_t(0));
    } else if (title == NSStringZubrik::ZBdisplayInEnglish("View in App")) {
        pushInAppBrowser(nav, link);
        settings.set("openLinkOption", int64_t(1));
    } else if (title == NSStringZubrik::ZBdisplayInEnglish("View in Chrome")) {
        const size_t colon = link.find(':');
        const std::string scheme = core::text::lowercase(link.substr(0, colon == std::string::npos ? 0 : colon));
        if (scheme == "http") {
            openOutside("googlechrome" + link.substr(colon));
        } else if (scheme == "https") {
            openOutside("googlechromes" + link.substr(colon));
        }
        // 2 means ask, so choosing Chrome opens this link there and brings the sheet up again next
        // time.
        settings.set("openLinkOption", int64_t(2));
    }
}

void landingSheetClicked(ui::NavigationController& nav, ui::ActionSheet& sheet, int index,
                         const ThreadRequest& request) {
    // The upper bound guards the three-entry table below, which the index is used on directly.
    if (index < 0 || index > 2 || index == sheet.cancelButtonIndex()) return;
    // Button order to landing: button 0, Latest Post, gives 2; button 1, First Unread, gives 0;
    // button 2, Oldest Post, gives 1. The order must follow the buttons in showLandingSheet().
    static constexpr int64_t kLandingForButton[] = {2, 0, 1};
    openThreadWithLanding(nav, request, kLandingForButton[index]);
    core::Settings& settings = core::Settings::shared();
    if (!settings.boolForKey("VTRL_oneTimeLandingBehavior")) {
        // The first answer becomes the setting (the buttons follow its values).
        settings.set("VTRL_oneTimeLandingBehavior", true);
        // The button index is stored, not the landing: Latest Post is written as 0, and
        // landingBehaviorForThread() turns that 0 back into 2. Once the flag is set, a sheet
        // answer applies to its one thread only.
        settings.set("newLandingBehavior", int64_t(index));
    }
}

// The sheet keeps the link it asks about until it is answered.
void showChoiceSheet(ui::NavigationController& nav, const std::string& link) {
    std::vector<std::string> buttons{NSStringZubrik::ZBdisplayInEnglish("Open in Browser"),
                                     NSStringZubrik::ZBdisplayInEnglish("View in App")};
    if (ui::canOpenExternalURL("googlechrome://")) {
        buttons.push_back(NSStringZubrik::ZBdisplayInEnglish("View in Chrome"));
    }
    // The link as its title, cut as the services cut the texts of their alerts.
    auto sheet = std::make_shared<ui::ActionSheet>(ZBAlerts::readableText(link),
                                                   NSStringZubrik::ZBdisplayInEnglish("Cancel"), "", std::move(buttons));
    sheet->setTag(shell::kLinkChoiceSheetTag);
    std::weak_ptr<ui::NavigationController> weak = core::weakOwner(nav);
    // The handler copies the full link, so the cut title never affects what opens, and holds the
    // controller weakly: if it is gone by the time of the answer, the tap does nothing.
    sheet->setClickedHandler([weak, link](ui::ActionSheet& s, int index) {
        if (auto n = weak.lock()) choiceSheetClicked(*n, s, index, link);
    });
    showSheet(nav, sheet);
}

// The sheet keeps the thread it asks about until it is answered.
void showLandingSheet(ui::NavigationController& nav, const ThreadRequest& request) {
    const bool answered = core::Settings::shared().boolForKey("VTRL_oneTimeLandingBehavior");
    const std::string title =
        answered ? NSStringZubrik::ZBdisplayInEnglish("Landing to...") + " \n" +
                       NSStringZubrik::ZBdisplayInEnglish("(You can turn off this alert in Settings)")
                 : NSStringZubrik::ZBdisplayInEnglish("Choose a thread loading behavior when you enter from Latest tab. "
                                                      "(You can alter this behavior in Settings)");
    auto sheet = std::make_shared<ui::ActionSheet>(
        title, NSStringZubrik::ZBdisplayInEnglish("Cancel"), "",
        std::vector<std::string>{NSStringZubrik::ZBdisplayInEnglish("Latest Post"),
                                 NSStringZubrik::ZBdisplayInEnglish("First Unread"),
                                 NSStringZubrik::ZBdisplayInEnglish("Oldest Post")});
    sheet->setTag(shell::kLandingSheetTag);
    std::weak_ptr<ui::NavigationController> weak = core::weakOwner(nav);
    sheet->setClickedHandler([weak, request](ui::ActionSheet& s, int index) {
        if (auto n = weak.lock()) landingSheetClicked(*n, s, index, request);
    });
    showSheet(nav, sheet);
}

}  // namespace linkdetail

void setXxxxURLStr(std::string link) { linkdetail::values().link = std::move(link); }
// Returns a reference into the store: the next setXxxxURLStr() changes what it reads, so copy it
// to keep it.
const std::string& xxxxURLStr() { return linkdetail::values().link; }
void setThreadDict(core::Value dict) { linkdetail::values().thread = std::move(dict); }
const core::Value& threadDict() { return linkdetail::values().thread; }
void setPType(int64_t type) { linkdetail::values().pType = type; }
int64_t pType() { return linkdetail::values().pType; }
void setNeedRefresh(bool on) { linkdetail::values().needRefresh = on; }
bool needRefresh() { return linkdetail::values().needRefresh; }
void setNeedShowVisitForum(bool on) { linkdetail::values().needShowVisitForum = on; }
bool needShowVisitForum() { return linkdetail::values().needShowVisitForum; }
void setIsLongPress(bool on) { linkdetail::values().longPress = on; }
bool isLongPress() { return linkdetail::values().longPress; }

std::string clickRedirectAddress(std::string_view link) {
    core::Settings& settings = core::Settings::shared();
    const std::string host = settings.stringForKey(shell::kClickRedirectHostKey);
    const std::string key = settings.stringForKey(shell::kLinkTrackingKeyKey);
    if (host.empty() || key.empty()) return {};
    // The host goes into the address unescaped, unlike the key and the links, hence the check.
    if (!linkdetail::isPlainHost(host)) {
        linkdetail::logLine("the click-redirect host setting is not a host name; links open directly");
        return {};
    }
    const ShellState::CurrentForum forum = ShellState::currentForum();
    // Encoding keeps the parts apart: an '&' in the link becomes %26 and stays inside `out`.
    return "http://" + host + "/api/click?key=" + core::text::percentEncode(key) +
           "&out=" + core::text::percentEncode(link) + "&loc=" + core::text::percentEncode(forum.url) +
           "&subId=" + NSStringZubrik::md5(std::to_string(forum.forumID));
}

std::string redirectedLink(std::string_view linkIn, const ForumRef& forum) {
    std::string link = linkdetail::schemeView(linkIn);
    const bool loggedIn = ZBDataManager::shared().checkLoginStatus(forum);
    const bool tracking = loggedIn ? core::Settings::shared().boolForKey("VTRS_viglinkSupport:" + forum.url) : true;
    if (!hasWebScheme(link)) link = "http://" + link;
    if (!tracking) return link;
    if (ZBDataManager::isURLInForumDomain(link, forum.url)) return link;
    const std::string affiliate =
        core::text::lowercase(core::Settings::shared().stringForKey(shell::kAffiliateLinkDomainKey));
    // Searched anywhere in the link, not just in its host; a hit means no redirect is put in
    // front. An unset domain must be skipped, since an empty text is found in every string.
    if (!affiliate.empty() && core::text::lowercase(link).find(affiliate) != std::string::npos) return link;
    const std::string redirect = clickRedirectAddress(link);
    return redirect.empty() ? link : redirect;
}

bool hasWebScheme(std::string_view link) {
    const std::string l = core::text::lowercase(link.substr(0, 8));
    return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0;
}

bool isMapLink(std::string_view link) {
    const std::string l = core::text::lowercase(link);
    core::Settings& settings = core::Settings::shared();
    for (const char* key : {shell::kProductMapPagePrefixKey, shell::kPublicMapPagePrefixKey}) {
        const std::string prefix = core::text::lowercase(settings.stringForKey(key));
        if (!prefix.empty() && l.find(prefix) != std::string::npos) return true;
    }
    return false;
}

LinkKind linkKind(std::string_view linkIn) {
    const std::string link = linkdetail::schemeView(linkIn);
    // With no path, query or fragment find_first_of() gives npos, which no colon position exceeds,
    // so the scheme checks go on. In "a/b:c" the colon at 3 lies after the slash at 1 and the link
    // counts as Web.
    const size_t colon = link.find(':');
    // No colon before the path, query or fragment: no scheme at all.
    if (colon == std::string::npos || colon > link.find_first_of("/?#")) return LinkKind::Web;
    const std::string_view scheme = std::string_view(link).substr(0, colon);
    if (!net::isSchemeName(scheme)) return LinkKind::Web;
    const std::string lower = core::text::lowercase(scheme);
    if (lower == "http" || lower == "https") return LinkKind::Web;
    // A bare "mailto:" names nobody and is refused. This test comes before the port test, so
    // "mailto:25" stays a mail link.
    if (lower == "mailto") return link.size() > colon + 1 ? LinkKind::Mail : LinkKind::Refused;
    if (linkdetail::startsWithPort(std::string_view(link).substr(colon + 1))) return LinkKind::Web;
    return LinkKind::Refused;
}

void showRefusedLinkAlert(std::string_view link) {
    linkdetail::logLine("a link that is not a web or mail address was not opened");
    // The link as one short line: it is outside text of any length and content.
    const std::string shown = core::text::cutClusters(core::text::singleLine(link), 200);
    auto alert = std::make_shared<ui::AlertView>(NSStringZubrik::ZBdisplayInEnglish(kRefusedLinkTitle),
                                                 NSStringZubrik::ZBdisplayInEnglish(kRefusedLinkText) + "\n" + shown,
                                                 NSStringZubrik::ZBdisplayInEnglish("OK"));
    alert->show();
}

void openLink(ui::NavigationController& nav) {
    const linkdetail::Values& v = linkdetail::values();
    // The stored values are copied into the request, so the sheet and the opening no longer depend
    // on them.
    openLink(nav, LinkRequest{v.link, v.longPress});
}

void openLink(ui::NavigationController& nav, const LinkRequest& request) {
    if (linkdetail::handledApart(request.link)) return;
    if (request.longPress) {
        linkdetail::showChoiceSheet(nav, request.link);
        return;
    }
    // openLinkWithDefaultOption() sorts the link again; only web links get here, so no alert or
    // mail link comes up twice.
    openLinkWithDefaultOption(nav, request.link);
}

void openLinkWithDefaultOption(ui::NavigationController& nav) { openLinkWithDefaultOption(nav, linkdetail::values().link); }

void openLinkWithDefaultOption(ui::NavigationController& nav, const std::string& stored) {
    if (linkdetail::handledApart(stored)) return;
    core::Settings& settings = core::Settings::shared();
    // A stored 0 is a real choice, so a missing key has to be told apart by exists() and then
    // means 2, ask.
    const int64_t option = settings.exists("openLinkOption") ? settings.integerForKey("openLinkOption") : 2;
    switch (option) {
        case 2:
            linkdetail::showChoiceSheet(nav, stored);
            return;
        case 1:
            linkdetail::pushInAppBrowser(nav, redirectedLink(stored, shell::forumOfTop(nav)));
            return;
        case 0: {
            const std::string link = redirectedLink(stored, shell::forumOfTop(nav));
            // Tests the stored link: in a redirect address the target is percent-encoded and a
            // prefix with "://" would no longer be found.
            if (isMapLink(stored)) {
                linkdetail::pushInAppBrowser(nav, link);
            } else {
                linkdetail::openOutside(link);
            }
            return;
        }
        default:
            return;
    }
}

void openYoutubeLink(ui::NavigationController& nav) { openYoutubeLink(nav, linkdetail::values().link); }

void openYoutubeLink(ui::NavigationController& nav, const std::string& link) {
    if (linkdetail::handledApart(link)) return;
    linkdetail::pushInAppBrowser(nav, redirectedLink(link, shell::forumOfTop(nav)));
}

int64_t landingBehaviorForThread(const ForumRef& forum) {
    const core::Value bbpress =
        ZBCacheManager::sharedInstance().LoadForumConfigValueForumURL("plugin_forumIsBBPressForum", forum.url);
    // This comes before the login check, so such a forum lands on 2 for guests too, and neither
    // the setting nor the sheet plays a part.
    if (bbpress.description() == "1") return 2;
    if (!ZBDataManager::shared().checkLoginStatus(forum)) return 1;
    // A stored value none of the choices writes (a damaged or hand-edited
    // settings file) counts as the default, "ask": a tapped topic always opens.
    switch (core::Settings::shared().integerInRange("newLandingBehavior", 0, 3, 3)) {
        // Settings 0, 1 and 2 are the landing sheet's button positions and map as
        // kLandingForButton does; 3 asks each time. The two mappings must change together.
        case 0:
            return 2;
        case 1:
            return 0;
        case 2:
            return 1;
        default:
            return -1;
    }
}

void openThread(ui::NavigationController& nav) {
    const linkdetail::Values& v = linkdetail::values();
    openThread(nav, ThreadRequest{v.thread, v.pType, v.needRefresh, v.needShowVisitForum});
}

void openThread(ui::NavigationController& nav, const ThreadRequest& request) {
    const int64_t landing = landingBehaviorForThread(shell::forumOfTop(nav));
    if (landing == -1) {
        linkdetail::showLandingSheet(nav, request);
        return;
    }
    if (landing < 0) return;
    linkdetail::openThreadWithLanding(nav, request, landing);
}

std::shared_ptr<ui::ActionSheet> visibleSheet() {
    auto sheet = linkdetail::lastSheet().lock();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

}  // namespace UINavigationControllerZubrik
