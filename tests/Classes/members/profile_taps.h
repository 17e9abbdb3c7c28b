// A reader's tap on one of a profile's tabs (General, Topics, Posts).
#pragma once

#include <gtest/gtest.h>

#include "members/ZBUserInfoController.h"
#include "shell_test_support.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/Window.h"

namespace memberstest {

// Taps the tab where it shows on the profile's tab strip.
inline ::testing::AssertionResult tapProfileTab(backend::HeadlessScreen& screen, members::ZBUserInfoController& s,
                                                members::ProfileTab tab) {
    KXTabBar* bar = s.tabBar(s.shownKey());
    const size_t at = size_t(tab);
    if (!bar || at >= bar->tabViews().size() || !bar->tabViews()[at]->window())
        return ::testing::AssertionFailure() << "no tab " << at << " shows\n" << screen.window().dumpTree();
    shelltest::tapView(screen, *bar->tabViews()[at]);
    return ::testing::AssertionSuccess();
}

}  // namespace memberstest
