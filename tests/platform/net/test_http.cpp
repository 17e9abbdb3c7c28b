/*
 * Runs net::perform against local test servers and checks both what comes back and what the server
 * received. The /echo address returns the request as JSON, so a test sends a request, parses the
 * body and inspects the method, fields and body as they arrived. Failures are compared by error
 * domain and code. Some state is shared by the whole process: the server's request counter, the
 * reachability override and the running-transfer count. Tests that compare those need no other
 * request to run at the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "NetTestServers.h"
#include "net/Activity.h"
#include "net/Cookies.h"
#include "net/Http.h"
#include "net/Reachability.h"
#include "net/Url.h"

using nettest::httpUrl;
using nettest::httpsUrl;

namespace {

net::Request get(const std::string& url) {
    net::Request r;
    r.url = url;
    return r;
}

// Looks through the echoed list of name and value pairs and returns the first match. The marker
// for a missing field keeps it apart from a field sent with an empty value.
std::string headerOf(const core::Value& echo, const std::string& name) {
    for (const core::Value& pair : echo["headers"].items())
        if (net::equalsIgnoringCase(pair[0].str(), name)) return pair[1].str();
    return "<absent>";
}

// A failed ASSERT leaves only this helper, and the calling test goes on. It is still needed, as
// error() is read below only once the result is known to have failed.
void expectError(const core::Result<net::Response>& r, int64_t code) {
    ASSERT_FALSE(r.ok()) << "status " << r->status;
    EXPECT_EQ(r.error().domain, net::kErrorDomain);
    EXPECT_EQ(r.error().code, code) << r.error().describe();
}

// The peak resident size in KiB after resetting it.
long resetPeakRss() {
    // On Linux, writing 5 here sets the recorded peak (VmHWM) back to the current resident size.
    // The return value is constant and says nothing about success.
    std::ofstream("/proc/self/clear_refs") << "5";
    return 0;
}
// Skips the six characters of "VmHWM:", after which stol passes over the blanks and stops at the
// unit. Gives -1 where the file or the line is absent.
long peakRssKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
long currentRssKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

TEST(Http, GetRoundTripKeepsHeaderOrder) {
    // The "%25" must reach the server as written. Decoding and encoding it again on the way could
    // change the query.
    auto r = get(httpUrl("/echo?a=1&b=%25"));
    r.headers.add("User-Agent", "ZubrikTest/1.0");
    r.headers.add("X-First", "1");
    r.headers.add("X-Second", "two words");
    r.headers.add("Referer", "http://forum.example/");
    auto res = net::perform(r);
    ASSERT_TRUE(res.ok()) << res.error().describe();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->url, r.url);
    EXPECT_EQ(res->headers.value("content-type"), "application/json");
    EXPECT_EQ(res->expectedLength, static_cast<int64_t>(res->body.size()));

    auto echo = nettest::parseJson(res->body);
    EXPECT_EQ(echo["method"].str(), "GET");
    EXPECT_EQ(echo["query"].str(), "a=1&b=%25");
    EXPECT_EQ(headerOf(echo, "User-Agent"), "ZubrikTest/1.0");
    EXPECT_EQ(headerOf(echo, "X-Second"), "two words");
    EXPECT_EQ(headerOf(echo, "Cookie"), "<absent>");
    // Our fields arrive in the order given.
    std::vector<std::string> names;
    for (const core::Value& p : echo["headers"].items()) names.push_back(p[0].str());
    // Positions are compared with each other rather than with fixed indexes, since other fields
    // may stand among ours.
    auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(pos("User-Agent"), pos("X-First"));
    EXPECT_LT(pos("X-First"), pos("X-Second"));
    EXPECT_LT(pos("X-Second"), pos("Referer"));
}

TEST(Http, PostSendsTheBodyByteForByte) {
    auto r = get(httpUrl("/echo"));
    r.method = "POST";
    // The length is explicit because the body holds a null byte: 21 characters of text plus three
    // raw bytes make 24. Without it the string would end after the text.
    r.body = std::string("<?xml version=\"1.0\"?>\0\x01\xff", 24);
    r.headers.add("Content-Type", "text/xml");
    r.headers.add("Content-Length", "999");  // the real length is always sent
    auto res = net::perform(r);
    ASSERT_TRUE(res.ok()) << res.error().describe();
    auto echo = nettest::parseJson(res->body);
    EXPECT_EQ(echo["method"].str(), "POST");
    EXPECT_EQ(headerOf(echo, "Content-Type"), "text/xml");
    EXPECT_EQ(headerOf(echo, "Content-Length"), "24");
    // An Expect field would make the client wait for an interim answer before sending the body.
    EXPECT_EQ(headerOf(echo, "Expect"), "<absent>");
    // Base64 is compared because the raw bytes are not valid text. The last group, "AAH/", stands
    // for the bytes 00 01 ff.
    EXPECT_EQ(echo["body_b64"].str(), "PD94bWwgdmVyc2lvbj0iMS4wIj8+AAH/");
}

TEST(Http, OtherMethodsAndLargeBodies) {
    auto r = get(httpUrl("/echo"));
    r.method = "PUT";
    r.body = std::string(3 * 1024 * 1024, 'z');
    auto res = net::perform(r);
    ASSERT_TRUE(res.ok()) << res.error().describe();
    auto echo = nettest::parseJson(res->body);
    EXPECT_EQ(echo["method"].str(), "PUT");
    EXPECT_EQ(echo["body"].str().size(), r.body.size());
}

TEST(Http, StatusIsNotAnError) {
    // Any answer with a status is a success for perform, body included. Errors are kept for
    // transfers that yield no usable answer, so callers must look at the status themselves.
    for (int code : {201, 404, 500, 503}) {
        auto res = net::perform(get(httpUrl("/status/" + std::to_string(code))));
        ASSERT_TRUE(res.ok()) << res.error().describe();
        EXPECT_EQ(res->status, code);
        EXPECT_EQ(res->body, "status " + std::to_string(code));
    }
}

TEST(Http, LineBreaksInHeadersAreRefusedAndNothingIsSent) {
    nettest::httpServer();
    // The counter includes the /stats request that reads it. If this reads 7, the reading at the
    // end must be 8, and any refused request that got out would make it higher.
    auto before = nettest::stats()["requests"].integerValue();
    // Covers both halves of a field: CR, LF and null in the value, and a line break, blank, colon
    // or nothing at all in the name.
    struct Case {
        std::string name, value;
    } cases[] = {
        {"X-Evil", "a\r\nInjected: yes"},
        {"X-Evil", "a\nb"},
        {"X-Evil", "a\rb"},
        {"X-Evil", std::string("a\0b", 3)},
        {"X-Evil\r\nInjected", "x"},
        {"Bad Name", "x"},
        {"Bad:Name", "x"},
        {"", "x"},
    };
    for (const auto& c : cases) {
        auto r = get(httpUrl("/echo"));
        r.headers.add(c.name, c.value);
        expectError(net::perform(r), net::kErrorBadRequest);
    }
    auto enc = get(httpUrl("/echo"));
    // The encoding text and the method reach the request head by their own members, so they need
    // the same check as the header list.
    enc.acceptEncoding = "text\r\nX: y";
    expectError(net::perform(enc), net::kErrorBadRequest);
    auto method = get(httpUrl("/echo"));
    method.method = "GET /x HTTP/1.0\r\n";
    expectError(net::perform(method), net::kErrorBadRequest);
    // Only the two /stats requests reached the server.
    EXPECT_EQ(nettest::stats()["requests"].integerValue(), before + 1);
}

TEST(Http, BadAddresses) {
    // Text that can't be parsed, or has no host, is a bad request. An address that parses but has
    // a scheme other than http or https gets the unsupported code.
    expectError(net::perform(get("not a url")), net::kErrorBadRequest);
    expectError(net::perform(get("http://")), net::kErrorBadRequest);
    expectError(net::perform(get("ftp://127.0.0.1/x")), net::kErrorUnsupportedUrl);
    expectError(net::perform(get("file:///etc/passwd")), net::kErrorUnsupportedUrl);
    // Credentials in the address are never sent.
    expectError(net::perform(get("http://user:pw@127.0.0.1:1/")), net::kErrorBadRequest);
}

TEST(Http, TimeOut) {
    auto r = get(httpUrl("/delay/5"));
    r.timeout = 0.5;
    auto began = std::chrono::steady_clock::now();
    auto res = net::perform(r);
    expectError(res, net::kErrorTimedOut);
    // The server would answer after 5 seconds, so ending within 4 shows that the limit of 0.5 cut
    // the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4));
}

TEST(Http, RefusedConnection) {
    auto res = net::perform(get("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/"));
    expectError(res, net::kErrorCannotConnect);
}

TEST(Http, NoNetworkWhenReachabilitySaysSo) {
    // The address is the same as in the refused connection test, and only the override changes the
    // code from "cannot connect" to "not connected".
    net::Reachability::setOverride(false);
    auto res = net::perform(get("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/"));
    // The override holds for the whole process, so it is cleared before the check and can't affect
    // later tests.
    net::Reachability::setOverride(std::nullopt);
    expectError(res, net::kErrorNotConnected);
}

TEST(Http, ConnectionDroppedMidAnswer) {
    expectError(net::perform(get(httpUrl("/drop"))), net::kErrorConnectionLost);
}

TEST(Http, AnswerOverTheCapStopsEarlyWithBoundedMemory) {
    // Starts the server ahead of the measurement, so that its start-up doesn't count towards the
    // growth.
    nettest::httpServer();
    auto r = get(httpUrl("/big/52428800"));  // 50 MB
    r.maxBodyBytes = 1024 * 1024;
    // The order matters: reset the peak, read the base, run the request, then read the peak.
    // Otherwise an earlier high mark would be taken for this request's.
    resetPeakRss();
    long base = currentRssKiB();
    auto res = net::perform(r);
    long peak = peakRssKiB();
    expectError(res, net::kErrorTooLarge);
    // Skipped when either figure could not be read. Holding the full answer would add about 51200
    // KiB, well over the 20480 allowed.
    if (base > 0 && peak > 0) {
        EXPECT_LT(peak - base, 20 * 1024) << "KiB over the starting size";
    }

    // Exactly at the cap is fine.
    auto exact = get(httpUrl("/big/1048576"));
    // The cap is inclusive: 1024 * 1024 is 1048576, the very size asked for.
    exact.maxBodyBytes = 1024 * 1024;
    auto ok = net::perform(exact);
    ASSERT_TRUE(ok.ok()) << ok.error().describe();
    EXPECT_EQ(ok->body.size(), 1048576u);
    EXPECT_EQ(static_cast<unsigned char>(ok->body[257]), 1u);
}

TEST(Http, AnnouncedLengthOverTheCap) {
    auto r = get(httpUrl("/announce-big"));
    r.maxBodyBytes = 1024 * 1024;
    r.timeout = 10;
    auto began = std::chrono::steady_clock::now();
    expectError(net::perform(r), net::kErrorTooLarge);
    // Half the timeout of 10 seconds, so the request must end on account of the announced length
    // and not because the time ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

TEST(Http, GzipAnswersAreDecoded) {
    auto res = net::perform(get(httpUrl("/gzip")));
    ASSERT_TRUE(res.ok()) << res.error().describe();
    // rfind with position 0 tests for a prefix. The sentence has 38 characters and is repeated 20
    // times, so the decoded body holds 760.
    EXPECT_EQ(res->body.rfind("This answer was compressed with gzip. ", 0), 0u);
    EXPECT_EQ(res->body.size(), 38u * 20);

    auto echo = nettest::getJson(httpUrl("/echo"));
    EXPECT_NE(headerOf(echo, "Accept-Encoding").find("gzip"), std::string::npos);
}

TEST(Http, AcceptEncodingTextIsSentPlainAndNotDecoded) {
    auto r = get(httpUrl("/echo"));
    // Setting this replaces the default offer of gzip and also turns decoding off, as the /gzip
    // request below shows.
    r.acceptEncoding = "text";
    auto res = net::perform(r);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(headerOf(nettest::parseJson(res->body), "Accept-Encoding"), "text");

    // The same through a header field.
    auto h = get(httpUrl("/echo"));
    h.headers.add("Accept-Encoding", "text");
    auto hres = net::perform(h);
    ASSERT_TRUE(hres.ok());
    EXPECT_EQ(headerOf(nettest::parseJson(hres->body), "Accept-Encoding"), "text");

    auto g = get(httpUrl("/gzip"));
    g.acceptEncoding = "text";
    auto gres = net::perform(g);
    ASSERT_TRUE(gres.ok());
    ASSERT_GE(gres->body.size(), 2u);
    // These two bytes open every gzip stream, so finding them means that the body was left
    // compressed.
    EXPECT_EQ(gres->body.substr(0, 2), "\x1f\x8b");  // handed over as received
}

TEST(Http, BadGzipIsUndecodable) {
    expectError(net::perform(get(httpUrl("/badgzip"))), net::kErrorCannotDecode);
}

TEST(Http, EverySetCookieInOrderAndNoCookieEngine) {
    auto res = net::perform(get(httpUrl("/setcookie")));
    ASSERT_TRUE(res.ok());
    // Every value is returned separately in order of arrival. Joining them with commas would be
    // ambiguous, since an Expires date has a comma of its own.
    auto all = res->headers.all("set-cookie");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "sid=abc123; Path=/; HttpOnly");
    EXPECT_EQ(all[1], "lang=en; Max-Age=3600");
    auto cookies = net::parseSetCookies(res->headers, *net::Url::parse(res->url));
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[2].name, "theme");
    // The parser keeps the Secure mark even though the answer came over http. Holding such a
    // cookie back is the matcher's task.
    EXPECT_TRUE(cookies[2].secure);
    // Nothing was remembered for the next request.
    EXPECT_EQ(headerOf(nettest::getJson(httpUrl("/echo")), "Cookie"), "<absent>");
}

TEST(Http, RedirectsFollowedOrHandedBack) {
    // The "?" and "=" of the target are escaped so that they stay inside the "to" parameter and
    // don't end up in the outer query.
    auto res = net::perform(get(httpUrl("/redirect?to=/echo%3Fafter%3D1")));
    ASSERT_TRUE(res.ok()) << res.error().describe();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->url, httpUrl("/echo?after=1"));
    EXPECT_FALSE(res->headers.has("Location"));  // the final answer's fields only

    auto r = get(httpUrl("/redirect?to=/echo"));
    // Zero means that the redirect itself is handed back as a normal answer. With a higher limit,
    // as in the last case with two hops and a limit of 1, going over it is an error.
    r.maxRedirects = 0;
    auto back = net::perform(r);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->status, 302);
    EXPECT_EQ(back->headers.value("location"), "/echo");

    auto twice = get(httpUrl("/redirect?to=/redirect%3Fto%3D/echo"));
    twice.maxRedirects = 1;
    expectError(net::perform(twice), net::kErrorTooManyRedirects);
}

TEST(Http, CookieHeaderDoesNotFollowARedirectToAnotherHost) {
    nettest::httpServer();
    // The same server under the name localhost. Hosts are told apart by name, so this counts as
    // another host although the same process answers.
    std::string otherHost = nettest::httpServer().baseUrl("http", "localhost") + "/echo";
    auto away = get(httpUrl("/redirect?to=" + otherHost));
    away.headers.add("Cookie", "sid=secret");
    auto res = net::perform(away);
    ASSERT_TRUE(res.ok()) << res.error().describe();
    EXPECT_EQ(res->url, otherHost);
    EXPECT_EQ(headerOf(nettest::parseJson(res->body), "Cookie"), "<absent>");

    // The counterpart: a redirect within the host must keep the field, or a redirected request
    // would lose its session.
    auto same = get(httpUrl("/redirect?to=/echo"));
    same.headers.add("Cookie", "sid=secret");
    auto kept = net::perform(same);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(headerOf(nettest::parseJson(kept->body), "Cookie"), "sid=secret");
}

TEST(Http, CancelStopsARunningRequest) {
    auto r = get(httpUrl("/delay/10"));
    // Copies of a token share their state, which is why cancelling this copy from the other thread
    // stops the request that holds the original.
    net::CancelToken token = r.cancel;
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        token.cancel();
    });
    auto began = std::chrono::steady_clock::now();
    auto res = net::perform(r);
    // Joined before any check, since destroying a thread that is still joinable ends the program.
    canceller.join();
    expectError(res, net::kErrorCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

    auto pre = get(httpUrl("/echo"));
    // A token cancelled beforehand counts as well: perform reports the cancellation instead of
    // running the request.
    pre.cancel.cancel();
    expectError(net::perform(pre), net::kErrorCancelled);
}

TEST(Http, HeadersLookupIgnoresCase) {
    net::Headers h{{"Set-Cookie", "a=1"}, {"X-A", "x"}, {"set-cookie", "b=2"}};
    EXPECT_EQ(h.value("SET-COOKIE"), "a=1");
    EXPECT_EQ(h.all("Set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(h.value("missing"), "");
    EXPECT_FALSE(h.get("missing"));
    // Replaces the first match in place, takes over the new spelling and drops the other matches,
    // so three fields become two.
    h.set("SET-COOKIE", "c=3");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.fields()[0], (net::Headers::Field{"SET-COOKIE", "c=3"}));
    EXPECT_EQ(h.fields()[1].first, "X-A");
    h.remove("x-a");
    EXPECT_EQ(h.size(), 1u);
}

// ---------------------------------------------------------------------------
// TLS

TEST(Https, TrustedWithTheTestCa) {
    auto r = get(httpsUrl("/echo"));
    r.extraCaFile = nettest::testCaFile();
    auto res = net::perform(r);
    ASSERT_TRUE(res.ok()) << res.error().describe();
    EXPECT_EQ(res->status, 200);

    auto byName = get(nettest::tlsServer().baseUrl("https", "localhost") + "/echo");
    // The extra authority belongs to a single request, so each one that needs it must name it
    // again.
    byName.extraCaFile = nettest::testCaFile();
    auto named = net::perform(byName);
    ASSERT_TRUE(named.ok()) << named.error().describe();
}

TEST(Https, UntrustedWithoutIt) {
    // The same address as above without the extra authority, so trust there comes from that file
    // alone.
    expectError(net::perform(get(httpsUrl("/echo"))), net::kErrorUntrustedCertificate);
}

TEST(Https, HostNameIsChecked) {
    // A certificate that the CA signed, but for another address.
    auto r = get(nettest::tlsWrongNameServer().baseUrl("https", "127.0.0.2") + "/echo");
    // The authority is supplied so that the signature is in order and only the wrong host is left
    // as a reason. Both cases give the same error code.
    r.extraCaFile = nettest::testCaFile();
    expectError(net::perform(r), net::kErrorUntrustedCertificate);
}

TEST(Https, NoRedirectFromHttpsToHttp) {
    nettest::httpServer();
    int before = nettest::stats()["requests"].integerValue();
    auto r = get(httpsUrl("/redirect?to=" + httpUrl("/echo")));
    r.extraCaFile = nettest::testCaFile();
    // Following the redirect would send the request on without encryption. The refusal uses the
    // code for an unsupported scheme, and the counter below shows that the http server was never
    // asked.
    expectError(net::perform(r), net::kErrorUnsupportedUrl);
    EXPECT_EQ(nettest::stats()["requests"].integerValue(), before + 1);  // only the /stats call

    // Upward is fine.
    auto up = get(httpUrl("/redirect?to=" + httpsUrl("/echo")));
    up.extraCaFile = nettest::testCaFile();
    auto res = net::perform(up);
    ASSERT_TRUE(res.ok()) << res.error().describe();
    EXPECT_EQ(res->url, httpsUrl("/echo"));
}

// ---------------------------------------------------------------------------
// The running-transfer count

TEST(Activity, CountsRunningRequestsAndNeverGoesNegative) {
    nettest::httpServer();
    // The checks below count from zero, so no other transfer may be running here.
    ASSERT_EQ(net::activityCount(), 0);
    std::atomic<int> maxSeen{0};
    std::atomic<int> calls{0};
    // The observer holds references to the locals above, so it must be removed before they go out
    // of scope. It can be called from both request threads, hence the atomics.
    auto id = net::addActivityObserver([&](int n) {
        calls++;
        int m = maxSeen.load();
        // A failed exchange reloads m, so the loop ends once n is stored or another thread has
        // stored a value at least as high.
        while (n > m && !maxSeen.compare_exchange_weak(m, n)) {
        }
    });
    std::thread a([] { EXPECT_TRUE(net::perform(get(httpUrl("/delay/0.3"))).ok()); });
    std::thread b([] { EXPECT_TRUE(net::perform(get(httpUrl("/delay/0.3"))).ok()); });
    a.join();
    b.join();
    EXPECT_EQ(net::activityCount(), 0);
    // The two requests may or may not overlap, so a peak of 2 can't be demanded.
    EXPECT_GE(maxSeen.load(), 1);
    EXPECT_GE(calls.load(), 2);

    // Failed requests are counted out too.
    EXPECT_FALSE(net::perform(get("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/")).ok());
    EXPECT_EQ(net::activityCount(), 0);

    // Unmatched ends are ignored, without a notice.
    int before = calls.load();
    net::activityEnd();
    net::activityEnd();
    EXPECT_EQ(net::activityCount(), 0);
    EXPECT_EQ(calls.load(), before);
    // Reaching 1 shows that the two surplus ends left no debt. A count that had gone down to -2
    // would now be -1.
    net::activityBegin();
    EXPECT_EQ(net::activityCount(), 1);
    net::activityEnd();
    EXPECT_EQ(net::activityCount(), 0);
    net::removeActivityObserver(id);
}
