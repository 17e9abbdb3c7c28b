/*
 * Shows a forum's private messages in two boxes, inbox and sent, each with its own table, loader
 * and saved copy, behind a pair of sub-tabs. When the screen appears, saved lists are restored
 * first; a box that is still not loaded is then fetched on a background task, and its answer is
 * merged, saved and turned into rows on the main side. Records are the source of truth: cells,
 * footer, badge and title are derived from them and must be refreshed after each change. Opening
 * or deleting a message changes the held records at once and saves them, and a delete the forum
 * turns down leads to a fresh fetch. The box currently shown decides which records a row number
 * refers to.
 */
#include "messages/ZBPMsController.h"

#include "messages/MessageBoxStyles.h"

#include <algorithm>

#include "cells/ForumRows.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "graphics/Text.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppSettings.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace messages {

namespace {

// What differs between the two boxes, so that the loading, saving and display code can be written
// once and take the box as a parameter.
struct BoxKeys {
    // A prefix: the forum's URL is appended to form the settings key, so each forum keeps its own
    // box ids.
    const char* idKey;
    const char* listKey;
    const char* totalKey;
    // Also a prefix for the forum's URL. The resulting mark says the stored list may be used;
    // without it restoreFromCache treats the box as not loaded.
    const char* markName;
    const char* name;       // the sub-tab's title
    const char* emptyText;  // shown as it stands
    const char* pageName;   // the page view's last part
};

// The entries stand in the numeric order of Box, because boxKeysOf uses the enum value as the
// index. Reordering either side alone would mix up the saved lists of the two boxes.
const BoxKeys kBoxKeys[2] = {
    {kInboxIDKey, "connection_forumInboxArray", "connection_forumInboxTotalCounter", "forceRefreshedInbox:", "Inbox",
     "Inbox Empty", "inbox"},
    {kSentIDKey, "connection_forumOutboxArray", "connection_forumOutboxTotalCounter", "forceRefreshedSentbox:",
     "Sent Items", "No Message", "sent-items"},
};
// Kept outside the table above because an unread count is stored for the inbox alone.
const char* const kInboxUnreadKey = "connection_forumUnreadPMNum";
// The text of a box whose load failed while it held nothing.
const char* const kBoxLoadFailedText = "The messages could not be loaded.\nPull down to try again.";

// There is no range check, so a new Box value needs its own entry in kBoxKeys first.
const BoxKeys& boxKeysOf(Box b) { return kBoxKeys[size_t(b)]; }

std::string boxText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

bool boxForumFlag(const char* key, const std::string& forumURL) {
    return ZBCacheManager::sharedInstance().LoadForumConfigValueForumURL(key, forumURL).boolValue();
}

int64_t boxApiLevel(const std::string& forumURL) {
    return ZBCacheManager::sharedInstance()
        .LoadForumConfigValueForumURL("plugin_APILevelKey", forumURL)
        .integerValue();
}

// Starts from the standard list metrics and replaces just the positions of the empty view and the
// title's cut, so other measures follow the shared defaults.
shell::ListMetrics boxMetrics() {
    shell::ListMetrics m = shell::ListMetrics::standard();
    m.emptyLabelTop = {-60, -20};
    m.emptyPictureTop = {-150, -100};
    m.titleCut = {170, 170};
    return m;
}

// States without a picture give an empty string, not null, so the caller can test the first
// character. State 2, which openRow writes once a message has been opened, falls in that group.
const char* stateIconName(int64_t state) {
    switch (state) {
        case 1: return "unread";
        case 3: return "reply";
        case 4: return "forward";
        default: return "";
    }
}

// The views of one message header row.
void makeMessageRowParts(ui::TableViewCell& cell, const core::Value& record, const MessageRowOptions& o) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const MessageBoxRowStyle fonts = messageBoxRowStyle();
    const double w = o.width;
    ui::View& content = cell.contentView();
    auto label = [&](const std::string& text, const ui::Rect& frame, const gfx::Font& font, gfx::Color color,
                     int tag) { return addMessageLabel(content, text, frame, font, color, tag); };
    const Person person = personOf(record, o.box);
    const records::MessageRecord message(record);
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect(9, 9, 30, 30));
    // The placeholder goes in before the loader is asked, so the row has a picture even when the
    // record has no icon URL or the loader is gone.
    avatar->setImage(ZBLoaderPictures::placeholder("avatar50x50", 30));
    avatar->setContentMode(gfx::ContentMode::AspectFill);
    avatar->setClipsToBounds(true);
    avatar->setTag(1);
    content.addSubview(avatar);
    const std::string iconURL = message.iconURL();
    // The loader is held weakly: a cell may be built after the loader has been destroyed, and the
    // placeholder then stays.
    if (auto loader = o.iconLoader.lock(); loader && !iconURL.empty())
        loader->getIconFromURLIconViewIconURL(person.shownName, avatar, iconURL);

    // The view is added even when the state has no picture, so a search by kStateIconTag finds it
    // in each row made here.
    auto stateIcon = std::make_shared<ui::ImageView>(ui::Rect(16, 55, 16, 16));
    stateIcon->setTag(ZBPMsController::kStateIconTag);
    if (const char* name = stateIconName(message.state()); *name) {
        // A picture that cannot be found leaves the image view blank, but the accessibility label
        // is set all the same.
        if (auto picture = gfx::Image::named(name); picture.ok()) stateIcon->setImage(*picture);
        stateIcon->setAccessibilityLabel(name);
    }
    content.addSubview(stateIcon);

    label(person.shownName, ui::Rect(48, 4, 160, 24), fonts.person, style.secondaryText, 4);
    // With two or more recipients an extra line goes in at y 25, which pushes the subject from 24
    // to 38 and the preview from 46 to 60.
    const bool several = recipientCount(record) >= 2;
    if (several) label(othersLine(record, o.box), ui::Rect(48, 25, 160, 14), fonts.others, style.secondaryText, 7);
    // The frame ends 10 points before the right edge: at a width of 320 it runs from 180 to 310,
    // and the text is aligned to that end.
    auto time = label(messageTime(record, "sent_date"), ui::Rect(w - 140, 8, 130, 15), fonts.time,
                      style.timeText, 5);
    time->setTextAlignment(gfx::TextAlign::Right);
    // Discuz rows have no subject label; the preview moves up to y 28 and gets the room instead.
    if (!o.discuz) {
        auto subject = label(message.subject(), ui::Rect(48, several ? 38 : 24, w - 70, 26),
                             fonts.subject, style.title, 2);
        subject->setNumberOfLines(0);
    }
    const std::string preview = message.shortContent();
    // The start and the height cap belong together and keep the text inside the row: 28 + 52 ends
    // at 80 on Discuz, 60 + 24 and 46 + 38 both end at 84 elsewhere. Change one and the other has
    // to follow.
    const double y = o.discuz ? 28 : several ? 60 : 46;
    const double cap = o.discuz ? 52 : several ? 24 : 38;
    double h = 0;
    // The label is as tall as its text needs, up to the cap. An empty preview is not measured and
    // keeps height 0, though its label is still added.
    if (!preview.empty()) h = std::min(cap, gfx::measureText(preview, fonts.preview, w - 76, 3).height);
    auto previewLabel = label(preview, ui::Rect(48, y, w - 76, h), fonts.preview, style.secondaryText, 3);
    previewLabel->setNumberOfLines(2);
}

}  // namespace

// Gives each label of a row the shared highlight colour and a clear background, so a selected
// row's own background shows through. The view keeps the label; the returned pointer is for
// further setup by the caller.
std::shared_ptr<ui::Label> addMessageLabel(ui::View& into, const std::string& text, const ui::Rect& frame,
                                           const gfx::Font& font, gfx::Color color, int tag) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    auto l = std::make_shared<ui::Label>(text, frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setHighlightedTextColor(style.highlightedText);
    l->setBackgroundColor(style.clear);
    l->setTag(tag);
    into.addSubview(l);
    return l;
}

// The formatted text stays empty when the field is not a date or no locale can be had. recordTime
// receives the record as well, and settles what is shown in either case.
std::string messageTime(const core::Value& record, const char* dateKey) {
    std::string formatted;
    if (record[dateKey].isDate())
        if (auto locale = core::date::Locale::current())
            formatted = shell::stringFromISODate(record[dateKey].dateValue(), *locale, core::date::now());
    return recordTime(record, dateKey, formatted);
}

// The cell gets a function that builds its views rather than the views themselves. That function
// captures the record and options by value, so a later change to the list does not reach an
// existing cell: a new one has to be made, as openRow does.
std::shared_ptr<ui::TableViewCell> makeMessageCell(const core::Value& record, const MessageRowOptions& options) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VTRS_ZBTableViewCell");
    cell->setPartsMaker([record, options](ui::TableViewCell& c) { makeMessageRowParts(c, record, options); });
    return cell;
}

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBPMsController> ZBPMsController::create() {
    // Notices are observed here and not in the constructor, because weak_from_this gives nothing
    // until a shared_ptr owns the object. Screens should therefore be made through this function.
    auto screen = std::make_shared<ZBPMsController>();
    screen->observeNotices();
    return screen;
}

ZBPMsController::ZBPMsController() : KeyedListScreen("ZBPMsController", "Messages", Box::Inbox) {
    metrics_ = boxMetrics();
    // Read before the tabs are added, since the row height handed to both of them depends on it.
    discuz_ = boxForumFlag("plugin_isDZForum", forum().url);
    const ListTab::Heights heights{discuz_ ? kDiscuzRowHeight : kRowHeight, 20};
    addTab(int(Box::Inbox), heights);
    addTab(int(Box::Sent), heights);
    // Settled once per screen from the forum's flag and its API level; the footer, the pull
    // gesture and loadMore all consult this one value.
    canPmLoadMore_ = canLoadMorePages(boxForumFlag(kPmLoadMoreKey, forum().url), boxApiLevel(forum().url));
    emptyView_ = shell::EmptyListView{kEmptyLabelTag};
    tabBarItem().setTitle(boxText("Messages"));
}

ZBPMsController::~ZBPMsController() = default;

// Needs both a login and the account's stored permission for this forum; setRightButton leaves out
// the compose button otherwise.
bool ZBPMsController::canSendPM() const {
    const std::string url = forum().url;
    return ZBDataManager::shared().checkLoginStatus() &&
           ZBCacheManager::sharedInstance().LoadAccountConfigStringForumURL("account_canSendPM", url).boolValue();
}

// Empty until a load has stored the forum's box ids. Callers must cope with that: openRow then
// leaves the id out of the viewer's arguments.
std::optional<core::Value> ZBPMsController::boxID(Box b) const {
    const std::string key = std::string(boxKeysOf(b).idKey) + this->forum().url;
    if (!core::Settings::shared().exists(key)) return std::nullopt;
    return core::Settings::shared().valueForKey(key);
}

// The box's name is put through boxText before it goes into the pattern, so for the inbox the
// English result is "Loading Inbox...".
std::string ZBPMsController::loadingText(Box b) const {
    return core::format(boxText("Loading %@..."), {core::Value(boxText(boxKeysOf(b).name))});
}

// ---- view ---------------------------------------------------------------------------

void ZBPMsController::loadView() {
    // The base class goes first, because the tables, bars and headers below are added to the view
    // it sets up.
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    for (const auto& each : listTabs()) {
        ListTab& b = *each;
        // Both tables are created up front and the one whose box is not shown starts hidden, so
        // switching boxes later needs no new table.
        auto t = addListTable(kindOf(b) == Box::Inbox ? kInboxTableTag : kSentTableTag, kindOf(b) != shown_);
        b.table = t;
        // Each table carries a bar with both titles, so the user can switch from whichever table
        // is visible.
        addSubTabBar(b, {"Inbox", "Sent Items"}, b.kind);
        addRefreshHeader(b, curW());
        updateLoadMoreView(kindOf(b));
    }
    setBadgeAndTitle();
}

void ZBPMsController::listLaidOut(ListTab& b) {
    // Cells are laid out for a fixed width, so a new layout rebuilds them. Rows not built yet are
    // left alone; they will take the new width when they are made.
    if (b.loader.rowsBuilt()) PrepareCells(kindOf(b));
    updateLoadMoreView(kindOf(b));
}

// Call this after each change of inboxUnread_: the badge and the title both show the number, and
// at zero the badge is removed instead of showing 0.
void ZBPMsController::setBadgeAndTitle() {
    if (inboxUnread_ > 0)
        tabBarItem().setBadgeValue(std::to_string(inboxUnread_));
    else
        tabBarItem().setBadgeValue(std::nullopt);
    UIViewControllerZubrik::SetTitleViewWidth(*this, messagesTitle(boxText("Messages"), inboxUnread_),
                                              metrics_.titleWidth(curW(), isPortrait_));
}

void ZBPMsController::setRightButton() {
    if (!canSendPM()) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    // The button belongs to this screen's navigation item, so a strong reference in its handler
    // would form a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Compose, [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBPMsController>(weak.lock())) s->compose();
    });
    // Composing opens up as soon as either box has loaded; pageArrived and setEditing adjust the
    // state later through setBarButtonsEnabled.
    item->setEnabled(list(Box::Inbox).loader.isLoaded() || list(Box::Sent).loader.isLoaded());
    navigationItem().setRightBarButtonItem(item);
}

// Takes the tables out of editing before putting the Edit button back, so the button cannot say
// Edit while a table is still in edit mode.
void ZBPMsController::resetLeftBarbutton() {
    for (shell::ZBTableView* t : frameTables())
        if (t->isEditing()) t->setEditing(false, false);
    ui::TabBarController* tabs = tabBarController();
    // Discuz forums offer no deletion here, so they get no Edit button. The tab index counts from
    // 0, so the test also leaves the button out from the fifth tab onwards.
    if (discuz_ || (tabs && tabs->selectedIndex() > 3)) {
        navigationItem().setLeftBarButtonItem(nullptr);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Edit,
                                                                            [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBPMsController>(weak.lock())) s->editTable();
    }));
}

// Edit has a further condition: the shown box must hold something to delete. Either button may be
// absent, which is why both are checked.
void ZBPMsController::setBarButtonsEnabled(bool enabled) {
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(enabled);
    if (auto left = navigationItem().leftBarButtonItem())
        left->setEnabled(enabled && !list(shown_).loader.isEmpty());
}

void ZBPMsController::editTable() {
    ListTab& b = list(shown_);
    if (!b.table) return;
    // The new state is worked out once, before the table changes, because the choice between Done
    // and Edit below depends on the same value.
    const bool editing = !b.table->isEditing();
    b.table->setEditing(editing, true);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(
        editing ? ui::BarButtonSystemItem::Done : ui::BarButtonSystemItem::Edit, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBPMsController>(weak.lock())) s->editTable();
        }));
}

void ZBPMsController::setEditing(bool editing, bool animated) {
    ListScreenFrame::setEditing(editing, animated);
    ListTab& b = list(shown_);
    if (b.table) b.table->setEditing(editing, animated);
    if (!editing) {
        // Order matters when editing ends: resetLeftBarbutton makes a new button, and
        // setBarButtonsEnabled must follow it so that the new one is disabled if the box is now
        // empty.
        postReload();
        resetLeftBarbutton();
        setBarButtonsEnabled(!b.loader.isLoading());
    }
}

// ---- appearing ---------------------------------------------------------------------

void ZBPMsController::restoreFromCache() {
    // Fills boxes from the saved copy without asking the forum. A box that is loading is skipped,
    // since its answer is about to replace or extend what is held.
    core::Settings& settings = core::Settings::shared();
    const std::string url = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    bool reply = settings.boolForKey(kReplyResultKey);
    bool forward = settings.boolForKey(kForwardResultKey);
    // A sent reply or forward is in the sent box now.
    if (reply || forward) settings.set(kSentBoxRefreshKey, core::Value(true));
    for (const auto& each : listTabs()) {
        ListTab& b = *each;
        const Box kind = kindOf(b);
        if (b.loader.isLoading()) continue;
        // A loaded box is read again when a reply or forward has just been sent, because the
        // record it answered may need a new mark.
        if (!b.loader.isLoaded() || reply || forward) {
            core::Value cached = cache.LoadForumArrayKeyForumID(url, boxKeysOf(kind).listKey, core::Value());
            if (cached.isArray()) {
                bool changed = false;
                // selectedPMIndex_ is a row of the shown box, so applying the marks to the other
                // box would hit an unrelated message.
                if (kind == shown_) changed = applyResultMarks(cached, selectedPMIndex_, reply, forward);
                // Taken before setLoaded below. It lets a box that was already loaded keep its
                // built rows when no mark changed.
                const bool wasLoaded = b.loader.isLoaded();
                b.loader.setRecords(std::move(cached));
                if (changed || !wasLoaded) b.loader.invalidateRows();
                // Writes the new mark to the saved list too; otherwise the next restore would
                // bring back the record without it.
                if (changed) saveList(kind, ForumRef::of(this->forum().url));
                b.loader.setLoaded(true);
                b.loader.setTotal(storednumbers::count(
                    cache.LoadForumInfoKeyKeyForumID(url, boxKeysOf(kind).totalKey, core::Value()), 0));
                if (kind == Box::Inbox)
                    inboxUnread_ = cache.LoadForumInfoKeyKeyForumID(url, kInboxUnreadKey, core::Value()).integerValue();
            }
        }
        // The records stay held, but the box counts as not loaded, which makes viewDidAppear fetch
        // it from the start.
        if (b.loader.isLoaded() && !lists::hasForceRefreshed(boxKeysOf(kind).markName + url)) b.loader.setLoaded(false);
    }
    // Written back after both boxes have been handled, so the two see the same request in the
    // loop.
    settings.set(kReplyResultKey, core::Value(reply));
    settings.set(kForwardResultKey, core::Value(forward));
}

void ZBPMsController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // Must come before setRightButton, which reads the loaded flags to decide whether composing is
    // enabled.
    restoreFromCache();
    setRightButton();
    UpdateLandScapeMode();
    // Runs at the first appearance only. Coming back from a message viewer keeps the box the user
    // was in.
    if (!initialized_) {
        initialized_ = true;
        const auto saved = lists::loadSavedSubTab(kMessageSubTabKey, this->forum().url);
        if (saved && *saved != 0) {
            // Through the bar, as a tap: the sent box is shown and loaded.
            list(Box::Sent).bar->setSelectedTabIndex(1);
            // If this starts a load, the later request from viewDidAppear does no harm: startLoad
            // returns when the loader's claim fails.
            tabBarTabSelected(*list(Box::Sent).bar, 1);
        } else {
            showBox(Box::Inbox);
        }
        postReload();
    }
    setBadgeAndTitle();
}

void ZBPMsController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    ListTab& b = list(shown_);
    if (b.table && b.table->indexPathForSelectedRow())
        b.table->deselectRowAtIndexPath(*b.table->indexPathForSelectedRow(), true);
    core::Settings& settings = core::Settings::shared();
    // The cases are tried in order, and one at most applies: fetch a box that is not loaded, build
    // rows for one restored from the cache, or fetch the sent box again after something was sent.
    if (!b.loader.isLoaded()) {
        // Held records whose mark is gone are stale: the box starts over.
        postShowLabel(loadingText(shown_));
        startLoad(shown_, true);
    } else if (!b.loader.rowsBuilt()) {
        postShowLabel(boxText("Processing..."));
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // Queued rather than called, so this method returns before the rows are built. The weak
        // reference lets the task do nothing if the screen has gone by then.
        core::MainQueue::shared().post(
            [weak] { shell::onMainWhileAlive<ZBPMsController>(weak, [](ZBPMsController& s) { s.buildRestoredRows(); }); },
            weak);
    } else if (shown_ == Box::Sent && settings.boolForKey(kSentBoxRefreshKey)) {
        // Cleared before the load starts, so that one sent message causes one extra fetch and not
        // one at each appearance.
        settings.set(kSentBoxRefreshKey, core::Value(false));
        postShowLabel(loadingText(Box::Sent));
        startLoad(Box::Sent, true);
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/pm/" +
                                    boxKeysOf(shown_).pageName);
}

// Finishes what restoreFromCache began: it builds rows for both boxes, not just the shown one, so
// a later switch finds them ready. Boxes not loaded or already built are passed over.
void ZBPMsController::buildRestoredRows() {
    const std::string url = this->forum().url;
    for (const auto& each : listTabs()) {
        ListTab& b = *each;
        if (!b.loader.isLoaded() || b.loader.rowsBuilt()) continue;
        PrepareCells(kindOf(b));
        lists::setForceRefreshed(boxKeysOf(kindOf(b)).markName + url);
        if (b.refresh) b.refresh->refreshLastUpdatedDate();
    }
    setBadgeAndTitle();
    setRightButton();
    resetLeftBarbutton();
    setBarButtonsEnabled(true);
    checkEmpty();
    reloadShownTable();
    postHideLabel();
}

// ---- loading -----------------------------------------------------------------------

void ZBPMsController::resetLoadedFlags() { markListsUnloaded(); }

// Fetches the shown box from its first message. The held records are not cleared here; they stay
// until pageArrived takes the new page.
void ZBPMsController::refreshContent() {
    ListTab& b = list(shown_);
    if (b.loader.isLoading()) return;
    b.loader.setLoaded(false);
    postShowLabel(loadingText(shown_));
    startLoad(shown_, true);
}

// Returns true only when it has asked for another page. False means that a load is running or that
// nothing more can be fetched.
bool ZBPMsController::loadMore() {
    ListTab& b = list(shown_);
    if (b.loader.isLoading() || !mayLoadMore(b)) return false;
    postShowLabel(loadingText(shown_));
    if (b.footer)
        b.footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading,
                                                   int64_t(b.loader.count()), b.loader.total());
    startLoad(shown_, false);
    return true;
}

// Both first pages and later ones pass through here. The loader is claimed first, and from then on
// each way out has to reach pageArrived, which finishes the loader and ends the loading display.
void ZBPMsController::startLoad(Box which, bool fromStart) {
    ListTab& b = list(which);
    if (!b.loader.claim()) return;
    beginLoadingUI();
    setBarButtonsEnabled(false);
    const ForumRef forum = ForumRef::of(this->forum().url);
    // The offset equals the number of records held: with 20 in the box, the next page is asked for
    // from 20, counting from 0.
    const int64_t start = fromStart ? 0 : int64_t(b.loader.count());
    const std::string inboxKey = std::string(kInboxIDKey) + forum.url;
    const std::string sentKey = std::string(kSentIDKey) + forum.url;
    const std::string idKey = which == Box::Inbox ? inboxKey : sentKey;
    // Runs off the main thread, so it captures the forum, keys and offset by value and does not
    // touch the screen or its lists.
    auto work = [forum, start, inboxKey, sentKey, idKey] {
        PageAnswer out{core::Result<core::Value>(core::Value()), std::nullopt};
        core::Settings& settings = core::Settings::shared();
        // The forum is asked for its box ids only when this box's id is not stored. One answer can
        // supply both, which spares the other box the extra call.
        if (!settings.exists(idKey)) {
            auto info = ZBDataManager::shared().callMethodWithParas(forum, "get_box_info", std::vector<core::Value>{});
            if (!info.ok()) {
                // Kept apart from the answer, which still holds its empty success value here;
                // pageArrived therefore looks at infoError first.
                out.infoError = info.error();
                return out;
            }
            const BoxIDs ids = boxIDsOf(info.value());
            if (ids.inbox) settings.set(inboxKey, *ids.inbox);
            if (ids.sent) settings.set(sentKey, *ids.sent);
        }
        // May remain empty if the forum's answer did not name this box; getBoxParams takes the
        // missing id as such.
        std::optional<core::Value> id;
        if (settings.exists(idKey)) id = settings.valueForKey(idKey);
        out.answer = ZBDataManager::shared().callMethodWithParas(forum, "get_box", getBoxParams(id, start));
        return out;
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this), std::move(work),
        [which, forum, start](ZBPMsController& s, PageAnswer answer) {
            s.pageArrived(which, forum, start, std::move(answer));
        },
        "get_box");
    // If the task could not be started, the failure goes down the same path as a failed fetch, so
    // the claim is released and the buttons come back.
    if (!started.ok()) pageArrived(which, forum, start, PageAnswer{core::Result<core::Value>(started.error()), std::nullopt});
}

void ZBPMsController::pageArrived(Box which, const ForumRef& forum, int64_t start, PageAnswer page) {
    ListTab& b = list(which);
    const std::optional<core::Error> error =
        page.infoError ? page.infoError : (page.answer.ok() ? std::nullopt : std::optional(page.answer.error()));
    if (error) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), *error, boxText("Message Error"), 1);
    } else {
        const records::MessageBoxAnswer answer(page.answer.value());
        // Judged against the count held now, not the one at the time of the request, because
        // deleteRow may have removed records while the page was on its way.
        const PagePlace place = pagePlace(start, b.loader.count());
        if (place != PagePlace::Drop) {
            // A later page adds only the messages not held yet (one that the
            // forum answers again, or that new mail pushed down).
            if (place == PagePlace::Replace)
                b.loader.takePage(answer.list(), true);
            else
                (void)b.loader.appendNewRecords(answer.list(), "msg_id");
            // The box holds at least what it lists (a total out of range reads as 0).
            b.loader.setTotal(std::max<int64_t>(answer.total(), int64_t(b.loader.count())));
            // Saved after the merge and not from the answer, so the stored list holds earlier
            // pages as well as the new one.
            saveList(which, forum);
            saveCount(boxKeysOf(which).totalKey, b.loader.total(), forum);
            if (which == Box::Inbox) {
                // Taken from the inbox's answer alone; a sent page must not overwrite the unread
                // number.
                inboxUnread_ = answer.unreadCount();
                saveCount(kInboxUnreadKey, inboxUnread_, forum);
                setBadgeAndTitle();
            }
            lists::setForceRefreshed(boxKeysOf(which).markName + forum.url);
            // Rebuilds the rows of the whole box, because the page may have replaced the list or
            // added to it.
            PrepareCells(which);
            if (b.refresh) b.refresh->refreshLastUpdatedDate();
        }
    }
    // A failed box counts as loaded too: the next pull fetches it again.
    b.loader.finish(error.has_value());
    // Closes the pull header whether the fetch worked or not, provided it was the header that was
    // showing a load.
    if (b.refresh && b.refresh->isLoading() && b.table) b.refresh->refreshScrollViewDataSourceDidFinishLoading(*b.table);
    endLoadingUI();
    if (!navigationItem().rightBarButtonItem()) setRightButton();
    if (!discuz_) resetLeftBarbutton();
    // Both loaders are checked, since the two boxes can load at the same time, for example after a
    // delete on an IP.Board forum.
    setBarButtonsEnabled(!list(Box::Inbox).loader.isLoading() && !list(Box::Sent).loader.isLoading());
    checkEmpty();
    reloadShownTable();
    postHideLabel();
}

void ZBPMsController::saveList(Box which, const ForumRef& forum) const {
    // The list is taken here and handed to the background task along with its key and forum, so
    // the task does not need the screen to be alive.
    const core::Value records = list(which).loader.records();
    const std::string key = boxKeysOf(which).listKey;
    (void)core::runInBackground(
        [records, key, forum] {
            ZBCacheManager::noteWrite(
                ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(records, forum, key, core::Value()));
        },
        "messages-save");
}

// Counts are stored as decimal text, 12 as "12", and turned back into numbers in restoreFromCache.
// Unlike saveList, this write happens on the calling thread.
void ZBPMsController::saveCount(const char* key, int64_t value, const ForumRef& forum) const {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        core::Value(std::to_string(value)), key, forum, core::Value()));
}

void ZBPMsController::updateUnread(const ForumRef& forum) {
    setBadgeAndTitle();
    saveCount(kInboxUnreadKey, inboxUnread_, forum);
}

// ---- rows --------------------------------------------------------------------------

void ZBPMsController::PrepareCells(Box which) {
    // Makes one cell per record, in the same order. openRow and deleteRow use a table row as an
    // index into the records, so the two must not drift apart.
    ListTab& b = list(which);
    const MessageRowOptions o{which, curW(), discuz_, iconLoader_};
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    cells.reserve(b.loader.count());
    for (const core::Value& record : b.loader.records().items()) cells.push_back(makeMessageCell(record, o));
    b.loader.setRows(std::move(cells));
}

// The empty view belongs to the shown box, and only once it has loaded with nothing in it; both
// other cases clear it, so a message from an earlier state does not linger. A failed load shows
// its own text instead of the box's.
void ZBPMsController::checkEmpty() {
    for (const auto& each : listTabs()) {
        ListTab& b = *each;
        if (!b.table) continue;
        if (kindOf(b) == shown_ && b.loader.isLoaded() && b.loader.isEmpty())
            emptyView_.show(*b.table, b.loader.hasFailed() ? boxText(kBoxLoadFailedText) : boxKeysOf(kindOf(b)).emptyText,
                            !b.loader.hasFailed(), metrics_,
                            lists::rotation::extent(isPortrait_), isPortrait_);
        else
            emptyView_.clear(*b.table);
    }
}

// Call this after the count, total or width changes: the footer is replaced using all three.
void ZBPMsController::updateLoadMoreView(Box which) {
    ListTab& b = list(which);
    if (!b.table) return;
    const int64_t held = int64_t(b.loader.count());
    shell::replaceLoadMoreFooter(b.footer, b.table.get(), canPmLoadMore_ && showsLoadMoreFooter(held, b.loader.total()),
                                 metrics_, curW(), boxText("PM"), held, b.loader.total());
}

void ZBPMsController::listReloaded(ListTab& list) { updateLoadMoreView(kindOf(list)); }

// ---- sub-tabs ------------------------------------------------------------------------

void ZBPMsController::showBox(Box which) {
    shown_ = which;
    // Both tables' bars name the box shown.
    showOnly(list(which), int(which), Bars::Every);
}

void ZBPMsController::tabBarTabSelected(KXTabBar&, int index) {
    // Selections reported while the bars are following a change are dropped here, before the
    // sub-tab is saved or the box switched.
    if (barsFollowing()) return;
    lists::saveSubTab(kMessageSubTabKey, this->forum().url, index);
    if (index == selectedTabIndex_) return;
    const Box which = index == 0 ? Box::Inbox : Box::Sent;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/pm/" +
                                    boxKeysOf(which).pageName);
    // Ends editing in both tables before the switch, so the new box does not start in edit mode or
    // under a Done button.
    resetLeftBarbutton();
    selectedTabIndex_ = index;
    // Nothing to do if the box is already the visible one; the index has been updated by now, so
    // it stays in step with the bar.
    if (shown_ == which && list(which).table && !list(which).table->isHidden()) return;
    // Must precede the loading below, because refreshContent works on the shown box and would
    // otherwise fetch the one being left.
    showBox(which);
    ListTab& b = list(which);
    core::Settings& settings = core::Settings::shared();
    if (b.loader.isLoaded()) {
        postReload();
        if (which == Box::Sent && settings.boolForKey(kSentBoxRefreshKey)) {
            settings.set(kSentBoxRefreshKey, core::Value(false));
            startLoad(Box::Sent, true);
        }
    } else {
        refreshContent();
    }
    checkEmpty();
    setBarButtonsEnabled(!b.loader.isLoading());
}

// ---- opening and deleting ----------------------------------------------------------

void ZBPMsController::openRow(int row) {
    ListTab& b = list(shown_);
    const bool fromSent = shown_ == Box::Sent;
    // Set on each opening, true from the sent box and false from the inbox, so the value left by
    // the last message does not carry over.
    core::Settings::shared().set(kNoReplyButtonKey, core::Value(fromSent));
    // Remembered so that restoreFromCache can mark this record if the user replies to or forwards
    // the message before coming back.
    selectedPMIndex_ = row;
    if (row < 0 || size_t(row) >= b.loader.count()) return;
    const core::Value record = b.loader.records()[size_t(row)];
    const records::MessageRecord message(record);
    core::Value args{{"msgID", message.messageID()}, {"title", message.subject()}};
    if (auto id = boxID(shown_)) args.set("boxID", *id);
    auto viewer = shell::makeScreen("ZBMPViewController", args, message.subject());
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(viewer, true);
    const ForumRef forum = ForumRef::of(this->forum().url);
    if (!fromSent) {
        if (message.isUnread()) {
            // Changes a copy and puts it back. State 2 has no picture in stateIconName, so the
            // rebuilt row loses its unread icon.
            core::Value read = record;
            read.set("msg_state", core::Value(int64_t(2)));
            b.loader.records().setAt(size_t(row), std::move(read));
            // Held at zero, since the stored count may be lower than the unread records in the
            // list.
            inboxUnread_ = std::max<int64_t>(0, inboxUnread_ - 1);
            // The row is built again without its unread mark.
            b.loader.replaceRow(size_t(row), makeMessageCell(b.loader.records()[size_t(row)],
                                                             {Box::Inbox, curW(), discuz_, iconLoader_}));
            postReload();
        }
        // Runs for messages already read too, which simply stores and shows the same count again.
        updateUnread(forum);
    } else {
        postReload();
    }
    saveList(shown_, forum);
}

// Removes the message locally first and asks the forum afterwards, so the row goes at once. If the
// forum does not confirm, deleteFinished reports it and fetches again.
void ZBPMsController::deleteRow(int row) {
    ListTab& b = list(shown_);
    if (discuz_ || row < 0 || size_t(row) >= b.loader.count()) return;
    const core::Value record = b.loader.records()[size_t(row)];
    const ForumRef forum = ForumRef::of(this->forum().url);
    // The parameters are built from the record before anything is removed; after that, the same
    // row number would mean the next message.
    const std::vector<core::Value> params =
        deleteParams(record, boxID(shown_), boxApiLevel(forum.url), boxForumFlag("plugin_isSMFForum", forum.url));
    if (shown_ == Box::Inbox && records::MessageRecord(record).isUnread()) {
        inboxUnread_ = std::max<int64_t>(0, inboxUnread_ - 1);
        updateUnread(forum);
    }
    b.loader.setTotal(std::max<int64_t>(0, b.loader.total() - 1));
    saveCount(boxKeysOf(shown_).totalKey, b.loader.total(), forum);
    b.loader.records().removeAt(size_t(row));
    saveList(shown_, forum);
    // The rows are rebuilt before the table is told, so that the table already finds one row fewer
    // when it animates the removal.
    PrepareCells(shown_);
    if (b.table) {
        b.table->deleteRowsAtIndexPaths({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::Fade);
        b.table->reloadData();
    }
    // With nothing left to delete, edit mode ends; this also brings back the Edit button, disabled
    // for an empty box.
    if (b.loader.isEmpty()) setEditing(false, true);
    checkEmpty();
    // Looked up now and captured as a plain bool, so the completion does not depend on which forum
    // is current by then.
    const bool ipBoard = boxForumFlag("plugin_isIPForum", forum.url);
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "delete_message", params); },
        [ipBoard](ZBPMsController& s, core::Result<core::Value> answer) {
            ui::Application::shared().setNetworkActivityIndicatorVisible(false);
            // Worked out before the answer is moved into deleteFinished, after which it may no
            // longer be read.
            const bool refused = !answer.ok() || deleteRefusal(answer.value());
            s.deleteFinished(std::move(answer));
            // IP.Board renumbers its boxes: both are fetched past the held records.
            if (ipBoard && !refused) {
                s.startLoad(Box::Inbox, false);
                s.startLoad(Box::Sent, false);
            }
        },
        "delete_message");
    // No completion will run in this case, so deleteFinished is called directly; it also switches
    // the network indicator off.
    if (!started.ok()) deleteFinished(core::Result<core::Value>(started.error()));
}

void ZBPMsController::deleteFinished(core::Result<core::Value> answer) {
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    // Success needs no more work, because the list, counts and saved copy were already updated by
    // deleteRow. An answer that arrived but carries a refusal counts as a failure.
    if (answer.ok() && !deleteRefusal(answer.value())) return;
    // The message may still be there: the user is told, and the box is
    // fetched again so that it shows what the forum holds.
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), boxText("Message Error"), 1);
    } else {
        // The forum's own words were shown by the call as its System Message.
        ZBDataManager::sayRefusal(answer.value(), boxText("Message Error"), boxText("The message could not be deleted."));
    }
    refreshContent();
}

void ZBPMsController::compose() {
    auto composer = shell::makeScreen("ZBConversationComposeController", composerArgs(kComposeNewMessage, {}));
    // The composer is presented modally, outside this screen's stack, so it gets a navigation
    // controller of its own.
    auto nav = std::make_shared<ui::NavigationController>(composer);
    if (shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet)
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presentViewController(nav, true);
}

// ---- tables --------------------------------------------------------------------------

int ZBPMsController::sectionCount(ListTab& b) {
    // One section, with separators while it has rows.
    (void)showSections(*b.table, b.loader.rowsBuilt() && !b.loader.rows().empty() ? 1 : 0);
    // One section even without rows, so that an empty box can still show its header with the
    // counts.
    return 1;
}

// A box whose load failed before anything was listed has no count to show:
// no header at all.
double ZBPMsController::headerHeight(ListTab& b, int section) {
    return b.loader.hasFailed() ? 0 : ListScreenFrame::headerHeight(b, section);
}

std::shared_ptr<ui::View> ZBPMsController::headerView(ListTab& b, int) {
    if (b.loader.hasFailed()) return nullptr;
    // Until the shown box has loaded, the header gives 0 for both numbers rather than figures left
    // from an earlier load.
    const bool shownLoaded = list(shown_).loader.isLoaded();
    const int64_t total = shownLoaded ? b.loader.total() : 0;
    const int64_t unread = shownLoaded ? inboxUnread_ : 0;
    return forums::makeSectionHeader(boxHeaderText(kindOf(b), total, unread), b.table->bounds().size.width);
}

void ZBPMsController::rowTapped(ListTab& b, const ui::IndexPath& indexPath) {
    // openRow looks the record up in the shown box, so a row number from the other table would
    // open the wrong message.
    if (kindOf(b) == shown_) openRow(indexPath.row);
}

std::optional<std::string> ZBPMsController::swipeTitle(ListTab&, const ui::IndexPath&) {
    // No title means no swipe action; deleteRow tests the same flag, so Discuz messages are not
    // deleted from edit mode either.
    if (discuz_) return std::nullopt;
    return "Delete";
}

void ZBPMsController::swiped(ListTab& b, const ui::IndexPath& indexPath) {
    // The same guard as for taps: deleteRow applies the row number to the shown box.
    if (kindOf(b) == shown_) deleteRow(indexPath.row);
}

// ---- scrolling -----------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBPMsController::pullMore(ListTab& b) {
    // Returning nothing turns the gesture off altogether; otherwise it gets the footer with the
    // held and total counts, and the footer pointer stays owned by the tab.
    if (!canPmLoadMore_) return std::nullopt;
    return shell::PullGesture::LoadMore{b.footer.get(), int64_t(b.loader.count()), b.loader.total()};
}

// For example, 20 held of 45 allows another page, while 45 of 45 does not. The total is never set
// below the held count when a page arrives, so a full box compares equal.
bool ZBPMsController::mayLoadMore(ListTab& b) { return canPmLoadMore_ && int64_t(b.loader.count()) < b.loader.total(); }

}  // namespace messages
