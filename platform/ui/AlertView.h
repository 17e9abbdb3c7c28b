// Alerts: a rounded panel in the middle of a dimmed window with a title, a
// message, optional text fields and buttons. Buttons are numbered in the order
// they were added (a cancel title given to the constructor is button 0) and
// every answer is reported by that index, never by a title.
//
// A tap on a button (or clickButton, or the scripted answerTopAlert) reports
// clicked(index), then willDismiss(index); the panel fades out and
// didDismiss(index) follows when it is gone. dismissWithClickedButtonIndex()
// from the program skips clicked. Return presses the default button (the
// first other button, else the cancel button), Escape the cancel button; Tab
// moves between text fields.
//
// The window keeps a shown alert alive until it is dismissed; the delegate is
// held weakly. An alert shown while another is up hides the older one until
// it is dismissed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Overlay.h"

namespace ui {

class AlertView;
class AlertTextField;
class Label;
class PanelButton;
class Window;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate();
    virtual void alertViewClickedButton(AlertView& alert, int index) {}
    virtual void alertViewWillDismiss(AlertView& alert, int index) {}
    virtual void alertViewDidDismiss(AlertView& alert, int index) {}
    virtual void willPresentAlertView(AlertView& alert) {}
    virtual void didPresentAlertView(AlertView& alert) {}
};

enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

class AlertView : public OverlayView, public ModalLayer {
public:
    using Handler = std::function<void(AlertView& alert, int index)>;
    static constexpr double kPanelWidth = 270;

    // An empty cancel title adds no cancel button.
    AlertView(std::string title = {}, std::string message = {}, std::string cancelButtonTitle = {},
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    void setMessage(std::string message);

    // ---- buttons ----
    // Answers the new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(buttons_.size()); }
    // Empty for a bad index.
    std::string buttonTitleAtIndex(int index) const;
    // -1 when there is none.
    int cancelButtonIndex() const { return cancel_; }
    void setCancelButtonIndex(int index);
    // The first button that is not the cancel button (-1 when none).
    int firstOtherButtonIndex() const;
    // The button Return presses.
    int defaultButtonIndex() const;
    // The view of a button (to tap it), null for a bad index.
    View* buttonViewAtIndex(int index) const;

    // ---- text fields ----
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // 0 (and 1 for login and password); null when there is no such field.
    AlertTextField* textFieldAtIndex(size_t index) const;

    // ---- answers ----
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    // Handlers run after the delegate's matching call.
    void setClickedHandler(Handler handler) { onClicked_ = std::move(handler); }
    void setWillDismissHandler(Handler handler) { onWillDismiss_ = std::move(handler); }
    void setDidDismissHandler(Handler handler) { onDidDismiss_ = std::move(handler); }

    // ---- showing ----
    // Shows the alert over the key window (false when there is none).
    bool show();
    // Shows it over a view's window, or over the view when it has none.
    void showInView(View& view);
    bool isVisible() const { return visible_; }
    // True from the dismissal until the panel has faded out of the window.
    bool isDismissing() const { return dismissing_; }
    // Presses a button: clicked, then the dismissal.
    void clickButton(int index);
    // Dismisses without clicked (index -1 for none).
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The button index of the dismissal, -1 before one.
    int dismissedButtonIndex() const { return dismissedIndex_; }

    View& panel() const { return *panel_; }
    Label& titleLabel() const { return *titleLabel_; }
    Label& messageLabel() const { return *messageLabel_; }

    // ---- View / Responder ----
    void layoutSubviews() override;
    // The title, message and button titles.
    std::string describe() const override;
    bool canBecomeFirstResponder() const override { return visible_; }
    bool keyDown(const KeyEvent& event) override;
    void didMoveToWindow() override;

private:
    void rebuildButtons();
    void finishDismiss();
    void focusNextField(bool backwards);

    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    int cancel_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::weak_ptr<AlertViewDelegate> delegate_;
    Handler onClicked_, onWillDismiss_, onDidDismiss_;
    bool visible_ = false;
    bool dismissing_ = false;
    int dismissedIndex_ = -1;
    // The button the arrow keys chose (-1: none; Return then presses the default one).
    int keyChoice_ = -1;
    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<AlertTextField>> fields_;
    std::vector<std::shared_ptr<PanelButton>> buttonViews_;
    std::vector<ViewPtr> separators_;
    std::weak_ptr<View> hiddenBelow_;
    FocusReturn previousResponder_;
};

// The topmost visible alert over `host` (a window, usually), one fading out
// after its answer left aside; null when none.
AlertView* topAlertView(const View& host);

// Answers the top alert or action sheet of the window as if the user had
// tapped button `index` (after typing `text` into the first text field, when
// given); one fading out after its answer is left aside. False when nothing
// is up or the index is out of range. The same as
// Window::answerTopAlert.
bool answerTopAlert(Window& window, int index, const std::optional<std::string>& text = std::nullopt);

}  // namespace ui
