/*
 * Turns a failed send into an alert: a transport failure gets a text built here that says no
 * answer came, and any other error goes to the data manager's general handler.
 */
#include "compose/SendFailure.h"

#include <cctype>
#include <string>

#include "services/NSStringZubrik.h"
#include "services/ZBDataManager.h"

namespace compose {

using NSStringZubrik::ZBdisplayInEnglish;

std::optional<ForumCallError::Alert> lostSendAlert(const core::Error& error, std::string_view title,
                                                   int64_t operation) {
    // An empty result tells showSendFailure that the error is not a transport failure and still
    // needs the general handler.
    if (!ForumCallError::isTransportFailure(error)) return std::nullopt;
    const std::string noAnswer = ZBdisplayInEnglish(kZBNoAnswerText);
    std::string message;
    if (error.domain == kForumCallErrorDomain) {
        // The facade's two texts: the network is down, or nothing came back.
        message = error.message == ZBdisplayInEnglish(kZBNetworkErrorText) ? ZBdisplayInEnglish(kZBNetworkAlertText)
                                                                           : noAnswer;
    } else {
        // The network layer's reason ("the connection was lost") as a sentence.
        std::string reason = error.message;
        // The check keeps reason[0] and back() off an empty string. "the connection was lost"
        // becomes "The connection was lost." and a full stop already there is not doubled.
        if (!reason.empty()) {
            reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
            if (reason.back() != '.') reason += '.';
        }
        message = reason.empty() ? noAnswer : noAnswer + "\n" + reason;
    }
    return ForumCallError::Alert{std::string(title), message, operation};
}

void showSendFailure(const ShellState::WeakScreen& screen, const core::Error& error, std::string_view title,
                     int64_t operation) {
    // The two roads exclude each other: returning after the first alert keeps the general handler
    // from reporting the same error twice.
    if (std::optional<ForumCallError::Alert> lost = lostSendAlert(error, title, operation)) {
        ZBDataManager::showOKErrorAlertWithTargetErrTitleErrContentAndTag(screen.lock(), lost->title, lost->message,
                                                                          lost->tag);
        return;
    }
    ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, error, title, operation);
}

}  // namespace compose
