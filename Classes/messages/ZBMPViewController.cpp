/*
 * Shows one private message as a table of two rows, the subject and then the header, body and
 * reply buttons, and starts replies, forwards and reports from it. An appearance first reads the
 * cached message on a worker, and a miss leads to a request to the forum. Both ways deliver the
 * record with its parsed parts to the main thread, where takeMessage stores them and
 * measureThenShow and showMessage put them on screen. isLoading_ and isLoaded_ steer this: the
 * first holds off a second load, the second decides whether there are rows. The action sheets end
 * in openComposer or reportPM.
 */
#include "messages/ZBMPViewController.h"

#include <algorithm>

#include "content/ZBContentParser.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "content/ZBPhotoFullScreenController.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "lists/ListRotation.h"
#include "graphics/Text.h"
#include "messages/MessageParts.h"
#include "messages/MessageStyles.h"
#include "messages/ZBMPRules.h"
#include "messages/ZBPMsController.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppSettings.h"
#include "shell/LinkOpening.h"
#include "shell/ListChrome.h"
#include "shell/ListMetrics.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/ThemeColors.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/PostStyle.h"
#include "thread/LinkRouter.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/style/KXWebController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace messages {

namespace {

std::string viewerText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

const char* const kViewerNotAvailable = "Sorry, content not available.";

// Read anew at each call from the settings, not from the message. While it is set the viewer shows
// no reply buttons and offers no report, and messageCell reads the record as one from the sent
// box, naming its first recipient instead of the sender.
bool viewerNoReply() { return core::Settings::shared().boolForKey(kNoReplyButtonKey); }

bool accountCanSendPM(const std::string& url) {
    return ZBCacheManager::sharedInstance()
        .LoadAccountConfigStringForumURL("account_canSendPM", url)
        .boolValue();
}

bool forumReportsPM(const std::string& url) {
    return ZBCacheManager::sharedInstance()
        .LoadForumConfigValueForumURL("plugin_reportPM", url)
        .boolValue();
}

// viewerConfigAndLogin tests for the same key before it asks the forum, so the prefix has to stay
// the same in both places.
core::Value storedForumConfig(const std::string& url) {
    return core::Settings::shared().valueForKey("VTRL_forumConfig:" + url);
}

// What the body's parsing reads of the settings and the forum (read on the
// main thread; the parsing itself may run on a worker).
struct BodyParsing {
    bool bbcode = true;
    bool smilies = true;
    bool forumDisablesBBCode = true;
    shell::DeviceInfo device;
    std::string productAddress;
    std::string forumURL;  // the message's forum

    static BodyParsing of(const std::string& url) {
        core::Settings& settings = core::Settings::shared();
        BodyParsing p;
        p.forumURL = url;
        p.bbcode = settings.boolForKey("enableBBcode", true);
        p.smilies = settings.boolForKey("enableSmiles", true);
        const core::Value config = storedForumConfig(url);
        // A missing entry counts as disabled, the same rule as in wantsHTML, so that the parsing
        // and the get_message request agree about the forum.
        p.forumDisablesBBCode = config.has("disable_bbcode") ? config["disable_bbcode"].boolValue() : true;
        p.device = shell::DeviceInfo::current(settings.boolForKey("IsOniPad"), settings.boolForKey("IsOniPhone5"), 1);
        p.productAddress = settings.stringForKey(shell::kProductWebAddressKey);
        return p;
    }
};

// A message record's body as content parts ("not available" when it has
// none). Any thread: the translator is read-only after its creation.
core::Value partsOfMessage(const core::Value& record, const BodyParsing& p, const std::string& notAvailable) {
    const records::MessageRecord message(record);
    const std::string body = message.textBody();
    const bool smilies = p.smilies && message.allowsSmilies();
    const std::string text = normalisedBody(shell::removeSignature(body, p.device, p.productAddress));
    // Tested after the signature is cut off and the text normalised, so a body with nothing left
    // by then also gets the notice, as a single text part.
    if (text.empty()) return core::Value::array({core::Value{{"str", notAvailable}}});
    return ZBContentParser::sharedInstance().parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        text, p.bbcode, smilies, p.forumDisablesBBCode, false, p.forumURL);
}

// The parts of a message that was read (from the forum or the cache); none
// when what was read is not a message.
core::Value partsOfAnswer(const core::Result<core::Value>& answer, const BodyParsing& p,
                          const std::string& notAvailable) {
    // The empty value is what both workers test with isNull before measuring; a dictionary without
    // text still gives the notice part.
    if (!answer.ok() || !answer.value().isDict()) return {};
    return partsOfMessage(answer.value(), p, notAvailable);
}

bool viewerOnTablet() { return shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet; }

// The configuration and silent login of a viewer opened from a payload
// (worker): the forum's configuration, then the stored account's login when
// both its name and its password are stored.
void viewerConfigAndLogin(const ForumRef& forum) {
    ZBDataManager& data = ZBDataManager::shared();
    // The forum is asked only when no configuration is stored for it. The result is not looked at:
    // the steps below follow either way.
    if (!core::Settings::shared().exists("VTRL_forumConfig:" + forum.url)) (void)data.isForumOpen();
    data.parseForumConfig();
    data.removeCookieBeforeLogin(forum);
    const std::string& account = forum.account;
    if (account.empty()) return;
    const std::string key = forum.url + account;
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    const std::string name = keeper.objectForKey(PasswordKeeper::nameFieldKey(key)).value_or("");
    const std::string password = keeper.objectForKey(PasswordKeeper::passwordFieldKey(key)).value_or("");
    // Giving up here is no error: the worker goes on to get_message without a login.
    if (name.empty() || password.empty()) return;
    (void)data.authorizeWithUserNameAndPassword(forum, name, password);
}

}  // namespace

// What the body's measuring reads of the viewer: taken on the main thread,
// so that the measuring itself may run on a worker.
struct BodyMeasuring {
    double width = 0;
    double maxHeight = 0;
    double fontSize = 0;
    core::Value spoilers;
    ZBPostDrawingState state;

    // The body's height; the drawer keeps its text parts' heights, so the
    // same body measured again (on the main thread) takes them.
    double heightOf(const core::Value& parts) {
        state.beginPost(1);
        return ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
            parts, width, maxHeight, 1, fontSize, false, spoilers, state);
    }
};

// The geometry of the message row's header.
struct ZBMPViewController::Header {
    // The values for a header with an avatar, whose button spans 5 to 55; the panel behind the
    // body starts at c + 5 = 59. header() replaces all four when avatars are hidden.
    double c = 54;  // the header's height
    double x = 59;  // where the name begins
    double y = 34;
    bool avatar = true;
};

// ---- creation ---------------------------------------------------------------------

std::shared_ptr<ZBMPViewController> ZBMPViewController::create(const core::Value& args) {
    auto screen = std::make_shared<ZBMPViewController>();
    // An id that is not a string is turned into its text, as the cache lookup and the request
    // parameter are both built from a string.
    screen->setMsgID(args["msgID"].isString() ? args["msgID"].stringValue() : args["msgID"].description());
    // A null id is left out, so that getMessageParams sees no box id and sends the message id
    // alone.
    if (args.has("boxID") && !args["boxID"].isNull()) screen->setBoxID(args["boxID"]);
    screen->setIsNotification(args["isNotification"].boolValue());
    const std::string title = args["title"].stringValue();
    screen->navigationItem().setTitle(title);
    screen->observe();
    return screen;
}

// The tap host and the two link callbacks refer to the viewer by plain reference, so they may be
// used only while it lives. loginCheck_ holds its own copy of the forum and has no such tie.
ZBMPViewController::ZBMPViewController()
    : MessageReaderScreen("ZBMPViewController", ""),
      iconLoader_(ZBIconLoader::initWithURLString(forum().url)),
      imageLoader_(ZBImageLoader::create(forum())),
      host_(std::make_shared<threadpage::ContentTapHost<ZBMPViewController>>(*this)),
      navigatorDelegate_(std::make_shared<threadpage::TextLinkDelegate>(
          [this](const std::string& address, bool longPress) { openTextLink(address, longPress); },
          [this](const std::string& address) {
              threadpage::openMailAddress(address, isViewLoaded() ? view() : nullptr);
          })) {
    loginCheck_ = [forum = forum()] { return ZBDataManager::shared().checkLoginStatus(forum); };
}

ZBMPViewController::~ZBMPViewController() {
    // Loads still running are stopped, and the table is cut loose from the viewer, since a view
    // hierarchy can hold on to it a little longer than the viewer lives.
    if (iconLoader_) iconLoader_->ThreadCancel();
    if (imageLoader_) imageLoader_->ThreadCancel();
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

void ZBMPViewController::observe() {
    shell::observeListNotices(*this, observations_, [](ui::ViewController& s) {
        if (auto* v = dynamic_cast<ZBMPViewController*>(&s); v && v->table_) v->table_->reloadData();
    });
}

// The shell's screen sizes already follow the orientation.
double ZBMPViewController::width() const { return ShellState::screenWidth(); }

double ZBMPViewController::fontSize() const { return shell::displayGlobals().postFontSize; }

// ---- view ---------------------------------------------------------------------------

void ZBMPViewController::loadView() {
    NamedScreen::loadView();
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    view()->setBackgroundColor(background);
    table_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, width(), 400));
    table_->setBackgroundColor(background);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, 1)));
    auto self = std::static_pointer_cast<ZBMPViewController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    view()->addSubview(table_);
    layoutTable();
}

void ZBMPViewController::layoutTable() {
    if (!table_) return;
    const bool portrait = ShellState::isPortrait();
    const double W = width();
    const double H = ShellState::screenHeight();
    // The points taken off depend on how the viewer was opened. A portrait phone 480 points high
    // gives 367, or 415 from a notification; the same phone in landscape, 320 high, gives 220 or
    // 275. A tablet loses 113 or 66 in both orientations.
    double h = H - 113;
    if (isNotification_)
        h = viewerOnTablet() ? H - 66 : (portrait ? H - 65 : H - 45);
    else if (!portrait && !viewerOnTablet())
        h = H - 100;
    table_->setFrame(ui::Rect(0, 0, W, h));
}

void ZBMPViewController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    threadpage::routeNavigatorLinksTo(navigatorDelegate_, true);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // A shake sets this flag to keep further shakes from stacking reply sheets; clearing it on
    // each appearance lets the next one work.
    isDealingWithShake_ = false;
    // Shown before: its row stays as it is until the cached message is read
    // again.
    if (!isLoading_) readCached();
    UIViewControllerZubrik::SetTitleViewWidth(*this, navigationItem().title(), width() - 170);
    layoutTable();
    if (table_) table_->reloadData();
}

void ZBMPViewController::viewDidAppear(bool animated) {
    NamedScreen::viewDidAppear(animated);
    (void)becomeFirstResponder();
    // Does nothing while the cache read of viewWillAppear still runs, as isLoading_ is set; on a
    // miss cachedArrived then starts the fetch itself. If the read missed before the viewer had
    // appeared, the fetch starts here.
    if (!isLoaded_) fetch();
    if (isNotification_) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // A viewer opened from a notification is presented, not pushed, so it needs its own way
        // out. The weak reference keeps the button and the viewer from owning each other.
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
            viewerText("Close"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
                if (auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock())) s->dismiss();
            }));
        if (core::Settings::shared().boolForKey("NotificationLoadingKey"))
            core::NotificationCenter::shared().post("notificationDoneKey", static_cast<const ui::ViewController*>(this));
    }
    setRightButton();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/pm/view");
}

void ZBMPViewController::viewWillDisappear(bool animated) {
    NamedScreen::viewWillDisappear(animated);
    // True just for the length of the transition: viewDidDisappear sets it back, so the two
    // methods have to stay a pair.
    core::Settings::shared().set("isDismissingModalViewKey", core::Value(true));
}

void ZBMPViewController::viewDidDisappear(bool animated) {
    NamedScreen::viewDidDisappear(animated);
    core::Settings::shared().set("isDismissingModalViewKey", core::Value(false));
}

void ZBMPViewController::setRightButton() {
    // The button shows exactly when viewerSheetButtons would return an entry: sending allows
    // Forward, and reporting needs the no-reply setting to be off. A change to one condition has
    // to be made to the other.
    if (!accountCanSendPM(forum().url) && !(forumReportsPM(forum().url) && !viewerNoReply())) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock())) s->presentSheet();
    });
    // The sheet reads record_, so the button waits until a message is in place. showMessage calls
    // this method again once both flags are settled.
    item->setEnabled(isLoaded_ && !isLoading_);
    navigationItem().setRightBarButtonItem(item);
}

// ---- fetching ----------------------------------------------------------------------

void ZBMPViewController::fetch() {
    // One request at a time, and none once a message is shown; cachedArrived clears isLoaded_ when
    // it wants another.
    if (isLoading_ || isLoaded_) return;
    isLoading_ = true;
    core::NotificationCenter::shared().post(
        "ShowLabelWithText", static_cast<const ui::ViewController*>(this),
        core::Value{{"text", core::format(viewerText("Loading\n%@..."), {core::Value(navigationItem().title())})}});
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    // Undone in showMessage, which success, failure and a worker that did not start all reach.
    if (table_) table_->setUserInteractionEnabled(false);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    const ForumRef forum = this->forum();
    // The login runs with the first fetch of a viewer opened from a notification; the flag is
    // cleared at once, so a retry asks for the message without logging in again.
    const bool login = isNotification_ && firstTimeComeFromNotification_;
    firstTimeComeFromNotification_ = false;
    const bool html = wantsHTML(storedForumConfig(forum.url), core::Settings::shared().boolForKey("enableBBcode", true));
    const int64_t level =
        ZBCacheManager::sharedInstance().LoadForumConfigValueForumURL("plugin_APILevelKey", forum.url).integerValue();
    const std::vector<core::Value> params = getMessageParams(msgID_, boxID_, level, html);
    // Serves as the sender's identity in the notice posted by the worker, which may outlive the
    // viewer and so must not reach through this pointer.
    const void* self = static_cast<const ui::ViewController*>(this);
    const BodyParsing parsing = BodyParsing::of(forum.url);
    const std::string notAvailable = viewerText(kViewerNotAvailable);
    // The body is parsed and measured on the worker too: a long one would
    // hold the main loop up.
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, login, params, self, parsing, notAvailable, measuring = bodyMeasuring(header().c)]() mutable {
            if (login) {
                core::NotificationCenter::shared().post("ShowLabelWithText", self,
                                                        core::Value{{"text", viewerText("Logging in...")}});
                viewerConfigAndLogin(forum);
            }
            core::Result<core::Value> answer = ZBDataManager::shared().callMethodWithParas(forum, "get_message", params);
            core::Value parts = partsOfAnswer(answer, parsing, notAvailable);
            // The number is dropped: what counts is that the drawer keeps the text heights, which
            // spares measureThenShow that work on the main thread.
            if (!parts.isNull()) (void)measuring.heightOf(parts);
            return Arrival{std::move(answer), std::move(parts)};
        },
        [](ZBMPViewController& s, Arrival a) { s.messageArrived(std::move(a)); }, "get_message");
    // A worker that could not start is treated as a failed answer. Without this call the table
    // would stay locked and isLoading_ would block later attempts.
    if (!started.ok()) messageArrived(Arrival{core::Result<core::Value>(started.error()), {}});
}

void ZBMPViewController::readCached() {
    // Read, parsed and measured on a worker: a long body would hold the main
    // loop up.
    // The load goes on until the row is made (or the cache has none), so no
    // fetch starts in between.
    isLoading_ = true;
    const std::string url = forum().url;
    const std::string id = msgID_;
    const BodyParsing parsing = BodyParsing::of(url);
    const std::string notAvailable = viewerText(kViewerNotAvailable);
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [url, id, parsing, notAvailable, measuring = bodyMeasuring(header().c)]() mutable {
            core::Result<core::Value> cached =
                ZBCacheManager::sharedInstance().LoadForumMessageMessageID(url, core::Value(id));
            core::Value parts = partsOfAnswer(cached, parsing, notAvailable);
            if (!parts.isNull()) (void)measuring.heightOf(parts);
            return Arrival{std::move(cached), std::move(parts)};
        },
        [](ZBMPViewController& s, Arrival a) { s.cachedArrived(std::move(a)); }, "message-cache");
    // Counts as a cache miss, so the message is fetched from the forum instead.
    if (!started.ok()) cachedArrived(Arrival{core::Result<core::Value>(started.error()), {}});
}

void ZBMPViewController::cachedArrived(Arrival arrival) {
    // A cached message ends the search: the forum is not asked. isLoading_ stays set until
    // showMessage, two steps on, clears it.
    if (arrival.answer.ok() && arrival.answer.value().isDict()) {
        takeMessage(arrival.answer.value(), std::move(arrival.parts));
        measureThenShow();
        return;
    }
    // Not in the cache: fetched once the viewer is on screen (by
    // viewDidAppear when it is still appearing); a row shown before goes.
    isLoading_ = false;
    // Cleared before the fetch below, which returns at once while isLoaded_ is set.
    if (isLoaded_) {
        isLoaded_ = false;
        if (table_) table_->reloadData();
    }
    if (appearanceState() == ui::AppearanceState::Appeared) fetch();
}

// Record, subject and parts change together, so the rows, the reply title and the gallery belong
// to the same message.
void ZBMPViewController::takeMessage(const core::Value& record, core::Value parts) {
    record_ = record;
    msgTitle_ = records::MessageRecord(record_).subject();
    parts_ = std::move(parts);
}

void ZBMPViewController::messageArrived(Arrival arrival) {
    const core::Result<core::Value>& answer = arrival.answer;
    if (answer.ok() && answer.value().isDict()) {
        takeMessage(answer.value(), std::move(arrival.parts));
        // The save works on its own copies and is not tied to the viewer, so it goes on even when
        // the viewer is closed meanwhile. A later appearance can then read the message from the
        // cache.
        const core::Value keep = record_;
        const ForumRef forum = this->forum();
        const std::string id = msgID_;
        (void)core::runInBackground(
            [keep, forum, id] {
                ZBCacheManager::noteWrite(
                    ZBCacheManager::sharedInstance().SaveForumMessageForumURLMessageID(keep, forum, core::Value(id)));
            },
            "message-save");
        measureThenShow();
        return;
    }
    isLoading_ = false;
    // A viewer opened from a notification stays silent and just remains empty; otherwise the user
    // gets an alert.
    if (!isNotification_) {
        // An answer that arrived but is no dictionary has no error of its own, so one is made for
        // the alert.
        const core::Error error =
            answer.ok() ? core::Error("zubrik", 2203, "The message could not be read.") : answer.error();
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), error, viewerText("Message Error"), 1);
    }
    // Leaves isLoaded_ false, so there are no rows, but releases the table and the activity
    // indicator. The next appearance reads the cache and, on a miss, asks the forum again.
    showMessage(false);
}

void ZBMPViewController::measureThenShow() {
    // The body is measured in this turn and drawn in the next: a long body's
    // measuring and its drawing each hold the main loop alone (the drawer
    // keeps the height, so the row takes it as it stands).
    if (table_) (void)bodyHeight(header().c);
    // isLoading_ is still set between this turn and the next, so an appearance in between starts
    // no second read. A viewer that has gone by then is skipped.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    core::MainQueue::shared().post(
        [weak] {
            if (auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock())) s->showMessage(true);
        },
        weak);
}

void ZBMPViewController::showMessage(bool loaded) {
    // The flags come first: the reload below asks for the number of rows and setRightButton for
    // the enabled state, and both read them.
    isLoading_ = false;
    if (loaded) isLoaded_ = true;
    if (table_) {
        table_->reloadData();
        table_->setUserInteractionEnabled(true);
    }
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    setRightButton();
    core::NotificationCenter::shared().post("HideActiveLabel", static_cast<const ui::ViewController*>(this));
}

// ---- rows --------------------------------------------------------------------------

int ZBMPViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return isLoaded_ ? 2 : 0; }

ZBMPViewController::Header ZBMPViewController::header() const {
    // Without avatars the name moves left and up, and the body starts 14 points higher (40 instead
    // of 54).
    if (shell::displayGlobals().hideAvatars) return Header{40, 15, 20, false};
    return Header{};
}

bool ZBMPViewController::showsReplyButtons() const { return accountCanSendPM(forum().url) && !viewerNoReply(); }

BodyMeasuring ZBMPViewController::bodyMeasuring(double c) const {
    const double M = shell::displayGlobals().maxPostHeight;
    // The width leaves 15 points on either side, where messageCell draws the body. messageCell
    // gives the drawer 2 * M together with a start below the header; measuring begins at the body
    // itself, so the header is taken off here: with M at 1000 and c at 54 the limit is 1946.
    return BodyMeasuring{width() - 30, 2 * M - c, fontSize(), spoilers_, drawing_};
}

double ZBMPViewController::bodyHeight(double c) {
    BodyMeasuring measuring = bodyMeasuring(c);
    const double height = measuring.heightOf(parts_);
    // Keeps what the measuring recorded, so that the drawing goes on with the same state. This
    // replaces the viewer's drawing_, so the method belongs on the main thread.
    drawing_ = std::move(measuring.state);
    return height;
}

double ZBMPViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The label starts 14 points down, which leaves 16 below it. Without a subject the height is 0
    // and an empty row of 30 points remains.
    if (indexPath.row == 0) return subjectHeight() + 30;
    const Header h = header();
    // With a header of 54 and a body of 100 the row is 164 high. The reply buttons start at 54 +
    // 100 + 15 = 169 and are 40 high, so the 45 added make it 209, just where they end.
    double height = h.c + bodyHeight(h.c) + 10;
    if (showsReplyButtons()) height += 45;
    return std::max(68.0, height);
}

std::shared_ptr<ui::TableViewCell> ZBMPViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                      const ui::IndexPath& indexPath) {
    if (!isLoaded_) return std::make_shared<ui::TableViewCell>();
    return indexPath.row == 0 ? subjectCell() : messageCell();
}

double ZBMPViewController::subjectHeight() const {
    if (msgTitle_.empty()) return 0;
    // No taller than a post row may be: a subject of a megabyte leaves the
    // message within reach below it.
    return gfx::measureText(msgTitle_, messagePageStyle().titleFont.at(fontSize()), width(), 0,
                            gfx::LineBreak::WordWrap, shell::displayGlobals().maxPostHeightLimit)
        .height;
}

std::shared_ptr<ui::TableViewCell> ZBMPViewController::subjectCell() {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const double W = width();
    const gfx::Font font = messagePageStyle().titleFont.at(fontSize());
    auto label = std::make_shared<ui::Label>(msgTitle_, ui::Rect(10, 14, W - 20, subjectHeight()));
    label->setFont(font);
    label->setTag(2);
    label->setNumberOfLines(0);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setTextColor(style.title);
    label->setHighlightedTextColor(style.highlightedText);
    label->setBackgroundColor(shell::themeColors().GlobalThreadBGColor);
    cell->contentView().addSubview(label);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBMPViewController::messageCell() {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const shell::TopicRowStyle style = shell::topicRowStyle();
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    ui::View& content = cell.get()->contentView();
    content.setBackgroundColor(background);
    const double W = width();
    const double F = fontSize();
    // The width of the time column grows with the font: 130 points at size 14, 195 at size 20. The
    // name and the recipients line give up the same width.
    const double E = (F - 2) * 130 / 12;
    const Header hd = header();
    const bool fromSent = viewerNoReply();
    const Person person = personOf(record_, fromSent ? Box::Sent : Box::Inbox);
    // Making the row also sets the reply address: replyPMwithQuote reads usernameStr_, so it
    // depends on this having run. For a sent message it is the first recipient.
    usernameStr_ = person.userName;
    userDisplayName_ = person.hasDisplayName ? person.shownName : std::string();

    // The panel behind the body comes first, so that the drawing lies on it.
    auto panel = std::make_shared<ui::View>(ui::Rect(5, hd.c + 5, W - 10, 10));
    panel->setBackgroundColor(shell::themeColors().GlobalThreadFrameColor);
    panel->setBorderWidth(1);
    const MessagePageStyle page = messagePageStyle();
    // The panel is the thread frame colour.
    panel->setBorderColor(page.messageBoxBorder);
    panel->setTag(kBoxViewTag);
    content.addSubview(panel);

    auto label = [&](const std::string& text, const ui::Rect& frame, const gfx::Font& font, gfx::Color color,
                     int tag) { return addMessageLabel(content, text, frame, font, color, tag); };
    const bool several = fromSent && recipientCount(record_) >= 2;
    // The name moves up 20 points, from 34 to 14 with an avatar, to free its line for the other
    // recipients.
    const double nameY = several ? hd.y - 20 : hd.y;
    label(person.shownName, ui::Rect(hd.x, nameY, W - hd.x + 5 - E, F + 5), page.authorFont.at(F),
          style.timeText, 4);
    if (several)
        label(othersLine(record_, Box::Sent), ui::Rect(hd.x, hd.y, W - hd.x + 5 - E, F + 5), page.recipientsFont,
              style.secondaryText, 7);
    auto time = label(messageTime(record_, "sent_date"), ui::Rect(W - E - 10, hd.y + 4, E, F + 1),
                      page.timeFont.at(F), style.timeText, 5);
    time->setTextAlignment(gfx::TextAlign::Right);

    if (hd.avatar) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // Copied into the button's action, so that a tap opens the profile of the person this row
        // was made for. The viewer is held weakly there, as it owns the table that holds the
        // button.
        const std::string name = usernameStr_;
        const AvatarButton face = makeAvatarButton(ui::Rect(5, 5, 50, 50), name, [weak, name] {
            if (auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock())) s->showUserInfo(name);
        });
        face.button->setTag(6);
        const std::string iconURL = records::MessageRecord(record_).iconURL();
        if (!iconURL.empty()) iconLoader_->getIconFromURLIconViewIconURL(person.shownName, face.avatar, iconURL);
        content.addSubview(face.button);
        if (records::MessageRecord(record_).isOnline()) {
            auto badge = std::make_shared<ui::Label>(" ", ui::Rect(40, 40, 10, 10));
            badge->setBackgroundColor(style.badge);
            // The badge lies on the avatar (40 to 50 within 5 to 55); without this it would
            // swallow taps meant for the button.
            badge->setUserInteractionEnabled(false);
            badge->setAccessibilityLabel("online");
            content.addSubview(badge);
        }
    }

    // The body, measured first (the spoiler counter starts at 0 for each).
    const double B = bodyHeight(hd.c);
    shell::applyPostDisplay(drawing_);
    drawing_.beginPost(1);
    const double M = shell::displayGlobals().maxPostHeight;
    // Starts 5 points below the header, on the panel. Taps in the body come back through host_ to
    // the action methods below; the image loader is lent as a plain pointer and stays the
    // viewer's.
    const double h = ZBContentDrawer::sharedInstance()
                         .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                             content, host_, 15, W - 30, hd.c + 5, 2 * M, 1, parts_, F,
                             {.ImageLoader = imageLoader_.get(), .SpoilFlag = spoilers_, .state = &drawing_});
    // The panel was put in 10 points high, since its height is known only now. With c at 54 and h
    // at 159 it gets 164 - 59 - 5 = 100 points and ends at 159. The 68 is the row's least height,
    // as in tableViewHeightForRowAtIndexPath.
    panel->setFrame(ui::Rect(5, hd.c + 5, W - 10, std::max(h + 5, 68.0) - (hd.c + 5) - 5));

    if (showsReplyButtons()) {
        const bool toAll = recipientCount(record_) >= 2;
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        auto make = [&](const char* title, const ui::Rect& frame, int tag, bool all) {
            auto b = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, frame);
            b->setTitle(viewerText(title));
            b->setTag(tag);
            b->addAction(ui::TouchUpInside, [weak, all] {
                auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock());
                if (!s) return;
                if (all)
                    s->replyPMToAll();
                else
                    s->replyPM();
            });
            content.addSubview(b);
        };
        const double y = hd.c + B + 15;
        if (toAll) {
            make("Reply", ui::Rect(4, y, W / 2 - 8, 40), kReplyButtonTag, false);
            make("Reply to All", ui::Rect(W / 2 + 4, y, W / 2 - 8, 40), kReplyAllButtonTag, true);
        } else {
            make("Reply", ui::Rect(4, y, W - 8, 40), kReplyButtonTag, false);
        }
    }
    return cell;
}

// ---- the drawer's actions ----------------------------------------------------------

void ZBMPViewController::spoilerShowTime(const ZBContentAction& action) {
    if (action.index < 0) return;
    const std::string key = std::to_string(action.index);
    // A flag is text under the spoiler's index: the first tap on spoiler 2 stores "1", the next
    // one "0". The reload follows because an opened or closed spoiler changes the row's height.
    spoilers_.set(key, spoilers_[key].boolValue() ? "0" : "1");
    if (table_) table_->reloadData();
}

void ZBMPViewController::fullScreenShowTime(const ZBContentAction& action) {
    // Built from the same parts and spoiler flags as the drawing, since the tapped picture is
    // looked up by its position in this list. A negative index starts the gallery at the first
    // picture.
    const std::vector<ZBGalleryImage> images =
        ZBContentDrawer::galleryImages(parts_, spoilers_, shell::displayGlobals().hideQuoteImages);
    core::Value thumbs = core::Value::array(), full = core::Value::array();
    for (const ZBGalleryImage& i : images) {
        thumbs.push(core::Value(i.thumbnail));
        full.push(core::Value(i.fullSize));
    }
    core::Value info{{"description", msgTitle_},
                     {"selected_index", int64_t(std::max(0, action.index))},
                     {"thumbnail_url", thumbs},
                     {"full_size_url", full}};
    // The gallery cancels its loader when it goes: it gets one of its own, so the
    // message keeps loading its pictures afterwards.
    auto gallery = ZBPhotoFullScreenController::initWithInfoDict(info, ZBImageLoader::create(forum()));
    presentViewController(std::make_shared<ui::NavigationController>(gallery), true);
}

void ZBMPViewController::gotoYoutube(const ZBContentAction& action) {
    // The address can still carry XML entities from the body, such as the one for an ampersand,
    // which have to be decoded before it is opened; gotoEmbedURL and gotoURL do the same.
    if (auto* nav = navigationController())
        UINavigationControllerZubrik::openYoutubeLink(*nav, NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address)));
}

void ZBMPViewController::gotoEmbedURL(const ZBContentAction& action) {
    if (auto* nav = navigationController())
        UINavigationControllerZubrik::openLink(*nav, {NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address))});
}

void ZBMPViewController::gotoURL(const ZBContentAction& action) {
    (void)openTextLink(NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address)), false);
}

threadpage::LinkAction ZBMPViewController::openTextLink(const std::string& address, bool longPress) {
    // The long press is remembered across calls: a following call with longPress false is still
    // routed as a long press, until an action ends as LinkAction::Opener and clears the field.
    if (longPress) longPressDetected_ = true;
    threadpage::RouteContext routing = threadpage::routeContextForForum(forum().url);
    threadpage::readAsMessageViewer(routing);
    threadpage::LinkActionContext context;
    context.longPress = longPressDetected_;
    context.loggedIn = loginCheck_;
    const auto done = threadpage::actOnRoute(*this, threadpage::routeLink(address, routing), context);
    if (done == threadpage::LinkAction::Opener) longPressDetected_ = false;
    return done;
}

// ---- sheets and the composer -------------------------------------------------------

void ZBMPViewController::showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool fromBarButton) {
    sheet_ = sheet;
    auto right = navigationItem().rightBarButtonItem();
    if (fromBarButton && viewerOnTablet() && right) {
        sheet->showFromBarButtonItem(*right, true);
        return;
    }
    ui::View* host = nullptr;
    // A pushed viewer takes the view one level above its parent, a presented one that of the
    // parent itself. Where a level is missing the next inner view is used, down to the viewer's
    // own.
    if (ui::ViewController* parent = parentViewController()) {
        ui::ViewController* above = isNotification_ ? parent : parent->parentViewController();
        if (!above) above = parent;
        host = above->view();
    }
    if (!host && isViewLoaded()) host = view();
    if (host) sheet->showInView(*host);
}

void ZBMPViewController::presentSheet() {
    const std::vector<std::string> buttons =
        viewerSheetButtons(accountCanSendPM(forum().url), viewerNoReply(), recipientCount(record_), forumReportsPM(forum().url));
    auto sheet = std::make_shared<ui::ActionSheet>();
    // Only the shown titles are translated; the handler compares the untranslated ones in buttons.
    for (const std::string& b : buttons) sheet->addButtonWithTitle(viewerText(b.c_str()));
    // Added last, so its index equals buttons.size(): with Forward, Reply and Report at 0 to 2,
    // Cancel is 3 and the range test in the handler drops it.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(viewerText("Cancel")));
    sheet->setTag(kSheetTag);
    // While the sheet is up the user can neither go back nor open a second one. The handler
    // restores both before it looks at the choice, so Cancel restores them too.
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setDidDismissHandler([weak, buttons](ui::ActionSheet&, int index) {
        auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock());
        if (!s) return;
        s->navigationItem().setHidesBackButton(false);
        if (auto right = s->navigationItem().rightBarButtonItem()) right->setEnabled(true);
        if (index < 0 || size_t(index) >= buttons.size()) return;
        const std::string& choice = buttons[size_t(index)];
        if (choice == "Forward") s->forwardPM();
        else if (choice == "Reply") s->replyPM();
        else if (choice == "Reply to All") s->replyPMToAll();
        else if (choice == "Report") s->presentReportPMActionSheet();
    });
    showSheet(sheet, true);
}

void ZBMPViewController::askReply(bool toAll) {
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", "Cancel", "",
        toAll ? std::vector<std::string>{"Reply All", "Reply All with Quote"}
              : std::vector<std::string>{"Reply", "Reply with Quote"});
    sheet->setTag(toAll ? kReplyAllSheetTag : kReplySheetTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setDidDismissHandler([weak, toAll](ui::ActionSheet& sh, int index) {
        auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock());
        if (!s || index == sh.cancelButtonIndex()) return;
        // Counted from the first choice, so the place of Cancel among the indexes does not matter:
        // the one after it is the quoting choice, whichever pair of titles is shown.
        const bool quote = index == sh.firstOtherButtonIndex() + 1;
        if (toAll) {
            s->replyPMToAllWithQuote(quote);
        } else {
            s->replyPMwithQuote(quote);
        }
    });
    showSheet(sheet, false);
}

void ZBMPViewController::replyPM() { askReply(false); }

void ZBMPViewController::replyPMToAll() { askReply(true); }

void ZBMPViewController::openComposerWithCachedBody(int type, std::optional<std::string> title,
                                                    std::vector<std::string> recipients, bool emptyIsNone) {
    // The body quoted or forwarded is the cached message's (the one shown
    // when the cache has none), read on a worker: a long one would hold the
    // main loop up. The composer opens while the viewer lives.
    auto open = [type, title, recipients, emptyIsNone](ZBMPViewController& s, std::string body) {
        // Forwarding passes emptyIsNone, so an empty body leaves messageBody out of the composer's
        // arguments; a quoting reply passes the empty string on.
        s.openComposer(type, title, emptyIsNone && body.empty() ? std::nullopt : std::optional(std::move(body)),
                       recipients);
    };
    const std::string url = forum().url;
    const std::string id = msgID_;
    // Taken now, since record_ belongs to the main thread and may be replaced while the worker
    // reads.
    const core::Value shown = record_;
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [url, id, shown] {
            // Anything but a dictionary counts as not cached, and the body of the record on screen
            // is used.
            const core::Value cached = ZBCacheManager::sharedInstance().LoadForumMessageMessageID(url, core::Value(id));
            return records::MessageRecord(cached.isDict() ? cached : shown).textBody();
        },
        open, "message-body");
    // Without a worker the composer opens at once with the body on screen, and the cache is not
    // asked.
    if (!started.ok()) open(*this, records::MessageRecord(record_).textBody());
}

void ZBMPViewController::openComposer(int type, std::optional<std::string> title, std::optional<std::string> body,
                                      std::vector<std::string> recipients) {
    // The message id goes with every composer type; for a report in the user's own words it is all
    // that is given.
    ComposerFields fields{msgID_, std::move(title), std::move(body), std::move(recipients)};
    auto composer = shell::makeScreenFor(forum(), "ZBConversationComposeController", composerArgs(type, fields));
    auto nav = std::make_shared<ui::NavigationController>(composer);
    if (viewerOnTablet()) nav->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presentViewController(nav, true);
}

void ZBMPViewController::replyPMwithQuote(bool quote) {
    // The forum knows members by user name: the name the header shows
    // (userDisplayName_) is no address. Reply to All sends user names too.
    const std::string to = usernameStr_;
    std::vector<std::string> recipients;
    // An empty name is not passed on: composerArgs then leaves the recipients out and the composer
    // opens without an addressee.
    if (!to.empty()) recipients.push_back(to);
    if (quote)
        openComposerWithCachedBody(kComposeReplyWithQuote, replyTitle(msgTitle_), std::move(recipients), false);
    else
        openComposer(kComposeReply, replyTitle(msgTitle_), std::nullopt, std::move(recipients));
}

void ZBMPViewController::replyPMToAllWithQuote(bool quote) {
    const std::string own = forum().account;
    if (quote)
        openComposerWithCachedBody(kComposeReplyWithQuote, replyTitle(msgTitle_), replyToAllRecipients(record_, own),
                                   false);
    else
        openComposer(kComposeReply, replyTitle(msgTitle_), std::nullopt, replyToAllRecipients(record_, own));
}

void ZBMPViewController::forwardPM() {
    // The subject goes unchanged, without the "Re:" of a reply, and no recipients are given; an
    // empty subject or body is passed as none.
    openComposerWithCachedBody(kComposeForward, msgTitle_.empty() ? std::nullopt : std::optional(msgTitle_), {},
                               true);
}

void ZBMPViewController::presentReportPMActionSheet() {
    const std::vector<std::string> reasons{viewerText("It's spam!"), viewerText("Others")};
    auto sheet = std::make_shared<ui::ActionSheet>(viewerText("Please choose the report reason"), viewerText("Cancel"), "", reasons);
    sheet->setTag(kReportSheetTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setDidDismissHandler([weak, reasons](ui::ActionSheet& sh, int index) {
        auto s = std::dynamic_pointer_cast<ZBMPViewController>(weak.lock());
        if (!s || index == sh.cancelButtonIndex()) return;
        // The first reason is sent straight away, in the wording the button showed; the other
        // opens the composer for a text of the user's own.
        if (index == sh.firstOtherButtonIndex()) {
            s->reportPM(reasons[0]);
        } else {
            s->openComposer(kComposeReport, std::nullopt, std::nullopt, {});
        }
    });
    showSheet(sheet, true);
}

void ZBMPViewController::reportPM(const std::string& preset) {
    core::Settings& settings = core::Settings::shared();
    const std::string url = forum().url;
    // 0 turns the signature off, 1 takes newSignatureString and any other value
    // defaultSignatureString. At 0 the default is still read, but reportReason leaves it out.
    const int64_t mode = settings.integerForKey("newEnabledSignature");
    const std::string signature =
        settings.stringForKey(mode == 1 ? "newSignatureString" : "defaultSignatureString");
    const std::string reason =
        reportReason(preset, settings.integerForKey("VTRS_enabledZBSignature:" + url), mode != 0, signature);
    core::NotificationCenter::shared().post("ShowLabelWithText", static_cast<const ui::ViewController*>(this),
                                            core::Value{{"text", viewerText("Reporting...")}});
    // Undone in the done handler, which is also called when the worker did not start, so the view
    // does not stay locked.
    if (isViewLoaded()) view()->setUserInteractionEnabled(false);
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    const ForumRef forum = this->forum();
    const std::vector<core::Value> params{core::Value(msgID_), core::Value::data(core::Bytes(reason.begin(), reason.end()))};
    auto done = [](ZBMPViewController& s, core::Result<core::Value> answer) {
        if (!answer.ok())
            ZBDataManager::handleErrorAlertErrErrTitleOperation(s.shared_from_this(), answer.error(),
                                                                viewerText("Message Error"), 5);
        if (s.isViewLoaded()) s.view()->setUserInteractionEnabled(true);
        ui::Application::shared().setNetworkActivityIndicatorVisible(false);
        core::NotificationCenter::shared().post("HideActiveLabel", static_cast<const ui::ViewController*>(&s));
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "report_pm", params); }, done,
        "report_pm");
    if (!started.ok()) done(*this, core::Result<core::Value>(started.error()));
}

void ZBMPViewController::showUserInfo(const std::string& userName) {
    // An empty std::function is tested for before the call, which would throw otherwise. A viewer
    // opened from a notification leads to no profile, and neither does a missing login.
    if (isNotification_ || !loginCheck_ || !loginCheck_() || userName.empty()) return;
    if (userName == forum().account) return;
    auto profile =
        shell::makeScreenFor(forum(), "ZBUserInfoController", core::Value{{"isOther", true}, {"userName", userName}});
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(profile, true);
}

void ZBMPViewController::dismiss() {
    core::NotificationCenter::shared().post("NOTIFY_PUSHNOTIFICATIONDONE", static_cast<const ui::ViewController*>(this));
    // The navigation controller around the viewer is what was presented.
    ui::ViewController* presented = navigationController();
    (presented ? presented : this)->dismissViewController(true);
}

void ZBMPViewController::motionEnded(ui::Motion motion, const ui::Event& event) {
    // An event that is not handled here goes on to the base class, a second shake included while
    // the first one is dealt with.
    if (motion != ui::Motion::Shake || !core::Settings::shared().boolForKey("newEnableShakeToReply") ||
        isDealingWithShake_) {
        NamedScreen::motionEnded(motion, event);
        return;
    }
    isDealingWithShake_ = true;
    replyPM();
}

// ---- rotation ------------------------------------------------------------------------

void ZBMPViewController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    lists::rotation::recordOrientation(orientation);
    layoutTable();
    UIViewControllerZubrik::SetTitleViewWidth(*this, navigationItem().title(), width() - 170);
    // Row heights and frames were worked out for the old width, so both rows are made again.
    if (table_) table_->reloadData();
}

}  // namespace messages
