// A forum answered in process: while a RecordedForum lives, every connector
// call of the program (and every upload) goes to its table of answers instead
// of the network, through XMLRPCConnection's transport. Screen tests then run
// on the manual clock without a server: they wait for the worker road
// (core::waitForIdle), never for a time.
//
//   recorded::RecordedForum forum;                       // installs itself
//   ShellState::setCurrentForum(forum.url(), "Forum", 1);
//   forum.answer("get_topic", core::Value{{"topics", ...}});
//   forum.hold("get_topic");                             // the answer waits ...
//   ... look at the screen while the call runs ...
//   forum.release("get_topic");                          // ... until released
//   ASSERT_TRUE(core::waitForIdle(15));
//   EXPECT_EQ(forum.methods(), (std::vector<std::string>{"get_topic"}));
//
// The picture loaders' downloads travel the same way: the forum may serve
// them (serveFiles), else they go to the network.
//
// Answers are values (sent as the connector's methodResponse), faults,
// answers that report the login lost (the Plexo_is_login header), or a
// handler that builds the answer from the call's parameters. A method without
// an answer fails like an unreachable forum. Every call is logged with the
// address it went to, so a test sees which forum a call reached.
#pragma once

#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/Value.h"
#include "net/Http.h"
#include "services/XMLRPCConnection.h"
#include "services/XMLRPCEncoder.h"
#include "services/XMLRPCResponse.h"
#include "support/Door.h"

namespace recorded {

// One answer of the recorded forum.
struct Answer {
    core::Value value;             // the answer's value (a methodResponse)
    std::optional<int64_t> fault;  // a fault with this code and `faultText` instead
    std::string faultText;
    bool loginLost = false;        // the answer reports the session lost (no value is read)
    bool noAnswer = false;         // no answer at all (a refused connection)
    bool dropped = false;          // the connection closed before any answer
    std::optional<std::string> page;  // a body that is no connector answer (sent as `pageType`)
    std::string pageType;
    std::string setCookie;         // a Set-Cookie field of the answer ("" for none)
    std::optional<bool> loggedIn;  // the Plexo_is_login the answer reports (default: "true")

    static Answer of(core::Value v) {
        Answer a;
        a.value = std::move(v);
        return a;
    }
    static Answer faultOf(int64_t code, std::string text) {
        Answer a;
        a.fault = code;
        a.faultText = std::move(text);
        return a;
    }
    static Answer lostLogin() {
        Answer a;
        a.loginLost = true;
        return a;
    }
    static Answer none() {
        Answer a;
        a.noAnswer = true;
        return a;
    }
    static Answer droppedConnection() {
        Answer a;
        a.dropped = true;
        return a;
    }
    // A body the connector cannot read as an answer: an error page, nothing,
    // a script's message, a methodResponse without a value.
    static Answer unreadable(std::string body, std::string contentType = "text/xml") {
        Answer a;
        a.page = std::move(body);
        a.pageType = std::move(contentType);
        return a;
    }
};

// One call as the forum received it.
struct Call {
    std::string method;
    std::string url;     // the connector address it was sent to
    core::Value params;  // the parameters (empty strings leave the list, as the wire reader reads them)
    std::string cookie;  // the Cookie header sent ("" for none)
    core::Value every;   // every parameter in its place, an empty string kept
    std::string body;         // the request's body as sent (an upload's whole form)
    std::string contentType;  // its Content-Type field
};

class RecordedForum {
public:
    explicit RecordedForum(std::string forumURL = "http://forum.test/") : state_(std::make_shared<State>()) {
        state_->url = std::move(forumURL);
        std::weak_ptr<State> weak = state_;
        XMLRPCConnection::setTransport([weak](const net::Request& request) -> core::Result<net::Response> {
            auto state = weak.lock();
            if (!state) return net::makeError(net::kErrorCannotConnect, "the recorded forum is gone");
            return state->respond(request);
        });
    }
    ~RecordedForum() { XMLRPCConnection::setTransport(nullptr); }
    RecordedForum(const RecordedForum&) = delete;
    RecordedForum& operator=(const RecordedForum&) = delete;

    // The forum's base address (ending with "/"), for ShellState::setCurrentForum.
    const std::string& url() const { return state_->url; }

    // The answer to every call of the method (until replaced).
    void answer(const std::string& method, core::Value value) { set(method, Answer::of(std::move(value))); }
    void set(const std::string& method, Answer a) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->answers[method] = [a](const Call&) { return a; };
    }
    // The answer built from the call's parameters.
    void handle(const std::string& method, std::function<Answer(const core::Value& params)> handler) {
        handleCall(method, [handler = std::move(handler)](const Call& call) { return handler(call.params); });
    }
    // The answer built from the whole call (its parameters and cookie).
    void handleCall(const std::string& method, std::function<Answer(const Call& call)> handler) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->answers[method] = std::move(handler);
    }
    // Answers for the next calls of the method, in order, before the standing one.
    void answerNext(const std::string& method, Answer a) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->next[method].push_back(std::move(a));
    }
    // Drops the answers queued with answerNext.
    void clearNext() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->next.clear();
    }
    // Runs on the sending thread when a call of the method arrives, before it is
    // answered (a test that changes the program's state in the middle of a call).
    void onCall(const std::string& method, std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->hooks[method] = std::move(fn);
    }
    // What answers the requests other than calls (the GETs of pictures and
    // files): the answer to a request, or nothing for an address the forum
    // does not serve, which goes to the network. Without one every such
    // request goes to the network.
    using FileServer = std::function<std::optional<net::Response>(const net::Request& request)>;
    void serveFiles(FileServer server) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->files = std::move(server);
    }
    // Calls of the method wait, after they are logged, until release().
    void hold(const std::string& method) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->doors[method] = std::make_shared<testsupport::Door>();
    }
    void release(const std::string& method) {
        std::shared_ptr<testsupport::Door> door;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            door = state_->doors[method];
            state_->doors.erase(method);
        }
        if (door) door->open();
    }

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->calls;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const Call& c : calls()) out.push_back(c.method);
        return out;
    }
    // The calls of one method.
    std::vector<Call> calls(const std::string& method) const {
        std::vector<Call> out;
        for (const Call& c : calls())
            if (c.method == method) out.push_back(c);
        return out;
    }
    // Waits, running the main queue, until `count` calls of the method have
    // arrived (a call held with hold() arrives before it waits).
    bool waitForCalls(const std::string& method, size_t count = 1, double seconds = 15) const {
        return core::MainQueue::shared().runUntil([&] { return calls(method).size() >= count; }, seconds);
    }
    void clearLog() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->calls.clear();
    }

    // The method name of a methodCall document, or of an upload's form (its
    // method_name field).
    static std::string methodOf(const std::string& body) {
        const auto open = body.find("<methodName>");
        const auto close = body.find("</methodName>");
        if (open != std::string::npos && close != std::string::npos && close > open)
            return body.substr(open + 12, close - open - 12);
        const auto field = body.find("name=\"method_name\"");
        if (field == std::string::npos) return {};
        const auto start = body.find("\r\n\r\n", field);
        if (start == std::string::npos) return {};
        const auto end = body.find("\r\n", start + 4);
        return body.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4);
    }
    static core::Value paramsOf(const std::string& body) {
        const auto open = body.find("<params>");
        const auto close = body.rfind("</params>");
        if (open == std::string::npos || close == std::string::npos) return core::Value::array();
        std::string inner = body.substr(open + 8, close - open - 8);
        for (const char* tag : {"<param>", "</param>"}) {
            for (auto at = inner.find(tag); at != std::string::npos; at = inner.find(tag))
                inner.erase(at, std::string(tag).size());
        }
        // The values read as one array answer by the program's own reader.
        XMLRPCResponse read("<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>" + inner +
                            "</data></array></value></param></params></methodResponse>");
        return read.object().isArray() ? read.object() : core::Value::array();
    }
    // Every parameter of a methodCall document in its place: each read alone,
    // so that an empty string (which the reader leaves out) stays "", and
    // empty bytes stay bytes.
    static core::Value everyParamOf(const std::string& body) {
        core::Value out = core::Value::array();
        for (auto open = body.find("<param>"); open != std::string::npos; open = body.find("<param>", open + 7)) {
            const auto close = body.find("</param>", open);
            if (close == std::string::npos) break;
            const std::string param = body.substr(open + 7, close - open - 7);
            const core::Value one = paramsOf("<params>" + param + "</params>");
            const bool bytes = param.find("<base64") != std::string::npos;
            out.push(!one.empty() ? one[0] : bytes ? core::Value::data("") : core::Value(""));
        }
        return out;
    }
    static std::string responseFor(const core::Value& value) {
        std::string out = "<?xml version=\"1.0\"?><methodResponse><params><param>";
        encodeAnswer(out, value);
        return out + "</param></params></methodResponse>";
    }
    // A value as a connector writes it: the program's own encoder, but dates
    // in UTC with their zone ("20210304T05:06:07+00:00"), as connectors send
    // them (a date without its zone reads as a text).
    static void encodeAnswer(std::string& out, const core::Value& value) {
        if (value.isArray()) {
            out += "<value><array><data>";
            for (const core::Value& item : value.items()) encodeAnswer(out, item);
            out += "</data></array></value>";
        } else if (value.isDict()) {
            out += "<value><struct>";
            for (const auto& [name, member] : value.entries()) {
                out += "<member><name>" + escaped(name) + "</name>";
                encodeAnswer(out, member);
                out += "</member>";
            }
            out += "</struct></value>";
        } else if (value.isDate()) {
            out += "<value><dateTime.iso8601>" + connectorDate(value.dateValue()) + "</dateTime.iso8601></value>";
        } else {
            XMLRPCEncoder::encodeObject(out, value);
        }
    }
    static std::string connectorDate(double secondsSince1970) {
        const std::time_t t = static_cast<std::time_t>(secondsSince1970);
        std::tm utc{};
        ::gmtime_r(&t, &utc);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d+00:00", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        return buf;
    }
    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else out += c;
        }
        return out;
    }
    static std::string faultFor(int64_t code, const std::string& text) {
        std::string out = "<?xml version=\"1.0\"?><methodResponse><fault>";
        XMLRPCEncoder::encodeObject(out, core::Value{{"faultCode", code}, {"faultString", text}});
        return out + "</fault></methodResponse>";
    }

private:
    struct State {
        std::mutex mutex;
        std::string url;
        std::map<std::string, std::function<Answer(const Call&)>> answers;
        std::map<std::string, std::deque<Answer>> next;
        std::map<std::string, std::function<void()>> hooks;
        std::map<std::string, std::shared_ptr<testsupport::Door>> doors;
        std::vector<Call> calls;
        FileServer files;

        core::Result<net::Response> respond(const net::Request& request) {
            if (request.method != "POST") {
                FileServer server;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    server = files;
                }
                if (server)
                    if (auto served = server(request)) return std::move(*served);
                return net::perform(request);
            }
            const std::string method = methodOf(request.body);
            const Call call{method,
                            request.url,
                            paramsOf(request.body),
                            request.headers.value("Cookie"),
                            everyParamOf(request.body),
                            request.body,
                            request.headers.value("Content-Type")};
            std::function<void()> hook;
            std::shared_ptr<testsupport::Door> door;
            std::optional<Answer> answer;
            {
                std::lock_guard<std::mutex> lock(mutex);
                calls.push_back(call);
                hook = hooks[method];
                door = doors[method];
            }
            if (hook) hook();
            if (door) door->pass();
            std::function<Answer(const Call&)> handler;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto queued = next.find(method);
                if (queued != next.end() && !queued->second.empty()) {
                    answer = std::move(queued->second.front());
                    queued->second.pop_front();
                } else if (auto it = answers.find(method); it != answers.end()) {
                    handler = it->second;
                }
            }
            if (!answer && handler) answer = handler(call);
            if (!answer || answer->noAnswer)
                return net::makeError(net::kErrorCannotConnect, "no recorded answer for " + method);
            if (answer->dropped) return net::makeError(net::kErrorConnectionLost, "the connection was lost");
            net::Response response;
            response.status = 200;
            response.url = request.url;
            response.headers.add("Content-Type", answer->page ? answer->pageType : "text/xml");
            if (answer->page) {
                response.headers.add("Plexo_is_login", answer->loggedIn.value_or(true) ? "true" : "false");
                response.body = *answer->page;
            } else if (answer->loginLost) {
                response.headers.add("Plexo_is_login", "false");
                response.body = responseFor(core::Value{{"result", false}});
            } else if (answer->fault) {
                response.body = faultFor(*answer->fault, answer->faultText);
            } else {
                response.headers.add("Plexo_is_login", answer->loggedIn.value_or(true) ? "true" : "false");
                response.body = responseFor(answer->value);
            }
            if (!answer->setCookie.empty()) response.headers.add("Set-Cookie", answer->setCookie);
            return response;
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace recorded
