// The title view every forum screen shows: a tappable title whose tap shows,
// for three seconds, "<account> @ <forum>" in the prompt area above it, and
// whose double tap leaves the forum ("flash quit forum"); plus the prompt and
// message lines above the title.
#pragma once

#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "ui/Button.h"

namespace ui {
class Label;
class ViewController;
}  // namespace ui

namespace UIViewControllerZubrik {

inline constexpr int kPromptLabelTag = 65535;
inline constexpr int kMessageLabelTag = 65534;
inline constexpr double kPromptSeconds = 3;
inline constexpr const char* kOneTimeAlertQuitForumKey = "VTRL_oneTimeAlertQuitForum";

// The font size, frame and line count the title gets.
struct TitleFit {
    double fontSize = 20;
    double width = 0;
    double height = 40;
    int lines = 1;
};
// For a title text and the available width: tablets 20 points (50 high);
// phones the first of 20, 18, 16, 14 whose wrapped height fits its limit,
// else two lines at 14 (12 in landscape).
TitleFit fitTitle(const std::string& title, double width, bool tablet, bool landscape);

// The title view: a clear button holding the title label, the prompt label
// (tag 65535) and the hidden message label (tag 65534). It is as wide as its
// text needs (so the bar can centre the text), and lays the title out across
// the width the bar leaves it, the prompt line centred above.
class TitleView : public ui::Button {
public:
    TitleView();
    ~TitleView() override;
    void layoutSubviews() override;
    ui::Label& titleLabel() const { return *title_; }
    ui::Label& promptLabel() const { return *prompt_; }
    ui::Label& messageLabel() const { return *message_; }
    // The timer that hides the prompt again (owned here, so it dies with the view).
    core::ScopedTimer hideTimer;

private:
    friend void SetTitleViewWidth(ui::ViewController& screen, const std::string& title, double width);
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> prompt_;
    std::shared_ptr<ui::Label> message_;
    double promptWidth_ = 0;
};

// Builds the title view of the screen's navigation item.
void SetTitleViewWidth(ui::ViewController& screen, const std::string& title, double width);
// The screen's title view (null when it has none of this kind).
TitleView* titleViewOf(ui::ViewController& screen);
void setPrompt(ui::ViewController& screen, const std::string& text);
void setPMNotification(ui::ViewController& screen, const std::string& text);
// These act only while the user is logged in to the current forum.
void showWhereAmIPrompt(ui::ViewController& screen);
void hideWhereAmIPrompt(ui::ViewController& screen);
void showWhereAmIPromptAction(ui::ViewController& screen);
void showPMPrompt(ui::ViewController& screen);
void hidePMPrompt(ui::ViewController& screen);
// The title's double tap: a tip the first time, then "flash quit forum".
void FlashQuitForum(ui::ViewController& screen);

}  // namespace UIViewControllerZubrik
