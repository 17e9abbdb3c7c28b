// ZBThreadExtController: one post of the thread page drawn whole, for a post
// taller than a page cell may be. The post's parts are drawn by the post
// drawer into a scroll view (tag 9979) down to 30000 points; a longer post is
// cut there and offers "Open full content in Browser", as does the bar button
// "Open in Browser" (both go to the shell's link opener). Spoilers are drawn
// open without buttons. Pictures open the gallery over this post's pictures;
// video, linked-picture and link buttons go to the link opener; links inside
// the text are routed (the viewer's reading of the router), a member's
// profile link opens the profile only when logged in, and a mail address goes
// to the desktop's mail composer ("No Mail Accounts" when there is none).
// Every appearance and every rotation draws the post again at the width of
// the orientation.
//
// The drawing state (spoiler counter, picture numbers) is the viewer's own.
// Registered by name ("ZBThreadExtController") with registerThreadExtScreen;
// the thread page makes it with initWithContentArrayURL.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "content/ZBContentDrawer.h"
#include "core/Value.h"
#include "shell/Screens.h"
#include "thread/ContentTapHost.h"
#include "thread/ThreadLinkActions.h"
#include "ui/BarButtonItem.h"

class ZBImageLoader;
class ZBPhotoFullScreenController;
class KXNavigatorDelegate;

namespace ui {
class ScrollView;
}

class ZBThreadExtController : public shell::NamedScreen {
public:
    static constexpr int kScrollViewTag = 9979;
    static constexpr double kMaxDrawnY = 30000;
    static constexpr const char* kClassName = "ZBThreadExtController";

    // `parts`: the post's content parts; `postURL`: its web page.
    static std::shared_ptr<ZBThreadExtController> initWithContentArrayURL(const core::Value& parts,
                                                                         const std::string& postURL);
    ~ZBThreadExtController() override;

    void setTopicTitle(std::string title) { topicTitle_ = std::move(title); }
    const std::string& topicTitle() const { return topicTitle_; }
    void setCellInedex(int row) { cellInedex_ = row; }
    int cellInedex() const { return cellInedex_; }
    void setIsNotification(bool on) { isNotification_ = on; }
    bool isNotification() const { return isNotification_; }
    const std::string& postURL() const { return postURL_; }
    const core::Value& contentArray() const { return contentArray_; }
    const std::string& linkURLStr() const { return linkURLStr_; }
    const ui::BarButtonItemPtr& safariButton() const { return safariButton_; }
    const std::shared_ptr<ZBImageLoader>& imageLoader() const { return imageLoader_; }
    ZBPostDrawingState& drawingState() { return drawingState_; }
    // The scroll view holding the drawing (null before the first layout).
    ui::ScrollView* contentScrollView() const;
    // The y the drawer answered at the last layout.
    double drawnY() const { return drawnY_; }
    bool isPortrait() const { return isPortrait_; }
    // The gallery shown last (while it lives).
    std::shared_ptr<ZBPhotoFullScreenController> gallery() const { return gallery_.lock(); }
    // Whether the user is logged in to the forum (the forum's check by default).
    void setLoginCheck(std::function<bool()> check) { loginCheck_ = std::move(check); }

    // Opens the post's web page through the link opener.
    void viewPostLink();
    // Draws the post again at the width of the current orientation.
    void UpdateUI();

    // The drawer's actions.
    void fullScreenShowTime(const ZBContentAction& action);
    void gotoYoutube(const ZBContentAction& action);
    void gotoEmbedURL(const ZBContentAction& action);
    void gotoURL(const ZBContentAction& action);
    // Spoilers are drawn open without buttons.
    void spoilerShowTime(const ZBContentAction&) {}

    // Links inside the text.
    threadpage::LinkAction openTextLink(const std::string& address, bool longPress);
    // A mail address inside the text: the desktop's composer, or the alert.
    void openEmail(const std::string& address);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override {}
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

private:
    ZBThreadExtController(const core::Value& parts, std::string postURL);

    core::Value contentArray_;
    std::string postURL_;
    std::string topicTitle_;
    int cellInedex_ = 0;
    bool isNotification_ = false;
    bool isPortrait_ = true;
    bool longPressDetected_ = false;
    std::string linkURLStr_;
    double drawnY_ = 0;
    std::shared_ptr<ZBImageLoader> imageLoader_;
    ZBPostDrawingState drawingState_;
    std::shared_ptr<threadpage::ContentTapHost<ZBThreadExtController>> host_;
    std::shared_ptr<threadpage::TextLinkDelegate> navigatorDelegate_;
    ui::BarButtonItemPtr safariButton_;
    std::weak_ptr<ZBPhotoFullScreenController> gallery_;
    std::function<bool()> loginCheck_;
};

namespace threadpage {
// Registers the viewer's maker under its name (arguments: "parts", "url",
// "title", "row", "notification").
void registerThreadExtScreen();
}  // namespace threadpage
