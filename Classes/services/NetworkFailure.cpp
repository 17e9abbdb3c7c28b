/*
 * Turns a failed forum call into one sentence for the user, choosing by error domain between a
 * fault's own text and the network layer's reason. Separately, a per-thread counter records
 * whether the caller reports offline failures itself.
 */
#include "services/NetworkFailure.h"

#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"

namespace NetworkFailure {

namespace {
// A counter, not a flag: with two nested scopes, ending the inner one leaves 1, so the outer still
// holds.
thread_local int callerScopes = 0;
}  // namespace

CallerReportsOffline::CallerReportsOffline() { ++callerScopes; }

CallerReportsOffline::~CallerReportsOffline() { --callerScopes; }

bool callerReportsOffline() { return callerScopes > 0; }

std::string reasonSentence(const core::Error& error) {
    std::string text = error.message;
    if (text.empty()) return text;
    if (text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return NSStringZubrik::ZBdisplayInEnglish(text);
}

std::string failureSentence(const core::Error& error) {
    using NSStringZubrik::ZBdisplayInEnglish;
    if (error.domain == kForumCallErrorDomain) {
        if (ForumCallError::isUnreadableAnswer(error)) return ZBdisplayInEnglish("The forum's answer could not be read.");
        // A fault's own text goes out unchanged, without translation or an added full stop.
        if (!error.message.empty()) return error.message;
        return ZBdisplayInEnglish(kZBNoAnswerText);
    }
    const std::string reason = reasonSentence(error);
    return reason.empty() ? ZBdisplayInEnglish(kZBNoAnswerText) : reason;
}

}  // namespace NetworkFailure
