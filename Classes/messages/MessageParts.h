// Pieces of the message screens that more than one of them builds the same
// way: the reader screens' base, the writer's picture button and the "Future
// messages handling" question asked when a conversation is left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace messages {

// A screen that reads messages (a message, a conversation): it turns as the
// list screens do (landscape only when it is allowed) and takes the first
// responder, so that a shake reaches it.
class MessageReaderScreen : public shell::NamedScreen {
public:
    using shell::NamedScreen::NamedScreen;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    bool canBecomeFirstResponder() const override { return true; }
};

// A picture button at `frame`: titled (for the disabled state) and read out
// as `name`, with a 44-point picture holding the placeholder avatar until an
// icon loader puts the writer's picture into `avatar`. A tap runs `tapped`.
struct AvatarButton {
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::ImageView> avatar;
};
AvatarButton makeAvatarButton(const ui::Rect& frame, const std::string& name, std::function<void()> tapped);

// The question asked before leaving a conversation, with the alert tag
// `tag`: "Accept Future Messages" answers 1, "Ignore Future Messages" 2
// (`chosen` runs with it); "Cancel" runs nothing.
std::shared_ptr<ui::AlertView> makeLeaveOptionAlert(int tag, std::function<void(int64_t option)> chosen);

}  // namespace messages
