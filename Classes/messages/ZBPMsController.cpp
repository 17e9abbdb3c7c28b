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

struct BoxKeys {
    const char* idKey;
    const char* listKey;
    const char* totalKey;
    const char* markName;
    const char* name;       // the sub-tab's title
    const char* emptyText;  // shown as it stands
    const char* pageName;   // the page view's last part
};

const BoxKeys kBoxKeys[2] = {
    {kInboxIDKey, "connection_forumInboxArray", "connection_forumInboxTotalCounter", "forceRefreshedInbox:", "Inbox",
     "Inbox Empty", "inbox"},
    {kSentIDKey, "connection_forumOutboxArray", "connection_forumOutboxTotalCounter", "forceRefreshedSentbox:",
     "Sent Items", "No Message", "sent-items"},
};
const char* const kInboxUnreadKey = "connection_forumUnreadPMNum";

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

shell::ListMetrics boxMetrics() {
    shell::ListMetrics m = shell::ListMetrics::standard();
    m.emptyLabelTop = {-60, -20};
    m.emptyPictureTop = {-150, -100};
    m.titleCut = {170, 170};
    return m;
}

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
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect(9, 9, 30, 30));
    avatar->setImage(ZBLoaderPictures::placeholder("avatar50x50", 30));
    avatar->setContentMode(gfx::ContentMode::AspectFill);
    avatar->setClipsToBounds(true);
    avatar->setTag(1);
    content.addSubview(avatar);
    const std::string iconURL = recordText(record["icon_url"]);
    if (auto loader = o.iconLoader.lock(); loader && !iconURL.empty())
        loader->getIconFromURLIconViewIconURL(person.shownName, avatar, iconURL);

    auto stateIcon = std::make_shared<ui::ImageView>(ui::Rect(16, 55, 16, 16));
    stateIcon->setTag(ZBPMsController::kStateIconTag);
    if (const char* name = stateIconName(record["msg_state"].integerValue()); *name) {
        if (auto picture = gfx::Image::named(name); picture.ok()) stateIcon->setImage(*picture);
        stateIcon->setAccessibilityLabel(name);
    }
    content.addSubview(stateIcon);

    label(person.shownName, ui::Rect(48, 4, 160, 24), fonts.person, style.secondaryText, 4);
    const bool several = recipientCount(record) >= 2;
    if (several) label(othersLine(record, o.box), ui::Rect(48, 25, 160, 14), fonts.others, style.secondaryText, 7);
    auto time = label(messageTime(record, "sent_date"), ui::Rect(w - 140, 8, 130, 15), fonts.time,
                      style.timeText, 5);
    time->setTextAlignment(gfx::TextAlign::Right);
    if (!o.discuz) {
        auto subject = label(recordText(record["msg_subject"]), ui::Rect(48, several ? 38 : 24, w - 70, 26),
                             fonts.subject, style.title, 2);
        subject->setNumberOfLines(0);
    }
    const std::string preview = recordText(record["short_content"]);
    const double y = o.discuz ? 28 : several ? 60 : 46;
    const double cap = o.discuz ? 52 : several ? 24 : 38;
    double h = 0;
    if (!preview.empty()) h = std::min(cap, gfx::measureText(preview, fonts.preview, w - 76, 3).height);
    auto previewLabel = label(preview, ui::Rect(48, y, w - 76, h), fonts.preview, style.secondaryText, 3);
    previewLabel->setNumberOfLines(2);
}

}  // namespace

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

std::string messageTime(const core::Value& record, const char* dateKey) {
    std::string formatted;
    if (record[dateKey].isDate())
        if (auto locale = core::date::Locale::current())
            formatted = shell::stringFromISODate(record[dateKey].dateValue(), *locale, core::date::now());
    return recordTime(record, dateKey, formatted);
}

std::shared_ptr<ui::TableViewCell> makeMessageCell(const core::Value& record, const MessageRowOptions& options) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VTRS_ZBTableViewCell");
    cell->setPartsMaker([record, options](ui::TableViewCell& c) { makeMessageRowParts(c, record, options); });
    return cell;
}

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBPMsController> ZBPMsController::create() {
    auto screen = std::make_shared<ZBPMsController>();
    screen->observeNotices();
    return screen;
}

ZBPMsController::ZBPMsController() : ListScreenFrame("ZBPMsController", "Messages") {
    metrics_ = boxMetrics();
    boxes_[0].kind = Box::Inbox;
    boxes_[1].kind = Box::Sent;
    discuz_ = boxForumFlag("plugin_isDZForum", forum().url);
    canPmLoadMore_ = canLoadMorePages(boxForumFlag(kPmLoadMoreKey, forum().url), boxApiLevel(forum().url));
    emptyView_ = shell::EmptyListView{kEmptyLabelTag, kEmptyPictureTag};
    tabBarItem().setTitle(boxText("Messages"));
}

ZBPMsController::~ZBPMsController() {
    for (BoxState& b : boxes_) {
        if (!b.table) continue;
        b.table->setDataSource({});
        b.table->setDelegate({});
    }
}

bool ZBPMsController::canSendPM() const {
    const std::string url = forum().url;
    return ZBDataManager::shared().checkLoginStatus() &&
           ZBCacheManager::sharedInstance().LoadAccountConfigStringForumURL("account_canSendPM", url).boolValue();
}

std::optional<core::Value> ZBPMsController::boxID(Box b) const {
    const std::string key = std::string(boxKeysOf(b).idKey) + this->forum().url;
    if (!core::Settings::shared().exists(key)) return std::nullopt;
    return core::Settings::shared().valueForKey(key);
}

std::string ZBPMsController::loadingText(Box b) const {
    return core::format(boxText("Loading %@..."), {core::Value(boxText(boxKeysOf(b).name))});
}

// ---- view ---------------------------------------------------------------------------

void ZBPMsController::loadView() {
    ListScreenFrame::loadView();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    view()->setBackgroundColor(chrome.background);
    auto self = std::static_pointer_cast<ZBPMsController>(shared_from_this());
    for (BoxState& b : boxes_) {
        auto t = std::make_shared<shell::ZBTableView>(tablesFrame());
        t->setTag(b.kind == Box::Inbox ? kInboxTableTag : kSentTableTag);
        t->setAutoresizingMask(ui::AutoresizeNone);
        t->setBackgroundColor(chrome.background);
        t->setDataSource(self);
        t->setDelegate(self);
        t->setHidden(b.kind != boxType_);
        view()->addSubview(t);
        b.table = t;
        auto bar = std::make_shared<KXTabBar>(metrics_.tabBarFrame(curW()));
        bar->setType(1);
        bar->setTabItems({KXTabItem::itemWithTitle(boxText("Inbox")), KXTabItem::itemWithTitle(boxText("Sent Items"))});
        bar->setSelectedTabIndex(int(b.kind));
        bar->setDelegate(self);
        t->setTableHeaderView(bar);
        b.bar = bar;
        b.refresh = shell::addRefreshHeader(*t, metrics_, curW());
        updateLoadMoreView(b.kind);
    }
    setBadgeAndTitle();
}

std::vector<shell::ZBTableView*> ZBPMsController::frameTables() const {
    std::vector<shell::ZBTableView*> out;
    for (const BoxState& b : boxes_)
        if (b.table) out.push_back(b.table.get());
    return out;
}

void ZBPMsController::layoutForOrientation() {
    for (BoxState& b : boxes_) {
        if (!b.table) continue;
        b.table->setFrame(tablesFrame());
        b.bar->setFrame(metrics_.tabBarFrame(curW()));
        b.table->setTableHeaderView(b.bar);
        emptyView_.layout(*b.table, metrics_, lists::rotation::extent(isPortrait_), isPortrait_);
        if (b.refresh) b.refresh->setFrame(metrics_.refreshHeaderFrame(curW()));
        if (b.cellsPrepared) PrepareCells(b.kind);
        updateLoadMoreView(b.kind);
    }
    setBadgeAndTitle();
}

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
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Compose, [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBPMsController>(weak.lock())) s->compose();
    });
    item->setEnabled(box(Box::Inbox).loaded || box(Box::Sent).loaded);
    navigationItem().setRightBarButtonItem(item);
}

void ZBPMsController::resetLeftBarbutton() {
    for (BoxState& b : boxes_)
        if (b.table && b.table->isEditing()) b.table->setEditing(false, false);
    ui::TabBarController* tabs = tabBarController();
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

void ZBPMsController::setBarButtonsEnabled(bool enabled) {
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(enabled);
    if (auto left = navigationItem().leftBarButtonItem())
        left->setEnabled(enabled && !box(boxType_).records.empty());
}

void ZBPMsController::editTable() {
    BoxState& b = box(boxType_);
    if (!b.table) return;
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
    BoxState& b = box(boxType_);
    if (b.table) b.table->setEditing(editing, animated);
    if (!editing) {
        postReload();
        resetLeftBarbutton();
        setBarButtonsEnabled(!b.loading.load());
    }
}

// ---- appearing ---------------------------------------------------------------------

void ZBPMsController::restoreFromCache() {
    core::Settings& settings = core::Settings::shared();
    const std::string url = this->forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    bool reply = settings.boolForKey(kReplyResultKey);
    bool forward = settings.boolForKey(kForwardResultKey);
    // A sent reply or forward is in the sent box now.
    if (reply || forward) settings.set(kSentBoxRefreshKey, core::Value(true));
    for (BoxState& b : boxes_) {
        if (b.loading.load()) continue;
        if (!b.loaded || reply || forward) {
            core::Value cached = cache.LoadForumArrayKeyForumID(url, boxKeysOf(b.kind).listKey, core::Value());
            if (cached.isArray()) {
                bool changed = false;
                if (b.kind == boxType_) changed = applyResultMarks(cached, selectedPMIndex_, reply, forward);
                b.records = std::move(cached);
                b.loadedCount = int64_t(b.records.size());
                if (changed || !b.loaded) b.cellsPrepared = false;
                if (changed) saveList(b.kind, ForumRef::of(this->forum().url));
                b.loaded = true;
                b.total = storednumbers::count(
                    cache.LoadForumInfoKeyKeyForumID(url, boxKeysOf(b.kind).totalKey, core::Value()), 0);
                if (b.kind == Box::Inbox)
                    inboxUnread_ = cache.LoadForumInfoKeyKeyForumID(url, kInboxUnreadKey, core::Value()).integerValue();
            }
        }
        if (b.loaded && !lists::hasForceRefreshed(boxKeysOf(b.kind).markName + url)) b.loaded = false;
    }
    settings.set(kReplyResultKey, core::Value(reply));
    settings.set(kForwardResultKey, core::Value(forward));
}

void ZBPMsController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    restoreFromCache();
    setRightButton();
    UpdateLandScapeMode();
    if (!initialized_) {
        initialized_ = true;
        const auto saved = lists::loadSavedSubTab(kMessageSubTabKey, this->forum().url);
        if (saved && *saved != 0) {
            // Through the bar, as a tap: the sent box is shown and loaded.
            box(Box::Sent).bar->setSelectedTabIndex(1);
            tabBarTabSelected(*box(Box::Sent).bar, 1);
        } else {
            showBox(Box::Inbox);
        }
        postReload();
    }
    setBadgeAndTitle();
}

void ZBPMsController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    BoxState& b = box(boxType_);
    if (b.table && b.table->indexPathForSelectedRow())
        b.table->deselectRowAtIndexPath(*b.table->indexPathForSelectedRow(), true);
    core::Settings& settings = core::Settings::shared();
    if (!b.loaded) {
        // Held records whose mark is gone are stale: the box starts over.
        postShowLabel(loadingText(boxType_));
        startLoad(boxType_, true);
    } else if (!b.cellsPrepared) {
        postShowLabel(boxText("Processing..."));
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        core::MainQueue::shared().post(
            [weak] { shell::onMainWhileAlive<ZBPMsController>(weak, [](ZBPMsController& s) { s.buildRestoredRows(); }); },
            weak);
    } else if (boxType_ == Box::Sent && settings.boolForKey(kSentBoxRefreshKey)) {
        settings.set(kSentBoxRefreshKey, core::Value(false));
        postShowLabel(loadingText(Box::Sent));
        startLoad(Box::Sent, true);
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/pm/" +
                                    boxKeysOf(boxType_).pageName);
}

void ZBPMsController::buildRestoredRows() {
    const std::string url = this->forum().url;
    for (BoxState& b : boxes_) {
        if (!b.loaded || b.cellsPrepared) continue;
        PrepareCells(b.kind);
        lists::setForceRefreshed(boxKeysOf(b.kind).markName + url);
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

void ZBPMsController::resetLoadedFlags() {
    for (BoxState& b : boxes_) b.loaded = false;
}

void ZBPMsController::refreshContent() {
    BoxState& b = box(boxType_);
    if (b.loading.load()) return;
    b.loaded = false;
    postShowLabel(loadingText(boxType_));
    startLoad(boxType_, true);
}

bool ZBPMsController::loadMore() {
    BoxState& b = box(boxType_);
    if (!canPmLoadMore_ || b.loading.load() || b.loadedCount >= b.total) return false;
    postShowLabel(loadingText(boxType_));
    if (b.footer)
        b.footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading, b.loadedCount,
                                                   b.total);
    startLoad(boxType_, false);
    return true;
}

void ZBPMsController::startLoad(Box which, bool fromStart) {
    BoxState& b = box(which);
    if (b.loading.exchange(true)) return;
    beginLoadingUI();
    setBarButtonsEnabled(false);
    const ForumRef forum = ForumRef::of(this->forum().url);
    const int64_t start = fromStart ? 0 : int64_t(b.records.size());
    const std::string inboxKey = std::string(kInboxIDKey) + forum.url;
    const std::string sentKey = std::string(kSentIDKey) + forum.url;
    const std::string idKey = which == Box::Inbox ? inboxKey : sentKey;
    auto work = [forum, start, inboxKey, sentKey, idKey] {
        PageAnswer out{core::Result<core::Value>(core::Value()), std::nullopt};
        core::Settings& settings = core::Settings::shared();
        if (!settings.exists(idKey)) {
            auto info = ZBDataManager::shared().callMethodWithParas(forum, "get_box_info", std::vector<core::Value>{});
            if (!info.ok()) {
                out.infoError = info.error();
                return out;
            }
            const BoxIDs ids = boxIDsOf(info.value());
            if (ids.inbox) settings.set(inboxKey, *ids.inbox);
            if (ids.sent) settings.set(sentKey, *ids.sent);
        }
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
    if (!started.ok()) pageArrived(which, forum, start, PageAnswer{core::Result<core::Value>(started.error()), std::nullopt});
}

void ZBPMsController::pageArrived(Box which, const ForumRef& forum, int64_t start, PageAnswer page) {
    BoxState& b = box(which);
    const std::optional<core::Error> error =
        page.infoError ? page.infoError : (page.answer.ok() ? std::nullopt : std::optional(page.answer.error()));
    if (error) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), *error, boxText("Message Error"), 1);
    } else {
        const core::Value& answer = page.answer.value();
        const core::Value records = boxRecords(answer);
        const PagePlace place = pagePlace(start, b.records.size());
        if (place != PagePlace::Drop) {
            if (place == PagePlace::Replace) b.records = core::Value::array();
            for (const core::Value& r : records.items()) b.records.push(r);
            b.loadedCount = int64_t(b.records.size());
            b.total = storednumbers::count(answer["total_message_count"], 0);
            saveList(which, forum);
            saveCount(boxKeysOf(which).totalKey, b.total, forum);
            if (which == Box::Inbox) {
                inboxUnread_ = answer["total_unread_count"].integerValue();
                saveCount(kInboxUnreadKey, inboxUnread_, forum);
                setBadgeAndTitle();
            }
            lists::setForceRefreshed(boxKeysOf(which).markName + forum.url);
            PrepareCells(which);
            if (b.refresh) b.refresh->refreshLastUpdatedDate();
        }
    }
    // A failed box counts as loaded too: the next pull fetches it again.
    b.loaded = true;
    b.loading.store(false);
    if (b.refresh && b.refresh->isLoading() && b.table) b.refresh->refreshScrollViewDataSourceDidFinishLoading(*b.table);
    endLoadingUI();
    if (!navigationItem().rightBarButtonItem()) setRightButton();
    if (!discuz_) resetLeftBarbutton();
    setBarButtonsEnabled(!box(Box::Inbox).loading.load() && !box(Box::Sent).loading.load());
    checkEmpty();
    reloadShownTable();
    postHideLabel();
}

void ZBPMsController::saveList(Box which, const ForumRef& forum) const {
    const core::Value list = box(which).records;
    const std::string key = boxKeysOf(which).listKey;
    (void)core::runInBackground(
        [list, key, forum] {
            ZBCacheManager::noteWrite(
                ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(list, forum, key, core::Value()));
        },
        "messages-save");
}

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
    BoxState& b = box(which);
    const MessageRowOptions o{which, curW(), discuz_, iconLoader_};
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    cells.reserve(b.records.size());
    for (const core::Value& record : b.records.items()) cells.push_back(makeMessageCell(record, o));
    b.cells = std::move(cells);
    b.cellsPrepared = true;
}

void ZBPMsController::checkEmpty() {
    for (BoxState& b : boxes_) {
        if (!b.table) continue;
        if (b.kind == boxType_ && b.loaded && b.records.empty())
            emptyView_.show(*b.table, boxKeysOf(b.kind).emptyText, true, metrics_,
                            lists::rotation::extent(isPortrait_), isPortrait_);
        else
            emptyView_.clear(*b.table);
    }
}

void ZBPMsController::updateLoadMoreView(Box which) {
    BoxState& b = box(which);
    if (!b.table) return;
    shell::replaceLoadMoreFooter(b.footer, b.table.get(), canPmLoadMore_ && showsLoadMoreFooter(b.loadedCount, b.total),
                                 metrics_, curW(), boxText("PM"), b.loadedCount, b.total);
}

void ZBPMsController::reloadShownTable() {
    BoxState& b = box(boxType_);
    if (!b.table) return;
    b.table->reloadData();
    updateLoadMoreView(boxType_);
}

// ---- sub-tabs ------------------------------------------------------------------------

void ZBPMsController::showBox(Box which) {
    boxType_ = which;
    // Both tables' bars name the box shown (the bars' own reports of it are
    // not choices of the user).
    syncingBars_ = true;
    for (BoxState& b : boxes_) {
        if (b.table) b.table->setHidden(b.kind != which);
        if (b.bar && b.bar->selectedTabIndex() != int(which)) b.bar->setSelectedTabIndex(int(which));
    }
    syncingBars_ = false;
}

void ZBPMsController::tabBarTabSelected(KXTabBar&, int index) {
    if (syncingBars_) return;
    lists::saveSubTab(kMessageSubTabKey, this->forum().url, index);
    if (index == selectedTabIndex_) return;
    const Box which = index == 0 ? Box::Inbox : Box::Sent;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/pm/" +
                                    boxKeysOf(which).pageName);
    resetLeftBarbutton();
    selectedTabIndex_ = index;
    if (boxType_ == which && box(which).table && !box(which).table->isHidden()) return;
    showBox(which);
    BoxState& b = box(which);
    core::Settings& settings = core::Settings::shared();
    if (b.loaded) {
        postReload();
        if (which == Box::Sent && settings.boolForKey(kSentBoxRefreshKey)) {
            settings.set(kSentBoxRefreshKey, core::Value(false));
            startLoad(Box::Sent, true);
        }
    } else {
        refreshContent();
    }
    checkEmpty();
    setBarButtonsEnabled(!b.loading.load());
}

// ---- opening and deleting ----------------------------------------------------------

void ZBPMsController::openRow(int row) {
    BoxState& b = box(boxType_);
    const bool fromSent = boxType_ == Box::Sent;
    core::Settings::shared().set(kNoReplyButtonKey, core::Value(fromSent));
    selectedPMIndex_ = row;
    if (row < 0 || size_t(row) >= b.records.size()) return;
    const core::Value record = b.records[size_t(row)];
    core::Value args{{"msgID", recordText(record["msg_id"])}, {"title", recordText(record["msg_subject"])}};
    if (auto id = boxID(boxType_)) args.set("boxID", *id);
    auto viewer = shell::makeScreen("ZBMPViewController", args, recordText(record["msg_subject"]));
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(viewer, true);
    const ForumRef forum = ForumRef::of(this->forum().url);
    if (!fromSent) {
        if (record["msg_state"].integerValue() == 1) {
            core::Value read = record;
            read.set("msg_state", core::Value(int64_t(2)));
            b.records.setAt(size_t(row), std::move(read));
            inboxUnread_ = std::max<int64_t>(0, inboxUnread_ - 1);
            if (size_t(row) < b.cells.size()) {
                // The row is built again without its unread mark.
                b.cells[size_t(row)] = makeMessageCell(b.records[size_t(row)], {Box::Inbox, curW(), discuz_, iconLoader_});
            }
            postReload();
        }
        updateUnread(forum);
    } else {
        postReload();
    }
    saveList(boxType_, forum);
}

void ZBPMsController::deleteRow(int row) {
    BoxState& b = box(boxType_);
    if (discuz_ || row < 0 || size_t(row) >= b.records.size()) return;
    const core::Value record = b.records[size_t(row)];
    const ForumRef forum = ForumRef::of(this->forum().url);
    const std::vector<core::Value> params =
        deleteParams(record, boxID(boxType_), boxApiLevel(forum.url), boxForumFlag("plugin_isSMFForum", forum.url));
    if (boxType_ == Box::Inbox && record["msg_state"].integerValue() == 1) {
        inboxUnread_ = std::max<int64_t>(0, inboxUnread_ - 1);
        updateUnread(forum);
    }
    b.total = std::max<int64_t>(0, b.total - 1);
    saveCount(boxKeysOf(boxType_).totalKey, b.total, forum);
    b.records.removeAt(size_t(row));
    b.loadedCount = int64_t(b.records.size());
    saveList(boxType_, forum);
    PrepareCells(boxType_);
    if (b.table) {
        b.table->deleteRowsAtIndexPaths({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::Fade);
        b.table->reloadData();
    }
    if (b.records.empty()) setEditing(false, true);
    checkEmpty();
    const bool ipBoard = boxForumFlag("plugin_isIPForum", forum.url);
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "delete_message", params); },
        [ipBoard](ZBPMsController& s, core::Result<core::Value> answer) {
            ui::Application::shared().setNetworkActivityIndicatorVisible(false);
            const bool refused = !answer.ok() || deleteRefusal(answer.value());
            s.deleteFinished(std::move(answer));
            // IP.Board renumbers its boxes: both are fetched past the held records.
            if (ipBoard && !refused) {
                s.startLoad(Box::Inbox, false);
                s.startLoad(Box::Sent, false);
            }
        },
        "delete_message");
    if (!started.ok()) deleteFinished(core::Result<core::Value>(started.error()));
}

void ZBPMsController::deleteFinished(core::Result<core::Value> answer) {
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (answer.ok() && !deleteRefusal(answer.value())) return;
    // The message may still be there: the user is told, and the box is
    // fetched again so that it shows what the forum holds.
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), boxText("Message Error"), 1);
    } else {
        std::string text = *deleteRefusal(answer.value());
        if (text.empty()) text = boxText("The message could not be deleted.");
        auto alert = std::make_shared<ui::AlertView>(boxText("Message Error"), text, boxText("OK"));
        if (!alert->show() && isViewLoaded()) alert->showInView(*view());
    }
    refreshContent();
}

void ZBPMsController::compose() {
    auto composer = shell::makeScreen("ZBConversationComposeController", composerArgs(kComposeNewMessage, {}));
    auto nav = std::make_shared<ui::NavigationController>(composer);
    if (shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet)
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presentViewController(nav, true);
}

// ---- tables --------------------------------------------------------------------------

ZBPMsController::BoxState* ZBPMsController::boxForTable(const ui::TableView& table) {
    for (BoxState& b : boxes_)
        if (b.table && b.table.get() == &table) return &b;
    return nullptr;
}

int ZBPMsController::numberOfSectionsInTableView(ui::TableView& tableView) {
    const BoxState* b = boxForTable(tableView);
    const bool rows = b && b->cellsPrepared && !b->cells.empty();
    tableView.setSeparatorStyle(rows ? ui::TableViewCellSeparatorStyle::SingleLine
                                     : ui::TableViewCellSeparatorStyle::None);
    tableView.setSeparatorColor(shell::listChromeStyle().separator);
    tableView.setBackgroundColor(shell::listChromeStyle().background);
    return 1;
}

int ZBPMsController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int) {
    const BoxState* b = boxForTable(tableView);
    return b && b->cellsPrepared ? int(b->cells.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ZBPMsController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    const BoxState* b = boxForTable(tableView);
    if (!b || !b->cellsPrepared || indexPath.row < 0 || size_t(indexPath.row) >= b->cells.size())
        return std::make_shared<ui::TableViewCell>();
    return b->cells[size_t(indexPath.row)];
}

double ZBPMsController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return discuz_ ? kDiscuzRowHeight : kRowHeight;
}

double ZBPMsController::tableViewHeightForHeaderInSection(ui::TableView&, int) { return 20; }

std::shared_ptr<ui::View> ZBPMsController::tableViewViewForHeaderInSection(ui::TableView& tableView, int) {
    const BoxState* b = boxForTable(tableView);
    if (!b) return nullptr;
    const bool shownLoaded = box(boxType_).loaded;
    const int64_t total = shownLoaded ? b->total : 0;
    const int64_t unread = shownLoaded ? inboxUnread_ : 0;
    return forums::makeSectionHeader(boxHeaderText(b->kind, total, unread), tableView.bounds().size.width);
}

void ZBPMsController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const BoxState* b = boxForTable(tableView);
    if (!b || b->kind != boxType_) return;
    openRow(indexPath.row);
}

bool ZBPMsController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return !discuz_; }

ui::TableViewCellEditingStyle ZBPMsController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath&) {
    return discuz_ ? ui::TableViewCellEditingStyle::None : ui::TableViewCellEditingStyle::Delete;
}

void ZBPMsController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                   ui::TableViewCellEditingStyle style,
                                                                   const ui::IndexPath& indexPath) {
    const BoxState* b = boxForTable(tableView);
    if (!b || b->kind != boxType_ || style != ui::TableViewCellEditingStyle::Delete) return;
    deleteRow(indexPath.row);
}

// ---- scrolling -----------------------------------------------------------------------

void ZBPMsController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const BoxState& b = box(boxType_);
    if (!b.table || static_cast<ui::ScrollView*>(b.table.get()) != &scrollView) return;
    std::optional<shell::PullGesture::LoadMore> loadMore;
    if (canPmLoadMore_) loadMore = shell::PullGesture::LoadMore{b.footer.get(), b.loadedCount, b.total};
    trackPull(scrollView, b.refresh.get(), loadMore);
}

void ZBPMsController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView&, bool) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const BoxState& b = box(boxType_);
    switch (pull_.released(canPmLoadMore_ && b.loadedCount < b.total)) {
        case shell::PullGesture::Release::Refresh:
            core::MainQueue::shared().post(
                [weak] { shell::onMainWhileAlive<ZBPMsController>(weak, [](ZBPMsController& s) { s.refreshContent(); }); },
                weak);
            break;
        case shell::PullGesture::Release::LoadMore: (void)loadMore(); break;
        case shell::PullGesture::Release::None: break;
    }
}

}  // namespace messages
