/*
 * Turns a picked photo into an upload preview. The factory makes the picker its own delegate, so a
 * finished pick comes back to it, is scaled down and goes, with the forum address and upload flag
 * given at creation, to a preview pushed on the same picker.
 */
#include "shell/ImagePicker.h"

#include "core/Settings.h"
#include "toolkit/navigation/KXPhotoPreview.h"

namespace shell {

std::shared_ptr<ZBImagePickerController> ZBImagePickerController::initWithCanUploadFlag(bool canUpload, std::string forumURL) {
    auto picker = std::make_shared<ZBImagePickerController>();
    picker->canUpload_ = canUpload;
    picker->forumURL_ = std::move(forumURL);
    picker->setImagePickerDelegate(std::static_pointer_cast<ui::ImagePickerControllerDelegate>(picker));
    return picker;
}

gfx::Image ZBImagePickerController::shrunkForUpload(const gfx::Image& image) {
    if (image.isNull()) return image;
    // Both sides must fit, and a picture that does is never enlarged: 800x600 stays, 4000x3000
    // becomes 1024x768.
    if (image.pixelWidth() <= kPickedImageMaxSide && image.pixelHeight() <= kPickedImageMaxSide) return image;
    return image.scaledToLongerSide(kPickedImageMaxSide);
}

void ZBImagePickerController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                                const ui::ImagePickerInfo& info) {
    // The picture as shot, not an edited square.
    auto preview = std::make_shared<KXPhotoPreviewController>(shrunkForUpload(info.originalImage));
    // Set before the push, so the preview has both values when it is shown.
    preview->setForumURL(forumURL_);
    preview->setCanUpload(canUpload_);
    if (core::Settings::shared().boolForKey("IsOniPad")) preview->setContentSizeForViewInPopover(ui::Size(320, 480));
    picker.pushViewController(preview, true);
}

void ZBImagePickerController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

}  // namespace shell
