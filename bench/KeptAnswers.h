// Forum answers kept in the process, so that a benchmark times the program
// and not the forum that answers it. While a KeptAnswers lives it is the
// connector's transport (XMLRPCConnection::setTransport): every call goes to
// the network as before (the fake forum on loopback), but the answer to a
// call of one of the kept methods is kept whole (status, header fields,
// bytes) under the call's address and body, and the same call made again is
// answered from memory at once. A benchmark makes the call once before it
// starts its clock (`primed()` then holds), and the rounds it times take the
// prepared bytes: the fake forum's Python writing a 20 MB answer is left out.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "net/Http.h"
#include "services/XMLRPCConnection.h"

namespace bench {

class KeptAnswers {
public:
    explicit KeptAnswers(std::set<std::string> methods) : state_(std::make_shared<State>()) {
        state_->methods = std::move(methods);
        std::weak_ptr<State> weak = state_;
        XMLRPCConnection::setTransport([weak](const net::Request& request) -> core::Result<net::Response> {
            auto state = weak.lock();
            if (!state) return net::perform(request);
            return state->answer(request);
        });
    }
    ~KeptAnswers() { XMLRPCConnection::setTransport(nullptr); }
    KeptAnswers(const KeptAnswers&) = delete;
    KeptAnswers& operator=(const KeptAnswers&) = delete;

    // Answers kept, and calls answered from them.
    size_t kept() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->answers.size();
    }
    size_t served() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->served;
    }
    // Forgets the kept answers (the next calls go to the forum again).
    void clear() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->answers.clear();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::set<std::string> methods;
        std::map<std::string, std::shared_ptr<const net::Response>> answers;
        size_t served = 0;

        // The kept method a call's body names (bodies sent packed are not read).
        bool kept(const net::Request& request) const {
            const std::string& body = request.body;
            const auto open = body.find("<methodName>");
            const auto close = body.find("</methodName>");
            if (open == std::string::npos || close == std::string::npos || close < open) return false;
            return methods.count(body.substr(open + 12, close - open - 12)) != 0;
        }

        core::Result<net::Response> answer(const net::Request& request) {
            if (!kept(request)) return net::perform(request);
            const std::string key = request.url + '\n' + request.body;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (auto it = answers.find(key); it != answers.end()) {
                    ++served;
                    return *it->second;
                }
            }
            core::Result<net::Response> fresh = net::perform(request);
            if (fresh.ok() && fresh->status == 200) {
                std::lock_guard<std::mutex> lock(mutex);
                answers[key] = std::make_shared<const net::Response>(*fresh);
            }
            return fresh;
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace bench
