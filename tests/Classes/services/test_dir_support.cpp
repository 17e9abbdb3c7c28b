/*
 * Gives the directory tests their surroundings: a test CA with a server certificate, a running
 * fake directory service, and clients configured to reach it. The certificate files are made or
 * found on first use and then kept for the life of the program. Scripting the fake and reading its
 * record both go through its primary listener, whichever listener is meant. SetUp gives a test its
 * own folder and settings store and resets or starts the shared fake; TearDown waits for log
 * threads before it lets the store go.
 */
#include "test_dir_support.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "core/Files.h"
#include "json/Json.h"
#include "net/Http.h"
#include "services/ShellState.h"

namespace dirtest {

namespace {

// The test CA and server certificate. Making them takes a while (two RSA
// keys), so they are shared by the test programs of one build for a day: kept
// in "<build>/test-tls/day-<N>" (the certificates are valid for two days).
// Without a build folder they live in a temporary folder of this program.
struct Tls {
    std::string dir;
    bool made = false;
    // Set only when the fallback folder is used. Holding it here keeps that folder in place for as
    // long as the program needs the files.
    std::unique_ptr<testsupport::TempDir> own;
};

}  // namespace

std::string buildDir() { return testsupport::buildDir(); }

namespace {

bool makeCa(const std::string& dir) {
    // Standard output is dropped, but the script's error messages still reach the test's output.
    // Success is judged by the exit status alone.
    std::string cmd = "bash '" + testsupport::FakeServer::fakesDir() + "/tls/make-ca.sh' '" + dir + "' >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

Tls& tls() {
    static Tls t;
    // The initialiser of a function-level static runs once, even with several threads, so the
    // certificates are looked for or made on the first call and later calls return the same
    // record.
    static bool once = [] {
        const std::string build = buildDir();
        if (!build.empty()) {
            // Whole days since the epoch, in UTC: 1700000000 / 86400 gives 19675, hence the folder
            // "day-19675". The next day gets a new folder and new certificates.
            const auto day = static_cast<long long>(std::time(nullptr) / 86400);
            const std::filesystem::path root = std::filesystem::path(build) / "test-tls";
            const std::filesystem::path shared = root / ("day-" + std::to_string(day));
            std::error_code ec;
            // The shared folder gets its name by a rename after the script has succeeded, so
            // finding the key there means the set is complete.
            if (std::filesystem::exists(shared / "server.key", ec)) {
                t.dir = shared.string();
                t.made = true;
                return true;
            }
            std::filesystem::create_directories(root, ec);
            // mkdtemp writes the real name over the X characters, so this must be a writable
            // string. Making the folder beside its final place keeps the rename within one file
            // system.
            std::string tmpl = (root / "making-XXXXXX").string();
            if (mkdtemp(tmpl.data()) && makeCa(tmpl)) {
                // Another program may have won the race: then use its files.
                std::filesystem::rename(tmpl, shared, ec);
                // A rename onto a folder that already has files fails, so the loser of the race
                // removes its own copy. The check below then serves winner and loser alike.
                if (ec) std::filesystem::remove_all(tmpl, ec);
                if (std::filesystem::exists(shared / "server.key", ec)) {
                    t.dir = shared.string();
                    t.made = true;
                    return true;
                }
            }
        }
        // Reached without a build folder, or when making or renaming the shared one failed. If the
        // script fails here too, made stays false and FakeDirectory::start reports it.
        t.own = std::make_unique<testsupport::TempDir>();
        t.dir = t.own->path();
        t.made = makeCa(t.dir);
        return true;
    }();
    (void)once;
    return t;
}

std::string tlsFile(const char* name) { return tls().dir + "/" + name; }

// A failed request or unreadable body is recorded as a test failure and gives a null value, so
// callers carry on without a check of their own.
core::Value getJson(const std::string& url) {
    net::Request r;
    r.url = url;
    r.extraCaFile = caFile();
    r.timeout = 10;
    auto res = net::perform(r);
    if (!res.ok()) {
        ADD_FAILURE() << "GET " << url << ": " << res.error().describe();
        return {};
    }
    auto v = json::parse(res->body);
    if (!v.ok()) {
        ADD_FAILURE() << "GET " << url << ": not JSON: " << res->body;
        return {};
    }
    return *v;
}

}  // namespace

// The requests in this file ask for this path even when the fake speaks plain HTTP, so the
// certificates may be made in that case too.
const std::string& caFile() {
    static std::string path = tlsFile("ca.pem");
    return path;
}

const std::string& serverCertificateFile() {
    static std::string path = tlsFile("server.pem");
    return path;
}

const std::string& serverKeyFile() {
    static std::string path = tlsFile("server.key");
    return path;
}

bool FakeDirectory::start(bool tls, const std::vector<std::string>& extraArgs) {
    tls_ = tls;
    std::vector<std::string> args{"--app-key", kTestAppKey};
    if (tls) {
        // The parameter named tls hides the function, hence the qualified call.
        Tls& t = ::dirtest::tls();
        if (!t.made) {
            ADD_FAILURE() << "make-ca.sh failed";
            return false;
        }
        args.insert(args.end(), {"--tls", tlsFile("server.pem"), tlsFile("server.key")});
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (!server_.start(testsupport::FakeServer::fakesDir() + "/fake_directory.py", args)) {
        ADD_FAILURE() << "fake directory did not start: " << server_.error();
        return false;
    }
    // The ports are read by position: 0 is primary, 1 backup and 2 log. Any other count would make
    // base() point at the wrong listener or at none.
    if (server_.ports().size() != 3) {
        ADD_FAILURE() << "fake directory printed " << server_.ports().size() << " ports";
        return false;
    }
    return true;
}

std::string FakeDirectory::base(size_t i) const {
    // Before the fake has started there are no ports, and the host is an empty string.
    if (i >= server_.ports().size()) return {};
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(server_.ports()[i]);
}

DirectoryConfig FakeDirectory::config() const {
    DirectoryConfig c;
    c.primaryHost = primary();
    c.backupHost = backup();
    c.logHost = log();
    c.appID = "2";
    c.appKey = kTestAppKey;
    c.caFile = caFile();
    c.timeoutSeconds = 5;
    return c;
}

void FakeDirectory::control(const core::Value& actions) const {
    net::Request r;
    r.method = "POST";
    r.url = primary() + "/__control";
    r.body = json::toJson(actions);
    r.headers.add("Content-Type", "application/json");
    r.extraCaFile = caFile();
    r.timeout = 10;
    auto res = net::perform(r);
    if (!res.ok() || res->status != 200) ADD_FAILURE() << "control failed: " << json::toJson(actions);
}

// The behaviour is taken by value, so the added fields do not touch the caller's. For example
// {"fail": "html"} goes out with action "queue", the host and the path beside it.
void FakeDirectory::script(const std::string& host, const std::string& path, core::Value behaviour) const {
    behaviour.set("action", "queue");
    behaviour.set("host", host);
    behaviour.set("path", path);
    control(behaviour);
}

core::Value FakeDirectory::entries(const std::string& host) const {
    return getJson(primary() + "/__log" + (host.empty() ? std::string() : "?host=" + host));
}

std::vector<std::string> FakeDirectory::targets(const std::string& host) const {
    std::vector<std::string> out;
    // Named so that the entries live through the whole loop; a temporary inside the range
    // expression could end before the loop body runs.
    const core::Value all = entries(host);
    for (const core::Value& e : all.items()) out.push_back(e["target"].str());
    return out;
}

// The predicate is tried before the clock is read, so it runs at least once even with a time-out
// of zero. Each round fetches the whole log again, and a slow fetch can stretch the wait beyond
// the limit.
bool FakeDirectory::waitFor(const std::function<bool(const core::Value&)>& pred, double timeoutSeconds) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (pred(entries())) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

core::Value FakeDirectory::state() const { return getJson(primary() + "/__state"); }

core::Value params(const core::Value& entry) {
    core::Value out = core::Value::dict();
    for (const core::Value& pair : entry["params"].items()) out.set(pair[0].str(), pair[1]);
    return out;
}

void DirTest::SetUp() {
    core::Paths::setRoot(tmp.path());
    ShellState::resetForTesting();
    core::Settings::Options o;
    o.flushDelay = 0;
    settings = std::make_shared<core::Settings>(tmp.file("settings.plist"), o);
    // A fake left running by the previous test is reset. The first test of a suite finds none and
    // starts it, since the suite's tear-down stops it.
    if (fake.server().running())
        fake.control(core::Value{{"action", "reset"}});
    else
        ASSERT_TRUE(fake.start());
}

// One instance serves every suite built on this fixture within a program; it is made on first use
// and can be started again after a stop.
FakeDirectory& DirTest::suiteFake() {
    static FakeDirectory shared;
    return shared;
}

void DirTest::TearDownTestSuite() { suiteFake().stop(); }

void DirTest::TearDown() {
    // Log threads hold the settings store: let them end first.
    EXPECT_TRUE(ZBDirManager::waitForPendingLogs(30));
    ZBDirManager::setPageViewRecorder(nullptr);
    ShellState::resetForTesting();
    settings.reset();
    // The root is let go last; the private folder itself goes when the fixture's tmp member is
    // destroyed.
    core::Paths::setRoot("");
}

ZBDirManager DirTest::client() const { return client(fake.config()); }

ZBDirManager DirTest::client(const DirectoryConfig& config) const {
    ZBDirManager::Options o;
    o.config = config;
    o.settings = settings;
    // This method is const but the option takes a plain pointer. The client holds bare pointers to
    // the keeper and, through the clock below, to the fixture, so it must not outlive the test.
    o.passwordKeeper = const_cast<PasswordKeeper*>(&keeper);
    o.deviceIdentifier = kDeviceIdentifier;
    // Reads the member at each call, so a test can move the clock after the client was made.
    o.now = [this] { return now; };
    return ZBDirManager(std::move(o));
}

std::string DirTest::lastHost() const {
    core::Value all = fake.entries();
    // Without this check, size() - 1 on an empty log would give no valid index.
    if (all.empty()) return {};
    return all[all.size() - 1]["host"].str();
}

}  // namespace dirtest
