// Screens compared with stored view-tree dumps: the program's application
// delegate on the headless screen, a recorded forum answering in process (so
// the screen waits move the manual clock without real-time slices), and the
// window's whole view tree compared with a file under the family's expected/
// folder. `ZB_REBASELINE=1` rewrites the files instead (read the difference in
// `git diff` before committing it):
//   ZB_REBASELINE=1 ./build/test/tests/test_screens --gtest_filter='*StoredDump*'
//
// A stored dump holds no real time and no machine setting: the records carry
// fixed dates long past, written in English in UTC whatever the machine's
// locale and zone, so a dump changes only with the screens.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <string>

#include "core/Value.h"
#include "core/Worker.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell_test_support.h"
#include "support/TestSupport.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace dumptest {

// English texts and UTC times while it lives (the locale and zone are read
// from the environment when a date is written).
class FixedLocale {
public:
    FixedLocale() { ::tzset(); }
    ~FixedLocale() {
        lcAll_.reset();
        zone_.reset();
        ::tzset();
    }

private:
    std::unique_ptr<testsupport::ScopedEnv> lcAll_ = std::make_unique<testsupport::ScopedEnv>("LC_ALL", "C");
    std::unique_ptr<testsupport::ScopedEnv> zone_ = std::make_unique<testsupport::ScopedEnv>("TZ", "UTC");
};

// 2021-03-04 05:06:07 UTC: the time of every record of a stored dump.
constexpr double kRecordTime = 1614834367.0;

class StoredDumpTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        ASSERT_NE(app->selectedNavigation(), nullptr);
        ShellState::setCurrentForum(forum.url(), "Recorded Forum", 1);
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "").ok());
    }
    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }

    ui::NavigationController& nav() { return *app->selectedNavigation(); }
    // Makes the screen as the program does, pushes it on the selected stack
    // and waits until its calls are answered and its loading label is gone.
    std::shared_ptr<ui::ViewController> open(const std::string& className, const core::Value& args = {}) {
        auto s = shell::makeScreen(className, args);
        EXPECT_NE(s, nullptr) << className;
        return s ? show(s) : s;
    }
    // Pushes a made screen on the selected stack and waits as open() does.
    std::shared_ptr<ui::ViewController> show(const std::shared_ptr<ui::ViewController>& s) {
        nav().pushViewController(s, false);
        screen->advance(0.5);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    // Idle, no loading label on the screen, and the last transition ended.
    bool settled(ui::ViewController& s) {
        const bool idle = waitUntil([&] {
            return core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
        screen->advance(1);
        return idle;
    }
    // The window's view tree compared with tests/Classes/<path>. The pull
    // header's "Last Updated:" moment is the machine's clock, written as
    // "<now>" in the stored file.
    ::testing::AssertionResult matchesStoredDump(const std::string& path) {
        static const std::regex kNow("Last Updated: [^\"]*");
        const std::string dump = std::regex_replace(screen->window().dumpTree(), kNow, "Last Updated: <now>");
        return testsupport::matchesExpectedFile(dump, "tests/Classes/" + path);
    }

    FixedLocale locale;
    recorded::RecordedForum forum;
};

}  // namespace dumptest
