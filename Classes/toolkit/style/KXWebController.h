// The toolkit's in-app browser screen: a page area, a bottom toolbar with
// back, forward, reload (stop while loading) and share buttons, the page's
// title as the screen title and a spinner at the right of the navigation bar
// while a page loads.
//
// There is no web engine here. The page area (KXWebPageView) fetches the
// page's document through the request queue, shows its address and its
// <title>, and offers to open the page in the desktop browser; it keeps its
// own back and forward list of the addresses it loaded. Nothing of the page
// is rendered and no script runs. Only http and https pages go to the
// desktop browser; a load that fails or is cancelled is never handed outside.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "toolkit/loading/KXURLPattern.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/style/KXViewController.h"
#include "ui/View.h"

namespace ui {
class ActionSheet;
class BarButtonItem;
class Button;
class Label;
class Toolbar;
}  // namespace ui

class KXWebPageView;

// What a page view tells its owner.
class KXWebPageViewDelegate {
public:
    virtual ~KXWebPageViewDelegate();
    // Before each load; false refuses it.
    virtual bool webViewShouldStartLoad(KXWebPageView& view, const std::string& url) { return true; }
    virtual void webViewDidStartLoad(KXWebPageView& view) {}
    virtual void webViewDidFinishLoad(KXWebPageView& view) {}
    // `error` is null for a stopped load.
    virtual void webViewDidFailLoad(KXWebPageView& view, const core::Error* error) {}
};

// A page: the document at an address, fetched but not rendered.
class KXWebPageView : public ui::View, public KXURLRequestDelegate {
public:
    explicit KXWebPageView(const gfx::Rect& frame = {});
    ~KXWebPageView() override;

    // Not owned; the owner clears it before it goes.
    void setDelegate(KXWebPageViewDelegate* delegate) { delegate_ = delegate; }

    // Loads the address as a new entry (the entries after the current one go).
    void loadURL(const std::string& url);
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < history_.size(); }
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    bool isLoading() const { return request_ != nullptr; }

    // The current entry's address (empty before any load).
    std::string currentURL() const;
    // The loaded document's title (empty when it has none or did not load).
    const std::string& title() const { return title_; }
    const std::vector<std::string>& history() const { return history_; }
    size_t historyIndex() const { return index_; }

    // The view above the page's content (null: none); the content moves below it.
    ui::View* headerView() const { return header_.get(); }
    void setHeaderView(ui::ViewPtr header);
    // What shows the page's title and address and its open button.
    ui::View& documentView() const { return *document_; }
    ui::Button& openButton() const { return *openButton_; }
    // The text of an HTML document's <title>, as the page shows it.
    static std::string documentTitle(std::string_view html);
    // Hands the current address to the desktop browser (http and https only).
    core::Status openInDesktopBrowser() const;

    // ---- View ----
    void layoutSubviews() override;
    std::string describe() const override;

    // ---- KXURLRequestDelegate ----
    void requestDidFinishLoad(KXURLRequest& request) override;
    void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) override;
    void requestDidCancelLoad(KXURLRequest& request) override;

private:
    void startLoad(const std::string& url);
    void showState(const std::string& status);

    KXWebPageViewDelegate* delegate_ = nullptr;
    std::vector<std::string> history_;
    size_t index_ = 0;
    std::shared_ptr<KXURLRequest> request_;
    std::string title_;
    ui::ViewPtr header_;
    ui::ViewPtr document_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> addressLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Button> openButton_;
};

// Stored for the browser's owner; the browser tells it nothing.
class KXWebControllerDelegate {
public:
    virtual ~KXWebControllerDelegate();
};

class KXWebController : public KXViewController, public KXWebPageViewDelegate {
public:
    // Toolbar item tags.
    static constexpr int kForwardTag = 1;
    static constexpr int kBackTag = 2;
    static constexpr int kReloadStopTag = 3;

    // Hides the bottom bar when pushed.
    KXWebController();
    ~KXWebController() override;

    // The navigator's form: the query's "request" address when it has one, else `url`.
    void initWithNavigatorURL(const std::string& url, const KXURLQuery* query);
    // The class the URL map makes ("KXWebController").
    static KXURLTargetClassPtr targetClass();

    void openURL(const std::string& url);
    // Builds the view when needed and loads the address.
    void openRequest(const std::string& url);
    // The address being loaded, else the page's current address.
    std::string URL() const;
    const std::optional<std::string>& loadingURL() const { return loadingURL_; }

    std::shared_ptr<KXWebControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXWebControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    ui::View* headerView() const { return headerView_.get(); }
    void setHeaderView(ui::ViewPtr header);

    // The parts (null before the view is built and after it is unloaded).
    KXWebPageView* webView() const { return webView_.get(); }
    ui::Toolbar* toolbar() const { return toolbar_.get(); }
    ui::BarButtonItem* backButton() const { return backButton_.get(); }
    ui::BarButtonItem* forwardButton() const { return forwardButton_.get(); }
    ui::BarButtonItem* refreshButton() const { return refreshButton_.get(); }
    ui::BarButtonItem* stopButton() const { return stopButton_.get(); }
    ui::BarButtonItem* shareButton() const { return shareButton_.get(); }
    ui::BarButtonItem* activityItem() const { return activityItem_.get(); }
    // The share sheet while it is shown.
    ui::ActionSheet* shareSheet() const { return shareSheet_.get(); }

    // ---- actions ----
    void backAction();
    void forwardAction();
    void refreshAction();
    void stopAction();
    void shareAction();
    // What a share-sheet button with this title does.
    void shareSheetClicked(const std::string& buttonTitle);
    // The Chrome address of a web address: "http" → "googlechrome", "https"
    // → "googlechromes", the rest kept; nothing for other schemes.
    static std::optional<std::string> chromeURLFor(const std::string& url);
    // Fits the toolbar to the current bar height and the page above it.
    void updateToolbarWithOrientation(int orientation);

    // ---- KXControllerHooks ----
    bool persistView(core::Value& state) override;
    void restoreView(const core::Value& state) override;

    // ---- ViewController ----
    void loadView() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    ui::View* rotatingFooterView() override;

    // ---- KXWebPageViewDelegate ----
    bool webViewShouldStartLoad(KXWebPageView& view, const std::string& url) override;
    void webViewDidStartLoad(KXWebPageView& view) override;
    void webViewDidFinishLoad(KXWebPageView& view) override;
    void webViewDidFailLoad(KXWebPageView& view, const core::Error* error) override;

private:
    void updateBackForward();
    void releaseViews();

    std::weak_ptr<KXWebControllerDelegate> delegate_;
    std::shared_ptr<KXWebPageView> webView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::optional<std::string> loadingURL_;
    ui::ViewPtr headerView_;
    std::shared_ptr<ui::BarButtonItem> backButton_, forwardButton_, refreshButton_, stopButton_, shareButton_;
    std::shared_ptr<ui::BarButtonItem> activityItem_;
    std::shared_ptr<ui::ActionSheet> shareSheet_;
};
