// The error values of a forum call and the alert each one shows.
//
//   domain "zubrik", -1 "Network Error"                  the network is unreachable
//   domain "zubrik", -1 "Failed to request the server."  no answer at all
//   domain "zubrik", 2222                                the forum says the login is lost
//                                                        (or an undecodable answer of a
//                                                        forum that admits no guests)
//   domain "zubrik", 2203                                the answer could not be decoded
//   domain "zubrik", faultCode, faultString              a fault answer of the connector
//   domain "/",      2202                                the silent re-login failed
//   the network layer's own values                       time-out, no connection,
//                                                        untrusted certificate, ...
//
// The two -1 descriptions are display texts, translated when the error is made.
// Everything here is free of shared state and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"

struct XMLRPCOutcome;

inline constexpr const char* kForumCallErrorDomain = "zubrik";
inline constexpr const char* kForumReloginErrorDomain = "/";

enum ForumCallErrorCode : int64_t {
    kForumCallNoAnswer = -1,         // "Network Error" or "Failed to request the server."
    kForumCallReloginFailed = 2202,  // domain "/"
    kForumCallUndecodable = 2203,
    kForumCallLoginLost = 2222,
};

// Texts the alerts show (translated with ZBdisplayInEnglish before use).
inline constexpr const char* kZBNetworkErrorText = "Network Error";
inline constexpr const char* kZBNoAnswerText = "Failed to request the server.";
inline constexpr const char* kZBNoPostsText = "Either there are no posts, or something went wrong.";
inline constexpr const char* kZBNetworkAlertText = "Network is currently not available. Please try again later";
inline constexpr const char* kZBSystemMessageTitle = "System Message";
inline constexpr const char* kZBForumClosedTitle = "Cannot connect to forum";
inline constexpr const char* kZBForumClosedText =
    "This forum is either restricting access from %@ or the installed %@ plugin is not working. Please contact "
    "your forum administrator.";
inline constexpr const char* kZBOKButton = "OK";

namespace ForumCallError {

// -1 "Network Error" (translated).
core::Error networkError();
// -1 "Failed to request the server." (translated).
core::Error defaultError();
// 2222, no description.
core::Error loginLostError();
// 2203, no description.
core::Error undecodableError();
// 2202 in the domain "/", no description.
core::Error reloginFailedError();
// A fault answer: the integer value of the code (a number or a digit text)
// and the fault text.
core::Error faultError(const core::Value& code, const core::Value& text);

// Codes that mean "log in again": 2222, and the connector's faults 20 and 21.
bool isLoginLost(const core::Error& error);
// The error's description contains the (translated) "Either there are no
// posts, or something went wrong." text.
bool isNoPostsError(const core::Error& error);

// True when a forum configuration holds plugin_guestOK and it is false.
bool guestNotOkay(const core::Value& forumConfig);

// The error of a transport outcome, or its value:
//   nothing                       -> defaultError
//   a platform error              -> the same error, but -1015 (undecodable
//                                    content encoding) becomes 2203
//   a parse error                 -> 2203, or 2222 when guestNotOkay
//   a fault (and no parse error)  -> faultError(code, text)
//   a usable answer               -> its value
// With `handle` on, an error whose description contains the no-posts text
// becomes an empty Array instead.
core::Result<core::Value> errorWithResponseShouldHandle(const XMLRPCOutcome& outcome, bool handle,
                                                        bool guestNotOkay);

// ---- the alert table ----------------------------------------------------------------

struct Alert {
    std::string title;
    std::string message;
    int64_t tag = 0;
};

// The application's display name put in every "%@" of the text.
std::string fillAppName(std::string_view text);

// The alert the error code shows, or nothing (codes outside the table, 2202,
// -1, 2222, 2203, 20, platform errors). Title and message are translated and
// then filled with the display name; code 18 takes the caller's title and the
// error's description as they are. The tag is operation + the row's offset.
// Only the code is looked at, never the domain.
std::optional<Alert> alertForError(const core::Error& error, std::string_view callerTitle, int64_t operation);

}  // namespace ForumCallError
