// The toolkit's message composer: a new message with two recipient tokens
// (the second selected for deletion), a subject and a body, under its
// navigation bar with Cancel and Send.
#include <memory>
#include <string>

#include "Gallery.h"
#include "toolkit/navigation/KXMessageController.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "ui/NavigationBar.h"

namespace {

// Keeps the composer alive as long as the page shows its view.
class ComposerPageHost : public ui::View {
public:
    using ui::View::View;
    std::shared_ptr<KXMessageController> composer;
    std::shared_ptr<KXListDataSource> names;
};

std::shared_ptr<ui::View> buildComposerPage(ui::Size size) {
    auto page = std::make_shared<ComposerPageHost>(ui::Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(ui::Color::white());

    page->names = std::make_shared<KXListDataSource>();
    page->composer = std::make_shared<KXMessageController>(4);
    page->composer->setDataSource(page->names);

    auto bar = ui::View::make<ui::NavigationBar>(ui::Rect(0, 0, size.width, 44));
    bar->pushNavigationItem(page->composer->navigationItemPtr());
    page->addSubview(bar);

    ui::View* content = page->composer->view();
    content->setFrame(ui::Rect(0, 44, size.width, size.height - 44));
    page->addSubview(content->sharedPtr());

    page->composer->addRecipientForFieldAtIndex(KXObject(KXTableTextItem::itemWithText("Anna Lindqvist")), 0);
    page->composer->addRecipientForFieldAtIndex(KXObject(KXTableTextItem::itemWithText("bob")), 0);
    if (auto* to = dynamic_cast<KXPickerTextField*>(page->composer->viewForFieldAtIndex(0))) to->selectLastCell();
    page->composer->setSubject("Meeting on Friday");
    page->composer->setBody("Hello both,\n\nshall we meet at ten in the usual place?\n\nSee you");
    page->composer->setTitleToSubject();
    // The body scrolled its cursor into the area above a keyboard; no
    // keyboard shows here.
    page->composer->scrollView()->setContentOffset(ui::Point(0, 0));
    return page;
}

const bool composerPageRegistered = gallery::addPage("toolkit-composer", 73, buildComposerPage);

}  // namespace
