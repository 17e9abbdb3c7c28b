#include "thread/ZBPageController.h"

#include <algorithm>
#include <cmath>

#include "content/AnimatedGif.h"
#include "content/GifIconLoader.h"
#include "content/ZBContentParser.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "graphics/Font.h"
#include "json/Json.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/ZBAlertPresenter.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/LinkOpening.h"
#include "shell/PageJump.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/ZBTableView.h"
#include "shell/ScreenArgs.h"
#include "shell/ThemeColors.h"
#include "services/Records.h"
#include "services/UIImageZubrik.h"
#include "graphics/Text.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "shell/PostStyle.h"
#include "shell/ShellMemory.h"
#include "thread/LinkRouter.h"
#include "toolkit/style/KXWebController.h"
#include "toolkit/loading/KXNavigator.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"

namespace threadpage {

namespace {

// The post number and time: the theme's time colour.
gfx::Color metaColor() { return shell::themeColors().themeTimeTextColor; }
constexpr const char* kCellIdentifier = "VTRS_ZBTableViewCell";

int64_t perPageSetting() {
    return postsPerPage(core::Settings::shared().integerForKey(kPostsPerPageKey, kDefaultPostsPerPage));
}

std::string idText(const core::Value& v) {
    if (v.isString()) return v.stringValue();
    if (v.isNull()) return {};
    return std::to_string(v.integerValue());
}

std::string decoded(const core::Value& v) {
    if (auto s = ShellState::getStrFromData(v)) return *s;
    return v.isString() ? v.stringValue() : std::string();
}

// The posts of an answer turned into content parts (worker thread: the
// parser is read-only after creation).
core::Value partsOfPosts(const core::Value& posts, bool forumDisablesBBCode) {
    const ZBContentParser& parser = ZBContentParser::sharedInstance();
    const bool bbcode = core::Settings::shared().boolForKey("enableBBcode", true);
    const bool smiliesOn = core::Settings::shared().boolForKey("enableSmiles", true);
    core::Value out = core::Value::array();
    for (size_t i = 0; i < posts.size(); ++i) {
        const core::Value& post = posts[i];
        std::string text = decoded(post["post_content"]);
        bool smilies = smiliesOn;
        if (smilies && post.has("allow_smilie")) smilies = post["allow_smilie"].boolValue();
        else if (smilies && post.has("allow_smilies")) smilies = post["allow_smilies"].boolValue();
        const core::Value& attachments = post["attachments"];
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
                text, bbcode, smilies, forumDisablesBBCode, post["is_deleted"].boolValue());
        }
        if (!attachments.empty() && attachments.isArray() &&
            (!post.has("attachment_authority") || post["attachment_authority"].integerValue() == 0))
            parts.push(core::Value{{"attach", attachmentsWithAddresses(attachments)}});
        out.push(std::move(parts));
    }
    return out;
}

// A key of a post's parts that changes with any of their texts or their
// shape, made without writing them out (a post may hold megabytes).
size_t contentKey(const core::Value& v) {
    size_t h = size_t(v.type()) + 0x9e3779b97f4a7c15ull;
    auto mix = [&h](size_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    if (v.isString()) {
        mix(std::hash<std::string_view>{}(v.str()));
    } else if (v.isArray()) {
        for (const core::Value& item : v.items()) mix(contentKey(item));
    } else if (v.isDict()) {
        for (const auto& [key, value] : v.entries()) {
            mix(std::hash<std::string_view>{}(key));
            mix(contentKey(value));
        }
    } else {
        mix(std::hash<std::string>{}(v.stringValue()));
    }
    return h;
}

// The page's parts with the search words marked (never stored).
core::Value highlighted(core::Value parts, const std::string& words) {
    if (words.empty()) return parts;
    core::Value out = core::Value::array();
    for (size_t i = 0; i < parts.size(); ++i) {
        core::Value p = parts[i];
        ZBContentParser::sharedInstance().highlightStringInCellPatterns(words, p);
        out.push(std::move(p));
    }
    return out;
}

std::shared_ptr<ui::Label> metaLabel(const std::string& text, const ui::Rect& frame, const gfx::Font& font,
                                     gfx::Color color) {
    auto l = std::make_shared<ui::Label>(text, frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(gfx::Color::clear());
    return l;
}

// "12,345": a post number with grouping separators.
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

// The activity label of a load of `page` once the topic is on screen.
std::string pageLoadingText(int64_t page) {
    return core::format(NSStringZubrik::ZBdisplayInEnglish("Loading\nPage %@..."), {core::Value(grouped(page))});
}

}  // namespace

// ---- making -----------------------------------------------------------------------------

std::shared_ptr<ZBPageController> ZBPageController::create(const shell::ThreadPageArgs& args) {
    return std::make_shared<ZBPageController>(args);
}

std::shared_ptr<ZBPageController> ZBPageController::create(const core::Value& v) {
    shell::ThreadPageArgs a;
    a.number = v["number"].integerValue();
    a.landingBehavior = v["landingBehavior"].integerValue();
    a.pType = v["pType"].integerValue();
    a.topicTitle = v["topicTitle"].stringValue();
    a.topicPrefix = v["topicPrefix"].stringValue();
    a.topicID = idText(v["topicID"]);
    a.postIDForByPost = idText(v["postIDForByPost"]);
    a.forumID = v.has("forumID") ? idText(v["forumID"]) : "0";
    a.forumName = v["forumName"].stringValue();
    a.highlightStr = v["highlightStr"].stringValue();
    a.needForceRefresh = v["needForceRefresh"].boolValue();
    a.needShowVisitForum = v["needShowVisitForum"].boolValue();
    a.isNotification = v["isNotification"].boolValue();
    a.notificationMode = v["notificationMode"].boolValue();
    return create(a);
}

ZBPageController::ZBPageController(const shell::ThreadPageArgs& a)
    : shell::NamedScreen("ZBPageController", a.topicTitle.empty() ? "Thread" : a.topicTitle),
      forumID_(a.forumID), forumName_(a.forumName), topicID_(a.topicID), topicTitle_(a.topicTitle),
      topicPrefix_(a.topicPrefix), postIDForByPost_(a.postIDForByPost), highlightStr_(a.highlightStr),
      replyNumber_(std::max<int64_t>(0, a.number)), pType_(a.pType), needForceRefresh_(a.needForceRefresh),
      needShowVisitForum_(a.needShowVisitForum), isNotification_(a.isNotification),
      notificationMode_(a.notificationMode) {
    const LandingFlags f = landingFlags(a.landingBehavior);
    needShowLastPage_ = f.needShowLastPage;
    needGotoLastPost_ = f.needGotoLastPost;
    core::Settings::shared().set("VTRS_hasInputNum", false);
    drawing_.maxDrawnHeight = maxDrawnHeight();
    landscape_ = !ShellState::isPortrait();
    // The forum's banners, as the directory's answer was stored for it.
    const std::string forumURL = ShellState::currentForumURL();
    const core::Value banners = core::Settings::shared().arrayForKey(ZBDirManager::threadADKey(forumURL));
    if (banners.isArray() && !banners.empty()) {
        banners_ = banners;
        const int64_t stored = core::Settings::shared().integerForKey(ZBDirManager::threadADIndexKey(forumURL));
        adIndex_ = stored >= 0 && stored < int64_t(banners_.size()) ? stored : 0;
    }
    navigatorDelegate_ = std::make_shared<TextLinkDelegate>(
        [this](const std::string& address, bool longPress) { openTextLink(address, longPress); },
        [this](const std::string& address) {
            markOpeningLink();
            openMailAddress(address, isViewLoaded() ? view() : nullptr);
        });
}

ZBPageController::~ZBPageController() {
    // Requests still waiting for a slot (views' and those ahead) end here;
    // downloads already running finish into the file cache.
    aheadToken_.cancel();
    if (imageLoader_) imageLoader_->ThreadCancel();
    if (gifIconLoader_) gifIconLoader_->ThreadCancel();
    // The network activity this page showed ends with it.
    if (barBusy_ > 0) ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    // What the page held (posts, laid-out rows, kept drawings) goes back to
    // the system once its views are gone.
    shell::returnFreedMemorySoon();
}

int64_t ZBPageController::totalPosts() const {
    const int64_t stored =
        core::Settings::shared().integerForKey(totalPostNumKey(topicID_, ShellState::currentForumURL()), 0);
    return postCountForPaging(stored, replyNumber_);
}

int64_t ZBPageController::pages() const { return pageCount(totalPosts(), perPageSetting()); }

bool ZBPageController::replyBarOffered() const {
    return ZBDataManager::sharedInstance()->checkLoginStatus() && rights_.canReply && !rights_.isDeleted &&
           !notificationMode_;
}

std::weak_ptr<ZBContentHost> ZBPageController::contentHost() {
    return std::static_pointer_cast<ZBPageController>(shared_from_this());
}

// ---- views ------------------------------------------------------------------------------

void ZBPageController::loadView() {
    NamedScreen::loadView();
    table_ = std::make_shared<shell::ZBTableView>(ui::Rect{});
    table_->setTag(kTableTag);
    auto self = std::static_pointer_cast<ZBPageController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view()->addSubview(table_);
    strip_ = std::make_shared<KXTabStrip>(ui::Rect{0, 0, 320, kStripHeight});
    strip_->setTag(kStripTag);
    strip_->setDelegate(self);
    replyBar_ = std::make_shared<ui::View>(ui::Rect{});
    replyBar_->setTag(kReplyBarTag);
    replyBar_->setBackgroundColor(shell::listChromeStyle().navBar);
    view()->addSubview(replyBar_);
    // "Write something...": a way into the reply composer, never edited here.
    replyField_ = std::make_shared<ui::TextField>(ui::Rect{});
    replyField_->setTag(kReplyFieldTag);
    replyField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    replyField_->setPlaceholder(NSStringZubrik::ZBdisplayInEnglish("Write something..."));
    replyField_->setDelegate(std::static_pointer_cast<ZBPageController>(shared_from_this()));
    replyBar_->addSubview(replyField_);
    replyButton_ = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect{});
    replyButton_->setTitle(NSStringZubrik::ZBdisplayInEnglish("Reply"));
    replyButton_->setTag(kReplyButtonTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    replyButton_->addAction(ui::TouchUpInside, [weak] {
        if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->newReplyButtonHandle();
    });
    replyBar_->addSubview(replyButton_);
    // The topic sheet (a push-opened page: its notification sheet).
    if (!notificationMode_) {
        navigationItem().setRightBarButtonItem(
            isNotification_ ? ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Notification"),
                                                           ui::BarButtonItemStyle::Bordered,
                                                           [weak](ui::BarButtonItem&) {
                                                               if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock()))
                                                                   s->notificationOption();
                                                           })
                            : ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
                                  if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->presentSheet();
                              }));
    }
    observeModeration();
    iconLoader_ = ZBIconLoader::initWithURLString(ShellState::currentForumURL());
    imageLoader_ = ZBImageLoader::create();
    layoutFrames();
}

void ZBPageController::layoutFrames() {
    if (!table_) return;
    const ui::DeviceKind device = ShellState::screenMetrics().portraitWidth >= 768 ? ui::DeviceKind::Tablet
                                                                                    : ui::DeviceKind::Phone;
    const gfx::Rect t = tableFrame(device, landscape_, replyBarOffered(), 0);
    table_->setFrame(t);
    replyBar_->setFrame(replyBarFrame(t));
    const double barWidth = replyBar_->frame().size.width, barHeight = replyBar_->frame().size.height;
    replyButton_->setFrame({barWidth - 80, 4, 70, std::max(0.0, barHeight - 8)});
    // The field takes the bar's width less 30 and the button's.
    replyField_->setFrame({10, std::max(0.0, (barHeight - 30) / 2), std::max(0.0, barWidth - 30 - 70), 30});
    strip_->setFrame({0, 0, t.size.width, kStripHeight});
}

void ZBPageController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    ShellState::setPortrait(orientation != 3 && orientation != 4);
    relayout();
}

void ZBPageController::relayout() {
    landscape_ = !ShellState::isPortrait();
    if (!table_) return;
    // The post at the top of the screen stays there.
    std::optional<ui::IndexPath> top;
    const auto visible = table_->indexPathsForVisibleRows();
    if (!visible.empty()) top = visible.front();
    layoutFrames();
    table_->reloadData();
    if (top) table_->scrollToRowAtIndexPath(*top, ui::TableViewScrollPosition::Top, false);
}

PostDrawOptions ZBPageController::drawOptions() const {
    PostDrawOptions o;
    o.width = table_ ? table_->bounds().size.width : ShellState::screenWidth();
    if (o.width <= 0) o.width = ShellState::screenWidth();
    // The settings keep the size as a choice; the display globals hold its points.
    o.fontSize = shell::displayGlobals().postFontSize;
    o.hideQuoteImages = shell::displayGlobals().hideQuoteImages;
    return o;
}

// ---- appearing and loading ---------------------------------------------------------------

void ZBPageController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    isDealingWithShake_ = false;
    // Links in the posts' text come to the page while it shows.
    KXNavigator::navigator().setDelegate(navigatorDelegate_);
    // Every address matches the web screen, so the navigator hands every link
    // to the page's delegate, which routes it (the web screen is never shown).
    KXNavigator::navigator().URLMap().fromToViewController("*", KXWebController::targetClass());
    if (landscape_ == ShellState::isPortrait()) relayout();
    // A font size or quote pictures setting changed while the page was
    // covered: its rows are measured and drawn again.
    else if (drawnWith_ && *drawnWith_ != drawOptions() && table_) table_->reloadData();
    const ForumRef forum = ForumRef::current();
    const int64_t perPage = perPageSetting();
    core::Settings& settings = core::Settings::shared();

    if (!isLoaded_) {
        PageChoiceState c;
        c.total = totalPosts();
        c.perPage = perPage;
        c.replySent = settings.boolForKey(kReplyResultKey);
        const std::string remembered = lastVisitedPageKey(forum.url, topicID_);
        if (settings.exists(remembered)) c.rememberedPage = settings.integerForKey(remembered);
        c.needShowLastPage = needShowLastPage_;
        c.currentPage = curPageNum_;
        if (settings.boolForKey("VTRS_hasInputNum")) c.typedPage = settings.integerForKey("VTRS_inputNum");
        const PageChoice choice = choosePage(c);
        if (choice.typedPageUsed) settings.set("VTRS_hasInputNum", false);
        if (choice.remember) settings.set(remembered, *choice.remember);
        if (choice.totalChanged) settings.set(totalPostNumKey(topicID_, forum.url), choice.total);
        curPageNum_ = choice.page;
    } else if (settings.boolForKey(kReplyResultKey)) {
        // A page already shown: the reply just sent is one post more, which
        // may begin a new last page (20 posts and a reply make a second page).
        settings.set(totalPostNumKey(topicID_, forum.url), totalPosts() + 1);
    }

    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const core::Value cachedPosts = cache.LoadTopicPageTopicIDPageNum(forum, core::Value(topicID_),
                                                                      core::Value(std::to_string(curPageNum_)));
    const core::Value cachedParts = cache.LoadTopicPageCellTopicIDPageNum(forum, core::Value(topicID_),
                                                                          core::Value(std::to_string(curPageNum_)));
    AppearState s;
    s.isLoaded = isLoaded_;
    s.pType = pType_;
    s.firstTimeLoaded = isFirstTimeLoaded_;
    s.pushOpenedBeforeLogin = false;
    s.cachedPosts = !cachedPosts.empty();
    s.cachedParts = cachedParts.isArray();
    s.forceRefreshMark = settings.boolForKey(forceRefreshedKey(topicID_, curPageNum_));
    s.replySent = settings.boolForKey(kReplyResultKey);
    s.editSent = settings.boolForKey(kEditResultKey);
    s.needForceRefresh = needForceRefresh_;
    s.needShowLastPage = needShowLastPage_;
    s.perPage = perPage;
    s.storedTotal = settings.integerForKey(totalPostNumKey(topicID_, forum.url), 0);
    const AppearPlan plan = planAppearance(s);
    if (plan.restoreFromCache && !isLoaded_) {
        topicInfo_ = cache.LoadTopicInfoTopicID(forum, core::Value(topicID_));
        if (topicInfo_.isDict()) rights_ = topicRights(topicInfo_);
        showPosts(curPageNum_, cachedPosts, cachedParts);
    }
    isLoaded_ = plan.isLoaded;
    isFirstTimeLoaded_ = plan.firstTimeLoaded;
    if (plan.clearNeedForceRefresh) needForceRefresh_ = false;
    if (plan.load == Load::LastPage) curPageNum_ = lastPage(totalPosts(), perPage);
    rebuildStrip();
    if (plan.load != Load::None) startLoad();
}

void ZBPageController::viewDidAppear(bool animated) {
    NamedScreen::viewDidAppear(animated);
    // The page answers the window's shake (the reply shortcut).
    (void)becomeFirstResponder();
}

void ZBPageController::viewDidDisappear(bool animated) { NamedScreen::viewDidDisappear(animated); }

void ZBPageController::refreshContent() {
    isLoaded_ = false;
    startLoad();
}

void ZBPageController::resetLoadedFlags() {
    needNotScrollToTop_ = true;
    isLoaded_ = false;
}

void ZBPageController::startLoad() {
    if (gate_->isLoading()) return;
    // Until the answer is applied: the busy item, the table and its strip at
    // rest, the network activity shown.
    setBarBusy(true);
    // The label names the topic until its first page is in, then the page
    // (the page shown stays while another one or itself loads).
    shell::showActivityLabelOn(*this, posts_.empty() && !isFirstTimeLoaded_
                                          ? core::format("Loading\n%@...", {core::Value(topicTitle_)})
                                          : pageLoadingText(curPageNum_));
    CallState state;
    state.pType = pType_;
    state.topicID = topicID_;
    state.postIDForByPost = postIDForByPost_;
    state.firstTimeLoaded = isFirstTimeLoaded_;
    state.page = curPageNum_;
    state.perPage = perPageSetting();
    const ForumRef forum = ForumRef::current();
    const core::Value config =
        core::Settings::shared().dictForKey(core::format("VTRL_forumConfig:%@", {core::Value(forum.url)}));
    state.returnHtml = returnHtmlFlag(config, core::Settings::shared().boolForKey("enableBBcode", true));
    state.vBulletin = forumweb::forumSystemFlags(forum.url).vb;
    const bool forumDisablesBBCode = !config.has("disable_bbcode") || config["disable_bbcode"].boolValue();
    const ThreadCall call = threadCall(state);
    const bool subscribedBefore = rights_.isSubscribed;
    const bool pushOpened = isNotification_;
    std::shared_ptr<LoadGate> gate = gate_;
    std::string topicID = topicID_, forumID = forumID_, target = postIDForByPost_;
    const int64_t page = curPageNum_;
    // A page opened from a push notification logs in again once, before its first load.
    const bool loginFirst = isNotification_ && firstTimeComeFromNotification_;
    firstTimeComeFromNotification_ = false;
    (void)core::runInBackground(
        core::weakOwner(*this),
        [=]() -> LoadAnswer {
            LoadAnswer a;
            a.forum = forum;
            a.page = page;
            auto ticket = gate->begin();
            if (!ticket) {
                a.error = core::Error("thread.load", 1, "a load is running");
                return a;
            }
            if (loginFirst) (void)loginAgainForPushOpenedPage(*ZBDataManager::sharedInstance());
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
            a.posts = answer["posts"];
            a.parts = partsOfPosts(a.posts, forumDisablesBBCode);
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            const core::Value tid(a.ids.topicID), pageNum(std::to_string(a.page));
            (void)cache.SaveTopicInfoForumURLTopicID(a.topicInfo, forum, tid);
            (void)cache.SaveTopicPageForumURLTopicIDPageNum(a.posts, forum, tid, pageNum);
            (void)cache.SaveTopicPageCellForumURLTopicIDPageNum(a.parts, forum, tid, pageNum);
            return a;
        },
        [](ZBPageController& s, LoadAnswer a) { s.applyLoad(std::move(a)); }, "get_thread");
}

void ZBPageController::applyLoad(LoadAnswer a) {
    setBarBusy(false);
    shell::hideActivityLabelOn(*this);
    if (a.error) {
        if (a.error->domain == "thread.load") return;  // another load runs
        // A failed load uses up the composer's flags as a shown one does.
        core::Settings::shared().set(kReplyResultKey, false);
        core::Settings::shared().set(kEditResultKey, false);
        if (!isNotification_) showLoadError(*a.error);
        // The page shown stays, with its own number in the strip and its rows.
        if (!posts_.empty()) curPageNum_ = shownPage_;
        isLoaded_ = !posts_.empty();
        rebuildStrip();
        return;
    }
    core::Settings& settings = core::Settings::shared();
    forumID_ = a.ids.forumID;
    topicID_ = a.ids.topicID;
    topicInfo_ = a.topicInfo;
    rights_ = topicRights(topicInfo_);
    settings.set(totalPostNumKey(topicID_, a.forum.url), rights_.totalPosts);
    settings.set(forceRefreshedKey(topicID_, a.page), true);
    curPageNum_ = a.page;
    isLoaded_ = true;
    isFirstTimeLoaded_ = true;
    showPosts(a.page, a.posts, a.parts);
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
    layoutFrames();
    rebuildStrip();
    afterLoadScroll(plan);
}

void ZBPageController::showLoadError(const core::Error& error) {
    const std::string title = NSStringZubrik::ZBdisplayInEnglish("Thread Error");
    // The facade's own alerts: its table, a lost login, the network's alert.
    if (ForumCallError::alertForError(error, title, 0) || ForumCallError::isReloginFailed(error) ||
        (error.is(kForumCallErrorDomain, kForumCallNoAnswer) && error.message == ForumCallError::networkError().message)) {
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), error, title, 0);
        return;
    }
    // Anything else still says what went wrong: a page with no word is left blank.
    ZBAlerts::showAlert(title, loadFailureReason(error), {NSStringZubrik::ZBdisplayInEnglish("OK")}, 0, false);
}

void ZBPageController::showCallError(const core::Error& error, const std::string& title, int64_t operation) {
    // A fault the alert table does not know still says what went wrong,
    // under the page's own title.
    if (ForumCallError::alertForError(error, title, operation) || error.domain != kForumCallErrorDomain ||
        ForumCallError::isTransportFailure(error))
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), error, title, operation);
    else
        ZBAlerts::showAlert(title, error.message, {NSStringZubrik::ZBdisplayInEnglish("OK")}, 0, false);
}

void ZBPageController::showPosts(int64_t page, core::Value posts, core::Value parts) {
    dropPicturesAhead();
    shownPage_ = page;
    posts_ = std::move(posts);
    // Highlights go on after every load or restore; the stored parts never hold them.
    parts_ = highlighted(std::move(parts), highlightStr_);
    contentKeys_.clear();
    for (size_t i = 0; i < parts_.size(); ++i) contentKeys_.push_back(contentKey(parts_[i]));
    if (table_) table_->reloadData();
}

void ZBPageController::afterLoadScroll(const ScrollPlan& plan) {
    if (!table_) return;
    const int rows = tableViewNumberOfRowsInSection(*table_, 0);
    landedRow_.reset();
    if (rows == 0) return;
    switch (plan.scroll) {
    case Scroll::ToRow: {
        const int row = int(std::clamp<int64_t>(plan.row, 1, int64_t(parts_.size())));
        landedRow_ = row;
        table_->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Top, false);
        break;
    }
    case Scroll::ToBottom: {
        const int row = std::min<int>(rows - 1, int(parts_.size()));
        landedRow_ = row;
        table_->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Top, false);
        break;
    }
    case Scroll::Keep: break;
    case Scroll::ToTop: table_->setContentOffset({0, 0}, false); break;
    }
}

bool ZBPageController::restoreFromCache(int64_t page) {
    const ForumRef forum = ForumRef::current();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const core::Value pageNum(std::to_string(page));
    const core::Value posts = cache.LoadTopicPageTopicIDPageNum(forum, core::Value(topicID_), pageNum);
    const core::Value parts = cache.LoadTopicPageCellTopicIDPageNum(forum, core::Value(topicID_), pageNum);
    if (!chosenPageFromCache(posts, parts)) return false;
    curPageNum_ = page;
    isLoaded_ = true;
    isFirstTimeLoaded_ = true;
    needGotoLastPost_ = false;
    needShowLastPage_ = false;
    showPosts(page, posts, parts);
    rebuildStrip();
    if (table_) table_->setContentOffset({0, 0}, false);
    return true;
}

void ZBPageController::showPage(int64_t page) {
    page = std::clamp<int64_t>(page, 1, std::max<int64_t>(1, pages()));
    turnBanner();
    core::Settings::shared().set(lastVisitedPageKey(ShellState::currentForumURL(), topicID_), page);
    if (restoreFromCache(page)) return;
    curPageNum_ = page;
    isLoaded_ = false;
    rebuildStrip();
    startLoad();
}

void ZBPageController::loadPrePage() {
    if (curPageNum_ > 1) showPage(curPageNum_ - 1);
}

void ZBPageController::loadNextPage() {
    if (curPageNum_ < pages()) showPage(curPageNum_ + 1);
}

void ZBPageController::loadLast() {
    curPageNum_ = lastPage(totalPosts(), perPageSetting());
    isLoaded_ = false;
    rebuildStrip();
    startLoad();
}

void ZBPageController::openJump() {
    shell::PageJumpRequest request;
    request.topicID = topicID_;
    request.totalPosts = totalPosts();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    request.chosen = [weak](int64_t page) {
        auto s = std::static_pointer_cast<ZBPageController>(weak.lock());
        if (!s) return;
        core::Settings::shared().set("VTRS_hasInputNum", false);
        s->showPage(page);
    };
    core::Settings::shared().set("VTRS_topicIDForJump", topicID_);
    core::Settings::shared().set("VTRS_curPageNumForJump", curPageNum_);
    auto jump = std::make_shared<shell::ZBPageIndexController>(std::move(request));
    jump->setTitle(NSStringZubrik::ZBdisplayInEnglish("Jump To"));
    presentViewController(shell::navigationFor(jump), true);
}

// ---- the strip ----------------------------------------------------------------------------

void ZBPageController::rebuildStrip() {
    if (!table_) return;
    const int64_t total = totalPosts();
    const int64_t perPage = perPageSetting();
    if (!stripShown(total, perPage)) {
        if (table_->tableHeaderView()) table_->setTableHeaderView(nullptr);
        return;
    }
    const ui::DeviceKind device = ShellState::screenMetrics().portraitWidth >= 768 ? ui::DeviceKind::Tablet
                                                                                    : ui::DeviceKind::Phone;
    const Strip s = stripFor(pageCount(total, perPage), curPageNum_, device,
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
        strip_->setDelegate(std::static_pointer_cast<ZBPageController>(shared_from_this()));
    }
    if (table_->tableHeaderView() != strip_) table_->setTableHeaderView(strip_);
}

void ZBPageController::tabBarTabSelected(KXTabBar&, int index) {
    const int64_t total = totalPosts();
    const ui::DeviceKind device = ShellState::screenMetrics().portraitWidth >= 768 ? ui::DeviceKind::Tablet
                                                                                    : ui::DeviceKind::Phone;
    const Strip s = stripFor(pageCount(total, perPageSetting()), curPageNum_, device,
                             NSStringZubrik::ZBdisplayInEnglish("Page"));
    const TabTap tap = tabTap(s, index, curPageNum_);
    switch (tap.action) {
    case TabAction::Nothing: break;
    case TabAction::Rebuild: rebuildStrip(); break;
    case TabAction::OpenJump: openJump(); break;
    case TabAction::ShowPage: showPage(tap.page); break;
    }
}

// ---- the table ------------------------------------------------------------------------------

int ZBPageController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const int p = int(parts_.size());
    if (p == 0) return 0;
    return p + 2 + (showsBanners() ? 1 : 0) + ((needShowVisitForum_ && !forumName_.empty()) ? 1 : 0);
}

std::string ZBPageController::postID(int i) const { return idText(posts_[size_t(i)]["post_id"]); }

core::Value ZBPageController::spoilerStates(const std::string& id) const {
    auto it = spoilers_.find(id);
    return it == spoilers_.end() ? core::Value::dict() : it->second;
}

double ZBPageController::maxDrawnHeight() { return shell::displayGlobals().maxPostHeight; }

double ZBPageController::cappedRowHeight() { return shell::displayGlobals().maxPostHeightLimit; }

double ZBPageController::postRowHeight(int i) {
    const PostDrawOptions o = drawOptions();
    const std::string id = postID(i);
    const core::Value states = spoilerStates(id);
    const std::string statesKey = json::toJson(states);
    const size_t content = size_t(i) < contentKeys_.size() ? contentKeys_[size_t(i)] : 0;
    const double t0 = postHeader().top;
    const double limit = maxDrawnHeight();
    auto it = heights_.find(id);
    if (it != heights_.end() && it->second.options == o && it->second.top == t0 && it->second.limit == limit &&
        it->second.spoilers == statesKey &&
        it->second.content == content)
        return it->second.height;
    shell::applyPostDisplay(drawing_);
    drawing_.beginPost(i);
    const double body = ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
        parts_[size_t(i)], o.width - 30, limit, i, o.fontSize, false, states, drawing_);
    HeightEntry e{o, t0, limit, statesKey, 0, false, content};
    e.truncated = body >= limit - 5;
    e.height = std::min(cappedRowHeight(), t0 + 5 + body + 10 + (e.truncated ? 40 : 0));
    heights_[id] = e;
    return e.height;
}

double ZBPageController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const int p = int(parts_.size());
    if (path.row == 0) return titleRowHeight();
    if (path.row <= p) return postRowHeight(path.row - 1);
    if (path.row == p + 1) return paginationRow(shownPage_, pages()).height;
    if (path.row == bannerRow()) return bannerRowHeight();
    if (path.row == visitForumRow()) {
        if (forumName_.empty()) return 44;
        const double wrapped =
            gfx::measureText(forumName_, gfx::Font::boldSystem(17), drawOptions().width, 0, gfx::LineBreak::WordWrap,
                             cappedRowHeight())
                .height;
        return std::max(44.0, wrapped + 20);
    }
    return 44;
}

int ZBPageController::visitForumRow() const {
    const int p = int(parts_.size());
    return p > 0 && needShowVisitForum_ && !forumName_.empty() ? p + 2 + (showsBanners() ? 1 : 0) : -1;
}

int ZBPageController::bannerRow() const {
    const int p = int(parts_.size());
    return p > 0 && showsBanners() ? p + 2 : -1;
}

std::shared_ptr<ui::TableViewCell> ZBPageController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& path) {
    const int p = int(parts_.size());
    if (path.row == 0) return titleCell(table);
    if (path.row <= p) return postCell(table, path.row - 1);
    if (path.row == p + 1) return paginationCell(table);
    if (path.row == bannerRow()) return bannerCell(table);
    if (path.row == visitForumRow()) return visitForumCell(table);
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Empty");
}

std::shared_ptr<ui::TableViewCell> ZBPageController::visitForumCell(ui::TableView& table) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "VisitForum");
    cell->setBackgroundColor(shell::themeColors().GlobalCellBGColor);
    // A push-opened page leads nowhere from here.
    if (isNotification_) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    const double w = drawOptions().width;
    const double h = tableViewHeightForRowAtIndexPath(table, {0, visitForumRow()});
    auto back = std::make_shared<ui::Label>("", ui::Rect{0, 0, w, h});
    back->setBackgroundColor(shell::themeColors().GlobalThreadBGColor);
    cell->contentView().addSubview(back);
    auto name = metaLabel(forumName_, {0, 0, w - 45, h}, gfx::Font::system(17), drawing_.textColor);
    name->setTag(kVisitForumLabelTag);
    name->setTextAlignment(gfx::TextAlign::Right);
    name->setNumberOfLines(0);
    name->setHighlightedTextColor(gfx::Color::white());
    cell->contentView().addSubview(name);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
    return cell;
}

// ---- the banner ------------------------------------------------------------------------------

const core::Value* ZBPageController::shownBanner() const {
    if (banners_.empty()) return nullptr;
    const core::Value& b = banners_[size_t(adIndex_ % int64_t(banners_.size()))];
    return b.isDict() ? &b : nullptr;
}

namespace {
// A banner's size within the device's limits.
double bannerSide(const core::Value* b, const char* key, int limit) {
    return b ? std::clamp<double>(double((*b)[key].integerValue()), 0, limit) : 0;
}
}  // namespace

double ZBPageController::bannerRowHeight() const {
    return bannerSide(shownBanner(), "height", shell::displayGlobals().bannerMaxHeight) + 60;
}

void ZBPageController::turnBanner() {
    if (banners_.empty()) return;
    needUpdateAD_ = true;
    adIndex_ = (adIndex_ + 1) % int64_t(banners_.size());
    core::Settings::shared().set(ZBDirManager::threadADIndexKey(ShellState::currentForumURL()), adIndex_);
}

std::shared_ptr<ui::TableViewCell> ZBPageController::bannerCell(ui::TableView&) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Banner");
    cell->setBackgroundColor(shell::themeColors().GlobalCellBGColor);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const core::Value* b = shownBanner();
    if (!b) return cell;
    const shell::DisplayGlobals& g = shell::displayGlobals();
    const double w = drawOptions().width;
    const double maxWidth = g.bannerMaxWidth;
    const double bw = bannerSide(b, "width", g.bannerMaxWidth), bh = bannerSide(b, "height", g.bannerMaxHeight);
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    if (needUpdateAD_ || !adImageView_) {
        needUpdateAD_ = false;
        adImageView_.reset();
        const std::string picture = (*b)["img_url"].stringValue();
        if (!picture.empty()) {
            adImageView_ = AnimatedGif::create()->getAnimationImageFromURLWithWidthAndHeight(picture, int(bw), int(bh));
            auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
            spinner->setTag(kZBAnimatedGifSpinnerTag);
            spinner->setCenter({bw / 2, bh / 2});
            spinner->startAnimating();
            adImageView_->addSubview(spinner);
        }
    }
    auto by = metaLabel(NSStringZubrik::ZBdisplayInEnglish("Ads by ") + ShellState::currentForumName(),
                        {(w - maxWidth) / 2, 5, maxWidth, 15}, gfx::Font::system(12), drawing_.textColor);
    by->setTextAlignment(gfx::TextAlign::Center);
    by->setBackgroundColor(background);
    by->setHighlightedTextColor(gfx::Color::white());
    cell->contentView().addSubview(by);
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{(w - bw) / 2, 20, bw, bh});
    button->setTag(kBannerButtonTag);
    if (adImageView_) {
        adImageView_->setFrame({0, 0, bw, bh});
        adImageView_->setUserInteractionEnabled(false);
        button->addSubview(adImageView_);
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    button->addAction(ui::TouchUpInside, [weak] {
        if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->loadAD();
    });
    cell->contentView().addSubview(button);
    const std::string caption = (*b)["ads_text"].stringValue();
    const double captionHeight =
        gfx::measureText(caption, gfx::Font::boldSystem(13), maxWidth, 0, gfx::LineBreak::WordWrap, 40).height;
    auto text = metaLabel(caption, {(w - maxWidth) / 2, bh + 20, maxWidth, captionHeight}, gfx::Font::system(13),
                          drawing_.textColor);
    text->setTextAlignment(gfx::TextAlign::Center);
    text->setNumberOfLines(0);
    text->setBackgroundColor(background);
    text->setHighlightedTextColor(gfx::Color::white());
    cell->contentView().addSubview(text);
    return cell;
}

void ZBPageController::loadAD() {
    const core::Value* b = shownBanner();
    if (!b) return;
    std::string address = (*b)["ads_target_url"].stringValue();
    if (address.empty()) return;
    const std::string lower = core::text::lowercase(address);
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) address = "http://" + address;
    (void)ui::openExternalURL(address);
}

void ZBPageController::openVisitedForum() {
    if (isNotification_ || forumName_.empty()) return;
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    shell::ForumNodeArgs args;
    args.node = records::ForumNode(core::Value{{"forum_id", forumID_}, {"forum_name", forumName_}, {"can_subscribe", true}});
    args.hasHiddenTabbars = true;
    nav->pushViewController(shell::makeScreen("ZBTopicsController", args.toValue(), forumName_), true);
}

void ZBPageController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row == visitForumRow()) openVisitedForum();
}

std::string ZBPageController::titleText() const {
    const std::string prefix = shell::shortPrefix(topicPrefix_);
    return prefix.empty() ? topicTitle_ : prefix + "   " + topicTitle_;
}

double ZBPageController::titleRowHeight() const {
    if (topicTitle_.empty()) return 30;
    const PostDrawOptions o = drawOptions();
    // Measured with the topic's post count after it, which leaves the title
    // room for the prefix badge.
    const gfx::Font font = gfx::Font::boldSystem(o.fontSize + 2);
    const std::string measured = core::format("%@ (%@)", {core::Value(topicTitle_), core::Value(totalPosts())});
    const double room =
        gfx::measureText(measured, font, o.width, 0, gfx::LineBreak::WordWrap, cappedRowHeight()).height;
    // Never less than the label holds where its lines break.
    const double shown = gfx::measureText(titleText(), font, o.width - 20).height;
    return std::min(cappedRowHeight(), std::max(room, shown)) + 30;
}

std::shared_ptr<ui::TableViewCell> ZBPageController::titleCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCellWithIdentifier("TitleCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TitleCell");
    ui::View& content = cell->contentView();
    while (!content.subviews().empty()) content.subviews().back()->removeFromSuperview();
    cell->setBackgroundColor(shell::themeColors().GlobalCellBGColor);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const PostDrawOptions o = drawOptions();
    const double f = o.fontSize, w = o.width;
    const gfx::Font font = gfx::Font::boldSystem(f + 2);
    const std::string text = titleText();
    const std::string prefix = shell::shortPrefix(topicPrefix_);
    const double h = gfx::measureText(text, font, w - 20).height;
    auto label = std::make_shared<ui::Label>(text, ui::Rect{10, 14, w - 20, h});
    label->setTag(kTitleLabelTag);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreak::WordWrap);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setBackgroundColor(shell::themeColors().GlobalThreadBGColor);
    label->setTextColor(shell::themeColors().GlobalTitleColor);
    label->setHighlightedTextColor(gfx::Color::white());
    // A prefixed title on one line is as wide as its text, in the middle.
    const bool oneLine = !prefix.empty() && h <= f + 7;
    if (oneLine) {
        const double tw = std::min(w - 20, gfx::lineWidth(text, font));
        label->setFrame({(w - tw) / 2, 14, tw, h});
    }
    const int64_t prefixSetting = core::Settings::shared().integerForKey("newPrefixString", 1);
    if (!prefix.empty() && (prefixSetting == 1 || prefixSetting == 3)) {
        // A grey rounded badge behind the prefix: where the label's first
        // line starts (its text is centred).
        const double pw = std::min((w - 20) / 3, gfx::measureText(prefix, gfx::Font::system(f + 2), (w - 20) / 3, 1).width);
        double x;
        if (oneLine) {
            x = label->frame().origin.x - 2;
        } else {
            const double firstLine = gfx::measureText(text, font, w - 20, 1).width;
            x = 10 + std::max(0.0, (w - 20 - firstLine) / 2) - 1;
        }
        auto badge = std::make_shared<ui::View>(ui::Rect{x, 14, pw + 10, f + 6});
        badge->setTag(kPrefixBadgeTag);
        badge->setBackgroundColor(gfx::Color(2.0 / 3, 2.0 / 3, 2.0 / 3));
        badge->setCornerRadius(5);
        badge->setUserInteractionEnabled(false);
        auto name = metaLabel(prefix, {0, 0, pw + 10, f + 6}, gfx::Font::system(12), gfx::Color::white());
        name->setTextAlignment(gfx::TextAlign::Center);
        badge->addSubview(name);
        content.addSubview(label);
        content.addSubview(badge);
    } else {
        content.addSubview(label);
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBPageController::paginationCell(ui::TableView&) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Pagination");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(shell::themeColors().GlobalCellBGColor);
    const PaginationRow row = paginationRow(shownPage_, pages());
    const double w = drawOptions().width;
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    auto back = std::make_shared<ui::Label>("", ui::Rect{0, 0, w, row.height});
    back->setBackgroundColor(background);
    cell->contentView().addSubview(back);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto add = [&](const char* title, int tag, double x, bool next) {
        auto b = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect{x, 10, 145, 40});
        b->titleLabel()->setFont(gfx::Font::boldSystem(18));
        b->setTitle(NSStringZubrik::ZBdisplayInEnglish(title));
        b->setTag(tag);
        b->addAction(ui::TouchUpInside, [weak, next] {
            auto s = std::static_pointer_cast<ZBPageController>(weak.lock());
            if (!s) return;
            if (next) s->loadNextPage();
            else s->loadPrePage();
        });
        cell->contentView().addSubview(b);
    };
    if (row.previous) add("Previous Page", kPreviousButtonTag, 10, false);
    if (row.next) add("Next Page", kNextButtonTag, w - 155, true);
    const std::string text = core::format(NSStringZubrik::ZBdisplayInEnglish("Page %@ of %@."),
                                          {core::Value(grouped(row.page)), core::Value(grouped(row.pages))});
    auto line = metaLabel(text, {0, row.height > 50 ? 50.0 : 0.0, w, 50}, gfx::Font::system(14), drawing_.textColor);
    line->setTag(kPageLineTag);
    line->setBackgroundColor(background);
    line->setTextAlignment(gfx::TextAlign::Center);
    line->setNumberOfLines(0);
    cell->contentView().addSubview(line);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBPageController::postCell(ui::TableView& table, int i) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    ui::View& content = cell->contentView();
    while (!content.subviews().empty()) content.subviews().back()->removeFromSuperview();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);

    const core::Value& post = posts_[size_t(i)];
    const PostDrawOptions o = drawOptions();
    const double f = o.fontSize;
    const double w = o.width;
    const PostHeader header = postHeader();
    const double x0 = header.x0, y0 = header.y0, t0 = header.top;
    const double timeWidth = 130 * (f - 2) / 12;
    const bool deleted = post["is_deleted"].boolValue() || (post.has("is_approved") && !post["is_approved"].boolValue());
    const gfx::Color text = drawing_.textColor;
    const gfx::Color grey(2.0 / 3, 2.0 / 3, 2.0 / 3);

    std::string author = decoded(post["post_author_display_name"]);
    if (author.empty()) author = decoded(post["post_author_name"]);
    auto authorLabel = metaLabel(author, {x0 + 5, y0, w - x0 - timeWidth, f + 5},
                                 deleted ? gfx::Font::italicSystem(f + 2) : gfx::Font::boldSystem(f + 2),
                                 deleted ? grey : text);
    authorLabel->setTag(4);
    content.addSubview(authorLabel);
    // The name shown is kept for the forum: the composers find the member
    // behind a shown name.
    const std::string loginName = decoded(post["post_author_name"]);
    if (!author.empty() && !loginName.empty())
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringUserKeyForumURL(core::Value(author), loginName,
                                                                                   ShellState::currentForumURL());

    const int64_t number = (shownPage_ - 1) * perPageSetting() + i + 1;
    const gfx::Font small = deleted ? gfx::Font::italicSystem(f - 2) : gfx::Font::system(f - 2);
    auto numberLabel = metaLabel("#" + grouped(number), {w - 70, y0 - f + 3, 60, f + 1}, small,
                                 deleted ? grey : metaColor());
    numberLabel->setTag(6);
    numberLabel->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(numberLabel);

    std::string time = decoded(post["time_string"]);
    if (time.empty() && post["post_time"].isDate()) {
        if (auto locale = core::date::Locale::current())
            time = shell::stringFromISODate(post["post_time"].dateValue(), *locale, core::date::now());
    }
    auto timeLabel = metaLabel(time, {w - timeWidth - 10, y0 + 4, timeWidth, f}, small, deleted ? grey : metaColor());
    timeLabel->setTag(5);
    timeLabel->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(timeLabel);

    int64_t likes = post["like_count"].integerValue();
    if (likes == 0) likes = int64_t(post["likes_info"].size());
    int64_t thanks = post["thank_count"].integerValue();
    if (thanks == 0) thanks = int64_t(post["thanks_info"].size());
    // A count whose members are listed opens their sheet when tapped (not on a
    // push-opened or read-only page).
    const bool countsTappable = !isNotification_ && !notificationMode_;
    double badgeRight = w - 11;
    if (likes >= 1) {
        numberLabel->setHidden(true);
        badgeRight = addCountBadge(content, i, false, likes, badgeRight,
                                   countsTappable && !post["likes_info"].empty(), y0) -
                     5;
    }
    if (thanks >= 1) addCountBadge(content, i, true, thanks, badgeRight, countsTappable && !post["thanks_info"].empty(), y0);

    if (header.avatars) addAvatar(content, i);

    const double rowHeight = postRowHeight(i);
    // The panel the body lies on: the theme's post background, a thin grey
    // border, on the thread's background (pale yellow while its menu is open).
    content.setBackgroundColor(i == selectedIndex_ ? gfx::Color(1, 1, 0.8) : shell::themeColors().GlobalThreadBGColor);
    auto panel = std::make_shared<ui::View>(ui::Rect{5, t0 + 5, w - 10, std::max(0.0, rowHeight - t0 - 10)});
    panel->setBackgroundColor(shell::themeColors().GlobalThreadFrameColor);
    panel->setBorderWidth(1);
    panel->setBorderColor(gfx::Color(0.62, 0.64, 0.67));
    panel->setUserInteractionEnabled(false);
    panel->setTag(kPostFrameTag);
    content.addSubview(panel);
    shell::applyPostDisplay(drawing_);
    drawing_.beginPost(i);
    drawnWith_ = o;
    const double bottom = ZBContentDrawer::sharedInstance()
        .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
            content, contentHost(), 15, w - 30, t0 + 5, maxDrawnHeight(), i, parts_[size_t(i)], f,
            {.ImageLoader = imageLoader_.get(),
             .isDeleted = deleted,
             .SpoilFlag = spoilerStates(postID(i)),
             .postInfo = core::Value{{"topic_id", topicID_}, {"post_id", postID(i)}},
             .state = &drawing_});
    fetchPicturesAhead(i);
    if (bottom >= maxDrawnHeight() - 5) {
        // The drawing stopped at the cut: "More" and the button that opens
        // the whole post.
        auto label = metaLabel(NSStringZubrik::ZBdisplayInEnglish("More"), {w - 95, maxDrawnHeight(), 60, 40},
                               gfx::Font::system(f), text);
        label->setTag(kMoreLabelTag);
        label->setTextAlignment(gfx::TextAlign::Right);
        content.addSubview(label);
        auto more = std::make_shared<ui::Button>(ui::ButtonType::DetailDisclosure);
        more->sizeToFit();
        more->setCenter({w - 20, cappedRowHeight() - 22});
        more->setTitle(std::to_string(i), ui::StateDisabled);
        more->setTag(kMoreButtonTag);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        more->addAction(ui::TouchUpInside, [weak, i] {
            if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->openFullPost(i);
        });
        content.addSubview(more);
    }
    return cell;
}

double ZBPageController::addCountBadge(ui::View& content, int i, bool thanks, int64_t count, double right,
                                       bool tappable, double y0) {
    const double f = drawOptions().fontSize;
    const gfx::Font font = gfx::Font::system(f - 2);
    const std::string number = grouped(count);
    const char* picture = thanks ? "thanks" : "like";
    const double width = gfx::lineWidth(number, font) + 29;
    // What a screen reader says of the badge: the count and what it counts.
    const std::string spoken = core::format(thanks ? "%@ thanks" : "%@ likes", {core::Value(number)});
    if (tappable) {
        // The post's key goes with the tap.
        auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{right - width, y0 - f - 6, width, 25});
        b->setTag(kCountBadgeTag);
        b->setAccessibilityLabel(spoken);
        b->setBackgroundImage(UIImageZubrik::getImageWithFileNameAndExtention("like_bg", "png"));
        b->setImage(UIImageZubrik::getImageWithFileNameAndExtention(picture, "png"));
        b->setImageEdgeInsets({2, 0, 0, 0});
        b->setTitle(number);
        b->setTitleColor(drawing_.textColor);
        b->titleLabel()->setFont(font);
        // Moved 5 points right, never narrowed: the count shows whole.
        b->setTitleEdgeInsets({0, 5, 0, -5});
        const std::string key = postID(i);
        b->setTitle(key, ui::StateDisabled);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        b->addAction(ui::TouchUpInside, [weak, key, thanks] {
            auto s = std::static_pointer_cast<ZBPageController>(weak.lock());
            if (!s) return;
            if (thanks) s->showThanksInfo(key);
            else s->showLikesInfo(key);
        });
        content.addSubview(b);
        return right - width;
    }
    // A count and its picture, on the post number's line.
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{right - 16, y0 - f + 3 + (f + 1 - 16) / 2, 16, 16});
    icon->setImage(UIImageZubrik::getImageWithFileNameAndExtention(picture, "png"));
    icon->setUserInteractionEnabled(false);
    content.addSubview(icon);
    auto label = metaLabel(number, {right - width, y0 - f + 3, width - 18, f + 1}, font, metaColor());
    label->setTag(kCountBadgeTag);
    label->setAccessibilityLabel(spoken);
    label->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(label);
    return right - width;
}

ZBPageController::PostHeader ZBPageController::postHeader() {
    if (shell::displayGlobals().hideAvatars) return PostHeader{false, 10, 20, 40};
    return PostHeader{};
}

void ZBPageController::addAvatar(ui::View& content, int i) {
    const core::Value& post = posts_[size_t(i)];
    // Its title for the disabled state names the post it stands for.
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{5, 5, 50, 50});
    button->setTag(kAvatarButtonTag);
    button->setTitle(std::to_string(i), ui::StateDisabled);
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect{3, 3, 44, 44});
    avatar->setImage(ZBLoaderPictures::placeholder("avatar50x50", 44));
    avatar->setContentMode(gfx::ContentMode::AspectFill);
    avatar->setClipsToBounds(true);
    avatar->setUserInteractionEnabled(false);
    button->addSubview(avatar);
    auto frame = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 50, 50});
    frame->setImage(UIImageZubrik::getImageWithFileNameAndExtention("frame50x50", "png"));
    frame->setUserInteractionEnabled(false);
    button->addSubview(frame);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    button->addAction(ui::TouchUpInside, [weak, i] {
        if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->showUserInfo(i);
    });
    content.addSubview(button);
    const std::string icon = post["icon_url"].stringValue();
    const std::string authorName = decoded(post["post_author_name"]);
    const bool gif = icon.size() >= 4 && icon.compare(icon.size() - 4, 4, ".gif") == 0;
    if (gif && shell::displayGlobals().animatedAvatars) {
        if (!gifIconLoader_) gifIconLoader_ = GifIconLoader::initWithURLString(ShellState::currentForumURL());
        gifIconLoader_->getIconGifFromURLIconViewIconGifURL(authorName, avatar, icon);
    } else if (iconLoader_) {
        iconLoader_->getIconFromURLIconViewIconURL(authorName, avatar, icon);
    }
    if (post["is_online"].boolValue()) {
        auto badge = std::make_shared<KXLabel>();
        badge->setTag(kOnlineBadgeTag);
        badge->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("onlineBadge"));
        badge->setText(" ");
        badge->setBackgroundColor(gfx::Color::clear());
        badge->setUserInteractionEnabled(false);
        badge->sizeToFit();
        const ui::Rect b = button->frame();
        badge->setFrame({b.maxX() - 15, b.maxY() - 15, badge->bounds().size.width, badge->bounds().size.height});
        content.addSubview(badge);
    }
}

void ZBPageController::showUserInfo(int i) {
    if (isNotification_ || notificationMode_) return;
    if (i < 0 || size_t(i) >= posts_.size()) return;
    openUserProfile(posts_[size_t(i)]);
}

// ---- pictures ahead ---------------------------------------------------------------------------

void ZBPageController::dropPicturesAhead() {
    aheadToken_.cancel();
    aheadToken_ = core::CancelToken();
    askedAhead_.clear();
}

void ZBPageController::fetchPicturesAhead(int shownPost) {
    if (!imageLoader_) return;
    // The shown post's own pictures were asked for by its drawing.
    const core::Value& shownParts = parts_[size_t(shownPost)];
    for (std::string& address :
         ZBContentDrawer::thumbnailAddresses(shownParts, spoilerStates(postID(shownPost)), drawing_.hideQuoteImages))
        askedAhead_.insert(std::move(address));
    const int last = std::min<int>(int(parts_.size()) - 1, shownPost + kPostsAhead);
    std::vector<std::string> wanted;
    for (int i = shownPost + 1; i <= last; ++i)
        for (std::string& address :
             ZBContentDrawer::thumbnailAddresses(parts_[size_t(i)], spoilerStates(postID(i)), drawing_.hideQuoteImages))
            if (!askedAhead_.count(address) && std::find(wanted.begin(), wanted.end(), address) == wanted.end())
                wanted.push_back(std::move(address));
    if (wanted.size() > kPicturesAhead) wanted.resize(kPicturesAhead);
    const core::CancelToken token = aheadToken_;
    std::weak_ptr<const void> owner = weak_from_this();
    for (const std::string& address : wanted) {
        askedAhead_.insert(address);
        imageLoader_->prefetchImageFromURL(address, token, owner, [this, token, address](bool stored) {
            // A failure may be asked for again while the page shows the same posts.
            if (!stored && !token.isCancelled()) askedAhead_.erase(address);
        });
    }
}

// ---- content taps ---------------------------------------------------------------------------

void ZBPageController::flipSpoiler(int postIndex, int index) {
    if (postIndex < 0 || size_t(postIndex) >= posts_.size() || index < 0) return;
    core::Value states = spoilerStates(postID(postIndex));
    const std::string key = std::to_string(index);
    states.set(key, states[key].boolValue() ? "0" : "1");
    spoilers_[postID(postIndex)] = std::move(states);
    if (table_) table_->reloadData();
}

void ZBPageController::spoilerShowTime(const ZBContentAction& action) { flipSpoiler(action.row, action.index); }

// The drawer's taps are answered by the page's tap functions over its rows and facts.
std::vector<PageRow> ZBPageController::tapRows() const {
    std::vector<PageRow> rows;
    rows.reserve(posts_.size());
    for (size_t i = 0; i < posts_.size(); ++i) rows.push_back(PageRow{parts_[i], posts_[i]});
    return rows;
}

PageFacts ZBPageController::tapFacts() const {
    PageFacts facts;
    facts.topicTitle = topicTitle_;
    facts.topicID = topicID_;
    facts.forumID = forumID_;
    facts.directoryForumID = ShellState::currentForumID();
    facts.page = int(curPageNum_);
    facts.perPage = int(perPageSetting());
    return facts;
}

void ZBPageController::withTapInput(const std::function<void(const PageTapInput&)>& use) {
    const std::vector<PageRow> rows = tapRows();
    const PageFacts facts = tapFacts();
    // The gallery asks for a post's spoiler states by its numeric key; the page
    // keeps them under the id as the forum sent it.
    SpoilerStatesByPost spoilers = [this, &rows](const std::string& key) -> core::Value {
        for (size_t i = 0; i < rows.size(); ++i)
            if (postKey(rows[i].post) == key) {
                auto it = spoilers_.find(postID(int(i)));
                return it == spoilers_.end() ? core::Value() : it->second;
            }
        return core::Value();
    };
    // The gallery numbers the pictures as the rows drew them.
    use(PageTapInput{rows, facts, spoilers, drawing_.hideQuoteImages, notificationMode_ || isNotification_});
}

void ZBPageController::fullScreenShowTime(const ZBContentAction& action) {
    // The gallery cancels its loader when it goes: it gets one of its own,
    // so the page's rows and pictures ahead keep theirs.
    withTapInput([&](const PageTapInput& in) {
        threadpage::fullScreenShowTime(*this, action, in, ZBImageLoader::create());
    });
}

void ZBPageController::deselectCell() {
    if (table_ && table_->indexPathForSelectedRow())
        table_->deselectRowAtIndexPath(*table_->indexPathForSelectedRow(), true);
    if (selectedIndex_ == kNoSelection) return;
    paintSelectedPost(false);
    selectedIndex_ = kNoSelection;
    // The page stays first responder: a shake still answers.
    ui::MenuController::shared().setMenuVisible(false);
}

void ZBPageController::gotoURL(const ZBContentAction& action) {
    deselectCell();
    LinkActionContext context;
    context.readOnly = notificationMode_ || isNotification_;
    context.loggedIn = [] { return ZBDataManager::sharedInstance()->checkLoginStatus(); };
    threadpage::gotoURL(*this, action, context);
}

LinkAction ZBPageController::openTextLink(const std::string& address, bool longPress) {
    markOpeningLink();
    if (longPress) longPressDetected_ = true;
    LinkActionContext context;
    context.readOnly = notificationMode_ || isNotification_;
    context.longPress = longPressDetected_;
    context.loggedIn = [] { return ZBDataManager::sharedInstance()->checkLoginStatus(); };
    const LinkAction done = openLinkInThread(*this, address, context);
    // Handed to the opener: the long-press mark is used up.
    if (done == LinkAction::Opener) longPressDetected_ = false;
    return done;
}

void ZBPageController::markOpeningLink() {
    openingLink_ = true;
    // The row selection of the same touch comes before this.
    core::MainQueue::shared().post(
        [weak = weak_from_this()] {
            if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->openingLink_ = false;
        },
        weak_from_this());
}

void ZBPageController::gotoEmbedURL(const ZBContentAction& action) {
    deselectCell();
    threadpage::gotoEmbedURL(*this, action);
}

void ZBPageController::gotoYoutube(const ZBContentAction& action) {
    deselectCell();
    threadpage::gotoYoutube(*this, action);
}

void ZBPageController::openFullPost(int postIndex) {
    if (postIndex < 0 || size_t(postIndex) >= posts_.size()) return;
    withTapInput([&](const PageTapInput& in) { threadpage::pushToContentView(*this, postIndex, in); });
}

// ---- registration ---------------------------------------------------------------------------

void registerScreens() {
    shell::registerScreen("ZBPageController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return ZBPageController::create(args);
    });
}

}  // namespace threadpage
