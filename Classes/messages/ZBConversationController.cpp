/*
 * Shows one private conversation a page at a time and lets the reader reply, quote, invite,
 * refresh and leave. A page comes from the copy kept on disk or from a get_conversation call, both
 * read on a worker, and both end in showMessages, which swaps messages and parts together.
 * curPageNum_ is the page asked for and shownPage_ the one on screen; they differ while a page is
 * under way. loading_ lets one read or load run at a time, and isLoaded_ says whether appearing
 * must still ask the server. Workers get copies, and their answers are applied on the main thread.
 */
#include "messages/ZBConversationController.h"

#include <algorithm>

#include "content/ZBContentParser.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "lists/ListRotation.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "messages/ConversationRules.h"
#include "messages/MessageParts.h"
#include "messages/MessageStyles.h"
#include "messages/ZBConversationListController.h"
#include "services/ForumRef.h"
#include "services/ForumWebAddress.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/ListMetrics.h"
#include "shell/PushNotifications.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/ThemeColors.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "shell/PostStyle.h"
#include "thread/LinkRouter.h"
#include "thread/ThreadGallery.h"
#include "thread/ZBPageContentTaps.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/style/KXWebController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace messages {

namespace {

constexpr const char* kCellIdentifier = "ConversationMessage";

std::string pageText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

bool onTablet() { return shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet; }

ui::DeviceKind deviceKind() { return onTablet() ? ui::DeviceKind::Tablet : ui::DeviceKind::Phone; }

// The messages' bodies as content parts (worker thread: the parser is
// read-only after creation).
core::Value partsOfMessages(const core::Value& messages, bool forumDisablesBBCode, const std::string& forumURL) {
    const ZBContentParser& parser = ZBContentParser::sharedInstance();
    core::Settings& settings = core::Settings::shared();
    // Both settings are read once per page, so all messages of one answer are parsed alike. The
    // parts are saved with the page, so a later change of a setting does not by itself alter parts
    // already made.
    const bool bbcode = settings.boolForKey("enableBBcode", true);
    const bool smilies = settings.boolForKey("enableSmiles", true);
    shell::DeviceInfo device;
    const std::string product = settings.stringForKey(shell::kProductWebAddressKey);
    core::Value out = core::Value::array();
    for (const core::Value& message : messages.items()) {
        std::string body =
            shell::removeSignature(records::ConversationMessage(message).content(), device, product);
        // An empty body still adds an empty entry. Rows use one index for messages and parts, and
        // usableKept turns down a page whose two arrays differ in length.
        if (body.empty()) {
            out.push(core::Value::array());
            continue;
        }
        out.push(parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
            normalisedBody(std::move(body)), bbcode, smilies, forumDisablesBBCode, false, forumURL));
    }
    return out;
}

// Runs fn on the screen that weak points to. Handlers kept by the screen's own buttons, sheet and
// alert go through here with a weak pointer: a strong one would make the screen own itself in a
// circle and it would not be freed.
template <class Fn>
void onScreen(const std::weak_ptr<ui::ViewController>& weak, Fn fn) {
    shell::onMainWhileAlive<ZBConversationController>(weak, std::function<void(ZBConversationController&)>(fn));
}

}  // namespace

// The reply bar's field takes no text: a tap opens the composer.
class ZBConversationController::ReplyFieldDelegate : public ui::TextFieldDelegate {
public:
    explicit ReplyFieldDelegate(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
    bool textFieldShouldBeginEditing(ui::TextField&) override {
        onScreen(screen_, [](ZBConversationController& s) { s.replyConversation(); });
        // Refusing the edit leaves the field without a cursor or keyboard, so it acts as a wide
        // button.
        return false;
    }

private:
    std::weak_ptr<ui::ViewController> screen_;
};

ConversationArgs ConversationArgs::fromValue(const core::Value& v) {
    ConversationArgs a;
    a.conversationID = recordID(v["conversationID"]);
    a.conversationTitle = decodedText(v["conversationTitle"]);
    // A position no conversation can have opens its first page.
    a.position = storednumbers::place(v["position"], 0);
    a.isNotification = v["isNotification"].boolValue();
    return a;
}

// ---- making -----------------------------------------------------------------------------

std::shared_ptr<ZBConversationController> ZBConversationController::create(const ConversationArgs& args) {
    return std::make_shared<ZBConversationController>(args);
}

ZBConversationController::ZBConversationController(const ConversationArgs& a)
    : MessageReaderScreen("ZBConversationController", a.conversationTitle.empty() ? "Conversation" : a.conversationTitle),
      conversationID_(a.conversationID), conversationTitle_(a.conversationTitle), isNotification_(a.isNotification) {
    // A given position is turned into the page that holds it, and a notification takes this way
    // even with position 0. openedAtPosition_ then stops viewWillAppear from putting the page last
    // picked in its place.
    if (a.position > 0 || a.isNotification) {
        curPageNum_ = pageForPosition(a.position, conversationsPerPage());
        openedAtPosition_ = true;
    }
    // Equal from the start, so that a first load that fails falls back to the same page in
    // applyLoad.
    shownPage_ = curPageNum_;
    landscape_ = !ShellState::isPortrait();
    // messageRowHeight gives a row that reaches this limit 5000 or 2000 points, 40 more than the
    // limit here, so the two pairs of numbers belong together.
    drawing_.maxDrawnHeight = onTablet() ? 4960 : 1960;
    navigatorDelegate_ = std::make_shared<threadpage::TextLinkDelegate>(
        [this](const std::string& address, bool) { (void)openTextLink(address); },
        [this](const std::string& address) {
            threadpage::openMailAddress(address, isViewLoaded() ? view() : nullptr);
        });
}

ZBConversationController::~ZBConversationController() {
    // The table and the icon loader are made in loadView, so a screen that was never shown has
    // neither. The table may be held elsewhere a little longer and must not call back into a
    // screen that is gone.
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
    if (iconLoader_) iconLoader_->ThreadCancel();
}

// Follows totalMessageNum_, so the strip, the paging row and the bounds in showPage all move when
// takeInfo or a sent reply changes the total.
int64_t ZBConversationController::pages() const { return conversationPages(totalMessageNum_, conversationsPerPage()); }

std::weak_ptr<ZBContentHost> ZBConversationController::contentHost() {
    return std::static_pointer_cast<ZBConversationController>(shared_from_this());
}

// ---- views ------------------------------------------------------------------------------

void ZBConversationController::loadView() {
    NamedScreen::loadView();
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    view()->setBackgroundColor(background);
    // shared_from_this needs a shared_ptr that already owns the object, which is not yet so in the
    // constructor. That is why the data source and the delegates are set here and create() uses
    // make_shared.
    auto self = std::static_pointer_cast<ZBConversationController>(shared_from_this());
    table_ = std::make_shared<shell::ZBTableView>(ui::Rect{});
    table_->setTag(kTableTag);
    table_->setBackgroundColor(background);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setDataSource(self);
    table_->setDelegate(self);
    table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 1}));
    view()->addSubview(table_);
    // The strip is made here but not placed: rebuildStrip sets it as the table's header when there
    // are enough messages and takes it out otherwise.
    strip_ = std::make_shared<KXTabStrip>(ui::Rect{0, 0, 320, threadpage::kStripHeight});
    strip_->setTag(threadpage::kStripTag);
    strip_->setDelegate(self);

    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The bar is not added to the view yet. showReplyBar does that once a page is loaded and the
    // conversation is open.
    replyBar_ = std::make_shared<ui::Toolbar>(ui::Rect{});
    replyBar_->setTag(kReplyBarTag);
    replyBar_->setTintColor(chrome.navBar);
    replyField_ = std::make_shared<ui::TextField>(ui::Rect{0, 0, 240, 30});
    replyField_->setTag(kReplyFieldTag);
    replyField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    replyField_->setPlaceholder(pageText("Write something..."));
    // Held in a member so that the delegate lives as long as the screen, whatever hold the field
    // itself has on it.
    replyFieldDelegate_ = std::make_shared<ReplyFieldDelegate>(weak);
    replyField_->setDelegate(replyFieldDelegate_);
    replyBar_->setItems({ui::BarButtonItem::withCustomView(replyField_),
                         ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                         ui::BarButtonItem::withTitle(pageText("Reply"), ui::BarButtonItemStyle::Done,
                                                      [weak](ui::BarButtonItem&) {
                                                          onScreen(weak, [](ZBConversationController& s) {
                                                              s.replyConversation();
                                                          });
                                                      })});
    iconLoader_ = ZBIconLoader::initWithURLString(forum().url);
    imageLoader_ = ZBImageLoader::create(forum());
    // The views above were made with empty or nominal frames, and this gives them their real ones.
    // It comes last because layoutFrames uses the table, the bar, the field and the strip.
    layoutFrames();
}

void ZBConversationController::layoutFrames() {
    // The table stands for all four views: loadView makes the bar, the field and the strip before
    // it first calls here, so they need no check of their own.
    if (!table_) return;
    // The third argument is the very condition under which showReplyBar shows the bar. If the two
    // drifted apart, the table would leave a gap or run under the bar.
    const gfx::Rect t = threadpage::tableFrame(deviceKind(), landscape_, !isClosed_ && isLoaded_, 0);
    table_->setFrame(t);
    replyBar_->setFrame(threadpage::replyBarFrame(t));
    // The field leaves the bar's Reply button room for its whole title, as
    // the thread page's bar does: the width less 100.
    replyField_->setFrame({0, 0, std::max(0.0, t.size.width - 100), 30});
    strip_->setFrame({0, 0, t.size.width, threadpage::kStripHeight});
}

void ZBConversationController::showReplyBar() {
    if (!replyBar_) return;
    if (isClosed_ || !isLoaded_) {
        replyBar_->removeFromSuperview();
    } else if (replyBar_->superview() != view()) {
        view()->addSubview(replyBar_);
    }
    // Laid out whether the bar came or went, because the table's frame depends on it.
    layoutFrames();
}

void ZBConversationController::setTitleView() {
    // The size is that of the upright screen, so in landscape its height serves as the width. A
    // screen of 320 by 480 would give the title 150 points upright and 310 turned, 170 being held
    // back.
    const gfx::Size screen = ui::deviceScreenSize(deviceKind());
    UIViewControllerZubrik::SetTitleViewWidth(*this, conversationTitle_,
                                              (landscape_ ? screen.height : screen.width) - 170);
}

void ZBConversationController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    // Orientations 3 and 4 are the landscape ones, and anything else counts as portrait. The
    // shared state is set before the early return below, so it is right even when this screen has
    // nothing to lay out.
    ShellState::setPortrait(orientation != 3 && orientation != 4);
    // A turn from 3 to 4 keeps the shape, so frames, strip and rows stay as they are.
    if (landscape_ == !ShellState::isPortrait()) return;
    landscape_ = !ShellState::isPortrait();
    // The menu points at the place the chosen row had before the turn, so the choice is dropped
    // before anything moves.
    deselectCell();
    layoutFrames();
    setTitleView();
    rebuildStrip();
    // A loading label shown is placed again for the new size, with its text.
    lists::rotation::replaceActivityLabel(*this);
    // Kept heights carry the width they were measured for, so after the turn the rows are measured
    // again instead of taking the old heights.
    if (table_) table_->reloadData();
}

double ZBConversationController::drawWidth() const {
    // Before its first layout the table is 0 wide. The screen's width stands in, so that a row is
    // not measured with a negative width for its text.
    double w = table_ ? table_->bounds().size.width : 0;
    return w > 0 ? w : ShellState::screenWidth();
}

double ZBConversationController::fontSize() const {
    const double f = shell::displayGlobals().postFontSize;
    // A size below 8, an unset 0 included, is replaced by 14; 8 itself is kept.
    return f >= 8 ? f : 14;
}

void ZBConversationController::showLabel(const std::string& text) {
    // A label already up keeps its text and the call does nothing, so the steps of one load may
    // each ask for it without stacking labels.
    if (view()->viewWithTag(shell::kActivityLabelViewTag)) return;
    std::string shown = text;
    // An empty text asks for the standard one: the conversation's title the first time, the page
    // number after that. The flag falls only when the title is really shown.
    if (shown.empty() && isFirstLoad_) {
        isFirstLoad_ = false;
        shown = core::format(pageText("Loading\n%@..."), {core::Value(conversationTitle_)});
    } else if (shown.empty()) {
        shown = core::format(pageText("Loading\nPage %@..."), {core::Value(groupedCount(curPageNum_))});
    }
    shell::showActivityLabelOn(*this, shown);
}

void ZBConversationController::setRightButton(bool busy) {
    // The busy item takes the Action button's place, so the sheet cannot be asked for from there
    // until applyLoad or loadUnlessLoaded puts the button back.
    if (busy) {
        navigationItem().setRightBarButtonItem(shell::reoladingData());
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
            onScreen(weak, [](ZBConversationController& s) { s.presentSheet(); });
        }));
}

// ---- appearing --------------------------------------------------------------------------

void ZBConversationController::takeInfo(const core::Value& info) {
    // Anything but a dictionary leaves the earlier record, rights and total untouched, so callers
    // may pass what a cache read or an answer gave them without checking.
    if (!info.isDict()) return;
    // The whole record is kept besides the single flags: names and icons are looked up in it by
    // author, and viewWillDisappear saves it.
    info_ = info;
    const records::ConversationRecord details(info);
    canInvite_ = details.canInvite();
    canEdit_ = details.canEdit();
    canClose_ = details.canClose();
    isClosed_ = details.isClosed();
    totalMessageNum_ = details.totalMessages();
}

void ZBConversationController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    // Set at each appearance and not once, because the navigator is shared and another screen may
    // have set its own delegate in the meantime.
    KXNavigator::navigator().setDelegate(navigatorDelegate_);
    KXNavigator::navigator().URLMap().fromToViewController("*", KXWebController::targetClass());
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    setTitleView();
    // The device may have turned while another screen covered this one. landscape_ still holds the
    // old shape then, so the turn is made up for here, with 1 for portrait and 3 for landscape.
    if (landscape_ == ShellState::isPortrait()) willAnimateRotationToInterfaceOrientation(ShellState::isPortrait() ? 1 : 3, 0);
    core::Settings& settings = core::Settings::shared();
    // The flag is read but left set. applyLoad clears it when a load comes back, with an answer or
    // an error, and until then replyPending_ repeats it for loadUnlessLoaded.
    const bool replySent = settings.boolForKey(kReplyConversationResultKey);
    if (convIDForCache_.empty()) convIDForCache_ = conversationCacheID(conversationID_);
    const bool first = firstAppearance_;
    std::optional<int64_t> remembered;
    if (firstAppearance_) {
        firstAppearance_ = false;
        // The page last picked opens again, and is loaded: the strip never
        // names a page whose messages are not the ones shown.
        const std::string key = lastVisitedConvPageKey(forum().url, conversationID_);
        // The page last picked counts only when no position was given and no reply has just been
        // sent, since each of those leads to a page of its own.
        if (!openedAtPosition_ && !replySent && settings.exists(key))
            remembered = settings.integerInRange(key, 1, storednumbers::kMaxCount, 0);
    }
    replyPending_ = replySent;
    if (!isLoaded_ && !loading_) {
        // The conversation's record comes with the page, read on the worker;
        // on the first showing it names how many pages a remembered one may be.
        KeptRead read;
        if (first) {
            // Everything the worker needs is captured by value, so it reads no member while the
            // main thread may be changing them.
            read = [page = curPageNum_, remembered, perPage = conversationsPerPage()](const ForumRef& forum,
                                                                                      const std::string& cacheID) {
                return threadpage::readKeptPageChosenByTopic(forum, cacheID, [&](const core::Value& info) {
                    // A missing record or total gives 0, and then any remembered page from 1 up
                    // passes. With a total that makes 3 pages, a remembered 3 opens again while a
                    // 4 falls back to the page the screen began with.
                    const int64_t total = info.isDict() ? records::ConversationRecord(info).totalMessages() : 0;
                    if (remembered && *remembered >= 1 &&
                        (total == 0 || *remembered <= conversationPages(total, perPage)))
                        return *remembered;
                    return page;
                });
            };
        } else {
            // On later showings the page is settled, so there is nothing to choose.
            read = [page = curPageNum_](const ForumRef& forum, const std::string& cacheID) {
                return threadpage::readKeptPage(forum, cacheID, page, true);
            };
        }
        readKept(std::move(read), [replySent, first](ZBConversationController& s, KeptPage kept) {
            s.appearWith(std::move(kept), replySent, first);
        });
    } else if (replySent) {
        // The page needs no fresh read from the cache here. Clearing the flag is enough, because
        // viewDidAppear then calls loadUnlessLoaded, which loads unless a load is already running.
        isLoaded_ = false;
    }
    rebuildStrip();
}

void ZBConversationController::appearWith(KeptPage kept, bool replySent, bool first) {
    // Only the first read chooses its page on the worker, so only then does the answer decide
    // which page this is.
    if (first) curPageNum_ = kept.page;
    const bool usable = usableKept(kept);
    // On the first showing the record is taken even without a usable page: its total decides about
    // the strip, and its closed flag about the reply bar.
    if (first || usable) takeInfo(kept.topicInfo);
    if (usable) {
        if (replySent) {
            // The kept record does not yet count the reply just sent. If 20 messages fit a page
            // and 20 were stored, the total becomes 21, and loadUnlessLoaded then goes to the last
            // page instead of loading the current one.
            totalMessageNum_ += 1;
            info_.set("total_message_num", totalMessageNum_);
        }
        // applyLoad sets this mark once the server has answered for the page. A kept page without
        // the mark, or one older than the reader's own reply, is shown at once but loaded again.
        isLoaded_ = core::Settings::shared().boolForKey(conversationPageMarkKey(conversationID_, curPageNum_)) &&
                    !replySent;
        showMessages(curPageNum_, std::move(kept.posts), std::move(kept.parts));
        shell::hideActivityLabelOn(*this);
        // A page loaded before is not loaded again: its reply bar shows now.
        showReplyBar();
    }
    rebuildStrip();
    // What appearing does once the page is on screen, left until now.
    if (appearanceState() == ui::AppearanceState::Appeared) loadUnlessLoaded();
}

void ZBConversationController::readKept(KeptRead read, std::function<void(ZBConversationController&, KeptPage)> then) {
    // A heavy page takes long to read: a worker reads it. Until `then` runs
    // the page counts as loading (no load starts) and its label is up; a page
    // gone meanwhile runs nothing.
    loading_ = true;
    showLabel("");
    const ForumRef forum = this->forum();
    // Copied along with the forum, so that the worker has no need of the screen.
    const std::string cacheID = convIDForCache_;
    auto apply = [then = std::move(then)](ZBConversationController& s, KeptPage kept) {
        // Cleared before the continuation runs, because that may call startLoad, which returns at
        // once while loading_ is set.
        s.loading_ = false;
        then(s, std::move(kept));
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this), [forum, cacheID, read = std::move(read)] { return read(forum, cacheID); }, apply,
        "conversation-cache");
    if (started.ok()) return;
    // No worker (the program ends): nothing kept, the page asked for stays.
    KeptPage none;
    none.page = curPageNum_;
    // The call above was given a copy of apply, so it can still be used here. It runs at once with
    // an empty page, which fails usableKept and sends the caller on to a load.
    apply(*this, std::move(none));
}

bool ZBConversationController::usableKept(const KeptPage& kept) {
    // Two empty arrays pass as a usable page. showPage wants messages as well and checks for that
    // itself.
    return kept.posts.isArray() && kept.parts.isArray() && kept.parts.size() == kept.posts.size();
}

void ZBConversationController::viewDidAppear(bool animated) {
    NamedScreen::viewDidAppear(animated);
    showReplyBar();
    // While the read begun in viewWillAppear is still out, loading_ makes this do nothing.
    // appearWith then makes the same call when the page arrives.
    loadUnlessLoaded();
    core::Settings& settings = core::Settings::shared();
    // A screen opened from a notification gets its own Close button on the left, which ends in
    // dismiss() and not in a step back.
    if (isNotification_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        navigationItem().setLeftBarButtonItem(
            ui::BarButtonItem::withTitle(pageText("Close"), ui::BarButtonItemStyle::Done, [weak](ui::BarButtonItem&) {
                onScreen(weak, [](ZBConversationController& s) { s.dismiss(); });
            }));
        if (settings.boolForKey(shell::kNotificationLoadingKey))
            core::NotificationCenter::shared().post("notificationDoneKey", static_cast<const ui::ViewController*>(this));
    }
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/conversation/view");
}

void ZBConversationController::viewWillDisappear(bool animated) {
    NamedScreen::viewWillDisappear(animated);
    // The record is written on a worker, from copies: leaving does not wait for the file.
    if (!convIDForCache_.empty() && !info_.empty())
        threadpage::saveTopicRecordInBackground(forum(), convIDForCache_, info_);
    shell::hideActivityLabelOn(*this);
    // Stays true from here until viewDidDisappear sets it back, so other code can tell that a
    // screen is on its way out.
    core::Settings::shared().set("isDismissingModalViewKey", true);
}

void ZBConversationController::viewDidDisappear(bool animated) {
    NamedScreen::viewDidDisappear(animated);
    core::Settings::shared().set("isDismissingModalViewKey", false);
}

// ---- loading ----------------------------------------------------------------------------

void ZBConversationController::refreshContent() {
    // With the flag off presentSheet does nothing, and a later appearance would load again. The
    // messages on screen stay until the answer replaces them.
    isLoaded_ = false;
    showLabel("");
    setRightButton(true);
    startLoad();
}

void ZBConversationController::startLoad() {
    // Every way to the server passes here, so this one check keeps two loads of the same screen
    // from overlapping.
    if (loading_) return;
    loading_ = true;
    // Rows take no touches while their messages are about to be replaced; applyLoad turns touches
    // on again for an answer and for an error.
    if (table_) table_->setUserInteractionEnabled(false);
    const ForumRef forum = this->forum();
    const core::Value config =
        core::Settings::shared().dictForKey(core::format("VTRL_forumConfig:%@", {core::Value(forum.url)}));
    // A forum whose stored settings lack the key counts as one that disables BBcode; only a stored
    // false value enables it.
    const bool forumDisablesBBCode = !config.has("disable_bbcode") || config["disable_bbcode"].boolValue();
    const std::vector<core::Value> params = conversationParams(conversationID_, curPageNum_, conversationsPerPage(), config,
                                                               core::Settings::shared().boolForKey("enableBBcode", true));
    // convIDForCache_ is filled in viewWillAppear. The id is worked out here when a load comes
    // before that, so that the page is saved under the same key.
    const std::string cacheID = convIDForCache_.empty() ? conversationCacheID(conversationID_) : convIDForCache_;
    const int64_t page = curPageNum_;
    // The login belongs to the first load of a page opened from a notification. The flag falls
    // before the worker starts, so a later load does not log in again.
    const bool loginFirst = isNotification_ && firstTimeComeFromNotification_;
    firstTimeComeFromNotification_ = false;
    if (loginFirst) showLabel(pageText("Logging in ..."));
    // The worker shares ownership of the gate, which therefore outlives the screen if that is
    // closed during the load.
    std::shared_ptr<threadpage::LoadGate> gate = gate_;
    // The lambda copies the locals it uses and touches no member, so the request can finish, and
    // its page be saved, after the screen has gone.
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [=]() -> LoadAnswer {
            LoadAnswer a;
            a.page = page;
            // The ticket is a local of the worker's function, so it is held until the answer is
            // complete, the login and the parsing included.
            auto ticket = gate->begin();
            if (!ticket) {
                a.busy = true;
                return a;
            }
            // The outcome of the login is dropped on purpose: the request is made either way, and
            // its own error is the one reported.
            if (loginFirst) (void)threadpage::loginAgainForPushOpenedPage(*ZBDataManager::sharedInstance(), forum);
            core::Result<core::Value> r =
                ZBDataManager::sharedInstance()->callMethodWithParas(forum, "get_conversation", params);
            if (!r.ok()) {
                a.error = r.error();
                return a;
            }
            const core::Value& answer = r.value();
            a.info = messages::conversationInfo(answer);
            a.messages = records::ListAnswer(answer).list();
            a.parts = partsOfMessages(a.messages, forumDisablesBBCode, forum.url);
            // Saved from the worker and not in applyLoad, so the page is kept even when nobody is
            // left to show it.
            threadpage::savePageInBackground(forum, cacheID, page, a.info, a.messages, a.parts);
            return a;
        },
        [](ZBConversationController& s, LoadAnswer a) { s.applyLoad(std::move(a)); }, "get_conversation");
    // A worker that could not start is treated like a failed request. Going through applyLoad
    // clears loading_, gives the table its touches back and puts the strip right.
    if (!started.ok()) {
        LoadAnswer a;
        a.error = started.error();
        a.page = page;
        applyLoad(std::move(a));
    }
}

void ZBConversationController::applyLoad(LoadAnswer a) {
    // A busy answer carries neither messages nor an error, so nothing on screen may change for it.
    if (a.busy) return;
    // A good answer passes through this method twice: once to measure, then, with measured set, to
    // be shown. An error, or a screen without a table, goes straight to the second half.
    if (!a.error && !a.measured && table_) {
        // The rows are measured in this turn and made and drawn in the next:
        // long messages' measuring and their drawing each hold the main loop
        // alone (the heights are kept by message, so the rows take them).
        for (size_t i = 0; i < a.messages.size() && i < a.parts.size(); ++i)
            (void)messageRowHeight(a.messages[i], a.parts[i], int(i));
        a.measured = true;
        // The shared holder lets the posted closure be copied while the messages themselves are
        // only moved. loading_ stays true between the two passes, so no other page can be asked
        // for in that gap.
        auto measured = std::make_shared<LoadAnswer>(std::move(a));
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        core::MainQueue::shared().post(
            [weak, measured] {
                if (auto s = std::dynamic_pointer_cast<ZBConversationController>(weak.lock()))
                    s->applyLoad(std::move(*measured));
            },
            weak);
        return;
    }
    loading_ = false;
    core::Settings& settings = core::Settings::shared();
    // Read before the next line clears it, because the choice between scrolling to the top and to
    // the bottom needs it at the end.
    const bool replySent = settings.boolForKey(kReplyConversationResultKey);
    settings.set(kReplyConversationResultKey, false);
    replyPending_ = false;
    shell::hideActivityLabelOn(*this);
    if (table_) table_->setUserInteractionEnabled(true);
    setRightButton(false);
    // isLoaded_ was false when the load began and stays so after an error, so the next appearance
    // tries again.
    if (a.error) {
        if (!isNotification_)
            ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), *a.error,
                                                                pageText("Conversation Error"), 1);
        // The strip names the page still shown.
        curPageNum_ = shownPage_;
        rebuildStrip();
        return;
    }
    takeInfo(a.info);
    // An answer without a title keeps the one the screen was opened with.
    if (const std::string title = records::ConversationRecord(a.info).title(); !title.empty()) {
        conversationTitle_ = title;
        setTitleView();
    }
    // From now on appearWith accepts the kept copy of this page as loaded and does not ask the
    // server for it.
    settings.set(conversationPageMarkKey(conversationID_, a.page), true);
    curPageNum_ = a.page;
    isLoaded_ = true;
    // Comes after takeInfo and isLoaded_, the two things that decide whether the bar shows, and
    // before the rows are made, so that they meet the table's final frame.
    showReplyBar();
    showMessages(a.page, std::move(a.messages), std::move(a.parts));
    rebuildStrip();
    // After a sent reply, or when a notification led here, the newest message is the one wanted,
    // and it is the last on the page.
    if (replySent || isNotification_)
        scrollToBottom();
    else
        scrollToTop();
}

void ZBConversationController::showMessages(int64_t page, core::Value messages, core::Value parts) {
    shownPage_ = page;
    // Both arrays change before the reload, because the rows index them with the same number.
    // Spoiler states are kept by message id and so survive the change.
    messages_ = std::move(messages);
    parts_ = std::move(parts);
    // Set directly and not through deselectCell, which would reload one row by an index that
    // belonged to the old messages.
    selectedIndex_ = kNoSelection;
    if (table_) table_->reloadData();
}

void ZBConversationController::loadUnlessLoaded() {
    if (isLoaded_) {
        setRightButton(false);
    } else if (!loading_) {
        showLabel("");
        // A reply just sent lies on the last page. When the messages do not exceed one page there
        // is no other page to go to, and the current one is loaded.
        if (replyPending_ && totalMessageNum_ > conversationsPerPage())
            loadLast();
        else
            startLoad();
        setRightButton(true);
    }
}

void ZBConversationController::showPage(int64_t page) {
    // One page at a time: a page asked for is the next one shown.
    if (loading_) return;
    // pages() can be 0 before a total is known. The upper bound is held at 1 because std::clamp
    // needs its low end not above its high end. With 5 pages, 0 becomes 1 and 9 becomes 5.
    page = std::clamp<int64_t>(page, 1, std::max<int64_t>(1, pages()));
    deselectCell();
    // The page kept in the cache shows when there is one; else it is loaded.
    curPageNum_ = page;
    KeptRead read = [page](const ForumRef& forum, const std::string& cacheID) {
        return threadpage::readKeptPage(forum, cacheID, page);
    };
    readKept(std::move(read), [page](ZBConversationController& s, KeptPage kept) {
        s.curPageNum_ = page;
        // Here an empty kept page counts as none and is loaded. One with messages is shown without
        // asking the server, whether or not the page was marked as loaded.
        if (usableKept(kept) && !kept.posts.empty()) {
            s.isLoaded_ = true;
            s.showMessages(page, std::move(kept.posts), std::move(kept.parts));
            shell::hideActivityLabelOn(s);
            s.rebuildStrip();
            s.scrollToTop();
            return;
        }
        s.isLoaded_ = false;
        s.rebuildStrip();
        s.showLabel("");
        s.setRightButton(true);
        s.startLoad();
    });
}

void ZBConversationController::loadPrePage() {
    // Steps from the page on screen and not from curPageNum_, which may already name a page still
    // being fetched.
    if (shownPage_ > 1) showPage(shownPage_ - 1);
}

void ZBConversationController::loadNextPage() {
    if (shownPage_ < pages()) showPage(shownPage_ + 1);
}

void ZBConversationController::loadLast() {
    // Goes to the server without trying the cache, because a kept last page would lack the reply
    // this is called for.
    curPageNum_ = threadpage::lastPage(totalMessageNum_, conversationsPerPage());
    isLoaded_ = false;
    rebuildStrip();
    startLoad();
}

// ---- the strip --------------------------------------------------------------------------

void ZBConversationController::rebuildStrip() {
    if (!table_ || !strip_) return;
    // With too few messages for a strip the header is taken out again, for instance when a fresh
    // total has shrunk.
    if (!threadpage::stripShown(totalMessageNum_, conversationsPerPage())) {
        if (table_->tableHeaderView()) table_->setTableHeaderView(nullptr);
        return;
    }
    // The strip is worked out anew and compared with the tabs in place, so a call that changes
    // nothing leaves the control alone. Callers may therefore ask for a rebuild freely.
    const threadpage::Strip s = conversationStrip(pages(), curPageNum_, deviceKind(), pageText("Page"));
    std::vector<std::string> titles;
    for (const auto& item : strip_->tabItems()) titles.push_back(item->title());
    const auto selected = strip_->selectedTabItem();
    if (threadpage::stripNeedsRebuild(titles, selected ? selected->title() : std::string(), s) ||
        strip_->selectedTabIndex() != s.selectedIndex) {
        std::vector<std::shared_ptr<KXTabItem>> items;
        for (const std::string& t : s.titles()) items.push_back(std::make_shared<KXTabItem>(t));
        // Selecting the shown page asks nothing of the screen.
        strip_->setDelegate(std::weak_ptr<KXTabDelegate>());
        if (titles != s.titles()) strip_->setTabItems(std::move(items));
        strip_->setSelectedTabIndex(s.selectedIndex);
        // Put back after the selection is set. While the delegate was in place, that selection
        // could come back as a tap on a tab, and tabBarTabSelected would call this method again.
        strip_->setDelegate(std::static_pointer_cast<ZBConversationController>(shared_from_this()));
    }
    if (table_->tableHeaderView() != strip_) table_->setTableHeaderView(strip_);
}

void ZBConversationController::tabBarTabSelected(KXTabBar&, int index) {
    // Made from the same inputs as in rebuildStrip, so that the index stands for the tab the
    // reader saw.
    const threadpage::Strip s = conversationStrip(pages(), curPageNum_, deviceKind(), pageText("Page"));
    const threadpage::TabTap tap = threadpage::tabTap(s, index, curPageNum_);
    switch (tap.action) {
        case threadpage::TabAction::Nothing:
        // Shared by both cases: the control has already marked the tapped tab as selected, and the
        // rebuild puts the mark back on the current page.
        case threadpage::TabAction::Rebuild: rebuildStrip(); break;
        case threadpage::TabAction::OpenJump: {
            core::Settings& settings = core::Settings::shared();
            // The conversation and page are only noted down for the jump; no page changes here.
            settings.set(kConvIDForJumpKey, conversationID_);
            settings.set(kConvPageForJumpKey, curPageNum_);
            // The shown page stays the selected one.
            rebuildStrip();
            break;
        }
        // The pick is stored as the page to open next time. The Previous and Next buttons call
        // showPage without storing anything.
        case threadpage::TabAction::ShowPage:
            core::Settings::shared().set(lastVisitedConvPageKey(forum().url, conversationID_),
                                         tap.page);
            showPage(tap.page);
            break;
    }
}

// ---- the table --------------------------------------------------------------------------

int ZBConversationController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const int n = int(messages_.size());
    // One row for the participants comes first and one for paging last: 10 messages make 12 rows,
    // and message i lies in row i + 1. Without messages there are no rows at all.
    return n == 0 ? 0 : n + 2;
}

core::Value ZBConversationController::spoilerStates(int index) const {
    if (index < 0 || size_t(index) >= messages_.size()) return core::Value::dict();
    return spoilerStatesOf(messages_[size_t(index)]);
}

core::Value ZBConversationController::spoilerStatesOf(const core::Value& message) const {
    // Looked up by message id and not by row, so an opened spoiler stays open when the page is
    // reloaded or left and shown again.
    auto it = spoilers_.find(records::ConversationMessage(message).messageID());
    return it == spoilers_.end() ? core::Value::dict() : it->second;
}

double ZBConversationController::messageRowHeight(int i) {
    return messageRowHeight(messages_[size_t(i)], parts_[size_t(i)], i);
}

// Measuring a long body is slow, so each height is kept with the width, font size, quote-image
// setting and spoiler states it was measured for. If any of them differs, the row is measured
// again and its entry replaced. The message is passed in, so applyLoad can measure rows before
// they become messages_.
double ZBConversationController::messageRowHeight(const core::Value& message, const core::Value& parts, int i) {
    const double w = drawWidth(), f = fontSize();
    const std::string id = records::ConversationMessage(message).messageID() + "#" + std::to_string(i);
    const core::Value states = spoilerStatesOf(message);
    const std::string statesKey = json::toJson(states);
    // Comes before the lookup, because the kept height is compared with the hideQuoteImages that
    // drawing_ holds now.
    shell::applyPostDisplay(drawing_);
    auto it = heights_.find(id);
    if (it != heights_.end() && it->second.width == w && it->second.fontSize == f &&
        it->second.hideQuoteImages == drawing_.hideQuoteImages && it->second.spoilers == statesKey)
        return it->second.height;
    // The room for the header, the same 40 or 54 points that messageCell uses as top. The body
    // would not fit its row if only one of them changed.
    const double top = shell::displayGlobals().hideAvatars ? 40 : 54;
    // messageCell calls this before drawing too, so measuring and drawing begin from the same
    // state for a row.
    drawing_.beginPost(i);
    const double body = ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
        parts, w - 30, drawing_.maxDrawnHeight, i, f, false, states, drawing_);
    // The header, 5 points, the body and 5 more: with avatars shown, a body of 100 makes 54 + 5 +
    // 100 + 5 = 164, unless kMinRowHeight is greater.
    double height = std::max(kMinRowHeight, top + 5 + body + 5);
    // A body that reaches the drawing limit gets a fixed height. With a limit of 1960 and avatars
    // shown, that begins at a body of 1901, since 54 + 5 + 1901 = 1960, and the row is 2000 high.
    if (top + 5 + body >= drawing_.maxDrawnHeight) height = onTablet() ? 5000 : 2000;
    heights_[id] = HeightEntry{w, f, drawing_.hideQuoteImages, statesKey, height};
    return height;
}

double ZBConversationController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const int n = int(messages_.size());
    if (path.row == 0) return kParticipantsRowHeight;
    // Rows 1 to n are the messages, shifted by one for the participants' row; row n + 1 falls
    // through to the paging row.
    if (path.row <= n) return messageRowHeight(path.row - 1);
    return threadpage::paginationRow(shownPage_, pages()).height;
}

std::shared_ptr<ui::TableViewCell> ZBConversationController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                          const ui::IndexPath& path) {
    const int n = int(messages_.size());
    if (path.row == 0) return participantsCell(table);
    if (path.row <= n) return messageCell(table, path.row - 1);
    return pagingCell(table);
}

std::string ZBConversationController::starterName() const {
    // Only page 1 begins with the starter's message; later pages take it
    // from the stored first page.
    core::Value first;
    if (shownPage_ == 1) {
        if (!messages_.empty()) first = messages_[0];
    } else {
        const core::Value page1 = ZBCacheManager::sharedInstance().LoadTopicPageTopicIDPageNum(
            forum(), core::Value(convIDForCache_), core::Value("1"));
        // If the first page was never stored, the name stays empty and so does the "Started by"
        // line's name.
        if (page1.isArray() && !page1.empty()) first = page1[0];
    }
    if (first.isNull()) return {};
    return records::ConversationRecord(info_).participant(records::ConversationMessage(first).authorID()).userName;
}

std::shared_ptr<ui::TableViewCell> ZBConversationController::participantsCell(ui::TableView& table) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Participants");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    cell->setBackgroundColor(style.clear);
    ui::View& content = cell->contentView();
    const double w = table.bounds().size.width > 0 ? table.bounds().size.width : drawWidth();
    const records::ConversationRecord details(info_);
    // The number of pictures depends on the device and its shape. Further participants get no
    // picture, though the record passed to the line below still holds them.
    const int most = participantAvatarCount(onTablet(), landscape_);
    int k = 0;
    for (const records::Participant& p : details.participants()) {
        if (k >= most) break;
        // k is raised in the same expression. The pictures are 30 wide and stand 38 apart, at 10,
        // 48, 86 and so on, once the 1 below is added.
        const double x = 9 + 38.0 * k++;
        auto avatar = std::make_shared<ui::ImageView>(ui::Rect{x + 1, 20, 30, 30});
        avatar->setClipsToBounds(true);
        if (auto placeholder = gfx::Image::named("avatar50x50")) avatar->setImage(*placeholder);
        content.addSubview(avatar);
        // The placeholder stays when avatars are hidden or when the participant has no name or no
        // icon address.
        if (!shell::displayGlobals().hideAvatars && !p.iconURL.empty() && !p.userName.empty() && iconLoader_)
            iconLoader_->getIconFromURLIconViewIconURL(p.userName, avatar, p.iconURL);
    }
    // Worked out once for both lines, because on later pages it reads the stored first page.
    const std::string starter = starterName();
    auto line = [&](const std::string& text, double y, int tag) {
        auto l = conversationLabel(text, {10, y, w - 20, 16}, messagePageStyle().headerLineFont, style.title, tag);
        l->setBackgroundColor(background);
        l->setNumberOfLines(0);
        content.addSubview(l);
    };
    line(core::format(pageText("Started by: %@"), {core::Value(starter)}), 55, kStarterTag);
    line(participantsLine(details, starter, pageText("None")), 71, kParticipantsTag);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBConversationController::messageCell(ui::TableView& table, int i) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    // A reused cell still holds the labels, box and body of another message. They are removed
    // first, or the new ones would be laid over them.
    ui::View& content = cell->contentView();
    while (!content.subviews().empty()) content.subviews().back()->removeFromSuperview();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const shell::ThemeColors theme = shell::themeColors();
    const bool boxed = !shell::displayGlobals().threadLayout;
    const bool hideAvatars = shell::displayGlobals().hideAvatars;
    const MessagePageStyle page = messagePageStyle();
    // The selected colour comes before the layout's own. selectMessage and deselectCell therefore
    // need only reload the row to change it.
    content.setBackgroundColor(i == selectedIndex_ ? page.selectedMessage : boxed ? theme.GlobalThreadBGColor : style.clear);

    const core::Value& message = messages_[size_t(i)];
    const double f = fontSize(), w = drawWidth();
    // The small text is 2 points below the reader's size, and the time column grows with it: at
    // size 14, t is 12 and u is 130.
    const double t = f - 2, u = t * 130 / 12;
    const double x0 = hideAvatars ? 10 : 54, y0 = hideAvatars ? 20 : 34, top = hideAvatars ? 40 : 54;
    // Comes from the same kept height that the table was given for this row, so the box ends where
    // the row does, less its margin of 5.
    const double height = messageRowHeight(i);
    if (boxed) {
        auto box = std::make_shared<ui::View>(ui::Rect{5, 5, w - 10, height - 10});
        box->setBackgroundColor(theme.GlobalThreadFrameColor);
        box->setBorderWidth(1);
        box->setBorderColor(style.greyed);
        content.addSubview(box);
    }
    const records::ConversationMessage shown(message);
    const std::string author = records::ConversationRecord(info_).participant(shown.authorID()).userName;
    content.addSubview(conversationLabel(author, {x0 + 5, y0, w - x0 - u, f + 5}, page.authorFont.at(f), style.timeText,
                                 kAuthorTag));
    // Numbers run on across pages: if 20 messages fit a page, the first one on page 2 is (2 - 1) *
    // 20 + 0 + 1, shown as #21.
    const std::string number = "#" + groupedCount((shownPage_ - 1) * conversationsPerPage() + i + 1);
    const gfx::Font small = page.timeFont.at(f);
    // Never wider than the time column, so a very long number is cut and does not run into the
    // author's name.
    const double numberWidth = std::clamp(gfx::lineWidth(number, small), 0.0, u);
    // The number stands right above the time. At size 14 with avatars, its top is 34 + 14 + 2 - 24
    // - 3 = 23 and its height 15, so it ends at 38, where the time label begins.
    auto numberLabel =
        conversationLabel(number, {w - 10 - numberWidth, y0 + f + 2 - 2 * t - 3, numberWidth, t + 3}, small, style.timeText, kNumberTag);
    numberLabel->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(numberLabel);
    std::string time = shown.timeString();
    // The time text sent with the message is preferred. Without one it is made from the post time,
    // and a post time of 0 leaves the label empty.
    if (time.empty() && shown.postTime() != 0) {
        if (auto locale = core::date::Locale::current())
            time = shell::stringFromISODate(shown.postTime(), *locale, core::date::now());
    }
    auto timeLabel = conversationLabel(time, {w - u - 10, y0 + f + 2 - t, u, t + 3}, small, style.timeText, kTimeTag);
    timeLabel->setTextAlignment(gfx::TextAlign::Right);
    content.addSubview(timeLabel);
    if (!hideAvatars) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect{5, 5, 50, 50});
        button->setTitle(author, ui::StateDisabled);
        auto avatar = std::make_shared<ui::ImageView>(ui::Rect{3, 3, 44, 44});
        avatar->setClipsToBounds(true);
        if (auto placeholder = gfx::Image::named("avatar50x50")) avatar->setImage(*placeholder);
        button->addSubview(avatar);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // On a screen opened from a notification the picture is drawn but a tap on it does
        // nothing.
        const bool opensProfile = !isNotification_;
        button->addAction(ui::TouchUpInside, [weak, author, opensProfile] {
            if (!opensProfile || author.empty()) return;
            onScreen(weak, [author](ZBConversationController& s) {
                auto profile = shell::makeScreenFor(
                    s.forum(), "ZBUserInfoController",
                    core::Value{{"isOther", true}, {"hasHiddenTabbars", true}, {"userName", author}});
                if (ui::NavigationController* nav = s.navigationController()) nav->pushViewController(profile, true);
            });
        });
        content.addSubview(button);
        const std::string icon = records::ConversationRecord(info_).participant(shown.authorID()).iconURL;
        if (iconLoader_ && !icon.empty()) iconLoader_->getIconFromURLIconViewIconURL(author, avatar, icon);
    }
    if (!author.empty())
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringUserKeyForumURL(core::Value(author), author,
                                                                                   forum().url);
    // Repeats the preparation of messageRowHeight, and the width of w - 30 and the start at top +
    // 5 are its numbers too. Any difference would let the body outgrow or underfill the row.
    shell::applyPostDisplay(drawing_);
    drawing_.beginPost(i);
    (void)ZBContentDrawer::sharedInstance()
        .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
            content, contentHost(), 15, w - 30, top + 5, drawing_.maxDrawnHeight, i, parts_[size_t(i)], f,
            {.ImageLoader = imageLoader_.get(), .SpoilFlag = spoilerStates(i), .state = &drawing_});
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBConversationController::pagingCell(ui::TableView& table) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Paging");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The same call gives the row's height in tableViewHeightForRowAtIndexPath, so the buttons and
    // the line fit what the table reserved.
    const threadpage::PaginationRow row = threadpage::paginationRow(shownPage_, pages());
    const double w = table.bounds().size.width > 0 ? table.bounds().size.width : drawWidth();
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    ui::View& content = cell->contentView();
    auto back = std::make_shared<ui::View>(ui::Rect{0, 0, w, row.height});
    back->setBackgroundColor(background);
    content.addSubview(back);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto add = [&](const char* title, int tag, double x, bool next) {
        auto b = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect{x, 10, 145, 40});
        b->setTitle(pageText(title));
        b->setTag(tag);
        b->addAction(ui::TouchUpInside, [weak, next] {
            onScreen(weak, [next](ZBConversationController& s) {
                if (next) s.loadNextPage();
                else s.loadPrePage();
            });
        });
        content.addSubview(b);
    };
    if (row.previous) add("Previous Page", kPreviousButtonTag, 10, false);
    // A button is 145 wide, so this one ends 10 points from the right edge. On a width of 320 it
    // runs from 165 to 310, and the other from 10 to 155.
    if (row.next) add("Next Page", kNextButtonTag, w - 155, true);
    // The buttons end at 10 + 40 = 50, and in a row taller than that the line goes beneath them. A
    // row without buttons has the line at its top.
    auto line = conversationLabel(core::format(pageText("Page %@ of %@."), {core::Value(groupedCount(row.page)),
                                                                       core::Value(groupedCount(row.pages))}),
                          {0, row.height > 50 ? 50.0 : 0.0, w, 50}, messagePageStyle().pageLineFont, shell::topicRowStyle().timeText,
                          kPageLineTag);
    line->setTextAlignment(gfx::TextAlign::Center);
    line->setNumberOfLines(0);
    content.addSubview(line);
    return cell;
}

// ---- selecting messages -----------------------------------------------------------------

// A tap on a link in a message's text opens the link and nothing else: the
// row it lies in is not chosen. Each touch decides this when it begins.
void ZBConversationController::tableViewTouchesBeganWithEvent(ui::TableView&, const ui::TouchList& touches,
                                                              const ui::Event&) {
    openingLink_ = threadpage::touchBeganOnLink(touches);
}

void ZBConversationController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (openingLink_) {
        // The mark is used up by this one choice; the next touch sets it afresh.
        openingLink_ = false;
        return;
    }
    // The participants' row gives -1 and the paging row gives the number of messages.
    // selectMessage turns both down, so neither can be chosen.
    selectMessage(path.row - 1);
}

void ZBConversationController::selectMessage(int index) {
    // A closed conversation takes no replies, and Reply is the menu's one item, so its messages
    // cannot be chosen.
    if (isClosed_ || index < 0 || size_t(index) >= messages_.size()) return;
    // The id is handed on through the settings: openComposer reads it back when the reply quotes a
    // message.
    core::Settings::shared().set(kCurrentMessageIDKey, records::ConversationMessage(messages_[size_t(index)]).messageID());
    // While a message is chosen, any tap on a message just drops that choice. Choosing another one
    // takes a second tap.
    if (selectedIndex_ != kNoSelection) {
        deselectCell();
        return;
    }
    // Set before the row is reloaded below, because messageCell reads it to pick the background.
    selectedIndex_ = index;
    (void)becomeFirstResponder();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::MenuController& menu = ui::MenuController::shared();
    menu.setMenuItems({ui::MenuItem(pageText("Reply"), [weak] {
        onScreen(weak, [](ZBConversationController& s) { s.quoteAndReply(); });
    })});
    if (table_) {
        menu.setTargetRect(table_->rectForRowAtIndexPath({0, index + 1}), *table_);
        table_->reloadRowsAtIndexPaths({{0, index + 1}}, ui::TableViewRowAnimation::None);
    }
    menu.setMenuVisible(true, true);
}

void ZBConversationController::deselectCell() {
    if (selectedIndex_ == kNoSelection) return;
    const int was = selectedIndex_;
    // Cleared before the reload so that the row is drawn unselected, which is why the old index is
    // kept in a local. It also ends a nested call at the first line.
    selectedIndex_ = kNoSelection;
    (void)resignFirstResponder();
    ui::MenuController::shared().setMenuVisible(false, true);
    if (table_ && size_t(was) < messages_.size())
        table_->reloadRowsAtIndexPaths({{0, was + 1}}, ui::TableViewRowAnimation::None);
}

void ZBConversationController::scrollToTop() {
    deselectCell();
    if (!table_) return;
    // A table resting at the top is left as it is: an animated scroll to
    // where it stands would only flash its scroll bar, and while the bar
    // fades every frame of the window is drawn whole.
    const bool resting = !table_->isDragging() && !table_->isDecelerating() && !table_->isScrollAnimating();
    // All three kinds of movement must be ruled out: a table still moving can pass through the top
    // and not stay there.
    if (resting && table_->contentOffset() == ui::Point(0, 0)) return;
    table_->setContentOffset({0, 0}, true);
}

void ZBConversationController::scrollToBottom() {
    deselectCell();
    if (!table_ || messages_.empty()) return;
    // Row 0 holds the participants, so the number of messages is also the row of the last one:
    // with 10 messages it is row 10, and row 11 is the paging row.
    table_->scrollToRowAtIndexPath({0, int(messages_.size())}, ui::TableViewScrollPosition::Top, true);
}

void ZBConversationController::scrollViewDidScrollToTop(ui::ScrollView&) { deselectCell(); }

// ---- the composer -----------------------------------------------------------------------

void ZBConversationController::openComposer(int type, bool withPosition, bool withMessage) {
    // The callers here pass 1 for a reply that quotes, 2 for a plain reply and 3 for an
    // invitation.
    core::Value args{{"MCType", type}, {"conversationID", conversationID_}};
    // An invitation needs the conversation's id alone. Replies also carry the title and the ids of
    // the people taking part, worked out with the reader's own stored id at hand.
    if (type != 3) {
        args.set("messageTitle", conversationTitle_);
        const std::string own = recordID(core::Settings::shared().valueForKey(
            core::format("accountStr:%@:%@", {core::Value(forum().url), core::Value(forum().account)})));
        core::Value ids = core::Value::array();
        for (core::Value& id : composerParticipantIDs(records::ConversationRecord(info_).participantList(), own)) ids.push(std::move(id));
        args.set("recipientsUserIdArray", ids);
    }
    // The new message will follow the last one: in a conversation of 41 messages it gets position
    // 42.
    if (withPosition) args.set("nextMsgPosition", totalMessageNum_ + 1);
    if (withMessage) args.set("messageID", core::Settings::shared().stringForKey(kCurrentMessageIDKey));
    auto nav = shell::navigationFor(shell::makeScreenFor(forum(), "ZBConversationComposeController", args));
    if (onTablet()) nav->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presentViewController(nav, true);
}

void ZBConversationController::replyConversation() { openComposer(2, true, false); }

void ZBConversationController::quoteAndReply() {
    openComposer(1, true, true);
    deselectCell();
}

void ZBConversationController::inviteParticipants() { openComposer(3, false, false); }

// ---- the action sheet and leaving -------------------------------------------------------

void ZBConversationController::presentSheet() {
    // The rights to invite and the rest come with a loaded page, so there is no sheet before one.
    if (!isLoaded_) return;
    deselectCell();
    std::vector<std::string> others{pageText("Refresh")};
    if (canInvite_) others.push_back(pageText("Invite"));
    sheet_ = std::make_shared<ui::ActionSheet>("", pageText("Cancel"), pageText("Leave"), others);
    sheet_->setTag(kSheetTag);
    // With the sheet up the reader can neither go back nor open a second sheet. The clicked
    // handler undoes both, whichever button was pressed.
    navigationItem().setHidesBackButton(true);
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet_->setClickedHandler([weak](ui::ActionSheet& sheet, int index) {
        // Buttons are told apart by title, because Invite is not there for everyone and the
        // indexes after it would shift.
        const std::string title = sheet.buttonTitleAtIndex(index);
        // The composer opens once the sheet is gone: under the sheet its To:
        // field could not take the keyboard.
        if (title == pageText("Invite"))
            sheet.setDidDismissHandler([weak](ui::ActionSheet&, int) {
                onScreen(weak, [](ZBConversationController& s) { s.inviteParticipants(); });
            });
        onScreen(weak, [title](ZBConversationController& s) {
            s.navigationItem().setHidesBackButton(false);
            if (auto item = s.navigationItem().rightBarButtonItem()) item->setEnabled(true);
            s.deselectCell();
            if (title == pageText("Leave")) s.deleteConversation();
            else if (title == pageText("Refresh")) s.refreshContent();
        });
    });
    if (onTablet()) {
        if (auto item = navigationItem().rightBarButtonItem()) {
            sheet_->showFromBarButtonItem(*item, true);
            return;
        }
    }
    // Off the tablet, or without a button to point from, the sheet is shown in a containing
    // screen's view: two levels up when there are two, one for a page opened from a notification,
    // and this screen's own view when there is no parent.
    ui::ViewController* host = parentViewController();
    if (!isNotification_ && host && host->parentViewController()) host = host->parentViewController();
    sheet_->showInView(host ? *host->view() : *view());
}

void ZBConversationController::deleteConversation() {
    // For a forum system with this flag the question is skipped and 2 is sent, the same answer as
    // "Ignore Future Messages".
    if (forumweb::forumSystemFlags(forum().url).ip) {
        leaveWithOption(2);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert_ = makeLeaveOptionAlert(kLeaveAlertTag, [weak](int64_t option) {
        onScreen(weak, [option](ZBConversationController& s) { s.leaveWithOption(option); });
    });
    // If the alert cannot show itself it is shown in this screen's view, so the question is still
    // asked.
    if (!alert_->show()) alert_->showInView(*view());
}

void ZBConversationController::leaveWithOption(int64_t option) {
    // The screen goes at once, without waiting for the answer. The request belongs to a free
    // function that holds copies, so it carries on after the screen is gone.
    leaveConversation(forum(), conversationID_, option, shownPage_);
    if (isNotification_) {
        dismiss();
    } else if (ui::NavigationController* nav = navigationController()) {
        (void)nav->popViewController(true);
    }
}

void ZBConversationController::dismiss() {
    // Posted whether or not there is anything to dismiss, so whoever waits for the notification's
    // page to end hears of it in both cases.
    core::NotificationCenter::shared().post(shell::kPushNotificationDoneNotification,
                                            static_cast<const ui::ViewController*>(this));
    if (ui::NavigationController* nav = navigationController(); nav && nav->presentingViewController())
        nav->dismissViewController(true);
}

// Asks the server first and changes the stored list, total and page only after it agrees, so a
// failed or refused request leaves the conversation where it was. The answer is handled without
// any screen of this class, and errors are shown on the current one.
void leaveConversation(const ForumRef& forum, const std::string& conversationID, int64_t option, int64_t page) {
    const std::vector<core::Value> params{core::Value(conversationID), core::Value(option)};
    core::Status started = core::runInBackground(
        [forum, params, conversationID, page] {
            core::Result<core::Value> answer =
                ZBDataManager::shared().callMethodWithParas(forum, "delete_conversation", params);
            // Applied on the main thread whether or not a screen is left.
            core::MainQueue::shared().postUnowned([forum, conversationID, page, answer = std::move(answer)] {
                if (!answer.ok()) {
                    ZBDataManager::handleErrorAlertErrErrTitleOperation(ShellState::Screen(), answer.error(),
                                                                        pageText("Conversation Error"), 1);
                    return;
                }
                // The call itself can succeed while the server declines to let the reader go, so
                // the answer is looked at as well.
                if (leaveRefused(answer.value())) {
                    ZBDataManager::sayRefusal(answer.value(), pageText("Conversation Error"),
                                              pageText(kLeaveRefusedText));
                    return;
                }
                ZBCacheManager& cache = ZBCacheManager::sharedInstance();
                const core::Value list = cache.LoadForumArrayKeyForumID(forum, kConversationListKey, core::Value());
                // The total is lowered only together with a list that was really shortened, which
                // keeps the two in step.
                if (auto shorter = withoutConversation(list, conversationID)) {
                    ZBCacheManager::noteWrite(
                        cache.SaveForumArrayForumURLKeyForumID(*shorter, forum, kConversationListKey, core::Value()));
                    const int64_t total =
                        storedCount(cache.LoadForumInfoKeyKeyForumID(forum, kTotalConversationKey, core::Value()));
                    ZBCacheManager::noteWrite(cache.SaveForumInfoKeyKeyForumURLForumID(
                        countValue(lowered(total)), kTotalConversationKey, forum, core::Value()));
                }
                cache.RemoveTopicPageCellTopicIDPageNum(forum.url, core::Value(conversationCacheID(conversationID)),
                                                        core::Value(std::to_string(page)));
                // The flag stays in the settings for a screen that looks later, while the
                // notification reaches those listening now and names the conversation in conv_id.
                core::Settings::shared().set(kLeaveConversationRefreshKey, true);
                core::NotificationCenter::shared().post(kConversationLeftNotification, nullptr,
                                                        core::Value{{"conv_id", conversationID}});
            });
        },
        "delete_conversation");
    if (!started.ok())
        ZBDataManager::handleErrorAlertErrErrTitleOperation(ShellState::Screen(), started.error(),
                                                            pageText("Conversation Error"), 1);
}

// ---- links and pictures -----------------------------------------------------------------

threadpage::LinkActionContext ZBConversationController::linkContext() const {
    threadpage::LinkActionContext context;
    context.readOnly = isNotification_;
    context.longPress = false;
    // A function and not a value, so the login state is looked up when a link asks for it.
    context.loggedIn = [] { return ZBDataManager::sharedInstance()->checkLoginStatus(); };
    return context;
}

threadpage::LinkAction ZBConversationController::openTextLink(const std::string& address) {
    // The forum's usual routing is the base, and the four switches below are turned off for links
    // in messages, whichever way they came.
    threadpage::RouteContext route = threadpage::routeContextForForum(forum().url);
    route.baseAnyCase = false;
    route.unsupportedPagesOutside = false;
    route.systemPostAnchors = false;
    route.ipBoardTopicAnywhere = false;
    return threadpage::actOnRoute(*this, threadpage::routeLink(address, route), linkContext());
}

void ZBConversationController::gotoURL(const ZBContentAction& action) {
    // Drops the choice and its menu before another screen can open on top. The address still holds
    // XML escapes, an escaped ampersand for one, and is decoded before it is routed.
    deselectCell();
    (void)openTextLink(NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address)));
}

void ZBConversationController::gotoYoutube(const ZBContentAction& action) {
    deselectCell();
    threadpage::gotoYoutube(*this, action);
}

void ZBConversationController::gotoEmbedURL(const ZBContentAction& action) {
    deselectCell();
    threadpage::gotoEmbedURL(*this, action);
}

void ZBConversationController::spoilerShowTime(const ZBContentAction& action) {
    const int i = action.row;
    // The row comes from the drawn content, and a tap may arrive after the messages have changed,
    // so it is checked against the present page.
    if (i < 0 || size_t(i) >= messages_.size() || action.index < 0) return;
    core::Value states = spoilerStates(i);
    const std::string key = std::to_string(action.index);
    // A spoiler never touched has no entry, which reads as false, so the first tap stores "1" and
    // the next one "0".
    states.set(key, states[key].boolValue() ? "0" : "1");
    spoilers_[records::ConversationMessage(messages_[size_t(i)]).messageID()] = std::move(states);
    // The changed states no longer match those kept with the row's height, so the reload measures
    // this row again and leaves the other heights alone.
    if (table_) table_->reloadData();
}

void ZBConversationController::fullScreenShowTime(const ZBContentAction& action) {
    std::vector<threadpage::PageRow> rows;
    for (size_t i = 0; i < messages_.size(); ++i) {
        // The gallery keys a row's spoiler states by its post id.
        core::Value post = messages_[i];
        post.set("post_id", records::ConversationMessage(messages_[i]).messageIDValue());
        rows.push_back(threadpage::PageRow{parts_[i], std::move(post)});
    }
    threadpage::PageFacts facts;
    facts.topicTitle = conversationTitle_;
    facts.directoryForumID = ShellState::currentForumID();
    facts.page = int(shownPage_);
    facts.perPage = int(conversationsPerPage());
    // The gallery asks by post key while spoilerStates wants a row, so the rows are searched for
    // the key; an unknown key gives a null value.
    threadpage::SpoilerStatesByPost spoilers = [this, &rows](const std::string& key) -> core::Value {
        for (size_t i = 0; i < rows.size(); ++i)
            if (threadpage::postKey(rows[i].post) == key) return spoilerStates(int(i));
        return core::Value();
    };
    // Pictures are numbered as the rows were drawn.
    const threadpage::PageTapInput input{rows, facts, spoilers, drawing_.hideQuoteImages, isNotification_};
    // The gallery cancels its loader when it goes: it gets one of its own.
    (void)threadpage::fullScreenShowTime(*this, action, input, ZBImageLoader::create(forum()));
}

// ---- registration -----------------------------------------------------------------------

void registerConversationScreens() {
    shell::registerScreen("ZBConversationListController",
                          [](const core::Value&) { return ZBConversationListController::create(); });
    shell::registerScreen("ZBConversationController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        // The loose values are turned into ConversationArgs here, so the screen's constructor
        // deals with checked types only.
        return ZBConversationController::create(ConversationArgs::fromValue(args));
    });
}

}  // namespace messages
