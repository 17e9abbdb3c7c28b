/*
 * Starts a Python script as a child process, learns its ports from the first line it prints, then
 * keeps collecting its output until it is stopped. start() forks, reads the PORT line itself, and
 * only then hands the pipe to a reader thread running Output::readLoop(). That thread appends
 * lines under Output's mutex, and lines() and waitForLine() read them under the same mutex. stop()
 * ends the child first and then drops the Output, whose destructor wakes and joins the thread
 * before closing the descriptors.
 */
#include "support/FakeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/TestSupport.h"

extern char** environ;

namespace testsupport {

// State shared between the reader thread and the callers. The mutex guards `lines` and `partial`;
// the descriptors are set before the thread starts and closed after it is joined, so they need no
// lock.
struct FakeServer::Output {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> lines;
    // Text after the last newline so far. It reaches `lines` only once its newline arrives.
    std::string partial;
    int fd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread reader;

    // Chunks may end in the middle of a line: "ab\ncd" followed by "e\n" yields "ab", then "cde".
    void add(const char* data, size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        partial.append(data, n);
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            // Past the cap, lines are dropped but still taken out of `partial`, and the pipe is
            // still drained, so a chatty server does not block on a full pipe.
            if (lines.size() < 100000) lines.push_back(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
        changed.notify_all();
    }

    void readLoop() {
        char buf[4096];
        for (;;) {
            // The second entry lets the destructor interrupt a poll that has no time-out.
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            int r = poll(fds, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            // The stop pipe is looked at first, so output still unread at that moment is
            // discarded.
            if (r < 0 || (fds[1].revents & POLLIN)) return;
            // A hang-up also leads to read(), which delivers any bytes left and then returns 0 to
            // end the loop.
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                add(buf, static_cast<size_t>(n));
            }
        }
    }

    // The join has to come before the closes, because the loop polls and reads these descriptors.
    ~Output() {
        if (reader.joinable()) {
            if (stopPipe[1] >= 0) (void)write(stopPipe[1], "x", 1);
            reader.join();
        }
        for (int f : {fd, stopPipe[0], stopPipe[1]})
            if (f >= 0) close(f);
    }
};

namespace {

// A name containing a slash is returned unchecked; otherwise the first executable match on PATH
// wins, and an empty string means none was found.
std::string findInPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With `<=`, a trailing colon still yields its empty entry: "/a:" is searched as "/a" and then
    // ".".
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

FakeServer::~FakeServer() { stop(); }

std::string FakeServer::fakesDir() { return sourceDir() + "/tests/fakes"; }

std::string FakeServer::baseUrl(const std::string& scheme, const std::string& host) const {
    return scheme + "://" + host + ":" + std::to_string(port_);
}

bool FakeServer::start(const std::string& script, const std::vector<std::string>& args, double timeoutSeconds) {
    // Ends an earlier child and clears its ports, so the same object can be started again.
    stop();
    error_.clear();
    // The distribution's interpreter first: version-manager shims on PATH can
    // take seconds to start each server.
    const char* py = std::getenv("ZB_PYTHON");
    std::string python;
    if (py && *py) python = findInPath(py);
    else if (access("/usr/bin/python3", X_OK) == 0) python = "/usr/bin/python3";
    else python = findInPath("python3");
    if (python.empty()) {
        error_ = "python3 not found";
        return false;
    }

    // Everything the child needs is prepared before fork: it only calls
    // async-signal-safe functions.
    std::vector<std::string> argvStore{python, "-u", script};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer to the strings inside argvStore, which must not change from here until
    // execve.
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    // An inherited value is left out so that the variable appears once, with the value added
    // below.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PYTHONUNBUFFERED=", 17) != 0) envStore.emplace_back(*e);
    envStore.emplace_back("PYTHONUNBUFFERED=1");
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    auto out = std::make_shared<Output>();
    int fds[2];
    // Close-on-exec keeps these descriptors out of executed programs; a copy of the write end held
    // by another child would delay end-of-file here.
    if (pipe2(fds, O_CLOEXEC) != 0 || pipe2(out->stopPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Taken before the fork so the child can compare it with getppid().
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come, so the child checks
        // for a changed parent and leaves.
        if (getppid() != parent) _exit(127);
        // The copy made by dup2 does not carry close-on-exec, so standard output survives execve.
        dup2(fds[1], STDOUT_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. The pipe then closes, and the parent reports that the
        // server exited before printing its port.
        _exit(127);
    }
    // While the parent held its own write end, read() would never report end-of-file after the
    // child's exit.
    close(fds[1]);
    out->fd = fds[0];
    pid_ = pid;

    // Read the PORT line.
    auto began = std::chrono::steady_clock::now();
    std::string first;
    while (first.find('\n') == std::string::npos) {
        double left = timeoutSeconds - secondsSince(began);
        if (left <= 0) {
            error_ = "no PORT line within the time-out";
            break;
        }
        pollfd p{out->fd, POLLIN, 0};
        // The added millisecond rounds up: with 0.0004 s left the cast gives 0, and poll would
        // return at once instead of waiting.
        int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (r < 0 && errno == EINTR) continue;
        // Nothing arrived; the check at the top of the loop decides whether time is up.
        if (r <= 0) continue;
        char c[256];
        ssize_t n = read(out->fd, c, sizeof c);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "the server exited before printing its port";
            break;
        }
        first.append(c, static_cast<size_t>(n));
    }
    size_t nl = first.find('\n');
    if (nl != std::string::npos) {
        std::string line = first.substr(0, nl);
        // "PORT 5001 5002" gives port_ 5001 here, and the loop below fills ports_ with 5001 and
        // 5002. Without the prefix port_ stays 0, which the next check rejects.
        if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
        if (port_ <= 0 || port_ > 65535) error_ = "unexpected first line: " + line;
        // Further ports of a server with several listeners.
        for (const char* p = line.c_str() + (line.size() >= 5 ? 5 : line.size()); error_.empty() && *p;) {
            char* end = nullptr;
            long n = std::strtol(p, &end, 10);
            // No digits were consumed, so the rest of the line holds no further number.
            if (end == p) break;
            if (n <= 0 || n > 65535) {
                error_ = "unexpected first line: " + line;
                break;
            }
            ports_.push_back(static_cast<int>(n));
            p = end;
        }
    }
    if (!error_.empty()) {
        output_ = out;
        stop(1.0);
        return false;
    }
    // The read may have gone past the first line. For "PORT 5001\nready\n", nl is 9 and the size
    // 16, so the 6 bytes "ready\n" are passed on before the reader starts.
    if (nl + 1 < first.size()) out->add(first.data() + nl + 1, first.size() - nl - 1);
    // A raw pointer is enough because ~Output joins the thread. A shared_ptr held by the thread
    // could keep the Output alive and stop that destructor from running.
    Output* raw = out.get();
    out->reader = std::thread([raw] { raw->readLoop(); });
    output_ = out;
    return true;
}

void FakeServer::stop(double graceSeconds) {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        auto began = std::chrono::steady_clock::now();
        bool reaped = false;
        while (secondsSince(began) < graceSeconds) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            // ECHILD means there is no such child left to wait for, so it counts as reaped.
            if (r == pid_ || (r < 0 && errno == ECHILD)) {
                reaped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped) {
            // SIGKILL cannot be caught, so the blocking wait below needs no time limit.
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    port_ = 0;
    ports_.clear();
    output_.reset();  // joins the reader
}

std::vector<std::string> FakeServer::lines() const {
    if (!output_) return {};
    std::lock_guard<std::mutex> lock(output_->mutex);
    return output_->lines;
}

bool FakeServer::waitForLine(const std::function<bool(const std::string&)>& match, double timeoutSeconds) const {
    if (!output_) return false;
    std::unique_lock<std::mutex> lock(output_->mutex);
    // `match` runs with the mutex held, so it must not call lines() or waitForLine() on this
    // server. Lines collected before the call count too.
    return output_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        for (const auto& l : output_->lines)
            if (match(l)) return true;
        return false;
    });
}

}  // namespace testsupport
