#include "shell/SendFailure.h"

#include <string>

#include "services/NSStringZubrik.h"
#include "services/NetworkFailure.h"
#include "services/ZBDataManager.h"

namespace shell {

using NSStringZubrik::ZBdisplayInEnglish;

core::Result<core::Value> sendCall(const ForumRef& forum, std::string_view method,
                                   const std::vector<core::Value>& params) {
    // The sending screen says every lost send itself (showSendFailure).
    NetworkFailure::CallerReportsOffline reported;
    return ZBDataManager::shared().callMethodWithParas(forum, method, params);
}

std::optional<ForumCallError::Alert> lostSendAlert(const core::Error& error, std::string_view title,
                                                   int64_t operation) {
    if (!ForumCallError::isTransportFailure(error)) return std::nullopt;
    const std::string noAnswer = ZBdisplayInEnglish(kZBNoAnswerText);
    std::string message;
    if (error.domain == kForumCallErrorDomain) {
        // The facade's two texts: the network is down, or nothing came back.
        message = error.message == ZBdisplayInEnglish(kZBNetworkErrorText) ? ZBdisplayInEnglish(kZBNetworkAlertText)
                                                                           : noAnswer;
    } else {
        // The network layer's reason ("the connection was lost") as a sentence.
        const std::string reason = NetworkFailure::reasonSentence(error);
        message = reason.empty() ? noAnswer : noAnswer + "\n" + reason;
    }
    return ForumCallError::Alert{std::string(title), message, operation};
}

void showSendFailure(const ShellState::WeakScreen& screen, const core::Error& error, std::string_view title,
                     int64_t operation) {
    if (std::optional<ForumCallError::Alert> lost = lostSendAlert(error, title, operation)) {
        ZBDataManager::showOKErrorAlertWithTargetErrTitleErrContentAndTag(screen.lock(), lost->title, lost->message,
                                                                          lost->tag);
        return;
    }
    if (ForumCallError::isReloginFailed(error) || ForumCallError::alertForError(error, title, operation)) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, error, title, operation);
        return;
    }
    // An error the table has no row for (a fault of the forum's own, an
    // answer that could not be read, a refused certificate) still says why
    // the send did not go.
    ZBDataManager::showOKErrorAlertWithTargetErrTitleErrContentAndTag(
        screen.lock(), title, NetworkFailure::failureSentence(error), operation);
}

}  // namespace shell
