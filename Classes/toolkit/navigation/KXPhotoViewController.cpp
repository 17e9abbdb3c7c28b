/*
 * Keeps a centre photo, named by centerPhotoIndex_, in step with the pages of a scroller, the
 * loads of their pictures, the title and the buttons. A move first changes only the index and the
 * centre photo in moveToPhotoAtIndex; updatePhotoView then passes the index to the scroller,
 * starts the loads and renews the chrome. A swipe runs the other way: the scroller reports its new
 * page, and the index follows. Moves may come before loadView has made the scroller, since the
 * last step of loadView catches up with them. Load notices of the source renew the visible pages,
 * and a separate status view speaks while there is no page.
 */
#include "toolkit/navigation/KXPhotoViewController.h"

#include <cmath>

#include "core/Format.h"
#include "core/Localization.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLMap.h"
#include "toolkit/navigation/KXThumbsViewController.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXGlobal.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"

namespace kxphotos {

constexpr const char* kDefaultImageURL = "bundle://KXKit.bundle/images/photoDefault.png";
// Times in seconds. The two load delays share loadTimer_, so one full-picture load is pending at a
// time.
constexpr double kSlideshowInterval = 2;
constexpr double kLoadDelayAfterMove = 0.5;
constexpr double kLoadDelayAfterDeceleration = 0.25;
constexpr const char* kThumbsName = "KXThumbsViewController";

// A bar button that calls a member of the controller while it lives.
template <class F>
ui::BarButtonItem::Action controllerAction(const std::shared_ptr<ui::ViewController>& controller, F member) {
    // The viewer keeps its buttons and the buttons keep this action, so a strong pointer here
    // would form a cycle and neither would be freed. The locked pointer holds the viewer alive for
    // the length of the call.
    std::weak_ptr<ui::ViewController> weak = controller;
    return [weak, member](ui::BarButtonItem&) {
        if (auto c = std::dynamic_pointer_cast<KXPhotoViewController>(weak.lock())) ((*c).*member)();
    };
}

}  // namespace kxphotos

// A null source leaves the viewer without a model until setPhotoSource or setCenterPhoto is
// called.
KXPhotoViewController::KXPhotoViewController(std::shared_ptr<KXPhotoSource> source) {
    navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Photo")));
    setStatusBarStyle(1);
    setNavigationBarStyle(2);
    setNavigationBarTintColor(std::nullopt);
    setWantsFullScreenLayout(true);
    setHidesBottomBarWhenPushed(true);
    // Fetched once and handed to each page when it is made, so setDefaultImage affects only pages
    // made after it.
    defaultImage_ = KXURLCache::sharedCache().imageForURL(kxphotos::kDefaultImageURL);
    // Inside a constructor virtual calls stop at this class, so a subclass's didMoveToPhoto does
    // not hear of this first photo.
    if (source) setPhotoSource(std::move(source));
}

// Pages and grid are shared objects that can outlive the viewer, so their link back to it is cut.
// The scroller is null if the view was never loaded.
KXPhotoViewController::~KXPhotoViewController() {
    if (scrollView_) {
        for (const auto& [index, page] : scrollView_->visiblePages()) {
            if (auto photoView = std::dynamic_pointer_cast<KXPhotoView>(page)) photoView->setDelegate({});
        }
    }
    if (thumbsController_) thumbsController_->setDelegate({});
}

// The viewer must be owned by a shared pointer, because loadView and others call shared_from_this.
// A null photo gives an empty viewer.
std::shared_ptr<KXPhotoViewController> KXPhotoViewController::withPhoto(std::shared_ptr<KXPhoto> photo) {
    auto viewer = std::make_shared<KXPhotoViewController>();
    viewer->setCenterPhoto(std::move(photo));
    return viewer;
}

// ------------------------------------------------------------------ source and centre

void KXPhotoViewController::setPhotoSource(std::shared_ptr<KXPhotoSource> source) {
    if (source == photoSource_) return;
    photoSource_ = std::move(source);
    // The index is kept: a viewer at index 3 looks up index 3 in the new source. This comes before
    // setModel so that canShowModel and shouldLoadMore already answer for the new source.
    moveToPhotoAtIndex(centerPhotoIndex_, false);
    setModel(photoSource_);
}

void KXPhotoViewController::setCenterPhoto(std::shared_ptr<KXPhoto> photo) {
    if (!photo || photo == centerPhoto_) return;
    auto source = photo->photoSource();
    // Within the same source the model stays and a refresh is enough; another source has to become
    // the model.
    if (source && source == photoSource_) {
        moveToPhotoAtIndex(photo->index(), false);
        refresh();
    } else {
        photoSource_ = source;
        moveToPhotoAtIndex(photo->index(), false);
        // With no source the lookup just made gave null, so the photo is put in by hand. That also
        // makes shouldLoadMore answer false.
        if (!photoSource_) centerPhoto_ = photo;
        setModel(photoSource_);
    }
}

void KXPhotoViewController::moveToPhotoAtIndex(int index, bool withDelay) {
    // Only the lower end is clamped: -1 becomes 0, while an index past the end is kept, as the
    // source may still load that far. moveToNextValidPhoto handles the upper end.
    centerPhotoIndex_ = index < 0 ? 0 : index;
    auto previous = centerPhoto_;
    centerPhoto_ = photoSource_ ? photoSource_->photoAtIndex(centerPhotoIndex_) : nullptr;
    // The hook compares photos and not indexes, so a move from one hole to another, null to null,
    // is not reported.
    if (centerPhoto_ != previous) didMoveToPhoto(centerPhoto_, previous);
    // Read and cleared by the next loadImages; a move without delay also clears a delay still
    // waiting.
    delayLoad_ = withDelay;
}

void KXPhotoViewController::showPhotoAtIndex(int index) {
    moveToPhotoAtIndex(index, false);
    updatePhotoView();
}

// After photos are gone, index 5 of 5 becomes 4, and an empty source gives 0. An index still in
// range, such as 2 of 5, stays but is looked up again, since another photo may now hold that
// place.
void KXPhotoViewController::moveToNextValidPhoto() {
    const int count = photoSource_ ? photoSource_->numberOfPhotos() : 0;
    moveToPhotoAtIndex(centerPhotoIndex_ >= count ? std::max(count - 1, 0) : centerPhotoIndex_, false);
}

// Null before the view is loaded and while there are no pages; callers must test for it.
std::shared_ptr<KXPhotoView> KXPhotoViewController::centerPhotoView() const {
    if (!scrollView_ || scrollView_->numberOfPages() == 0) return nullptr;
    return std::dynamic_pointer_cast<KXPhotoView>(scrollView_->centerPage());
}

// ------------------------------------------------------------------ pages

void KXPhotoViewController::updatePhotoView() {
    if (!scrollView_) return;
    // The page index goes first, because loadImages and updateChrome both ask for the centre page.
    // If the scroller reports this move back, scrollViewDidMoveToPageAtIndex ignores it, as the
    // index is already stored.
    scrollView_->setCenterPageIndex(centerPhotoIndex_);
    loadImages();
    updateChrome();
}

void KXPhotoViewController::loadImages() {
    if (!scrollView_) return;
    auto center = centerPhotoView();
    for (const auto& [index, page] : scrollView_->visiblePages()) {
        auto photoView = std::dynamic_pointer_cast<KXPhotoView>(page);
        // Neighbours may fetch a thumbnail from the network. The centre page takes its preview
        // from the cache only, since its full picture is requested below or by the timer.
        if (photoView) (void)photoView->loadPreview(photoView != center);
    }
    // After a swipe the full picture waits, so pages flicked past do not each start a large load.
    // The flag is cleared here, and the next update without a new swipe loads at once.
    if (delayLoad_) {
        delayLoad_ = false;
        startLoadTimer(kxphotos::kLoadDelayAfterMove);
    } else if (center) {
        center->loadImage();
    }
}

void KXPhotoViewController::startLoadTimer(double seconds) {
    loadTimer_ = core::MainQueue::shared().after(seconds, [this] {
        // The centre is looked up when the timer fires, so the picture loaded is that of the page
        // shown then, not of the page shown when the wait began.
        if (auto center = centerPhotoView()) center->loadImage();
    }, this);
}

void KXPhotoViewController::showPhotoInView(const std::shared_ptr<KXPhoto>& photo, KXPhotoView& page) {
    page.setPhoto(photo);
    // A page without a photo repeats the last status, such as a load error. The photo is set
    // first, because the test reads it back from the page.
    if (!page.photo() && !statusText_.empty()) page.showStatus(statusText_);
}

// For a load that leaves the index in range: places that were holes may now have photos. The
// centre photo is read again directly, so didMoveToPhoto is not called.
void KXPhotoViewController::updateVisiblePhotoViews() {
    if (!scrollView_) return;
    centerPhoto_ = photoSource_ ? photoSource_->photoAtIndex(centerPhotoIndex_) : nullptr;
    for (const auto& [index, page] : scrollView_->visiblePages()) {
        auto photoView = std::dynamic_pointer_cast<KXPhotoView>(page);
        if (!photoView) continue;
        // The spinner goes off before the photo is set, because setPhoto may turn it on again for
        // a page that still has no photo.
        photoView->showProgress(-1);
        showPhotoInView(photoSource_ ? photoSource_->photoAtIndex(index) : nullptr, *photoView);
    }
}

void KXPhotoViewController::resetVisiblePhotoViews() {
    if (!scrollView_) return;
    for (const auto& [index, page] : scrollView_->visiblePages()) {
        auto photoView = std::dynamic_pointer_cast<KXPhotoView>(page);
        // A page that is loading its own picture keeps its spinner; the others were waiting for
        // the source.
        if (photoView && !photoView->isLoading()) photoView->showProgress(-1);
    }
}

void KXPhotoViewController::showCaptions(bool show) {
    if (!scrollView_) return;
    for (const auto& [index, page] : scrollView_->visiblePages()) {
        if (auto photoView = std::dynamic_pointer_cast<KXPhotoView>(page)) photoView->setHidesCaption(!show);
    }
}

// ------------------------------------------------------------------ status without a page

bool KXPhotoViewController::statusViewWanted(bool asks) const {
    // A centre page shows loading and status itself, so the separate view is wanted only without
    // one. The check of innerView_ covers the time before loadView.
    return asks && (isViewAppearing() || hasViewAppeared()) && !centerPhotoView() && innerView_;
}

// Call only after statusViewWanted has answered true: innerView_ and scrollView_ are used
// unchecked, and loadView sets both.
KXPhotoView& KXPhotoViewController::statusView() {
    if (!photoStatusView_) {
        photoStatusView_ = ui::View::make<KXPhotoView>(scrollView_->frame());
        photoStatusView_->setDefaultImage(defaultImage_);
        photoStatusView_->setPhoto(nullptr);
        // Directly above the scroller, and so still below the toolbar, which loadView added on
        // top.
        innerView_->insertSubviewAbove(photoStatusView_, scrollView_.get());
    }
    return *photoStatusView_;
}

void KXPhotoViewController::showProgress(double progress) {
    if (statusViewWanted(progress >= 0)) {
        statusView().setHidden(false);
        photoStatusView_->showProgress(progress);
    } else if (photoStatusView_) {
        // Also reached when progress is asked for but a centre page exists, which puts away a view
        // left from before. Spinner and status share this view, so hiding the progress hides a
        // status text too; show the status afterwards.
        photoStatusView_->showProgress(-1);
        photoStatusView_->setHidden(true);
    }
}

void KXPhotoViewController::showStatus(const std::string& text) {
    // Kept even when the status view is not wanted, because showPhotoInView puts it on pages
    // without a photo.
    statusText_ = text;
    if (statusViewWanted(!text.empty())) {
        statusView().setHidden(false);
        photoStatusView_->showStatus(text);
    } else if (photoStatusView_) {
        photoStatusView_->showStatus({});
        photoStatusView_->setHidden(true);
    }
}

std::string KXPhotoViewController::statusText() const {
    return photoStatusView_ && !photoStatusView_->isHidden() ? photoStatusView_->statusText() : std::string();
}

void KXPhotoViewController::showActivity(const std::string& text) {
    if (!innerView_ || !scrollView_) return;
    if (!text.empty()) {
        auto label = ui::View::make<KXActivityLabel>(scrollView_->frame(), 3, text);
        // The tag is how the call with empty text finds the label again, as no field keeps it. A
        // call with text adds a label and an empty one removes one, so the calls come in pairs.
        label->setTag(kActivityTag);
        innerView_->addSubview(label);
        scrollView_->setScrollEnabled(false);
    } else {
        if (ui::View* label = innerView_->viewWithTag(kActivityTag)) label->removeFromSuperview();
        scrollView_->setScrollEnabled(true);
    }
}

// ------------------------------------------------------------------ model

bool KXPhotoViewController::canShowModel() { return photoSource_ && photoSource_->numberOfPhotos() > 0; }

void KXPhotoViewController::didRefreshModel() { updatePhotoView(); }

void KXPhotoViewController::didLoadModel(bool firstTime) {
    // For later loads modelDidFinishLoad renews the pages.
    if (firstTime) updatePhotoView();
}

void KXPhotoViewController::showLoading(bool show) { showProgress(show ? 0 : -1); }

void KXPhotoViewController::showEmpty(bool show) {
    if (show) {
        // The reload comes first: it drops the old pages, and statusViewWanted accepts the text
        // only when no centre page is left.
        if (scrollView_) scrollView_->reloadData();
        showStatus(KXToolkitLocalizedString("This photo set contains no photos."));
    } else {
        showStatus({});
    }
}

void KXPhotoViewController::showError(bool show) {
    // Without an error to describe, the status is cleared even when asked to show.
    if (show && modelError()) {
        showStatus(KXErrorDescription(*modelError()));
    } else {
        showStatus({});
    }
}

void KXPhotoViewController::modelDidFinishLoad(KXModel& model) {
    if (&model == photoSource_.get()) {
        // With the centre at 2 and 5 photos the pages are only refilled in place. With the centre
        // at 5 and 5 photos it moves back to 4, and the scroller must reload because its pages no
        // longer match.
        if (centerPhotoIndex_ < photoSource_->numberOfPhotos()) {
            updateVisiblePhotoViews();
        } else {
            moveToNextValidPhoto();
            if (scrollView_) scrollView_->reloadData();
            resetVisiblePhotoViews();
        }
    }
    KXModelViewController::modelDidFinishLoad(model);
}

// The source will not deliver now, so pages waiting for it drop their spinners before the base
// class shows the error.
void KXPhotoViewController::modelDidFailLoadWithError(KXModel& model, const core::Error& error) {
    resetVisiblePhotoViews();
    KXModelViewController::modelDidFailLoadWithError(model, error);
}

void KXPhotoViewController::modelDidCancelLoad(KXModel& model) {
    resetVisiblePhotoViews();
    KXModelViewController::modelDidCancelLoad(model);
}

void KXPhotoViewController::modelDidDeleteObjectAtIndexPath(KXModel& model, const KXObject& object,
                                                            const ui::IndexPath& indexPath) {
    // Only the loss of the centre photo is handled here.
    if (&model != photoSource_.get() || indexPath.row != centerPhotoIndex_) return;
    showActivity({});
    // Deleting index 4 of 5 leaves 4 photos and moves the centre to 3; deleting index 1 keeps the
    // index, and the following photo slides into it. The later indexes have shifted, so the
    // scroller reloads.
    moveToNextValidPhoto();
    if (scrollView_) scrollView_->reloadData();
    refresh();
}

// ------------------------------------------------------------------ view

void KXPhotoViewController::loadView() {
    const ui::Size screen = ui::Device::screenSize();
    KXPhotoScreenViews views = KXMakePhotoScreenViews();
    innerView_ = views.innerView;
    scrollView_ = views.scrollView;
    setView(views.view);

    auto self = shared_from_this();
    auto imageButton = [&](const char* url, const char* fallback, void (KXPhotoViewController::*member)()) {
        gfx::Image icon = KXURLCache::sharedCache().imageForURL(url);
        auto action = kxphotos::controllerAction(self, member);
        // When the icon cannot be had, the button shows the fallback text and works the same.
        return icon.isNull() ? ui::BarButtonItem::withTitle(fallback, ui::BarButtonItemStyle::Plain, action)
                             : ui::BarButtonItem::withImage(icon, ui::BarButtonItemStyle::Plain, action);
    };
    previousButton_ = imageButton("bundle://KXKit.bundle/images/previousIcon.png", "<",
                                  &KXPhotoViewController::previousAction);
    nextButton_ = imageButton("bundle://KXKit.bundle/images/nextIcon.png", ">", &KXPhotoViewController::nextAction);
    playButton_ = ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Play, kxphotos::controllerAction(self, &KXPhotoViewController::playAction));
    playButton_->setTag(1);
    // Sits at the bottom edge: a screen 480 high gives a top of 436. The flexible top margin keeps
    // it there when the view changes height.
    toolbar_ = ui::View::make<ui::Toolbar>(ui::Rect(0, std::round(screen.height - 44), std::round(screen.width), 44));
    toolbar_->setBarStyle(ui::BarStyle::BlackTranslucent);
    toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), previousButton_, ui::BarButtonItem::flexibleSpace(),
                        nextButton_, ui::BarButtonItem::flexibleSpace()});
    innerView_->addSubview(toolbar_);

    // shared_from_this gives a pointer to the base controller, which has to be cast to the viewer
    // before its scroller interfaces can be reached.
    auto me = std::dynamic_pointer_cast<KXPhotoViewController>(self);
    scrollView_->setDelegate(std::static_pointer_cast<KXScrollViewDelegate>(me));
    scrollView_->setDataSource(std::static_pointer_cast<KXScrollViewDataSource>(me));
    // Last, because it needs the scroller's data source and the buttons, and it applies the index
    // chosen before the view existed.
    updatePhotoView();
}

void KXPhotoViewController::updateChrome() {
    const int count = photoSource_ ? photoSource_->numberOfPhotos() : 0;
    if (count > 1) {
        // The index counts from 0 and the title from 1: index 0 of 3 reads "1 of 3".
        setTitle(core::format(KXToolkitLocalizedString("%d of %d"), {centerPhotoIndex_ + 1, count}));
    } else {
        setTitle(photoSource_ ? photoSource_->title() : std::string());
    }
    auto page = centerPhotoView();
    // A new button each time, so moving to another photo replaces a disabled "Saved" with a
    // working one.
    auto save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action,
                                                  kxphotos::controllerAction(shared_from_this(),
                                                                             &KXPhotoViewController::savePhoto));
    // Off while the page shows only the default image; imageViewDidLoadImage turns it on once the
    // picture arrives.
    save->setEnabled(page && page->hasRealImage());
    navigationItem().setRightBarButtonItem(save);
    if (playButton_) playButton_->setEnabled(count > 1);
    if (previousButton_) previousButton_->setEnabled(centerPhotoIndex_ > 0);
    // With 3 photos this is off at index 2. With none, 0 < -1 is false, so both buttons are off.
    if (nextButton_) nextButton_->setEnabled(centerPhotoIndex_ < count - 1);
}

void KXPhotoViewController::imageViewDidLoadImage(KXImageView& view, const gfx::Image&) {
    // Neighbours load pictures too, but the save button concerns the centre page alone.
    if (&view != centerPhotoView().get()) return;
    // A photo can be saved from its preview before the full picture arrives; that arrival must not
    // enable the "Saved" button.
    if (auto save = navigationItem().rightBarButtonItem(); save && save->title() != KXToolkitLocalizedString("Saved")) {
        save->setEnabled(true);
    }
}

void KXPhotoViewController::savePhoto() {
    auto page = centerPhotoView();
    if (!page || !page->hasRealImage()) return;
    // Saves the picture the page holds at this moment, which may still be a preview.
    auto saved = ui::PictureSaver::save(page->image());
    if (!saved.ok()) {
        auto alert = ui::View::make<ui::AlertView>(core::localizedText("The photo could not be saved."),
                                                   saved.error().message, core::localizedText("OK"));
        (void)alert->show();
        return;
    }
    // Has no action of its own and stays until updateChrome next builds the save button.
    auto done = ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Saved"), ui::BarButtonItemStyle::Bordered);
    done->setEnabled(false);
    navigationItem().setRightBarButtonItem(done);
}

// Stepping by hand ends the slideshow. The index is not changed here: it follows when the scroller
// reports its new page. At index 4 of 5 the test 5 < 5 fails and nothing moves.
void KXPhotoViewController::nextAction() {
    pauseAction();
    if (scrollView_ && centerPhotoIndex_ + 1 < numberOfPagesInScrollView(*scrollView_)) {
        scrollView_->setCenterPageIndex(centerPhotoIndex_ + 1);
    }
}

void KXPhotoViewController::previousAction() {
    pauseAction();
    if (scrollView_ && centerPhotoIndex_ > 0) scrollView_->setCenterPageIndex(centerPhotoIndex_ - 1);
}

void KXPhotoViewController::playAction() {
    // A second call leaves the running timer and its rhythm alone.
    if (isPlaying()) return;
    slideshowTimer_ = core::MainQueue::shared().every(kxphotos::kSlideshowInterval, [this] {
        if (!scrollView_) return;
        // Counted at each tick, as the source may have grown or shrunk since the start.
        const int count = numberOfPagesInScrollView(*scrollView_);
        if (count == 0) return;
        // Wraps round: index 4 of 5 goes to 0. The scroller is set directly, because nextAction
        // would stop the slideshow.
        scrollView_->setCenterPageIndex(centerPhotoIndex_ + 1 < count ? centerPhotoIndex_ + 1 : 0);
    }, weak_from_this());
}

void KXPhotoViewController::pauseAction() { slideshowTimer_.cancel(); }

bool KXPhotoViewController::isShowingChrome() const {
    ui::NavigationController* nav = navigationController();
    // The bar's alpha is the only record of the state. Without a navigation controller the chrome
    // counts as shown, so a tap hides it.
    return !nav || nav->navigationBar().alpha() != 0;
}

void KXPhotoViewController::showBars(bool show, bool animated) {
    ui::Application::shared().setStatusBarHidden(!show, animated);
    ui::NavigationBar* bar = navigationController() ? &navigationController()->navigationBar() : nullptr;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // One closure serves both the animated and the immediate path, so bars and captions change
    // together. It holds the viewer weakly and the toolbar strongly.
    auto change = [bar, toolbar = toolbar_, show, weak] {
        if (bar) bar->setAlpha(show ? 1 : 0);
        if (toolbar) toolbar->setAlpha(show ? 1 : 0);
        if (auto me = std::dynamic_pointer_cast<KXPhotoViewController>(weak.lock())) me->showCaptions(show);
    };
    if (animated) ui::View::animate(0.3, change);
    else change();
}

void KXPhotoViewController::viewWillDisappear(bool animated) {
    KXModelViewController::viewWillDisappear(animated);
    if (scrollView_) scrollView_->cancelTouches();
    // Nothing here starts the slideshow again when the viewer returns; that takes another
    // playAction.
    pauseAction();
}

// ------------------------------------------------------------------ thumbnails

std::shared_ptr<KXThumbsViewController> KXPhotoViewController::createThumbsViewController() {
    // With the viewer as its delegate, the grid reports a choice to
    // thumbsViewControllerDidSelectPhoto.
    auto grid = std::make_shared<KXThumbsViewController>(
        std::dynamic_pointer_cast<KXThumbsViewControllerDelegate>(shared_from_this()));
    grid->setPhotoSource(photoSource_);
    return grid;
}

void KXPhotoViewController::showThumbnails() {
    // A source that names an address has its grid opened through the navigator; otherwise the
    // viewer makes and pushes the grid itself.
    const std::string url = photoSource_ ? photoSource_->URLValueWithName(kxphotos::kThumbsName) : std::string();
    if (!url.empty()) {
        if (!thumbsController_) {
            // The grid for the address, made once with this viewer as its
            // delegate and kept here; the map hands it out for the address.
            KXURLMap& map = KXNavigator::navigator().URLMap();
            // The type inside std::any must match exactly when it is read, so the viewer goes in
            // as a ViewControllerPtr and must be read as one.
            KXURLQuery query{{"delegate", std::any(ui::ViewControllerPtr(shared_from_this()))}};
            thumbsController_ =
                std::dynamic_pointer_cast<KXThumbsViewController>(map.objectForURLQueryPattern(url, &query, nullptr));
            // The grid has to be registered before the address is opened. If the map made some
            // other kind of controller, the cast gave null: nothing is registered, and the next
            // call tries again.
            if (thumbsController_) map.setObjectForURL(thumbsController_, url);
        }
        (void)KXNavigatorOpenURL(url);
        return;
    }
    if (!thumbsController_) thumbsController_ = createThumbsViewController();
    if (ui::NavigationController* nav = navigationController()) {
        nav->pushViewController(thumbsController_, static_cast<ui::NavigationTransition>(4));
    }
}

void KXPhotoViewController::thumbsViewControllerDidSelectPhoto(KXThumbsViewController&,
                                                               const std::shared_ptr<KXPhoto>& photo) {
    // The centre is set before the grid is popped, so the viewer comes back already on the chosen
    // photo.
    setCenterPhoto(photo);
    if (ui::NavigationController* nav = navigationController()) {
        (void)nav->popViewController(static_cast<ui::NavigationTransition>(3));
    }
}

// ------------------------------------------------------------------ scroller

int KXPhotoViewController::numberOfPagesInScrollView(KXScrollView&) {
    // No source means no pages, which is also what lets the status view appear.
    return photoSource_ ? photoSource_->numberOfPhotos() : 0;
}

ui::ViewPtr KXPhotoViewController::scrollViewPageAtIndex(KXScrollView& scrollView, int index) {
    // A reused page keeps the delegate, caption style and default image it got when made; only its
    // frame and photo are renewed below.
    auto page = std::dynamic_pointer_cast<KXPhotoView>(scrollView.dequeueReusablePage());
    if (!page) {
        page = ui::View::make<KXPhotoView>(scrollView.bounds());
        page->setDelegate(std::dynamic_pointer_cast<KXImageViewDelegate>(shared_from_this()));
        page->setCaptionStyle(captionStyle_);
        page->setDefaultImage(defaultImage_);
        // A page made while the bars are hidden must start without its caption, as showCaptions
        // reached only the pages visible at that time.
        page->setHidesCaption(toolbar_ && toolbar_->alpha() == 0);
    }
    page->setFrame(scrollView.bounds());
    // Set even when there is no photo, since a reused page still holds its former one.
    showPhotoInView(photoSource_ ? photoSource_->photoAtIndex(index) : nullptr, *page);
    return page;
}

std::optional<ui::Size> KXPhotoViewController::scrollViewSizeOfPageAtIndex(KXScrollView&, int index) {
    auto photo = photoSource_ ? photoSource_->photoAtIndex(index) : nullptr;
    // An answer is given even for a hole, so the optional is never empty.
    return photo ? photo->size() : ui::Size();
}

void KXPhotoViewController::scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) {
    // The viewer's own moves store the index before the scroller hears of it; their echo stops
    // here instead of starting another refresh and a delayed load.
    if (index == centerPhotoIndex_) return;
    moveToPhotoAtIndex(index, true);
    refresh();
}

void KXPhotoViewController::scrollViewWillBeginDragging(KXScrollView&) {
    // Keeps a waiting full-picture load from firing in the middle of the drag;
    // scrollViewDidEndDecelerating starts the wait again.
    loadTimer_.cancel();
    showCaptions(false);
    showBars(false, true);
}

void KXPhotoViewController::scrollViewDidEndDecelerating(KXScrollView&) {
    startLoadTimer(kxphotos::kLoadDelayAfterDeceleration);
}

std::optional<bool> KXPhotoViewController::scrollViewShouldZoom(KXScrollView&) {
    auto page = centerPhotoView();
    // Until a real picture is there, zooming is refused, so the default image or an absent page
    // cannot be zoomed.
    return page && page->hasRealImage();
}

void KXPhotoViewController::scrollViewDidBeginZooming(KXScrollView&) {
    // Undone by scrollViewDidEndZooming on whichever page is the centre by then.
    if (auto page = centerPhotoView()) page->setHidesExtras(true);
}

void KXPhotoViewController::scrollViewDidEndZooming(KXScrollView&) {
    if (auto page = centerPhotoView()) page->setHidesExtras(false);
}

void KXPhotoViewController::scrollViewTapped(KXScrollView&, const ui::Touch&) {
    // Hiding fades over 0.3 seconds, while showing takes effect at once.
    if (isShowingChrome()) showBars(false, true);
    else showBars(true, false);
}
