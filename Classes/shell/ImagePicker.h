// ZBImagePickerController: the picture picker of the composers. The picked
// picture is shrunk so that neither side exceeds 1024 pixels and handed to
// the photo preview (pushed on the picker's own stack), where the user
// chooses how to upload it.
#pragma once

#include <memory>
#include <string>

#include "graphics/Image.h"
#include "ui/ImagePickerController.h"

namespace shell {

inline constexpr int kPickedImageMaxSide = 1024;

class ZBImagePickerController : public ui::ImagePickerController, public ui::ImagePickerControllerDelegate {
public:
    // The picker, its own delegate; `canUpload`: the picture may go to the
    // forum at `forumURL` (the forum of the screen that opens the picker) as
    // an attachment.
    static std::shared_ptr<ZBImagePickerController> initWithCanUploadFlag(bool canUpload, std::string forumURL);

    bool canUpload() const { return canUpload_; }

    // The picture as it goes to the preview: longer side at most 1024 pixels.
    static gfx::Image shrunkForUpload(const gfx::Image& image);

    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

private:
    bool canUpload_ = false;
    std::string forumURL_;
};

}  // namespace shell
