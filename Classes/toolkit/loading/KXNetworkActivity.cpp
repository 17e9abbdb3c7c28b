#include "toolkit/loading/KXNetworkActivity.h"

#include "ui/Application.h"

namespace {

// The running network requests; main thread only, like its callers.
int gNetworkActivityCount = 0;

}  // namespace

void KXNetworkActivityBegan() {
    if (gNetworkActivityCount == 0) ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    ++gNetworkActivityCount;
}

void KXNetworkActivityEnded() {
    if (gNetworkActivityCount <= 0) return;  // an end without a begin
    if (gNetworkActivityCount == 1) ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    --gNetworkActivityCount;
}

int KXNetworkActivityCount() { return gNetworkActivityCount; }
