// The image picker: a navigation controller that lets the user choose a
// picture file from the pictures folder or the home folder, and hands it to
// its delegate.
//
// Sources. Only the photo library exists here; it is a file chooser over the
// root folders (by default the user's pictures folder — XDG_PICTURES_DIR of
// user-dirs.dirs, else ~/Pictures — and the home folder). There is no camera.
//
// Screens. With one root the first screen lists that folder; with more, a
// "Photos" screen lists the roots. A folder screen lists its sub-folders
// (a tap opens one; the back button goes up) and its pictures with a small
// thumbnail, the format, the size in pixels and the file's size. Pictures
// over the byte cap or the decoder's pixel caps, damaged ones and unreadable
// ones stay listed with the reason; tapping one shows the reason in an alert.
// Every screen has a Cancel button on the right.
//
// Work. Listing a folder, making thumbnails and decoding the chosen picture
// run on workers that hold only paths and limits; their answers come back on
// the main thread and are dropped when the screen that asked is gone.
//
// Answers. A tap on a picture decodes it (upright, the first frame of an
// animation) and calls the delegate with the original image and, when
// editing is allowed, the edited image: the centred square of the shorter
// side. Cancel calls the delegate's did-cancel, which by default dismisses
// the picker (as the picker does itself when it has no delegate).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Worker.h"
#include "graphics/Image.h"
#include "ui/NavigationController.h"
#include "ui/PictureFolder.h"
#include "ui/TableView.h"

namespace ui {

class AlertView;
class ImagePickerController;

// The platform's numbering.
enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// What a pick hands over.
struct ImagePickerInfo {
    std::string mediaType = "public.image";
    gfx::Image originalImage;
    // The centred square of the original when editing is allowed, else null.
    gfx::Image editedImage;
    // Where the edited image lies in the original, in pixels (empty without one).
    Rect cropRect;
    // The picture's file (resolved).
    std::string path;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate();
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const ImagePickerInfo& info) {}
    // Dismisses the picker, animated.
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

// One folder's screen inside the picker (or, with an empty folder, the
// list of the picker's roots).
class ImagePickerFolderController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr double kRowHeight = 56;
    static constexpr double kThumbnailSide = 44;

    ImagePickerFolderController(std::string folder, std::string title);
    ~ImagePickerFolderController() override;

    // The resolved folder (empty for the list of roots).
    const std::string& folder() const { return folder_; }
    TableView& tableView();
    const std::vector<PictureFolderEntry>& entries() const { return entries_; }
    // The thumbnail of an entry (null while it is made, or when refused).
    gfx::Image thumbnailAt(size_t index) const;
    // Whether the listing or thumbnails are still being made.
    bool isLoading() const { return listing_ || thumbnailsLeft_ > 0; }
    // Why the folder shows nothing (empty when it lists).
    const std::string& failure() const { return failure_; }
    // Opens the entry: a folder is pushed, a picture picked, a refused one
    // explained.
    void openEntry(size_t index);

    // ---- ViewController ----
    void loadView() override;

    // ---- table ----
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                   const IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

private:
    friend class ImagePickerController;
    void startListing();
    void listed(core::Result<std::vector<PictureFolderEntry>> result);
    void startThumbnails();
    void thumbnailMade(size_t index, const std::string& path, core::Result<gfx::Image> result, gfx::Size pixels);
    void fillCell(TableViewCell& cell, size_t index);
    std::string detailFor(const PictureFolderEntry& entry) const;
    void updateFooter();
    // The picker showing this screen (null once it left it).
    ImagePickerController* picker() const;

    std::string folder_;
    std::shared_ptr<TableView> table_;
    std::vector<PictureFolderEntry> entries_;
    std::vector<gfx::Image> thumbnails_;
    bool listing_ = false;
    size_t thumbnailsLeft_ = 0;
    std::string failure_;
    core::CancelToken cancel_;
    // The folder glyph and the placeholders (waiting, refused) at glyphScale_.
    std::vector<gfx::Image> glyphs_;
    double glyphScale_ = 0;
};

class ImagePickerController : public NavigationController {
public:
    ImagePickerController();
    ~ImagePickerController() override;

    // Only the photo library is available.
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
    ImagePickerControllerSourceType sourceType() const { return source_; }
    // False (nothing changes) for a source that is not available.
    bool setSourceType(ImagePickerControllerSourceType type);

    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

    std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const { return pickerDelegate_.lock(); }
    void setImagePickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
        pickerDelegate_ = std::move(delegate);
    }

    // ---- folders ----
    // The pictures folder, then the home folder.
    static std::vector<std::string> defaultRootFolders();
    // The resolved roots that exist (duplicates dropped).
    const std::vector<std::string>& rootFolders() const { return roots_; }
    // Replaces the roots; the screens start again at the first screen.
    void setRootFolders(const std::vector<std::string>& folders);
    void setRootFolder(const std::string& folder) { setRootFolders({folder}); }

    // ---- caps ----
    // The largest file opened (bytes).
    int64_t maximumFileBytes() const { return maxFileBytes_; }
    void setMaximumFileBytes(int64_t bytes) { maxFileBytes_ = bytes > 0 ? bytes : 1; }
    const gfx::DecodeLimits& decodeLimits() const { return limits_; }
    void setDecodeLimits(const gfx::DecodeLimits& limits) { limits_ = limits; }

    // ---- state ----
    // Whether a screen is listing or making thumbnails, or a pick decodes.
    bool isLoading() const;
    bool isPicking() const { return picking_; }
    // The top screen when it is a folder screen.
    ImagePickerFolderController* topFolderController() const;
    // The alert that explains the last refusal while it shows.
    AlertView* refusalAlert() const;

    // Decodes the picture at a resolved path inside the roots and answers the
    // delegate (or shows why it cannot be opened).
    void pickFile(const std::string& path);
    // What the Cancel button does.
    void cancel();

    // ---- ViewController ----
    void loadView() override;

private:
    friend class ImagePickerFolderController;
    void rebuildStack();
    void picked(const std::string& path, core::Result<gfx::Image> result);
    void showRefusal(const std::string& message);

    ImagePickerControllerSourceType source_ = ImagePickerControllerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> pickerDelegate_;
    std::vector<std::string> roots_;
    int64_t maxFileBytes_ = gfx::kMaxImageFileBytes;
    gfx::DecodeLimits limits_;
    bool picking_ = false;
    uint64_t pickId_ = 0;
    std::string pickingPath_;
    std::weak_ptr<AlertView> alert_;
};

}  // namespace ui
