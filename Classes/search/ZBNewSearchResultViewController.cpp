/*
 * Runs a search record against the forum and lists the matches on two tabs, topics and posts, with
 * one table section per match. The record becomes a query once, at construction; both tabs send
 * that query, but each has its own loader and its own search id. Refreshing and loading more set
 * the page of the list in front and go through search(), whose answer returns to searchDone(),
 * where records are stored, rows built and the tables reloaded. Moderation results arrive as
 * notices and are patched into the records by key. Screens are made through initWithSearchInfo(),
 * because notices and moderation are attached only there.
 */
#include "search/ZBNewSearchResultViewController.h"

#include "search/ResultRows.h"

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "lists/ListLoader.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDirManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBarController.h"

namespace search {

// Construction comes in two steps because a constructor has no shared pointer to its own object
// yet. The observers and the moderation object are therefore attached only once make_shared has
// returned.
std::shared_ptr<ZBNewSearchResultViewController> ZBNewSearchResultViewController::initWithSearchInfo(
    const core::Value& record) {
    auto screen = std::make_shared<ZBNewSearchResultViewController>(record);
    screen->observe();
    screen->moderation_ = moderation::ZBModeration::initWithViewController(screen);
    // The directory's search log hears the words; nothing waits for it.
    const std::string words = screen->query_.keywords;
    // The words are captured by value, so the background task does not depend on the screen still
    // being there. A search without keywords is not logged.
    if (!words.empty()) (void)core::runInBackground([words] { ZBDirManager().logForumSearch(core::Value(words)); },
                                                    "search log");
    return screen;
}

ZBNewSearchResultViewController::ZBNewSearchResultViewController(const core::Value& record)
    : KeyedListScreen("ZBNewSearchResultViewController", "Search", ResultTab::Topics) {
    // The flag has to be read before the record is turned into a query, which takes it as an
    // argument. Later it also decides which call is sent, how the answer is read and whether
    // further pages can be asked for.
    canAdvancedSearch_ = forumConfigFlag("plugin_forumsAdvancedSearch", this->forum().url);
    query_ = queryOfRecord(record, canAdvancedSearch_, this->forum().url);
    shown_ = query_.firstTab;
    // The enum value doubles as the tab bar index and as the index into searchIDs_: Topics is 0
    // and Posts is 1. Reordering the enum or the titles given to addSubTabBar would break
    // tabBarTabSelected(), which casts the index back to a tab.
    selectedTabIndex_ = int(shown_);
    addTab(int(ResultTab::Topics));
    addTab(int(ResultTab::Posts));
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyPictureTag};
}

ZBNewSearchResultViewController::~ZBNewSearchResultViewController() = default;

void ZBNewSearchResultViewController::observe() {
    observeNotices();
    moderation::observeOwnResults<ZBNewSearchResultViewController>(
        *this, moderation::resultNames(), observations_,
        [](ZBNewSearchResultViewController& s, const std::string& name, const moderation::ZBModerationResult& r) {
            s.moderationResult(name, r.result, r.key);
        });
}

// ---- views ---------------------------------------------------------------------------

void ZBNewSearchResultViewController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    for (const auto& each : listTabs()) {
        ListTab& l = *each;
        // Both tables are made up front; the second argument is true for the tab that is not in
        // front at the start.
        auto t = addListTable(kindOf(l) == ResultTab::Topics ? kTopicTableTag : kPostTableTag, kindOf(l) != shown_);
        l.table = t;
        addSubTabBar(l, {"Topics", "Posts"}, selectedTabIndex_, FirstChoice::Told);
        addRefreshHeader(l, curW());
    }
    // The title gets the current width less 170, so a width of 320 leaves it 150. listsLaidOut()
    // repeats this for a new width, so both places have to change together.
    UIViewControllerZubrik::SetTitleViewWidth(
        *this, core::format(shownText("Search \"%@\""), {core::Value(query_.keywords)}), curW() - 170);
    setRightButton(false);
}

void ZBNewSearchResultViewController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // The layout is brought up to date at each appearance, since the device may have turned while
    // another screen was in front.
    UpdateLandScapeMode();
}

void ZBNewSearchResultViewController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    // Coming back from an opened thread finds the list loaded and keeps it; a search starts here
    // only when the list is neither loaded nor loading.
    if (!list(shown_).loader.isLoaded() && !list(shown_).loader.isLoading()) refreshContent();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/result/" +
                                    (shown_ == ResultTab::Topics ? "topics" : "posts"));
}

void ZBNewSearchResultViewController::setRightButton(bool busy) {
    if (busy) {
        navigationItem().setRightBarButtonItem(shell::reoladingData());
        return;
    }
    // The button's handler holds the screen weakly, because the screen's own navigation item keeps
    // the button and a shared pointer would form a cycle. The pointer is of the base class, hence
    // the cast when the button is tapped.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBNewSearchResultViewController>(weak.lock())) s->refreshContent();
        }));
}

void ZBNewSearchResultViewController::listLaidOut(ListTab& l) {
    // Rows are built for a given width (see rowOptions()), so they are made again after a layout.
    // A list whose rows are not built yet is left for searchDone().
    if (l.loader.rowsBuilt()) PrepareCells(kindOf(l));
}

void ZBNewSearchResultViewController::listsLaidOut() {
    UIViewControllerZubrik::SetTitleViewWidth(
        *this, core::format(shownText("Search \"%@\""), {core::Value(query_.keywords)}), curW() - 170);
}

// The footer is made from the count and the total, so it is renewed after a reload.
void ZBNewSearchResultViewController::listReloaded(ListTab& list) { updateLoadMoreView(kindOf(list)); }

void ZBNewSearchResultViewController::updateLoadMoreView(ResultTab tab) {
    ListTab& l = list(tab);
    // There is no table before loadView() has run, and then there is no footer to replace.
    if (!l.table) return;
    shell::replaceLoadMoreFooter(l.footer, l.table.get(), mayLoadMore(l), metrics_, curW(),
                                 shownText(tab == ResultTab::Topics ? "Topics" : "Posts"), int64_t(l.loader.count()),
                                 l.loader.total());
}

// Looks only at the list in front: with records the notice is removed, without them it tells a
// failed load from a search that matched nothing. That choice rests on hasFailed(), so after a
// failure this has to run once the loader's finish() has been called.
void ZBNewSearchResultViewController::emptyCheck() {
    ListTab& l = list(shown_);
    if (!l.table) return;
    if (!l.loader.isEmpty()) {
        emptyView_.clear(*l.table);
        return;
    }
    const bool failed = l.loader.hasFailed();
    emptyView_.show(*l.table,
                    shownText(failed ? "The results could not be loaded.\nPull down to try again."
                                     : "No matches. \nPlease try some different terms."),
                    !failed, metrics_,
                    lists::rotation::extent(isPortrait_), isPortrait_);
}

// Both the full build in PrepareCells() and the added rows of a further page take their options
// from here, so rows of different pages look alike.
forums::TopicCellOptions ZBNewSearchResultViewController::rowOptions() const {
    forums::TopicCellOptions options = forums::currentRecordRowOptions(curW(), forum().url);
    options.iconLoader = iconLoader_;
    options.authorFilter = query_.author;
    return options;
}

void ZBNewSearchResultViewController::PrepareCells(ResultTab tab) {
    ListTab& l = list(tab);
    // Replaces all rows of the tab with ones made from its present records. Sections are counted
    // from the records while rowAt() reads the rows by the same index, so this has to follow a
    // change to the records.
    l.loader.setRows(makeResultRows(l.loader.records(), tab, rowOptions()));
}

// ---- searching -------------------------------------------------------------------------

void ZBNewSearchResultViewController::resetLoadedFlags() { markListsUnloaded(); }

// Starts the list in front again from page 0. While a search of that list is running the call does
// nothing, so repeated taps do not send it twice.
void ZBNewSearchResultViewController::refreshContent() {
    ListTab& l = list(shown_);
    if (l.loader.isLoading()) return;
    l.loader.setLoaded(false);
    l.loader.setPage(0);
    postShowLabel(core::format(shownText("Searching %@..."), {core::Value(query_.keywords)}));
    search(shown_);
}

// Returns false when nothing was asked for, either because a search is running or because no more
// results are expected. The loading check comes before the page is raised, so one running request
// cannot have its page moved on by a second pull.
bool ZBNewSearchResultViewController::loadMore() {
    ListTab& l = list(shown_);
    if (l.loader.isLoading() || !mayLoadMore(l)) return false;
    l.loader.setPage(l.loader.page() + 1);
    l.loader.setLoaded(false);
    postShowLabel(shownText(shown_ == ResultTab::Topics ? "Loading More Topics..." : "Loading More Posts..."));
    search(shown_);
    return true;
}

void ZBNewSearchResultViewController::search(ResultTab tab) {
    ListTab& l = list(tab);
    // The page is read once and travels with the request, so searchDone() knows which page the
    // answer belongs to without asking the loader. Only the advanced call carries a page and a
    // page size; the plain call has neither.
    const int64_t page = l.loader.page();
    const std::string& searchID = searchIDs_[size_t(tab)];
    const SearchCall call = canAdvancedSearch_
                                ? advancedSearchCall(query_, tab, searchID, page, lists::topicsPerPage())
                                : plainSearchCall(query_, tab, searchID);
    const bool started = loadPage(
        *this, l, ForumRef::of(this->forum().url), call.method, call.params,
        [tab, page](ZBNewSearchResultViewController& s, const core::Result<core::Value>& answer) {
            s.searchDone(tab, page, answer);
        },
        "search");
    // The busy item goes up only if a request really started, because searchDone() is what puts
    // the Refresh button back.
    if (started) setRightButton(true);
}

// A failure leaves the records alone, a readable answer replaces or extends them, and an answer
// that cannot be read changes nothing. All three then go through the same ending: the loader is
// finished, the loading signs are taken down and the tables reload.
void ZBNewSearchResultViewController::searchDone(ResultTab tab, int64_t pageAsked,
                                                 const core::Result<core::Value>& answer) {
    ListTab& l = list(tab);
    if (!answer.ok()) {
        // The list keeps what it has; a further page that failed is asked again next time.
        l.loader.stepBackFrom(pageAsked);
        ZBDataManager::handleErrorAlertErrErrTitleOperation(ShellState::WeakScreen(weak_from_this()), answer.error(),
                                                            shownText("Service Error"), 1);
    } else if (auto read = readSearchAnswer(answer.value(), tab, canAdvancedSearch_)) {
        // The id is kept per tab and handed to the next search() of that tab. An answer without an
        // id leaves the earlier one in place.
        if (read->searchID) searchIDs_[size_t(tab)] = *read->searchID;
        if (canAdvancedSearch_) l.loader.setTotal(read->total);
        if (l.refresh) l.refresh->refreshLastUpdatedDate();
        // Page 0 replaces the list and builds every row anew. From page 1 on, only records not
        // held yet are appended and only their rows are built: if 20 records come back and 3 are
        // already listed, 17 rows are added.
        if (canAdvancedSearch_ && pageAsked >= 1) {
            // A further page adds the rows of its own records to those built,
            // leaving out the results held already (a page answered again).
            const core::Value added = l.loader.appendNewRecords(read->records, resultIDKey(tab));
            const forums::TopicCellOptions options = rowOptions();
            l.loader.addRows(added, [&](const core::Value& records) { return makeResultRows(records, tab, options); });
        } else {
            l.loader.takePage(read->records, true);
            PrepareCells(tab);
        }
        // The answer may belong to the tab in the background, whose state must not change the
        // notice shown over the list in front.
        if (tab == shown_) emptyCheck();
    }
    // A search that failed while the list held nothing: the list says so
    // rather than that nothing matched.
    l.loader.finish(!answer.ok());
    if (!answer.ok() && tab == shown_) emptyCheck();
    endLoadingUI();
    // The two tabs share one button and can load at the same time, for example after switching
    // while the first search still runs. Refresh comes back only when both are idle, which is why
    // this follows the loader's finish().
    if (!list(ResultTab::Topics).loader.isLoading() && !list(ResultTab::Posts).loader.isLoading()) setRightButton(false);
    postReload();
    postHideLabel();
}

// ---- tabs ------------------------------------------------------------------------------

void ZBNewSearchResultViewController::tabBarTabSelected(KXTabBar&, int index) {
    // A loaded tab with results is shown as it is, a loaded but empty one is searched again, and
    // one not loaded yet gets its first search.
    if (index == selectedTabIndex_) return;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/search/" +
                                    (index == 1 ? "posts" : "topics"));
    selectedTabIndex_ = index;
    // Only 0 and 1 may be cast to a tab; anything else would index outside searchIDs_ later on.
    if (index != 0 && index != 1) return;
    const ResultTab tab = ResultTab(index);
    // This has to be set before refreshContent() and emptyCheck(), which both work on the list in
    // front rather than on a tab passed to them.
    shown_ = tab;
    setSelectedTabBarIndex(index);
    ListTab& l = list(tab);
    if (l.loader.isLoaded()) {
        if (!l.loader.isEmpty()) {
            emptyCheck();
            postReload();
        } else {
            refreshContent();
        }
        return;
    }
    if (tab == ResultTab::Posts) {
        // The first visit of the Posts tab is a search of its own, kept with the saved ones.
        core::Value saved = loadSavedSearches();
        // The saved searches are written back only when addSavedSearch() reports that the record
        // was added.
        if (addSavedSearch(saved, postsRecordOfQuery(query_, this->forum().url)))
            storeSavedSearches(saved);
    }
    refreshContent();
}

void ZBNewSearchResultViewController::setSelectedTabBarIndex(int index) {
    if (index != 0 && index != 1) return;
    showOnly(list(ResultTab(index)), index, Bars::Every);
}

// ---- the tables --------------------------------------------------------------------------

int ZBNewSearchResultViewController::sectionCount(ListTab& l) {
    // A section per result.
    return showSections(*l.table, int(l.loader.count()));
}

std::shared_ptr<ui::TableViewCell> ZBNewSearchResultViewController::rowAt(ListTab& l, const ui::IndexPath& indexPath) {
    // The records may be ahead of the rows until they are built again.
    const auto& rows = l.loader.rows();
    // The section number is the index of the result, and the row number plays no part. An index
    // without a built row gets a blank cell.
    if (l.loader.rowsBuilt() && indexPath.section >= 0 && size_t(indexPath.section) < rows.size())
        return rows[size_t(indexPath.section)];
    return std::make_shared<ui::TableViewCell>();
}

double ZBNewSearchResultViewController::rowHeight(ListTab& l, const ui::IndexPath&) {
    return kindOf(l) == ResultTab::Topics ? forums::kTopicRowHeight : forums::kPostRowHeight;
}

double ZBNewSearchResultViewController::headerHeight(ListTab& l, int section) {
    // The sign is checked before the cast, since -1 as a size_t would be a huge index. The height
    // is 0 where the result has no header, and headerView() is given the same records, section and
    // kind, so the two have to stay in step.
    return section >= 0 && resultHasHeader(l.loader.records(), size_t(section), kindOf(l)) ? forums::kSectionHeaderHeight
                                                                                          : 0;
}

std::shared_ptr<ui::View> ZBNewSearchResultViewController::headerView(ListTab& l, int section) {
    if (section < 0) return nullptr;
    return resultHeaderView(l.loader.records(), size_t(section), kindOf(l), l.table->bounds().size.width);
}

void ZBNewSearchResultViewController::rowTapped(ListTab& l, const ui::IndexPath& indexPath) {
    // The section number only makes sense for the table it came from, while openResult() reads the
    // list in front; a tap from the other table is therefore dropped.
    if (kindOf(l) == shown_) openResult(indexPath.section);
}

void ZBNewSearchResultViewController::openResult(int section) {
    ListTab& l = list(shown_);
    if (section < 0 || size_t(section) >= l.loader.count()) return;
    core::Value copy = l.loader.records()[size_t(section)];
    bool refresh = false;
    // An unread result is marked read as it opens. The flag is written back into the records so
    // that rows built later start from the new value, and a topic's present cell is restyled in
    // place, which spares a rebuild. The refresh argument passed on is true only for a result that
    // was unread.
    if (copy["new_post"].boolValue()) {
        copy.set("new_post", core::Value("0"));
        l.loader.records().setAt(size_t(section), copy);
        refresh = true;
        // Records can be ahead of the built rows, so the row's index is checked separately from
        // the record's.
        if (shown_ == ResultTab::Topics && size_t(section) < l.loader.rows().size())
            forums::restyleTopicCellAsRead(*l.loader.rows()[size_t(section)]);
    }
    copy.set("highlight_string", core::Value(query_.keywords));
    const int64_t type = forumConfigFlag("plugin_gotoPost", forum().url) ? 1 : 0;
    moderationTopicIndex_ = section;
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    if (shown_ == ResultTab::Topics)
        shell::pushThreadViewControllerWithDict(*nav, copy, type, refresh, true, 1);
    else
        UINavigationControllerZubrik::openThread(*nav,
                                                 UINavigationControllerZubrik::ThreadRequest{copy, type, refresh, true});
}

// ---- pulling -------------------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBNewSearchResultViewController::pullMore(ListTab& l) {
    return shell::PullGesture::LoadMore{l.footer.get(), int64_t(l.loader.count()), l.loader.total()};
}

bool ZBNewSearchResultViewController::mayLoadMore(ListTab& l) {
    // Without advanced search there is no paging at all, whatever the loader's total says.
    return canAdvancedSearch_ && hasMoreResults(lists::topicsPerPage(), l.loader.page(), l.loader.total());
}

// ---- moderating a result ---------------------------------------------------------------

void ZBNewSearchResultViewController::detailTapped(ListTab& l, const ui::IndexPath& indexPath) {
    if (kindOf(l) == shown_) presentModerationSheet(indexPath.section);
}

void ZBNewSearchResultViewController::presentModerationSheet(int section) {
    const ListTab& l = list(shown_);
    if (section < 0 || size_t(section) >= l.loader.count()) return;
    // The record and the tab are taken now and kept in the sheet's handler. The chosen action then
    // applies to the result the sheet was opened for, even if the list reloads or the tab changes
    // while the sheet is up.
    const core::Value record = l.loader.records()[size_t(section)];
    const ResultTab tab = shown_;
    const std::vector<MenuEntry> entries = resultMenu(record, tab);
    const std::string title = tab == ResultTab::Topics
                                  ? core::format(shownText("Moderate <%@>"),
                                                 {core::Value(forums::topicText(record, "topic_title"))})
                                  : shownText("Moderate Post");
    auto sheet = std::make_shared<ui::ActionSheet>(title);
    // Buttons are added in the order of the entries, so a button's index is also the index of its
    // entry. Cancel comes last: with 3 entries it gets index 3, which the handler turns away.
    for (const MenuEntry& e : entries) sheet->addButtonWithTitle(shownText(e.title));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(shownText("Cancel")));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setClickedHandler([weak, entries, record, tab](ui::ActionSheet& shown, int index) {
        auto s = std::dynamic_pointer_cast<ZBNewSearchResultViewController>(weak.lock());
        if (!s || index < 0 || index == shown.cancelButtonIndex() || size_t(index) >= entries.size()) return;
        s->runAction(entries[size_t(index)].action, record, tab);
    });
    moderationTopicIndex_ = section;
    // The result notice brings a name and a key but no tab, so moderationResult() relies on this
    // to know which list to change.
    moderationTab_ = tab;
    showSheet(std::move(sheet), kModerationSheetTag);
}

void ZBNewSearchResultViewController::runAction(ResultAction action, const core::Value& record, ResultTab tab) {
    const std::string id = actionItemID(record, tab, action);
    const bool posts = tab == ResultTab::Posts;
    // The last argument makes the move picker's arguments on request. It borrows the id and the
    // record by reference, so it must not be kept and called after this method has returned.
    moderation::runRowAction(*moderation_, shared_from_this(),
                             {.action = action, .key = id, .post = posts, .record = record, .forumURL = forum().url},
                             [&] {
                                 moderation::MovePickerArgs args;
                                 args.moveType = posts ? 1 : 0;
                                 args.itemID = id;
                                 args.itemTitle = forums::topicText(record, "topic_title");
                                 // A post's picker names the post's author and presets the new
                                 // topic's title with the post's topic.
                                 if (posts)
                                     args.itemContent = forums::topicText(record, "post_author_name");
                                 else
                                     args.itemForumID = forums::topicText(record, "forum_id");
                                 args.moderation = moderation_;
                                 return args;
                             });
}

// Patches an accepted change into the records held here, so most of the list survives without a
// new search. Rejected results, names without a change code and keys that match no record end
// early.
void ZBNewSearchResultViewController::moderationResult(const std::string& name, bool accepted,
                                                       const std::string& key) {
    if (!accepted) return;
    const std::optional<int> code = changeCodeOfResult(name);
    if (!code) return;
    // This runs before the record is looked up, so the change to the stickies is noted even when
    // this screen no longer lists the topic.
    if (*code == kTopicStuck || *code == kTopicUnstuck) {
        moderation::markStickiesChanged();
    }
    // The list the menu was opened on; its record is found by the result's key.
    const ResultTab tab = moderationTab_;
    ListTab& l = list(tab);
    const ChangeOutcome outcome = applyResultChange(l.loader.records(), tab, *code, key);
    if (!outcome.matched) return;
    // Touches are held off while the rows are replaced, so that a tap cannot land between old and
    // new ones. The view is asked for only if it is loaded, because the observers run from
    // creation on.
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(false);
    PrepareCells(tab);
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(true);
    // refreshContent() searches the list in front, so it is used only when that is the list that
    // changed. Otherwise the rebuilt rows are simply shown.
    if (outcome.searchAgain && tab == shown_)
        refreshContent();
    else
        postReload();
}

}  // namespace search
