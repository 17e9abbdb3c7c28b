// The composers' picture chooser (the file chooser and its photo preview).
// On a phone it is presented modally over the composer. On a tablet it shows
// in a popover pointing at the top middle of the tapped button; the
// preview's hand-over notice ("imageChoosenNotification") closes it and tells
// the composer, and the chooser's Cancel closes it too.
//
// The composer owns one: when it goes, a popover still showing is closed at
// once (composers are released on the main thread).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Notifications.h"
#include "ui/ImagePickerController.h"
#include "ui/Popover.h"
#include "ui/TableView.h"

namespace compose {

class PictureChooser {
public:
    PictureChooser() = default;
    ~PictureChooser();
    PictureChooser(const PictureChooser&) = delete;
    PictureChooser& operator=(const PictureChooser&) = delete;

    // Shows the chooser of the photo library for `owner`, a screen of the
    // forum at `forumURL` (`canUpload`: the preview may offer the forum's
    // attachments): full screen on a phone, in
    // a popover from `button` on a tablet. `chosen` runs once the preview has
    // handed a picture over and the popover has closed; a tap outside the
    // popover closes it and deselects the selected row of `optionsTable`.
    void openAlbum(ui::ViewController& owner, const std::string& forumURL, bool canUpload, ui::View& button,
                   std::function<void()> chosen, std::weak_ptr<ui::TableView> optionsTable);
    // While the popover shows: points it at the button's new place.
    void follow(ui::View& button);
    // Closes the popover (the phone's chooser closes itself).
    void close(bool animated);
    bool isShowingPopover() const;
    // The tablet's popover (null on a phone or before the first open).
    const std::shared_ptr<ui::PopoverController>& popover() const { return popover_; }

    struct Relay;

private:
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<ui::PopoverController> popover_;
    core::Observation chosen_;
};

}  // namespace compose
