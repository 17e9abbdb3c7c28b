/*
 * Supplies the rotation rules of the reading screens and two ready-made pieces: a picture button
 * and the alert asked on leaving. Both makers return objects whose handlers own the callback they
 * were given, so whatever that callback captures lives as long as the button or alert.
 */
#include "messages/MessageParts.h"

#include <utility>
#include <vector>

#include "content/ZBImageLoader.h"
#include "lists/ListRotation.h"
#include "services/NSStringZubrik.h"

namespace messages {

bool MessageReaderScreen::shouldAutorotateToInterfaceOrientation(int orientation) {
    return lists::rotation::shouldAutorotate(orientation);
}

unsigned MessageReaderScreen::supportedInterfaceOrientations() { return lists::rotation::kSupportedOrientations; }

AvatarButton makeAvatarButton(const ui::Rect& frame, const std::string& name, std::function<void()> tapped) {
    AvatarButton made;
    made.button = std::make_shared<ui::Button>(ui::ButtonType::Custom, frame);
    made.button->setTitle(name, ui::StateDisabled);
    made.button->setAccessibilityLabel(name);
    made.button->addAction(ui::TouchUpInside, std::move(tapped));
    made.avatar = std::make_shared<ui::ImageView>(ui::Rect(3, 3, 44, 44));
    made.avatar->setImage(ZBLoaderPictures::placeholder("avatar50x50", 44));
    made.avatar->setContentMode(gfx::ContentMode::AspectFill);
    made.avatar->setClipsToBounds(true);
    // The caller gets the picture separately as well, so a loader can fill it without searching
    // the button's subviews.
    made.button->addSubview(made.avatar);
    return made;
}

std::shared_ptr<ui::AlertView> makeLeaveOptionAlert(int tag, std::function<void(int64_t option)> chosen) {
    auto text = [](const char* t) { return NSStringZubrik::ZBdisplayInEnglish(t); };
    auto alert = std::make_shared<ui::AlertView>(
        "", text("Future messages handling:"), text("Cancel"),
        std::vector<std::string>{text("Accept Future Messages"), text("Ignore Future Messages")});
    alert->setTag(tag);
    // The answer is told by the button's title, passed through the same text function as when it
    // was made. Cancel matches neither title, leaves option at 0 and so runs nothing.
    alert->setClickedHandler([text, chosen = std::move(chosen)](ui::AlertView& a, int index) {
        const std::string title = a.buttonTitleAtIndex(index);
        int64_t option = 0;
        if (title == text("Accept Future Messages")) option = 1;
        if (title == text("Ignore Future Messages")) option = 2;
        if (option != 0) chosen(option);
    });
    return alert;
}

}  // namespace messages
