// A text field that searches a table data source as the user types and shows
// the matches in a results table laid directly below itself, over the rest
// of the screen.
//
// Without a data source it is a plain text field. With one, every change
// schedules a search for the next pass of the run loop (so that several
// characters typed in one pass make one search), the field joins the
// observer list of the data source's model, and each load notice of the
// model reloads the results: they show while the data source has rows and
// are hidden when it has none. While editing, the field can dim the screen
// below it and put a done button in the navigation bar.
//
// The platform delegate of the field is an internal object that lets the
// field react to each change first and then asks the user's delegate
// (setDelegate / delegate). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/navigation/KXObject.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

class KXSearchTextField;
class KXTableView;
class KXTableViewDataSource;
class KXView;

namespace ui {
class Button;
}

// What a user's delegate may add to the platform's text-field delegate.
class KXSearchTextFieldDelegate : public ui::TextFieldDelegate {
public:
    ~KXSearchTextFieldDelegate() override;
    // A result row was chosen.
    virtual void textFieldDidSelectObject(KXSearchTextField& field, const KXObject& object) {}
};

// The field's platform delegate: the field first, then the user's delegate.
class KXSearchTextFieldInternal : public ui::TextFieldDelegate {
public:
    explicit KXSearchTextFieldInternal(KXSearchTextField& field) : textField_(&field) {}
    ~KXSearchTextFieldInternal() override;

    std::shared_ptr<ui::TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ui::TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::TextRange range,
                                                const std::string& replacement) override;
    bool textFieldShouldClear(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidDeleteBackwardWhenEmpty(ui::TextField& field) override;

private:
    KXSearchTextField* textField_;  // the owner
    std::weak_ptr<ui::TextFieldDelegate> delegate_;
};

class KXSearchTextField : public ui::TextField, public ui::TableViewDelegate, public KXModelDelegate {
public:
    explicit KXSearchTextField(const ui::Rect& frame = {});
    ~KXSearchTextField() override;

    // The user's delegate (held weakly); the platform delegate stays the
    // internal object (these hide the platform's accessors on purpose).
    std::shared_ptr<ui::TextFieldDelegate> delegate() const { return internal_->delegate(); }
    void setDelegate(std::weak_ptr<ui::TextFieldDelegate> delegate) { internal_->setDelegate(std::move(delegate)); }

    const std::shared_ptr<KXTableViewDataSource>& dataSource() const { return dataSource_; }
    virtual void setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource);
    // The results table, made on first use.
    const std::shared_ptr<KXTableView>& tableView();
    // Fixed row height of the results; 0 asks the cell class of each row.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    bool searchesAutomatically() const { return searchesAutomatically_; }
    void setSearchesAutomatically(bool on);
    bool showsDoneButton() const { return showsDoneButton_; }
    void setShowsDoneButton(bool on) { showsDoneButton_ = on; }
    bool showsDarkScreen() const { return showsDarkScreen_; }
    void setShowsDarkScreen(bool on) { showsDarkScreen_ = on; }

    // Whether the field holds text to search for (hides the platform's test,
    // so that a subclass can keep marker characters out of it).
    virtual bool hasText() const { return ui::TextField::hasText(); }
    // The text trimmed of white space.
    std::string searchText() const;
    // Sends the data source search with searchText.
    void search();
    // search when the field searches automatically or its text is empty.
    void autoSearch();
    // Schedules a search for the next pass of the run loop and answers true
    // (`deleting`: the change removes characters; for subclasses).
    virtual bool shouldUpdate(bool deleting);
    void delayedUpdate();
    bool isSearchPending() const { return searchTimer_.isActive(); }
    // The data source has at least one row in section 0.
    bool hasSearchResults();
    void reloadTable();
    // Gives up the focus; with a data source the text is emptied (which searches).
    void doneAction();

    virtual void showSearchResults(bool show);
    // Whether the results table is on screen now.
    bool isShowingSearchResults() const;
    // The view the results go in: the nearest enclosing scroll view, else the
    // first ancestor taller than 150 points, else the superview.
    virtual ui::View* superviewForSearchResults();
    virtual ui::Rect rectForSearchResults(bool withKeyboard);
    void showDarkScreen(bool show);
    void showDoneButton(bool show);
    const std::shared_ptr<ui::Button>& screenView() const { return screenView_; }
    const std::shared_ptr<KXView>& shadowView() const { return shadowView_; }

    // ---- TextField ----
    void setText(std::string text) override;
    // A field that leaves its window takes its results and screen along.
    void didMoveToWindow() override;

    // ---- TableViewDelegate ----
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- KXModelDelegate ----
    void modelDidStartLoad(KXModel& model) override;
    void modelDidFinishLoad(KXModel& model) override;
    void modelDidChange(KXModel& model) override;
    void modelDidFailLoadWithError(KXModel& model, const core::Error& error) override;

protected:
    virtual void didBeginEditing();
    virtual void didEndEditing();

private:
    void dispatchUpdate();
    void leaveModel();

    std::shared_ptr<KXTableViewDataSource> dataSource_;
    std::shared_ptr<KXSearchTextFieldInternal> internal_;
    std::shared_ptr<KXTableView> tableView_;
    std::shared_ptr<KXView> shadowView_;
    std::shared_ptr<ui::Button> screenView_;
    core::ScopedTimer searchTimer_;
    ui::NavigationItemPtr previousNavigationItem_;
    ui::BarButtonItemPtr previousRightBarButtonItem_;
    double rowHeight_ = 0;
    bool searchesAutomatically_ = true;
    bool showsDoneButton_ = false;
    bool showsDarkScreen_ = false;
};
