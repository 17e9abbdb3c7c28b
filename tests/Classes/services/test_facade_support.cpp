/*
 * Runs a fake forum as a server process and builds a private world around it for each test.
 * FakeForum starts the script, steers it with JSON posted to /__control and reads back the calls
 * it received from /__log. RecordingPresenter collects alerts and login forms under a mutex, since
 * they may come from worker threads. ForumTest keeps one fake per suite, resets it before each
 * test, and points process-wide state (current forum, presenter, page view recorder, reachability)
 * at the test's own objects. TearDown has to undo all of that, because the next test shares the
 * same process.
 */
#include "test_facade_support.h"

#include <filesystem>

#include "core/Files.h"
#include "core/MainQueue.h"
#include "json/Json.h"
#include "net/Http.h"
#include "net/Reachability.h"
#include "services/ShellState.h"
#include "test_dir_support.h"
#include "test_local_store.h"

using core::Value;

namespace facadetest {

std::string tlsDir() { return std::filesystem::path(dirtest::caFile()).parent_path().string(); }

// ---- the fake -----------------------------------------------------------------------

bool FakeForum::start(const std::string& dataFile, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"--data", testsupport::FakeServer::fakesDir() + "/forum_data/" + dataFile};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (!server_.start(testsupport::FakeServer::fakesDir() + "/fake_forum.py", args)) {
        // The failure is recorded and false returned, but SetUpTestSuite drops the result; it is
        // the running() check in SetUp that stops each test.
        ADD_FAILURE() << "fake forum did not start: " << server_.error();
        return false;
    }
    return true;
}

std::string FakeForum::forumURL(const std::string& scheme, const std::string& host) const {
    return scheme + "://" + host + ":" + std::to_string(server_.port()) + "/";
}

// The scheme follows tls(), which is true once a CA file is set, so setCaFile() must come before
// the first control or log call to a TLS fake.
std::string FakeForum::controlBase() const {
    return (tls() ? std::string("https") : std::string("http")) + "://127.0.0.1:" + std::to_string(server_.port());
}

void FakeForum::control(const Value& actions) const {
    net::Request r;
    r.method = "POST";
    r.url = controlBase() + "/__control";
    r.body = json::toJson(actions);
    r.headers.add("Content-Type", "application/json");
    r.extraCaFile = caFile_;
    r.timeout = 10;
    auto res = net::perform(r);
    // The status is read only after ok() holds. A failure here is not fatal: the test runs on with
    // the fake possibly unsteered.
    if (!res.ok() || res->status != 200)
        ADD_FAILURE() << "control failed: " << json::toJson(actions)
                      << (res.ok() ? " " + res->body : " " + res.error().describe());
}

// The two routing keys join the behaviour's own: queue("get_inbox_stat", {"drop_session": true})
// posts drop_session, action and method in one object.
void FakeForum::queue(const std::string& method, Value behaviour) const {
    behaviour.set("action", "queue");
    behaviour.set("method", method);
    control(behaviour);
}

void FakeForum::removeConfig(const std::vector<std::string>& keys) const {
    Value list = Value::array();
    for (const auto& k : keys) list.push(Value(k));
    control(Value{{"action", "config"}, {"remove", list}});
}

// The values sit beside "action" in the posted object, whereas setConfig() nests its keys under
// "set".
void FakeForum::settings(const Value& values) const {
    Value v = values;
    v.set("action", "settings");
    control(v);
}

Value FakeForum::log() const {
    net::Request r;
    r.url = controlBase() + "/__log";
    r.extraCaFile = caFile_;
    r.timeout = 10;
    auto res = net::perform(r);
    if (!res.ok()) {
        ADD_FAILURE() << "GET /__log: " << res.error().describe();
        return {};
    }
    auto v = json::parse(res->body);
    if (!v.ok()) {
        ADD_FAILURE() << "/__log is not JSON";
        return {};
    }
    return *v;
}

std::vector<std::string> FakeForum::methods() const {
    std::vector<std::string> out;
    // Held in a named value for the whole loop; a temporary log() could be gone before the first
    // entry is read.
    const Value entries = log();
    // An entry without a method string keeps its place, so counts and order still match the log.
    for (const Value& e : entries.items()) out.push_back(e["method"].isString() ? e["method"].str() : "(unreadable)");
    return out;
}

// ---- the presenter ------------------------------------------------------------------

void RecordingPresenter::showAlert(const std::string& title, const std::string& message,
                                   const std::vector<std::string>& buttons, int64_t tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(Shown{title, message, buttons, tag, false, core::MainQueue::isMainThread()});
}

// Reuses the alert fields: title is "screen" when there is a target and empty otherwise, tag is 1
// when the label is wanted.
void RecordingPresenter::presentLoginController(const ShellState::Screen& target, bool showLabel) {
    std::lock_guard<std::mutex> lock(mutex_);
    Shown s;
    s.loginForm = true;
    s.title = target ? "screen" : "";
    s.tag = showLabel ? 1 : 0;
    s.onMainThread = core::MainQueue::isMainThread();
    shown_.push_back(s);
}

// Returns a copy, so a test can walk it without the lock while workers add more.
std::vector<Shown> RecordingPresenter::shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

void RecordingPresenter::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.clear();
}

// ---- the fixture ----------------------------------------------------------------------

namespace {
// One slot for every suite built on ForumTest; each suite fills it in SetUpTestSuite and empties
// it in TearDownTestSuite.
std::unique_ptr<FakeForum>& suiteFake() {
    static std::unique_ptr<FakeForum> fake;
    return fake;
}
}  // namespace

std::string ForumTest::dataFile = "facade.json";
std::vector<std::string> ForumTest::fakeArgs;

void ForumTest::SetUpTestSuite() {
    suiteFake() = std::make_unique<FakeForum>();
    suiteFake()->start(dataFile, fakeArgs);
}

void ForumTest::TearDownTestSuite() { suiteFake().reset(); }

FakeForum& ForumTest::fake() { return *suiteFake(); }

void ForumTest::SetUp() {
    ASSERT_TRUE(suiteFake() && suiteFake()->running()) << "the fake forum is not running";
    fake().reset();
    ShellState::resetForTesting();
    net::Reachability::setOverride(std::nullopt);
    openLocalStore(tmp, settings, cache, &keychain);
    // An ASSERT that fails inside openLocalStore leaves only that function, so SetUp has to stop
    // itself here.
    if (HasFatalFailure()) return;
    presenter = std::make_shared<RecordingPresenter>();
    ZBAlertPresenter::setShared(presenter);
    ShellState::setCurrentForum(fake().forumURL(fake().tls() ? "https" : "http"), "Fake", 42);
    forumURL_ = ShellState::currentForumURL();
    // The recorder shares ownership of the mutex but holds a plain pointer to the list, so it must
    // be removed before the fixture is destroyed.
    auto views = pageViewsMutex;
    auto* list = &pageViews;
    ZBDataManager::setPageViewRecorder([views, list](const std::string& page) {
        std::lock_guard<std::mutex> lock(*views);
        list->push_back(page);
    });
    dm = makeManager();
}

void ForumTest::TearDown() {
    // Let posted alerts of workers run before the world goes away.
    core::MainQueue::shared().runUntil([] { return false; }, 0.01);
    // The manager goes first: its context holds raw pointers to the settings and cache released
    // below.
    dm.reset();
    ZBDataManager::setPageViewRecorder(nullptr);
    ZBAlertPresenter::setShared(nullptr);
    net::Reachability::setOverride(std::nullopt);
    ShellState::resetForTesting();
    cache.reset();
    settings.reset();
    core::Paths::setRoot("");
}

// Lends raw pointers to the fixture's objects, so a context or manager made from it must not
// outlive the test. The const_cast is needed because this method is const.
XMLRPCContext ForumTest::context(double timeoutSeconds) const {
    XMLRPCContext c;
    c.settings = settings.get();
    c.cache = cache.get();
    c.passwordKeeper = const_cast<PasswordKeeper*>(&keeper);
    c.timeoutSeconds = timeoutSeconds;
    if (fake().tls()) c.extraCaFile = dirtest::caFile();
    return c;
}

std::unique_ptr<ZBDataManager> ForumTest::makeManager(double timeoutSeconds) const {
    ZBDataManager::Options o;
    o.context = context(timeoutSeconds);
    return std::make_unique<ZBDataManager>(o);
}

void ForumTest::storeCredentials(const std::string& user, const std::string& password) {
    const std::string key = PasswordKeeper::credentialKey(forum(), user);
    keeper.setObjectForKey(user, PasswordKeeper::nameFieldKey(key));
    keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(key));
    useAccount(user);
}

void ForumTest::useAccount(const std::string& user) {
    cache->SaveForumConfigStringKeyForumURL(Value(user), kZBCurrentAccountKey, forum());
}

// The ASSERT returns only from this helper; a test that must stop has to check HasFatalFailure()
// itself.
void ForumTest::storeCookies(const std::string& account,
                             const std::vector<std::pair<std::string, std::string>>& pairs) {
    Value list = Value::array();
    for (const auto& [n, v] : pairs) list.push(Value{{"name", n}, {"value", v}});
    ASSERT_TRUE(cache->SaveForumCookieForumURLAccount(list, forum(), account));
}

// Pairs (a, 1) and (b, 2) come back as "a=1; b=2"; an empty list gives an empty string.
std::string ForumTest::cookies(const std::string& account) const {
    std::string out;
    const Value list = cache->LoadForumCookieAccount(forum(), account);
    for (const Value& p : list.items()) {
        if (!out.empty()) out += "; ";
        out += p["name"].str() + "=" + p["value"].str();
    }
    return out;
}

void ForumTest::configure() {
    ASSERT_TRUE(dm->isForumOpen());
    dm->parseForumConfig();
}

// Login forms get a fixed marker, as their title field only says whether a target screen was
// given.
std::vector<std::string> ForumTest::alertTitles() const {
    std::vector<std::string> out;
    for (const Shown& s : presenter->shown()) out.push_back(s.loginForm ? "(login form)" : s.title);
    return out;
}

}  // namespace facadetest
