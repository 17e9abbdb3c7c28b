/*
 * Sorts the ways a forum call can fail and turns them into alerts. errorWithResponseShouldHandle
 * reduces a finished call to its decoded object or one core::Error, often made by the small
 * functions at the top; the tests beside it then tell errors apart by domain, code or text.
 * alertForError looks up the connector's fault codes in a table, while openCheckAlert picks the
 * alert for a forum that did not open. No state is kept between calls.
 */
#include "services/ForumCallError.h"

#include "core/Text.h"
#include "net/Http.h"
#include "services/NSStringZubrik.h"
#include "services/XMLRPCConnection.h"

using NSStringZubrik::ZBdisplayInEnglish;

namespace ForumCallError {

core::Error networkError() {
    return core::Error(kForumCallErrorDomain, kForumCallNoAnswer, ZBdisplayInEnglish(kZBNetworkErrorText));
}

// Has the same domain and code as networkError; only the message differs, and openCheckAlert
// relies on that difference.
core::Error defaultError() {
    return core::Error(kForumCallErrorDomain, kForumCallNoAnswer, ZBdisplayInEnglish(kZBNoAnswerText));
}

core::Error loginLostError() { return core::Error(kForumCallErrorDomain, kForumCallLoginLost); }

core::Error undecodableError() { return core::Error(kForumCallErrorDomain, kForumCallUndecodable); }

core::Error reloginFailedError() { return core::Error(kForumReloginErrorDomain, kForumCallReloginFailed); }

core::Error faultError(const core::Value& code, const core::Value& text) {
    return core::Error(kForumCallErrorDomain, code.integerValue(), text.isString() ? text.str() : text.stringValue());
}

bool isLoginLost(const core::Error& error) {
    if (error.domain != kForumCallErrorDomain) return false;
    return error.code == kForumCallLoginLost || error.code == kFaultLoginRequired || error.code == kFaultLoginOnly;
}

// Login lost belongs here because errorWithResponseShouldHandle gives that code to an answer that
// does not parse when guests are refused.
bool isUnreadableAnswer(const core::Error& error) {
    return error.is(kForumCallErrorDomain, kForumCallUndecodable) || error.is(kForumCallErrorDomain, kForumCallLoginLost);
}

bool isTransportFailure(const core::Error& error) {
    if (error.is(kForumCallErrorDomain, kForumCallNoAnswer)) return true;
    if (error.domain != net::kErrorDomain) return false;
    switch (error.code) {
        case net::kErrorTimedOut:
        case net::kErrorCannotFindHost:
        case net::kErrorCannotConnect:
        case net::kErrorConnectionLost:
        case net::kErrorNotConnected:
            return true;
        default:
            return false;
    }
}

bool isReloginFailed(const core::Error& error) { return error.is(kForumReloginErrorDomain, kForumCallReloginFailed); }

bool isNoPostsError(const core::Error& error) {
    const std::string needle = ZBdisplayInEnglish(kZBNoPostsText);
    // find("") succeeds at position 0 of any message, so without the empty check a blank needle
    // would make every error count as no posts.
    return !needle.empty() && error.message.find(needle) != std::string::npos;
}

// True only when the setting is present, not null and false; a missing config or key counts as
// guests allowed.
bool guestNotOkay(const core::Value& forumConfig) {
    return forumConfig.isDict() && forumConfig.has("plugin_guestOK") && !forumConfig["plugin_guestOK"].isNull() &&
           !forumConfig["plugin_guestOK"].boolValue();
}

core::Result<core::Value> errorWithResponseShouldHandle(const XMLRPCOutcome& outcome, bool handle,
                                                        bool guestNotOk) {
    // The order of the tests matters: the outcome must be ok before it is dereferenced, and the
    // response non-null before isParseError or isFault is asked.
    std::optional<core::Error> error;
    if (!outcome.ok()) {
        error = outcome.error().is(net::kErrorDomain, net::kErrorCannotDecode) ? undecodableError() : outcome.error();
    } else if (!*outcome) {
        error = defaultError();
    } else if ((*outcome)->isParseError()) {
        // On a forum that refuses guests, an answer that does not parse is taken as a lost login
        // rather than as bad data.
        error = guestNotOk ? loginLostError() : undecodableError();
    } else if ((*outcome)->isFault()) {
        error = faultError((*outcome)->code(), (*outcome)->fault());
    }
    if (!error) return (*outcome)->object();
    // With handle set, a no-posts message becomes an empty array, so the caller sees a successful
    // call without rows.
    if (handle && isNoPostsError(*error)) return core::Value::array();
    return *error;
}

// ---- alerts ----------------------------------------------------------------------------

std::string fillAppName(std::string_view text) { return core::text::replaceAll(text, "%@", kZBAppDisplayName); }

namespace {

// The tagOffset values are distinct multiples of 0x100, so operation numbers from 0 to 255 keep
// the tags of different rows apart: operation 3 with code 5 gives 0xF700 + 3 = 0xF703.
struct Row {
    int64_t code;
    const char* title;
    const char* message;
    int64_t tagOffset;
};

// Code 18 is handled apart (the caller's title, the fault text).
constexpr Row kRows[] = {
    {1, "Service Error", "This server has not activated %@.", 0xFB00},
    {2, "Service Error", "This server is temporarily unavailable for %@.", 0xFA00},
    {3, "Thread Error", "The page you are visiting is invalid.", 0xF900},
    {4, "Forum Error", "The forum you are visiting is not part of the %@ list.", 0xF800},
    {5, kZBForumClosedTitle, kZBForumClosedText, 0xF700},
    {6, "Topic Error", "The topic you are visiting is invalid.", 0xF600},
    {7, "User Error", "Your user name is invalid.", 0xF500},
    {8, "User Error", "Configuration error", 0xF400},
    {9, "Post Error", "This image is too large to handle", 0xF300},
    {10, "Post Error", "The image format is invalid", 0xF200},
    {11, "Thread Error", "This thread has been closed", 0xF100},
    {19, "Thread Error", "Failed to create or reply thread. System restricts creating duplicate threads/posts.",
     0xEF00},
    {21, "User Error", "Only login user can request this feature", 0xEE00},
    {22, "Post Error", "Attachment size beyond server limit", 0xED00},
    {23, "Message Error", "Mailbox is full", 0xEC00},
    {24, "Topic Error", "This topic does not allow reply", 0xEB00},
    {25, "Topic Error", "You can not create new topic in this forum", 0xEA00},
    {26, "Message Error", "Unknown recipient", 0xE900},
    {27, "Message Error", "This message does not exist", 0xE800},
    {28, "Message Error", "PM function is turned off in this forum", 0xE700},
    {29, "Message Error", "You have exceed the maximum number of recipients", 0xE600},
};

// Takes the step left free between 0xF100 and 0xEF00 in the table, so it shares its offset with no
// row.
constexpr int64_t kCallerTitleTagOffset = 0xF000;

}  // namespace

std::optional<Alert> alertForError(const core::Error& error, std::string_view callerTitle, int64_t operation) {
    // The table's codes are the connector's fault codes: an error of any other
    // domain may carry the same numbers and means something else.
    if (error.domain != kForumCallErrorDomain) return std::nullopt;
    if (error.code == kFaultCallerTitle)
        return Alert{std::string(callerTitle), error.message, operation + kCallerTitleTagOffset};
    for (const Row& row : kRows) {
        if (row.code != error.code) continue;
        return Alert{fillAppName(ZBdisplayInEnglish(row.title)), fillAppName(ZBdisplayInEnglish(row.message)),
                     operation + row.tagOffset};
    }
    return std::nullopt;
}

// There are three outcomes: no alert for networkError, the no-answer text for other transport
// failures such as a time-out, and the closed-forum text for everything else, including no error
// at all.
std::optional<Alert> openCheckAlert(const std::optional<core::Error>& error) {
    if (error && isTransportFailure(*error)) {
        if (error->code == kForumCallNoAnswer && error->message == ZBdisplayInEnglish(kZBNetworkErrorText))
            return std::nullopt;
        return Alert{ZBdisplayInEnglish(kZBForumClosedTitle), ZBdisplayInEnglish(kZBNoAnswerText), 0};
    }
    return Alert{ZBdisplayInEnglish(kZBForumClosedTitle), fillAppName(ZBdisplayInEnglish(kZBForumClosedText)), 0};
}

}  // namespace ForumCallError
