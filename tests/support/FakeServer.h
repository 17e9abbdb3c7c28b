// Runs one of the Python fake servers (tests/fakes/) as a child process.
//
// The script must listen on a free loopback port and print "PORT <n>" as its
// first line on standard output (a server with several listeners prints
// "PORT <n1> <n2> ...": port() is the first, ports() all of them). Later output lines are collected (see lines()).
// The process is stopped with SIGTERM, then SIGKILL, when the object dies; it
// also gets SIGTERM when the thread that started it ends, so start servers from
// the test's own thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeServer {
public:
    FakeServer() = default;
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Starts `python3 script args...` (the interpreter is $ZB_PYTHON when set) and
    // waits up to `timeoutSeconds` for its PORT line. False on failure; error()
    // says why, and nothing is left running.
    bool start(const std::string& script, const std::vector<std::string>& args = {},
               double timeoutSeconds = 20.0);
    // SIGTERM, then SIGKILL after `graceSeconds`; waits for the process.
    void stop(double graceSeconds = 3.0);

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    // Every port of the PORT line, in order (port() first).
    const std::vector<int>& ports() const { return ports_; }
    // "http://127.0.0.1:<port>" (or the given scheme and host).
    std::string baseUrl(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const;
    const std::string& error() const { return error_; }

    // Output lines after the PORT line, so far.
    std::vector<std::string> lines() const;
    // Waits until some output line satisfies `match`; false after the time-out.
    bool waitForLine(const std::function<bool(const std::string&)>& match, double timeoutSeconds) const;

    // tests/fakes/ in the source tree.
    static std::string fakesDir();

    struct Output;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::vector<int> ports_;
    std::string error_;
    std::shared_ptr<Output> output_;
};

}  // namespace testsupport
