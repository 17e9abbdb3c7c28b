/*
 * Shows a list of forums, either a category's pages or the results of a search (eType_ 2), and
 * opens the forum of a chosen row. viewWillAppear restores the list kept in the settings, and
 * viewDidAppear asks the network only when that list is not marked as loaded. A load passes from
 * refreshContent or loadMore to a background worker, returns through pageLoaded or searchLoaded,
 * and ends in finishLoad, which releases the claim on forums_ and unlocks the screen. Opening a
 * forum first writes its settings and current account, then starts the entry in the background.
 */
#include "directory/ZBEntranceController.h"

#include <algorithm>
#include <cmath>

#include "core/DateFormat.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "services/ConnectorPath.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/AppDelegate.h"
#include "content/ZBIconLoader.h"
#include "shell/ForumIcon.h"
#include "shell/Screens.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ListChrome.h"
#include "shell/ShellText.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace directory {

namespace entrancedetail {

bool nonEmptyText(const core::Value& v) { return v.isString() && !v.stringValue().empty(); }

// Measures on one line inside a very wide box, so the result is the text's natural width, with no
// wrapping to narrow it.
double textWidth(const std::string& text, const gfx::Font& font) {
    ui::Label probe(text);
    probe.setFont(font);
    probe.setNumberOfLines(1);
    return probe.sizeThatFits(ui::Size(100000, 1000)).width;
}

// Drops the last `count` characters (code points) of a UTF-8 text.
std::string dropLastCharacters(const std::string& text, size_t count) {
    size_t end = text.size();
    while (count > 0 && end > 0) {
        // Steps back one byte, then over UTF-8 continuation bytes, so the cut never splits a
        // character. For "aé" (61 C3 A9) and a count of 1, end goes 3, 2, 1 and "a" is left. A
        // count beyond the length gives an empty text.
        --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        --count;
    }
    return text.substr(0, end);
}

// Counts the bytes that are not UTF-8 continuation bytes, one for each code point: "aé" has three
// bytes and gives 2.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace entrancedetail

// forums_ works on list_.loader, so list_ has to be declared before it in the class; members are
// initialised in declaration order, not in the order written here.
ZBEntranceController::ZBEntranceController(int entranceType)
    : lists::ListScreenFrame("ZBEntranceController", std::string()),
      eType_(entranceType),
      list_(addTab(0, {.row = kForumRowHeight})),
      forums_(list_.loader) {
    metrics_.footerHeight = kForumListFooterHeight;
    // Leaving a forum from its guest screen while this search list is in the
    // start screen's stack brings the accounts tab forward when it shows again.
    auto& center = core::NotificationCenter::shared();
    // Both handlers capture a bare this, so the registrations held in observations_ must not
    // outlive the controller.
    observations_.push_back(center.addObserver("SwitchTabToMe", nullptr, [this](const core::Notification&) {
        if (eType_ == 2) needSwitchToTabMe_ = true;
    }));
    // viewDidAppear posts this notice on each appearance. The first screen to appear therefore
    // clears the flag of the others, and the tab is not switched a second time.
    observations_.push_back(center.addObserver("SwitchTabToMeDone", nullptr,
                                               [this](const core::Notification&) { needSwitchToTabMe_ = false; }));
}

ZBEntranceController::~ZBEntranceController() { detachTables({list_.table.get()}); }

// These keys also serve behind the "VTRR_hasForceRefreshed:" prefix, which marks a stored list as
// loaded. The category keys use the name while the request uses categoryID_, so names have to be
// distinct for each category to keep its own list.
std::string ZBEntranceController::listKey() const { return "VTRD_forumDirectoryByPopularity:" + categoryName_; }
std::string ZBEntranceController::totalKey() const { return "VTRD_forumTotalNumber:" + categoryName_; }
std::string ZBEntranceController::searchKey() const { return "VTRD_forumSearchResults:" + searchStr_; }

void ZBEntranceController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    // The table has to exist before addRefreshHeader attaches a header to this tab.
    list_.table = addListTable(tableTag(), false);
    // Only the category lists show the pull-to-refresh header; a search list
    // reloads on the same pull without it.
    if (eType_ != 2) addRefreshHeader(list_, curW());
    observeNotices();
}

void ZBEntranceController::reloadShownTable() {
    if (!list_.table) return;
    // The footer shows the number of forums held, so it is rebuilt along with the rows.
    list_.table->reloadData();
    updateLoadMoreView();
}

void ZBEntranceController::updateLoadMoreView() {
    // Search results come in one answer with no further pages, so they get no load-more footer.
    if (!list_.table || eType_ == 2) return;
    shell::replaceLoadMoreFooter(list_.footer, list_.table.get(), canLoadMore_, metrics_, curW(),
                                 NSStringZubrik::ZBdisplayInEnglish("Forums"), int64_t(forums_.records().size()),
                                 totalForumsNumber_);
}

void ZBEntranceController::listLaidOut(ListTab&) {
    // addNoResultMessage leaves labels that are already there untouched, so without the removal
    // they would keep the frames of the old size.
    if (noResultShown_) {
        // The message placed again for the new size.
        removeNoResultMessage();
        addNoResultMessage();
    }
    updateLoadMoreView();
}

void ZBEntranceController::viewWillAppear(bool) {
    tintNavigationBar(*this, false);
    core::Settings& settings = core::Settings::shared();
    if (eType_ == 2) {
        // A one-time request to ignore the stored results: the flag is cleared first, and the
        // search then runs again without reading the settings.
        if (needRemoveForumSearchResults_) {
            needRemoveForumSearchResults_ = false;
            // A list that is already loading is left alone below, since its answer is about to
            // replace the records anyway.
            refreshContent();
        } else if (!forums_.isLoading()) {
            const core::Value cached = settings.valueForKey(searchKey());
            if (cached.isArray()) {
                forums_.setRecords(cached);
                // Stored rows can be shown and still count as not loaded. Without the mark,
                // viewDidAppear searches again while the old rows stay visible.
                forums_.setLoaded(settings.boolForKey("VTRR_hasForceRefreshed:" + searchKey(), false));
                reloadShownTable();
            } else {
                forums_.setLoaded(false);
            }
        }
        UpdateLandScapeMode();
        return;
    }
    const int64_t storedTotal = settings.integerInRange(totalKey(), 0, storednumbers::kMaxCount, 0);
    // Zero means that no total is stored, and the number already held is then kept.
    if (storedTotal > 0) publicForumsNumber_ = storedTotal;
    const core::Value cached = settings.valueForKey(listKey());
    if (cached.isArray() && !forums_.isLoading()) {
        forums_.setRecords(cached);
        const int64_t count = int64_t(cached.size());
        // The total is never lower than the rows at hand: 45 stored forums with a stored total of
        // 40 give 45, and with no stored total also 45.
        totalForumsNumber_ = std::max(count, storedTotal);
        canLoadMore_ = count < publicForumsNumber_;
        // The next page follows the last full one the list holds; forums
        // of it the list holds already are not listed twice (pageLoaded).
        indexCounterByPopularity_ = std::max(1, int(count / kForumsPerPage));
        forums_.setLoaded(settings.boolForKey("VTRR_hasForceRefreshed:" + listKey(), false));
        reloadShownTable();
    } else if (!forums_.isLoading()) {
        // With nothing stored the list counts as not loaded, which makes viewDidAppear fetch the
        // first page.
        forums_.setLoaded(false);
    }
    setTitle(NSStringZubrik::ZBdisplayInEnglish(categoryName_));
    UpdateLandScapeMode();
}

void ZBEntranceController::viewDidAppear(bool) {
    if (needSwitchToTabMe_) {
        needSwitchToTabMe_ = false;
        if (ui::TabBarController* tabs = tabBarController()) tabs->setSelectedIndex(2);
    }
    // Posted after this screen has dealt with its own flag; posted earlier, the notice would clear
    // the flag before it could switch the tab.
    core::NotificationCenter::shared().post("SwitchTabToMeDone", this);
    deselectTables();
    if (!forums_.isLoaded() && !forums_.isLoading()) refreshContent();
}

void ZBEntranceController::refreshContent() {
    if (eType_ == 2) {
        forums_.setLoaded(false);
        postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Searching Network..."));
        getSearchForumResultInAnotherThread();
        return;
    }
    forums_.setLoaded(false);
    // The page counter goes back before claim() can refuse the load, so the callers for category
    // lists check isLoading() first. Otherwise a running load of a later page would lose its
    // place.
    indexCounterByPopularity_ = 1;
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Loading Forums by Popularity..."));
    getDirectoryByPopularityInAnotherThread();
}

// Returns true when a page was asked for. The counter moves ahead of the request, and pageLoaded
// moves it back if the page fails.
bool ZBEntranceController::loadMore() {
    if (eType_ == 2 || !canLoadMore_ || forums_.isLoading()) return false;
    // A full last page leaves canLoadMore_ set, so reaching the known total is a second reason to
    // stop.
    if (int64_t(forums_.records().size()) >= totalForumsNumber_) return false;
    ++indexCounterByPopularity_;
    forums_.setLoaded(false);
    postShowLabel(NSStringZubrik::ZBdisplayInEnglish("Loading Forums by Popularity..."));
    getDirectoryByPopularityInAnotherThread();
    return true;
}

void ZBEntranceController::getDirectoryByPopularityInAnotherThread() {
    // Lets one load run at a time. Every path after a successful claim has to end in finishLoad,
    // or the list stays claimed and the screen locked.
    if (!forums_.claim()) return;
    setUserInteraction(false);
    // The worker gets copies of the page and category, so it reads no member of the controller
    // while the main thread may change them.
    const int page = indexCounterByPopularity_;
    const std::string categoryID = std::to_string(categoryID_);
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [page, categoryID] {
            ZBDirManager dir;
            return dir.getDirectoryByCategoryIDForumsPerPagePageNumber(core::Value(categoryID), kForumsPerPage, page);
        },
        [page](ZBEntranceController& self, core::Value answer) { self.pageLoaded(page, answer); }, "ZBDirectoryForums");
    // A worker that could not start is treated as a failed page, so the counter, the claim and the
    // loading display are all put back in one place.
    if (!started.ok()) pageLoaded(page, core::Value());
}

// An answer that is not an array means failure and leaves the rows and settings as they were. An
// empty array is a success that ends the paging.
void ZBEntranceController::pageLoaded(int page, const core::Value& answer) {
    if (answer.isArray()) {
        // A page shorter than kForumsPerPage is taken as the last one.
        canLoadMore_ = answer.size() >= size_t(kForumsPerPage);
        // Page 1 replaces the list, while a later page adds only the forums not yet in it. Forums
        // can move between pages from one request to the next.
        forums_.takePage(page <= 1 ? answer : forumsNotListed(forums_.records(), answer), page <= 1);
        core::Settings& settings = core::Settings::shared();
        // Stores the whole merged list, not just this page, so viewWillAppear can restore all the
        // pages loaded so far.
        settings.set(listKey(), forums_.records());
        settings.set("VTRR_hasForceRefreshed:" + listKey(), true);
        settings.set(totalKey(), publicForumsNumber_);
        totalForumsNumber_ = publicForumsNumber_;
    } else if (page > 1) {
        // The page that failed is asked again by the next load-more.
        indexCounterByPopularity_ = page - 1;
    }
    finishLoad(answer.isArray());
}

// The common end of page and search loads, for success and failure alike. The refresh header
// closes in both cases, but its date moves only on success. Search lists have no header and skip
// that part.
void ZBEntranceController::finishLoad(bool refreshed) {
    forums_.finish(!refreshed);
    postReload();
    if (list_.refresh && list_.table) {
        if (refreshed) list_.refresh->setLastUpdatedDate(core::date::now());
        list_.refresh->refreshScrollViewDataSourceDidFinishLoading(*list_.table);
    }
    setUserInteraction(true);
    postHideLabel();
}

void ZBEntranceController::getSearchForumResultInAnotherThread() {
    if (!forums_.claim()) return;
    setUserInteraction(false);
    // The worker searches for a copy of the text, independent of the controller's lifetime.
    const std::string text = searchStr_;
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [text] {
            ZBDirManager dir;
            return dir.search(core::Value(text));
        },
        [](ZBEntranceController& self, core::Value answer) { self.searchLoaded(answer); }, "ZBDirectorySearch");
    if (!started.ok()) searchLoaded(core::Value());
}

void ZBEntranceController::searchLoaded(const core::Value& answer) {
    if (answer.isArray()) {
        // Any earlier message goes first, which also gives the view its touches back; an empty
        // answer then puts the message up again.
        removeNoResultMessage();
        forums_.takePage(answer, true);
        core::Settings& settings = core::Settings::shared();
        // An empty result is not stored, so the same search is asked again on a later visit
        // instead of being restored as an empty list.
        if (answer.size() > 0) {
            settings.set(searchKey(), answer);
            settings.set("VTRR_hasForceRefreshed:" + searchKey(), true);
        } else {
            addNoResultMessage();
        }
    }
    // A failed search keeps the list and never shows the no-result message.
    finishLoad(answer.isArray());
}

void ZBEntranceController::addNoResultMessage() {
    if (!isViewLoaded()) return;
    ui::View& host = *view();
    const shell::DirectoryRowStyle style = shell::directoryRowStyle();
    const double width = host.bounds().width();
    // The vertical position comes from the screen height, not the view's: a height of 800 gives a
    // middle of 400, so the title starts at 360.
    const double middle = std::round(ShellState::screenHeight() / 2);
    if (!host.viewWithTag(kNoResultTitleTag)) {
        // Centred lines of the theme's text colour, each as high as its text,
        // the hint below the title.
        double top = middle - 40;
        const std::pair<const char*, double> lines[] = {
            {"Forums not found", 18}, {"Try enter domain name or more unique keywords.", 14}};
        // The tags count upward, so kNoResultHintTag has to be kNoResultTitleTag + 1 for the hint
        // to be found and removed later.
        int tag = kNoResultTitleTag;
        for (const auto& [text, size] : lines) {
            auto label = std::make_shared<ui::Label>(NSStringZubrik::ZBdisplayInEnglish(text));
            label->setTag(tag++);
            label->setFont(gfx::Font::system(size));
            label->setNumberOfLines(0);
            label->setTextAlignment(gfx::TextAlign::Center);
            label->setTextColor(style.message);
            label->setBackgroundColor(style.clear);
            label->setAutoresizingMask(ui::FlexibleWidth);
            // Wrapped text may grow to 122 points and no further. A title 22 points high that
            // starts at 360 puts the hint at 388, after the gap of 6.
            const double h = std::min(122.0, std::ceil(label->sizeThatFits(ui::Size(width - 20, 1000)).height));
            label->setFrame(ui::Rect(10, top, width - 20, h));
            top += h + 6;
            host.addSubview(label);
        }
    }
    for (int tag : {kNoResultTitleTag, kNoResultHintTag}) {
        if (ui::View* v = host.viewWithTag(tag)) v->setHidden(false);
    }
    // The list behind the message takes no touches; the back button still works.
    host.setUserInteractionEnabled(false);
    // listLaidOut and removeNoResultMessage go by this flag, not by looking for the labels.
    noResultShown_ = true;
}

void ZBEntranceController::removeNoResultMessage() {
    if (!noResultShown_ || !isViewLoaded()) return;
    for (int tag : {kNoResultTitleTag, kNoResultHintTag}) {
        while (ui::View* v = view()->viewWithTag(tag)) v->removeFromSuperview();
    }
    view()->setUserInteractionEnabled(true);
    noResultShown_ = false;
}

// Calls come in pairs: off after a successful claim, on in finishLoad. The right bar button shows
// the loading item in between.
void ZBEntranceController::setUserInteraction(bool on) {
    if (on)
        endLoadingUI();
    else
        beginLoadingUI();
    navigationItem().setRightBarButtonItem(on ? nullptr : shell::reoladingData());
}

std::string ZBEntranceController::shortenedForumName(const std::string& name) {
    using namespace entrancedetail;
    const gfx::Font font = shell::directoryRowStyle().entranceNameFont;
    std::string base = name;
    std::string shown = name;
    // Cuts are made on base, without the dots, so "..." is added once and never cut into. A name
    // of 35 characters is tried at 25, 15 and 5 plus dots while it measures over 280; at 5 the
    // loop stops, whatever the width.
    while (textWidth(shown, font) > 280 && characterCount(base) >= 10) {
        base = dropLastCharacters(base, 10);
        shown = base + "...";
    }
    return shown;
}

// Writes what a forum's screens read from the settings, each key ending in the forum's base URL,
// and returns that base. A record without a URL returns nothing and changes no setting.
std::optional<std::string> ZBEntranceController::prepareForumEntry(const core::Value& record, bool shortenName) {
    const records::DirectoryRecord forum(record);
    if (forum.url().empty()) return std::nullopt;
    const std::string base = ZBDirManager::getURLFromForumConfig(record);
    core::Settings& settings = core::Settings::shared();
    // The connector folder and extension come from outside: each is kept
    // only as one plain path segment (an extension may also say "none");
    // anything else leaves the defaults.
    const std::string ext = forum.extension();
    // The remove branches matter as much as the sets: a value stored on an earlier visit would
    // otherwise stay in force after the record dropped it.
    if (!ext.empty() && (core::text::containsIgnoringCase(ext, "none") || ConnectorPath::isSafeSegment(ext)))
        settings.set("VTRS_hasExt:" + base, ext);
    else
        settings.remove("VTRS_hasExt:" + base);
    const std::string folder = forum.connectorFolder();
    if (ConnectorPath::isSafeSegment(folder))
        settings.set("VTRS_hasPlexoDir:" + base, folder);
    else
        settings.remove("VTRS_hasPlexoDir:" + base);
    settings.set("VTRS_enableZBAttachment:" + base, forum.hostsPictures());
    const int64_t signature = forum.signature();
    // Negative values are stored as 0, so -1 reads back as off.
    settings.set("VTRS_enabledZBSignature:" + base, signature > 0 ? signature : int64_t(0));
    settings.set("VTRS_viglinkSupport:" + base, forum.supportsVigLink());
    std::string name = forum.name();
    if (shortenName) name = shortenedForumName(name);
    ShellState::setCurrentForum(base, name, forum.id());
    return base;
}

void ZBEntranceController::enterForumAtRow(int row) {
    if (row < 0 || size_t(row) >= forums_.records().size()) return;
    enterForum(forums_.records()[size_t(row)]);
}

void ZBEntranceController::enterForum(const core::Value& record) {
    // entering_ blocks a second tap while an entry is under way, so two forums cannot be opened at
    // once.
    if (entering_ || !record.isDict()) return;
    // The previous forum is left before the settings, current forum and account of the new one are
    // written.
    ZBDataManager::shared().exitForum();
    core::Settings& settings = core::Settings::shared();
    const int64_t forumID = records::DirectoryRecord(record).id();
    if (settings.boolForKey("Zubrik ID Is Login", false)) {
        // A signed-in user's forum list is searched by id, and a forum missing from it is added in
        // the background. The entry neither waits for that request nor looks at its result.
        bool known = false;
        for (const auto& h : settings.arrayForKey("VTRL_forumsArray").items())
            known = known || h["id"].integerValue() == forumID;
        if (!known) {
            const std::string idText = std::to_string(forumID);
            (void)core::runInBackground(
                [idText] {
                    ZBDirManager dir;
                    (void)dir.ZubrikIDAddAccountWithForumIDUsernameUserID(core::Value(idText), core::Value(),
                                                                          core::Value());
                },
                "ZBIdentityAddForum");
        }
    }
    shell::AppDelegate::addForumHistory(record);
    const std::optional<std::string> base = prepareForumEntry(record, true);
    // This return comes before entering_ is set, so a record without a URL leaves the list open to
    // further taps.
    if (!base) return;
    if (auto twitter = records::DirectoryRecord(record).twitter())
        settings.set("directory_forumTwitter:" + *base, *twitter);
    // The record's account, or none: a directory row names none, so its forum
    // opens as a guest (the Me tab enters saved accounts).
    const std::string account =
        entrancedetail::nonEmptyText(record["MultiAccount"]) ? record["MultiAccount"].stringValue() : std::string();
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().setCurrentAccount(*base, account));
    entering_ = true;
    if (isViewLoaded()) view()->setUserInteractionEnabled(false);
    // The entry holds this screen weakly: each step that shows something
    // locks it on the main thread.
    const ShellState::WeakScreen weak = weak_from_this();
    // The second function runs after the entry work has returned and undoes the lock set above,
    // whether or not the forum opened.
    const core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [weak, url = *base] { ZBDirManager::startViewForumView(weak, url); },
        [](ZBEntranceController& self) {
            self.entering_ = false;
            if (self.isViewLoaded()) self.view()->setUserInteractionEnabled(true);
        },
        "ZBForumEntry");
    // No completion follows a worker that never started, so the lock is undone here; otherwise the
    // list would stay dead to touches.
    if (!started.ok()) {
        entering_ = false;
        if (isViewLoaded()) view()->setUserInteractionEnabled(true);
    }
}

int ZBEntranceController::rowCount(ListTab& list, int) {
    const int rows = int(forums_.records().size());
    // The table's look depends on whether it has rows, so it is set here, where the current count
    // is known.
    styleDirectoryTable(*list.table, rows);
    return rows;
}

std::shared_ptr<ui::TableViewCell> ZBEntranceController::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    ui::TableView& tableView = *list.table;
    const shell::DirectoryRowStyle style = shell::directoryRowStyle();
    const double width = tableView.bounds().width();
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier("TableViewCell");
    ui::ImageView* logo = cell ? dynamic_cast<ui::ImageView*>(cell->contentView().viewWithTag(1)) : nullptr;
    ui::Label* name = cell ? dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(2)) : nullptr;
    ui::Label* description = cell ? dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(3)) : nullptr;
    // A reused cell is kept only if all three views are found under their tags with the right
    // types; otherwise a whole new cell is built.
    if (!logo || !name || !description) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TableViewCell");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DetailDisclosureButton);
        cell->setBackgroundColor(style.clear);
        auto logoView = std::make_shared<ui::ImageView>(ui::Rect(14, 10, 44, 44));
        logoView->setTag(1);
        logoView->setContentMode(gfx::ContentMode::AspectFill);
        logoView->setClipsToBounds(true);
        auto nameLabel = std::make_shared<ui::Label>();
        nameLabel->setTag(2);
        nameLabel->setFont(style.titleFont);
        nameLabel->setNumberOfLines(0);
        nameLabel->setBackgroundColor(style.clear);
        nameLabel->setHighlightedTextColor(style.highlightedText);
        auto descriptionLabel = std::make_shared<ui::Label>();
        descriptionLabel->setTag(3);
        descriptionLabel->setFont(style.descriptionFont);
        descriptionLabel->setNumberOfLines(0);
        descriptionLabel->setBackgroundColor(style.clear);
        descriptionLabel->setHighlightedTextColor(style.highlightedText);
        cell->contentView().addSubview(logoView);
        cell->contentView().addSubview(nameLabel);
        cell->contentView().addSubview(descriptionLabel);
        logo = logoView.get();
        name = nameLabel.get();
        description = descriptionLabel.get();
    }
    const core::Value& record = forums_.records()[size_t(indexPath.row)];
    // Every fill gets a fresh logo view: a download still running for the
    // row this cell showed before ends in the old view, not in this row.
    auto logoView = std::make_shared<ui::ImageView>(logo->frame());
    logoView->setTag(1);
    logoView->setContentMode(gfx::ContentMode::AspectFill);
    logoView->setClipsToBounds(true);
    logo->removeFromSuperview();
    // Index 0 keeps the logo beneath the labels, and tag 1 lets the next reuse find it.
    cell->contentView().insertSubview(logoView, 0);
    // The placeholder until the process-wide logo loader has the forum's
    // logo (from its file at once, or downloaded and set on the main thread
    // while the view lives).
    logoView->setImage(shell::forumIconPlaceholder(44));
    const std::string logoURL = recordText(record, "logo");
    if (!logoURL.empty()) shell::logoLoader()->getLogoFromURLImageViewRefresh(logoURL, logoView, false);
    // Colours are set on every fill, so a reused cell follows a change of theme; the fonts are set
    // only when a cell is built.
    name->setTextColor(style.title);
    description->setTextColor(style.description);
    // The text starts at 75 and leaves 40 free on the right for the disclosure button: a table 320
    // wide gives 205, ending at 280.
    const double textWidth = std::max(0.0, width - 115);
    name->setText(recordText(record, "name"));
    const double nameHeight = std::min(44.0, std::ceil(name->sizeThatFits(ui::Size(textWidth, 1000)).height));
    name->setFrame(ui::Rect(75, 4, textWidth, nameHeight));
    description->setText(recordText(record, "description"));
    // Name and description share 60 points of height. A name of 44 leaves the description 16, one
    // of 20 leaves it 40, and in both cases the text ends no lower than 66.
    const double descriptionHeight = std::max(
        0.0, std::min(60.0 - nameHeight, std::ceil(description->sizeThatFits(ui::Size(textWidth, 1000)).height)));
    description->setFrame(ui::Rect(75, 6 + nameHeight, textWidth, descriptionHeight));
    return cell;
}

double ZBEntranceController::headerHeight(ListTab&, int) {
    return eType_ == 2 ? 0 : kDirectoryHeaderHeight;
}

std::shared_ptr<ui::View> ZBEntranceController::headerView(ListTab& list, int) {
    // Has to agree with headerHeight, which gives search lists a height of 0. The number shown is
    // the known total, not the rows loaded so far.
    if (eType_ == 2) return nullptr;
    return makeForumsCountHeader(list.table->bounds().width(), totalForumsNumber_);
}

void ZBEntranceController::detailTapped(ListTab&, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || size_t(indexPath.row) >= forums_.records().size()) return;
    reportIndex_ = indexPath.row;
    auto sheet = std::make_shared<ui::ActionSheet>(
        NSStringZubrik::ZBdisplayInEnglish("Report this forum to Zubrik for objectionable content"),
        NSStringZubrik::ZBdisplayInEnglish("Cancel"), std::string(),
        std::vector<std::string>{NSStringZubrik::ZBdisplayInEnglish("Report")});
    sheet->setTag(kReportSheetTag);
    // The sheet holds the screen weakly, so it does not keep it alive, and a choice made after the
    // screen is gone does nothing.
    std::weak_ptr<ZBEntranceController> weak = std::static_pointer_cast<ZBEntranceController>(shared_from_this());
    sheet->setClickedHandler([weak](ui::ActionSheet& shown, int index) {
        if (auto self = weak.lock()) self->reportChosen(index == shown.firstOtherButtonIndex());
    });
    // Shown over the tab bar controller's view when there is one, so the sheet also covers the tab
    // bar.
    ui::ViewController* host = tabBarController();
    if (!host) host = this;
    sheet->showInView(*host->view());
}

void ZBEntranceController::reportChosen(bool report) {
    const std::optional<int> row = reportIndex_;
    // Cleared on every answer, Cancel included, so a remembered row never carries over to a later
    // sheet.
    reportIndex_.reset();
    // The row is checked again because the list may have been reloaded, and become shorter, while
    // the sheet was open.
    if (!report || !row || size_t(*row) >= forums_.records().size()) return;
    const std::string forumID = std::to_string(records::DirectoryRecord(forums_.records()[size_t(*row)]).id());
    (void)core::runInBackground(
        [forumID] {
            ZBDirManager dir;
            dir.reportForumWithForumID(core::Value(forumID));
        },
        "ZBReportForum");
}

std::optional<shell::PullGesture::LoadMore> ZBEntranceController::pullMore(ListTab&) {
    // Without a footer there is nothing to pull against, as on search lists, where
    // updateLoadMoreView never makes one.
    if (!list_.footer) return std::nullopt;
    return shell::PullGesture::LoadMore{list_.footer.get(), int64_t(forums_.records().size()), totalForumsNumber_};
}

bool ZBEntranceController::mayLoadMore(ListTab&) {
    // Uses the same two limits as loadMore, which also checks the list type and whether a load is
    // running.
    return canLoadMore_ && int64_t(forums_.records().size()) < totalForumsNumber_;
}

// Runs once the drag has ended, while the screen lives.
void ZBEntranceController::pulledDown() {
    // The header returns to its resting state even when a running load makes the refresh below
    // unnecessary.
    if (list_.refresh) list_.refresh->setState(ui::PullToRefreshState::Normal);
    if (!forums_.isLoading()) refreshContent();
}

}  // namespace directory
