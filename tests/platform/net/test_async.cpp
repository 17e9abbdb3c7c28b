/*
 * Checks how the asynchronous HTTP client reports to the main thread, cancels, limits concurrency
 * and counts activity. Tests start requests with handlers that usually come from a Record, which
 * logs what arrives, and then run the fixture's queue until a condition holds or the time-out
 * passes. Results are delivered only while the queue runs, so code between start() and runUntil()
 * can act before any callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NetTestServers.h"
#include "core/MainQueue.h"
#include "net/Activity.h"
#include "net/AsyncHttp.h"

using nettest::httpUrl;

namespace {

// What one task reported, recorded on the main thread.
struct Record {
    int responses = 0;
    int dataCalls = 0;
    int finishes = 0;
    int failures = 0;
    bool offMain = false;
    std::string order;  // R, D, F, E
    net::ResponseHead head;
    core::Bytes body;
    core::Error error;

    // True after either ending. A test that cares which one came checks the counters or the order
    // string as well.
    bool done() const { return finishes + failures > 0; }

    // The handlers capture this, so the record must stay alive and at the same address for as long
    // as a callback may still come.
    net::AsyncHandlers handlers() {
        net::AsyncHandlers h;
        h.onResponse = [this](const net::ResponseHead& r) {
            note('R');
            responses++;
            head = r;
        };
        h.onData = [this](const core::Bytes& chunk) {
            // A run of data calls is logged as a single D, because how a body is split into chunks
            // varies. Three chunks still give "RDF". Later chunks skip note() but still have their
            // thread checked.
            if (order.empty() || order.back() != 'D') note('D');
            else check();
            dataCalls++;
            body += chunk;
        };
        h.onFinish = [this] {
            note('F');
            finishes++;
        };
        h.onFail = [this](const core::Error& e) {
            note('E');
            failures++;
            error = e;
        };
        return h;
    }

    void note(char c) {
        check();
        order += c;
    }
    void check() {
        if (!core::MainQueue::isMainThread()) offMain = true;
    }
};

net::Request asyncGet(const std::string& url) {
    net::Request r;
    r.url = url;
    return r;
}

class AsyncHttp : public ::testing::Test {
protected:
    void SetUp() override { nettest::httpServer(); }
    // Each test's client is a local variable, so it is destroyed before this queue, to which it
    // holds a pointer.
    core::MainQueue queue;
};

}  // namespace

TEST_F(AsyncHttp, CallbacksArriveOnMainInOrder) {
    net::AsyncClient client(5, &queue);
    Record rec;
    auto task = client.start(asyncGet(httpUrl("/big/300000")), rec.handlers());
    ASSERT_TRUE(queue.runUntil([&] { return rec.done(); }, 20));
    EXPECT_FALSE(rec.offMain);
    EXPECT_EQ(rec.order, "RDF");
    EXPECT_EQ(rec.responses, 1);
    EXPECT_EQ(rec.head.status, 200);
    EXPECT_EQ(rec.head.expectedLength, 300000);
    EXPECT_EQ(rec.head.headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(rec.body.size(), 300000u);
    // The body's byte at offset i is i % 256, so the last one is 299999 - 1171 * 256 = 223. The
    // cast is needed because a signed char would read that as -33.
    EXPECT_EQ(static_cast<unsigned char>(rec.body[299999]), 299999 % 256);
}

TEST_F(AsyncHttp, ChunksAsTheyCome) {
    net::AsyncClient client(5, &queue);
    Record rec;
    client.start(asyncGet(httpUrl("/chunks/4/0.05")), rec.handlers());
    ASSERT_TRUE(queue.runUntil([&] { return rec.done(); }, 20));
    EXPECT_EQ(rec.finishes, 1);
    EXPECT_EQ(rec.head.expectedLength, -1);  // chunked: no length announced
    EXPECT_EQ(rec.body, "chunk-0\nchunk-1\nchunk-2\nchunk-3\n");
    // Chunks may be merged on the way, so the number of calls is not fixed at four; the joined
    // body is what must match.
    EXPECT_GE(rec.dataCalls, 1);
}

TEST_F(AsyncHttp, EmptyBodyStillGetsAResponse) {
    net::AsyncClient client(5, &queue);
    Record rec;
    auto r = asyncGet(httpUrl("/status/204"));
    client.start(r, rec.handlers());
    ASSERT_TRUE(queue.runUntil([&] { return rec.done(); }, 20));
    EXPECT_EQ(rec.order, "RF");
    EXPECT_EQ(rec.head.status, 204);
}

TEST_F(AsyncHttp, FailuresAreReportedOnMain) {
    net::AsyncClient client(5, &queue);
    Record refused, bad, tooBig;
    client.start(asyncGet("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/"), refused.handlers());
    auto evil = asyncGet(httpUrl("/echo"));
    // The line break inside the value would end the header early, so the request must fail as a
    // bad one.
    evil.headers.add("X", "a\r\nb");
    client.start(evil, bad.handlers());
    // Nothing is delivered before the loop runs, even for a request refused at once.
    EXPECT_FALSE(bad.done());
    auto big = asyncGet(httpUrl("/big/52428800"));
    // The limit is 1 MiB against a body of 50 MiB. Data may be delivered before the limit is hit,
    // but never more than the limit.
    big.maxBodyBytes = 1024 * 1024;
    client.start(big, tooBig.handlers());

    ASSERT_TRUE(queue.runUntil([&] { return refused.done() && bad.done() && tooBig.done(); }, 30));
    EXPECT_EQ(refused.error.code, net::kErrorCannotConnect);
    EXPECT_EQ(refused.order, "E");
    EXPECT_EQ(bad.error.code, net::kErrorBadRequest);
    EXPECT_EQ(tooBig.error.code, net::kErrorTooLarge);
    EXPECT_LE(tooBig.body.size(), 1024u * 1024);
    EXPECT_FALSE(refused.offMain || bad.offMain || tooBig.offMain);
}

TEST_F(AsyncHttp, ConcurrencyBoundIsHonoured) {
    net::AsyncClient client(2, &queue);
    EXPECT_EQ(client.maxConcurrent(), 2);
    // The server's counters are shared by the whole program, so they are reset before the requests
    // measured here.
    nettest::getJson(httpUrl("/stats/reset"));
    // Sized up front and never grown: the handlers point into the elements, and a reallocation
    // would leave them dangling.
    std::vector<Record> recs(6);
    int maxRunning = 0;
    for (auto& rec : recs) client.start(asyncGet(httpUrl("/delay/0.3")), rec.handlers());
    ASSERT_TRUE(queue.runUntil(
        [&] {
            // This samples only when the queue evaluates the condition, so it can miss the peak.
            // The server's own max_inflight shows that two really overlapped.
            maxRunning = std::max(maxRunning, client.runningCount());
            for (auto& r : recs)
                if (!r.done()) return false;
            return true;
        },
        30));
    for (auto& r : recs) EXPECT_EQ(r.finishes, 1);
    EXPECT_LE(maxRunning, 2);
    auto s = nettest::stats();
    EXPECT_EQ(s["max_inflight"].integerValue(), 2);  // the bound, and reached
    // Six delayed requests, plus one of the counter calls around them.
    EXPECT_EQ(s["requests"].integerValue(), 7);
    EXPECT_EQ(client.runningCount(), 0);
}

TEST_F(AsyncHttp, CancelFromAHandlerStopsEverythingAfter) {
    net::AsyncClient client(5, &queue);
    Record rec;
    std::shared_ptr<net::AsyncTask> task;
    auto h = rec.handlers();
    auto onData = h.onData;
    // The handler captures task by reference because start() has not returned it yet. It is set in
    // time, as no data is delivered until runUntil() below.
    h.onData = [&, onData](const core::Bytes& chunk) {
        onData(chunk);
        task->cancel();
    };
    task = client.start(asyncGet(httpUrl("/chunks/20/0.05")), h);
    ASSERT_TRUE(queue.runUntil([&] { return rec.dataCalls > 0; }, 20));
    EXPECT_TRUE(task->isCancelled());
    // A condition that is never true keeps the queue running for the full 0.4 s, giving later
    // chunks the chance to show up if the cancel had not stopped them.
    queue.runUntil([] { return false; }, 0.4);
    EXPECT_EQ(rec.dataCalls, 1);
    EXPECT_EQ(rec.finishes + rec.failures, 0);
    EXPECT_TRUE(queue.runUntil([&] { return client.runningCount() == 0; }, 5));
}

TEST_F(AsyncHttp, CancelBeforeAnythingArrivedMeansNoCallbacks) {
    net::AsyncClient client(5, &queue);
    Record rec;
    // Read before start(), so that a result posted right away still counts as new and the wait
    // below cannot miss it.
    const uint64_t seen = queue.postedCount();
    auto task = client.start(asyncGet(httpUrl("/big/100000")), rec.handlers());
    // The network thread works and queues its first result; cancelled on
    // main before the loop delivers it.
    ASSERT_TRUE(queue.waitForPostAfter(seen, 20));
    task->cancel();
    queue.runUntil([] { return false; }, 0.3);
    EXPECT_EQ(rec.order, "");
}

TEST_F(AsyncHttp, CancelThroughTheRequestToken) {
    net::AsyncClient client(5, &queue);
    Record rec;
    auto r = asyncGet(httpUrl("/delay/10"));
    // This copy shares its state with the request's token, so cancelling it reaches the task
    // although the task object is never touched.
    net::CancelToken token = r.cancel;
    auto task = client.start(r, rec.handlers());
    // Cancels from another thread. The join ensures that the cancel has happened before the
    // checks, and the task must report it without the queue having run.
    std::thread([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        token.cancel();
    }).join();
    EXPECT_TRUE(task->isCancelled());
    // The 5 s wait is shorter than the 10 s delay asked for, so the transfer has to be cut short
    // rather than left to finish.
    EXPECT_TRUE(queue.runUntil([&] { return client.runningCount() == 0; }, 5));
    queue.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(rec.order, "");
}

TEST_F(AsyncHttp, HandlersAreReleasedWhenTheTaskIsOver) {
    net::AsyncClient client(5, &queue);
    // Each lambda holds a copy of its pointer, so use_count() tells whether a handler still
    // exists. The block below drops the test's own handlers; a count of 1 then means the client
    // has let go of its copies too.
    auto finished = std::make_shared<int>(0);
    auto cancelled = std::make_shared<int>(0);
    {
        net::AsyncHandlers h;
        h.onFinish = [finished] { ++*finished; };
        client.start(asyncGet(httpUrl("/echo")), h);
        net::AsyncHandlers c;
        c.onFinish = [cancelled] { ++*cancelled; };
        client.start(asyncGet(httpUrl("/delay/10")), c)->cancel();
    }
    ASSERT_TRUE(queue.runUntil([&] { return *finished == 1; }, 20));
    EXPECT_TRUE(queue.runUntil([&] { return finished.use_count() == 1 && cancelled.use_count() == 1; }, 5));
    EXPECT_EQ(*cancelled, 0);
}

TEST_F(AsyncHttp, ActivityCountFollowsTransfers) {
    // The count is global rather than per client, so the test needs a start from zero.
    ASSERT_EQ(net::activityCount(), 0);
    int maxCount = 0;
    {
        net::AsyncClient client(5, &queue);
        std::vector<Record> recs(3);
        for (auto& rec : recs) client.start(asyncGet(httpUrl("/delay/0.2")), rec.handlers());
        ASSERT_TRUE(queue.runUntil(
            [&] {
                maxCount = std::max(maxCount, net::activityCount());
                return recs[0].done() && recs[1].done() && recs[2].done();
            },
            20));
        EXPECT_TRUE(queue.runUntil([] { return net::activityCount() == 0; }, 5));
        // A client that goes away with work in flight counts it out too.
        Record pending;
        client.start(asyncGet(httpUrl("/delay/10")), pending.handlers());
        // Waits until the request is counted; otherwise the client could be destroyed with nothing
        // in flight to count out.
        queue.runUntil([] { return net::activityCount() > 0; }, 5);
    }
    // Checked without running the queue again, so the client's destructor must have brought the
    // count down before it returned.
    EXPECT_EQ(net::activityCount(), 0);
    EXPECT_GE(maxCount, 1);
    EXPECT_LE(maxCount, 3);
}
