/*
 * Shows a web address as a page with its title, address and load status, inside a screen with a
 * toolbar for history, reload and sharing. The page view does not render HTML: it fetches the
 * document, takes the title from it and offers to open the address in the desktop's browser. It
 * owns the history and the single current request, and reports each stage to its delegate. The
 * controller is that delegate: it records the pending address, swaps the stop and refresh buttons
 * and updates the title. Its views can be released and built again, hence the null checks.
 */
#include "toolkit/style/KXWebController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/Text.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/loading/KXURLResponse.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "ui/ActionSheet.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/Opener.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace {

// Counted in decoded characters, not bytes.
constexpr size_t kKXWebPageTitleLimit = 300;
constexpr double kKXWebPageMargin = 12;

std::string webLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The scheme of an address in lower case ("" when it has none).
std::string webScheme(const std::string& url) {
    const size_t colon = url.find(':');
    // A leading colon leaves no scheme in front of it, so it counts as none.
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // A character that cannot stand in a scheme means the colon belongs to something later,
        // such as a path: "a/b:c" has no scheme.
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return {};
    }
    return webLower(url.substr(0, colon));
}

// Decides what may be handed to an outside browser; the comparison works for "HTTP" too, as
// webScheme lowers the case.
bool webIsPageScheme(const std::string& url) {
    const std::string scheme = webScheme(url);
    return scheme == "http" || scheme == "https";
}

}  // namespace

// The text of the document's first <title> element, entities decoded, white
// space folded, malformed bytes replaced and cut after a few hundred
// characters; empty when there is none.
std::string KXWebPageView::documentTitle(std::string_view html) {
    // Only the first 256 KiB are searched, which bounds the work on a huge document. Lowering goes
    // byte by byte and keeps the length, so positions found in the copy also fit html, from which
    // the title is cut with its case intact.
    const std::string lower = webLower(html.substr(0, std::min<size_t>(html.size(), 256 * 1024)));
    size_t open = lower.find("<title");
    if (open == std::string::npos) return {};
    // Moves on to the end of the opening tag, so attributes inside it do not become part of the
    // title.
    open = lower.find('>', open);
    if (open == std::string::npos) return {};
    const size_t close = lower.find("</title", open);
    if (close == std::string::npos) return {};
    std::string raw = core::text::sanitizeUtf8(html.substr(open + 1, close - open - 1));
    // The ampersand must come last. "&amp;lt;" then ends as the text "&lt;"; decoded first, it
    // would turn into "<" by a second replacement.
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [entity, text] : kEntities) {
        // The search resumes after the character just written, so "&amp;amp;" becomes "&amp;" and
        // is not decoded again.
        for (size_t at = raw.find(entity); at != std::string::npos; at = raw.find(entity, at + 1)) {
            raw.replace(at, std::char_traits<char>::length(entity), text);
        }
    }
    std::string folded;
    bool space = false;
    size_t characters = 0;
    for (size_t i = 0; i < raw.size() && characters < kKXWebPageTitleLimit;) {
        // decodeAt moves i forward, which is why the loop has no step of its own.
        const char32_t c = core::text::decodeAt(raw, i);
        if (c < 0x20 || c == ' ' || c == 0x7F) {
            // White space is only noted here and written before the next visible character.
            // Leading and trailing runs therefore vanish and inner ones shrink to one space: "  A
            // \n B " becomes "A B".
            space = !folded.empty();
            continue;
        }
        if (space) folded += ' ', ++characters;
        space = false;
        core::text::appendUtf8(folded, c);
        ++characters;
    }
    return folded;
}

KXWebPageViewDelegate::~KXWebPageViewDelegate() = default;
KXWebControllerDelegate::~KXWebControllerDelegate() = default;

// =================================================================== the page

KXWebPageView::KXWebPageView(const gfx::Rect& frame) : ui::View(frame) {
    // The three labels and the button sit in document_, so a header can push them down as one
    // block.
    setBackgroundColor(gfx::Color::white());
    setClipsToBounds(true);
    document_ = std::make_shared<ui::View>();
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(gfx::Font::boldSystem(17));
    titleLabel_->setNumberOfLines(3);
    titleLabel_->setTextAlignment(gfx::TextAlign::Center);
    addressLabel_ = std::make_shared<ui::Label>();
    addressLabel_->setFont(gfx::Font::system(13));
    addressLabel_->setTextColor(gfx::Color::rgba(0.3, 0.3, 0.3));
    addressLabel_->setNumberOfLines(2);
    addressLabel_->setLineBreakMode(gfx::LineBreak::TruncateMiddle);
    addressLabel_->setTextAlignment(gfx::TextAlign::Center);
    statusLabel_ = std::make_shared<ui::Label>();
    statusLabel_->setFont(gfx::Font::system(13));
    statusLabel_->setTextColor(gfx::Color::rgba(0.45, 0.45, 0.45));
    statusLabel_->setTextAlignment(gfx::TextAlign::Center);
    openButton_ = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    openButton_->setTitle(KXToolkitLocalizedString("Open in Browser"));
    // Stays off until startLoad has an address that may be opened outside.
    openButton_->setEnabled(false);
    openButton_->addAction(
        ui::TouchUpInside, [this] { (void)openInDesktopBrowser(); }, this);
    document_->addSubview(titleLabel_);
    document_->addSubview(addressLabel_);
    document_->addSubview(statusLabel_);
    document_->addSubview(openButton_);
    addSubview(document_);
}

KXWebPageView::~KXWebPageView() {
    // The delegate is cleared and request_ emptied before the cancel, so a cancel callback finds
    // no matching request and tells no one about a page that is being destroyed.
    delegate_ = nullptr;
    if (auto request = std::move(request_)) request->cancel();
}

// index_ means something only while history_ has entries.
std::string KXWebPageView::currentURL() const { return history_.empty() ? std::string() : history_[index_]; }

void KXWebPageView::loadURL(const std::string& url) {
    // The delegate is asked before the history changes, so a refused address leaves no entry
    // behind.
    if (delegate_ && !delegate_->webViewShouldStartLoad(*this, url)) return;
    // Loading from the middle drops the forward entries: with A, B, C and index 1, the list is cut
    // to A, B, and D then makes it A, B, D with index 2.
    if (!history_.empty()) history_.resize(index_ + 1);
    history_.push_back(url);
    index_ = history_.size() - 1;
    startLoad(url);
}

void KXWebPageView::goBack() {
    if (!canGoBack()) return;
    const std::string& url = history_[index_ - 1];
    // index_ still names the current page while the delegate decides; a refusal leaves it there.
    if (delegate_ && !delegate_->webViewShouldStartLoad(*this, url)) return;
    --index_;
    startLoad(history_[index_]);
}

void KXWebPageView::goForward() {
    if (!canGoForward()) return;
    const std::string& url = history_[index_ + 1];
    if (delegate_ && !delegate_->webViewShouldStartLoad(*this, url)) return;
    ++index_;
    startLoad(history_[index_]);
}

void KXWebPageView::reload() {
    if (history_.empty()) return;
    // Loads the current entry again without adding one, so the way back and forward stays the
    // same.
    const std::string url = history_[index_];
    if (delegate_ && !delegate_->webViewShouldStartLoad(*this, url)) return;
    startLoad(url);
}

void KXWebPageView::stopLoading() {
    // The local pointer keeps the request alive through cancel(), as requestDidCancelLoad lets go
    // of request_.
    if (auto request = request_) request->cancel();
}

void KXWebPageView::startLoad(const std::string& url) {
    // Moving the old request out first makes its cancel callback fail the identity check.
    // Otherwise the delegate would hear of a failed load just as the new one begins, and the
    // controller would drop the address it has just noted.
    if (auto previous = std::move(request_)) previous->cancel();
    // Cleared at the start, so a load that fails does not go on showing the previous page's title.
    title_.clear();
    titleLabel_->setText(std::string());
    addressLabel_->setText(url);
    // Both tests must pass: the platform has to allow the address, and it has to be http or https.
    openButton_->setEnabled(ui::isExternalURLAllowed(url) && webIsPageScheme(url));
    showState(KXToolkitLocalizedString("Loading..."));
    auto request = KXURLRequest::requestWithURL(url, this);
    request->setResponse(std::make_shared<KXURLDataResponse>());
    request->setCachePolicy(KXURLRequestCachePolicy::Network | KXURLRequestCachePolicy::NoDiskStore);
    // Set before the delegate is told. If the delegate starts another load from its callback,
    // request_ then differs from the local request and this one is not sent.
    request_ = request;
    if (delegate_) delegate_->webViewDidStartLoad(*this);
    if (request_ != request) return;  // the delegate moved on meanwhile
    (void)request->send();
}

void KXWebPageView::requestDidFinishLoad(KXURLRequest& request) {
    // A late answer from a request that has been replaced must not touch the page; the same test
    // opens the other two callbacks.
    if (request_.get() != &request) return;
    // Let go before the delegate is called, so a load it starts from the callback finds no old
    // request to cancel.
    request_.reset();
    // A response of another kind leaves the title empty, as startLoad set it.
    if (auto* response = dynamic_cast<KXURLDataResponse*>(request.response().get())) {
        const core::Bytes& data = response->data();
        title_ = documentTitle(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    titleLabel_->setText(title_);
    showState({});
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void KXWebPageView::requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) {
    if (request_.get() != &request) return;
    request_.reset();
    showState(KXErrorDescription(error));
    if (delegate_) delegate_->webViewDidFailLoad(*this, &error);
}

void KXWebPageView::requestDidCancelLoad(KXURLRequest& request) {
    if (request_.get() != &request) return;
    request_.reset();
    showState({});
    // A null error tells the delegate that the load was cancelled and did not fail.
    if (delegate_) delegate_->webViewDidFailLoad(*this, nullptr);
}

void KXWebPageView::showState(const std::string& status) {
    statusLabel_->setText(status);
    // The status text may change its height, and the button below it moves along.
    setNeedsLayout();
}

core::Status KXWebPageView::openInDesktopBrowser() const {
    const std::string url = currentURL();
    // Also answers with an error when nothing has been loaded, since an empty address has no
    // scheme.
    if (!webIsPageScheme(url)) {
        return core::Error(ui::desktoperr::kDomain, ui::desktoperr::SchemeNotAllowed, "Not a web address");
    }
    return ui::openExternalURL(url);
}

void KXWebPageView::setHeaderView(ui::ViewPtr header) {
    if (header == header_) return;
    // The old header leaves only if it is not the new one, which the test above has ruled out.
    if (header_) header_->removeFromSuperview();
    header_ = std::move(header);
    if (header_) {
        // The header keeps its own height, rounded to whole units, and is stretched to the page's
        // width.
        header_->setFrame(gfx::Rect(0, 0, width(), std::round(header_->height())));
        addSubview(header_);
    }
    setNeedsLayout();
}

void KXWebPageView::layoutSubviews() {
    const double top = header_ ? header_->height() : 0;
    if (header_) header_->setFrame(gfx::Rect(0, 0, width(), header_->height()));
    // A header taller than the page leaves the document a height of 0, never a negative one.
    document_->setFrame(gfx::Rect(0, top, width(), std::max(0.0, height() - top)));
    const double w = std::max(0.0, width() - 2 * kKXWebPageMargin);
    // The text starts 60 above a third of the height, but not above the margin: a height of 480
    // gives 160 - 60 = 100, while 200 gives 6 and so becomes 12.
    double y = std::max(kKXWebPageMargin, std::floor(document_->height() / 3 - 60));
    const gfx::Size title = titleLabel_->sizeThatFits(gfx::Size(w, 0));
    titleLabel_->setFrame(gfx::Rect(kKXWebPageMargin, y, w, std::ceil(title.height)));
    // Each part starts below the measured height of the one before, so a title that wraps pushes
    // the rest down.
    y += std::ceil(title.height) + 8;
    const gfx::Size address = addressLabel_->sizeThatFits(gfx::Size(w, 0));
    addressLabel_->setFrame(gfx::Rect(kKXWebPageMargin, y, w, std::ceil(address.height)));
    y += std::ceil(address.height) + 8;
    const gfx::Size status = statusLabel_->sizeThatFits(gfx::Size(w, 0));
    statusLabel_->setFrame(gfx::Rect(kKXWebPageMargin, y, w, std::ceil(status.height)));
    y += std::ceil(status.height) + 16;
    // At most 200 wide and centred: a width of 320 leaves 296 between the margins, so the button
    // is 200 wide and starts at 60.
    const double buttonWidth = std::min(w, 200.0);
    openButton_->setFrame(gfx::Rect(std::floor((width() - buttonWidth) / 2), y, buttonWidth, 37));
}

std::string KXWebPageView::describe() const {
    std::string line = ui::View::describe() + " " + ui::describeQuoted(currentURL());
    if (isLoading()) line += " loading";
    return line;
}

// ============================================================= the controller

KXWebController::KXWebController() { setHidesBottomBarWhenPushed(true); }

KXWebController::~KXWebController() {
    // The page view may be held elsewhere and outlive the controller; it must not keep a pointer
    // to it.
    if (webView_) webView_->setDelegate(nullptr);
}

void KXWebController::initWithNavigatorURL(const std::string& url, const KXURLQuery* query) {
    // A "request" entry in the query wins over the navigator's own address, which is used only
    // when that entry is missing or empty.
    const std::string request = query ? query->text("request") : std::string();
    if (!request.empty()) {
        openRequest(request);
    } else {
        openURL(url);
    }
}

KXURLTargetClassPtr KXWebController::targetClass() {
    // Built on the first call and shared by all later ones.
    static const KXURLTargetClassPtr cls = [] {
        auto c = KXURLTargetClass::of<KXWebController>("KXWebController");
        c->setMethod(kKXInitWithNavigatorURLQuery,
                     KXURLMethod{{KXURLArgType::Object, KXURLArgType::Object},
                                 [](ui::ViewController& self, const KXURLArguments& args) -> ui::ViewControllerPtr {
                                     auto& web = dynamic_cast<KXWebController&>(self);
                                     // The pointer form of any_cast gives null for an argument of
                                     // another type instead of throwing; a missing or unsuitable
                                     // address becomes an empty string.
                                     const auto* url = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
                                     const auto* query =
                                         args.size() < 2 ? nullptr : std::any_cast<KXURLQuery>(&args[1]);
                                     web.initWithNavigatorURL(url ? *url : std::string(), query);
                                     return self.shared_from_this();
                                 }});
        return KXURLTargetClassPtr(c);
    }();
    return cls;
}

void KXWebController::openURL(const std::string& url) { openRequest(url); }

void KXWebController::openRequest(const std::string& url) {
    (void)view();
    // Asking for view() first makes loadView run if needed, and loadView creates webView_.
    if (webView_) webView_->loadURL(url);
}

std::string KXWebController::URL() const {
    // While a load is pending its address counts as the current one; it is noted before the page's
    // history changes.
    if (loadingURL_) return *loadingURL_;
    return webView_ ? webView_->currentURL() : std::string();
}

void KXWebController::setHeaderView(ui::ViewPtr header) {
    if (header == headerView_) return;
    // The controller keeps the header itself, so loadView can put it on a new page view after the
    // old one was released.
    headerView_ = std::move(header);
    (void)view();
    if (webView_) webView_->setHeaderView(headerView_);
}

// ------------------------------------------------------------------- the view

void KXWebController::loadView() {
    // The base class makes the root view, which the page and the toolbar are then added to.
    KXViewController::loadView();
    ui::View& root = *view();

    webView_ = std::make_shared<KXWebPageView>(KXFrameBetweenBars());
    webView_->setDelegate(this);
    webView_->setAutoresizingMask(ui::FlexibleSize);
    if (headerView_) webView_->setHeaderView(headerView_);
    root.addSubview(webView_);

    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White);
    spinner->startAnimating();
    // Kept ready but not shown; webViewDidStartLoad puts it in the navigation bar.
    activityItem_ = ui::BarButtonItem::withCustomView(spinner);

    // The buttons act on this controller only while it lives.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Turns a member function into a button handler. The handler holds only a weak pointer, so the
    // buttons, which the controller owns, do not keep it alive in a cycle.
    auto act = [weak](void (KXWebController::*fn)()) {
        return [weak, fn](ui::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<KXWebController>(weak.lock())) ((*self).*fn)();
        };
    };
    KXURLCache& cache = KXURLCache::sharedCache();
    backButton_ = ui::BarButtonItem::withImage(cache.imageForURL("bundle://KXKit.bundle/images/backIcon.png"),
                                               ui::BarButtonItemStyle::Plain, act(&KXWebController::backAction));
    backButton_->setTag(kBackTag);
    backButton_->setEnabled(false);
    // Without the bundled image the button shows an arrow character, so it does not end up blank.
    if (backButton_->image().isNull()) backButton_->setTitle("\u25C0");
    forwardButton_ = ui::BarButtonItem::withImage(cache.imageForURL("bundle://KXKit.bundle/images/forwardIcon.png"),
                                                  ui::BarButtonItemStyle::Plain, act(&KXWebController::forwardAction));
    forwardButton_->setTag(kForwardTag);
    forwardButton_->setEnabled(false);
    if (forwardButton_->image().isNull()) forwardButton_->setTitle("\u25B6");
    refreshButton_ =
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, act(&KXWebController::refreshAction));
    refreshButton_->setTag(kReloadStopTag);
    stopButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, act(&KXWebController::stopAction));
    // Shares its tag with the refresh button on purpose: replaceItemWithTag finds whichever of the
    // two is in the toolbar and puts the other in its place.
    stopButton_->setTag(kReloadStopTag);
    shareButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, act(&KXWebController::shareAction));

    const double barHeight = KXCurrentBarHeight();
    toolbar_ = std::make_shared<ui::Toolbar>(gfx::Rect(0, std::round(root.height() - barHeight),
                                                       std::round(root.width()), std::round(barHeight)));
    // The flexible top margin keeps the bar at the bottom edge when the root view changes height.
    toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    toolbar_->setTintColor(KXGlobalDefaultSheet()->navigationBarTintColor());
    // The stop button is left out, as it takes the refresh button's slot only during a load.
    toolbar_->setItems({backButton_, ui::BarButtonItem::flexibleSpace(), forwardButton_,
                        ui::BarButtonItem::flexibleSpace(), refreshButton_, ui::BarButtonItem::flexibleSpace(),
                        shareButton_});
    root.addSubview(toolbar_);
}

void KXWebController::releaseViews() {
    // Cut before the pointer is dropped, in case the page view lives on elsewhere.
    if (webView_) webView_->setDelegate(nullptr);
    webView_.reset();
    toolbar_.reset();
    backButton_.reset();
    forwardButton_.reset();
    refreshButton_.reset();
    stopButton_.reset();
    shareButton_.reset();
    activityItem_.reset();
}

void KXWebController::viewDidUnload() {
    KXViewController::viewDidUnload();
    releaseViews();
}

void KXWebController::viewWillAppear(bool animated) {
    KXViewController::viewWillAppear(animated);
    // The bar height may have changed while the screen was hidden, for instance by a rotation.
    updateToolbarWithOrientation(interfaceOrientation());
}

void KXWebController::viewWillDisappear(bool animated) {
    // Whatever the page area held, the screen's own window takes the keys again.
    if (isViewLoaded()) {
        ui::Window* window = view()->window();
        if (window && ui::Application::shared().keyWindow() != window) window->makeKeyAndVisible();
    }
    KXViewController::viewWillDisappear(animated);
}

void KXWebController::updateToolbarWithOrientation(int /*orientation*/) {
    if (!toolbar_ || !webView_) return;
    toolbar_->setHeight(KXCurrentBarHeight());
    // Page and toolbar share the root view's height without overlap: 460 with a bar of 44 gives a
    // page of 416 and a toolbar that starts at 416.
    const double pageHeight = view()->height() - toolbar_->height();
    webView_->setHeight(pageHeight);
    toolbar_->setTop(pageHeight);
}

bool KXWebController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return KXOrientationIsSupported(orientation);
}

unsigned KXWebController::supportedInterfaceOrientations() { return ui::kOrientationMaskAllButUpsideDown; }

void KXWebController::willAnimateRotationToInterfaceOrientation(int orientation, double duration) {
    KXViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Runs within the rotation's animation, so the new bar height is taken on along with the turn.
    updateToolbarWithOrientation(orientation);
}

ui::View* KXWebController::rotatingFooterView() { return toolbar_.get(); }

// ---------------------------------------------------------------- actions

void KXWebController::backAction() {
    if (webView_) webView_->goBack();
}

void KXWebController::forwardAction() {
    if (webView_) webView_->goForward();
}

void KXWebController::refreshAction() {
    if (webView_) webView_->reload();
}

void KXWebController::stopAction() {
    if (webView_) webView_->stopLoading();
}

void KXWebController::shareAction() {
    if (!isViewLoaded()) return;
    auto sheet = std::make_shared<ui::ActionSheet>();
    sheet->addButtonWithTitle(KXToolkitLocalizedString("Open in Browser"));
    if (ui::canOpenExternalURL("googlechrome://")) sheet->addButtonWithTitle(KXToolkitLocalizedString("Open in Chrome"));
    // The index comes from the call because it depends on the Chrome entry: 2 with it, 1 without
    // it.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(KXToolkitLocalizedString("Cancel")));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setClickedHandler([weak](ui::ActionSheet& s, int index) {
        if (auto self = std::dynamic_pointer_cast<KXWebController>(weak.lock())) {
            // Passes the title and not the index, since the positions shift with the optional
            // entry.
            self->shareSheetClicked(s.buttonTitleAtIndex(index));
            self->shareSheet_.reset();
        }
    });
    // Holds the sheet while it is open; the click handler lets it go.
    shareSheet_ = sheet;
    sheet->showInView(*view());
}

std::optional<std::string> KXWebController::chromeURLFor(const std::string& url) {
    const std::string scheme = webScheme(url);
    std::string chrome;
    if (scheme == "http") {
        chrome = "googlechrome";
    } else if (scheme == "https") {
        chrome = "googlechromes";
    } else {
        return std::nullopt;
    }
    // Only the scheme is swapped, and everything from the colon on is kept: "http:" becomes
    // "googlechrome:" and "https:" becomes "googlechromes:". A colon is sure to be found, as a
    // scheme was recognised above.
    return chrome + url.substr(url.find(':'));
}

void KXWebController::shareSheetClicked(const std::string& buttonTitle) {
    // Read at the moment of the click, so a page that loaded while the sheet was open is the one
    // that gets shared.
    const std::string url = URL();
    // Compares with the same localized strings that shareAction put on the buttons; Cancel matches
    // neither and does nothing.
    if (buttonTitle == KXToolkitLocalizedString("Open in Browser")) {
        // Only web pages leave for the desktop's browser.
        if (webIsPageScheme(url)) (void)ui::openExternalURL(url);
    } else if (buttonTitle == KXToolkitLocalizedString("Open in Chrome")) {
        if (auto chrome = chromeURLFor(url)) (void)ui::openExternalURL(*chrome);
    }
}

// ---------------------------------------------------------- loading states

void KXWebController::updateBackForward() {
    if (!webView_) return;
    if (backButton_) backButton_->setEnabled(webView_->canGoBack());
    if (forwardButton_) forwardButton_->setEnabled(webView_->canGoForward());
}

bool KXWebController::webViewShouldStartLoad(KXWebPageView& /*view*/, const std::string& url) {
    // Noted before the page starts, so URL() already gives the new address. The page's index has
    // not moved yet, and webViewDidStartLoad refreshes the buttons again once it has.
    loadingURL_ = url;
    updateBackForward();
    return true;
}

void KXWebController::webViewDidStartLoad(KXWebPageView& /*view*/) {
    setTitle(KXToolkitLocalizedString("Loading..."));
    // The spinner goes only into an empty slot, so a button that someone else placed there stays.
    if (!navigationItem().rightBarButtonItem()) navigationItem().setRightBarButtonItem(activityItem_, true);
    if (toolbar_) toolbar_->replaceItemWithTag(kReloadStopTag, stopButton_);
    updateBackForward();
}

void KXWebController::webViewDidFinishLoad(KXWebPageView& view) {
    loadingURL_.reset();
    std::string title = view.title();
    if (title == "Google Maps") title = "Zubrik Geotags";
    setTitle(title);
    // Removes the item only if it is this controller's own spinner, the counterpart of the test
    // made at the start.
    if (activityItem_ && navigationItem().rightBarButtonItem() == activityItem_) {
        navigationItem().setRightBarButtonItem(nullptr, true);
    }
    if (toolbar_) toolbar_->replaceItemWithTag(kReloadStopTag, refreshButton_);
    updateBackForward();
}

void KXWebController::webViewDidFailLoad(KXWebPageView& view, const core::Error* /*error*/) {
    // A page that could not be fetched stays here: it is never handed to
    // another program.
    loadingURL_.reset();
    // Failure and cancel tidy up as a finished load does. The page's title was cleared when the
    // load began, so the screen's title becomes empty.
    webViewDidFinishLoad(view);
}

// ------------------------------------------------------- saving and restoring

bool KXWebController::persistView(core::Value& state) {
    const std::string url = URL();
    // Without an address no key is written, and restoreView then reads an empty string and loads
    // nothing.
    if (!url.empty()) state.set("URL", core::Value(url));
    return KXViewController::persistView(state);
}

void KXWebController::restoreView(const core::Value& state) {
    const std::string url = state["URL"].stringValue();
    // A blank page is not worth loading again. Any other address goes through openURL and starts a
    // new history entry.
    if (!url.empty() && url != "about:blank") openURL(url);
}
