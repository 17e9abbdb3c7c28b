/*
 * Lets the user browse picture folders in a navigation stack and hands one decoded picture to a
 * delegate. Each folder's screen lists its entries on a worker, then decodes thumbnails on a
 * second one; a tap pushes a subfolder's screen or asks the picker to load the file. Workers get
 * copies of what they need and post results to the main queue, where weak pointers drop those
 * whose controller has gone. Screens find the picker through their parent, so they must be in its
 * stack before their view loads.
 */
#include "ui/ImagePickerController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Files.h"
#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "graphics/Resources.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/Opener.h"

namespace ui {

namespace {

// Used both to ask for a reusable cell and to make one; if the two differed, no cell would ever be
// reused.
constexpr const char* kPickerCellId = "picture";

// A folder drawn in blue-grey, the side of a thumbnail.
gfx::Image pickerFolderGlyph(double scale) {
    // The shapes below have fixed coordinates while the bitmap follows kThumbnailSide, so a change
    // of that constant means reworking them. `scale` affects only the pixel density.
    const double side = ImagePickerFolderController::kThumbnailSide;
    gfx::Context ctx = gfx::Context::bitmap(Size(side, side), scale);
    ctx.setFillColor(Color(0.47, 0.62, 0.82));
    ctx.beginPath();
    ctx.addRoundedRect(Rect(6, 10, 14, 8), 2);
    ctx.fillPath();
    ctx.setFillColor(Color(0.56, 0.71, 0.9));
    ctx.beginPath();
    ctx.addRoundedRect(Rect(6, 14, 32, 22), 3);
    ctx.fillPath();
    return ctx.makeImage();
}

// The square shown until a thumbnail comes, or instead of a refused one.
gfx::Image pickerPlaceholder(double scale, bool refused) {
    const double side = ImagePickerFolderController::kThumbnailSide;
    gfx::Context ctx = gfx::Context::bitmap(Size(side, side), scale);
    ctx.setFillColor(refused ? Color(0.93, 0.82, 0.82) : Color::grey(0.9));
    ctx.beginPath();
    ctx.addRoundedRect(Rect(1, 1, side - 2, side - 2), 4);
    ctx.fillPath();
    if (refused) {
        ctx.setFillColor(Color(0.75, 0.3, 0.3));
        ctx.fillRect(Rect(side / 2 - 2, 11, 4, 15));
        ctx.fillRect(Rect(side / 2 - 2, 29, 4, 4));
    }
    return ctx.makeImage();
}

// The thumbnail of a decoded picture: its centred square, `pixels` wide.
gfx::Image pickerThumbnail(const gfx::Image& image, int pixels, double scale) {
    // Cutting the square first keeps the picture's proportions when both sides are then scaled to
    // the same length.
    return image.centreSquare().scaledTo(pixels, pixels).withScale(scale);
}

std::string pickerRootTitle(const std::string& root) {
    // Roots are stored resolved, so the home folder is resolved too before the comparison;
    // otherwise a link in its path would hide the match.
    if (root == PictureFolder::resolveFolder(core::Paths::home())) return "Home";
    auto slash = root.rfind('/');
    // "/data/Pictures" gives "Pictures". For "/" nothing follows the slash, and the slash itself
    // becomes the title.
    std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
    return last.empty() ? "/" : PictureFolder::displayName(last);
}

}  // namespace

ImagePickerControllerDelegate::~ImagePickerControllerDelegate() = default;

// The default closes the picker. A delegate that overrides this has to dismiss it itself, since
// cancel() leaves that to the delegate.
void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// ---------------------------------------------------------------- a folder's screen

ImagePickerFolderController::ImagePickerFolderController(std::string folder, std::string title)
    : folder_(std::move(folder)) {
    setTitle(std::move(title));
    setContentSizeForViewInPopover(Size(320, 480));
}

// The workers hold copies of this token and look at it between steps, so they stop early instead
// of decoding the rest of the folder for nobody.
ImagePickerFolderController::~ImagePickerFolderController() { cancel_.cancel(); }

TableView& ImagePickerFolderController::tableView() {
    // Asking for the view runs loadView if it has not run yet, and that is what creates table_.
    view();
    return *table_;
}

ImagePickerController* ImagePickerFolderController::picker() const {
    // Null while the screen is not inside a picker; callers check for that.
    return dynamic_cast<ImagePickerController*>(parentViewController());
}

gfx::Image ImagePickerFolderController::thumbnailAt(size_t index) const {
    return index < thumbnails_.size() ? thumbnails_[index] : gfx::Image();
}

void ImagePickerFolderController::loadView() {
    table_ = std::make_shared<TableView>(Rect(0, 0, 320, 416), TableViewStyle::Plain);
    table_->setAutoresizingMask(FlexibleSize);
    auto self = std::static_pointer_cast<ImagePickerFolderController>(shared_from_this());
    // The controller owns the table, so the table refers back weakly; strong pointers would keep
    // both alive for good.
    table_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    table_->setRowHeight(kRowHeight);
    setView(table_);
    // The button belongs to this controller's navigation item, so its handler must not hold the
    // controller strongly either.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [weak](BarButtonItem&) {
            auto me = std::static_pointer_cast<ImagePickerFolderController>(weak.lock());
            if (me && me->picker()) me->picker()->cancel();
        }));
    // Comes last because listing fills in the footer and reloads the table, which must exist by
    // then.
    startListing();
}

void ImagePickerFolderController::startListing() {
    ImagePickerController* host = picker();
    if (!host) return;
    // An empty folder path stands for the list of roots. It is built at once from the picker's own
    // list, without a worker.
    if (folder_.empty()) {
        // The list of roots.
        for (const std::string& root : host->rootFolders()) {
            PictureFolderEntry e;
            e.kind = PictureFolderEntry::Kind::Folder;
            e.name = root;
            e.displayName = pickerRootTitle(root);
            e.path = root;
            entries_.push_back(std::move(e));
        }
        // thumbnails_ runs parallel to entries_: the same length and the same index. It is reset
        // whenever the entries are filled.
        thumbnails_.assign(entries_.size(), gfx::Image());
        updateFooter();
        table_->reloadData();
        return;
    }
    // Set before updateFooter, which reads it to show the loading text.
    listing_ = true;
    updateFooter();
    // The worker must not touch the controller from its thread, so everything it needs is copied
    // here. The weak pointer is locked only in the block that runs on the main queue.
    std::weak_ptr<const void> owner = weak_from_this();
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::string folder = folder_;
    std::vector<std::string> roots = host->rootFolders();
    int64_t cap = host->maximumFileBytes();
    core::CancelToken cancelled = cancel_;
    core::Status started = core::detach(
        [folder, roots, cap, cancelled, owner, weak] {
            if (cancelled.isCancelled()) return;
            auto result = PictureFolder::list(folder, roots, cap);
            (void)core::MainQueue::shared().post(
                [weak, result = std::move(result)]() mutable {
                    if (auto me = std::static_pointer_cast<ImagePickerFolderController>(weak.lock()))
                        me->listed(std::move(result));
                },
                owner);
        },
        "picker-list");
    // Without a worker no result would ever arrive, so the failure is delivered directly;
    // otherwise the footer would go on saying that it is loading.
    if (!started.ok()) listed(core::Error(pictureerr::kDomain, pictureerr::Unreadable, "The folder cannot be read now."));
}

// Takes the outcome of a listing, good or bad, on the main queue. Entries and thumbnails are both
// replaced before the table reloads, because the cells read both; thumbnails start last, as they
// work from the new entries.
void ImagePickerFolderController::listed(core::Result<std::vector<PictureFolderEntry>> result) {
    listing_ = false;
    if (result.ok()) {
        entries_ = std::move(result).value();
        failure_.clear();
    } else {
        entries_.clear();
        failure_ = result.error().message;
    }
    thumbnails_.assign(entries_.size(), gfx::Image());
    updateFooter();
    if (table_) table_->reloadData();
    startThumbnails();
}

void ImagePickerFolderController::startThumbnails() {
    ImagePickerController* host = picker();
    if (!host) return;
    struct Job {
        size_t index;
        std::string path;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Folders and refused files get no job. The index says which row to update, and the path
        // lets thumbnailMade check that the row still shows the same file.
        if (entries_[i].isPickable()) jobs.push_back({i, entries_[i].path});
    }
    if (jobs.empty()) return;
    thumbnailsLeft_ = jobs.size();
    double scale = std::max(1.0, gfx::screenScale());
    // Thumbnails are made in device pixels and then tagged with the scale, so they keep the
    // intended side on dense screens and stay sharp.
    int pixels = int(std::lround(kThumbnailSide * scale));
    std::weak_ptr<const void> owner = weak_from_this();
    std::weak_ptr<ViewController> weak = weak_from_this();
    int64_t cap = host->maximumFileBytes();
    gfx::DecodeLimits limits = host->decodeLimits();
    core::CancelToken cancelled = cancel_;
    core::Status started = core::detach(
        [jobs = std::move(jobs), cap, limits, pixels, scale, cancelled, owner, weak] {
            // Pictures are decoded one after another and each thumbnail is posted as soon as it is
            // made. Rows fill in gradually, and this loop holds only one full-size picture at a
            // time.
            for (const Job& job : jobs) {
                if (cancelled.isCancelled()) return;
                gfx::Size size;
                // `size` takes the picture's own dimensions for the row's detail text, since the
                // thumbnail no longer has them.
                auto loaded = PictureFolder::loadPicture(job.path, cap, limits, &size);
                core::Result<gfx::Image> thumb = loaded.ok()
                                                     ? core::Result<gfx::Image>(pickerThumbnail(loaded.value(), pixels, scale))
                                                     : core::Result<gfx::Image>(loaded.error());
                bool posted = core::MainQueue::shared().post(
                    [weak, index = job.index, path = job.path, thumb = std::move(thumb), size]() mutable {
                        if (auto me = std::static_pointer_cast<ImagePickerFolderController>(weak.lock()))
                            me->thumbnailMade(index, path, std::move(thumb), size);
                    },
                    owner);
                if (!posted) return;  // the screen is gone
            }
        },
        "picker-thumbs");
    // No results will come, so none may stay counted as outstanding; the rows keep their plain
    // placeholder.
    if (!started.ok()) thumbnailsLeft_ = 0;
}

void ImagePickerFolderController::thumbnailMade(size_t index, const std::string& path,
                                                core::Result<gfx::Image> result, gfx::Size pixels) {
    // Counted down even if the result is dropped below, because its job is done. The check keeps
    // the unsigned counter from wrapping below zero.
    if (thumbnailsLeft_ > 0) --thumbnailsLeft_;
    // The entries may have changed since the job was made; a result that no longer matches both
    // index and path is ignored.
    if (index >= entries_.size() || entries_[index].path != path) return;
    PictureFolderEntry& e = entries_[index];
    e.pixelSize = pixels;
    if (result.ok()) {
        thumbnails_[index] = result.value();
    } else {
        const core::Error& err = result.error();
        // A picture that fails to decode also changes its entry's kind. The row then shows as
        // refused, and a tap on it gives this message instead of starting a pick.
        e.message = PictureFolder::refusalMessage(err);
        // Two error codes have a kind of their own; every other failure, from whatever domain,
        // counts as damaged.
        if (err.is(pictureerr::kDomain, pictureerr::TooLarge))
            e.kind = PictureFolderEntry::Kind::TooLarge;
        else if (err.is(pictureerr::kDomain, pictureerr::Unreadable))
            e.kind = PictureFolderEntry::Kind::Unreadable;
        else
            e.kind = PictureFolderEntry::Kind::Damaged;
    }
    if (table_) table_->reloadRowsAtIndexPaths({IndexPath(0, int(index))}, TableViewRowAnimation::None);
}

void ImagePickerFolderController::updateFooter() {
    // Picks one text in order of precedence: loading, then the failure, then the note that nothing
    // is there. With entries to show, the text stays empty and the footer is removed.
    if (!table_) return;
    std::string text;
    if (listing_)
        text = "Loading…";
    else if (!failure_.empty())
        text = failure_;
    else if (entries_.empty())
        text = folder_.empty() ? "No picture folders" : "No pictures";
    if (text.empty()) {
        table_->setTableFooterView(nullptr);
        return;
    }
    auto label = std::make_shared<Label>(text, Rect(0, 0, table_->bounds().width(), 60));
    label->setTextAlignment(TextAlign::Center);
    label->setTextColor(Color::grey(0.5));
    label->setNumberOfLines(2);
    table_->setTableFooterView(label);
}

std::string ImagePickerFolderController::detailFor(const PictureFolderEntry& e) const {
    // In the list of roots the second line shows the path, which tells apart roots with the same
    // title; elsewhere a folder is just called one.
    if (e.isFolder()) return folder_.empty() ? PictureFolder::displayName(e.path) : "Folder";
    if (!e.isPickable()) return e.message;
    std::string out = PictureFolder::formatName(e.format);
    // The dimensions are unknown until the thumbnail has been made, so at first the line has only
    // format and file size, and " · 640 × 480" appears between them later.
    if (e.pixelSize.width > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " · %.0f × %.0f", e.pixelSize.width, e.pixelSize.height);
        out += buf;
    }
    return out + " · " + PictureFolder::formatBytes(e.bytes);
}

// Cells are reused, so every property is set for every kind of entry; one set only in some cases
// would show up again on another row.
void ImagePickerFolderController::fillCell(TableViewCell& cell, size_t index) {
    const PictureFolderEntry& e = entries_[index];
    double scale = std::max(1.0, gfx::screenScale());
    cell.textLabel().setText(e.displayName);
    cell.textLabel().setTextColor(e.isFolder() || e.isPickable() ? Color::black() : Color::grey(0.5));
    if (Label* detail = cell.detailTextLabel()) {
        detail->setText(detailFor(e));
        detail->setTextColor(e.isFolder() || e.isPickable() ? Color::grey(0.5) : Color(0.7, 0.2, 0.2));
    }
    // The three stock images are drawn once and again only when the screen's scale changes. Their
    // order matters below: 0 is the folder, 1 waiting, 2 refused.
    if (glyphScale_ != scale) {
        glyphScale_ = scale;
        glyphs_ = {pickerFolderGlyph(scale), pickerPlaceholder(scale, false), pickerPlaceholder(scale, true)};
    }
    gfx::Image thumb = thumbnailAt(index);
    // A folder always gets its glyph; a picture gets its thumbnail if there is one, and otherwise
    // the placeholder for waiting or refused.
    if (e.isFolder())
        thumb = glyphs_[0];
    else if (thumb.isNull())
        thumb = glyphs_[e.isPickable() ? 1 : 2];
    cell.imageView().setImage(thumb);
    ImagePickerController* owner = picker();
    // Only the row whose path equals the picker's pickingPath_ shows a spinner, so the table must
    // be reloaded when a pick starts or ends.
    bool picking = owner && owner->isPicking() && owner->pickingPath_ == e.path;
    if (picking) {
        auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
        spinner->startAnimating();
        cell.setAccessoryView(spinner);
    } else {
        // Takes away a spinner left from the cell's earlier use.
        cell.setAccessoryView(nullptr);
        cell.setAccessoryType(e.isFolder() ? TableViewCellAccessoryType::DisclosureIndicator
                                           : TableViewCellAccessoryType::None);
    }
    cell.setSelectionStyle(e.isFolder() || e.isPickable() ? TableViewCellSelectionStyle::Blue
                                                           : TableViewCellSelectionStyle::Gray);
}

int ImagePickerFolderController::tableViewNumberOfRowsInSection(TableView&, int) { return int(entries_.size()); }

std::shared_ptr<TableViewCell> ImagePickerFolderController::tableViewCellForRowAtIndexPath(TableView& t,
                                                                                           const IndexPath& p) {
    auto cell = t.dequeueReusableCellWithIdentifier(kPickerCellId);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kPickerCellId);
    // fillCell indexes entries_ without a check of its own, so the range is tested here.
    if (p.row >= 0 && size_t(p.row) < entries_.size()) fillCell(*cell, size_t(p.row));
    return cell;
}

void ImagePickerFolderController::tableViewDidSelectRowAtIndexPath(TableView& t, const IndexPath& p) {
    // Keeps this controller alive until the method returns, even if what the tap sets off removes
    // it from the stack.
    auto self = shared_from_this();
    t.deselectRowAtIndexPath(p, true);
    if (p.row >= 0) openEntry(size_t(p.row));
}

void ImagePickerFolderController::openEntry(size_t index) {
    ImagePickerController* host = picker();
    if (!host || index >= entries_.size()) return;
    const PictureFolderEntry& e = entries_[index];
    if (e.isFolder()) {
        // While a picture is being loaded no folder opens, so the screen with the spinner stays on
        // top.
        if (host->isPicking()) return;
        auto next = std::make_shared<ImagePickerFolderController>(e.path, e.displayName);
        host->pushViewController(next, true);
        return;
    }
    if (!e.isPickable()) {
        host->showRefusal(e.message);
        return;
    }
    host->pickFile(e.path);
}

// ---------------------------------------------------------------- the picker

ImagePickerController::ImagePickerController()
    : NavigationController(std::make_shared<ImagePickerFolderController>(std::string(), "Photos")) {
    // The base class was just given this one screen, so the cast holds. It starts as the list of
    // roots, because the roots are not known until the loop below has run.
    auto* root = static_cast<ImagePickerFolderController*>(viewControllers().front().get());
    for (const std::string& f : defaultRootFolders()) {
        std::string r = PictureFolder::resolveFolder(f);
        // Folders that cannot be resolved are left out, and so are repeats. Comparing resolved
        // paths means that two names for one folder make a single root.
        if (!r.empty() && std::find(roots_.begin(), roots_.end(), r) == roots_.end()) roots_.push_back(r);
    }
    // A list with one line would be a needless step, so the first screen shows that root itself.
    // Changing folder_ is enough, as it is read only when the view loads.
    if (roots_.size() == 1) {
        root->folder_ = roots_.front();
        root->setTitle(pickerRootTitle(roots_.front()));
    }
}

ImagePickerController::~ImagePickerController() {
    // Someone else may still hold a screen, so its own destructor cannot be relied on to stop its
    // workers now.
    for (const auto& c : viewControllers()) {
        if (auto* f = dynamic_cast<ImagePickerFolderController*>(c.get())) f->cancel_.cancel();
    }
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
    return type == ImagePickerControllerSourceType::PhotoLibrary;
}

bool ImagePickerController::setSourceType(ImagePickerControllerSourceType type) {
    // A refused type leaves the earlier source in place.
    if (!isSourceTypeAvailable(type)) return false;
    source_ = type;
    return true;
}

std::vector<std::string> ImagePickerController::defaultRootFolders() {
    return {PictureSaver::picturesFolder(), core::Paths::home()};
}

void ImagePickerController::setRootFolders(const std::vector<std::string>& folders) {
    // Replaces the roots under the same rules as the constructor. If nothing remains, the first
    // screen says that there are no picture folders.
    roots_.clear();
    for (const std::string& f : folders) {
        std::string r = PictureFolder::resolveFolder(f);
        if (!r.empty() && std::find(roots_.begin(), roots_.end(), r) == roots_.end()) roots_.push_back(r);
    }
    rebuildStack();
}

void ImagePickerController::rebuildStack() {
    // Exactly one root is opened directly; none or several give the empty path, which means the
    // list of roots.
    std::string folder = roots_.size() == 1 ? roots_.front() : std::string();
    std::string title = roots_.size() == 1 ? pickerRootTitle(roots_.front()) : "Photos";
    auto* current = viewControllers().size() == 1
                        ? dynamic_cast<ImagePickerFolderController*>(viewControllers().front().get())
                        : nullptr;
    if (current && !current->isViewLoaded()) {
        // Nothing was listed yet: the first screen changes in place.
        current->folder_ = folder;
        current->setTitle(title);
        return;
    }
    // These screens are about to be replaced, including any subfolders the user had opened, so
    // their workers are told to stop first.
    for (const auto& c : viewControllers()) {
        if (auto* f = dynamic_cast<ImagePickerFolderController*>(c.get())) f->cancel_.cancel();
    }
    setViewControllers({std::make_shared<ImagePickerFolderController>(folder, title)}, false);
}

bool ImagePickerController::isLoading() const {
    // True during a pick, or while any screen in the stack is loading, not just the top one.
    if (picking_) return true;
    for (const auto& c : viewControllers()) {
        if (auto* f = dynamic_cast<ImagePickerFolderController*>(c.get()); f && f->isLoading()) return true;
    }
    return false;
}

ImagePickerFolderController* ImagePickerController::topFolderController() const {
    return dynamic_cast<ImagePickerFolderController*>(topViewController());
}

AlertView* ImagePickerController::refusalAlert() const {
    // alert_ is a weak pointer, so it does not prolong the alert's life. An alert that still
    // exists but has been closed also gives null.
    auto a = alert_.lock();
    return a && a->isVisible() ? a.get() : nullptr;
}

void ImagePickerController::loadView() {
    NavigationController::loadView();
    navigationBar().setTintColor(Color(0.42, 0.5, 0.6));
}

void ImagePickerController::pickFile(const std::string& path) {
    // One pick at a time: further taps are ignored until picked() or cancel() clears the flag.
    if (picking_) return;
    // realpath follows links and "..", so the test below judges the file really meant: a link in a
    // root that points elsewhere is refused. It returns null for a missing file, and otherwise a
    // buffer from malloc that has to be freed.
    char* real = ::realpath(path.c_str(), nullptr);
    std::string resolved = real ? std::string(real) : std::string();
    std::free(real);
    if (resolved.empty() || !PictureFolder::isInsideRoots(resolved, roots_)) {
        showRefusal("The picture is not among the picture folders.");
        return;
    }
    // Both fields are set before the reload, which draws the spinner from them.
    picking_ = true;
    pickingPath_ = resolved;
    // Identifies this pick. If it has number 1 and cancel() raises the counter to 2, its late
    // result no longer matches and is dropped.
    uint64_t id = ++pickId_;
    if (auto* top = topFolderController(); top && top->table_) top->table_->reloadData();
    std::weak_ptr<const void> owner = weak_from_this();
    std::weak_ptr<ViewController> weak = weak_from_this();
    int64_t cap = maxFileBytes_;
    gfx::DecodeLimits limits = limits_;
    core::Status started = core::detach(
        [resolved, cap, limits, owner, weak, id] {
            auto result = PictureFolder::loadPicture(resolved, cap, limits);
            (void)core::MainQueue::shared().post(
                [weak, resolved, id, result = std::move(result)]() mutable {
                    auto me = std::static_pointer_cast<ImagePickerController>(weak.lock());
                    if (me && me->pickId_ == id) me->picked(resolved, std::move(result));
                },
                owner);
        },
        "picker-pick");
    // Goes through picked() so that the flag and the spinner are cleared as after any other
    // failure.
    if (!started.ok()) picked(resolved, core::Error(pictureerr::kDomain, pictureerr::Unreadable,
                                                    "The picture cannot be opened now."));
}

void ImagePickerController::picked(const std::string& path, core::Result<gfx::Image> result) {
    // The delegate may release the picker during its callback; this reference keeps it alive until
    // the end.
    auto self = shared_from_this();
    // Reset before the delegate is called, so that it finds the picker idle. The reload then
    // removes the spinner.
    picking_ = false;
    pickingPath_.clear();
    if (auto* top = topFolderController(); top && top->table_) top->table_->reloadData();
    // After a refusal the picker stays open for another choice, and the delegate hears nothing.
    if (!result.ok()) {
        showRefusal(PictureFolder::refusalMessage(result.error()));
        return;
    }
    ImagePickerInfo info;
    info.originalImage = result.value();
    info.path = path;
    if (allowsEditing_) {
        int w = info.originalImage.pixelWidth(), h = info.originalImage.pixelHeight();
        int side = std::min(w, h);
        // The largest centred square, in pixels: 640×480 gives a side of 480 at x = 80, y = 0.
        // Integer division drops the half pixel of an odd difference.
        info.cropRect = Rect((w - side) / 2, (h - side) / 2, side, side);
        info.editedImage = info.originalImage.centreSquare();
    }
    // With a delegate, closing the picker is left to it; without one nobody else would, so the
    // picker dismisses itself.
    if (auto d = pickerDelegate_.lock()) {
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    } else {
        dismissViewController(true);
    }
}

void ImagePickerController::cancel() {
    // As in picked(), the callback may drop the last outside reference to the picker.
    auto self = shared_from_this();
    ++pickId_;  // a pick still decoding is forgotten
    picking_ = false;
    pickingPath_.clear();
    if (auto d = pickerDelegate_.lock()) {
        d->imagePickerControllerDidCancel(*this);
    } else {
        dismissViewController(true);
    }
}

void ImagePickerController::showRefusal(const std::string& message) {
    auto alert = std::make_shared<AlertView>("Cannot Open Picture", message, "OK");
    // The view takes part in keeping the alert on screen, while alert_ merely observes it for
    // refusalAlert().
    alert->showInView(*view());
    alert_ = alert;
}

}  // namespace ui
