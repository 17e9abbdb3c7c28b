/*
 * Shows a searchable list of forums in letter sections and turns one pick into a topic move, a
 * post move or a search filter, as moveType_ says. On appearing it reads the stored forum records;
 * when there are none it asks the forum on a worker, and both roads end in showForumNameList. The
 * list kept there, shown_, serves sections, search and picks alike, with flatIndex turning a table
 * row into a position in its entries. Moves are handed to ZBModeration after the dismissal is
 * asked for, while the filter callback runs before it.
 */
#include "moderation/screens/ZBMoveController.h"

#include <algorithm>
#include <optional>

#include "cells/ForumRows.h"
#include "content/ZBIconLoader.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "moderation/ZBModeration.h"
#include "services/ForumRef.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ModalAlert.h"
#include "shell/ScreenStyles.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace moderation {

using NSStringZubrik::ZBdisplayInEnglish;
namespace rotation = lists::rotation;

namespace {

constexpr double kMoveRowHeight = 54;

// The title line's width: the screen less room for the bar's buttons.
double moveTitleWidth(int moveType, double width) {
    // The search filter has two bar buttons, Reset on the left and Cancel on the right, so its
    // title gives up more room: at a width of 320 it gets 150, and 250 in the other kinds, which
    // carry Cancel alone.
    return width - (moveType == ZBMoveController::kSearchFilter ? 170 : 70);
}

}  // namespace

std::shared_ptr<ZBMoveController> ZBMoveController::initWithMoveType(int moveType) {
    return std::make_shared<ZBMoveController>(moveType);
}

ZBMoveController::ZBMoveController(int moveType)
    : TurningScreen("ZBMoveController", "Move"), moveType_(moveType) {
    if (moveType_ == kMoveTopic) navigationItem().setPrompt(ZBdisplayInEnglish("Select A Forum to Move"));
    if (moveType_ == kSearchFilter) navigationItem().setPrompt(ZBdisplayInEnglish("Advanced Search Filtering"));
    // One loader is made for this screen's forum and passed to each row's icon, so the destructor
    // can end the waiting downloads with a single call.
    iconLoader_ = ZBIconLoader::initWithURLString(forum().url);
}

ZBMoveController::~ZBMoveController() {
    // Waiting icon downloads end with the picker.
    if (iconLoader_) iconLoader_->ThreadCancel();
    // The table is held by shared_ptr and may outlive the picker, so its links back are cleared
    // here.
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

void ZBMoveController::loadView() {
    TurningScreen::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().background);
    table_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, root->bounds().size.width, root->bounds().size.height));
    table_->setAutoresizingMask(ui::FlexibleSize);
    table_->setBackgroundColor(shell::listChromeStyle().background);
    table_->setSeparatorColor(shell::listChromeStyle().separator);
    // shared_from_this needs an owning shared_ptr, which does not exist yet while the constructor
    // runs, so this wiring cannot move there.
    auto self = std::dynamic_pointer_cast<ZBMoveController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    root->addSubview(table_);
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect(0, 0, root->bounds().size.width, ui::SearchBar::kHeight));
    searchBar_->setTag(kSearchBarTag);
    searchBar_->setTintColor(shell::listChromeStyle().navBar);
    searchBar_->setPlaceholder(ZBdisplayInEnglish("Forum Name"));
    searchBar_->setDelegate(self);
    table_->setTableHeaderView(searchBar_);
    // The button handlers hold the picker weakly: they end up in the picker's own navigation item,
    // and a strong pointer there would form a cycle that keeps the destructor from running.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (moveType_ == kSearchFilter)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
            ZBdisplayInEnglish("Reset"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
                if (auto s = std::dynamic_pointer_cast<ZBMoveController>(weak.lock())) s->resetAction();
            }));
    setCancelButton();
}

// Called from loadView and again at the end of each load; every call puts a new Cancel item on the
// right of the bar.
void ZBMoveController::setCancelButton() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBMoveController>(weak.lock())) s->cancelMove();
        }));
}

// The records are read on every appearance, not just the first, so lists written while the picker
// was off screen are taken up. Stored lists count as loaded, which keeps viewDidAppear from asking
// the forum. The layout comes last and reloads the table with the list just taken.
void ZBMoveController::viewWillAppear(bool animated) {
    TurningScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    deselectCell();
    // The records as whichever of the forum index and the picker loaded the
    // tree last wrote them.
    if (auto kept = forums::loadForumLists(forum().url, forums::LinkForums::Keep,
                                           forums::ChildLists::Drop)) {
        showForumLists(*kept);
        load_.setLoaded(true);
    }
    UpdateLandScapeMode();
}

void ZBMoveController::viewDidAppear(bool animated) {
    TurningScreen::viewDidAppear(animated);
    UIViewControllerZubrik::SetTitleViewWidth(*this, titleText(),
                                              moveTitleWidth(moveType_, rotation::extent(true).width));
    // Still not loaded here means that no records were found and no earlier download gave a list,
    // so a failed load is tried again at the next appearance.
    if (!load_.isLoaded()) getForumsInAnotherThread();
}

std::string ZBMoveController::titleText() const {
    switch (moveType_) {
    case kMoveTopic:
        return "\"" + itemTitle_ + "\"";
    case kMovePost:
        return core::format(ZBdisplayInEnglish("Move %@'s post to a new topic at:"),
                            {core::Value(core::text::singleLine(itemContent_))});
    default:
        return ZBdisplayInEnglish("Only In");
    }
}

// Converts the stored form into the form a download is built in, so both are treated alike from
// here on.
void ZBMoveController::showForumLists(const forums::ForumLists& lists) {
    showForumNameList(forums::forumNameListOf(lists));
}

// The order matters: the item's forum leaves the entries, the rows are rebuilt from what remains,
// the folded names are dropped, and only then does the search run again over the new list.
void ZBMoveController::showForumNameList(forums::ForumNameList list) {
    // The item's own forum is no destination.
    if (!itemForumID_.empty()) {
        const auto own = [this](const forums::ForumEntry& e) { return e.id == itemForumID_; };
        // The section rows are made from the entries, so they go stale when one is removed: with
        // A1, A2, B1 and A1 taken out, B1 moves from position 2 to 1. They are rebuilt only when
        // something was really removed.
        if (std::any_of(list.entries.begin(), list.entries.end(), own)) {
            std::erase_if(list.entries, own);
            list.rows = forums::sectionRows(list.entries);
        }
    }
    shown_ = std::move(list);
    // setSearchText compares just the number of folded names with the number of entries; without
    // this clear, a new list of the same length would be searched by the old names.
    foldedNames_.clear();
    // This passes searchText_ to a function that assigns to searchText_, which is harmless for a
    // std::string. The call also reloads the table, whether a search is on or not.
    setSearchText(searchText_);
}

// Counts the full list even during a search, when the table itself shows a single section of hits.
std::vector<std::pair<std::string, int>> ZBMoveController::sections() const {
    std::vector<std::pair<std::string, int>> out;
    const forums::SectionRows& rows = shown_.rows;
    for (size_t i = 0; i < rows.sectionCount(); ++i) out.emplace_back(rows.letters[i], int(rows.rows[i].size()));
    return out;
}

// results_ holds positions in shown_.entries in rising order, not copies. With the entries Boats,
// Cars, Racing cars, the text CAR folds to car and gives positions 1 and 2. Before the view is
// loaded only this state is kept, and there is no table to reload.
void ZBMoveController::setSearchText(const std::string& text) {
    searchText_ = text;
    searching_ = !text.empty();
    results_.clear();
    if (searching_) {
        // Each name is folded once per list, the text once per key.
        if (foldedNames_.size() != shown_.entries.size()) {
            foldedNames_.clear();
            foldedNames_.reserve(shown_.entries.size());
            for (const forums::ForumEntry& e : shown_.entries) foldedNames_.emplace_back(e.name);
        }
        const std::string folded = core::text::casefold(text);
        for (size_t i = 0; i < foldedNames_.size(); ++i)
            if (foldedNames_[i].contains(folded)) results_.push_back(i);
    }
    if (table_) table_->reloadData();
}

void ZBMoveController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { setSearchText(text); }

void ZBMoveController::getForumsInAnotherThread() {
    // The claim comes before any change to the screen, so a call that fails to get it does not
    // show the label or lock the table. Past this point each outcome has to reach fetchFinished,
    // which undoes those changes.
    if (!load_.claim()) return;
    ZBModeration::showActiveLabelWithText(
        *this, core::format(ZBdisplayInEnglish("Loading\n%@..."), {core::Value(ZBdisplayInEnglish("Forum"))}));
    // Rows cannot be tapped while the list may be swapped under them. Cancel sits in the
    // navigation bar and is not locked here.
    if (table_) table_->setUserInteractionEnabled(false);
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    // The forum asked: its records are written even if another is entered meanwhile.
    const ForumRef forum = this->forum();
    // Carries the outcome from the worker to the main thread. Both members stay empty when the
    // answer is neither an error nor an array; fetchFinished then keeps the shown list and does
    // not mark it loaded.
    struct Fetched {
        std::optional<core::Error> error;
        std::optional<forums::ForumNameList> built;
    };
    // The work lambda captures only its copy of the forum and touches nothing of the picker; the
    // picker comes back as s in the completion.
    std::optional<core::Error> refused = load_.fetch(
        *this,
        [forum] {
            core::Result<core::Value> answer = ZBDataManager::shared().callMethodWithParas(forum, "get_forum");
            Fetched fetched;
            if (!answer.ok()) {
                fetched.error = answer.error();
            } else if (answer.value().isArray()) {
                // Built apart from the shown lists; they are swapped on the main
                // thread. The records written are the forum index's form, made
                // here and let go once written.
                fetched.built = forums::buildForumNameList(answer.value(), forums::LinkForums::Keep);
                // Reached only for an array answer, so an error leaves the earlier records as they
                // were.
                ZBCacheManager::noteWrite(forums::storeForumLists(forums::forumListsOf(*fetched.built), forum));
            }
            // Anything else changes nothing.
            return fetched;
        },
        [](ZBMoveController& s, Fetched fetched) { s.fetchFinished(fetched.error, std::move(fetched.built)); },
        "get_forum");
    // A refused fetch gets the same cleanup as one that ran; otherwise the table would stay locked
    // and the loading label would stay up.
    if (refused) fetchFinished(refused, std::nullopt);
}

// The common end of a load. The loading state is ended first, then the outcome is applied, and the
// screen changes made in getForumsInAnotherThread are undone whatever happened. Only a built list
// marks the picker loaded; after an error the old rows stay.
void ZBMoveController::fetchFinished(const std::optional<core::Error>& error,
                                     std::optional<forums::ForumNameList> built) {
    load_.endLoading();
    if (error)
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), *error,
                                                            ZBdisplayInEnglish("Forum Error"), 1);
    if (built) {
        showForumNameList(std::move(*built));
        load_.setLoaded(true);
    } else if (table_) {
        table_->reloadData();
    }
    setCancelButton();
    if (table_) table_->setUserInteractionEnabled(true);
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    ZBModeration::hideActiveLabel(*this);
}

// ---- rotation and layout -------------------------------------------------------

void ZBMoveController::UpdateLandScapeMode() {
    // loadView makes the search bar together with the table, so this one check covers both. A turn
    // before that is made up for by viewWillAppear, which calls this again.
    if (!table_) return;
    isPortrait_ = rotation::orientationFlag();
    // The views take the window's new size first.
    if (ui::Window* window = view()->window()) window->layoutIfNeeded();
    const double w = rotation::extent(isPortrait_).width;
    searchBar_->setFrame(ui::Rect(0, 0, w, ui::SearchBar::kHeight));
    if (!table_->tableHeaderView()) table_->setTableHeaderView(searchBar_);
    std::string title = titleText();
    if (moveType_ == kMovePost) title = "\"" + core::text::singleLine(itemContent_) + "\"";
    UIViewControllerZubrik::SetTitleViewWidth(*this, title, moveTitleWidth(moveType_, w));
    rotation::replaceActivityLabel(*this);
    // Cells fix their label widths from the table's width when they are made, so a new width needs
    // new cells.
    table_->reloadData();
}

// ---- table ----------------------------------------------------------------------

int ZBMoveController::numberOfSectionsInTableView(ui::TableView&) {
    return searching_ ? 1 : int(shown_.rows.sectionCount());
}

int ZBMoveController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    // A section outside the list answers 0 rows. The sign is checked before the cast, since a
    // negative section would turn into a huge size_t.
    int rows = 0;
    if (searching_)
        rows = section == 0 ? int(results_.size()) : 0;
    else if (section >= 0 && size_t(section) < shown_.rows.sectionCount())
        rows = int(shown_.rows.rows[size_t(section)].size());
    tableView.setSeparatorStyle(rows > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                         : ui::TableViewCellSeparatorStyle::None);
    return rows;
}

std::vector<std::string> ZBMoveController::sectionIndexTitlesForTableView(ui::TableView&) {
    const forums::SectionRows& rows = shown_.rows;
    // The index needs at least two sections and more than five forums: six forums under A and B
    // get it, five do not. A search leaves it out, as its hits lie in one section and the letters
    // would lead nowhere.
    if (searching_ || rows.sectionCount() < 2 || shown_.entries.size() <= 5) return {};
    std::vector<std::string> titles{ui::kTableViewIndexSearch};
    titles.insert(titles.end(), rows.letters.begin(), rows.letters.end());
    return titles;
}

int ZBMoveController::tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string&,
                                                                  int index) {
    if (index == 0) {
        // The search symbol: back to the top.
        tableView.setContentOffset(ui::Point(0, 0));
        return -1;
    }
    // The titles start with the search symbol, so each letter sits one place after its section.
    // Sections A, C, F give the titles symbol, A, C, F; tapping C arrives as index 2 and leads to
    // section 1.
    return index - 1;
}

// Drawing and picking both go through here, so a tapped row stands for the forum drawn in it. With
// results_ holding 4 and 9 during a search, row 1 gives 9 and row 2 gives -1.
int ZBMoveController::flatIndex(const ui::IndexPath& indexPath) const {
    if (searching_)
        return indexPath.section == 0 && indexPath.row >= 0 && size_t(indexPath.row) < results_.size()
                   ? int(results_[size_t(indexPath.row)])
                   : -1;
    const size_t pos = shown_.rows.position(indexPath.section, indexPath.row);
    return pos < shown_.entries.size() ? int(pos) : -1;
}

std::shared_ptr<ui::TableViewCell> ZBMoveController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>();
    const int at = flatIndex(indexPath);
    if (at < 0) return cell;
    const forums::ForumEntry& entry = shown_.entries[size_t(at)];
    const double w = tableView.bounds().size.width;
    // showForumNameList has already taken out the item's forum, but setItemForumID can also be
    // called after a list is shown. Such a row is drawn without arrow or highlight, and pickRow
    // refuses it.
    const bool own = !itemForumID_.empty() && entry.id == itemForumID_;
    cell->setAccessoryType(own ? ui::TableViewCellAccessoryType::None
                               : ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(own ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Blue);
    const shell::ForumRowStyle& style = shell::forumRowStyle();
    cell->setBackgroundColor(style.rowBackground);
    const std::string name(entry.name);
    auto title = std::make_shared<ui::Label>(name.empty() ? ZBdisplayInEnglish("Forum") : name,
                                             ui::Rect(58, 5, w - 86, 20));
    title->setFont(style.titleFont);
    title->setNumberOfLines(2);
    title->setTextColor(style.title);
    title->setHighlightedTextColor(style.highlightedText);
    title->setBackgroundColor(style.clear);
    cell->contentView().addSubview(title);
    // A root forum has no parent to name: no second line.
    if (const std::string_view* parent = shown_.parentName(entry)) {
        auto in = std::make_shared<ui::Label>(core::format(ZBdisplayInEnglish("In %@"), {core::Value(*parent)}),
                                              ui::Rect(58, 25, w - 86, 20));
        in->setTag(kParentLabelTag);
        in->setFont(style.subtitleFont);
        in->setTextColor(style.subtitle);
        in->setHighlightedTextColor(style.highlightedText);
        in->setBackgroundColor(style.clear);
        cell->contentView().addSubview(in);
    }
    static const core::Value kNoNode;
    cell->contentView().addSubview(forums::makeForumIcon(entry.node ? *entry.node : kNoNode, name, iconLoader_));
    return cell;
}

double ZBMoveController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kMoveRowHeight;
}

void ZBMoveController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    pickRow(flatIndex(indexPath));
}

// ---- the pick -------------------------------------------------------------------

void ZBMoveController::pickRow(int row) {
    // Stops the -1 that flatIndex gives for a row outside the list, and out-of-range positions
    // from other callers.
    if (row < 0 || size_t(row) >= shown_.entries.size()) return;
    const forums::ForumEntry& entry = shown_.entries[size_t(row)];
    // Copied out of the entry because the questions below are answered later, when
    // showForumNameList may already have replaced the list.
    const std::string forumID(entry.id);
    if (forumID.empty() || forumID == itemForumID_) return;
    const std::string name(entry.name);
    switch (moveType_) {
    case kSearchFilter: {
        // The id as the forum sent it: the search sends it back unchanged.
        if (filterPicked_) filterPicked_(PickedForum{forumID, name});
        close({});
        return;
    }
    case kMovePost:
        askTitleThenMove(forumID);
        return;
    default:
        // The fallback name serves the question alone; the filter case hands an empty name on as
        // it is.
        confirmMove(forumID, name.empty() ? ZBdisplayInEnglish("Forum") : name);
        return;
    }
}

void ZBMoveController::confirmMove(const std::string& forumID, const std::string& name) {
    auto alert = std::make_shared<ui::AlertView>(
        "", core::format(ZBdisplayInEnglish("Move to \"%@\"?"), {core::Value(name)}), ZBdisplayInEnglish("Cancel"),
        std::vector<std::string>{ZBdisplayInEnglish("Yes")});
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Cancel is button 0 and Yes is button 1, so any index but 1 counts as a no and just clears
    // the selection. The picker is held weakly because it owns the alert that owns this handler.
    alert->setClickedHandler([weak, forumID](ui::AlertView&, int index) {
        auto s = std::dynamic_pointer_cast<ZBMoveController>(weak.lock());
        if (!s) return;
        if (index != 1) {
            s->deselectCell();
            return;
        }
        // The moderation and the topic id are taken out before closing, so the follow-up needs
        // nothing from the picker.
        std::weak_ptr<ZBModeration> moderation = s->moderation_;
        const std::string topicID = s->itemID_;
        s->close([moderation, topicID, forumID] {
            if (auto m = moderation.lock()) m->moveTopicForumIDShowActivity(topicID, forumID, true);
        });
    });
    showAlert(std::move(alert));
}

void ZBMoveController::askTitleThenMove(const std::string& forumID) {
    // Question and preset are read here and captured by value, so the worker does not touch the
    // picker's members.
    const std::string question = ZBdisplayInEnglish("New Topic Title");
    const std::string preset = itemTitle_;
    // The prompt waits on a worker; the main thread stays free meanwhile.
    (void)core::runInBackground(
        core::weakOwner(*this), [question, preset] { return shell::ModalAlert::ask(question, preset, ""); },
        [forumID](ZBMoveController& s, std::optional<std::string> title) {
            if (!title) {
                s.deselectCell();
                return;
            }
            // The trim is for this test only: a title of blanks is refused, while an accepted one
            // is sent as typed, outer blanks included.
            if (core::text::trim(*title).empty()) {
                // A post moved into a new topic needs that topic's title.
                s.deselectCell();
                s.showAlert(std::make_shared<ui::AlertView>(
                    ZBdisplayInEnglish("New Topic Title"), ZBdisplayInEnglish("The new topic needs a title."),
                    ZBdisplayInEnglish("OK"), std::vector<std::string>{}));
                return;
            }
            std::weak_ptr<ZBModeration> moderation = s.moderation_;
            const std::string postID = s.itemID_;
            s.close([moderation, postID, forumID, t = *title] {
                if (auto m = moderation.lock()) m->movePostToForumAsThreadShowActivity(postID, forumID, t, true);
            });
        },
        "new topic title");
}

// Keeps one alert at a time. An open one is dismissed with -1, which confirmMove's handler does
// not take for Yes, so replacing a question cannot start a move. When show fails alert_ is
// emptied, and confirmAlert reports nothing open.
void ZBMoveController::showAlert(std::shared_ptr<ui::AlertView> alert) {
    if (alert_ && alert_->isVisible()) alert_->dismissWithClickedButtonIndex(-1, false);
    alert_ = std::move(alert);
    if (!alert_->show()) alert_.reset();
}

void ZBMoveController::deselectCell() {
    if (table_ && table_->indexPathForSelectedRow())
        table_->deselectRowAtIndexPath(*table_->indexPathForSelectedRow(), true);
}

void ZBMoveController::cancelMove() { close({}); }

void ZBMoveController::resetAction() {
    // An empty optional tells the receiver that no forum is chosen; cancelMove makes no call at
    // all.
    if (filterPicked_) filterPicked_(std::nullopt);
    close({});
}

// Dismisses the navigation controller if there is one, otherwise the picker itself; if that was
// not presented, only the follow-up runs. The follow-up is called as soon as dismissViewController
// returns, with no wait here for the animation.
void ZBMoveController::close(std::function<void()> then) {
    // Keeps the picker alive until it is gone from the screen.
    auto self = shared_from_this();
    ui::ViewController* presented = navigationController() ? static_cast<ui::ViewController*>(navigationController())
                                                           : static_cast<ui::ViewController*>(this);
    if (presented->presentingViewController()) presented->dismissViewController(true);
    if (then) then();
}

}  // namespace moderation
