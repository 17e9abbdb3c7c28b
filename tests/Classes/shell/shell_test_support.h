// A fixture that starts the program's application delegate on the headless
// screen, with the settings, the credential store and the network check under
// the test's control.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "ui/TableView.h"
#include "shell/AppDelegate.h"
#include "support/TestSupport.h"

namespace ui {
class TextField;
}  // namespace ui

namespace shelltest {

// Runs the headless screen's turns until the condition holds or `seconds` of
// real time passed: between turns it waits for what the main thread is
// handed next (a worker's answer, a posted call) and moves the manual clock a
// little, so timers and transitions end.
// With the forum answered in process (a transport installed, as a
// recorded::RecordedForum does) and no worker live, the turns follow each
// other without waiting, only the manual clock moving, for at most `seconds`
// of manual time; past that, and while a worker runs, each step blocks until
// the main thread is handed something or a short slice ends (never a spin).
bool runScreenUntil(backend::HeadlessScreen& screen, const std::function<bool()>& condition, double seconds = 15);
// True while the forum is answered in process and no worker runs.
bool inProcessAndIdle();

// A window a test made a tablet's goes back to an upright phone's size for the
// next test (while the program still runs).
void backToAPhonesWindow(backend::HeadlessScreen* screen);

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the delegate (with `options`) and launches it; `online` forces
    // the network check's answer, nothing leaves it to the interface check.
    void launch(std::optional<bool> online = true, shell::AppDelegate::Options options = {});
    // Makes the network check depend on `up` alone, with no change notice:
    // the directory is a remote host, the poller stopped, no override.
    void useInterfaceCheck(const std::shared_ptr<bool>& up);
    // Runs turns (and moves the manual clock a little, so transitions end)
    // until the condition holds or `seconds` of real time passed.
    bool waitUntil(const std::function<bool()>& condition, double seconds = 15);

    testsupport::TempDir dir;
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::AppDelegate> app;
};

// The methods the fake forum on `port` received, in order (its /__log).
std::vector<std::string> fakeForumLoggedMethods(int port);
// The parameters of every call of `method` the fake forum on `port`
// received, in order, each as a JSON text (its /__log).
std::vector<std::string> fakeForumLoggedParams(int port, const std::string& method);
// Scripts the fake forum on `port` (POST /__control with a JSON body).
bool fakeForumControl(int port, const std::string& json);

// Turns the screen to each orientation in order while `shown` shows its
// loading label: after each turn it shows one label, with `text`, across the
// window's new width and about the middle of its view (checked in the
// view-tree dump and on the label).
void expectLoadingLabelFollowsTurns(backend::HeadlessScreen& screen, ui::ViewController& shown, const std::string& text,
                                    const std::vector<int>& orientations);

// Plays scripted steps (a JSON list, as in a tour) on the screen; each input
// step settles by half a second of the manual clock alone, so that a test may
// look at the screen while an answer it holds back is still out.
::testing::AssertionResult playSteps(backend::HeadlessScreen& screen, const std::string& steps);

// Turns the mouse wheel over `scroller` with the scripted step, a line (40
// points) at a time, until the rectangle `at` gives (window coordinates;
// none when what it follows is gone) lies in its shown part, `topRoom`
// points clear of its top edge.
::testing::AssertionResult wheelIntoSight(backend::HeadlessScreen& screen, const ui::View& scroller,
                                          const std::function<std::optional<ui::Rect>()>& at, double topRoom = 0);
// Swipes the shown row sideways, right to left across its middle, with the
// scripted drag step, as a finger does to bring up the row's button.
::testing::AssertionResult swipeRow(backend::HeadlessScreen& screen, ui::TableView& table, const ui::IndexPath& row);

// Scrolls the table to its end and drags a finger up past it, as a reader
// pulls the next page in.
void pullUpPastTheEnd(backend::HeadlessScreen& screen, ui::TableView& table);
// The same pull, told by its effect: true when it asked the forum for one
// more page (`asked` counts the pages asked so far; a page is asked when the
// finger lifts).
bool pullUpAsksAPage(backend::HeadlessScreen& screen, ui::TableView& table, const std::function<size_t()>& asked);
// Turns the mouse wheel over the table until it shows its top.
::testing::AssertionResult scrollToTop(backend::HeadlessScreen& screen, ui::TableView& table);
// Drags a finger down the table from near its top, well past the pull
// threshold, and lets go, as a reader pulls the list to load it again (the
// wheel first brings the list back to its top).
::testing::AssertionResult pullDownToRefresh(backend::HeadlessScreen& screen, ui::TableView& table);

// Taps the middle of a view as a finger does and lets one turn run (the
// screen does not settle: a fade the tap starts still runs). Like a finger,
// these taps wait until a running transition ended (it drops touches).
void tapView(backend::HeadlessScreen& screen, const ui::View& v);
// Taps the field and types `text` in place of what it held (End, then
// Backspace over the old text), as a user does; a failure when the field
// takes no keyboard or refuses the text.
::testing::AssertionResult typeAfresh(backend::HeadlessScreen& screen, ui::TextField& field, const std::string& text);
// Taps the front-most view showing `text`, likewise: a sheet's or an
// alert's button by its title.
::testing::AssertionResult tapText(backend::HeadlessScreen& screen, const std::string& text);
// Taps a row where it shows, as a finger does: the mouse wheel brings the row
// into sight (the table resting after), and the tap lands in the middle of its
// cell (or, for `detail`, on the detail button at its right end). A failure
// when the wheel cannot bring the row into sight or something covers it.
::testing::AssertionResult tapRow(backend::HeadlessScreen& screen, ui::TableView& table, const ui::IndexPath& path,
                                  bool detail = false);

// Registers recording makers for screen classes: each made screen is a
// titled placeholder of its class, and what it was opened with is kept.
// The registrations go when the recorder does.
class ScreenRecorder {
public:
    struct Made {
        std::string className;
        core::Value args;
        std::weak_ptr<ui::ViewController> screen;
    };
    explicit ScreenRecorder(const std::vector<std::string>& classNames);
    ~ScreenRecorder();
    const std::vector<Made>& made() const { return *made_; }
    // The arguments of the last screen made of the class (null: none).
    core::Value lastArgs(const std::string& className) const;

private:
    std::shared_ptr<std::vector<Made>> made_ = std::make_shared<std::vector<Made>>();
};

}  // namespace shelltest
