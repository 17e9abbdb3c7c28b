// Pieces of the message screens that more than one of them builds the same
// way: the writer's picture button and the "Future messages handling"
// question asked when a conversation is left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace messages {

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
