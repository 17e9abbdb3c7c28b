// Alerts, action sheets and popovers, each over a navigation screen.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"

namespace {

using namespace ui;

// A page showing a navigation screen (kept alive by the page).
std::shared_ptr<gallery::ControllerHost> screenPage(Size size, std::shared_ptr<ViewController>& top) {
    // The host is as large as the requested size with its origin at zero, and the navigation view
    // below takes its bounds, so the screen fills the page that alerts, sheets and popovers are
    // then shown in.
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    auto list = std::make_shared<gallery::ListScreen>("Latest", gallery::sampleTopics());
    list->navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonSystemItem::Action));
    auto nav = std::make_shared<NavigationController>(list);
    nav->view()->setFrame(page->bounds());
    page->addSubview(nav->viewPtr());
    // addSubview gets only the view; the controller itself is owned by a local shared pointer, so
    // this entry is what keeps it from ending with the function while its view is still on the
    // page.
    page->keep.push_back(nav);
    top = list;
    return page;
}

std::shared_ptr<View> buildAlertPage(Size size) {
    std::shared_ptr<ViewController> top;
    auto page = screenPage(size, top);
    auto alert = std::make_shared<AlertView>("Protected Forum", "Enter the password of this sub-forum.", "Cancel",
                                             std::vector<std::string>{"OK"});
    // The style has to come first: the next lines dereference the field at index 0 without a
    // check, and it is this text input style that gives the alert a field.
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    alert->textFieldAtIndex(0)->setPlaceholder("Password");
    alert->textFieldAtIndex(0)->setText("hunter2");
    alert->showInView(*page);
    return page;
}

// No style is set here, so the alert keeps its default one and no text field is touched. With two
// titles in the list it has three buttons, against two on the password page.
std::shared_ptr<View> buildPlainAlertPage(Size size) {
    std::shared_ptr<ViewController> top;
    auto page = screenPage(size, top);
    auto alert = std::make_shared<AlertView>("Application Crash",
                                             "Your previous session was closed unexpectedly. Send a crash report?",
                                             "No, thanks", std::vector<std::string>{"Send Report", "Remind Me Later"});
    alert->showInView(*page);
    return page;
}

std::shared_ptr<View> buildSheetPage(Size size) {
    std::shared_ptr<ViewController> top;
    auto page = screenPage(size, top);
    auto sheet = std::make_shared<ActionSheet>("Are you sure you want to logoff?", "No", "Yes",
                                               std::vector<std::string>{"Switch Account"});
    sheet->showInView(*page);
    return page;
}

std::shared_ptr<View> buildPopoverPage(Size size) {
    std::shared_ptr<ViewController> top;
    auto page = screenPage(size, top);
    auto content = std::make_shared<gallery::ListScreen>(
        "Choose", std::vector<std::string>{"Take Photo", "Choose from Library", "Remove Avatar"});
    // At most 260 wide, and at least 40 narrower than the page: a 320 wide page gives 260, a 280
    // wide one gives 240. The limit starts to matter below a width of 300.
    content->setContentSizeForViewInPopover(Size(std::min(260.0, size.width - 40), 170));
    auto popover = std::make_shared<PopoverController>(content);
    // The anchor is a 44 by 44 square at the top right, ending 6 short of the page's edge: x runs
    // from 270 to 314 on a 320 wide page.
    popover->presentFromRect(Rect(size.width - 50, 0, 44, 44), *page, ArrowUp, false);
    page->keep.push_back(popover);
    return page;
}

// Each page registers itself as a side effect of initialising its constant. The builders have
// internal linkage, so these calls are the way the gallery reaches them.
const bool alertRegistered = gallery::addPage("alert", 40, buildAlertPage);
const bool plainRegistered = gallery::addPage("alert-buttons", 41, buildPlainAlertPage);
const bool sheetRegistered = gallery::addPage("sheet", 50, buildSheetPage);
const bool popoverRegistered = gallery::addPage("popover", 60, buildPopoverPage);

}  // namespace
