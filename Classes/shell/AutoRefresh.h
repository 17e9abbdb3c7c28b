// What the shell asks of the screen the user sees when the program comes back
// to the foreground (the auto refresh, the "where am I" hint) and when new
// private messages arrive, and the time the resume logic measures with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class AlertView;
class ViewController;
class TabBarController;
class NavigationController;
}  // namespace ui

namespace shell {

class AppDelegate;

// A screen that reloads itself when the program returns after the chosen
// auto-refresh interval. Both are called on the main thread, resetLoadedFlags
// first.
class RefreshableScreen {
public:
    virtual ~RefreshableScreen();
    virtual void resetLoadedFlags() {}
    virtual void refreshContent() {}
};

// A screen that shows the shell's short notices in its navigation prompt.
// Main thread.
class PromptingScreen {
public:
    virtual ~PromptingScreen();
    // The account and forum names for a few seconds.
    virtual void showWhereAmIPrompt() {}
    // The new-message announcement: the text, then the prompt.
    virtual void setPMNotification(const std::string& text) { (void)text; }
    virtual void showPMPrompt() {}
};

// A PromptingScreen that is a ui::ViewController with the shell's title view
// (UIViewControllerZubrik::SetTitleViewWidth): the notices go to that title
// view's prompt and message labels. Main thread.
class TitlePromptingScreen : public PromptingScreen {
public:
    void showWhereAmIPrompt() override;
    void setPMNotification(const std::string& text) override;
    void showPMPrompt() override;
};

// Seconds since 1970 as the shell's resume logic counts them: the wall clock,
// or, while the main queue runs on a manual clock (the headless screen), a
// wall time that moves with that clock. Any thread.
double resumeClockNow();

// The refresh and lock interval choices: 1 → 900 seconds, 2 → 1800,
// 3 → 3600, anything else → 0.
double intervalForChoice(int64_t choice);

// The forum's tab set when it is the top screen of the selected top-level tab.
ui::TabBarController* forumTabSetOf(ui::NavigationController* selectedTopLevel);
// The screen the user sees: the top screen of the selected top-level tab, or,
// inside the forum's tab set, the top screen of its selected tab (of the More
// list's navigation for a tab listed there). Main thread.
ui::ViewController* visibleScreenOf(ui::NavigationController* selectedTopLevel);
// The screen a tab set shows: the top screen of its selected tab, or of the
// More list's navigation for a tab listed there. Main thread.
ui::ViewController* selectedScreenOf(ui::TabBarController& tabs);

// Runs a member of the delegate on a worker of its own (counted in
// AppDelegate::pendingResumeWorkers). The worker holds the delegate only while
// the member runs and releases it on the main thread; a delegate gone before
// the worker starts is not called.
void detachDelegateWork(const std::weak_ptr<AppDelegate>& delegate, void (AppDelegate::*member)(), const char* name);

// The answer to the update offer: "Update" opens the application's page (a
// setting; nothing is built in).
void answerUpdateOffer(ui::AlertView& alert, int index);

}  // namespace shell
