// Asynchronous HTTP(S): requests run on one network thread (libcurl multi) and
// report on the main queue.
//
// The same rules as net::perform hold (verified TLS, no https->http redirect,
// body cap, no cookie engine); the default time-out is 300 s. At most
// maxConcurrent() transfers run at once; the others wait in order.
//
// Handlers run on the main thread, in this order: onResponse once (status,
// fields and announced length of the final answer), onData for each chunk
// (adjacent chunks may come merged), then exactly one of onFinish or onFail.
// After cancel() returns on the main thread no handler runs any more; a cancel
// from another thread stops every handler that has not begun yet. A cancelled
// task reports nothing (no onFail). The handlers are released on the main thread
// once the task is over.
#pragma once

#include <functional>
#include <memory>

#include "core/Error.h"
#include "net/Http.h"

namespace core {
class MainQueue;
}

namespace net {

struct ResponseHead {
    int status = 0;
    Headers headers;
    int64_t expectedLength = -1;  // announced Content-Length, -1 when unknown
    std::string url;              // after redirects
};

struct AsyncHandlers {
    std::function<void(const ResponseHead&)> onResponse;
    std::function<void(const core::Bytes& chunk)> onData;
    std::function<void()> onFinish;
    std::function<void(const core::Error&)> onFail;
};

class AsyncTask {
public:
    // Stops the transfer; see the header comment for what is still delivered.
    void cancel();
    bool isCancelled() const;

    struct State;
    explicit AsyncTask(std::shared_ptr<State> s) : state_(std::move(s)) {}

private:
    std::shared_ptr<State> state_;
};

class AsyncClient {
public:
    // `queue`: where handlers run (the program's main queue by default); it must
    // outlive the client.
    explicit AsyncClient(int maxConcurrent = 5, core::MainQueue* queue = nullptr);
    // Cancels every task and stops the network thread.
    ~AsyncClient();
    AsyncClient(const AsyncClient&) = delete;
    AsyncClient& operator=(const AsyncClient&) = delete;

    // The program's client, created at first use and never destroyed.
    static AsyncClient& shared();

    void setMaxConcurrent(int n);  // at least 1
    int maxConcurrent() const;
    // Transfers running now (not those waiting for a slot).
    int runningCount() const;

    // Starts a request. A request that cannot be sent (bad address or header)
    // fails through onFail like any other failure.
    std::shared_ptr<AsyncTask> start(Request request, AsyncHandlers handlers);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
