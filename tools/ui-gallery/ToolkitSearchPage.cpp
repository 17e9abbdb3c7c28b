// The toolkit's search field in a bar at the top of a screen, with "an"
// typed: the matching names in the results table below it, over the rest of
// the screen.
#include <memory>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "core/MainQueue.h"
#include "core/Text.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/navigation/KXSearchTextField.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "ui/Label.h"

namespace {

class GalleryNameSource : public KXListDataSource {
public:
    GalleryNameSource() { setModel(model_); }
    void search(const std::string& text) override {
        items().clear();
        const std::string lower = core::text::lowercase(text);
        for (const char* name : {"Anna Berg", "Andrew Lane", "Bob Stone", "Annabel Frost", "Danny Ward"}) {
            const std::string n = core::text::lowercase(name);
            if (!lower.empty() && n.find(lower) != std::string::npos) {
                items().push_back(KXTableTextItem::itemWithText(std::string(name), "gallery://user"));
            }
        }
        model_->didFinishLoad();
    }

private:
    std::shared_ptr<KXModel> model_ = std::make_shared<KXModel>();
};

std::shared_ptr<ui::View> buildSearchPage(ui::Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(ui::Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(ui::Color::white());
    auto bar = ui::View::make<ui::View>(ui::Rect(0, 20, size.width, 44));
    bar->setBackgroundColor(ui::Color::grey(0.95));
    page->addSubview(bar);
    auto to = ui::View::make<ui::Label>(ui::Rect(8, 12, 30, 20));
    to->setText("To:");
    to->setTextColor(ui::Color::grey(0.5));
    bar->addSubview(to);
    auto field = ui::View::make<KXSearchTextField>(ui::Rect(40, 7, size.width - 48, 30));
    field->setPlaceholder("Search members");
    bar->addSubview(field);
    auto note = ui::View::make<ui::Label>(ui::Rect(16, 120, size.width - 32, 40));
    note->setText("The screen below the results");
    page->addSubview(note);
    auto source = std::make_shared<GalleryNameSource>();
    field->setDataSource(source);
    page->keep.push_back(source);
    // Typed once the page is in its window, so the results can find their place.
    std::weak_ptr<KXSearchTextField> weak = field;
    (void)core::MainQueue::shared().post([weak] {
        if (auto f = weak.lock()) f->setText("an");
    }, page->weak_from_this());
    return page;
}

const bool searchPageRegistered = gallery::addPage("toolkit-search-field", 75, buildSearchPage);

}  // namespace
