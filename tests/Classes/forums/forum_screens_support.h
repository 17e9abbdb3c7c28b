// The forum screens against the fake forum: the program's application
// delegate on the headless screen, the forum screens registered, the fake
// forum started with a data file, and helpers to wait, script the forum and
// log in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "recorded_data_forum.h"
#include "shell_test_support.h"
#include "support/FakeServer.h"

namespace forums {
class ZBTopicsController;
}
namespace shell {
class ScriptPlayer;
}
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
    // True: the forum answers in process from the data file (`recorded`),
    // on the manual clock, and no fake forum is started.
    virtual bool inProcess() const { return false; }
    void SetUp() override;
    void TearDown() override;

    // Sends a control command (a JSON text) to the fake forum; in process,
    // the commands DataForum::control takes.
    bool control(const std::string& json);
    // The connector methods called so far (of either forum).
    std::vector<std::string> loggedMethods();
    // The parameters of every call of the method so far, each as a JSON text
    // (of either forum, in the form of the fake's log).
    std::vector<std::string> loggedParams(const std::string& method);
    // Stores the account and logs in at the forum (on a worker).
    void loginAs(const std::string& user, const std::string& password);
    ui::NavigationController* nav();
    // Pushes the screen on the selected navigation stack and lets it appear.
    void show(const std::shared_ptr<ui::ViewController>& screen);
    ui::AlertView* topAlert();
    // Plays script steps (a JSON list, as in a tour file) as the user would;
    // a failed step is reported with the window's view tree.
    ::testing::AssertionResult play(shell::ScriptPlayer& player, const std::string& steps);
    // Enters the forum as a guest, as the forum entry does, and logs in as
    // "demo" from the guest screen's Login button, as a user does; returns
    // once the login form is gone.
    ::testing::AssertionResult logInFromGuestScreen(shell::ScriptPlayer& player);

    testsupport::FakeServer fake;
    std::unique_ptr<recordedtest::DataForum> recorded;  // in process only
    std::string forum;
};

// The topic list screens against the fake forum's paging forums
// (topic_lists.json: forums of 0, 1, 19, 20, 21 and 5 000 topics), entered
// as a guest as the forum entry does, so the cache records belong to the
// forum's guest from the first call on.
class TopicListsTest : public ForumScreensTest {
protected:
    std::string dataFile() const override { return "topic_lists.json"; }
    void SetUp() override;
    // The topic list of a forum of the data file, shown (not waited for).
    std::shared_ptr<forums::ZBTopicsController> showTopicList(int forumID, const std::string& name = "Forum");
    // Waits until the list of the shown tab is loaded and its loading label gone.
    bool topicListSettled(forums::ZBTopicsController& s);
    // Shows the topic list and waits until it settled.
    std::shared_ptr<forums::ZBTopicsController> openTopicList(int forumID, const std::string& name = "Forum");
};

// The texts of a topic row as a view-tree dump shows them: title, preview,
// author, time and reply count, in the order the row holds its labels.
struct TopicRowTexts {
    std::string title, preview, author, time, count;
};
// The view tree a tour's snapshot wrote (its NN-<snap>.txt); "" when none.
std::string snapshotText(const shell::ScriptPlayer& player, const std::string& snap);

// The topic rows of a dump (cells of the topic lists), in dump order.
std::vector<TopicRowTexts> topicRowsOfDump(const std::string& dump);

}  // namespace forumtest
