/*
 * Shows saved accounts, recommended forums and visited forums in three tables, one visible at a
 * time, and enters the forum of a tapped row. The lists in memory are copies of settings entries:
 * reloadLists reads them, and each edit writes its list back. Slow work runs in background tasks
 * whose completions reload the lists and redraw. The flags refreshing_, restoring_ and entering_
 * stop the same work from starting twice, and are cleared on a failed start too. currentView_
 * picks the table, the settings keys and the empty message in use.
 */
#include "directory/ZBAccountsViewController.h"

#include <algorithm>
#include <cmath>

#include "core/DateFormat.h"
#include "core/Text.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "directory/IdentitySync.h"
#include "directory/ZBEntranceController.h"
#include "lists/ListRotation.h"
#include "graphics/Image.h"
#include "services/DirectoryConfig.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "content/ZBIconLoader.h"
#include "shell/AppDelegate.h"
#include "shell/AvatarRoad.h"
#include "shell/ForumIcon.h"
#include "shell/ListChrome.h"
#include "shell/ListMetrics.h"
#include "shell/ScreenStyles.h"
#include "ui/ActionSheet.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace directory {

namespace {

using accounts::Section;
namespace keys = identity;

// How far past its top a table must be pulled when the finger lets go for a refresh to start.
constexpr double kPullThreshold = 60;

// The settings keys of one view: `force` asks for a refresh the next time the view shows, and
// `time` holds when its last daily refresh was started.
struct ViewKeys {
    const char* force;
    const char* time;
};
// Indexed by the view number, so the order must stay accounts, recommended, history, the same as
// in the tags and messages below.
constexpr ViewKeys kViewKeys[3] = {
    {"VTRL_accountForceRefresh", "VTRL_accountRefreshTime"},
    {"VTRL_recommendForceRefresh", "VTRL_recommendRefreshTime"},
    {"VTRL_historyForceRefresh", "VTRL_historyRefreshTime"},
};
constexpr int kTableTags[3] = {kAccountsTableTag, kRecommendTableTag, kHistoryTableTag};
constexpr const char* kEmptyMessages[3] = {
    "No Account", "We don't know you enough just yet.",
    "History is added automatically after you have visited a forum. To get started, lookup a forum from the "
    "network."};

// Cloud accounts and visited forums count as switched on until a setting says otherwise; the
// identity counts as signed out.
bool cloudOn() { return core::Settings::shared().boolForKey("enableCloudAccount", true); }
bool visitedOn() { return core::Settings::shared().boolForKey("enablePreviouslyVisited", true); }
bool identitySignedIn() { return core::Settings::shared().boolForKey(keys::kIsLoginKey, false); }

// A missing entry or one of another type becomes an empty array, so callers can count, push and
// remove without checking.
core::Value storedList(const char* key) {
    const core::Value v = core::Settings::shared().arrayForKey(key);
    return v.isArray() ? v : core::Value::array();
}

std::shared_ptr<ui::Label> rowLabel(const std::string& text, const gfx::Font& font, gfx::Color color) {
    const shell::DirectoryRowStyle style = shell::directoryRowStyle();
    auto label = std::make_shared<ui::Label>(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(style.clear);
    label->setHighlightedTextColor(style.highlightedText);
    // Zero means no limit on lines; the height that fittedHeight works out is what bounds the
    // text.
    label->setNumberOfLines(0);
    return label;
}

double fittedHeight(ui::Label& label, double width, double limit) {
    // Rounded up so that the last line is not cut, then held between 0 and the limit. With a limit
    // of 44, a text needing 18.3 gets 19 and one needing 50.2 gets 44; a negative limit gives 0.
    return std::max(0.0, std::min(limit, std::ceil(label.sizeThatFits(ui::Size(width, 1000)).height)));
}

}  // namespace

ZBAccountsViewController::ZBAccountsViewController()
    : TurningScreen("ZBAccountsViewController", "Me"), avatars_(std::make_unique<shell::AvatarRoad>(std::string())) {
    // Empty arrays let the table callbacks count rows before the first reloadLists.
    accounts_ = cloud_ = history_ = recommended_ = ignore_ = core::Value::array();
    auto& center = core::NotificationCenter::shared();
    // The shell saved an account after a forum login (possibly on a worker).
    observations_.push_back(center.addObserver("delete_account_from_cloud_list", nullptr,
                                               [this](const core::Notification& n) {
                                                   const core::Value* record = n.payloadAs<core::Value>();
                                                   if (!record) return;
                                                   std::weak_ptr<ui::ViewController> weak = weak_from_this();
                                                   // The record is copied because the closure runs
                                                   // later on the main queue, when the notification and
                                                   // its payload may be gone. The weak pointer covers
                                                   // the screen itself being gone by then.
                                                   core::Value copy = *record;
                                                   core::MainQueue::shared().post(
                                                       [weak, copy] {
                                                           auto self = std::static_pointer_cast<ZBAccountsViewController>(
                                                               weak.lock());
                                                           if (self) self->deleteNewlyAddedAccountFromCloudList(copy);
                                                       },
                                                       weak);
                                               }));
}

// Defined here, where AvatarRoad is a complete type, as the unique_ptr in avatars_ needs in order
// to destroy it.
ZBAccountsViewController::~ZBAccountsViewController() = default;

ui::TableView* ZBAccountsViewController::tableForView(int view) const {
    // Null for a number outside 0 to 2, and also before loadView has made the tables.
    return view >= 0 && view < 3 ? tables_[size_t(view)].get() : nullptr;
}

// Finds the view by the table's address. A table that is not one of the three gives -1, which
// callers must not use as an index.
int ZBAccountsViewController::viewOfTable(const ui::TableView& table) const {
    for (int i = 0; i < 3; ++i)
        if (tables_[size_t(i)].get() == &table) return i;
    return -1;
}

std::vector<Section> ZBAccountsViewController::sections() const {
    // Worked out anew on each call from the list sizes and the two switches, so a section number
    // may mean another list once a row is added or removed. Do not keep one across a change.
    return accounts::accountSections(accounts_.size(), cloud_.size(), history_.size(), cloudOn(), visitedOn());
}

void ZBAccountsViewController::loadView() {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    const double w = ShellState::screenWidth();
    const double h = ShellState::screenHeight();
    auto root = makeTabScreenRoot("ZBAccountsViewController");
    auto self = std::static_pointer_cast<ZBAccountsViewController>(shared_from_this());
    // Remembers which way round this layout was made; UpdateLandScapeMode does nothing until the
    // orientation differs from it.
    laidOutPortrait_ = ShellState::isPortrait();
    for (int i = 0; i < 3; ++i) {
        auto table = makeTabScreenTable(*this, kTableTags[i], 0);
        // Lies directly above the first row, from -200 to 0, so it comes into sight only while the
        // table is pulled down.
        auto pull = std::make_shared<ui::PullToRefreshView>(ui::Rect(0, -200, w, 200));
        pull->setAutoresizingMask(ui::FlexibleWidth);
        pull->setBackgroundColor(chrome.tabStrip);
        table->addSubview(pull);
        refreshViews_[size_t(i)] = pull;
        tables_[size_t(i)] = table;
        root->addSubview(table);
    }
    // The card is made only while it has not been closed for good, so idView_ can be null and the
    // methods that use it check first.
    if (!core::Settings::shared().boolForKey("createZubrikViewIsShowed", false)) {
        idView_ = std::make_shared<ZBIDView>(ui::Rect(0, 0, w, kIDViewHeight));
        idView_->setClipsToBounds(true);
        idView_->setDelegate(std::weak_ptr<ZBIDViewDelegate>(self));
        root->addSubview(idView_);
    }
    segment_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{displayText("Accounts"), displayText("Recommended")}, ui::Rect(0, 0, 300, 30));
    // A first setting only; viewWillAppear sets the segment again and handles the history view,
    // which has no segment.
    segment_->setSelectedSegmentIndex(int(core::Settings::shared().integerForKey("VTRL_lastAccountSegment", 0)));
    // The screen owns the controls that hold these closures, so they take a weak pointer; a strong
    // one would form a cycle and keep the screen alive.
    std::weak_ptr<ZBAccountsViewController> weak = self;
    segment_->addAction(
        ui::ValueChanged,
        [weak] {
            if (auto s = weak.lock()) s->segmentAction(s->segment_->selectedSegmentIndex());
        },
        this);
    navigationItem().setTitleView(segment_);

    // The sideways pan toggles editing of the accounts view; the table's own
    // swipe-to-delete is off there.
    pan_ = std::make_shared<ui::PanGestureRecognizer>();
    pan_->shouldBegin = [weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g);
        // Refusing the gesture here leaves the touch to the table's own scrolling.
        if (!s || !pan) return false;
        const gfx::Point v = pan->velocityInView(g.view());
        const gfx::Point t = pan->translationInView(g.view());
        return s->panShouldBegin(v.x, t.x, t.y);
    };
    pan_->addAction([weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g);
        if (!s || !pan) return;
        // The movement counts from where the finger went down.
        if (g.state() == ui::GestureState::Ended || g.state() == ui::GestureState::Cancelled)
            s->panEnded(0, pan->translationInView(g.view()).x);
    });
    tables_[AccountsView]->addGestureRecognizer(pan_);
    tables_[AccountsView]->swipeToDeleteGestureRecognizer().setEnabled(false);

    auto picture = std::make_shared<ui::ImageView>();
    picture->setTag(shell::kEmptyListPictureTag);
    // Without the image the view still exists under its tag, with no size, so later lookups by tag
    // find it.
    if (auto image = gfx::Image::named("message_no_topic")) {
        picture->setImage(*image);
        picture->setFrame(ui::Rect(std::round((w - image->size().width) / 2), std::round(h / 2 - 170),
                                   image->size().width, image->size().height));
    }
    picture->setHidden(true);
    root->addSubview(picture);
    setView(root);
}

// Replaces all five lists with what the settings hold. A change made only in memory is lost here,
// so each edit must store its list before anything can reload.
void ZBAccountsViewController::reloadLists() {
    accounts_ = storedList(keys::kAccountsKey);
    history_ = storedList(keys::kHistoryKey);
    recommended_ = storedList(keys::kRecommendKey);
    cloud_ = storedList(keys::kCloudKey);
    ignore_ = storedList(keys::kIgnoreKey);
}

void ZBAccountsViewController::viewWillAppear(bool) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    tables_[AccountsView]->swipeToDeleteGestureRecognizer().setEnabled(false);
    tintNavigationBar(*this, false);
    navigationItem().setPrompt("");
    view()->setBackgroundColor(chrome.background);
    for (auto& table : tables_) table->setBackgroundColor(chrome.background);
    // Comes before the choice of view, which depends on whether any account is saved.
    reloadLists();
    int index = int(core::Settings::shared().integerForKey("VTRL_lastAccountSegment", 0));
    // With no saved account the history shows, whichever view was left last. The number remembered
    // in the settings is not changed by this.
    if (accounts_.empty()) index = HistoryView;
    // Guards the array accesses below against a stored number out of range: a 7 opens the accounts
    // view.
    if (index < 0 || index > 2) index = AccountsView;
    // The history view lights neither segment.
    segment_->setSelectedSegmentIndex(index == HistoryView ? -1 : index);
    currentView_ = index;
    for (int i = 0; i < 3; ++i) tables_[size_t(i)]->setHidden(i != currentView_);
    // Rows to scroll through are taken to exist when there are saved accounts or visited forums;
    // the same test is repeated wherever these lists change.
    tables_[AccountsView]->setScrollEnabled(!accounts_.empty() || !history_.empty());
    layoutTables();
    // Turned while another tab showed: the rest follows the new size too.
    UpdateLandScapeMode();
    // After a first sign-in the identity's accounts are fetched, and the redraw is left to the end
    // of that task. Otherwise the lists just read are shown at once.
    if (core::Settings::shared().boolForKey(keys::kIsFirstLoginKey, false)) {
        restoreZubrikIDAccountsInAnotherThread();
    } else {
        currentTable()->reloadData();
        idViewIsShouldShow();
    }
}

void ZBAccountsViewController::viewDidAppear(bool) {
    core::Settings& settings = core::Settings::shared();
    if (auto selected = currentTable()->indexPathForSelectedRow()) currentTable()->deselectRowAtIndexPath(*selected, true);
    // The install's own random identifier (never one of the machine's).
    if (const std::string udid = DirectoryConfig::deviceIdentifier(); !udid.empty()) settings.set("udid", udid);
    const ViewKeys& k = kViewKeys[currentView_];
    // A forced refresh takes the place of the daily one and leaves the stored time alone.
    if (settings.boolForKey(k.force, false)) {
        refreshForeground();
        settings.set(k.force, false);
    } else if (currentView_ != AccountsView || settings.exists("VTRL_firstTimeComeToAppKey")) {
        // On the very first showing the accounts view does not get here, because the first-time
        // key is written only at the end of this method.
        const double now = core::date::now();
        if (accounts::dailyRefreshDue(settings.doubleForKey(k.time, 0), now)) {
            startRefresh(currentView_, false);
            // The time is stored when the refresh starts, so one that fails is not tried again at
            // every appearance.
            settings.set(k.time, now);
        }
    }
    // An entry may still be running when the screen comes back; touches stay off until
    // entryFinished.
    if (entering_) setUserInteraction(false);
    // The code above asks whether the key exists and not what it holds, so storing false is enough
    // to mark the first showing as done.
    if (!settings.exists("VTRL_firstTimeComeToAppKey")) settings.set("VTRL_firstTimeComeToAppKey", false);
    checkAccountsCounter();
    showSwipeTipIfNeeded();
}

void ZBAccountsViewController::viewDidDisappear(bool) {
    if (auto selected = currentTable()->indexPathForSelectedRow()) currentTable()->deselectRowAtIndexPath(*selected, true);
}

// Lays the screen out again after a turn. It may be called at any time: without a loaded view,
// with landscape not allowed or with the orientation unchanged it returns early.
void ZBAccountsViewController::UpdateLandScapeMode() {
    if (!isViewLoaded() || !lists::rotation::landscapeAllowed()) return;
    const bool portrait = ShellState::isPortrait();
    if (portrait == laidOutPortrait_) return;
    // Stored before the work below, so a further call for the same orientation returns at once.
    laidOutPortrait_ = portrait;
    // The screen's view takes the new size first, so that nothing stretches
    // the frames set here afterwards.
    if (ui::Window* window = view()->window()) window->layoutIfNeeded();
    layoutTables();
    // The empty-state messages are made again for the new size.
    for (auto& table : tables_)
        while (ui::View* label = table->viewWithTag(kAccountsMessageTag)) label->removeFromSuperview();
    checkAccountsCounter();
    // A loading label on screen is shown again, placed for the new size.
    replaceActivityLabel(*view());
    const double w = ShellState::screenWidth();
    for (auto& pull : refreshViews_) pull->setFrame(ui::Rect(0, -200, w, 200));
    currentTable()->reloadData();
}

// Switches to another view, whether the user touched the segment or code asks for it.
void ZBAccountsViewController::segmentAction(int index) {
    if (index < 0 || index > 2) return;
    // When code asks, the control has not moved yet and is set to match. The history view is left
    // out as it has no segment.
    if (segment_ && segment_->selectedSegmentIndex() != index && index != HistoryView)
        segment_->setSelectedSegmentIndex(index);
    currentView_ = index;
    for (int i = 0; i < 3; ++i) tables_[size_t(i)]->setHidden(i != currentView_);
    checkAccountsCounter();
    core::Settings& settings = core::Settings::shared();
    if (index == AccountsView && idView_) idView_->setHidden(identitySignedIn());
    const ViewKeys& k = kViewKeys[index];
    // The flag is cleared as it is used, so one request gives one refresh.
    if (settings.boolForKey(k.force, false)) {
        settings.set(k.force, false);
        refreshForeground();
    } else if (index == RecommendedView && settings.boolForKey("VTRL_hasAddedNewAccount", false)) {
        // The flag is set when the accounts have changed, for example after a delete, and the
        // recommendations depend on the accounts. They are fetched again the first time this view
        // is opened afterwards.
        settings.set("VTRL_hasAddedNewAccount", false);
        refreshForeground();
    } else {
        // A refresh redraws the table when it ends; without one it has to be done here.
        currentTable()->reloadData();
    }
    // Runs after the card has been shown or hidden above, because the frames depend on whether it
    // is hidden.
    layoutTables();
    settings.set("VTRL_lastAccountSegment", int64_t(index));
}

// ---- refreshing ----

void ZBAccountsViewController::refreshAccounts() { startRefresh(AccountsView, false); }
void ZBAccountsViewController::refreshRecommend() { startRefresh(RecommendedView, false); }
void ZBAccountsViewController::refreshHistory() { startRefresh(HistoryView, false); }

void ZBAccountsViewController::refreshForeground() {
    // The label goes up before startRefresh, which takes it down again when a refresh of this view
    // is already running.
    showActiveLabel(displayText(currentView_ == RecommendedView ? "Finding the forums you may like..."
                                                          : "Updating information..."));
    startRefresh(currentView_, true);
}

// Starts the background refresh of one view, at most one per view at a time. An interactive one
// blocks touches and shows a label; a quiet one leaves the screen usable.
void ZBAccountsViewController::startRefresh(int view, bool interactive) {
    if (view < 0 || view > 2) return;
    if (refreshing_[size_t(view)]) {
        // The refresh already running may be a quiet one, which would not remove the label at its
        // end, so it is removed here.
        if (interactive) hideActiveLabel();
        return;
    }
    refreshing_[size_t(view)] = true;
    // Editing ends first, since refreshFinished will replace the lists under the rows.
    if (view == AccountsView && tables_[AccountsView]->isEditing()) setEditing(false, false);
    if (interactive) setUserInteraction(false);
    if (view == RecommendedView && isViewLoaded()) {
        // The message that nothing was found is hidden while the search runs; checkAccountsCounter
        // decides about it again afterwards.
        if (ui::View* label = tables_[RecommendedView]->viewWithTag(kAccountsMessageTag)) label->setHidden(true);
        if (ui::View* picture = this->view()->viewWithTag(shell::kEmptyListPictureTag)) picture->setHidden(true);
    }
    // Read before the task starts and captured, so switching the setting during the refresh does
    // not affect it.
    const bool visited = visitedOn();
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [view, interactive, visited] {
            ZBDirManager dir;
            identity::RefreshOutcome outcome;
            if (view == AccountsView)
                outcome = identity::refreshAccounts(dir, visited);
            else if (view == HistoryView)
                outcome = identity::refreshHistory(dir, false);
            else
                identity::refreshRecommendations(dir);
            // A refresh the user asked for in the accounts view also clears pictures, cache,
            // cookies and connections. This comes after the directory calls and still on the
            // worker.
            if (view == AccountsView && interactive) {
                shell::AppDelegate::removeImageFiles();
                shell::AppDelegate::removeLogoFiles();
                ZBCacheManager& cache = ZBCacheManager::sharedInstance();
                cache.ClearCache();
                cache.ClearCookie();
                cache.ClearForumConnections();
            }
            return outcome.needsSignIn;
        },
        [view, interactive](ZBAccountsViewController& self, bool needsSignIn) {
            self.refreshFinished(view, interactive, needsSignIn);
        },
        "ZBAccountsRefresh");
    // The completion will not run when the task could not start, so it is called by hand;
    // otherwise the view would stay marked as refreshing and touches could stay off.
    if (!started.ok()) refreshFinished(view, interactive, false);
}

// Ends a refresh of `view`, which need not be the view now on screen: the pull view belongs to the
// refreshed table, while the empty state and the redraw are for the visible one.
void ZBAccountsViewController::refreshFinished(int view, bool interactive, bool needsSignIn) {
    refreshing_[size_t(view)] = false;
    reloadLists();
    // Empty until loadView has run.
    if (refreshViews_[size_t(view)]) {
        refreshViews_[size_t(view)]->setLastUpdatedDate(core::date::now());
        refreshViews_[size_t(view)]->refreshScrollViewDataSourceDidFinishLoading(*tables_[size_t(view)]);
    }
    checkAccountsCounter();
    currentTable()->reloadData();
    if (interactive) {
        setUserInteraction(true);
        hideActiveLabel();
    }
    // Comes last, when touches are back and the label is gone, because it puts another screen on
    // top.
    if (needsSignIn) loginZubrikIDAgain();
}

// One switch for the network indicator, the three tables and the sideways pan. Each call with
// false needs a later call with true, on failure paths as well.
void ZBAccountsViewController::setUserInteraction(bool on) {
    ui::Application::shared().setNetworkActivityIndicatorVisible(!on);
    for (auto& table : tables_) table->setUserInteractionEnabled(on);
    if (pan_) pan_->setEnabled(on);
    // Touches and the loading label come back and go together, so callers such as entryFinished
    // need not hide it themselves.
    if (on) hideActiveLabel();
}

void ZBAccountsViewController::showActiveLabel(const std::string& text) {
    if (isViewLoaded()) showActivityLabel(*view(), text);
}

void ZBAccountsViewController::hideActiveLabel() {
    if (isViewLoaded()) hideActivityLabel(*view());
}

// ---- empty states and layout ----

void ZBAccountsViewController::checkAccountsCounter() {
    // Shows or removes the empty state of the visible table. It may be called again after any
    // change to the lists, as it works out everything from the current state.
    if (!isViewLoaded()) return;
    ui::TableView& table = *currentTable();
    bool empty = false;
    switch (currentView_) {
        // The accounts view shows up to three lists in one table, so it is empty only when all of
        // them are.
        case AccountsView: empty = accounts_.empty() && cloud_.empty() && history_.empty(); break;
        case RecommendedView: empty = recommended_.empty(); break;
        default: empty = history_.empty(); break;
    }
    ui::View* picture = view()->viewWithTag(shell::kEmptyListPictureTag);
    if (currentView_ != AccountsView && idView_) idView_->setHidden(true);
    // The identity card takes the place of the empty message: with the card on screen the message
    // stays away even when there are no rows.
    const bool cardShown = currentView_ == AccountsView && idView_ && !identitySignedIn();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    table.setSeparatorStyle(empty ? ui::TableViewCellSeparatorStyle::None : ui::TableViewCellSeparatorStyle::SingleLine);
    table.setSeparatorColor(chrome.separator);
    if (!empty || cardShown) {
        // Undoes what the empty state did to this table at the end of the method.
        table.setUserInteractionEnabled(true);
        while (ui::View* label = table.viewWithTag(kAccountsMessageTag)) label->removeFromSuperview();
        if (picture) picture->setHidden(true);
        return;
    }
    const double w = ShellState::screenWidth();
    const double h = ShellState::screenHeight();
    // Looked up by tag, so repeated calls do not stack labels. An existing label keeps its frame,
    // which is why UpdateLandScapeMode removes it first.
    if (!table.viewWithTag(kAccountsMessageTag)) {
        auto label = std::make_shared<ui::Label>(displayText(kEmptyMessages[currentView_]),
                                                 ui::Rect(10, std::round(h / 2 - 40), w - 20, 122));
        label->setTag(kAccountsMessageTag);
        label->setTextAlignment(gfx::TextAlign::Center);
        label->setNumberOfLines(0);
        label->setFont(chrome.emptyFont);
        label->setTextColor(shell::directoryRowStyle().message);
        label->setBackgroundColor(chrome.clear);
        table.addSubview(label);
    }
    if (picture) {
        picture->setHidden(false);
        const ui::Size size = picture->frame().size;
        // Placed anew each time, as the screen may have turned. On a 320 by 568 portrait screen a
        // picture 100 wide goes to x 110 and y 284 - 170 = 114.
        picture->setFrame(ui::Rect(std::round((w - size.width) / 2),
                                   std::round(h / 2 - (ShellState::isPortrait() ? 170 : 140)), size.width,
                                   size.height));
    }
    // An empty table leaves editing and takes no touches, until a later call finds rows or the
    // card.
    if (table.isEditing()) table.setEditing(false, false);
    table.setUserInteractionEnabled(false);
}

// The caller says whether the card is there, so shrinkIDView can ask for the frame the table will
// have once the card is gone.
ui::Rect ZBAccountsViewController::accountsTableFrame(bool belowCard) const {
    const double w = ShellState::screenWidth();
    const double h = ShellState::screenHeight();
    // Below the card the bars take their portrait height; a table at the top
    // takes the whole height between the bars (less of them on a sideways
    // phone).
    if (belowCard) return ui::Rect(0, kIDViewHeight, w, h - kIDViewHeight - 113);
    const bool portrait = ShellState::isPortrait();
    return shell::ListMetrics::standard().tableFrame(gfx::Size(w, h), portrait, shell::ListMetrics::currentDevice());
}

void ZBAccountsViewController::layoutTables() {
    if (!isViewLoaded()) return;
    const double w = ShellState::screenWidth();
    // A card that is shrinking already counts as gone, so a layout during the animation gives the
    // table its final frame. The hidden state is read here, so set it before calling.
    const bool cardShown = idView_ && !idViewLeaving_ && !identitySignedIn() && !idView_->isHidden();
    // A card shrinking away keeps its animation.
    if (idView_ && !idViewLeaving_) idView_->setFrame(ui::Rect(0, 0, w, kIDViewHeight));
    tables_[AccountsView]->setFrame(accountsTableFrame(cardShown));
    // Only the accounts table shares the screen with the card.
    tables_[RecommendedView]->setFrame(accountsTableFrame(false));
    tables_[HistoryView]->setFrame(accountsTableFrame(false));
}

void ZBAccountsViewController::showSwipeTipIfNeeded() {
    core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey("hasShownSwipeTips", false)) return;
    // With nothing to swipe the tip is not used up; it waits for a later appearance.
    if (accounts_.empty() && cloud_.empty() && history_.empty()) return;
    // Marked as shown before the image is loaded, so a missing image is not looked for again.
    settings.set("hasShownSwipeTips", true);
    auto image = gfx::Image::named("swipe_tip");
    if (!image) return;
    const double w = ShellState::screenWidth();
    const double h = ShellState::screenHeight();
    // Centred by a height of 200 though the picture is 140 high, so it sits a little above the
    // middle: at 320 by 568 its corner is at 60, 184.
    auto tip = std::make_shared<ui::ImageView>(ui::Rect(std::round((w - 200) / 2), std::round((h - 200) / 2), 200, 140));
    tip->setImage(*image);
    tip->setTag(kSwipeTipTag);
    view()->addSubview(tip);
    // The timer holds the tip only weakly, so a screen that goes away within the three seconds
    // takes it along.
    std::weak_ptr<ui::View> weakTip = tip;
    (void)core::MainQueue::shared().after(
        3.0,
        [weakTip] {
            if (auto t = weakTip.lock()) t->removeFromSuperview();
        },
        weakTip);
}

// ---- identity card ----

void ZBAccountsViewController::idViewIsShouldShow() {
    if (!idView_) return;
    // The card needs both: nobody signed in, and the accounts view in front. The layout follows
    // because the table makes room for it.
    idView_->setHidden(identitySignedIn() || currentView_ != AccountsView);
    layoutTables();
}

// Closes the card for good: it is destroyed, and a setting keeps loadView from making it again.
void ZBAccountsViewController::closeZubrikIDView() { shrinkIDView(true); }

// Puts the card away but keeps the object, so idViewIsShouldShow can bring it back when nobody is
// signed in.
void ZBAccountsViewController::hideZubrikIDView() { shrinkIDView(false); }

void ZBAccountsViewController::shrinkIDView(bool discard) {
    // A second call during the animation is ignored, even if it asks for a close while the first
    // was a hide.
    if (!idView_ || idViewLeaving_) return;
    // A card already hidden needs no animation, only the table's frame. A close still goes on,
    // since it has to remove the card.
    if (!discard && idView_->isHidden()) {
        layoutTables();
        return;
    }
    // Set before the animation, so that layoutTables does not give the card its full height back
    // while it shrinks.
    idViewLeaving_ = true;
    std::shared_ptr<ZBIDView> card = idView_;
    std::shared_ptr<ui::TableView> table = tables_[AccountsView];
    const ui::Rect tableFrame = accountsTableFrame(false);
    ui::View::animate(
        kIDViewShrinkSeconds,
        [&card, &table, tableFrame] {
            card->setFrame(ui::Rect(0, 0, card->frame().width(), 0));
            // The card's parts follow its height within the animation.
            card->layoutIfNeeded();
            table->setFrame(tableFrame);
        },
        weak_from_this(),
        [this, weakCard = std::weak_ptr<ZBIDView>(card), discard](bool) {
            // If the card was destroyed in the meantime there is nothing left to finish.
            if (auto shrunk = weakCard.lock()) idViewShrunk(shrunk, discard);
        });
}

void ZBAccountsViewController::idViewShrunk(const std::shared_ptr<ZBIDView>& card, bool discard) {
    // Cleared first, so the layoutTables below sets the card's frame again. A card that is only
    // hidden gets its full height back this way and is ready for its next showing.
    idViewLeaving_ = false;
    if (!discard) {
        card->setHidden(true);
        layoutTables();
        return;
    }
    card->setDelegate({});
    card->removeFromSuperview();
    // Lets go of the card only if it is still the one that was shrunk.
    if (idView_ == card) idView_.reset();
    core::Settings& settings = core::Settings::shared();
    // loadView reads this key before it makes a card.
    settings.set("createZubrikViewIsShowed", true);
    // Written through at once: the card never comes back, even after a crash.
    (void)settings.synchronize();
    layoutTables();
    checkAccountsCounter();
}

void ZBAccountsViewController::createZubrikID() {
    if (ui::NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<ZBLoginIDViewController>(0), true);
}

void ZBAccountsViewController::loginZubrikIDAgain() {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ZBLoginIDViewController>(1));
    // Presented from the navigation controller when there is one, else from this screen itself.
    ui::ViewController* host = navigationController();
    if (!host) host = this;
    host->presentViewController(nav, true);
}

// Fetches the identity's accounts into the settings and then shows the lists. A call made while
// another restore runs is dropped.
void ZBAccountsViewController::restoreZubrikIDAccountsInAnotherThread() {
    if (restoring_) return;
    restoring_ = true;
    // Captured for the completion, so the label that was put up is also taken down, even though
    // the flag in the settings is cleared in between.
    const bool firstLogin = core::Settings::shared().boolForKey(keys::kIsFirstLoginKey, false);
    if (firstLogin) showActiveLabel(displayText("getting information..."));
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [] {
            ZBDirManager dir;
            return identity::restoreAccounts(dir);
        },
        [firstLogin](ZBAccountsViewController& self, bool restored) {
            self.restoring_ = false;
            if (firstLogin) self.hideActiveLabel();
            // The first-login flag is cleared only after a restore that worked, so after a failure
            // viewWillAppear tries again the next time.
            if (restored && firstLogin) {
                self.hideZubrikIDView();
                core::Settings::shared().set(keys::kIsFirstLoginKey, false);
            }
            // Done whether or not the restore worked, because viewWillAppear left the drawing to
            // this completion.
            self.reloadLists();
            self.tables_[AccountsView]->setScrollEnabled(!self.accounts_.empty() || !self.history_.empty());
            self.checkAccountsCounter();
            self.currentTable()->reloadData();
        },
        "ZBIdentityRestore");
    // No completion comes after a failed start, so the flag and the label are undone here; else no
    // later restore could begin.
    if (!started.ok()) {
        restoring_ = false;
        if (firstLogin) hideActiveLabel();
    }
}

void ZBAccountsViewController::deleteNewlyAddedAccountFromCloudList(const core::Value& record) {
    core::Settings& settings = core::Settings::shared();
    // Acts only while a new account is marked as added; otherwise the notification changes
    // nothing.
    if (!settings.boolForKey("VTRL_hasAddedNewAccount", false) || !record.isDict()) return;
    // Read from the settings because this can run before the screen has ever appeared and loaded
    // its lists.
    cloud_ = storedList(keys::kCloudKey);
    for (size_t i = 0; i < cloud_.size(); ++i) {
        const core::Value& entry = cloud_[i];
        // User names match in any case, addresses only exactly: "Anna" and "anna" at the same
        // address are one account.
        if (core::text::equalsIgnoringCase(entry["MultiAccount"].stringValue(), record["MultiAccount"].stringValue()) &&
            entry["url"].stringValue() == record["url"].stringValue()) {
            cloud_.removeAt(i);
            settings.set(keys::kCloudKey, cloud_);
            if (isViewLoaded()) currentTable()->reloadData();
            // Stops at the first match. Going on would also skip an entry, because the later ones
            // have moved up by one.
            return;
        }
    }
}

// ---- entering ----

void ZBAccountsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) {
    if (entering_) return;
    // Stays in place for the recommended table, for which listFor sets no kind; its rows are then
    // treated as forums, like visited ones.
    Section kind = Section::Visited;
    core::Value* list = listFor(tableView, indexPath.section, &kind);
    if (!list || indexPath.row < 0 || size_t(indexPath.row) >= list->size()) return;
    // A copy, because `list` may point to history_, which is replaced two lines below.
    const core::Value record = (*list)[size_t(indexPath.row)];
    core::Settings& settings = core::Settings::shared();
    // The visit is recorded before the entry is prepared, so a forum that cannot be entered is in
    // the history too.
    history_ = accounts::historyWithVisit(storedList(keys::kHistoryKey), record);
    settings.set(keys::kHistoryKey, history_);
    // The forum entered before is left first, then the new one is made current.
    ZBDataManager::shared().exitForum();
    const std::optional<std::string> base = ZBEntranceController::prepareForumEntry(record, false);
    if (!base) {
        tableView.deselectRowAtIndexPath(indexPath, true);
        return;
    }
    const bool accountRow = viewOfTable(tableView) == AccountsView && kind != Section::Visited;
    if (accountRow) {
        // Set before startEntry, so the entry begins with the account of the tapped row and not
        // the one used last.
        ZBCacheManager::noteWrite(
            ZBCacheManager::sharedInstance().setCurrentAccount(*base, record["MultiAccount"].stringValue()));
        // The login log follows the entry: its user-id call then finds the
        // entry's session instead of logging in beside it.
        pendingLoginLog_ = std::make_pair(*base, ShellState::currentForumID());
        startEntry(false, *base);
        return;
    }
    // A forum row names no account. With none saved for this forum the entry is as a guest; with
    // one or more the user is asked.
    std::vector<std::string> names = accounts::loginAsNames(storedList(keys::kAccountsKey), *base);
    if (names.empty()) {
        startEntry(true, *base);
        return;
    }
    showLoginAs(std::move(names), record);
}

void ZBAccountsViewController::showLoginAs(std::vector<std::string> names, const core::Value& record) {
    // Kept in members because the sheet answers later, and only with a button number.
    loginAsNames_ = std::move(names);
    loginAsRecord_ = record;
    const std::vector<std::string> titles = accounts::loginAsTitles(loginAsNames_, displayText("Cancel"), displayText("Guest"));
    auto sheet = std::make_shared<ui::ActionSheet>(displayText("Login As"));
    for (const std::string& title : titles) sheet->addButtonWithTitle(title);
    sheet->setCancelButtonIndex(0);
    sheet->setTag(kLoginAsSheetTag);
    std::weak_ptr<ZBAccountsViewController> weak = std::static_pointer_cast<ZBAccountsViewController>(shared_from_this());
    sheet->setClickedHandler([weak](ui::ActionSheet&, int index) {
        if (auto self = weak.lock()) self->loginAsChosen(index);
    });
    loginAsSheet_ = sheet;
    // Shown over the tab bar controller when there is one, otherwise over this screen.
    ui::ViewController* host = tabBarController();
    if (!host) host = this;
    sheet->showInView(*host->view());
}

void ZBAccountsViewController::loginAsChosen(int buttonIndex) {
    // Worked out before the names are cleared, because the button number means something only
    // against that list.
    const accounts::LoginAsChoice choice = accounts::loginAsChoice(loginAsNames_, buttonIndex);
    loginAsNames_.clear();
    loginAsSheet_.reset();
    switch (choice.kind) {
        case accounts::LoginAsChoice::Cancel:
            // Nothing is entered, so the row the user tapped must not stay selected.
            if (auto selected = currentTable()->indexPathForSelectedRow())
                currentTable()->deselectRowAtIndexPath(*selected, true);
            currentTable()->reloadData();
            return;
        case accounts::LoginAsChoice::Guest:
        case accounts::LoginAsChoice::Account: {
            // The choice is for the row's forum: it is made current again
            // (the shell may have entered another one while the sheet was
            // open) and takes the account chosen.
            const std::optional<std::string> base = ZBEntranceController::prepareForumEntry(loginAsRecord_, false);
            if (!base) return;
            if (choice.kind == accounts::LoginAsChoice::Guest) {
                startEntry(true, *base);
                return;
            }
            // As for an account row, the chosen account becomes current before the entry starts.
            ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().setCurrentAccount(*base, choice.name));
            startEntry(false, *base);
            return;
        }
    }
}

// Runs the entry into the current forum on a worker. The caller must have prepared the forum and,
// unless it is a guest entry, set its current account.
void ZBAccountsViewController::startEntry(bool asGuest, const std::string& forumURL) {
    // One entry at a time; entryFinished opens the way for the next.
    if (entering_) return;
    entering_ = true;
    setUserInteraction(false);
    // The worker passes the screen on as a weak pointer, so the entry does not keep it alive.
    const ShellState::WeakScreen weak = weak_from_this();
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [weak, asGuest, forumURL] {
            if (asGuest)
                ZBDirManager::startViewForumAsGuestView(weak, forumURL);
            else
                ZBDirManager::startViewForumView(weak, forumURL);
        },
        [](ZBAccountsViewController& self) { self.entryFinished(); }, "ZBAccountEntry");
    // Without a started task nothing would call this, and touches would stay off.
    if (!started.ok()) entryFinished();
}

// Ends an entry, whether it worked or never started. Only a tapped account row leaves a login to
// be logged; guest entries and choices from the sheet leave none.
void ZBAccountsViewController::entryFinished() {
    entering_ = false;
    setUserInteraction(true);
    if (pendingLoginLog_) {
        // Taken out as copies, because the reset on the next line destroys the pair.
        const auto [forum, directoryID] = *pendingLoginLog_;
        pendingLoginLog_.reset();
        logLoginInAnotherThread(forum, directoryID);
    }
}

// Tells the directory about a login with an account. The task is not tied to the screen and
// captures only values, so it may outlive it.
void ZBAccountsViewController::logLoginInAnotherThread(const std::string& forum, int64_t directoryID) {
    (void)core::runInBackground(
        [forum, directoryID] {
            const std::string account =
                ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forum).stringValue();
            core::Settings& settings = core::Settings::shared();
            const std::string id = std::to_string(directoryID);
            // The mark is kept per forum and account. With it set, neither the user id nor the
            // directory is asked.
            if (settings.boolForKey(ZBDirManager::loginLogMarkKey(id, NSStringZubrik::URLencodeText(account)), false))
                return;
            const std::string userID = ZBDataManager::shared().accountUserID(ForumRef{forum, account});
            ZBDirManager dir;
            dir.logLoginInAnotherThreadWithForumIDUserIDUsername(core::Value(id), core::Value(userID),
                                                                 core::Value(account));
        },
        "ZBAccountLoginLog");
}

// ---- editing ----

void ZBAccountsViewController::setEditing(bool editing, bool animated) {
    // The base class keeps the controller's own editing state; the visible table is then switched
    // to match.
    ViewController::setEditing(editing, animated);
    if (ui::TableView* table = currentTable()) table->setEditing(editing, animated);
}

bool ZBAccountsViewController::panShouldBegin(double velocityX, double dx, double dy) const {
    return accounts::swipeMayBegin(velocityX, dx, dy);
}

// The gesture passes 0 as the start and the distance moved as the end, so only the difference
// between the two counts.
void ZBAccountsViewController::panEnded(double startX, double endX) {
    if (!accounts::swipeToggles(startX, endX) || currentView_ != AccountsView) return;
    // The same swipe turns editing on and off again.
    setEditing(!tables_[AccountsView]->isEditing(), true);
}

// Finds the list behind a table section. It returns the member itself and not a copy, so callers
// can edit it in place and keyForList can recognise it. Null means there is no such section or
// table; `kind` is then left as it was, and also for the recommended table.
core::Value* ZBAccountsViewController::listFor(const ui::TableView& table, int section, Section* kind) {
    switch (viewOfTable(table)) {
        case RecommendedView: return &recommended_;
        case HistoryView:
            if (kind) *kind = Section::Visited;
            return &history_;
        case AccountsView: {
            const std::vector<Section> all = sections();
            // The table may still ask for a section that has gone since the lists changed.
            if (section < 0 || size_t(section) >= all.size()) return nullptr;
            if (kind) *kind = all[size_t(section)];
            switch (all[size_t(section)]) {
                case Section::Local: return &accounts_;
                case Section::Cloud: return &cloud_;
                case Section::Visited: return &history_;
            }
            return nullptr;
        }
        default: return nullptr;
    }
}

// Recognises a list by its address and not its contents, since two empty lists are equal. Pass the
// pointer that listFor gave; a copy gives null and would not be saved.
const char* ZBAccountsViewController::keyForList(const core::Value* list) const {
    if (list == &accounts_) return keys::kAccountsKey;
    if (list == &cloud_) return keys::kCloudKey;
    if (list == &history_) return keys::kHistoryKey;
    if (list == &recommended_) return keys::kRecommendKey;
    return nullptr;
}

bool ZBAccountsViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return true;
}

bool ZBAccountsViewController::tableViewCanMoveRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath&) {
    // Only the accounts view can be put in order by hand.
    return viewOfTable(tableView) == AccountsView;
}

std::string ZBAccountsViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath&) {
    // Matches what the delete does: a recommended forum is put on the ignore list.
    return displayText(viewOfTable(tableView) == RecommendedView ? "Ignore" : "Delete");
}

// Removes a row in a fixed order: background work for the account or forum, then the list in
// memory, the settings and caches, and the table last. The table must come after the list, because
// it asks for the row counts again when rows are deleted.
void ZBAccountsViewController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                            ui::TableViewCellEditingStyle style,
                                                                            const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    Section kind = Section::Visited;
    core::Value* list = listFor(tableView, indexPath.section, &kind);
    if (!list || indexPath.row < 0 || size_t(indexPath.row) >= list->size()) return;
    // A copy, as the record is still needed after it has been removed from the list.
    const core::Value record = (*list)[size_t(indexPath.row)];
    const int view = viewOfTable(tableView);
    core::Settings& settings = core::Settings::shared();
    const std::string address = accounts::recordAddress(record);
    // Removes the settings kept per forum address. Used for visited and recommended forums and not
    // for a saved account. It captures locals by reference, so it must not outlive this method.
    auto dropForumKeys = [&settings, &address] {
        if (address.empty()) return;
        for (const char* prefix : {"VTRL_forumConfig:", "VTRL_threadAD:", "VTRL_threadADIndex:", "VTRL_daylyADCacheTime:"})
            settings.remove(std::string(prefix) + address);
    };
    auto unlinkLater = [](core::Value args) {
        (void)core::runInBackground(
            [args] {
                ZBDirManager dir;
                identity::unlink(dir, args);
            },
            "ZBIdentityUnlink");
    };
    const bool accountRow = view == AccountsView && kind == Section::Local;
    if (accountRow) {
        // One worker turns the account's push notifications off (reading its
        // stored credentials) and only then removes those credentials.
        (void)core::runInBackground([record] { identity::pushOffAndForget(record); }, "ZBAccountPushOff");
        if (identitySignedIn()) {
            core::Value args = core::Value::array();
            args.push(record["id"]);
            // unlink reads its arguments by position, so a user id is sent only after a user name:
            // [id], [id, name] or [id, name, user id]. Alone it would be taken for the name.
            if (record.has("MultiAccount")) {
                args.push(record["MultiAccount"]);
                if (record.has("MultiAccountUserID")) args.push(record["MultiAccountUserID"]);
            }
            unlinkLater(args);
        }
    } else if (view == AccountsView && kind == Section::Visited) {
        dropForumKeys();
        if (identitySignedIn()) unlinkLater(core::Value(std::vector<core::Value>{record["id"]}));
    } else if (view != AccountsView) {
        dropForumKeys();
    }
    list->removeAt(size_t(indexPath.row));
    if (view == RecommendedView) {
        // Read again so that the record is added to what is stored now and not to an older copy.
        ignore_ = storedList(keys::kIgnoreKey);
        ignore_.push(record);
        settings.set(keys::kIgnoreKey, ignore_);
    }
    // Written before the table changes, so a reload from the settings does not bring the row back.
    if (const char* key = keyForList(list)) settings.set(key, *list);
    if (accountRow) {
        // Makes the recommended view fetch its list again the next time it is opened.
        settings.set("VTRL_hasAddedNewAccount", true);
        if (!address.empty()) {
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            cache.ClearForumCache(address);
            cache.ClearForumCookieAccount(address, "");
            // The deleted account's own cookies go too.
            cache.ClearForumCookieAccount(address, record["MultiAccount"].stringValue());
        }
    }
    const auto animation = view == AccountsView && kind == Section::Visited ? ui::TableViewRowAnimation::None
                                                                            : ui::TableViewRowAnimation::Fade;
    // The sections are worked out from the list sizes, so the last row of an accounts list takes
    // its section with it. The other two tables have one section at all times and lose only the
    // row.
    if (list->empty() && view == AccountsView)
        tableView.deleteSections({indexPath.section}, animation);
    else
        tableView.deleteRowsAtIndexPaths({indexPath}, animation);
    // The deleted row may have been the last one, so the empty state and the scrolling are decided
    // again.
    checkAccountsCounter();
    tables_[AccountsView]->setScrollEnabled(!accounts_.empty() || !history_.empty());
}

ui::IndexPath ZBAccountsViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    ui::TableView&, const ui::IndexPath& from, const ui::IndexPath& proposed) {
    // A row dropped over another section goes back to where it started, so accounts, cloud entries
    // and visited forums do not mix.
    return proposed.section == from.section ? proposed : from;
}

void ZBAccountsViewController::tableViewMoveRowAtIndexPathToIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& from,
                                                                      const ui::IndexPath& to) {
    if (from.section != to.section) return;
    core::Value* list = listFor(tableView, from.section);
    // Both positions are checked against the size before the removal; the largest target is then
    // the end of the shortened list, where an insert is still valid.
    if (!list || from.row < 0 || size_t(from.row) >= list->size() || to.row < 0 || size_t(to.row) >= list->size())
        return;
    const core::Value record = (*list)[size_t(from.row)];
    list->removeAt(size_t(from.row));
    // The target counts in the list without the moved row. Moving A from 0 to 2 in A, B, C, D
    // leaves B, C, D and then gives B, C, A, D.
    list->insert(size_t(to.row), record);
    // The table has already moved the row on screen, so only the new order is stored.
    if (const char* key = keyForList(list)) core::Settings::shared().set(key, *list);
}

// ---- rows ----

int ZBAccountsViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    return viewOfTable(tableView) == AccountsView ? int(sections().size()) : 1;
}

int ZBAccountsViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    const core::Value* list = listFor(tableView, section);
    // A section without a list has no rows, so a stale request from the table does no harm.
    return list ? int(list->size()) : 0;
}

double ZBAccountsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kAccountRowHeight;
}

double ZBAccountsViewController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    if (viewOfTable(tableView) != AccountsView) return 0;
    const std::vector<Section> all = sections();
    if (section < 0 || size_t(section) >= all.size()) return 0;
    // Uses the same test as the header view below. The two must agree, or a header would get no
    // room or leave a gap.
    return accounts::sectionHeader(all[size_t(section)], cloudOn(), visitedOn()).empty() ? 0 : kDirectoryHeaderHeight;
}

std::shared_ptr<ui::View> ZBAccountsViewController::tableViewViewForHeaderInSection(ui::TableView& tableView,
                                                                                    int section) {
    if (viewOfTable(tableView) != AccountsView) return nullptr;
    const std::vector<Section> all = sections();
    if (section < 0 || size_t(section) >= all.size()) return nullptr;
    const std::string text = accounts::sectionHeader(all[size_t(section)], cloudOn(), visitedOn());
    if (text.empty()) return nullptr;
    return makeTableHeader(tableView.bounds().width(), displayText(text));
}

std::shared_ptr<ui::TableViewCell> ZBAccountsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const shell::DirectoryRowStyle style = shell::directoryRowStyle();
    const double w = tableView.bounds().width();
    // A new cell for each row, so no labels or pictures of an earlier row are left in it.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AccountCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(shell::listChromeStyle().background);
    Section kind = Section::Visited;
    const core::Value* list = listFor(tableView, indexPath.section, &kind);
    // A row that no longer exists gets a bare cell, as the table must be given one.
    if (!list || indexPath.row < 0 || size_t(indexPath.row) >= list->size()) return cell;
    const core::Value& record = (*list)[size_t(indexPath.row)];
    // Accounts saved here and cloud accounts show a user name above the forum; other rows show the
    // forum and its description.
    const bool accountRow = viewOfTable(tableView) == AccountsView && kind != Section::Visited;

    std::shared_ptr<ui::ImageView> picture;
    if (accountRow) {
        picture = accountPicture(record, kind == Section::Local);
    } else {
        // A forum's picture: its logo through the process-wide loader, else
        // a placeholder.
        picture = std::make_shared<ui::ImageView>(ui::Rect(14, 10, 44, 44));
        picture->setContentMode(gfx::ContentMode::AspectFill);
        picture->setClipsToBounds(true);
        picture->setImage(shell::forumIconPlaceholder(44));
        const std::string logo = recordText(record, "logo");
        if (!logo.empty()) shell::logoLoader()->getLogoFromURLImageViewRefresh(logo, picture, false);
    }
    cell->contentView().addSubview(picture);
    if (auto frame = gfx::Image::named("frame50x50")) {
        // The frame reaches 3 points past the 44-point picture on each side: 14 - 3 = 11, 10 - 3 =
        // 7 and 44 + 6 = 50.
        auto frameView = std::make_shared<ui::ImageView>(ui::Rect(11, 7, 50, 50));
        frameView->setImage(*frame);
        cell->contentView().addSubview(frameView);
    }
    if (accountRow) {
        auto user = rowLabel(record["MultiAccount"].stringValue(), style.descriptionFont, style.description);
        user->setFrame(ui::Rect(74, 4, w - 90, 19));
        auto name = rowLabel(recordText(record, "name"), style.titleFont, style.title);
        // The label's height is fitted to the same width it is then given; with another width the
        // text would wrap differently and could be cut.
        name->setFrame(ui::Rect(74, 24, w - 110, fittedHeight(*name, w - 110, 44)));
        cell->contentView().addSubview(user);
        cell->contentView().addSubview(name);
        return cell;
    }
    auto name = rowLabel(recordText(record, "name"), style.titleFont, style.title);
    const double nameHeight = fittedHeight(*name, w - 95, 44);
    name->setFrame(ui::Rect(75, 4, w - 95, nameHeight));
    auto detail = rowLabel(recordText(record, "description"), style.descriptionFont, style.description);
    // The description takes what the name leaves. A name 20 high puts it at 26 with at most 40,
    // and one 44 high puts it at 50 with at most 16, so it ends at 66 at the latest.
    detail->setFrame(ui::Rect(75, nameHeight + 6, w - 95, fittedHeight(*detail, w - 95, 60 - nameHeight)));
    cell->contentView().addSubview(name);
    cell->contentView().addSubview(detail);
    return cell;
}

// Gives the picture view of an account row at once. A kept picture is used first, and only for an
// account saved here; otherwise the forum's logo is requested for the same view.
std::shared_ptr<ui::ImageView> ZBAccountsViewController::accountPicture(const core::Value& record, bool local) {
    auto picture = std::make_shared<shell::AvatarView>(ui::Rect(14, 10, 44, 44));
    const std::string forum = accounts::recordAddress(record);
    // With no address there is nothing to look a picture up by, so the plain avatar view is
    // returned.
    if (forum.empty()) return picture;
    // The picture the forum's avatar loader kept for a saved account (its
    // current account's), shown on white. Building a row never changes the
    // forum's current account.
    const std::string user = record["MultiAccount"].isString() ? record["MultiAccount"].str() : std::string();
    if (local && !user.empty()) {
        if (auto bytes = ZBIconLoader::readAccountPicture(forum, user)) {
            auto kept = ZBLoaderSupport::decodePicture(*bytes, ZBLoaderSupport::shownPixels(44));
            // Bytes that cannot be decoded or used as an avatar fall through to the logo below.
            if (kept && shell::isUsableAvatar(*kept)) {
                picture->showPicture(*kept);
                picture->setBackgroundColor(shell::directoryRowStyle().pictureBackground);
                return picture;
            }
        }
    }
    const std::string logo = recordText(record, "logo");
    // With no logo either, the avatar view stays as it was made.
    if (!logo.empty()) avatars_->showForForum(forum, logo, picture);
    return picture;
}

// ---- pulling ----

void ZBAccountsViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    if (!table) return;
    const int view = viewOfTable(*table);
    // While this table refreshes or a forum is being entered the pull view does not follow the
    // finger. The test for a negative view must come first, as it guards the index.
    if (view < 0 || refreshing_[size_t(view)] || entering_) return;
    refreshViews_[size_t(view)]->refreshScrollViewDidScroll(scrollView);
}

void ZBAccountsViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& scrollView, bool) {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    // Only the visible table can start a refresh, because refreshForeground works on currentView_.
    if (!table || viewOfTable(*table) != currentView_) return;
    if (refreshing_[size_t(currentView_)] || entering_) return;
    // The offset is negative while the table is pulled down past its top: letting go at -61 starts
    // a refresh, at -60 it does not.
    if (scrollView.contentOffset().y < -kPullThreshold) refreshForeground();
}

}  // namespace directory
