// The Secret Service backend against a real keyring daemon on a private session
// bus: a bus daemon of our own (no service activation, so nothing else starts)
// and gnome-keyring unlocked with a throwaway password in a temporary home.
// Every wait has a time-out and the daemons are stopped by their process ids.
// The tests use distinct item names, as they share one keyring.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keychain/Keychain.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// A child process we started; stopped (TERM, then KILL after a grace period) when
// the object dies.
class Child {
public:
    Child() = default;
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // stdinFd / stdoutFd: descriptors for the child's 0 and 1 (-1: /dev/null);
    // its standard error goes to logPath.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdinFd,
               int stdoutFd, const std::string& logPath) {
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (log < 0 || null < 0) return false;
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec. The daemon dies
            // with the test program, even when the test program crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(stdinFd >= 0 ? stdinFd : null, 0);
            ::dup2(stdoutFd >= 0 ? stdoutFd : log, 1);
            ::dup2(log, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(log);
        ::close(null);
        if (pid < 0) return false;
        pid_ = pid;
        return true;
    }

    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    bool running() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        pid_ = -1;  // it ended (and is reaped now)
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        auto deadline = SteadyClock::now() + 5s;
        while (SteadyClock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Reads one line from fd, giving up after the time-out.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    auto deadline = SteadyClock::now() + timeout;
    while (SteadyClock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) break;
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

std::string randomHex(size_t bytes) {
    std::ifstream f("/dev/urandom", std::ios::binary);
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        unsigned char c = static_cast<unsigned char>(f.get());
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One private bus for the whole test program: GDBus keeps one session bus
// connection per process, so the bus must outlive every test that uses it. It is
// started by the first test that needs it and stopped when the program exits;
// the keyring daemon is (re)started by each test that finds it stopped.
struct Daemons {
    testsupport::TempDir tmp;
    std::string log;
    std::string keyringProgram;
    std::string password = randomHex(16);
    std::vector<std::string> env;
    Child bus;
    Child keyring;
    std::string skip;     // why the test cannot run here
    std::string failure;  // why the daemons could not be started

    Daemons() {
        std::string dbus = findProgram("dbus-daemon");
        keyringProgram = findProgram("gnome-keyring-daemon");
        if (dbus.empty() || keyringProgram.empty()) {
            skip = "needs dbus-daemon and gnome-keyring-daemon (installed by scripts/setup)";
            return;
        }
        const std::string root = tmp.path();
        for (const char* dir : {"/home", "/data", "/config", "/cache", "/run"})
            std::filesystem::create_directories(root + dir);
        ::chmod((root + "/run").c_str(), 0700);
        log = root + "/daemons.log";

        // A bus of our own: no service files, so a missing service fails at once
        // instead of starting something (or a prompt window) on its own.
        std::ofstream(root + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << root << "/run</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

        env = {
            "HOME=" + root + "/home",              "XDG_DATA_HOME=" + root + "/data",
            "XDG_CONFIG_HOME=" + root + "/config", "XDG_CACHE_HOME=" + root + "/cache",
            "XDG_RUNTIME_DIR=" + root + "/run",    "PATH=/usr/bin:/bin",
            "LANG=C",
        };

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            failure = "pipe failed";
            return;
        }
        bool started = bus.start({dbus, "--config-file=" + root + "/bus.conf", "--nofork", "--print-address=1"},
                                 env, -1, out[1], log);
        ::close(out[1]);
        std::string address = started ? readLine(out[0], 10s) : std::string();
        ::close(out[0]);
        if (address.empty()) {
            failure = "dbus-daemon gave no address: " + testsupport::readFile(log);
            return;
        }
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        // This process talks to that bus from now on.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    ~Daemons() {
        keyring.stop();
        bus.stop();
    }

    static Daemons& get() {
        static Daemons instance;
        return instance;
    }
};

class SecretServiceDaemons : public testing::Test {
protected:
    void SetUp() override {
        Daemons& d = Daemons::get();
        if (!d.skip.empty()) GTEST_SKIP() << d.skip;
        ASSERT_TRUE(d.failure.empty()) << d.failure;
        if (!d.keyring.running()) startKeyring();
    }

    // gnome-keyring creates (or, on a restart, opens) the "login" keyring, the
    // default collection, and unlocks it with the password it reads on standard
    // input. With an empty password it creates none, so the test uses a random one.
    void startKeyring() {
        Daemons& d = Daemons::get();
        int in[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        bool started =
            d.keyring.start({d.keyringProgram, "--foreground", "--components=secrets", "--unlock"}, d.env, in[0], -1, d.log);
        ::close(in[0]);
        bool written = ::write(in[1], d.password.data(), d.password.size()) == static_cast<ssize_t>(d.password.size());
        ::close(in[1]);
        ASSERT_TRUE(started && written) << "could not start gnome-keyring-daemon";
    }

    Child& keyring() { return Daemons::get().keyring; }

    // Opens the backend, waiting (bounded) for the keyring to appear on the bus.
    std::unique_ptr<keychain::Backend> open(std::chrono::milliseconds callTimeout = 10s) {
        keychain::SecretServiceOptions options;
        options.probeTimeout = 2s;
        options.callTimeout = callTimeout;
        options.createDefaultCollection = false;
        auto deadline = SteadyClock::now() + 20s;
        core::Error last;
        while (SteadyClock::now() < deadline) {
            auto r = keychain::openSecretService(options);
            if (r.ok()) return std::move(r.value());
            last = r.error();
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the keyring never answered: " << last.describe() << "\n"
                      << testsupport::readFile(Daemons::get().log);
        return nullptr;
    }
};

std::string secretOrError(const core::Result<core::Bytes>& r) { return r.ok() ? r.value() : "<" + r.error().describe() + ">"; }

}  // namespace

TEST_F(SecretServiceDaemons, ItemsLiveInTheKeyring) {
    // Fresh names: the keyring outlives a single test (gtest_repeat runs this again).
    const std::string service = "zubrik-test-" + randomHex(4);
    const std::string account = "https://forum.example/\xc3\xbcser-" + randomHex(4);
    const core::Bytes blob("bplist00\0\x01\xff\xfe\0tail", 18);
    {
        auto backend = open();
        ASSERT_TRUE(backend);
        EXPECT_STREQ(backend->name(), "secret-service");
        EXPECT_TRUE(backend->persistent());
        keychain::Keychain kc(std::move(backend));

        EXPECT_EQ(kc.get(service, account).error().code, keychain::NotFound);
        EXPECT_EQ(kc.update(service, account, "x").error().code, keychain::NotFound);
        EXPECT_EQ(kc.remove(service, account).error().code, keychain::NotFound);

        ASSERT_TRUE(kc.add(service, account, "first").ok());
        EXPECT_EQ(secretOrError(kc.get(service, account)), "first");
        EXPECT_EQ(kc.add(service, account, "second").error().code, keychain::Duplicate);
        EXPECT_EQ(secretOrError(kc.get(service, account)), "first");

        ASSERT_TRUE(kc.update(service, account, blob).ok());
        EXPECT_EQ(secretOrError(kc.get(service, account)), blob);

        // Same account under another service (and under none) is another item.
        ASSERT_TRUE(kc.add("", account, "no service").ok());
        ASSERT_TRUE(kc.add("other", account, "other service").ok());
        EXPECT_EQ(secretOrError(kc.get("", account)), "no service");
        EXPECT_EQ(secretOrError(kc.get("other", account)), "other service");
        EXPECT_EQ(secretOrError(kc.get(service, account)), blob);

        // An empty secret is an item, not an absence.
        ASSERT_TRUE(kc.set(service, "empty", "").ok());
        auto empty = kc.get(service, "empty");
        ASSERT_TRUE(empty.ok()) << empty.error().describe();
        EXPECT_TRUE(empty.value().empty());

        ASSERT_TRUE(kc.remove("other", account).ok());
        EXPECT_EQ(kc.get("other", account).error().code, keychain::NotFound);
        EXPECT_EQ(kc.remove("other", account).error().code, keychain::NotFound);
    }
    // A second connection finds what the first stored: the daemon keeps it.
    auto again = open();
    ASSERT_TRUE(again);
    keychain::Keychain kc(std::move(again));
    EXPECT_EQ(secretOrError(kc.get(service, account)), blob);
    EXPECT_EQ(secretOrError(kc.get("", account)), "no service");
    ASSERT_TRUE(kc.remove(service, account).ok());
    EXPECT_EQ(kc.get(service, account).error().code, keychain::NotFound);
}

TEST_F(SecretServiceDaemons, ConcurrentWritersAllLand) {
    auto backend = open();
    ASSERT_TRUE(backend);
    keychain::Keychain kc(std::move(backend));
    const std::string service = "concurrent-" + randomHex(4);
    constexpr int kThreads = 4;
    constexpr int kItems = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&kc, &service, t] {
            for (int i = 0; i < kItems; ++i) {
                std::string account = "t" + std::to_string(t) + "-" + std::to_string(i);
                (void)kc.add(service, account, "v0");
                (void)kc.update(service, account, "v1-" + account);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kItems; ++i) {
            std::string account = "t" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(secretOrError(kc.get(service, account)), "v1-" + account);
        }
}

TEST_F(SecretServiceDaemons, KeyringThatStopsAnsweringFailsInsteadOfHanging) {
    auto backend = open();
    ASSERT_TRUE(backend);
    keychain::Keychain kc(std::move(backend));
    const std::string service = "stopping-" + randomHex(4);
    ASSERT_TRUE(kc.set(service, "gone", "pw").ok());
    keyring().stop();
    auto start = SteadyClock::now();
    auto r = kc.get(service, "gone");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().code, keychain::NotFound) << r.error().describe();
    EXPECT_LT(SteadyClock::now() - start, 15s);
    EXPECT_FALSE(kc.set(service, "gone", "pw2").ok());
}

TEST_F(SecretServiceDaemons, KeyringThatHangsIsCutOffByTheTimeOut) {
    auto backend = open(1s);
    ASSERT_TRUE(backend);
    keychain::Keychain kc(std::move(backend));
    const std::string service = "hanging-" + randomHex(4);
    ASSERT_TRUE(kc.set(service, "me", "pw").ok());
    // A stopped daemon keeps its bus name but never answers.
    keyring().signal(SIGSTOP);
    auto start = SteadyClock::now();
    auto r = kc.get(service, "me");
    auto took = SteadyClock::now() - start;
    keyring().signal(SIGCONT);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, keychain::TimedOut) << r.error().describe();
    EXPECT_LT(took, 8s);
    // Once it answers again, so do we.
    EXPECT_EQ(secretOrError(kc.get(service, "me")), "pw");
}

TEST_F(SecretServiceDaemons, SharedKeychainPicksTheKeyringWhenOneAnswers) {
    // The shared keychain chooses once per process: check it in a fresh one,
    // which starts daemons of its own through this fixture.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("ZB_KEYCHAIN");
            if (!open()) std::exit(2);  // waits until the keyring is on the bus
            testing::internal::CaptureStderr();
            keychain::Keychain& kc = keychain::Keychain::shared();
            bool keyring = kc.backendName() == "secret-service" && kc.isPersistent();
            std::string service = "shared-" + randomHex(4);
            bool works = kc.set(service, "me", "pw").ok() && secretOrError(kc.get(service, "me")) == "pw" &&
                         kc.remove(service, "me").ok();
            bool quiet = testing::internal::GetCapturedStderr().find("will not be kept") == std::string::npos;
            std::exit(keyring && works && quiet ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
