/*
 * Lets one process own a folder through a file lock and lets later starts reach it over a Unix
 * socket beside that lock. A start calls claim; the winner gets an instance and calls listen,
 * which runs a thread answering one client at a time, while a loser calls askToFront. The exchange
 * is one fixed request and one fixed answer, and the request is passed on to the main queue. The
 * lock must outlive the listener, because whoever holds it may delete and recreate the socket
 * file.
 */
#include "shell/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/MainQueue.h"
#include "core/SignalStack.h"
#include "services/NSStringZubrik.h"

namespace shell {

namespace {

constexpr char kFrontRequest[] = "front\n";
constexpr char kFrontAnswer[] = "ok\n";

// The socket's address; false when the path does not fit.
bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The extra byte is the closing zero, so a path that exactly fills sun_path is refused rather
    // than cut short.
    if (path.size() + 1 > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void setTimeout(int fd, double seconds) {
    timeval tv{};
    // The whole seconds are cut off first and the rest becomes microseconds: 1.5 gives 1 and
    // 500000.
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = static_cast<suseconds_t>((seconds - double(tv.tv_sec)) * 1e6);
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

struct SingleInstance::Listener {
    int fd = -1;
    std::string path;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::function<void()> bringToFront;

    void serve() {
        core::ThreadSignalStack signalStack;
        while (!stopping.load()) {
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // the socket was shut down (or failed for good)
            }
            // Clients are served in turn on this one thread, so a silent one must not block the
            // next, nor the join in stop, without limit.
            setTimeout(client, 2);
            char request[sizeof kFrontRequest] = {};
            const ssize_t got = ::read(client, request, sizeof request - 1);
            if (got == ssize_t(sizeof kFrontRequest - 1) && std::memcmp(request, kFrontRequest, size_t(got)) == 0) {
                // The answer says that the request was queued; the window may come forward later.
                core::MainQueue::shared().postUnowned(bringToFront);
                (void)!::write(client, kFrontAnswer, sizeof kFrontAnswer - 1);
            }
            ::close(client);
        }
    }

    // The order matters: shutdown wakes a thread blocked in accept4, the join waits until it has
    // left serve, and only then is the descriptor closed, so its number can't be reused while the
    // thread still accepts on it.
    void stop() {
        stopping.store(true);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        if (fd >= 0) ::close(fd);
        fd = -1;
        (void)core::removeFile(path);
    }
};

SingleInstance::SingleInstance(std::string folder, std::unique_ptr<core::FileLock> lock)
    : folder_(std::move(folder)), lock_(std::move(lock)) {}

SingleInstance::~SingleInstance() {
    // This runs before the members are destroyed, so lock_ is still held while the socket file is
    // removed. Otherwise a new start could take the lock and have its fresh socket deleted here.
    if (listener_) listener_->stop();
}

SingleInstance::Claim SingleInstance::claim(const std::string& folder) {
    Claim out;
    core::Status made = core::createDirectories(folder, core::Access::Private);
    if (!made.ok()) {
        out.why = made.error().message;
        return out;
    }
    auto lock = core::FileLock::tryLock(folder + "/" + kLockName);
    if (!lock.ok()) {
        // EWOULDBLOCK means that another holder has the lock. Other errors keep the default NoLock
        // and carry their reason in why.
        if (lock.error().is(core::kFilesErrorDomain, EWOULDBLOCK)) out.state = State::HeldElsewhere;
        else out.why = lock.error().message;
        return out;
    }
    out.state = State::Mine;
    out.instance.reset(new SingleInstance(folder, std::move(lock.value())));
    return out;
}

bool SingleInstance::listen(std::function<void()> bringToFront) {
    if (listener_ || !bringToFront) return false;
    auto listener = std::make_shared<Listener>();
    listener->path = folder_ + "/" + kSocketName;
    listener->bringToFront = std::move(bringToFront);
    sockaddr_un address{};
    if (!socketAddress(listener->path, address)) return false;
    // What an earlier program left there (it no longer holds the lock, this
    // one does): gone before the new socket takes the name.
    (void)core::removeFile(listener->path);
    listener->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener->fd < 0) return false;
    if (::bind(listener->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(listener->path.c_str(), 0600) != 0 || ::listen(listener->fd, 4) != 0) {
        ::close(listener->fd);
        listener->fd = -1;
        (void)core::removeFile(listener->path);
        return false;
    }
    // The thread borrows the listener without sharing ownership; the destructor's stop joins it
    // before listener_ lets go.
    Listener* raw = listener.get();
    try {
        listener->thread = std::thread([raw] { raw->serve(); });
    } catch (const std::system_error&) {
        ::close(listener->fd);
        listener->fd = -1;
        (void)core::removeFile(listener->path);
        return false;
    }
    // Stored only once the thread runs, so after a failure listener_ is still empty and listen may
    // be called again.
    listener_ = std::move(listener);
    return true;
}

bool SingleInstance::askToFront(const std::string& folder) {
    sockaddr_un address{};
    if (!socketAddress(folder + "/" + kSocketName, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    setTimeout(fd, 2);
    bool taken = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, kFrontRequest, sizeof kFrontRequest - 1) == ssize_t(sizeof kFrontRequest - 1)) {
        char answer[sizeof kFrontAnswer] = {};
        const ssize_t got = ::read(fd, answer, sizeof answer - 1);
        // Only the complete answer counts; a time-out, a closed connection or other bytes give
        // false.
        taken = got == ssize_t(sizeof kFrontAnswer - 1) && std::memcmp(answer, kFrontAnswer, size_t(got)) == 0;
    }
    ::close(fd);
    return taken;
}

std::string SingleInstance::alreadyRunningText() {
    return NSStringZubrik::ZBdisplayInEnglish("Zubrik is already running.");
}

}  // namespace shell
