#include "thread/ThreadPageLoader.h"

#include <algorithm>

#include "content/ZBContentParser.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/ForumCallError.h"
#include "services/ForumWebAddress.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/PageJump.h"
#include "shell/ScreenArgs.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "thread/ThreadRows.h"
#include "ui/NavigationController.h"

namespace threadpage {

namespace {

// The posts of an answer turned into content parts for the load's forum
// (worker thread: the parser is read-only after creation).
core::Value partsOfPosts(const core::Value& posts, bool forumDisablesBBCode, const std::string& forumURL) {
    const ZBContentParser& parser = ZBContentParser::sharedInstance();
    const bool bbcode = core::Settings::shared().boolForKey("enableBBcode", true);
    const bool smiliesOn = core::Settings::shared().boolForKey("enableSmiles", true);
    core::Value out = core::Value::array();
    for (size_t i = 0; i < posts.size(); ++i) {
        const records::PostRecord post(posts[i]);
        std::string text = post.content();
        const bool smilies = smiliesOn && post.allowsSmilies();
        const core::Value& attachments = post.attachmentList();
        if (text.empty() && attachments.empty()) {
            out.push(core::Value::array({core::Value{{"str", "Sorry, content not available."}}}));
            continue;
        }
        core::Value parts = core::Value::array();
        if (!text.empty()) {
            while (!text.empty() && text.front() == '\n') text.erase(text.begin());
            while (!text.empty() && text.back() == '\n') text.pop_back();
            for (size_t at; (at = text.find("\n\n\n")) != std::string::npos;) text.replace(at, 3, "\n\n");
            parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
                text, bbcode, smilies, forumDisablesBBCode, post.isDeleted(), forumURL);
        }
        if (!attachments.empty() && attachments.isArray() && post.showsAttachments())
            parts.push(core::Value{{"attach", attachmentsWithAddresses(attachments)}});
        out.push(std::move(parts));
    }
    return out;
}

// The activity label of a load of `page` once the topic is on screen.
std::string pageLoadingText(int64_t page) {
    return core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\nPage %@..."), {core::Value(groupedNumber(page))});
}

ui::DeviceKind deviceNow() {
    return ShellState::screenMetrics().portraitWidth >= 768 ? ui::DeviceKind::Tablet : ui::DeviceKind::Phone;
}

}  // namespace

int64_t postsPerPageSetting() {
    return postsPerPage(core::Settings::shared().integerForKey(kPostsPerPageKey, kDefaultPostsPerPage));
}

ThreadPageLoader::ThreadPageLoader(PageLoadHost& host, ui::ViewController& screen, ThreadRows& rows, ForumRef forum,
                                   const shell::ThreadPageArgs& a)
    : host_(host), screen_(screen), rows_(rows), forum_(std::move(forum)), postIDForByPost_(a.postIDForByPost),
      highlightStr_(a.highlightStr), replyNumber_(std::max<int64_t>(0, a.number)), pType_(a.pType),
      needForceRefresh_(a.needForceRefresh), pushOpened_(a.isNotification) {
    const LandingFlags f = landingFlags(a.landingBehavior);
    needShowLastPage_ = f.needShowLastPage;
    needGotoLastPost_ = f.needGotoLastPost;
}

void ThreadPageLoader::attach(shell::ZBTableView& table, std::weak_ptr<KXTabDelegate> stripDelegate) {
    table_ = &table;
    stripDelegate_ = std::move(stripDelegate);
    strip_ = std::make_shared<KXTabStrip>(ui::Rect{0, 0, 320, kStripHeight});
    strip_->setTag(kStripTag);
    strip_->setDelegate(stripDelegate_);
}

std::weak_ptr<ThreadPageLoader> ThreadPageLoader::owner() {
    // Lives as long as the page that holds it.
    auto page = screen_.weak_from_this().lock();
    if (!page) return {};
    return std::shared_ptr<ThreadPageLoader>(page, this);
}

int64_t ThreadPageLoader::totalPosts() const {
    const int64_t stored =
        core::Settings::shared().integerForKey(totalPostNumKey(host_.topicID(), forum_.url), 0);
    return postCountForPaging(stored, replyNumber_);
}

int64_t ThreadPageLoader::pages() const { return pageCount(totalPosts(), postsPerPageSetting()); }

// ---- appearing ----------------------------------------------------------------------------------

void ThreadPageLoader::appear() {
    // Shown again while the kept page of the last showing is being read: that
    // read's answer finishes this showing too, once.
    if (appearRead_) return;
    const std::string& topicID = host_.topicID();
    const int64_t perPage = postsPerPageSetting();
    core::Settings& settings = core::Settings::shared();

    if (!isLoaded_) {
        PageChoiceState c;
        c.total = totalPosts();
        c.perPage = perPage;
        c.replySent = settings.boolForKey(kReplyResultKey);
        const std::string remembered = lastVisitedPageKey(forum_.url, topicID);
        if (settings.exists(remembered)) c.rememberedPage = settings.integerForKey(remembered);
        c.needShowLastPage = needShowLastPage_;
        c.currentPage = curPageNum_;
        const PageChoice choice = choosePage(c);
        if (choice.totalChanged) settings.set(totalPostNumKey(topicID, forum_.url), choice.total);
        curPageNum_ = choice.page;
    } else if (settings.boolForKey(kReplyResultKey)) {
        // A page already shown: the reply just sent is one post more, which
        // may begin a new last page (20 posts and a reply make a second page).
        settings.set(totalPostNumKey(topicID, forum_.url), totalPosts() + 1);
    }

    // The kept page is read on a worker (a heavy one takes long to read);
    // until it is in, the label is up and no load starts.
    if (!isLoaded_) showLoadingLabel(curPageNum_);
    appearRead_ = true;
    readKept(curPageNum_, true, [](ThreadPageLoader& loader, KeptPage kept) {
        loader.appearRead_ = false;
        loader.appearWith(std::move(kept));
    });
}

void ThreadPageLoader::appearWith(KeptPage kept) {
    const std::string& topicID = host_.topicID();
    core::Settings& settings = core::Settings::shared();
    AppearState s;
    s.isLoaded = isLoaded_;
    s.pType = pType_;
    s.firstTimeLoaded = isFirstTimeLoaded_;
    s.pushOpenedBeforeLogin = false;
    s.cachedPosts = !kept.posts.empty();
    s.cachedParts = kept.parts.isArray();
    s.forceRefreshMark = settings.boolForKey(forceRefreshedKey(topicID, curPageNum_));
    s.replySent = settings.boolForKey(kReplyResultKey);
    s.editSent = settings.boolForKey(kEditResultKey);
    s.needForceRefresh = needForceRefresh_;
    s.needShowLastPage = needShowLastPage_;
    s.perPage = postsPerPageSetting();
    s.storedTotal = settings.integerForKey(totalPostNumKey(topicID, forum_.url), 0);
    const AppearPlan plan = planAppearance(s);
    if (plan.restoreFromCache && !isLoaded_) {
        host_.topicRestored(std::move(kept.topicInfo));
        // The rest of the plan follows the rows: a load behind them starts once they show.
        restoreThenShow(curPageNum_, std::move(kept.posts), std::move(kept.parts),
                        [plan](ThreadPageLoader& loader, ThreadRows::Page page) {
                            loader.rows_.show(std::move(page));
                            loader.followPlan(plan);
                        });
        return;
    }
    followPlan(plan);
}

void ThreadPageLoader::readKept(int64_t page, bool withTopic, std::function<void(ThreadPageLoader&, KeptPage)> then) {
    // The gate stays shut from the read until `then` has run: no load starts
    // in between. A page gone meanwhile runs nothing.
    struct Held {
        explicit Held(std::shared_ptr<LoadGate> g) : gate(std::move(g)), ticket(gate->begin()) {}
        std::shared_ptr<LoadGate> gate;
        std::optional<LoadGate::Ticket> ticket;
    };
    auto held = std::make_shared<Held>(gate_);
    const ForumRef forum = ForumRef::of(forum_.url);
    const std::string topicID = host_.topicID();
    auto apply = [held, then = std::move(then)](ThreadPageLoader& loader, KeptPage kept) {
        held->ticket.reset();
        then(loader, std::move(kept));
    };
    core::Status started = core::runInBackground(
        owner(),
        [forum, topicID, page, withTopic] { return readKeptPage(forum, topicID, page, withTopic); }, apply,
        "page-cache");
    if (!started.ok()) apply(*this, KeptPage{});
}

void ThreadPageLoader::followPlan(const AppearPlan& plan) {
    isLoaded_ = plan.isLoaded;
    isFirstTimeLoaded_ = plan.firstTimeLoaded;
    if (plan.clearNeedForceRefresh) needForceRefresh_ = false;
    if (plan.load == Load::LastPage) curPageNum_ = lastPage(totalPosts(), postsPerPageSetting());
    rebuildStrip();
    if (plan.load != Load::None) startLoad();
}

void ThreadPageLoader::refresh() {
    isLoaded_ = false;
    startLoad();
}

void ThreadPageLoader::resetLoadedFlags() {
    needNotScrollToTop_ = true;
    isLoaded_ = false;
}

// ---- loading ------------------------------------------------------------------------------------

void ThreadPageLoader::startLoad() {
    if (gate_->isLoading()) return;
    // Until the answer is applied: the busy item, the table and its strip at
    // rest, the network activity shown.
    host_.setBarBusy(true);
    showLoadingLabel(curPageNum_);
    CallState state;
    state.pType = pType_;
    state.topicID = host_.topicID();
    state.postIDForByPost = postIDForByPost_;
    state.firstTimeLoaded = isFirstTimeLoaded_;
    state.page = curPageNum_;
    state.perPage = postsPerPageSetting();
    // The page's forum with the account in use there now (a login on the page counts).
    const ForumRef forum = ForumRef::of(forum_.url);
    const core::Value config =
        core::Settings::shared().dictForKey(core::format("VTRL_forumConfig:%@", {core::Value(forum.url)}));
    state.returnHtml = returnHtmlFlag(config, core::Settings::shared().boolForKey("enableBBcode", true));
    state.vBulletin = forumweb::forumSystemFlags(forum.url).vb;
    const bool forumDisablesBBCode = !config.has("disable_bbcode") || config["disable_bbcode"].boolValue();
    const ThreadCall call = threadCall(state);
    const bool subscribedBefore = host_.rights().isSubscribed;
    const bool pushOpened = pushOpened_;
    std::shared_ptr<LoadGate> gate = gate_;
    std::string topicID = host_.topicID(), forumID = host_.forumID(), target = postIDForByPost_;
    const int64_t page = curPageNum_;
    // A page opened from a push notification logs in again once, before its first load.
    const bool loginFirst = pushOpened_ && firstTimeComeFromNotification_;
    firstTimeComeFromNotification_ = false;
    (void)core::runInBackground(
        owner(),
        [=]() -> LoadAnswer {
            LoadAnswer a;
            a.forum = forum;
            a.page = page;
            auto ticket = gate->begin();
            if (!ticket) {
                a.error = core::Error("thread.load", 1, "a load is running");
                return a;
            }
            if (loginFirst) (void)loginAgainForPushOpenedPage(*ZBDataManager::sharedInstance(), forum);
            core::Result<core::Value> r = ZBDataManager::sharedInstance()->callMethodWithParas(forum, call.method,
                                                                                                call.params);
            if (!r.ok()) {
                a.error = r.error();
                return a;
            }
            const core::Value& answer = r.value();
            a.topicInfo = topicInfo(answer, topicID, subscribedBefore, pushOpened);
            a.ids = answerIDs(answer, forumID, topicID);
            if (call.landsByPosition) {
                a.landed = landing(answer, state.pType == kLoadAroundPost ? target : std::string(), state.perPage);
                a.page = a.landed->page;
            }
            // An answer the page cannot show is a failed load: nothing of it is kept.
            if (auto why = unusableThreadAnswer(answer, a.page)) {
                a.error = core::Error(kUnusableAnswerDomain, 1, *why);
                a.landed.reset();
                return a;
            }
            a.posts = records::CallAnswer(answer).posts();
            a.parts = partsOfPosts(a.posts, forumDisablesBBCode, forum.url);
            savePageInBackground(forum, a.ids.topicID, a.page, a.topicInfo, a.posts, a.parts);
            return a;
        },
        [](ThreadPageLoader& loader, LoadAnswer a) { loader.applyLoad(std::move(a)); }, "get_thread");
}

void ThreadPageLoader::showLoadingLabel(int64_t page) {
    // The label names the topic until its first page is in, then the page
    // (the page shown stays while another one or itself loads).
    shell::showActivityLabelOn(screen_, rows_.empty() && !isFirstTimeLoaded_
                                            ? core::format("Loading\n%@...", {core::Value(host_.topicTitle())})
                                            : pageLoadingText(page));
}

void ThreadPageLoader::applyLoad(LoadAnswer a) {
    if (!a.error) {
        ThreadRows::Page page = ThreadRows::prepare(a.page, std::move(a.posts), std::move(a.parts), highlightStr_);
        measureThenShow(std::move(page), [a = std::move(a)](ThreadPageLoader& loader, ThreadRows::Page p) mutable {
            loader.showLoaded(std::move(a), std::move(p));
        });
        return;
    }
    host_.setBarBusy(false);
    shell::hideActivityLabelOn(screen_);
    if (a.error->domain == "thread.load") return;  // another load runs
    // A failed load uses up the composer's flags as a shown one does.
    core::Settings::shared().set(kReplyResultKey, false);
    core::Settings::shared().set(kEditResultKey, false);
    if (!pushOpened_) showLoadError(*a.error);
    // The page shown stays, with its own number in the strip and its rows.
    if (!rows_.empty()) curPageNum_ = rows_.shownPage();
    isLoaded_ = !rows_.empty();
    rebuildStrip();
}

void ThreadPageLoader::measureThenShow(ThreadRows::Page page, ShowPage show) {
    // The rows are measured in this turn and made and drawn in the next: long
    // posts' measuring and their drawing each hold the main loop alone (the
    // heights are kept by post, so the rows take them). Until the rows exist
    // the load goes on: the gate stays shut, the label up, the work counted
    // as live.
    struct Measured {
        explicit Measured(std::shared_ptr<LoadGate> g) : gate(std::move(g)), ticket(gate->begin()) {}
        std::shared_ptr<LoadGate> gate;
        std::optional<LoadGate::Ticket> ticket;
        std::shared_ptr<const void> live = core::keepLive();
        ThreadRows::Page page;
        ShowPage show;
    };
    auto m = std::make_shared<Measured>(gate_);
    m->page = std::move(page);
    m->show = std::move(show);
    rows_.measure(m->page);
    std::weak_ptr<ThreadPageLoader> weak = owner();
    core::MainQueue::shared().post(
        [weak, m] {
            auto loader = weak.lock();
            if (!loader) return;
            m->ticket.reset();
            m->show(*loader, std::move(m->page));
        },
        weak);
}

void ThreadPageLoader::restoreThenShow(int64_t page, core::Value posts, core::Value parts, ShowPage show) {
    // A kept page is shown as an arrived one is: the label up until its rows exist.
    showLoadingLabel(page);
    measureThenShow(ThreadRows::prepare(page, std::move(posts), std::move(parts), highlightStr_),
                    [show = std::move(show)](ThreadPageLoader& loader, ThreadRows::Page p) {
                        shell::hideActivityLabelOn(loader.screen_);
                        show(loader, std::move(p));
                    });
}

void ThreadPageLoader::showLoaded(LoadAnswer a, ThreadRows::Page page) {
    host_.setBarBusy(false);
    shell::hideActivityLabelOn(screen_);
    core::Settings& settings = core::Settings::shared();
    host_.topicLoaded(a.ids, a.topicInfo);
    settings.set(totalPostNumKey(host_.topicID(), a.forum.url), host_.rights().totalPosts);
    settings.set(forceRefreshedKey(host_.topicID(), a.page), true);
    curPageNum_ = a.page;
    isLoaded_ = true;
    isFirstTimeLoaded_ = true;
    rows_.show(std::move(page));
    ScrollState ss;
    ss.landed = a.landed;
    ss.replySent = settings.boolForKey(kReplyResultKey);
    ss.editSent = settings.boolForKey(kEditResultKey);
    ss.needGotoLastPost = needGotoLastPost_;
    ss.needNotScrollToTop = needNotScrollToTop_;
    settings.set(kReplyResultKey, false);
    settings.set(kEditResultKey, false);
    needShowLastPage_ = false;
    needGotoLastPost_ = false;
    const ScrollPlan plan = scrollAfterLoad(ss);
    if (plan.keepScrollFlagCleared) needNotScrollToTop_ = false;
    host_.loadApplied();
    rebuildStrip();
    afterLoadScroll(plan);
}

void ThreadPageLoader::showLoadError(const core::Error& error) {
    const std::string title = NSStringZubrik::ZBdisplayInEnglish("Thread Error");
    // The facade's own alerts: its table, a lost login, the network's alert.
    if (ForumCallError::alertForError(error, title, 0) || ForumCallError::isReloginFailed(error) ||
        (error.is(kForumCallErrorDomain, kForumCallNoAnswer) && error.message == ForumCallError::networkError().message)) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(screen_.shared_from_this(), error, title, 0);
        return;
    }
    // Anything else still says what went wrong: a page with no word is left blank.
    ZBAlerts::showAlert(title, loadFailureReason(error), {NSStringZubrik::ZBdisplayInEnglish("OK")}, 0, false);
}

void ThreadPageLoader::afterLoadScroll(const ScrollPlan& plan) {
    if (!table_) return;
    const int rows = rows_.rowCount();
    landedRow_.reset();
    if (rows == 0) return;
    switch (plan.scroll) {
    case Scroll::ToRow: {
        const int row = int(std::clamp<int64_t>(plan.row, 1, int64_t(rows_.parts().size())));
        landedRow_ = row;
        table_->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Top, false);
        break;
    }
    case Scroll::ToBottom: {
        const int row = std::min<int>(rows - 1, int(rows_.parts().size()));
        landedRow_ = row;
        table_->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Top, false);
        break;
    }
    case Scroll::Keep: break;
    case Scroll::ToTop: table_->setContentOffset({0, 0}, false); break;
    }
}

// ---- paging -------------------------------------------------------------------------------------

void ThreadPageLoader::showPage(int64_t page) {
    page = std::clamp<int64_t>(page, 1, std::max<int64_t>(1, pages()));
    rows_.turnBanner();
    core::Settings::shared().set(lastVisitedPageKey(forum_.url, host_.topicID()), page);
    // The page kept in the cache shows when there is one; else it is loaded.
    showLoadingLabel(page);
    readKept(page, false, [page](ThreadPageLoader& loader, KeptPage kept) {
        if (!chosenPageFromCache(kept.posts, kept.parts)) {
            loader.curPageNum_ = page;
            loader.isLoaded_ = false;
            loader.rebuildStrip();
            loader.startLoad();
            return;
        }
        loader.restoreThenShow(page, std::move(kept.posts), std::move(kept.parts),
                               [page](ThreadPageLoader& shown, ThreadRows::Page p) {
                                   shown.curPageNum_ = page;
                                   shown.isLoaded_ = true;
                                   shown.isFirstTimeLoaded_ = true;
                                   shown.needGotoLastPost_ = false;
                                   shown.needShowLastPage_ = false;
                                   shown.rows_.show(std::move(p));
                                   shown.rebuildStrip();
                                   if (shown.table_) shown.table_->setContentOffset({0, 0}, false);
                               });
    });
}

void ThreadPageLoader::loadPrePage() {
    if (curPageNum_ > 1) showPage(curPageNum_ - 1);
}

void ThreadPageLoader::loadNextPage() {
    if (curPageNum_ < pages()) showPage(curPageNum_ + 1);
}

void ThreadPageLoader::openJump() {
    shell::PageJumpRequest request;
    request.topicID = host_.topicID();
    request.totalPosts = totalPosts();
    std::weak_ptr<ThreadPageLoader> weak = owner();
    request.chosen = [weak](int64_t page) {
        auto loader = weak.lock();
        if (loader) loader->showPage(page);
    };
    auto jump = std::make_shared<shell::ZBPageIndexController>(std::move(request));
    jump->setTitle(NSStringZubrik::ZBdisplayInEnglish("Jump To"));
    screen_.presentViewController(shell::navigationFor(jump), true);
}

// ---- the strip ----------------------------------------------------------------------------------

void ThreadPageLoader::rebuildStrip() {
    if (!table_) return;
    const int64_t total = totalPosts();
    const int64_t perPage = postsPerPageSetting();
    if (!stripShown(total, perPage)) {
        if (table_->tableHeaderView()) table_->setTableHeaderView(nullptr);
        return;
    }
    const Strip s = stripFor(pageCount(total, perPage), curPageNum_, deviceNow(),
                             NSStringZubrik::ZBdisplayInEnglish("Page"));
    std::vector<std::string> titles;
    for (const auto& item : strip_->tabItems()) titles.push_back(item->title());
    const auto selected = strip_->selectedTabItem();
    if (stripNeedsRebuild(titles, selected ? selected->title() : std::string(), s)) {
        std::vector<std::shared_ptr<KXTabItem>> items;
        for (const std::string& t : s.titles()) items.push_back(std::make_shared<KXTabItem>(t));
        // Selecting the current page asks nothing of the page.
        strip_->setDelegate(std::weak_ptr<KXTabDelegate>());
        strip_->setTabItems(std::move(items));
        strip_->setSelectedTabIndex(s.selectedIndex);
        strip_->setDelegate(stripDelegate_);
    }
    if (table_->tableHeaderView() != strip_) table_->setTableHeaderView(strip_);
}

void ThreadPageLoader::tabSelected(int index) {
    const Strip s = stripFor(pageCount(totalPosts(), postsPerPageSetting()), curPageNum_, deviceNow(),
                             NSStringZubrik::ZBdisplayInEnglish("Page"));
    const TabTap tap = tabTap(s, index, curPageNum_);
    switch (tap.action) {
    case TabAction::Nothing: break;
    case TabAction::Rebuild: rebuildStrip(); break;
    case TabAction::OpenJump: openJump(); break;
    case TabAction::ShowPage: showPage(tap.page); break;
    }
}

}  // namespace threadpage
