// ZBDirManager: what every call shares (hosts, query building, sending,
// answer kinds, the backup flag, log threads) and the directory calls.
#include "services/ZBDirManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/Clock.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "net/Http.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBDirManagerImpl.h"

using core::Value;

// ---- context ---------------------------------------------------------------------------

DirectoryConfig ZBDirManager::Context::config() const {
    // Without a fixed configuration the current one is read again at each call, so a change of
    // hosts or keys reaches a client that already exists.
    return fixedConfig ? *fixedConfig : DirectoryConfig::current();
}

// Only an unset identifier falls back to the configured one; an empty text given in the options is
// hashed as it stands.
std::string ZBDirManager::Context::deviceIDHash() const {
    return NSStringZubrik::md5(deviceIdentifier ? *deviceIdentifier : DirectoryConfig::deviceIdentifier());
}

double ZBDirManager::Context::nowSeconds() const { return now ? now() : core::secondsSince1970(); }

bool ZBDirManager::Context::backupFlag() const { return settings->boolForKey(kZBNeedChangeToBackupServerKey); }

// Const although it writes: the flag lives in the settings store, not in the context. Clients that
// use the same store therefore switch hosts together.
void ZBDirManager::Context::setBackupFlag(bool on) const { settings->set(kZBNeedChangeToBackupServerKey, on); }

// ---- shared helpers -----------------------------------------------------------------------

namespace zbdir {

namespace {

// Limit handed to the HTTP layer for the body of one answer: 16 * 1024 * 1024 = 16777216 bytes.
constexpr size_t kMaxAnswerBytes = 16u * 1024 * 1024;

// The mutex guards the recorder because calls run on worker threads while setPageViewRecorder may
// be replacing it.
struct PageViews {
    std::mutex mutex;
    std::function<void(const std::string&)> recorder;
};
PageViews& pageViews() {
    static PageViews p;
    return p;
}

// running counts the detached threads from just before their start until their job has been
// destroyed. It changes only under the mutex, and idle is signalled when it falls to 0.
struct PendingLogs {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};
PendingLogs& pendingLogs() {
    static PendingLogs p;
    return p;
}

}  // namespace

// The first pair is introduced by "?" and the later ones by "&": host H, path "/p" and the pairs
// a="x y", b="1" give "H/p?a=x%20y&b=1". Without pairs no "?" is written. Only values are encoded;
// host, path and names go in as they are, so they must already be fit for a URL.
std::string makeURL(std::string_view host, std::string_view path, const Pairs& pairs) {
    std::string url(host);
    url += path;
    char sep = '?';
    for (const auto& [name, value] : pairs) {
        url += sep;
        url += name;
        url += '=';
        url += NSStringZubrik::URLencodeText(value);
        sep = '&';
    }
    return url;
}

// Answers nothing for every kind of failure, so callers cannot tell a refused address from a
// network error or a bad status. The scheme test also stops an unconfigured host: with an empty
// host the URL starts with the path, and nothing is sent.
std::optional<std::string> fetch(const DirectoryConfig& config, const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return std::nullopt;
    net::Request request;
    request.url = url;
    request.timeout = config.timeoutSeconds;
    request.extraCaFile = config.caFile;
    request.maxBodyBytes = kMaxAnswerBytes;
    auto response = net::perform(request);
    if (!response.ok()) return std::nullopt;
    // An error page, even one that holds JSON, is no answer of the service.
    if (response->status < 200 || response->status > 299) return std::nullopt;
    return std::move(response->body);
}

// A missing, empty, badly encoded or unparsable body ends as the same empty value. Callers need no
// separate error path, because their test for an array or a dictionary fails on it.
Value readJson(const std::optional<std::string>& body) {
    if (!body || body->empty() || !core::text::isValidUtf8(*body)) return {};
    auto parsed = json::parse(*body);
    if (!parsed.ok()) return {};
    return std::move(parsed).value();
}

// Numbers and booleans are written out; null, arrays and dictionaries become an empty text.
std::string text(const Value& value) {
    switch (value.type()) {
        case Value::Type::String: return value.str();
        case Value::Type::Int:
        case Value::Type::Double:
        case Value::Type::Bool: return value.description();
        default: return {};
    }
}

bool isNonEmptyText(const Value& value) { return value.isString() && !value.str().empty(); }

// The values 12, 7 and 30 give "12,7,30", and an empty array gives an empty text. The comma is not
// an unreserved character, so makeURL later sends it as "%2C".
std::string joinIntegers(const Value& array) {
    std::string out;
    bool first = true;
    for (const Value& v : array.items()) {
        if (!first) out += ',';
        out += std::to_string(static_cast<int>(v.integerValue()));
        first = false;
    }
    return out;
}

// An element with no text form still takes its place, so positions stay in step with a parallel
// list: "ann", null, "bob" gives "ann,,bob".
std::string joinTexts(const Value& array) {
    std::string out;
    bool first = true;
    for (const Value& v : array.items()) {
        if (!first) out += ',';
        out += text(v);
        first = false;
    }
    return out;
}

// The recorder is copied under the lock and called after the lock is released. A slow recorder
// then holds up no other thread, and one that calls setPageViewRecorder does not deadlock on the
// mutex.
void recordPageView(std::string_view name) {
    if (!ShellState::usageAnalyticsEnabled()) return;
    std::function<void(const std::string&)> recorder;
    {
        std::lock_guard<std::mutex> lock(pageViews().mutex);
        recorder = pageViews().recorder;
    }
    if (recorder) recorder("network/" + std::string(name));
}

bool startLogThread(std::function<void()> fn, std::string_view name) {
    PendingLogs& p = pendingLogs();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // Counted before the thread is started: if the thread counted itself, waitForPendingLogs
        // called right after this function could still see 0 and return too early.
        ++p.running;
    }
    auto done = [] {
        PendingLogs& q = pendingLogs();
        std::lock_guard<std::mutex> lock(q.mutex);
        if (--q.running == 0) q.idle.notify_all();
    };
    auto status = core::runInBackground(
        [fn = std::move(fn), done]() mutable {
            // Locals are destroyed in reverse order, so the guard, declared before job, lowers the
            // count only after job and all it captured are gone. Moving the guard below job would
            // let waitForPendingLogs return while the settings store is still held.
            struct Guard {
                decltype(done) d;
                ~Guard() { d(); }
            } guard{done};
            // What the job holds (the client's context, the settings store)
            // is let go before the thread counts as finished.
            auto job = std::move(fn);
            // A moved-from std::function has an unspecified content; clearing it makes sure that
            // the closure keeps none of the captures alive.
            fn = nullptr;
            job();
        },
        name);
    if (!status.ok()) {
        // The closure never ran, so its guard will not lower the count; without this call
        // waitForPendingLogs would run into its time-out from then on.
        done();
        return false;
    }
    return true;
}

}  // namespace zbdir

namespace zbdir {

// The flag is read while the URL is built, so a flag changed by an answer takes effect from the
// next URL; the failed request itself is not repeated on the other host.
std::string directoryURL(const ZBDirManager::Context& ctx, std::string_view path, const Pairs& pairs) {
    const DirectoryConfig c = ctx.config();
    Pairs all{{"app_id", c.appID}, {"app_key", c.appKey}};
    all.insert(all.end(), pairs.begin(), pairs.end());
    return makeURL(ctx.backupFlag() ? c.backupHost : c.primaryHost, path, all);
}

// Does not look at the backup flag. The call's own pairs come last, directly after app_id when
// withKey is false.
std::string logURL(const ZBDirManager::Context& ctx, std::string_view path, const Pairs& pairs, bool withKey) {
    const DirectoryConfig c = ctx.config();
    Pairs all{{"app_id", c.appID}};
    if (withKey) all.emplace_back("app_key", c.appKey);
    all.insert(all.end(), pairs.begin(), pairs.end());
    return makeURL(c.logHost, path, all);
}

}  // namespace zbdir

// ---- construction and shared operations -------------------------------------------------

namespace {

std::shared_ptr<const ZBDirManager::Context> makeContext(ZBDirManager::Options o) {
    auto c = std::make_shared<ZBDirManager::Context>();
    c->fixedConfig = std::move(o.config);
    // The program's store is never destroyed: shared without an owner.
    c->settings = o.settings ? std::move(o.settings)
                             : std::shared_ptr<core::Settings>(std::shared_ptr<void>(), &core::Settings::shared());
    // A plain pointer without ownership: a keeper given in the options must outlive the client and
    // its copies, which share this context.
    c->keeper = o.passwordKeeper ? o.passwordKeeper : &PasswordKeeper::sharedInstance();
    c->deviceIdentifier = std::move(o.deviceIdentifier);
    c->now = std::move(o.now);
    return c;
}

using zbdir::directoryURL;

// A typed directory answer: the kind expected or the flag flips.
Value typedAnswer(const ZBDirManager::Context& ctx, const std::string& url, bool expectDictionary) {
    Value v = zbdir::readJson(zbdir::fetch(ctx.config(), url));
    // Only the kind counts, not the content: an empty array, such as a search without matches, is
    // an expected answer and leaves the flag alone.
    const bool expected = expectDictionary ? v.isDict() : v.isArray();
    // Flipping lets the client leave a failing host in either direction: from the primary, one bad
    // answer moves it to the backup, and a second one moves it back.
    if (!expected) ctx.setBackupFlag(!ctx.backupFlag());
    return v;
}

// Fire and forget on the directory host.
void sendIgnoringAnswer(const ZBDirManager::Context& ctx, const std::string& url) {
    (void)zbdir::fetch(ctx.config(), url);
}

}  // namespace

ZBDirManager::ZBDirManager() : ZBDirManager(Options{}) {}

ZBDirManager::ZBDirManager(Options options) : ctx_(makeContext(std::move(options))) {}

ZBDirManager::~ZBDirManager() = default;

bool ZBDirManager::needChangeToBackupServer() const { return ctx_->backupFlag(); }

// recordPageView calls a copy, so the previous recorder may still be called once more after this
// returns; what it uses must live that long.
void ZBDirManager::setPageViewRecorder(std::function<void(const std::string& page)> recorder) {
    std::lock_guard<std::mutex> lock(zbdir::pageViews().mutex);
    zbdir::pageViews().recorder = std::move(recorder);
}

// Returns at once when nothing runs. The count has to reach 0, so threads started during the wait
// are waited for as well.
bool ZBDirManager::waitForPendingLogs(double timeoutSeconds) {
    auto& p = zbdir::pendingLogs();
    std::unique_lock<std::mutex> lock(p.mutex);
    return p.idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return p.running == 0; });
}

int ZBDirManager::pendingLogs() {
    auto& p = zbdir::pendingLogs();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.running;
}

core::Result<Value> ZBDirManager::sendSyncRequest(const std::string& url) {
    if (url.rfind("https://", 0) != 0) {
        if (url.rfind("http://", 0) == 0)
            return core::Error(kZBDirErrorDomain, kZBDirErrorInsecureHost,
                               "This request carries credentials and is sent only over HTTPS; the directory host "
                               "is configured with plain http.");
        // Reached by an address with neither scheme, as when the host is empty and the URL begins
        // with its path.
        return core::Error(kZBDirErrorDomain, kZBDirErrorNotConfigured, "The directory host is not configured.");
    }
    Value v = zbdir::readJson(zbdir::fetch(ctx_->config(), url));
    // Sets the flag where typedAnswer flips it: repeated failures here stay on the backup host
    // instead of swinging back.
    if (!v.isDict()) ctx_->setBackupFlag(true);
    return v;
}

// ---- directory calls ------------------------------------------------------------------------

Value ZBDirManager::search(const Value& text) {
    if (!zbdir::isNonEmptyText(text)) return {};
    // Recorded after the input check, so a call that sends nothing leaves no page view; the calls
    // below with such a check keep this order.
    zbdir::recordPageView("search");
    return typedAnswer(
        *ctx_, directoryURL(*ctx_, "/search.php", {{"search", text.str()}, {"per_page", "50"}, {"page", "1"}}), false);
}

Value ZBDirManager::getNestedCategory() {
    zbdir::recordPageView("get_nested_category");
    return typedAnswer(*ctx_, directoryURL(*ctx_, "/get_nested_category.json", {}), true);
}

Value ZBDirManager::getDirectoryByCategoryIDForumsPerPagePageNumber(const Value& categoryID, int64_t forumsPerPage,
                                                                    int64_t pageNumber) {
    if (!zbdir::isNonEmptyText(categoryID) || forumsPerPage <= 0 || pageNumber <= 0) return {};
    zbdir::recordPageView("get_forums_by_category");
    return typedAnswer(*ctx_,
                       directoryURL(*ctx_, "/get_forums_by_category.php",
                                    {{"cat_id", categoryID.str()},
                                     {"per_page", std::to_string(static_cast<int>(forumsPerPage))},
                                     {"page", std::to_string(static_cast<int>(pageNumber))}}),
                       false);
}

Value ZBDirManager::getPopularForumsByCategoryID(const Value& categoryID) {
    if (!zbdir::isNonEmptyText(categoryID)) return {};
    // The same page name as the paged call above, so the two are not told apart in the page views.
    zbdir::recordPageView("get_forums_by_category");
    return typedAnswer(*ctx_,
                       directoryURL(*ctx_, "/get_forums_by_category.php",
                                    {{"cat_id", categoryID.str()}, {"per_page", "50"}, {"page", "1"}}),
                       false);
}

Value ZBDirManager::getForumsByID(const Value& ids) {
    // An empty list is turned away here, since it would send a request with an empty id.
    if (!ids.isArray() || ids.empty()) return {};
    zbdir::recordPageView("get_forums");
    return typedAnswer(*ctx_, directoryURL(*ctx_, "/get_forums.php", {{"id", zbdir::joinIntegers(ids)}}), false);
}

Value ZBDirManager::getForumsByDeviceID(const Value& deviceID) {
    if (!zbdir::isNonEmptyText(deviceID)) return {};
    zbdir::recordPageView("get_forums_by_device_id");
    return typedAnswer(*ctx_, directoryURL(*ctx_, "/get_forums_by_device_id.php", {{"id", deviceID.str()}}), false);
}

Value ZBDirManager::getRecommendedForumsIgnoreIDs(const Value& ids, const Value& ignoreIDs) {
    // Only ids must hold something; with an empty ignoreIDs the parameter is still sent, as
    // "ignore_id=" with no value.
    if (!ids.isArray() || ids.empty()) return {};
    zbdir::recordPageView("get_recommended");
    return typedAnswer(*ctx_,
                       directoryURL(*ctx_, "/get_recommended.php",
                                    {{"id", zbdir::joinIntegers(ids)}, {"ignore_id", zbdir::joinIntegers(ignoreIDs)}}),
                       false);
}

void ZBDirManager::reportForumWithForumID(const Value& forumID) {
    if (!zbdir::isNonEmptyText(forumID)) return;
    zbdir::recordPageView("report_forum");
    sendIgnoringAnswer(*ctx_, directoryURL(*ctx_, "/report_forum.php", {{"fid", forumID.str()}}));
}

void ZBDirManager::DeleteAccountFromCloudOnDevice(const Value& forumAndUser) {
    // The size is tested before the second element is read. The forum id may be a number but the
    // user id must be a text: 12 and "34" send fid=12 and uid=34, while 12 and 34 send nothing.
    if (!forumAndUser.isArray() || forumAndUser.size() < 2 || !forumAndUser[1].isString()) return;
    zbdir::recordPageView("delete_from_cloud");
    sendIgnoringAnswer(*ctx_, directoryURL(*ctx_, "/delete_from_cloud.php",
                                           {{"fid", zbdir::text(forumAndUser[0])}, {"uid", forumAndUser[1].str()}}));
}

Value ZBDirManager::getADsWithForumID(const Value& forumID) {
    if (!zbdir::isNonEmptyText(forumID)) return {};
    zbdir::recordPageView("get_banner");
    return typedAnswer(*ctx_, directoryURL(*ctx_, "/get_banner.php", {{"fid", forumID.str()}}), false);
}

// The address replaces the placeholder in the key, so each forum has its own list, index and time
// stamp.
std::string ZBDirManager::threadADKey(std::string_view forumURL) {
    return core::format(kZBThreadADKey, {Value(forumURL)});
}
std::string ZBDirManager::threadADIndexKey(std::string_view forumURL) {
    return core::format(kZBThreadADIndexKey, {Value(forumURL)});
}
std::string ZBDirManager::dailyADCacheTimeKey(std::string_view forumURL) {
    return core::format(kZBDailyADCacheTimeKey, {Value(forumURL)});
}

void ZBDirManager::getAndStoreThreadADs() { getAndStoreThreadADs(ForumRef::current().url); }

// Keeps a fresh cache, otherwise empties it, asks the service and stores the new list with its
// index. Blocks while the request runs.
void ZBDirManager::getAndStoreThreadADs(const std::string& forumURL) {
    if (forumURL.empty()) return;
    core::Settings& settings = *ctx_->settings;
    const std::string adKey = threadADKey(forumURL);
    const std::string indexKey = threadADIndexKey(forumURL);
    const std::string timeKey = dailyADCacheTimeKey(forumURL);

    const double now = ctx_->nowSeconds();
    const Value stored = settings.arrayForKey(adKey);
    // With a stamp of 1000 the list is kept while the clock is below 87400. The second condition
    // matters after a failed or empty fetch: the stamp is new but no banners are stored, so the
    // next call asks again instead of waiting a day.
    if (settings.doubleForKey(timeKey) + 86400.0 > now && !stored.empty()) return;

    // The old entries go before the request, so banners past their day are not shown during the
    // fetch or after it fails.
    settings.set(timeKey, now);
    settings.remove(adKey);
    settings.remove(indexKey);

    const Value answer = getADsWithForumID(Value(std::to_string(static_cast<int>(ShellState::currentForumID()))));
    // The wrong kind of answer leaves the cache empty; typedAnswer has already flipped the backup
    // flag by then.
    if (!answer.isArray()) return;
    Value copy = Value::array();
    for (const Value& element : answer.items()) {
        // Nulls become empty texts at two levels, the elements and the values of a dictionary
        // element: null and {a: null, b: 1} are stored as "" and {a: "", b: 1}. Anything nested
        // deeper is copied unchanged.
        if (element.isNull()) {
            copy.push(Value(""));
        } else if (element.isDict()) {
            Value banner = Value::dict();
            for (const auto& [key, value] : element.entries()) banner.set(key, value.isNull() ? Value("") : value);
            copy.push(std::move(banner));
        } else {
            copy.push(element);
        }
    }
    if (copy.empty()) return;
    settings.set(adKey, copy);
    // Written together with the list, so an index that belonged to the previous list is never
    // applied to the new one.
    settings.set(indexKey, 0);
}

void ZBDirManager::getAndStoreThreadADsInanotherThread() {
    // The current address is read here, on the caller's thread, and not later when the worker gets
    // to run.
    getAndStoreThreadADsInanotherThread(ForumRef::current().url);
}

// The copy shares the context, so this client may be destroyed while the thread runs. If the
// thread cannot be started the call does nothing and the cache stays as it was.
void ZBDirManager::getAndStoreThreadADsInanotherThread(const std::string& forumURL) {
    // The thread has its own copy of the client (see detachWorker).
    (void)zbdir::startLogThread([client = *this, forumURL]() mutable { client.getAndStoreThreadADs(forumURL); },
                                "ZBDirBanners");
}

ZBAppVersionCheck ZBDirManager::checkAppVersion() {
    // One copy of the configuration serves the host, the credentials, the version and the
    // time-out, so a change during the call cannot mix two configurations.
    const DirectoryConfig c = ctx_->config();
    const std::string url = zbdir::makeURL(ctx_->backupFlag() ? c.backupHost : c.primaryHost, "/check_app_version.php",
                                           {{"app_id", c.appID}, {"app_key", c.appKey}, {"version", c.appVersion}});
    const auto body = zbdir::fetch(c, url);
    if (!body || body->empty() || !core::text::isValidUtf8(*body)) return ZBAppVersionCheck::UpToDate;
    // The answer is a bare number, not JSON: "-1" reports a newer version, and "0" or any other
    // number counts as up to date.
    return core::parseLeadingInteger(*body) == -1 ? ZBAppVersionCheck::NewerAvailable : ZBAppVersionCheck::UpToDate;
}

std::string ZBDirManager::getURLFromForumConfig(const Value& forumRecord) {
    return NSStringZubrik::getForumUrl(zbdir::text(forumRecord["url"]));
}
