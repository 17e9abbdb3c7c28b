// The network activity count behind the status strip's spinner, shared by
// every loader of the toolkit.
//
// Nested requests share one spinner: it shows on the step from 0 to 1 and
// hides on the step from 1 to 0. The count never goes below zero: an end
// without a matching begin is ignored. Main thread only, like its callers.
#pragma once

void KXNetworkActivityBegan();
void KXNetworkActivityEnded();
// The running count (0 or more).
int KXNetworkActivityCount();
