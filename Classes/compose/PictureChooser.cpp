/*
 * Opens the photo library for a composer and reports back when a picture has been handed over. On
 * a phone the picker is simply presented; on a tablet it goes into a popover, with a Relay as
 * delegate of both picker and popover. The Relay reaches the popover and the options table through
 * weak pointers, so it keeps neither alive. One notification observer, made at the first tablet
 * open, serves the later ones through the same Relay.
 */
#include "compose/PictureChooser.h"

#include "core/Settings.h"
#include "shell/ImagePicker.h"
#include "toolkit/navigation/KXPhotoPreview.h"

namespace compose {

// Stands between the chooser and the popover: the chooser's picks go on to
// the chooser's own handling (the preview), its Cancel closes the popover,
// and the popover's dismissal by the user goes to the composer.
struct PictureChooser::Relay : ui::ImagePickerControllerDelegate, ui::PopoverControllerDelegate {
    std::weak_ptr<ui::PopoverController> popover;
    std::function<void()> chosen;
    std::weak_ptr<ui::TableView> optionsTable;

    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerInfo& info) override {
        // The relay sits in the picker's delegate slot, so a pick has to be passed back to the
        // picker's own handler for the preview to follow. A picker of another class is ignored.
        if (auto* own = dynamic_cast<shell::ZBImagePickerController*>(&picker))
            own->imagePickerControllerDidFinishPickingMediaWithInfo(picker, info);
    }
    void imagePickerControllerDidCancel(ui::ImagePickerController&) override {
        if (auto p = popover.lock()) p->dismiss(true);
    }
    void popoverDidDismiss(ui::PopoverController&) override {
        auto table = optionsTable.lock();
        if (!table) return;
        if (auto row = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*row, true);
    }
};

namespace {

// The 1 x 1 point the popover points at: the button's horizontal middle, on
// its top edge.
ui::Rect anchorOf(ui::View& button) { return ui::Rect(button.bounds().midX(), 0, 1, 1); }

}  // namespace

PictureChooser::~PictureChooser() {
    // Closed without animation, as the owner is going away and nothing should outlast it on
    // screen.
    if (popover_ && popover_->isPopoverVisible()) popover_->dismiss(false);
}

void PictureChooser::openAlbum(ui::ViewController& owner, const std::string& forumURL, bool canUpload, ui::View& button,
                               std::function<void()> chosen, std::weak_ptr<ui::TableView> optionsTable) {
    auto picker = shell::ZBImagePickerController::initWithCanUploadFlag(canUpload, forumURL);
    picker->setSourceType(ui::ImagePickerControllerSourceType::PhotoLibrary);
    if (!core::Settings::shared().boolForKey(kKXIsOniPadKey)) {
        owner.presentViewController(picker, true);
        return;
    }
    // A second tap while the popover shows changes nothing; the running chooser keeps its callback
    // and its table.
    if (isShowingPopover()) return;
    // Created once and then reused: the observer below holds a weak pointer to this very object,
    // so replacing it on a later open would leave the notice unanswered. Each open only refills
    // its fields.
    if (!relay_) relay_ = std::make_shared<Relay>();
    relay_->chosen = std::move(chosen);
    relay_->optionsTable = std::move(optionsTable);
    picker->setImagePickerDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(relay_));
    picker->setContentSizeForViewInPopover(ui::Size(320, 480));
    popover_ = std::make_shared<ui::PopoverController>(picker);
    popover_->setDelegate(std::weak_ptr<ui::PopoverControllerDelegate>(relay_));
    // Set anew on each open, so that Cancel and the notice act on the current popover and not on
    // an earlier one.
    relay_->popover = popover_;
    if (!chosen_.isActive()) {
        // Only the chooser showing now answers: the notice names no sender.
        std::weak_ptr<Relay> weak = relay_;
        chosen_ = core::NotificationCenter::shared().addObserver(
            kKXImageChosenNotification, nullptr, [weak](const core::Notification&) {
                auto relay = weak.lock();
                if (!relay) return;
                auto p = relay->popover.lock();
                // A notice that arrives while no popover is up belongs to some other chooser and
                // is dropped.
                if (!p || !p->isPopoverVisible()) return;
                p->dismiss(true);
                if (relay->chosen) relay->chosen();
            });
    }
    popover_->presentFromRect(anchorOf(button), button, ui::ArrowAny, true);
}

void PictureChooser::follow(ui::View& button) {
    // Presenting the same popover again with a fresh anchor moves its arrow, for instance after
    // the layout has changed.
    if (isShowingPopover()) popover_->presentFromRect(anchorOf(button), button, ui::ArrowAny, true);
}

void PictureChooser::close(bool animated) {
    if (isShowingPopover()) popover_->dismiss(animated);
}

bool PictureChooser::isShowingPopover() const { return popover_ && popover_->isPopoverVisible(); }

}  // namespace compose
