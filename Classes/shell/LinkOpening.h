// UINavigationController(Zubrik): how every screen opens a web link found in
// a post, a message or a forum page, and how it opens a thread with the
// user's landing choice.
//
// A screen hands the link or the thread over in a typed request
// (openLink(nav, LinkRequest{...}), openThread(nav, ThreadRequest{...})). The
// process-wide values below are the older way, kept for callers that set them
// and then ask a navigation controller to open: the forms without a request
// read them. A sheet that asks (the link choice, the landing) keeps the
// request it was shown for until it is answered. A web link opens in the
// in-app browser (KXWebController, pushed) or outside in the desktop browser
// (handed over as one argument), by the remembered choice `openLinkOption`
// (0 outside, 1 in the program, 2 or missing: ask with a sheet). A mailto:
// link goes to the desktop's mail program whatever the choice. Any other link
// (javascript:, file:, data:, a program's own scheme) is refused with an alert
// that says so; it never becomes a web address. Links that leave the current forum go through
// the click-redirect service when the forum allows link tracking or the user
// is not logged in, and only when the service is configured (its host and key
// are settings; with none, links open directly).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Value.h"
#include "services/ForumRef.h"

namespace ui {
class ActionSheet;
class NavigationController;
}  // namespace ui

namespace shell {

// Settings holding what the maker configures (nothing is built in).
inline constexpr const char* kClickRedirectHostKey = "ZBClickRedirectHost";     // e.g. "redirect.example.com"
inline constexpr const char* kLinkTrackingKeyKey = "ZBLinkTrackingKey";         // 32 lower-case hex digits
inline constexpr const char* kAffiliateLinkDomainKey = "ZBAffiliateLinkDomain";  // links already tracked
inline constexpr const char* kProductMapPagePrefixKey = "ZBProductMapPagePrefix";
inline constexpr const char* kPublicMapPagePrefixKey = "ZBPublicMapPagePrefix";

inline constexpr int kLinkChoiceSheetTag = 9303;
inline constexpr int kLandingSheetTag = 9305;

}  // namespace shell

namespace UINavigationControllerZubrik {

// A link to open: the text as found, and whether the user long-pressed it.
struct LinkRequest {
    std::string link;
    bool longPress = false;
};

// A thread to open: the topic open dict (shell::pushThreadViewControllerWithDict)
// with its page load type and flags.
struct ThreadRequest {
    core::Value thread;
    int64_t pType = 0;
    bool needRefresh = false;
    bool needShowVisitForum = false;
};

// ---- process-wide values (kept until overwritten) ----
void setXxxxURLStr(std::string link);
const std::string& xxxxURLStr();
void setThreadDict(core::Value dict);
const core::Value& threadDict();
void setPType(int64_t type);
int64_t pType();
void setNeedRefresh(bool on);
bool needRefresh();
void setNeedShowVisitForum(bool on);
bool needShowVisitForum();
void setIsLongPress(bool on);
bool isLongPress();

// ---- links ----
// What a link is to the opener: a web address (http or https, or no scheme at
// all: "example.com/x", "host:8080/x"), a mail address (mailto:), or anything
// else, which is refused. Leading and trailing blanks and control characters
// and tabs or line breaks inside do not hide a scheme.
enum class LinkKind { Web, Mail, Refused };
LinkKind linkKind(std::string_view link);
// The alert that says a link was not opened (main thread).
void showRefusedLinkAlert(std::string_view link);
inline constexpr const char* kRefusedLinkTitle = "Link Not Opened";
inline constexpr const char* kRefusedLinkText = "Only web and mail links open from here. This link was not opened:";

// With the long-press flag: the choice sheet; otherwise by the remembered
// choice. Mail links and refused links never reach the sheet.
void openLink(ui::NavigationController& nav);
void openLink(ui::NavigationController& nav, const LinkRequest& request);
void openLinkWithDefaultOption(ui::NavigationController& nav);
void openLinkWithDefaultOption(ui::NavigationController& nav, const std::string& link);
// The in-app browser whatever the remembered choice.
void openYoutubeLink(ui::NavigationController& nav);
void openYoutubeLink(ui::NavigationController& nav, const std::string& link);

// The link as it is opened from a screen of `forum`: "http://" in front when
// it has no http(s) scheme, and the click-redirect address when tracking
// applies (the forum's links are never redirected).
std::string redirectedLink(std::string_view link, const ForumRef& forum);
// The click-redirect service's address for a link ("" when the service's host
// or key is not configured, or the host is not a plain host name).
std::string clickRedirectAddress(std::string_view link);
// Whether the link starts with "http://" or "https://" (any case).
bool hasWebScheme(std::string_view link);
// Whether the link points at the product's or the public map page.
bool isMapLink(std::string_view link);

// ---- threads ----
// The landing behaviour openThread uses (0 first unread, 1 oldest, 2 latest),
// or -1 when it asks with the landing sheet (also for a stored setting none
// of the choices writes).
int64_t landingBehaviorForThread(const ForumRef& forum);
// Opens the stored thread with that landing, or asks.
void openThread(ui::NavigationController& nav);
void openThread(ui::NavigationController& nav, const ThreadRequest& request);

// The sheet shown last while it is up (tests and scripts answer it).
std::shared_ptr<ui::ActionSheet> visibleSheet();

}  // namespace UINavigationControllerZubrik
