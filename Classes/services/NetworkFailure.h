// How a forum call that got no answer is told to the user.
//
// Off the network the facade shows its network alert, once per offline
// stretch (ZBDataManager::netErrorAlert). A caller that reports every
// failure of its own (a composer says each lost send under its title) makes
// the call inside a CallerReportsOffline scope: calls made on that thread
// while the scope lives show no network alert and leave the alert's flag as
// it is, so the next call of another screen still shows the alert.
//
//   [forum, call] {
//       NetworkFailure::CallerReportsOffline reported;
//       return ZBDataManager::shared().callMethodWithParas(forum, call.method, call.params);
//   }
#pragma once

#include <string>

#include "core/Error.h"

namespace NetworkFailure {

// While alive, the facade's calls on this thread leave the offline notice to
// the caller. Scopes nest; each belongs to the thread that made it.
class CallerReportsOffline {
public:
    CallerReportsOffline();
    ~CallerReportsOffline();
    CallerReportsOffline(const CallerReportsOffline&) = delete;
    CallerReportsOffline& operator=(const CallerReportsOffline&) = delete;
};

// True while a CallerReportsOffline scope lives on this thread.
bool callerReportsOffline();

// The network layer's description of a failed exchange ("the connection was
// lost") written as a sentence ("The connection was lost.", translated); an
// empty text when the error gives none.
std::string reasonSentence(const core::Error& error);

// Why a forum call failed, as a sentence for an alert whose table has no row
// for the error: a fault's own text, that the answer could not be read (an
// error page, a body that is no answer), or the network layer's reason; "Failed
// to request the server." when nothing says more. Translated.
std::string failureSentence(const core::Error& error);

}  // namespace NetworkFailure
