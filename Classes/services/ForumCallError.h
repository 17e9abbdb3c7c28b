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
#include "services/XMLRPCResponse.h"

inline constexpr const char* kForumCallErrorDomain = "zubrik";
inline constexpr const char* kForumReloginErrorDomain = "/";

enum ForumCallErrorCode : int64_t {
    kForumCallNoAnswer = -1,         // "Network Error" or "Failed to request the server."
    kForumCallReloginFailed = 2202,  // domain "/"
    kForumCallUndecodable = 2203,
    kForumCallLoginLost = 2222,
};

// Connector fault codes (domain "zubrik") the program treats apart.
enum ForumFaultCode : int64_t {
    kFaultCallerTitle = 18,    // shown with the caller's title and the fault text
    kFaultLoginRequired = 20,  // not logged in (no privilege as a guest)
    kFaultLoginOnly = 21,      // only for logged-in users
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

// Errors that mean "log in again": 2222, and the connector's faults 20 and
// 21, all in the domain "zubrik".
bool isLoginLost(const core::Error& error);
// 2202 in the domain "/": the silent re-login failed.
bool isReloginFailed(const core::Error& error);
// True when the error is an answer the forum sent that could not be read
// (2203, or 2222 for a forum that admits no guests): another user agent or
// encoding may get a readable one. A time-out, a refused connection, a name
// that does not resolve, a fault answer or an untrusted certificate are not:
// asking again the same way only waits longer.
bool isUnreadableAnswer(const core::Error& error);
// True when the call got no answer from the forum's host: the network is
// unreachable (-1 "Network Error"), nothing came back (-1 "Failed to request
// the server."), or the network layer could not reach the host (a time-out, a
// name that does not resolve, a refused or lost connection, no network).
// An untrusted certificate, a fault or an unreadable answer are answers.
bool isTransportFailure(const core::Error& error);
// The error's description contains the (translated) "Either there are no
// posts, or something went wrong." text.
bool isNoPostsError(const core::Error& error);

// True when a forum configuration holds plugin_guestOK and it is false.
bool guestNotOkay(const core::Value& forumConfig);

// The error of a transport outcome, or its value:
//   no answer (a null response)   -> defaultError
//   a platform error              -> the same error, but the net domain's
//                                    -1015 (undecodable content encoding)
//                                    becomes 2203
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

// The alert a forum call error shows, or nothing. The table's rows are codes
// of the domain "zubrik" (the connector's faults); an error of any other
// domain shows nothing here whatever its code (a picture that does not decode,
// a platform error, 2202 of "/"), and neither do -1, 2222, 2203, 20 and codes
// outside the table. Title and message are translated and then filled with
// the display name; code 18 takes the caller's title and the error's
// description as they are. The tag is operation + the row's offset.
std::optional<Alert> alertForError(const core::Error& error, std::string_view callerTitle, int64_t operation);

// The alert of an open check that found the forum not open, `error` being the
// failure of its get_config call (nothing when the forum answered: closed, or
// no configuration). A transport failure reads as one: "Cannot connect to
// forum" with "Failed to request the server.", and nothing at all when the
// network is unreachable (the facade's network alert has told). Anything else
// gives the forum-closed alert, "Cannot connect to forum" with the text that
// blames the forum's access rules or its plugin.
std::optional<Alert> openCheckAlert(const std::optional<core::Error>& error);

}  // namespace ForumCallError
