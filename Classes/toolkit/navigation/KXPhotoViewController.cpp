#include "toolkit/navigation/KXPhotoViewController.h"

#include <cmath>

#include "core/Format.h"
#include "core/Localization.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/KXGlobal.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"

KXPhoto::~KXPhoto() = default;
KXPhotoSource::~KXPhotoSource() = default;

namespace kxphotos {

constexpr const char* kDefaultImageURL = "bundle://KXKit.bundle/images/photoDefault.png";
constexpr double kSlideshowInterval = 2;

// The best picture of the photo the cache holds now (null: none).
gfx::Image cachedImage(const KXPhoto& photo) {
    for (int version : {KXPhotoVersionLarge, KXPhotoVersionSmall, KXPhotoVersionThumbnail}) {
        std::string url = photo.URLForVersion(version);
        if (url.empty()) continue;
        gfx::Image image = KXURLCache::sharedCache().imageForURL(url);
        if (!image.isNull()) return image;
    }
    return {};
}

// A bar button that calls a member of the controller while it lives.
template <class F>
ui::BarButtonItem::Action controllerAction(const std::shared_ptr<ui::ViewController>& controller, F member) {
    std::weak_ptr<ui::ViewController> weak = controller;
    return [weak, member](ui::BarButtonItem&) {
        if (auto c = std::dynamic_pointer_cast<KXPhotoViewController>(weak.lock())) ((*c).*member)();
    };
}

}  // namespace kxphotos

KXPhotoViewController::KXPhotoViewController(std::shared_ptr<KXPhotoSource> source)
    : photoSource_(std::move(source)) {
    navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Photo")));
    setHidesBottomBarWhenPushed(true);
    defaultImage_ = KXURLCache::sharedCache().imageForURL(kxphotos::kDefaultImageURL);
}

KXPhotoViewController::~KXPhotoViewController() = default;

void KXPhotoViewController::setPhotoSource(std::shared_ptr<KXPhotoSource> source) {
    if (source == photoSource_) return;
    photoSource_ = std::move(source);
    centerPhotoIndex_ = 0;
    if (scrollView_) {
        scrollView_->reloadData();
        updatePhotoView();
    }
}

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
        return icon.isNull() ? ui::BarButtonItem::withTitle(fallback, ui::BarButtonItemStyle::Plain, action)
                             : ui::BarButtonItem::withImage(icon, ui::BarButtonItemStyle::Plain, action);
    };
    previousButton_ = imageButton("bundle://KXKit.bundle/images/previousIcon.png", "<",
                                  &KXPhotoViewController::previousAction);
    nextButton_ = imageButton("bundle://KXKit.bundle/images/nextIcon.png", ">", &KXPhotoViewController::nextAction);
    playButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Play,
                                                    kxphotos::controllerAction(self, &KXPhotoViewController::playAction));
    playButton_->setTag(1);
    toolbar_ = ui::View::make<ui::Toolbar>(ui::Rect(0, std::round(screen.height - 44), std::round(screen.width), 44));
    toolbar_->setBarStyle(ui::BarStyle::BlackTranslucent);
    toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), previousButton_, ui::BarButtonItem::flexibleSpace(),
                        nextButton_, ui::BarButtonItem::flexibleSpace()});
    innerView_->addSubview(toolbar_);

    auto me = std::dynamic_pointer_cast<KXPhotoViewController>(self);
    scrollView_->setDelegate(std::static_pointer_cast<KXScrollViewDelegate>(me));
    scrollView_->setDataSource(std::static_pointer_cast<KXScrollViewDataSource>(me));
    updatePhotoView();
}

std::shared_ptr<KXPhotoView> KXPhotoViewController::centerPhotoView() const {
    if (!scrollView_ || scrollView_->numberOfPages() == 0) return nullptr;
    return std::dynamic_pointer_cast<KXPhotoView>(scrollView_->centerPage());
}

void KXPhotoViewController::moveToPhotoAtIndex(int index) {
    const int count = photoSource_ ? photoSource_->numberOfPhotos() : 0;
    centerPhotoIndex_ = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    if (scrollView_) updatePhotoView();
}

void KXPhotoViewController::updatePhotoView() {
    if (photoSource_ && photoSource_->numberOfPhotos() == 0) {
        showStatus(KXToolkitLocalizedString("This photo set contains no photos."));
    } else {
        showStatus({});
    }
    scrollView_->setCenterPageIndex(centerPhotoIndex_);
    updateChrome();
}

void KXPhotoViewController::showStatus(const std::string& text) {
    if (text.empty()) {
        if (statusLabel_) statusLabel_->setHidden(true);
        if (statusLabel_) statusLabel_->setText({});
        return;
    }
    if (!statusLabel_) {
        statusLabel_ = ui::View::make<ui::Label>(scrollView_->frame());
        statusLabel_->setBackgroundColor(std::nullopt);
        statusLabel_->setTextColor(ui::Color::white());
        statusLabel_->setTextAlignment(gfx::TextAlign::Center);
        statusLabel_->setNumberOfLines(0);
        statusLabel_->setAutoresizingMask(ui::FlexibleSize);
        innerView_->insertSubviewAbove(statusLabel_, scrollView_.get());
    }
    statusLabel_->setHidden(false);
    statusLabel_->setText(text);
}

void KXPhotoViewController::updateChrome() {
    const int count = photoSource_ ? photoSource_->numberOfPhotos() : 0;
    if (count > 1) {
        setTitle(core::format(KXToolkitLocalizedString("%d of %d"), {centerPhotoIndex_ + 1, count}));
    } else {
        setTitle(photoSource_ ? photoSource_->title() : std::string());
    }
    auto page = centerPhotoView();
    auto save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action,
                                                  kxphotos::controllerAction(shared_from_this(),
                                                                             &KXPhotoViewController::savePhoto));
    save->setEnabled(page && page->hasRealImage());
    navigationItem().setRightBarButtonItem(save);
    playButton_->setEnabled(count > 1);
    previousButton_->setEnabled(centerPhotoIndex_ > 0);
    nextButton_->setEnabled(centerPhotoIndex_ < count - 1);
}

void KXPhotoViewController::savePhoto() {
    auto page = centerPhotoView();
    if (!page || !page->hasRealImage()) return;
    auto saved = ui::PictureSaver::save(page->image());
    if (!saved.ok()) {
        auto alert = ui::View::make<ui::AlertView>(core::localizedText("The photo could not be saved."),
                                                   saved.error().message, core::localizedText("OK"));
        (void)alert->show();
        return;
    }
    auto done = ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Saved"), ui::BarButtonItemStyle::Bordered);
    done->setEnabled(false);
    navigationItem().setRightBarButtonItem(done);
}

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
    if (isPlaying()) return;
    slideshowTimer_ = core::MainQueue::shared().every(kxphotos::kSlideshowInterval, [this] {
        if (!scrollView_) return;
        const int count = numberOfPagesInScrollView(*scrollView_);
        if (count == 0) return;
        scrollView_->setCenterPageIndex(centerPhotoIndex_ + 1 < count ? centerPhotoIndex_ + 1 : 0);
    }, weak_from_this());
}

void KXPhotoViewController::pauseAction() { slideshowTimer_.cancel(); }

bool KXPhotoViewController::isShowingChrome() const {
    ui::NavigationController* nav = navigationController();
    return !nav || nav->navigationBar().alpha() != 0;
}

void KXPhotoViewController::showBars(bool show, bool animated) {
    ui::Application::shared().setStatusBarHidden(!show, animated);
    ui::NavigationBar* bar = navigationController() ? &navigationController()->navigationBar() : nullptr;
    auto change = [bar, toolbar = toolbar_, show] {
        if (bar) bar->setAlpha(show ? 1 : 0);
        if (toolbar) toolbar->setAlpha(show ? 1 : 0);
    };
    if (animated) ui::View::animate(0.3, change);
    else change();
    if (!scrollView_) return;
    for (const auto& [index, page] : scrollView_->visiblePages()) {
        if (auto photoView = std::dynamic_pointer_cast<KXPhotoView>(page)) photoView->setHidesCaption(!show);
    }
}

void KXPhotoViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (scrollView_) scrollView_->cancelTouches();
    pauseAction();
}

// ---- scroller ----

int KXPhotoViewController::numberOfPagesInScrollView(KXScrollView&) {
    return photoSource_ ? photoSource_->numberOfPhotos() : 0;
}

void KXPhotoViewController::showPhotoInView(int index, KXPhotoView& page) {
    auto photo = photoSource_ ? photoSource_->photoAtIndex(index) : nullptr;
    gfx::Image image = photo ? kxphotos::cachedImage(*photo) : gfx::Image();
    if (photo && !image.isNull() && photo->size().width == 0) photo->setSize(image.size());
    page.setPhotoImage(image);
    page.showCaption(photo ? photo->caption() : std::string());
}

ui::ViewPtr KXPhotoViewController::scrollViewPageAtIndex(KXScrollView& scrollView, int index) {
    auto page = std::dynamic_pointer_cast<KXPhotoView>(scrollView.dequeueReusablePage());
    if (!page) {
        page = ui::View::make<KXPhotoView>(scrollView.bounds());
        page->setDefaultImage(defaultImage_);
        page->setHidesCaption(toolbar_ && toolbar_->alpha() == 0);
    }
    page->setFrame(scrollView.bounds());
    showPhotoInView(index, *page);
    return page;
}

std::optional<ui::Size> KXPhotoViewController::scrollViewSizeOfPageAtIndex(KXScrollView&, int index) {
    auto photo = photoSource_ ? photoSource_->photoAtIndex(index) : nullptr;
    return photo ? photo->size() : ui::Size();
}

void KXPhotoViewController::scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) {
    centerPhotoIndex_ = index;
    updateChrome();
}

void KXPhotoViewController::scrollViewWillBeginDragging(KXScrollView&) { showBars(false, true); }

std::optional<bool> KXPhotoViewController::scrollViewShouldZoom(KXScrollView&) {
    auto page = centerPhotoView();
    return page && page->hasRealImage();
}

void KXPhotoViewController::scrollViewDidBeginZooming(KXScrollView&) {
    if (auto page = centerPhotoView()) page->setHidesExtras(true);
}

void KXPhotoViewController::scrollViewDidEndZooming(KXScrollView&) {
    if (auto page = centerPhotoView()) page->setHidesExtras(false);
}

void KXPhotoViewController::scrollViewTapped(KXScrollView&, const ui::Touch&) {
    if (isShowingChrome()) showBars(false, true);
    else showBars(true, false);
}
