// Helpers of the loading tests: a delegate that records what it hears, and
// addresses on the fake HTTP server that are unique to the running test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "NetTestServers.h"
#include "core/MainQueue.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/loading/KXURLResponse.h"

namespace loadingtest {

// Records every call as "<name>:<letter>" in a log shared by several
// delegates: S start, F finish, E error, C cancel.
class Recorder : public KXURLRequestDelegate {
public:
    explicit Recorder(std::string name = "D", std::shared_ptr<std::vector<std::string>> log = nullptr)
        : name_(std::move(name)), log_(log ? std::move(log) : std::make_shared<std::vector<std::string>>()) {}

    void requestDidStartLoad(KXURLRequest& request) override { note(request, "S"); }
    void requestDidFinishLoad(KXURLRequest& request) override { note(request, "F"); }
    void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) override {
        errors.push_back(error);
        note(request, "E");
    }
    void requestDidCancelLoad(KXURLRequest& request) override { note(request, "C"); }

    // This delegate's calls, letters only, in order.
    std::string events;
    std::vector<core::Error> errors;
    bool offMain = false;

    bool ended() const { return events.find_first_of("FEC") != std::string::npos; }
    const std::vector<std::string>& log() const { return *log_; }

private:
    void note(KXURLRequest&, const std::string& what) {
        if (!core::MainQueue::isMainThread()) offMain = true;
        events += what;
        log_->push_back(name_ + ":" + what);
    }

    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

// The running test's name, to keep cache keys apart between tests.
inline std::string testToken() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
}

// An address on the plain fake server, made unique to this test by a "t"
// query field (the server ignores it).
inline std::string serverURL(const std::string& path) {
    const char* joiner = path.find('?') == std::string::npos ? "?" : "&";
    return nettest::httpUrl(path) + joiner + "t=" + testToken();
}

// Requests the server saw for this path and query (as serverURL makes it).
inline int hits(const std::string& url) {
    const std::string base = nettest::httpServer().baseUrl();
    const std::string path = url.rfind(base, 0) == 0 ? url.substr(base.size()) : url;
    const core::Value s = nettest::stats();
    return static_cast<int>(s["paths"][path].integerValue());
}

// Runs the main queue until `done` holds (at most `seconds` of real time).
template <class F>
bool runUntil(F done, double seconds = 20) {
    return core::MainQueue::shared().runUntil([&] { return done(); }, seconds);
}

}  // namespace loadingtest
