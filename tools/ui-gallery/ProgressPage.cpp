// The progress overlay over a list screen: the spinner with its label, and the
// text-only variant.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "ui/NavigationController.h"
#include "ui/ProgressHUD.h"

namespace {

using namespace ui;

// Builds two gallery pages that lay a progress overlay over the same sign-in list screen. Both
// builders first call listPage, then put their overlay on the page it returns. The page gets just
// the navigation controller's view as a subview, so the controller itself is held in the page's
// keep list.
std::shared_ptr<gallery::ControllerHost> listPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    auto list = std::make_shared<gallery::ListScreen>("Sign In", gallery::sampleTopics());
    auto nav = std::make_shared<NavigationController>(list);
    nav->view()->setFrame(page->bounds());
    page->addSubview(nav->viewPtr());
    page->keep.push_back(nav);
    return page;
}

std::shared_ptr<View> buildProgressPage(Size size) {
    auto page = listPage(size);
    auto hud = std::make_shared<ProgressHUD>();
    hud->setLabelText("Signing in...");
    hud->show(*page);
    return page;
}

std::shared_ptr<View> buildProgressTextPage(Size size) {
    auto page = listPage(size);
    ProgressHUD::showText(*page, "Picture saved to Pictures", 60);
    return page;
}

// The initialiser calls addPage during static initialisation, so no other code here has to
// register the page.
const bool progressRegistered = gallery::addPage("progress", 70, buildProgressPage);
const bool progressTextRegistered = gallery::addPage("progress-text", 71, buildProgressTextPage);

}  // namespace
