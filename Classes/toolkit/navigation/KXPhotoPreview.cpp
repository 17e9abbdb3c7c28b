/*
 * Shows one picture in a single-page, zoomable scroller and passes it on through the settings
 * store. loadView reads the forum's settings, decides which destinations to offer and builds a
 * toolbar for two or a bar button for one, so the forum address and upload permission must be set
 * before the view loads. The upload buttons end in upload, which moves on only when storePicture
 * has succeeded. The scroller reports taps, drags, zooming and rotation back here, and these show
 * or hide the bars and the page's extras.
 */
#include "toolkit/navigation/KXPhotoPreview.h"

#include <cmath>

#include "core/Localization.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "toolkit/style/KXGlobal.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace kxpreview {

// A per-forum key: the forum's base address in place of "%@".
std::string forumKey(std::string_view format, const std::string& forumURL) {
    // Only the first "%@" is replaced: "VTRS_maxAttachments:%@" with forum F gives
    // "VTRS_maxAttachments:F". A format without the mark comes back unchanged, so its key would be
    // the same for every forum.
    std::string key(format);
    size_t at = key.find("%@");
    if (at != std::string::npos) key.replace(at, 2, forumURL);
    return key;
}

}  // namespace kxpreview

std::optional<std::string> kxHostedServiceBase(std::string_view serviceURL) {
    std::string url(serviceURL);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.size() <= 8 || core::text::lowercase(url.substr(0, 8)) != "https://") return std::nullopt;
    // The cast matters where char is signed: bytes above 0x7f would be negative there and count as
    // blanks.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
    return url;
}

KXPhotoPreviewController::KXPhotoPreviewController() {
    navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle(KXToolkitLocalizedString("Photo")));
    isOniPad_ = core::Settings::shared().boolForKey(kKXIsOniPadKey);
    if (!isOniPad_) {
        setStatusBarStyle(1);
        setWantsFullScreenLayout(true);
    }
    setNavigationBarStyle(2);
    setNavigationBarTintColor(std::nullopt);
    setHidesBottomBarWhenPushed(true);
}

KXPhotoPreviewController::KXPhotoPreviewController(const gfx::Image& image) : KXPhotoPreviewController() {
    previewImage_ = image;
}

KXPhotoPreviewController::~KXPhotoPreviewController() = default;

void KXPhotoPreviewController::loadView() {
    const ui::Size screen = ui::Device::screenSize();
    KXPhotoScreenViews views = KXMakePhotoScreenViews();
    innerView_ = views.innerView;
    scrollView_ = views.scrollView;
    setView(views.view);

    const core::Settings& settings = core::Settings::shared();
    // The hosted road only ever posts to an https service; any other address
    // would be refused at upload, so it is not offered at all.
    offersHosted_ = settings.boolForKey(kxpreview::forumKey(kKXEnableHostedAttachmentKey, forumURL_)) &&
                    kxHostedServiceBase(settings.stringForKey(kKXHostedImageServiceKey)).has_value();
    const int64_t maxAttachments = settings.integerForKey(kxpreview::forumKey(kKXMaxAttachmentsKey, forumURL_));
    // A negative attachment limit, a missing upload permission or a JPEG size limit of 0 takes the
    // forum road away; an attachment limit of 0 does not.
    offersForum_ = maxAttachments >= 0 && canUpload_ &&
                   settings.integerForKey(kxpreview::forumKey(kKXMaxJPGFileSizeKey, forumURL_)) != 0;

    // The handlers hold the controller weakly, because it owns the toolbar that owns them and a
    // strong pointer would keep both alive for good. A press after the controller is gone does
    // nothing.
    std::weak_ptr<ViewController> self = weak_from_this();
    auto action = [self](bool hosted) {
        return [self, hosted](ui::BarButtonItem&) {
            if (auto c = std::dynamic_pointer_cast<KXPhotoPreviewController>(self.lock())) c->upload(hosted);
        };
    };
    if (offersForum_ && offersHosted_) {
        toolbar_ = ui::View::make<ui::Toolbar>(
            ui::Rect(0, std::round(screen.height - 44), std::round(screen.width), 44));
        toolbar_->setBarStyle(ui::BarStyle::BlackTranslucent);
        // The flexible top margin keeps the bar at the bottom edge when the view's height changes.
        toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        auto label = ui::View::make<ui::Label>(ui::Rect(0, 0, 80, 20));
        label->setBackgroundColor(std::nullopt);
        label->setTextColor(ui::Color::white());
        label->setFont(gfx::Font::system(14));
        label->setText(KXToolkitLocalizedString("Upload To..."));
        toolbar_->setItems({ui::BarButtonItem::withCustomView(label), ui::BarButtonItem::flexibleSpace(),
                            ui::BarButtonItem::withTitle(core::localizedText("This Forum"),
                                                         ui::BarButtonItemStyle::Bordered, action(false)),
                            ui::BarButtonItem::withTitle(core::localizedText("Zubrik Hosted"),
                                                         ui::BarButtonItemStyle::Bordered, action(true)),
                            ui::BarButtonItem::flexibleSpace()});
        innerView_->addSubview(toolbar_);
    } else if (offersForum_ || offersHosted_) {
        // With one road left, its absence or presence names the target: forum only gives
        // action(false), hosted only gives action(true).
        navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
            core::localizedText("Upload"), ui::BarButtonItemStyle::Done, action(!offersForum_)));
    }

    // The controller must already be held by a shared_ptr when its view loads. The scroller is
    // wired before updatePhotoView, which needs its data source to get a page.
    auto selfPtr = std::dynamic_pointer_cast<KXPhotoPreviewController>(shared_from_this());
    scrollView_->setDelegate(std::static_pointer_cast<KXScrollViewDelegate>(selfPtr));
    scrollView_->setDataSource(std::static_pointer_cast<KXScrollViewDataSource>(selfPtr));
    updatePhotoView();
}

std::shared_ptr<KXPhotoView> KXPhotoPreviewController::centerPhotoView() const {
    // Null before loadView, and also when the centre page is not a KXPhotoView; callers check for
    // it.
    return scrollView_ ? std::dynamic_pointer_cast<KXPhotoView>(scrollView_->centerPage()) : nullptr;
}

void KXPhotoPreviewController::updatePhotoView() {
    scrollView_->setCenterPageIndex(0);
    if (auto page = centerPhotoView()) page->setPhotoImage(previewImage_);
}

ui::ViewPtr KXPhotoPreviewController::scrollViewPageAtIndex(KXScrollView& scrollView, int) {
    if (auto page = scrollView.dequeueReusablePage()) return page;
    auto page = ui::View::make<KXPhotoView>(view()->bounds());
    page->setHidesCaption(true);
    // The page gets its picture directly and no KXPhoto, so it has no versions to load. A null
    // picture turns into the page's default image.
    page->setPhotoImage(previewImage_);
    return page;
}

// Encodes first, then writes the picture, then the two flags. A failure in either of the first two
// steps returns before the flags are touched, so this call never announces a picture it did not
// store.
core::Status KXPhotoPreviewController::storePicture(bool hosted) {
    auto jpeg = previewImage_.encodeJPEG(1.0);
    if (!jpeg.ok()) return jpeg.error();
    core::Settings& settings = core::Settings::shared();
    if (auto stored = settings.trySet(kKXAttachedImageKey, core::Value::data(std::move(jpeg.value()))); !stored.ok()) {
        return stored.error();
    }
    settings.set(kKXHasAttachedImageKey, core::Value(true));
    settings.set(kKXUploadToHostedKey, core::Value(hosted));
    return core::okStatus();
}

void KXPhotoPreviewController::upload(bool hosted) {
    if (core::Status stored = storePicture(hosted); !stored.ok()) {
        // Nothing was handed on: say so and let the user try again or leave.
        auto alert = ui::View::make<ui::AlertView>(KXToolkitLocalizedString("Error"),
                                                   core::localizedText("The picture could not be attached."),
                                                   core::localizedText("OK"));
        (void)alert->show();
        return;
    }
    if (isOniPad_) {
        // Posted only after the store has succeeded, since an observer may read the settings at
        // once. This branch does not dismiss the screen itself.
        core::NotificationCenter::shared().post(kKXImageChosenNotification);
    } else {
        // The preview stands inside the picker: the picker leaves with it.
        UIViewControllerKXCategory::dismissModalViewController(*this);
    }
}

void KXPhotoPreviewController::uploadToForum() { upload(false); }

void KXPhotoPreviewController::uploadToHosted() { upload(true); }

bool KXPhotoPreviewController::isShowingChrome() const {
    ui::NavigationController* nav = navigationController();
    // Without a navigation controller the bars count as shown, so a tap then asks to hide them.
    // The exact comparison with 0 works because showBars sets the alpha to exactly 0 or 1.
    return !nav || nav->navigationBar().alpha() != 0;
}

void KXPhotoPreviewController::showBars(bool show, bool animated) {
    ui::NavigationController* nav = navigationController();
    if (!isOniPad_) ui::Application::shared().setStatusBarHidden(!show, animated);
    if (nav) {
        // Hiding changes only the alpha, never the hidden state, and isShowingChrome relies on
        // that. Showing also lifts the hidden state first, as a hidden bar would stay invisible at
        // any alpha.
        if (show) nav->navigationBar().setHidden(false);
        ui::NavigationBar* bar = &nav->navigationBar();
        auto fade = [bar, show] { bar->setAlpha(show ? 1 : 0); };
        if (animated) ui::View::animate(0.3, fade);
        else fade();
    }
    const double target = show ? 1 : 0;
    // A toolbar exists only when both roads are offered; one already at the target alpha is left
    // alone, so no needless animation starts.
    if (!toolbar_ || toolbar_->alpha() == target) return;
    auto change = [toolbar = toolbar_, target] { toolbar->setAlpha(target); };
    if (animated) ui::View::animate(0.3, change);
    else change();
}

void KXPhotoPreviewController::scrollViewTapped(KXScrollView&, const ui::Touch&) {
    // Hiding fades, while showing takes effect at once.
    if (isShowingChrome()) showBars(false, true);
    else showBars(true, false);
}

void KXPhotoPreviewController::setExtrasHidden(bool hidden) {
    if (auto page = centerPhotoView()) page->setHidesExtras(hidden);
}

// Extras vanish at once when a rotation or zoom begins and fade back in when it ends;
// KXPhotoView::setHidesExtras makes that difference.
void KXPhotoPreviewController::scrollViewWillRotate(KXScrollView&, int) { setExtrasHidden(true); }
void KXPhotoPreviewController::scrollViewDidRotate(KXScrollView&) { setExtrasHidden(false); }
void KXPhotoPreviewController::scrollViewDidBeginZooming(KXScrollView&) { setExtrasHidden(true); }
void KXPhotoPreviewController::scrollViewDidEndZooming(KXScrollView&) { setExtrasHidden(false); }

void KXPhotoPreviewController::updateToolbarWithOrientation(int orientation) {
    if (!toolbar_ || !isViewLoaded()) return;
    // The bar is lower in landscape and stays on the bottom edge: in a view 320 high it is 34 high
    // and starts at 286.
    const double h = ui::isLandscape(orientation) ? 34 : 44;
    ui::Rect f = toolbar_->frame();
    toolbar_->setFrame(ui::Rect(f.minX(), view()->height() - h, f.width(), h));
}

void KXPhotoPreviewController::viewWillAppear(bool animated) {
    KXModelViewController::viewWillAppear(animated);
    // loadView builds the toolbar at the portrait height, and the device may have turned while the
    // screen was away, so the height is worked out again.
    updateToolbarWithOrientation(KXCurrentInterfaceOrientation());
    if (auto* nav = navigationController()) nav->navigationBar().setHidden(false);
}

void KXPhotoPreviewController::viewWillDisappear(bool animated) {
    KXModelViewController::viewWillDisappear(animated);
    if (scrollView_) scrollView_->cancelTouches();
    // showBars may have hidden the status bar, which belongs to the whole application; without
    // this the next screen would come up without it.
    ui::Application::shared().setStatusBarHidden(false);
}

bool KXPhotoPreviewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return KXOrientationIsSupported(orientation);
}

void KXPhotoPreviewController::willAnimateRotationToInterfaceOrientation(int orientation, double duration) {
    KXModelViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    updateToolbarWithOrientation(orientation);
}
