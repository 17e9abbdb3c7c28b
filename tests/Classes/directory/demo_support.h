// The bundled demo (tests/fakes/demo.py) as ./scripts/run starts it: the demo
// forum and the demo directory over TLS with a certificate of this run, and
// the environment that points the program at them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services/DirectoryConfig.h"
#include "support/FakeServer.h"

namespace demotest {

class DemoServers {
public:
    // Starts the demo; false (with the reason in error()) when it did not.
    bool start() {
        // Making the certificate takes a few seconds on a busy machine.
        if (!server_.start(testsupport::FakeServer::fakesDir() + "/demo.py", {}, 120)) return false;
        if (!server_.waitForLine([](const std::string& line) { return line == "READY"; }, 60)) {
            error_ = "the demo did not say READY";
            return false;
        }
        for (const std::string& line : server_.lines()) {
            if (line.rfind("ENV ", 0) == 0) {
                const size_t eq = line.find('=');
                if (eq != std::string::npos) environment_.emplace_back(line.substr(4, eq - 4), line.substr(eq + 1));
            } else if (line.rfind("FORUM ", 0) == 0) {
                forumURL_ = line.substr(6);
            }
        }
        return !forumURL_.empty() && environment_.size() >= 5;
    }
    void stop() { server_.stop(); }
    std::string error() const { return error_.empty() ? server_.error() : error_; }

    int forumPort() const { return server_.ports().empty() ? 0 : server_.ports()[0]; }
    // The directory's primary, backup and log ports.
    std::vector<int> directoryPorts() const {
        const auto& all = server_.ports();
        return all.size() < 4 ? std::vector<int>{} : std::vector<int>(all.begin() + 1, all.end());
    }
    const std::string& forumURL() const { return forumURL_; }
    // The ENV lines: variable and value, in order.
    const std::vector<std::pair<std::string, std::string>>& environment() const { return environment_; }
    std::string variable(const std::string& name) const {
        for (const auto& [key, value] : environment_)
            if (key == name) return value;
        return {};
    }
    // The directory settings the environment makes.
    DirectoryConfig directoryConfig() const {
        DirectoryConfig config;
        config.primaryHost = variable("ZB_DIRECTORY_PRIMARY");
        config.backupHost = variable("ZB_DIRECTORY_BACKUP");
        config.logHost = variable("ZB_DIRECTORY_LOG");
        config.appKey = variable("ZB_DIRECTORY_APP_KEY");
        config.caFile = variable("ZB_DIRECTORY_CA_FILE");
        return config;
    }

private:
    testsupport::FakeServer server_;
    std::string forumURL_;
    std::string error_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace demotest
