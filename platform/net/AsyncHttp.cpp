/*
 * Runs HTTP transfers on one thread around a libcurl multi handle and hands their results to a
 * main queue. start() puts a job in the waiting list and wakes the thread, which moves jobs into
 * the active set as the limit allows. The transfer's callbacks push events into the task's state,
 * and a posted drain passes them to the handlers in order. A cancel token shared by both sides
 * ends a task: the network thread drops its transfer, and the handlers are released in a posted
 * turn.
 */
#include "net/AsyncHttp.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "core/MainQueue.h"
#include "core/SignalStack.h"
#include "net/Activity.h"
#include "net/CurlTransfer.h"

namespace net {

// ---------------------------------------------------------------------------
// A task's state and its delivery to the main queue

struct AsyncTask::State : std::enable_shared_from_this<AsyncTask::State> {
    struct Event {
        enum Kind { Head, Data, Finish, Fail } kind;
        ResponseHead head;
        core::Bytes data;
        core::Error error;
    };

    // Shared with the request: cancelling either stops the transfer.
    CancelToken token;
    core::MainQueue* queue = nullptr;
    // Weak, so a task that its caller keeps does not hold the client's state alive; cancel() wakes
    // the client only if it still exists.
    std::weak_ptr<AsyncClient::Impl> client;

    // Main thread only.
    AsyncHandlers handlers;
    // Set before onFinish or onFail runs, so that nothing is delivered after the closing call.
    bool over = false;

    std::mutex mutex;
    std::deque<Event> events;
    // True from the posting of a drain until that drain takes the queue; events pushed in between
    // join it without a second post.
    bool drainPosted = false;

    bool cancelled() const { return token.isCancelled(); }

    // Any thread: the handlers go on the main thread (a cancelled task).
    void releaseHandlersOnMain() {
        // The captured pointer keeps the state alive until the posted turn has run, even if the
        // task and the client let go of it.
        auto self = shared_from_this();
        queue->postUnowned([self] { self->handlers = AsyncHandlers(); });
    }

    // Any thread: queues an event and makes sure one drain is on its way.
    void push(Event e) {
        if (cancelled()) return;
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the last event is a candidate for merging, so order is kept: Head, 4 bytes, 6
            // bytes becomes Head and one Data event of 10 bytes.
            if (e.kind == Event::Data && !events.empty() && events.back().kind == Event::Data)
                events.back().data += e.data;
            else
                events.push_back(std::move(e));
            if (!drainPosted) drainPosted = post = true;
        }
        if (post) {
            auto self = shared_from_this();
            queue->postUnowned([self] { self->drain(); });
        }
    }

    // Main thread: hands the queued events to the handlers, in order.
    void drain() {
        std::deque<Event> batch;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The queue is emptied and the flag cleared under one lock. An event pushed while the
            // handlers run then finds the flag false and posts a new drain, so it cannot be left
            // behind.
            batch.swap(events);
            drainPosted = false;
        }
        for (auto& e : batch) {
            // Tested before each event, because a handler called earlier in this batch may have
            // cancelled the task; the rest of the batch is then dropped.
            if (cancelled() || over) {
                handlers = AsyncHandlers();
                return;
            }
            switch (e.kind) {
                case Event::Head:
                    if (handlers.onResponse) handlers.onResponse(e.head);
                    break;
                case Event::Data:
                    if (handlers.onData) handlers.onData(e.data);
                    break;
                case Event::Finish: {
                    over = true;
                    // The state gives up its handlers before the call, so whatever they own is
                    // freed when h goes out of scope on this thread.
                    AsyncHandlers h = std::move(handlers);
                    handlers = AsyncHandlers();
                    if (h.onFinish) h.onFinish();
                    return;
                }
                case Event::Fail: {
                    over = true;
                    AsyncHandlers h = std::move(handlers);
                    handlers = AsyncHandlers();
                    if (h.onFail) h.onFail(e.error);
                    return;
                }
            }
        }
    }
};

// ---------------------------------------------------------------------------
// The network thread

struct AsyncClient::Impl {
    struct Job {
        std::shared_ptr<AsyncTask::State> state;
        Request request;
    };
    struct Active {
        std::shared_ptr<AsyncTask::State> state;
        detail::CurlTransfer transfer;
        bool headSent = false;

        // Called at the first body chunk and again at a successful end, so an answer without a
        // body still reports its head, and headSent keeps it to one.
        void sendHead() {
            if (headSent) return;
            headSent = true;
            AsyncTask::State::Event e{AsyncTask::State::Event::Head, {}, {}, {}};
            e.head.status = transfer.status();
            e.head.headers = transfer.headers();
            e.head.expectedLength = transfer.expectedLength();
            e.head.url = transfer.effectiveUrl();
            state->push(std::move(e));
        }
    };

    core::MainQueue* queue = nullptr;
    CURLM* multi = nullptr;

    mutable std::mutex mutex;
    std::deque<Job> waiting;
    int limit = 5;
    bool stopping = false;
    std::atomic<int> running{0};
    std::thread thread;

    // Network thread only.
    std::map<CURL*, std::unique_ptr<Active>> active;

    ~Impl() {
        if (multi) curl_multi_cleanup(multi);
    }

    // libcurl allows this call from other threads. If the loop is not polling yet, its next poll
    // returns at once, so a wake-up is not lost.
    void wake() { curl_multi_wakeup(multi); }

    // Starts jobs first in, first out, until the list is empty or the limit is reached. The lock
    // covers only taking a job, so start() is not held up while a transfer is prepared.
    void startWaiting() {
        for (;;) {
            Job job;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (waiting.empty() || static_cast<int>(active.size()) >= limit) return;
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            // A job cancelled while it waited takes no slot and opens no connection.
            if (job.state->cancelled()) {
                job.state->releaseHandlersOnMain();
                continue;
            }
            auto a = std::make_unique<Active>();
            a->state = job.state;
            // The sink can use a plain pointer: the Active owns the transfer that holds the sink,
            // and moving the unique_ptr into the map does not move the object.
            Active* raw = a.get();
            auto ready = a->transfer.setup(job.request, 300.0, [raw](const char* data, size_t size) {
                if (raw->state->cancelled()) return false;
                raw->sendHead();
                AsyncTask::State::Event e{AsyncTask::State::Event::Data, {}, core::Bytes(data, size), {}};
                raw->state->push(std::move(e));
                return true;
            });
            if (!ready) {
                job.state->push({AsyncTask::State::Event::Fail, {}, {}, ready.error()});
                continue;
            }
            // Read before the next line moves a away; the handle is also the key by which finish()
            // and remove() find the transfer.
            CURL* easy = a->transfer.easy();
            active.emplace(easy, std::move(a));
            curl_multi_add_handle(multi, easy);
            running.fetch_add(1);
            activityBegin();
        }
    }

    // Undoes the last steps of startWaiting(). The handle must leave the multi handle before the
    // erase, which destroys the transfer and cleans up the easy handle. Only cancelled tasks
    // release their handlers here; the others do so in drain().
    void remove(CURL* easy) {
        curl_multi_remove_handle(multi, easy);
        auto it = active.find(easy);
        if (it != active.end() && it->second->state->cancelled()) it->second->state->releaseHandlersOnMain();
        active.erase(easy);
        running.fetch_sub(1);
        activityEnd();
    }

    // Gathers the handles first, because remove() erases from the map being walked.
    void dropCancelled() {
        std::vector<CURL*> gone;
        for (auto& [easy, a] : active)
            if (a->state->cancelled()) gone.push_back(easy);
        for (CURL* easy : gone) remove(easy);
    }

    void finish(CURL* easy, CURLcode code) {
        auto it = active.find(easy);
        if (it == active.end()) return;
        Active& a = *it->second;
        // A cancelled task gets no event, but its transfer is still removed below, which frees the
        // slot.
        if (!a.state->cancelled()) {
            if (code == CURLE_OK) {
                a.sendHead();
                a.state->push({AsyncTask::State::Event::Finish, {}, {}, {}});
            } else {
                a.state->push({AsyncTask::State::Event::Fail, {}, {}, a.transfer.errorFor(code)});
            }
        }
        remove(easy);
    }

    void loop() {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) break;
            }
            dropCancelled();
            startWaiting();
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int left = 0;
            // The handle and the result go to finish() as plain values, since libcurl's message
            // does not outlive the removal of its handle.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
            // Sleeps until there is socket activity, a libcurl timer, a wake-up or 1000 ms have
            // passed; the ceiling bounds how long a cancellation that came without wake() goes
            // unnoticed.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // The client is going away: whatever still runs is cancelled.
        std::vector<CURL*> all;
        for (auto& [easy, a] : active) {
            // Comes before remove(), which releases handlers only for cancelled tasks; a drain
            // already posted then drops its events too.
            a->state->token.cancel();
            all.push_back(easy);
        }
        for (CURL* easy : all) remove(easy);
    }
};

// ---------------------------------------------------------------------------

void AsyncTask::cancel() {
    if (state_->cancelled()) return;
    state_->token.cancel();
    if (auto client = state_->client.lock()) client->wake();
    // The handlers may be running right now (cancel from inside one): they are
    // released in a later turn.
    state_->releaseHandlersOnMain();
}

bool AsyncTask::isCancelled() const { return state_->cancelled(); }

AsyncClient::AsyncClient(int maxConcurrent, core::MainQueue* queue) : impl_(std::make_shared<Impl>()) {
    detail::ensureCurlInitialised();
    impl_->queue = queue ? queue : &core::MainQueue::shared();
    impl_->limit = std::max(1, maxConcurrent);
    impl_->multi = curl_multi_init();
    // The thread borrows the state through a plain pointer, since the destructor joins it before
    // impl_ goes. The queue, limit and multi handle must be set before the thread starts, because
    // it uses them at once.
    Impl* raw = impl_.get();
    impl_->thread = std::thread([raw] {
        core::ThreadSignalStack signalStack;
        raw->loop();
    });
}

AsyncClient::~AsyncClient() {
    std::deque<Impl::Job> dropped;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
        // Taken under the same lock that sets stopping, so the network thread cannot start one of
        // these jobs. Jobs already active are cancelled at the end of loop().
        dropped.swap(impl_->waiting);
    }
    for (auto& job : dropped) {
        job.state->token.cancel();
        job.state->releaseHandlersOnMain();
    }
    impl_->wake();
    impl_->thread.join();
}

AsyncClient& AsyncClient::shared() {
    static AsyncClient* client = new AsyncClient(5);
    return *client;
}

void AsyncClient::setMaxConcurrent(int n) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Lowering the limit stops nothing: going from 5 to 2 with 4 active, the next job starts
        // when only 1 is left.
        impl_->limit = std::max(1, n);
    }
    impl_->wake();
}

int AsyncClient::maxConcurrent() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->limit;
}

int AsyncClient::runningCount() const { return impl_->running.load(); }

std::shared_ptr<AsyncTask> AsyncClient::start(Request request, AsyncHandlers handlers) {
    auto state = std::make_shared<AsyncTask::State>();
    state->token = request.cancel;
    state->queue = impl_->queue;
    state->client = impl_;
    state->handlers = std::move(handlers);
    auto task = std::make_shared<AsyncTask>(state);
    // With a token that is already cancelled nothing is queued and no handler is called.
    if (state->cancelled()) return task;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->waiting.push_back(Impl::Job{state, std::move(request)});
    }
    impl_->wake();
    return task;
}

}  // namespace net
