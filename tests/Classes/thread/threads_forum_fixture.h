// The fixture of the thread page's screen tests: the threads forum
// (threads.json) answering in process on the manual clock, entered as the
// shell's current forum, with the thread screens registered.
#pragma once

#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/Value.h"
#include "forum_screens_support.h"
#include "services/ShellState.h"
#include "thread/ZBPageController.h"

namespace threadtest {

class ThreadsForumTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "threads.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        ShellState::setCurrentForum(forum, "Threads", 1);
        core::Value record{{"id", "1"}, {"name", "Threads"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
        threadpage::registerScreens();
    }
};

}  // namespace threadtest
