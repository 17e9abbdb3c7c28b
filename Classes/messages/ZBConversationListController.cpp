#include "messages/ZBConversationListController.h"

#include <algorithm>

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "content/ZBIconLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "graphics/Image.h"
#include "messages/ConversationRules.h"
#include "messages/MessageParts.h"
#include "messages/MessageStyles.h"
#include "services/ForumWebAddress.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "thread/ThreadLoading.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

namespace messages {

namespace {

std::string listText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// The count badge: filled for an unread conversation, outlined for a read one.
void styleBadge(ui::View& badge, ui::Label* count, bool unread) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    badge.setCornerRadius(4);
    badge.setBorderWidth(2);
    badge.setBorderColor(unread ? gfx::Color::clear() : style.readBadge);
    badge.setBackgroundColor(unread ? style.badge : gfx::Color::clear());
    if (count) count->setTextColor(unread ? style.badgeText : style.readBadge);
}

void restyleRowAsRead(ui::TableViewCell& cell) {
    ui::View& content = cell.contentView();
    if (ui::View* badge = content.viewWithTag(ZBConversationListController::kBadgeTag))
        styleBadge(*badge, dynamic_cast<ui::Label*>(content.viewWithTag(ZBConversationListController::kCountTag)),
                   false);
}

std::string rowTime(const records::ConversationRecord& conversation) {
    std::string time = conversation.timeString();
    if (time.empty() && conversation.lastTime() != 0) {
        if (auto locale = core::date::Locale::current())
            time = shell::stringFromISODate(conversation.lastTime(), *locale, core::date::now());
    }
    return time;
}

std::shared_ptr<ui::TableViewCell> conversationCell(const core::Value& record, double w,
                                                    const std::shared_ptr<ZBIconLoader>& icons,
                                                    const std::string& forumURL) {
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const bool hideAvatars = shell::displayGlobals().hideAvatars;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "ConversationCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(style.clear);
    ui::View& content = cell->contentView();
    const std::string writer = lastWriterName(record);
    using Tags = ZBConversationListController;

    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{9, 9, 30, 30});
    avatar->setTag(Tags::kAvatarTag);
    avatar->setClipsToBounds(true);
    if (auto placeholder = gfx::Image::named("avatar50x50")) avatar->setImage(*placeholder);
    const records::ConversationRecord conversation(record);
    const std::string icon = conversation.participant(conversation.lastUserID()).iconURL;
    if (!hideAvatars) {
        content.addSubview(avatar);
        if (icons && !icon.empty()) icons->getIconFromURLIconViewIconURL(writer, avatar, icon);
    }

    const ConversationRowStyle rowStyle = conversationRowStyle();
    content.addSubview(conversationLabel(writer, {48, 4, 94, 16}, rowStyle.writerFont, style.secondaryText, Tags::kWriterTag));
    auto subject = conversationLabel(conversation.subject(), {48, 22, w - 70, 40}, rowStyle.subjectFont,
                            style.title, Tags::kSubjectTag);
    subject->setNumberOfLines(0);
    content.addSubview(subject);
    const std::string with = withLine(record);
    if (!with.empty())
        content.addSubview(
            conversationLabel(with, {48, 62, w - 70, 16}, rowStyle.participantsFont, style.secondaryText, Tags::kParticipantsTag));
    auto time = conversationLabel(rowTime(conversation), {w - 140, 8, 130, 15}, rowStyle.timeFont, style.timeText, Tags::kTimeTag);
    time->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(time);

    // Sized and shortened as a topic row's badge: the count is never cut or
    // drawn against the badge's edge.
    const forums::TopicCountBadge fit = forums::topicCountBadge(conversation.replyCount(), rowStyle.countFont);
    const ui::Rect badgeFrame = fit.frameAt(hideAvatars ? 29 : 48);
    auto badge = std::make_shared<ui::View>(badgeFrame);
    badge->setTag(Tags::kBadgeTag);
    auto count = conversationLabel(fit.text, badgeFrame, rowStyle.countFont, style.badge, Tags::kCountTag);
    count->setTextAlignment(gfx::TextAlign::Center);
    count->setAdjustsFontSizeToFitWidth(true);
    count->setMinimumFontSize(8);
    styleBadge(*badge, count.get(), isUnread(record));
    content.addSubview(badge);
    content.addSubview(count);

    // The composer offers the names of the members met.
    if (!writer.empty())
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringUserKeyForumURL(core::Value(writer), writer,
                                                                                   forumURL);
    return cell;
}

void listOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBConversationListController&)> fn) {
    shell::onMainWhileAlive<ZBConversationListController>(weak, std::move(fn));
}

}  // namespace

std::shared_ptr<ui::Label> conversationLabel(const std::string& text, const ui::Rect& frame, const gfx::Font& font,
                                             gfx::Color color, int tag) {
    auto l = std::make_shared<ui::Label>(text, frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(gfx::Color::clear());
    l->setHighlightedTextColor(conversationRowStyle().highlightedText);
    l->setTag(tag);
    return l;
}

// ---- creation ---------------------------------------------------------------------------

std::shared_ptr<ZBConversationListController> ZBConversationListController::create() {
    auto screen = std::make_shared<ZBConversationListController>();
    screen->observe();
    return screen;
}

ZBConversationListController::ZBConversationListController()
    : lists::ListScreenFrame("ZBConversationListController", "Convos"),
      tab_(addTab(0, {kRowHeight, forums::kSectionHeaderHeight})),
      list_(tab_.loader) {
    emptyView_ = shell::EmptyListView{.labelTag = kEmptyLabelTag, .picture = ""};
}

ZBConversationListController::~ZBConversationListController() { detachTables({tab_.table.get()}); }

void ZBConversationListController::observe() {
    observeNotices();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    observations_.push_back(core::NotificationCenter::shared().addObserver(
        kConversationLeftNotification, nullptr, [weak](const core::Notification&) {
            listOnMain(weak, [](ZBConversationListController& s) { s.conversationLeftElsewhere(); });
        }));
}

void ZBConversationListController::loadView() {
    ListScreenFrame::loadView();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    view()->setBackgroundColor(chrome.background);
    tab_.table = addListTable(kTableTag, false);
    addRefreshHeader(tab_, curW());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Compose, [weak](ui::BarButtonItem&) {
            listOnMain(weak, [](ZBConversationListController& s) { s.composeConversation(); });
        }));
    UIViewControllerZubrik::SetTitleViewWidth(*this, listText("Convos"), curW() - 170);
}

void ZBConversationListController::listLaidOut(ListTab&) {
    if (list_.rowsBuilt()) buildRows();
    updateLoadMoreView();
    UIViewControllerZubrik::SetTitleViewWidth(*this, listText("Convos"), curW() - 170);
}

int64_t ZBConversationListController::totalConversations() const {
    return storedCount(ZBCacheManager::sharedInstance().LoadForumInfoKeyKeyForumID(
        forum().url, kTotalConversationKey, core::Value()));
}

// ---- appearing --------------------------------------------------------------------------

void ZBConversationListController::restoreFromCache() {
    if (list_.isLoading()) return;
    const std::string url = forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    core::Settings& settings = core::Settings::shared();
    core::Value cached = cache.LoadForumArrayKeyForumID(url, kConversationListKey, core::Value());
    if (cached.isArray()) {
        needPrepareCells_ = list_.restore(std::move(cached), true);
        if (settings.boolForKey(kLeaveConversationRefreshKey)) {
            settings.set(kLeaveConversationRefreshKey, false);
            list_.invalidateRows();
            needPrepareCells_ = true;
        }
        list_.setPage(storedCount(cache.LoadForumInfoKeyKeyForumID(url, kConversationsCounterKey, core::Value())));
        unread_ = storedCount(cache.LoadForumInfoKeyKeyForumID(url, kUnreadConversationKey, core::Value()));
    } else {
        list_.setLoaded(false);
        list_.setPage(0);
        unread_ = 0;
    }
    if (list_.isLoaded() && !lists::hasForceRefreshed(conversationListMarkKey(url))) list_.setLoaded(false);
    if (settings.boolForKey(kNewConversationRefreshKey)) {
        settings.set(kNewConversationRefreshKey, false);
        list_.setLoaded(false);
    }
}

void ZBConversationListController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    needPrepareCells_ = false;
    restoreFromCache();
    UpdateLandScapeMode();
}

void ZBConversationListController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    deselectTables();
    if (!list_.isLoaded()) {
        refreshContent();
    } else if (needPrepareCells_) {
        needPrepareCells_ = false;
        buildRows();
        setBadge();
        reloadShownTable();
    }
    if (ui::TabBarController* tabs = tabBarController(); tabs && tabs->selectedIndex() <= 3)
        navigationItem().setLeftBarButtonItem(editButtonItem());
    updateLoadMoreView();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/conversation");
}

void ZBConversationListController::viewWillDisappear(bool animated) {
    ListScreenFrame::viewWillDisappear(animated);
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        countValue(list_.page()), kConversationsCounterKey, forum(), core::Value()));
}

void ZBConversationListController::setEditing(bool editing, bool animated) {
    ListScreenFrame::setEditing(editing, animated);
    if (!tab_.table) return;
    tab_.table->setEditing(editing, animated);
    if (!editing) tab_.table->reloadData();
}

// ---- loading ----------------------------------------------------------------------------

void ZBConversationListController::resetLoadedFlags() { list_.setLoaded(false); }

void ZBConversationListController::setBarButtonsEnabled(bool enabled) {
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(enabled);
    if (auto item = navigationItem().leftBarButtonItem()) item->setEnabled(enabled);
}

void ZBConversationListController::refreshContent() {
    if (list_.isLoading()) return;
    list_.setLoaded(false);
    list_.setPage(0);
    startLoad();
}

bool ZBConversationListController::loadMore() {
    if (list_.isLoading() || list_.isEmpty() || int64_t(list_.count()) >= totalConversations()) return false;
    list_.setPage(list_.page() + 1);
    list_.setLoaded(false);
    startLoad();
    return true;
}

void ZBConversationListController::startLoad() {
    if (!list_.claim()) return;
    setBarButtonsEnabled(false);
    shell::showActivityLabelOn(*this, listText("Loading Conversations..."));
    beginLoadingUI();
    const ForumRef forum = this->forum();
    const int64_t asked = list_.page();
    const RecordRange range = conversationsRange(asked, conversationsPerPage());
    const std::vector<core::Value> params{core::Value(range.start), core::Value(range.end)};
    auto failed = list_.fetch(
        *this, [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "get_conversations", params); },
        [forum, asked](ZBConversationListController& s, core::Result<core::Value> answer) {
            s.pageArrived(forum, asked, std::move(answer));
        },
        "get_conversations");
    if (failed) pageArrived(forum, asked, core::Result<core::Value>(*failed));
}

void ZBConversationListController::pageArrived(const ForumRef& forum, int64_t asked, core::Result<core::Value> answer) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    if (!answer.ok()) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(), listText("Topic Error"),
                                                            1);
        // The next pull asks for the same page again.
        list_.stepBackFrom(asked);
        list_.setLoaded(false);
    } else {
        const records::ConversationListAnswer a(answer.value());
        const core::Value page = a.list();
        // A later page adds its own rows to those built, leaving out the
        // conversations held already (a page answered again).
        core::Value added;
        if (asked == 0)
            list_.takePage(page, true);
        else
            added = list_.appendNewRecords(page, "conv_id");
        unread_ = a.unreadCount();
        // The list holds at least what it shows (a count out of range reads as 0).
        ZBCacheManager::noteWrite(cache.SaveForumInfoKeyKeyForumURLForumID(
            countValue(std::max<int64_t>(a.conversationCount(), int64_t(list_.count()))), kTotalConversationKey,
            forum, core::Value()));
        ZBCacheManager::noteWrite(
            cache.SaveForumInfoKeyKeyForumURLForumID(countValue(unread_), kUnreadConversationKey, forum, core::Value()));
        ZBCacheManager::noteWrite(
            cache.SaveForumArrayPageForumURLKeyForumID(page, forum, kConversationListKey, core::Value(), asked));
        lists::setForceRefreshed(conversationListMarkKey(forum.url));
        list_.setLoaded(true);
        setBadge();
        if (asked == 0)
            buildRows();
        else
            list_.addRows(added, [this](const core::Value& records) { return conversationRows(records); });
        if (tab_.refresh) tab_.refresh->refreshLastUpdatedDate();
    }
    if (tab_.refresh && tab_.refresh->isLoading() && tab_.table)
        tab_.refresh->refreshScrollViewDataSourceDidFinishLoading(*tab_.table);
    list_.endLoading();
    endLoadingUI();
    shell::hideActivityLabelOn(*this);
    setBarButtonsEnabled(true);
    reloadShownTable();
}

// ---- rows -------------------------------------------------------------------------------

void ZBConversationListController::buildRows() { list_.setRows(conversationRows(list_.records())); }

lists::ListLoader::Rows ZBConversationListController::conversationRows(const core::Value& records) const {
    lists::ListLoader::Rows rows;
    rows.reserve(records.size());
    for (const core::Value& record : records.items())
        rows.push_back(conversationCell(record, curW(), iconLoader_, forum().url));
    return rows;
}

void ZBConversationListController::setBadge() {
    tabBarItem().setBadgeValue(unread_ >= 1 ? std::optional<std::string>(std::to_string(unread_)) : std::nullopt);
}

void ZBConversationListController::storeUnread() {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        countValue(unread_), kUnreadConversationKey, forum(), core::Value()));
}

void ZBConversationListController::storeList() {
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        list_.records(), forum(), kConversationListKey, core::Value()));
}

void ZBConversationListController::reloadShownTable() {
    if (!tab_.table) return;
    tab_.table->reloadData();
    updateLoadMoreView();
    checkEmptyLabel();
}

void ZBConversationListController::updateLoadMoreView() {
    if (!tab_.table) return;
    const int64_t total = totalConversations();
    const bool more = list_.rowsBuilt() && int64_t(list_.count()) < total;
    shell::replaceLoadMoreFooter(tab_.footer, tab_.table.get(), more, metrics_, curW(), listText("Conversations"),
                                 int64_t(list_.count()), total);
}

void ZBConversationListController::checkEmptyLabel() {
    if (!tab_.table) return;
    if (list_.rowsBuilt() && list_.isEmpty())
        emptyView_.show(*tab_.table, listText("You have no recent conversations."), false, metrics_,
                        lists::rotation::extent(isPortrait_), isPortrait_);
    else
        emptyView_.clear(*tab_.table);
}

// ---- the table --------------------------------------------------------------------------

int ZBConversationListController::rowCount(ListTab& list, int section) {
    return showSections(*list.table, ListScreenFrame::rowCount(list, section));
}

std::shared_ptr<ui::View> ZBConversationListController::headerView(ListTab& list, int) {
    std::string text = listText("Conversations");
    if (list_.isLoaded())
        text = core::format(listText("Conversations (%@ of %@)"),
                            {core::Value(groupedCount(int64_t(list_.count()))), core::Value(groupedCount(totalConversations()))});
    return forums::makeSectionHeader(text, list.table->bounds().size.width);
}

void ZBConversationListController::openRow(int row) {
    if (row < 0 || size_t(row) >= list_.count()) return;
    core::Value record = list_.records()[size_t(row)];
    if (isUnread(record)) {
        unread_ = lowered(unread_);
        setBadge();
        storeUnread();
        if (list_.rowsBuilt() && size_t(row) < list_.rows().size()) restyleRowAsRead(*list_.rows()[size_t(row)]);
        record.set("new_post", "0");
        list_.records().setAt(size_t(row), record);
        storeList();
    }
    auto screen = shell::makeScreenFor(forum(), "ZBConversationController",
                                       core::Value{{"conversationID", records::ConversationRecord(record).conversationID()},
                                                   {"conversationTitle", records::ConversationRecord(record).subject()}});
    screen->setHidesBottomBarWhenPushed(true);
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(screen, true);
}

void ZBConversationListController::composeConversation() {
    auto composer =
        shell::makeScreenFor(forum(), "ZBConversationComposeController", core::Value{{"MCType", 0}});
    auto nav = shell::navigationFor(composer);
    if (shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet)
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presentViewController(nav, true);
}

// ---- leaving ----------------------------------------------------------------------------

std::optional<std::string> ZBConversationListController::swipeTitle(ListTab&, const ui::IndexPath&) {
    return listText("Leave");
}

void ZBConversationListController::leaveRow(int row) {
    if (row < 0 || size_t(row) >= list_.count()) return;
    const std::string id = records::ConversationRecord(list_.records()[size_t(row)]).conversationID();
    if (!forumweb::forumSystemFlags(forum().url).xenForo) {
        deleteConversationWithOption(id, 2);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert_ = makeLeaveOptionAlert(kLeaveAlertTag, [weak, id](int64_t option) {
        listOnMain(weak, [id, option](ZBConversationListController& s) { s.deleteConversationWithOption(id, option); });
    });
    (void)alert_->show();
}

void ZBConversationListController::deleteConversationWithOption(const std::string& id, int64_t option) {
    if (id.empty() || !leaving_.insert(id).second) return;
    const ForumRef forum = this->forum();
    const std::vector<core::Value> params{core::Value(id), core::Value(option)};
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "delete_conversation", params); },
        [id](ZBConversationListController& s, core::Result<core::Value> answer) { s.leaveAnswered(id, std::move(answer)); },
        "delete_conversation");
    if (!started.ok()) leaveAnswered(id, core::Result<core::Value>(started.error()));
}

void ZBConversationListController::leaveAnswered(const std::string& id, core::Result<core::Value> answer) {
    leaving_.erase(id);
    if (!answer.ok()) {
        // The row stays: the conversation is still the account's.
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(),
                                                            listText("Conversation Error"), 1);
        return;
    }
    if (leaveRefused(answer.value())) {
        ZBDataManager::sayRefusal(answer.value(), listText("Conversation Error"), listText(kLeaveRefusedText));
        return;
    }
    const core::Value& held = list_.records();
    size_t row = held.size();
    for (size_t i = 0; i < held.size(); ++i)
        if (records::ConversationRecord(held[i]).conversationID() == id) row = i;
    if (row < held.size() && isUnread(held[row])) {
        unread_ = lowered(unread_);
        setBadge();
        storeUnread();
    }
    if (auto shorter = withoutConversation(held, id)) {
        list_.setRecords(std::move(*shorter));
        storeList();
    }
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumInfoKeyKeyForumURLForumID(
        countValue(lowered(totalConversations())), kTotalConversationKey, forum(), core::Value()));
    buildRows();
    reloadShownTable();
    if (list_.isEmpty() && isEditing()) setEditing(false, true);
}

void ZBConversationListController::conversationLeftElsewhere() {
    // The conversation screen changed the stored list; take it again.
    if (list_.isLoading()) return;
    const std::string url = forum().url;
    core::Value cached = ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(url, kConversationListKey, core::Value());
    if (!cached.isArray()) return;
    core::Settings::shared().set(kLeaveConversationRefreshKey, false);
    const bool loaded = list_.isLoaded();
    (void)list_.restore(std::move(cached), loaded);
    buildRows();
    reloadShownTable();
}

// ---- pulling ----------------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBConversationListController::pullMore(ListTab&) {
    return shell::PullGesture::LoadMore{tab_.footer.get(), int64_t(list_.count()), totalConversations()};
}

bool ZBConversationListController::mayLoadMore(ListTab&) { return int64_t(list_.count()) < totalConversations(); }

}  // namespace messages
