// The fake directory service (tests/fakes/fake_directory.py) for the directory
// client tests: three HTTPS listeners (primary, backup, log) with a test CA,
// its scripting and its record of every query.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/Value.h"
#include "keychain/Keychain.h"
#include "services/DirectoryConfig.h"
#include "services/PasswordKeeper.h"
#include "services/ZBDirManager.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"

namespace dirtest {

// The application key the fake expects (16 letters and digits).
inline constexpr const char* kTestAppKey = "TESTKEY012345678";
// How every directory call's query begins.
inline const std::string kHead = std::string("app_id=2&app_key=") + kTestAppKey;

inline core::Value arr(std::vector<core::Value> v) { return core::Value(std::move(v)); }

// The test CA (made once per test program, or shared by the programs of one
// build for a day), and the server certificate and key it signed for
// 127.0.0.1.
const std::string& caFile();
const std::string& serverCertificateFile();
const std::string& serverKeyFile();
// The build folder: ZB_BUILD_DIR, else the one this test program sits in.
std::string buildDir();

class FakeDirectory {
public:
    // Starts the fake; with tls false it speaks plain HTTP.
    bool start(bool tls = true, const std::vector<std::string>& extraArgs = {});
    void stop() { server_.stop(); }
    const testsupport::FakeServer& server() const { return server_; }

    std::string primary() const { return base(0); }
    std::string backup() const { return base(1); }
    std::string log() const { return base(2); }

    // A configuration pointing at the three listeners.
    DirectoryConfig config() const;

    // POST /__control with one action object (or a list).
    void control(const core::Value& actions) const;
    // Queues a scripted behaviour: host ("primary", "backup", "log", "*"),
    // path ("*" for any) and the fields of the behaviour.
    void script(const std::string& host, const std::string& path, core::Value behaviour) const;
    void release(const std::string& gate) const { control(core::Value{{"action", "release"}, {"gate", gate}}); }
    void clearLog() const { control(core::Value{{"action", "clear_log"}}); }

    // GET /__log: every recorded request (optionally one listener's).
    core::Value entries(const std::string& host = {}) const;
    // The raw request targets ("/path?query") recorded so far, in order.
    std::vector<std::string> targets(const std::string& host = {}) const;
    // Waits until `pred` holds for the recorded entries; false after the time-out.
    bool waitFor(const std::function<bool(const core::Value& entries)>& pred, double timeoutSeconds = 10) const;
    // GET /__state.
    core::Value state() const;

private:
    std::string base(size_t i) const;
    bool tls_ = true;
    testsupport::FakeServer server_;
};

// The decoded parameters of a log entry as a dictionary (last value wins).
core::Value params(const core::Value& entry);

// A test case's world: private folders, own settings store, in-memory
// keychain, a fresh shell state, the fake started and reset. The suite's
// tests share one fake, reset before each (its data, log, queue, gates and
// tokens as at its start): starting it took most of a short test's time.
class DirTest : public ::testing::Test {
protected:
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A client over the fixture's settings, keychain and the fake.
    ZBDirManager client() const;
    ZBDirManager client(const DirectoryConfig& config) const;
    bool backupFlag() const { return settings->boolForKey(kZBNeedChangeToBackupServerKey); }
    // The host ("primary", "backup", "log") of the last recorded request.
    std::string lastHost() const;

    static constexpr const char* kDeviceIdentifier = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";

    testsupport::TempDir tmp;
    std::shared_ptr<core::Settings> settings;
    keychain::Keychain keychain{keychain::makeMemoryBackend()};
    PasswordKeeper keeper{keychain};
    static FakeDirectory& suiteFake();
    FakeDirectory& fake = suiteFake();
    double now = 1700000000.0;
};

}  // namespace dirtest
