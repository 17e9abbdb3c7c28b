// The one thing the navigator needs of the toolkit's shared request queue:
// holding it while a screen moves in or out with a transition, so that loads
// started meanwhile wait until the screen is in place. Holding suspends
// KXURLRequestQueue::mainQueue(), unless a suspender was installed in its
// place (tests record with one).
//
// Main thread only.
#pragma once

#include <functional>

// An empty function removes the suspender.
void KXSetRequestQueueSuspender(std::function<void(bool suspended)> suspender);
void KXSetRequestQueueSuspended(bool suspended);
