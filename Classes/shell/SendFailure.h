// What a screen shows when a send (a composer's post, the profile's new
// picture) fails with an error value.
//
// The forum's faults the facade's alert table knows and a failed re-login go
// through it (ZBDataManager::handleErrorAlertErrErrTitleOperation); every
// other error (a fault of the forum's own, an answer that could not be read,
// such as an error page) says why under the screen's title, the fault's
// text or NetworkFailure::failureSentence. The table shows nothing either
// for a send that never got an answer. Such a send is
// lost on the way (no network, a time-out, a dropped connection) and the user
// must hear of it every time: it gets an alert under the screen's title.
// The send is made with sendCall, which leaves the notice of an unreachable
// network to that alert, so the user sees one alert per failed send (the
// facade's own network alert, once per offline stretch, stays for the other
// calls).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "services/ForumCallError.h"
#include "services/ForumRef.h"
#include "services/ShellState.h"

namespace shell {

// The send's call to the forum (blocks: for a worker), the facade showing no
// network alert for it; a failure goes to showSendFailure.
core::Result<core::Value> sendCall(const ForumRef& forum, std::string_view method,
                                   const std::vector<core::Value>& params);

// The alert of a send that got no answer from the forum's host (under
// `title`, tagged `operation`); nothing for every other error.
std::optional<ForumCallError::Alert> lostSendAlert(const core::Error& error, std::string_view title,
                                                   int64_t operation);

// Shows what the failed send's error calls for (main thread): lostSendAlert,
// else the facade's alert table, else the error's sentence under `title`.
void showSendFailure(const ShellState::WeakScreen& screen, const core::Error& error, std::string_view title,
                     int64_t operation);

}  // namespace shell
