// The forum screens against the fake forum: the program's application
// delegate on the headless screen, the forum screens registered, the fake
// forum started with a data file, and helpers to wait, script the forum and
// log in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "recorded_data_forum.h"
#include "shell_test_support.h"
#include "support/FakeServer.h"

class KXTabBar;
namespace forums {
class ZBTopicsController;
}
namespace moderation {
class ZBMoveController;
}
namespace shell {
class ScriptPlayer;
}
namespace ui {
class ActionSheet;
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
    // The alert up in front, one fading out after its answer left aside.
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
    // The list's sheet, opened by a tap on the button on the bar's right
    // (null when none opened).
    ui::ActionSheet* openForumSheet(forums::ZBTopicsController& s);
    // Opens the list's sheet and taps its entry titled `title`.
    ::testing::AssertionResult chooseOnForumSheet(forums::ZBTopicsController& s, const std::string& title);
};

// The texts of a topic row as a view-tree dump shows them: title, preview,
// author, time and reply count, in the order the row holds its labels.
struct TopicRowTexts {
    std::string title, preview, author, time, count;
};
// The view tree a tour's snapshot wrote (its NN-<snap>.txt); "" when none.
std::string snapshotText(const shell::ScriptPlayer& player, const std::string& snap);

// Answers the front-most alert or action sheet with its button `index`,
// tapped by its title; `text` is what the reader typed in the alert's field
// first.
::testing::AssertionResult answerFrontOverlay(backend::HeadlessScreen& screen, int index,
                                              const std::optional<std::string>& text = std::nullopt);
// Taps the bar's tab `index` as a finger does (a strip's tab is scrolled
// into view first); a failure when the bar has no such tab on screen.
::testing::AssertionResult tapTab(backend::HeadlessScreen& screen, KXTabBar& bar, int index);
// Taps the button on the right of the screen's navigation bar, as a finger
// does; a failure when the bar shows none.
::testing::AssertionResult tapRightBarButton(backend::HeadlessScreen& screen, ui::ViewController& shown);
// The titles of a sheet's buttons, in order.
std::vector<std::string> sheetEntries(const ui::ActionSheet& sheet);
// The index of the sheet's button titled `title` (-1: none).
int sheetEntryIndex(const ui::ActionSheet& sheet, const std::string& title);
// Taps the alert's or the sheet's button `index` where it shows, by its
// title, as a finger does (shelltest::tapText: the front-most view showing
// it), and lets one turn run; a failure when no alert or sheet is given.
::testing::AssertionResult tapButton(backend::HeadlessScreen& screen, const ui::AlertView* alert, int index);
::testing::AssertionResult tapButton(backend::HeadlessScreen& screen, const ui::ActionSheet* sheet, int index);
// Taps the sheet's button titled `title`; a failure naming the sheet's
// buttons when it has none.
::testing::AssertionResult tapButton(backend::HeadlessScreen& screen, const ui::ActionSheet* sheet,
                                     const std::string& title);

// The topic rows of a dump (cells of the topic lists), in dump order.
std::vector<TopicRowTexts> topicRowsOfDump(const std::string& dump);
// The forum picker `presenter` presented (the top of its navigation), once
// it has its forums and loads no more; null before then.
moderation::ZBMoveController* loadedMovePicker(const ui::ViewController& presenter);
// The part of a table's dump that is the first row showing `title` (from its
// cell's line to the next cell's); "" when no row shows it.
std::string rowOfDump(const std::string& dump, const std::string& title);

}  // namespace forumtest
