// The program launched against the demo forum answered in process, the
// settings among its top-level tabs: for tests that reach the settings the
// way a user does, from the tab bar.
#pragma once

#include <string>

#include "forum_screens_support.h"
#include "settings/SettingsScreens.h"

namespace settingstest {

class SettingsAppTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        // The top-level tabs are made at launch: the settings first.
        settings::registerScreens();
        ForumScreensTest::SetUp();
    }
};

}  // namespace settingstest
