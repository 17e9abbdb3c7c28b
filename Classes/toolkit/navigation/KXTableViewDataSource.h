// Table data sources of the toolkit.
//
// KXTableViewDataSource answers the platform table's request for a cell: it
// asks the concrete data source for the row's object, chooses a cell class
// for the object's kind, reuses or makes a cell of that class (the class name
// is the reuse identifier) and hands it the object. It also gives the text
// that stands for an object, and stands in for a model when none is attached
// (always loaded; observers that register with it are not kept).
//
// KXListDataSource holds one section of items; KXSectionedDataSource titled
// sections of items, or a single untitled section when it has no titles.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "graphics/Image.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/navigation/KXObject.h"
#include "toolkit/navigation/KXTableView.h"
#include "ui/TableView.h"

class KXTableViewDataSource : public ui::TableViewDataSource,
                              public KXModel,
                              public std::enable_shared_from_this<KXTableViewDataSource> {
public:
    KXTableViewDataSource();
    ~KXTableViewDataSource() override;

    // ---- what concrete data sources answer ----
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override { return 0; }
    virtual KXObject tableViewObjectForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
        return {};
    }
    virtual std::optional<ui::IndexPath> tableViewIndexPathForObject(ui::TableView& tableView,
                                                                     const KXObject& object) {
        return std::nullopt;
    }
    // Called for every cell just before the table receives it.
    virtual void tableViewCellWillAppearAtIndexPath(ui::TableView& tableView, ui::TableViewCell& cell,
                                                    const ui::IndexPath& indexPath) {}
    // The table's owner says the model has loaded: rebuild the items.
    virtual void tableViewDidLoadModel(ui::TableView& tableView) {}
    // A searching data source starts a search of its model.
    virtual void search(const std::string& text) {}
    // What a table controller shows for an empty list and for a failed load
    // (nothing here: an empty text or image shows nothing).
    virtual std::string titleForEmpty() { return {}; }
    virtual std::string subtitleForEmpty() { return {}; }
    virtual gfx::Image imageForEmpty() { return {}; }
    virtual std::string titleForError(const core::Error& error) { return {}; }
    virtual std::string subtitleForError(const core::Error& error) { return {}; }
    virtual gfx::Image imageForError(const core::Error& error) { return {}; }

    // ---- what the base supplies ----
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    // The cell class for an object (the table of kinds in the .cpp).
    virtual const KXTableCellClass& tableViewCellClassForObject(ui::TableView& tableView, const KXObject& object);
    // A text item's text (empty without one); any other object's description.
    virtual std::string tableViewLabelForObject(ui::TableView& tableView, const KXObject& object);
    // The row's height as its object's cell class answers it.
    double tableViewHeightForRowByObject(ui::TableView& tableView, const ui::IndexPath& indexPath);

    // The attached model, or the data source itself when none is attached.
    KXModelPtr model();
    void setModel(KXModelPtr model) { model_ = std::move(model); }

    // ---- KXModel, when no model is attached ----
    KXModelDelegates* delegates() override { return nullptr; }

private:
    KXModelPtr model_;
};

class KXListDataSource : public KXTableViewDataSource {
public:
    KXListDataSource();
    explicit KXListDataSource(std::vector<KXObject> items);
    ~KXListDataSource() override;

    static std::shared_ptr<KXListDataSource> dataSourceWithItems(std::vector<KXObject> items);

    // The items; reading them without a list makes an empty one.
    std::vector<KXObject>& items();
    bool hasItems() const { return items_.has_value(); }
    void setItems(std::optional<std::vector<KXObject>> items) { items_ = std::move(items); }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    // Nothing past the end.
    KXObject tableViewObjectForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<ui::IndexPath> tableViewIndexPathForObject(ui::TableView& tableView,
                                                             const KXObject& object) override;
    // The first item whose userInfo is the very object given.
    std::optional<ui::IndexPath> indexPathOfItemWithUserInfo(const std::shared_ptr<void>& userInfo) const;

private:
    std::optional<std::vector<KXObject>> items_;
};

class KXSectionedDataSource : public KXTableViewDataSource {
public:
    KXSectionedDataSource();
    // With titles: one list of items per title. Without: the items of one section.
    KXSectionedDataSource(std::optional<std::vector<std::vector<KXObject>>> sectionItems,
                          std::optional<std::vector<std::string>> sections);
    explicit KXSectionedDataSource(std::vector<KXObject> items);
    ~KXSectionedDataSource() override;

    // Each string opens a section with that title, every other object
    // following it is an item of that section; items before the first
    // title are dropped.
    static std::shared_ptr<KXSectionedDataSource> dataSourceWithObjects(const std::vector<KXObject>& objects);
    // Titles and per-title lists of items, in their order.
    static std::shared_ptr<KXSectionedDataSource> dataSourceWithArrays(std::vector<std::string> titles,
                                                                       std::vector<std::vector<KXObject>> arrays);

    // Never made on reading.
    const std::optional<std::vector<std::string>>& sections() const { return sections_; }
    void setSections(std::optional<std::vector<std::string>> sections) { sections_ = std::move(sections); }
    // With sections: the items of each; without: the flat items (one list).
    const std::vector<std::vector<KXObject>>& items() const { return items_; }
    void setSectionItems(std::vector<std::vector<KXObject>> items) { items_ = std::move(items); }
    void setItems(std::vector<KXObject> items) { items_ = {std::move(items)}; }

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    KXObject tableViewObjectForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<ui::IndexPath> tableViewIndexPathForObject(ui::TableView& tableView,
                                                             const KXObject& object) override;
    std::optional<ui::IndexPath> indexPathOfItemWithUserInfo(const std::shared_ptr<void>& userInfo) const;

    // Removes the item; with titles an emptied section goes with its title
    // (answer true). Without titles only section 0 holds items (answer false).
    bool removeItemAtIndexPath(const ui::IndexPath& indexPath, bool andSectionIfEmpty);
    bool removeItemAtIndexPath(const ui::IndexPath& indexPath) { return removeItemAtIndexPath(indexPath, false); }

private:
    // The items of a section, or null outside the data.
    const std::vector<KXObject>* sectionItems(int section) const;

    std::vector<std::vector<KXObject>> items_;
    std::optional<std::vector<std::string>> sections_;
};
