// A searching data source over a fixed list of names: search keeps the names
// that begin with the text (case-insensitive; everything for an empty text)
// and tells its model's observers that the load finished.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Text.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewDataSource.h"

namespace searchtest {

class NameSearchSource : public KXListDataSource {
public:
    explicit NameSearchSource(std::vector<std::string> names) : names_(std::move(names)) {
        setModel(model_);
    }
    void search(const std::string& text) override {
        searches.push_back(text);
        items().clear();
        if (!text.empty()) {
            const std::string lower = core::text::lowercase(text);
            for (const std::string& name : names_) {
                if (core::text::lowercase(name).rfind(lower, 0) != 0) continue;
                items().push_back(KXTableTextItem::itemWithText(name, "test://user/" + name));
            }
        }
        model_->didFinishLoad();
    }
    const std::shared_ptr<KXModel>& plainModel() const { return model_; }
    std::vector<std::string> searches;

private:
    std::vector<std::string> names_;
    std::shared_ptr<KXModel> model_ = std::make_shared<KXModel>();
};

}  // namespace searchtest
