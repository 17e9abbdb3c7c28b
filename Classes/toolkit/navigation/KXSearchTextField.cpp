/*
 * Typing reaches KXSearchTextFieldInternal, which calls shouldUpdate; that starts a zero-delay
 * timer, and its dispatchUpdate goes through autoSearch to the data source's search. The answer
 * comes back separately, as model notices that run reloadTable, which shows or hides the results
 * through showSearchResults. Beginning and ending editing run beside this path and handle the
 * enclosing scroll view, the Done button and the dark screen. Table, shadow and screen are made on
 * first use, kept while the field lives and placed in a host view outside it, so the field has to
 * remove them itself.
 */
#include "toolkit/navigation/KXSearchTextField.h"

#include <cmath>

#include "core/Text.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/navigation/KXTableView.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXView.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace kxsearchfield {

constexpr double kShadowHeight = 24;
// An ancestor must be taller than this to host the results: one of 44 or exactly 150 points is
// passed over, one of 416 is taken.
constexpr double kTallHostHeight = 150;
constexpr double kScreenFadeSeconds = 0.3;

}  // namespace kxsearchfield

KXSearchTextFieldDelegate::~KXSearchTextFieldDelegate() = default;

// ------------------------------------------------------------ the internal delegate

KXSearchTextFieldInternal::~KXSearchTextFieldInternal() = default;

// The user's delegate is held weakly and locked for each call; once it is gone the answer is true,
// so the field stays editable without one.
bool KXSearchTextFieldInternal::textFieldShouldBeginEditing(ui::TextField& field) {
    auto d = delegate();
    return d ? d->textFieldShouldBeginEditing(field) : true;
}

void KXSearchTextFieldInternal::textFieldDidBeginEditing(ui::TextField& field) {
    if (auto d = delegate()) d->textFieldDidBeginEditing(field);
}

bool KXSearchTextFieldInternal::textFieldShouldEndEditing(ui::TextField& field) {
    auto d = delegate();
    return d ? d->textFieldShouldEndEditing(field) : true;
}

void KXSearchTextFieldInternal::textFieldDidEndEditing(ui::TextField& field) {
    if (auto d = delegate()) d->textFieldDidEndEditing(field);
}

bool KXSearchTextFieldInternal::textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::TextRange range,
                                                                       const std::string& replacement) {
    // The search is scheduled before the user's delegate is asked, so a change that the delegate
    // then refuses still leads to a search, with the text as it was.
    if (!textField_->shouldUpdate(replacement.empty())) return false;
    auto d = delegate();
    return d ? d->textFieldShouldChangeCharactersInRange(field, range, replacement) : true;
}

// Clearing counts as a deletion. The result of shouldUpdate is dropped here, so only the user's
// delegate can refuse the clearing.
bool KXSearchTextFieldInternal::textFieldShouldClear(ui::TextField& field) {
    (void)textField_->shouldUpdate(true);
    auto d = delegate();
    return d ? d->textFieldShouldClear(field) : true;
}

bool KXSearchTextFieldInternal::textFieldShouldReturn(ui::TextField& field) {
    auto d = delegate();
    // A refusal by the user's delegate stops the field's own reaction too. Otherwise Return
    // finishes the input in automatic mode, where the search has already been scheduled by typing,
    // and starts the search in manual mode.
    const bool answer = d ? d->textFieldShouldReturn(field) : true;
    if (!answer) return false;
    if (textField_->searchesAutomatically()) {
        textField_->doneAction();
    } else {
        textField_->search();
    }
    return answer;
}

void KXSearchTextFieldInternal::textFieldDidDeleteBackwardWhenEmpty(ui::TextField& field) {
    if (auto d = delegate()) d->textFieldDidDeleteBackwardWhenEmpty(field);
}

// ------------------------------------------------------------------- the field

KXSearchTextField::KXSearchTextField(const ui::Rect& frame)
    : ui::TextField(frame), internal_(std::make_shared<KXSearchTextFieldInternal>(*this)) {
    // The qualified call is needed: this class's own setDelegate hides the platform's and would
    // store the internal object as its own user delegate.
    ui::TextField::setDelegate(internal_);
    setAutocorrectionType(ui::AutocorrectionType::No);
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
    setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    setSearchesAutomatically(true);
    // These control events are separate from the delegate calls, so the field's reaction does not
    // depend on a user's delegate. The virtual call is made when the event fires, which lets a
    // subclass override take effect.
    addAction(ui::EditingDidBegin, [this] { didBeginEditing(); }, this);
    addAction(ui::EditingDidEnd, [this] { didEndEditing(); }, this);
}

KXSearchTextField::~KXSearchTextField() {
    // The data source is shared and its model may outlive the field, so the field leaves the
    // model's observer list before it goes.
    leaveModel();
    if (tableView_) {
        tableView_->setDelegate({});
        tableView_->setDataSource({});
        tableView_->removeFromSuperview();
    }
    if (shadowView_) shadowView_->removeFromSuperview();
    if (screenView_) {
        // The dimming screen's tap calls back into this field.
        screenView_->removeActions(this);
        screenView_->removeFromSuperview();
    }
}

void KXSearchTextField::leaveModel() {
    if (!dataSource_) return;
    KXModelPtr model = dataSource_->model();
    if (KXModelDelegates* list = model ? model->delegates() : nullptr) list->remove(*this);
}

void KXSearchTextField::setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource) {
    // Returning early for the same source keeps the field from leaving and rejoining the list. For
    // a new one leaveModel has to come before the assignment, because it finds the old model
    // through dataSource_.
    if (dataSource == dataSource_) return;
    leaveModel();
    dataSource_ = std::move(dataSource);
    if (dataSource_) {
        KXModelPtr model = dataSource_->model();
        if (KXModelDelegates* list = model ? model->delegates() : nullptr) list->add(*this);
    }
    if (tableView_) tableView_->setDataSource(dataSource_);
}

// The field must already be owned by a shared_ptr on the first call, since shared_from_this
// supplies the table's delegate; the constructor therefore cannot call this. A row height set
// after the table is made still takes effect, through tableViewHeightForRowAtIndexPath.
const std::shared_ptr<KXTableView>& KXSearchTextField::tableView() {
    if (!tableView_) {
        auto sheet = KXGlobalDefaultSheet();
        tableView_ = ui::View::make<KXTableView>(ui::Rect(), ui::TableViewStyle::Plain);
        tableView_->setBackgroundColor(sheet->searchTableBackgroundColor());
        tableView_->setSeparatorColor(sheet->searchTableSeparatorColor());
        if (rowHeight_ > 0) tableView_->setRowHeight(rowHeight_);
        tableView_->setDataSource(dataSource_);
        tableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
        tableView_->setScrollsToTop(false);
    }
    return tableView_;
}

// The return key follows what textFieldShouldReturn will do: Done leads to doneAction, Search to
// search.
void KXSearchTextField::setSearchesAutomatically(bool on) {
    searchesAutomatically_ = on;
    setReturnKeyType(on ? ui::ReturnKeyType::Done : ui::ReturnKeyType::Search);
    setEnablesReturnKeyAutomatically(!on);
}

std::string KXSearchTextField::searchText() const { return hasText() ? core::text::trim(text()) : std::string(); }

void KXSearchTextField::search() {
    if (dataSource_) dataSource_->search(searchText());
}

void KXSearchTextField::autoSearch() {
    // Manual mode also searches when the text is empty, so that the data source hears of the
    // emptied field without a press of Return.
    if (searchesAutomatically_ || !hasText()) search();
}

bool KXSearchTextField::shouldUpdate(bool /*deleting*/) {
    delayedUpdate();
    return true;
}

void KXSearchTextField::delayedUpdate() {
    // The platform asks about a change before making it, so a search run directly from
    // shouldUpdate would still read the old text. The timer puts it after the change.
    searchTimer_ = core::MainQueue::shared().after(0, [this] { dispatchUpdate(); }, this);
}

void KXSearchTextField::dispatchUpdate() {
    searchTimer_.cancel();
    autoSearch();
}

void KXSearchTextField::setText(std::string text) {
    // The base class takes the text first because autoSearch reads it back; this search runs at
    // once, without the timer.
    ui::TextField::setText(std::move(text));
    autoSearch();
}

// The three views are children of the host, not of the field, so they would stay on screen after
// the field had left.
void KXSearchTextField::didMoveToWindow() {
    ui::TextField::didMoveToWindow();
    if (window()) return;
    if (tableView_) tableView_->removeFromSuperview();
    if (shadowView_) shadowView_->removeFromSuperview();
    if (screenView_) screenView_->removeFromSuperview();
}

bool KXSearchTextField::hasSearchResults() {
    if (!dataSource_) return false;
    ui::TableView& table = *tableView();
    // Sections are counted first so that the data source is not asked for the rows of a section 0
    // it does not have.
    if (dataSource_->numberOfSectionsInTableView(table) == 0) return false;
    return dataSource_->tableViewNumberOfRowsInSection(table, 0) > 0;
}

void KXSearchTextField::reloadTable() {
    if (!dataSource_) return;
    ui::TableView& table = *tableView();
    // The data source hears of the load before its rows are counted, since hasSearchResults
    // depends on what it holds by then.
    dataSource_->tableViewDidLoadModel(table);
    if (hasSearchResults()) {
        // Pending layout is settled first because rectForSearchResults derives the table's place
        // from the field's current position and height.
        layoutIfNeeded();
        showSearchResults(true);
        table.reloadData();
    } else {
        showSearchResults(false);
    }
}

// Reached from Return in automatic mode, from the Done button and from a tap on the dark screen.
// Emptying the text searches in either mode, as autoSearch lets empty text through.
void KXSearchTextField::doneAction() {
    (void)resignFirstResponder();
    if (dataSource_) setText({});
}

// ------------------------------------------------------------------ results

bool KXSearchTextField::isShowingSearchResults() const { return tableView_ && tableView_->superview(); }

ui::View* KXSearchTextField::superviewForSearchResults() {
    if (auto* scroller = UIViewKXCategory::ancestorOrSelfWithClass<ui::ScrollView>(this)) return scroller;
    for (ui::View* v = superview(); v; v = v->superview()) {
        if (v->height() > kxsearchfield::kTallHostHeight) return v;
    }
    return superview();
}

// The top is in the host's coordinates, but the height is worked out on the screen. With a window
// of 480, a field 44 high at screen y 64 and a keyboard of 216, the height is 480 - 64 - 44 - 216
// + 1 = 157. The extra point makes the results overlap the field's bottom edge by one.
ui::Rect KXSearchTextField::rectForSearchResults(bool withKeyboard) {
    ui::View* host = superviewForSearchResults();
    const double y = UIViewKXCategory::offsetFromView(*this, host).y;
    const double keyboard = withKeyboard ? KXCurrentKeyboardHeight() : 0;
    const double windowHeight = window() ? window()->height() : 0;
    const double height = windowHeight - UIViewKXCategory::screenY(*this) - this->height() - keyboard + 1;
    return ui::Rect(0, std::round(y + this->height() - 1), std::round(host ? host->width() : 0), std::round(height));
}

void KXSearchTextField::showSearchResults(bool show) {
    // A call to show without a data source takes the other branch and hides.
    if (show && dataSource_) {
        KXTableView& table = *tableView();
        if (!shadowView_) {
            shadowView_ = ui::View::make<KXView>();
            shadowView_->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("searchTableShadow"));
            shadowView_->setBackgroundColor(std::nullopt);
            // The shadow lies over the top of the table, so it must let touches through to the
            // rows below.
            shadowView_->setUserInteractionEnabled(false);
        }
        // The frames are set only when the table enters the host; repeated calls while it shows
        // leave its place alone.
        if (!table.superview()) {
            ui::View* host = superviewForSearchResults();
            if (host) {
                table.setFrame(rectForSearchResults(true));
                shadowView_->setFrame(
                    ui::Rect(table.frame().x(), table.frame().y() - 1, table.width(), kxsearchfield::kShadowHeight));
                host->addSubview(tableView_);
                if (table.separatorStyle() != ui::TableViewCellSeparatorStyle::None) host->addSubview(shadowView_);
            }
        }
        if (auto selected = table.indexPathForSelectedRow()) table.deselectRowAtIndexPath(*selected, false);
    } else {
        if (tableView_) tableView_->removeFromSuperview();
        if (shadowView_) shadowView_->removeFromSuperview();
    }
}

void KXSearchTextField::didBeginEditing() {
    if (!dataSource_) return;
    if (auto* scroller = UIViewKXCategory::ancestorOrSelfWithClass<ui::ScrollView>(this)) {
        // The results are placed inside this scroll view, next to the field, so it is held still
        // while they may be showing.
        scroller->setScrollEnabled(false);
        scroller->setScrollsToTop(false);
    }
    if (showsDoneButton_) showDoneButton(true);
    // The screen goes in before the results, so that the table added later lies above the dimming
    // and can be touched.
    if (showsDarkScreen_) showDarkScreen(true);
    if (hasText() && hasSearchResults()) showSearchResults(true);
}

void KXSearchTextField::didEndEditing() {
    if (!dataSource_) return;
    if (auto* scroller = UIViewKXCategory::ancestorOrSelfWithClass<ui::ScrollView>(this)) {
        scroller->setScrollEnabled(true);
        scroller->setScrollsToTop(true);
    }
    // Only the views are taken away; the data source keeps its rows, and didBeginEditing can show
    // them again without a search.
    showSearchResults(false);
    if (showsDoneButton_) showDoneButton(false);
    if (showsDarkScreen_) showDarkScreen(false);
}

void KXSearchTextField::showDarkScreen(bool show) {
    if (show && !screenView_) {
        screenView_ = ui::View::make<ui::Button>(ui::ButtonType::Custom);
        screenView_->setBackgroundColor(KXGlobalDefaultSheet()->screenBackgroundColor());
        // The keyboard is left out of the rectangle, so the dimming runs down to the window's
        // bottom edge behind it.
        screenView_->setFrame(rectForSearchResults(false));
        screenView_->setAlpha(0);
        screenView_->addAction(ui::TouchUpInside, [this] { doneAction(); }, this);
    }
    if (!screenView_) return;
    if (show && !screenView_->superview()) {
        if (ui::View* host = superviewForSearchResults()) host->addSubview(screenView_);
    }
    std::weak_ptr<ui::Button> screen = screenView_;
    ui::View::animate(
        kxsearchfield::kScreenFadeSeconds, [screen, show] {
            if (auto s = screen.lock()) s->setAlpha(show ? 1 : 0);
        },
        weak_from_this(), [this](bool) {
            // screenAnimationDidStop: a screen faded out leaves.
            if (screenView_ && screenView_->alpha() == 0) screenView_->removeFromSuperview();
        });
}

// Show and hide must alternate, because a second show would save the Done button itself as the
// previous item. The navigation item is kept, not the controller, so the old button goes back
// where it came from even if another controller has become visible.
void KXSearchTextField::showDoneButton(bool show) {
    ui::ViewControllerPtr visible = KXNavigator::navigator().visibleViewController();
    if (!visible) return;
    if (show) {
        previousNavigationItem_ = visible->navigationItemPtr();
        previousRightBarButtonItem_ = previousNavigationItem_->rightBarButtonItem();
        // The field holds the navigation item, which holds the button and its handler; a strong
        // reference to the field here would close a cycle.
        std::weak_ptr<ui::View> weak = weak_from_this();
        auto done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [weak](ui::BarButtonItem&) {
            if (auto field = std::dynamic_pointer_cast<KXSearchTextField>(weak.lock())) field->doneAction();
        });
        previousNavigationItem_->setRightBarButtonItem(done, true);
    } else if (previousNavigationItem_) {
        previousNavigationItem_->setRightBarButtonItem(previousRightBarButtonItem_, true);
        previousNavigationItem_.reset();
        previousRightBarButtonItem_.reset();
    }
}

// ------------------------------------------------------------------ table

double KXSearchTextField::tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    if (rowHeight_ != 0) return rowHeight_;
    return dataSource_ ? dataSource_->tableViewHeightForRowByObject(table, indexPath) : table.rowHeight();
}

void KXSearchTextField::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    // A user's delegate that is only a platform text-field delegate gets no notice of the
    // selection.
    auto d = std::dynamic_pointer_cast<KXSearchTextFieldDelegate>(delegate());
    if (!d || !dataSource_) return;
    auto cell = table.cellForRowAtIndexPath(indexPath);
    // Rows that show no selection are not reported. A row without a cell at the moment is still
    // reported, because its object comes from the data source.
    if (cell && cell->selectionStyle() == ui::TableViewCellSelectionStyle::None) return;
    d->textFieldDidSelectObject(*this, dataSource_->tableViewObjectForRowAtIndexPath(table, indexPath));
}

// ------------------------------------------------------------------ model

void KXSearchTextField::modelDidStartLoad(KXModel&) {
    // In automatic mode the former results stay until the load ends; in manual mode the table is
    // brought up to date as soon as loading starts.
    if (!searchesAutomatically_) reloadTable();
}

void KXSearchTextField::modelDidFinishLoad(KXModel&) { reloadTable(); }

void KXSearchTextField::modelDidChange(KXModel&) { reloadTable(); }

// A failure is handled like a success: the rows the data source then has decide whether the table
// shows.
void KXSearchTextField::modelDidFailLoadWithError(KXModel&, const core::Error&) { reloadTable(); }
