// The fake forum connector (tests/fakes/fake_forum.py) for the transport,
// facade, error and login tests: one fake per test suite, reset before every
// test, and a test world of its own (folders, settings, cache store, an
// in-memory keychain, a recording alert presenter) around a ZBDataManager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "core/Value.h"
#include "keychain/Keychain.h"
#include "services/PasswordKeeper.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"

namespace facadetest {

class FakeForum {
public:
    // Starts the fake on a data file of tests/fakes/forum_data/ (with --tls
    // when the two files are given).
    bool start(const std::string& dataFile = "facade.json", const std::vector<std::string>& extraArgs = {});
    void stop() { server_.stop(); }
    bool running() const { return server_.running(); }
    int port() const { return server_.port(); }

    // The forum's base address as the client keeps it ("http://127.0.0.1:N/").
    std::string forumURL(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const;

    // POST /__control with one action (or a list of them). `caFile` when the
    // fake speaks TLS.
    void control(const core::Value& actions) const;
    // Queues a behaviour for calls of `method` ("*" for any).
    void queue(const std::string& method, core::Value behaviour) const;
    void reset() const { control(core::Value{{"action", "reset"}}); }
    void setConfig(const core::Value& keys) const { control(core::Value{{"action", "config"}, {"set", keys}}); }
    void removeConfig(const std::vector<std::string>& keys) const;
    void settings(const core::Value& values) const;

    // GET /__log: every connector call received so far.
    core::Value log() const;
    // The method names of the log, in order.
    std::vector<std::string> methods() const;

    void setCaFile(std::string caFile) { caFile_ = std::move(caFile); }
    bool tls() const { return !caFile_.empty(); }

private:
    std::string controlBase() const;
    testsupport::FakeServer server_;
    std::string caFile_;
};

// An alert or login form the presenter was asked to show.
struct Shown {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    int64_t tag = 0;
    bool loginForm = false;
    bool onMainThread = false;
};

class RecordingPresenter : public ZBAlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   int64_t tag) override;
    void presentLoginController(const ShellState::Screen& target, bool showLabel) override;
    std::vector<Shown> shown() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};

// The world of one test: the suite's fake (started once), private folders,
// settings, cache store, keychain, the current forum set to the fake, and a
// ZBDataManager over them.
class ForumTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static FakeForum& fake();

    // The forum URL in use (the fake's).
    const std::string& forum() const { return forumURL_; }
    // Stores credentials for the forum and makes the account the one in use.
    void storeCredentials(const std::string& user, const std::string& password);
    // Makes the account the one in use (without credentials).
    void useAccount(const std::string& user);
    // Stores a cookie list for the forum and account.
    void storeCookies(const std::string& account, const std::vector<std::pair<std::string, std::string>>& pairs);
    // The stored cookie list as "name=value; ..." text.
    std::string cookies(const std::string& account) const;
    // get_config on the fake, then the forum's configuration (as the forum
    // entry does).
    void configure();

    // A data manager over this world (a fresh one: no alert flag set).
    std::unique_ptr<ZBDataManager> makeManager(double timeoutSeconds = 10) const;
    XMLRPCContext context(double timeoutSeconds = 10) const;

    // Alerts shown so far (titles only, or everything).
    std::vector<std::string> alertTitles() const;
    std::vector<Shown> shown() const { return presenter->shown(); }

    testsupport::TempDir tmp;
    std::unique_ptr<core::Settings> settings;
    std::unique_ptr<ZBCacheManager> cache;
    keychain::Keychain keychain{keychain::makeMemoryBackend()};
    PasswordKeeper keeper{keychain};
    std::shared_ptr<RecordingPresenter> presenter;
    std::unique_ptr<ZBDataManager> dm;
    std::vector<std::string> pageViews;
    std::shared_ptr<std::mutex> pageViewsMutex = std::make_shared<std::mutex>();

    // Data file and arguments of the suite's fake (a suite may change them in
    // its own SetUpTestSuite before calling ForumTest::SetUpTestSuite).
    static std::string dataFile;
    static std::vector<std::string> fakeArgs;

private:
    std::string forumURL_;
};

// The decoded parameter i of a log entry.
inline const core::Value& param(const core::Value& entry, size_t i) { return entry["params"][i]; }
// A header of a log entry (nothing when it was absent).
inline const core::Value& header(const core::Value& entry, const char* name) { return entry["headers"][name]; }

// The test CA folder shared with the directory tests (ca.pem, server.pem, server.key).
std::string tlsDir();

}  // namespace facadetest
