/*
 * Shows a post's photos as swipeable pages over a strip of thumbnails, a caption and a toolbar,
 * with Done and Save in the navigation bar. The gallery asks its loader for a picture by address
 * and position: a cached one comes back at once, otherwise a null image does and the picture
 * follows in a notification carrying the same position. Those notifications are brought to the
 * main thread and put into the page or strip slot of that position. The positions of full-size
 * photos already had are remembered, and Save follows whether the centre photo is among them. The
 * thumbnail and full-size lists must run in parallel, as one index serves both.
 */
#include "content/ZBPhotoFullScreenController.h"
#include "content/ContentStyles.h"

#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBDataManager.h"
#include "ui/AlertView.h"
#include "ui/Device.h"
#include "ui/Event.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"

ZBGalleryImageSource::~ZBGalleryImageSource() = default;

// ---------------------------------------------------------------- scrubber

ZBPhotoThumbnailScrubber::ZBPhotoThumbnailScrubber(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(content::contentStyle().scrubberBackground);
}

// Asks for every thumbnail in one go. Those not cached come back null and leave an empty slot,
// which setThumbnailAtIndex fills when the picture arrives.
void ZBPhotoThumbnailScrubber::reloadData() {
    const int n = numberOfThumbnails ? std::max(0, numberOfThumbnails()) : 0;
    images_.assign(size_t(n), gfx::Image());
    for (int i = 0; i < n; ++i) {
        if (thumbnailAtIndex) images_[size_t(i)] = thumbnailAtIndex(i);
    }
    // A list that shrank moves the selection to its last slot. An empty list gives -1, which
    // matches no slot when drawing.
    if (selected_ >= n) selected_ = n - 1;
    setNeedsDisplay();
}

// Does not call didSelect: this is how the gallery tells the strip about a page change, and
// calling back would send the change round again. Only pickAt, a user's touch, reports.
void ZBPhotoThumbnailScrubber::setSelectedIndex(int index) {
    if (index < 0 || index >= count() || index == selected_) return;
    selected_ = index;
    setNeedsDisplay();
}

void ZBPhotoThumbnailScrubber::setThumbnailAtIndex(const gfx::Image& image, int index) {
    if (index < 0 || index >= count()) return;
    images_[size_t(index)] = image;
    setNeedsDisplay();
}

// The reference points into images_, so it must not be kept across reloadData, which replaces the
// contents. An index out of range gets a shared null image instead.
const gfx::Image& ZBPhotoThumbnailScrubber::thumbnail(int index) const {
    static const gfx::Image kNone;
    return index >= 0 && index < count() ? images_[size_t(index)] : kNone;
}

// Slots shrink to fit when there are too many for kSlot, and the row is centred. With a width of
// 320 and 100 thumbnails a slot is 3.2 wide (if kSlot is larger); its picture would be 3.2 - 4 =
// -0.8, so the floor of 1 applies, and slot 2 starts at 0 + 6.4 + 1.1 = 7.5.
ui::Rect ZBPhotoThumbnailScrubber::frameOfSlot(int index) const {
    const int n = count();
    if (n == 0) return {};
    const double slot = std::min(kSlot, bounds().width() / n);
    const double left = std::round((bounds().width() - slot * n) / 2);
    const double side = std::max(1.0, slot - 4);
    const double top = std::round((bounds().height() - side) / 2);
    return ui::Rect(left + index * slot + (slot - side) / 2, top, side, side);
}

void ZBPhotoThumbnailScrubber::drawRect(gfx::Context& ctx, const ui::Rect&) {
    for (int i = 0; i < count(); ++i) {
        const ui::Rect r = frameOfSlot(i);
        // The slot colour is painted first, so a thumbnail still on its way shows as a plain box.
        ctx.setFillColor(content::contentStyle().scrubberSlot);
        ctx.fillRect(r);
        if (!images_[size_t(i)].isNull()) ctx.drawImage(images_[size_t(i)], r, gfx::ContentMode::AspectFill, true);
        if (i == selected_) {
            ctx.setStrokeColor(content::contentStyle().scrubberSelection);
            ctx.setLineWidth(2);
            ctx.strokeRect(r);
        }
    }
}

// Turns a touch into a slot with the same slot width and left edge as frameOfSlot; change both
// together or touches will miss the drawn slots. With slots 3.2 wide starting at 0, x = 161 gives
// 50.3, so slot 50. Touches beside the row are clamped to the first or last slot.
void ZBPhotoThumbnailScrubber::pickAt(ui::Point point) {
    const int n = count();
    if (n == 0) return;
    const double slot = std::min(kSlot, bounds().width() / n);
    const double left = std::round((bounds().width() - slot * n) / 2);
    const int index = std::clamp(int(std::floor((point.x - left) / slot)), 0, n - 1);
    // A finger moving inside one slot ends here, so didSelect runs once per slot entered and not
    // for every move.
    if (index == selected_) return;
    // The selection is stored before didSelect runs, so if the page change is reported back with
    // this index, setSelectedIndex finds nothing to do.
    setSelectedIndex(index);
    if (didSelect) didSelect(index);
}

void ZBPhotoThumbnailScrubber::touchesBegan(const ui::TouchList& touches, const ui::Event& event) {
    if (!touches.empty()) pickAt(touches.front()->locationInView(this));
    ui::View::touchesBegan(touches, event);
}

// Dragging along the strip leafs through the photos, since each move picks the slot under the
// finger.
void ZBPhotoThumbnailScrubber::touchesMoved(const ui::TouchList& touches, const ui::Event& event) {
    if (!touches.empty()) pickAt(touches.front()->locationInView(this));
    ui::View::touchesMoved(touches, event);
}

std::string ZBPhotoThumbnailScrubber::describe() const {
    int loaded = 0;
    for (const auto& image : images_) loaded += image.isNull() ? 0 : 1;
    return ui::View::describe() + " thumbnails=" + std::to_string(count()) + " loaded=" + std::to_string(loaded) +
           " selected=" + std::to_string(selected_);
}

// ---------------------------------------------------------------- gallery

namespace zbgallery {

// An entry that is no string becomes an empty address and is not skipped, so later positions do
// not shift: ["a", 5, "c"] gives "a", "", "c", and "c" keeps index 2. Anything but an array gives
// no addresses.
std::vector<std::string> addresses(const core::Value& list) {
    std::vector<std::string> out;
    if (!list.isArray()) return out;
    for (const core::Value& v : list.items()) out.push_back(v.isString() ? v.str() : std::string());
    return out;
}

// A bar button calling a member of the gallery while it lives.
ui::BarButtonItem::Action galleryAction(std::weak_ptr<ui::ViewController> weak,
                                        void (ZBPhotoFullScreenController::*member)()) {
    // Holds the gallery weakly: the gallery owns its buttons, and a strong reference here would
    // keep both alive for good.
    return [weak, member](ui::BarButtonItem&) {
        if (auto c = std::dynamic_pointer_cast<ZBPhotoFullScreenController>(weak.lock())) ((*c).*member)();
    };
}

}  // namespace zbgallery

// Works in two steps because weak_from_this() is still empty inside the constructor. observeLoader
// needs it for the buttons and observers, so it runs once the shared pointer owns the gallery.
std::shared_ptr<ZBPhotoFullScreenController> ZBPhotoFullScreenController::initWithInfoDict(
    const core::Value& info, std::shared_ptr<ZBGalleryImageSource> loader) {
    std::shared_ptr<ZBPhotoFullScreenController> gallery(new ZBPhotoFullScreenController(info, std::move(loader)));
    gallery->observeLoader();
    return gallery;
}

ZBPhotoFullScreenController::ZBPhotoFullScreenController(const core::Value& info,
                                                         std::shared_ptr<ZBGalleryImageSource> loader)
    : loader_(std::move(loader)) {
    selectedIndex_ = int(info["selected_index"].integerValue());
    description_ = info["description"].isString() ? info["description"].str() : std::string();
    postInfo_ = info["postInfo"].isDict() ? info["postInfo"] : core::Value::dict();
    fullSizeURLs_ = zbgallery::addresses(info["full_size_url"]);
    thumbnailURLs_ = zbgallery::addresses(info["thumbnail_url"]);
    // Brings the start position into the list: with 3 photos, 7 becomes 2 and -1 becomes 0. An
    // empty list also gives 0, which is then no valid position, so users of an index still check
    // it against the list's size.
    selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(0, int(fullSizeURLs_.size()) - 1));
    writer_ = [](const gfx::Image& image) { return ui::PictureSaver::save(image); };
    setHidesBottomBarWhenPushed(true);
}

// Stops listening, then cancels the loader. The cancel is final, so the loader handed in must
// belong to this gallery alone and not be shared with a screen that goes on using it.
ZBPhotoFullScreenController::~ZBPhotoFullScreenController() {
    fullSizeObservation_.remove();
    thumbnailObservation_.remove();
    if (loader_) loader_->ThreadCancel();
}

void ZBPhotoFullScreenController::observeLoader() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    doneButton_ = ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Done"), ui::BarButtonItemStyle::Plain,
                                               zbgallery::galleryAction(weak, &ZBPhotoFullScreenController::dismissModalVC));
    saveButton_ = ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Save"), ui::BarButtonItemStyle::Done,
                                               zbgallery::galleryAction(weak, &ZBPhotoFullScreenController::saveImage));
    // Save stays off until the centre page's full-size photo is there.
    saveButton_->setEnabled(false);
    navigationItem().setLeftBarButtonItem(doneButton_);
    // Escape closes the gallery as "Done" does.
    setCloseButtonItem(doneButton_);
    navigationItem().setRightBarButtonItem(saveButton_);
    // The buttons are set up before this test, so a gallery without a loader can still be closed.
    if (!loader_) return;

    // Only the gallery's own loader is heard: other screens' loaders post the
    // same names with positions of their own lists.
    const void* source = loader_->notificationSender();
    auto observe = [&](const char* name, void (ZBPhotoFullScreenController::*handler)(const gfx::Image&, int64_t)) {
        return core::NotificationCenter::shared().addObserver(
            name, source, [weak, handler](const core::Notification& n) {
                const gfx::Image* image = n.payloadAs<gfx::Image>();
                // The picture is copied out here because the payload belongs to the notification,
                // which may be gone by the time the main thread runs the handler.
                gfx::Image picture = image ? *image : gfx::Image();
                const core::Value& index = n.userInfo["index"];
                // A missing or non-numeric index becomes -1, which both handlers reject.
                const int64_t position = index.isNumber() ? index.integerValue() : -1;
                auto run = [weak, handler, picture, position] {
                    if (auto c = std::dynamic_pointer_cast<ZBPhotoFullScreenController>(weak.lock()))
                        ((*c).*handler)(picture, position);
                };
                // The loader posts from its download thread, while the handlers touch views. The
                // closure holds the gallery weakly, so a picture arriving after the gallery has
                // gone does nothing.
                if (core::MainQueue::isMainThread()) {
                    run();
                } else {
                    (void)core::MainQueue::shared().post(run, weak);
                }
            });
    };
    fullSizeObservation_ = observe(ZBGalleryImageSource::kFullSizeImageSucceed,
                                   &ZBPhotoFullScreenController::loadFullSizeImageSucceedOnMainThread);
    thumbnailObservation_ = observe(ZBGalleryImageSource::kThumbnailImageSucceed,
                                    &ZBPhotoFullScreenController::loadThumbnailImageSucceedOnMainThread);
}

// Stacks the controls upwards from the bottom edge, each placed from the top of the one below:
// toolbar, strip, caption. In a view 480 high the toolbar starts at 436 and the strip ends there.
// The flexible top margins keep them at the bottom when the view is resized.
void ZBPhotoFullScreenController::loadView() {
    KXPhotoScreenViews views = KXMakePhotoScreenViews();
    albumView_ = views.scrollView;
    setView(views.view);
    const ui::Rect bounds = views.innerView->bounds();
    const double width = bounds.width();

    toolbar_ = ui::View::make<ui::Toolbar>(ui::Rect(0, bounds.height() - 44, width, 44));
    toolbar_->setBarStyle(ui::BarStyle::BlackTranslucent);
    toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    views.innerView->addSubview(toolbar_);
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // Makes the action of an arrow button. The current page is read at the tap, and a step before
    // the first or past the last photo does nothing; there is no wrapping round.
    auto step = [weakSelf](int delta) {
        return [weakSelf, delta](ui::BarButtonItem&) {
            auto c = std::dynamic_pointer_cast<ZBPhotoFullScreenController>(weakSelf.lock());
            if (!c || !c->albumView_) return;
            const int next = c->albumView_->centerPageIndex() + delta;
            if (next >= 0 && next < int(c->fullSizeURLs_.size())) c->albumView_->setCenterPageIndex(next);
        };
    };
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(),
                        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Rewind, step(-1)),
                        ui::BarButtonItem::flexibleSpace(),
                        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FastForward, step(1)),
                        ui::BarButtonItem::flexibleSpace()});

    scrubber_ = ui::View::make<ZBPhotoThumbnailScrubber>(
        ui::Rect(0, toolbar_->top() - ZBPhotoThumbnailScrubber::kHeight, width, ZBPhotoThumbnailScrubber::kHeight));
    scrubber_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    views.innerView->addSubview(scrubber_);

    captionLabel_ = ui::View::make<ui::Label>(ui::Rect(0, scrubber_->top() - 44, width, 44));
    captionLabel_->setBackgroundColor(content::contentStyle().captionBackground);
    captionLabel_->setTextColor(content::contentStyle().captionText);
    captionLabel_->setNumberOfLines(2);
    captionLabel_->setTextAlignment(gfx::TextAlign::Center);
    captionLabel_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    views.innerView->addSubview(captionLabel_);

    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The strip keeps these callbacks and the gallery keeps the strip, so they reach the gallery
    // through a weak pointer to avoid a cycle.
    auto self = [weak] { return std::dynamic_pointer_cast<ZBPhotoFullScreenController>(weak.lock()); };
    scrubber_->numberOfThumbnails = [self] {
        auto c = self();
        return c ? int(c->thumbnailURLs_.size()) : 0;
    };
    scrubber_->thumbnailAtIndex = [self](int index) {
        auto c = self();
        return c ? c->thumbnailAtIndex(index) : gfx::Image();
    };
    // The strip's index is used directly as the page index, which is why both address lists must
    // name the same photo at the same position.
    scrubber_->didSelect = [self](int index) {
        if (auto c = self(); c && c->albumView_) c->albumView_->setCenterPageIndex(index);
    };
}

void ZBPhotoFullScreenController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    view();  // loads the views when needed
    captionLabel_->setText(description_);
    auto me = std::dynamic_pointer_cast<ZBPhotoFullScreenController>(shared_from_this());
    albumView_->setDelegate(std::static_pointer_cast<KXScrollViewDelegate>(me));
    albumView_->setCenterPageIndex(selectedIndex_);
    albumView_->setDataSource(std::static_pointer_cast<KXScrollViewDataSource>(me));
    albumView_->setCenterPageIndex(selectedIndex_);
    // Must come before setSelectedIndex, which refuses any index the strip has no slot for; until
    // the first reload it has none.
    scrubber_->reloadData();
    // Strip and Save button take the position from the scroll view, so they match the page it
    // really centres.
    scrubber_->setSelectedIndex(albumView_->centerPageIndex());
    enableRightBarButtonOnMainThread(fullSizeLoaded(albumView_->centerPageIndex()));
    // Usage analytics (recorded only while they are on): the gallery of the
    // current directory forum.
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/gallery");
}

void ZBPhotoFullScreenController::dismissModalVC() {
    // Shown as the root of a presented navigation controller: that one goes.
    ui::NavigationController* nav = navigationController();
    if (nav && nav->presentingViewController()) {
        nav->dismissViewController(true);
        return;
    }
    dismissViewController(true);
}

// Does not change threads itself. Callers must already be on the main thread, where the observers
// bring the loader's notifications.
void ZBPhotoFullScreenController::enableRightBarButtonOnMainThread(bool enabled) {
    if (saveButton_) saveButton_->setEnabled(enabled);
}

// A null result means the photo is not cached: the loader fetches it and
// loadFullSizeImageSucceedOnMainThread receives it later under the same index.
gfx::Image ZBPhotoFullScreenController::photoAtIndex(int index) {
    if (index < 0 || index >= int(fullSizeURLs_.size()) || !loader_) return {};
    gfx::Image image = loader_->getFullSizeImageFromURLIndexPostInfo(fullSizeURLs_[size_t(index)], index, postInfo_);
    if (image.isNull()) return {};
    fullSizeLoaded_.insert(index);
    // Pages other than the centre one are loaded through here too, and they must not switch Save
    // on for a photo that is not in view.
    if (index == centerIndex()) enableRightBarButtonOnMainThread(true);
    return image;
}

gfx::Image ZBPhotoFullScreenController::thumbnailAtIndex(int index) {
    if (index < 0 || index >= int(thumbnailURLs_.size()) || !loader_) return {};
    return loader_->getGalleryThumbnailImageFromURLIndexPostInfo(thumbnailURLs_[size_t(index)], index, postInfo_);
}

void ZBPhotoFullScreenController::loadFullSizeImageSucceedOnMainThread(const gfx::Image& image, int64_t index) {
    // The range is tested on the 64-bit value before it is narrowed to int; otherwise 4294967296
    // would turn into position 0 and pass.
    if (image.isNull() || index < 0 || index >= int64_t(fullSizeURLs_.size())) return;
    const int position = int(index);
    if (albumView_) {
        if (auto page = std::dynamic_pointer_cast<KXPhotoView>(albumView_->pageAtIndex(position)))
            page->setPhotoImage(image);
    }
    // Recorded even when no page for this position exists at the moment, so Save is enabled as
    // soon as the user moves to it.
    fullSizeLoaded_.insert(position);
    if (position == centerIndex()) enableRightBarButtonOnMainThread(true);
}

void ZBPhotoFullScreenController::loadThumbnailImageSucceedOnMainThread(const gfx::Image& image, int64_t index) {
    if (image.isNull() || index < 0 || index >= int64_t(thumbnailURLs_.size())) return;
    if (scrubber_) scrubber_->setThumbnailAtIndex(image, int(index));
}

// Saves the centre photo, preferring the cached original as downloaded over the page's picture.
// The page's picture counts only if hasRealImage() says so; with neither, nothing is saved and
// Save stays as it was.
void ZBPhotoFullScreenController::saveImage() {
    const int center = centerIndex();
    if (center < 0 || center >= int(fullSizeURLs_.size()) || !loader_) return;
    gfx::Image original = loader_->getOriginalSizeImageFromCache(fullSizeURLs_[size_t(center)]);
    if (original.isNull()) {
        // The original copy may have been cleared with the caches: the page's
        // full-size picture is the same photo.
        if (auto page = std::dynamic_pointer_cast<KXPhotoView>(albumView_ ? albumView_->pageAtIndex(center) : nullptr);
            page && page->hasRealImage())
            original = page->image();
    }
    if (original.isNull()) return;
    auto saved = writer_(original);
    // After a failure the button stays enabled, so the user can try again once the alert is
    // closed.
    if (!saved.ok()) {
        auto alert = ui::View::make<ui::AlertView>(core::localizedText("The photo could not be saved."),
                                                   saved.error().message, core::localizedText("OK"));
        (void)alert->show();
        return;
    }
    // Keeps a second tap from saving the same photo again. Moving to another page and back enables
    // Save once more, because only the loaded positions are remembered, not the saved ones.
    enableRightBarButtonOnMainThread(false);
}

int ZBPhotoFullScreenController::numberOfPagesInScrollView(KXScrollView&) { return int(fullSizeURLs_.size()); }

// A reused page still has the frame and photo of its earlier position, so both are set every time,
// the photo even when it is null because its download is still running.
ui::ViewPtr ZBPhotoFullScreenController::scrollViewPageAtIndex(KXScrollView& scrollView, int index) {
    auto page = std::dynamic_pointer_cast<KXPhotoView>(scrollView.dequeueReusablePage());
    if (!page) page = ui::View::make<KXPhotoView>(scrollView.bounds());
    page->setFrame(scrollView.bounds());
    page->setPhotoImage(photoAtIndex(index));
    return page;
}

// Can switch Save off as well as on: on a page whose photo is still loading it goes off, and the
// photo's arrival turns it on again.
void ZBPhotoFullScreenController::scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) {
    if (scrubber_) scrubber_->setSelectedIndex(index);
    enableRightBarButtonOnMainThread(fullSizeLoaded(index));
}
