// The forum screens against the fake forum: the program's application
// delegate on the headless screen, the forum screens registered, the fake
// forum started with a data file, and helpers to wait, script the forum and
// log in.
#pragma once

#include <functional>
#include <string>

#include "core/Value.h"
#include "shell_test_support.h"
#include "support/FakeServer.h"

namespace ui {
class AlertView;
class NavigationController;
class ViewController;
}  // namespace ui

namespace forumtest {

class ForumScreensTest : public shelltest::AppFixture {
protected:
    // The data file under tests/fakes/forum_data.
    virtual std::string dataFile() const { return "forum_tree.json"; }
    void SetUp() override;
    void TearDown() override;

    // Sends a control command (a JSON text) to the fake forum.
    bool control(const std::string& json);
    // The connector methods called so far.
    std::vector<std::string> loggedMethods();
    // Stores the account and logs in at the forum (on a worker).
    void loginAs(const std::string& user, const std::string& password);
    ui::NavigationController* nav();
    // Pushes the screen on the selected navigation stack and lets it appear.
    void show(const std::shared_ptr<ui::ViewController>& screen);
    ui::AlertView* topAlert();

    testsupport::FakeServer fake;
    std::string forum;
};

}  // namespace forumtest
