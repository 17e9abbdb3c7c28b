#include "shell/CrashCapture.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

#include "core/Files.h"
#include "core/SignalStack.h"
#include "core/Settings.h"
#include "core/Text.h"

namespace shell {

namespace crashdetail {

constexpr size_t kHeaderBytes = 2048;
constexpr size_t kForumBytes = 1024;
constexpr size_t kMaxCrashFileBytes = 1 << 20;
constexpr const char kForumLine[] = "Forum:";

int g_fd = -1;
char g_header[kHeaderBytes];
size_t g_headerLength = 0;
// Two buffers: the main thread fills the one not in use, then flips the index.
char g_forum[2][kForumBytes];
std::atomic<int> g_forumIndex{0};
std::atomic<bool> g_writing{false};
std::terminate_handler g_previousTerminate = nullptr;
const int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
bool g_installed = false;
// The handlers run on a stack of their own: a crash that is a stack overflow
// leaves no room on the thread's own stack. This one is the installing
// thread's; the threads the platform starts hold their own.
std::unique_ptr<core::ThreadSignalStack> g_altStack;

void put(const char* s, size_t n) {
    while (n > 0 && g_fd >= 0) {
        ssize_t w = ::write(g_fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}
void put(const char* s) { put(s, std::strlen(s)); }

void appendHeader(const std::string& s) {
    size_t n = std::min(s.size(), kHeaderBytes - 1 - g_headerLength);
    std::memcpy(g_header + g_headerLength, s.data(), n);
    g_headerLength += n;
    g_header[g_headerLength] = 0;
}

// Async-signal-safe: write(2), backtrace_symbols_fd and fixed buffers only.
void writeCrash(const char* name, const char* reason) {
    if (g_fd < 0 || g_writing.exchange(true)) return;
    if (::ftruncate(g_fd, 0) != 0) {
        // Appending still keeps the record readable.
    }
    put(kForumLine);
    put(g_forum[g_forumIndex.load()]);
    put("\n");
    put(g_header, g_headerLength);
    put("Crash:");
    put(name);
    put("\nReason:");
    put(reason);
    put("\nUser info:(null)\nBack trace:\n");
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, g_fd);
    ::fsync(g_fd);
    g_writing.store(false);
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "signal";
    }
}

void onSignal(int sig) {
    writeCrash(signalName(sig), "fatal signal");
    // Let the default action end the process (and leave a core where wanted).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onTerminate() {
    const char* name = "std::terminate";
    const char* reason = "no active exception";
    std::string what;
    if (auto e = std::current_exception()) {
        name = "uncaught exception";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = ex.what();
            reason = what.c_str();
        } catch (...) {
            reason = "an exception of unknown type";
        }
    }
    writeCrash(name, reason);
    // The abort that follows must not write over the exception's record.
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Opens the crash file for `flags` without following a link and without
// waiting on a pipe; -1 unless it is a regular file.
int openRegularFile(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A link in place of the crash file was not made by the program: it goes
// (the link itself, never what it points to) so that a regular file can
// take its place.
void removeIfLink(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) (void)core::removeFile(path);
}


}  // namespace crashdetail

namespace CrashCapture {

std::string defaultPath() { return core::Paths::data() + "/crash.txt"; }

bool install(const std::string& path, const CrashHeader& header) {
    using namespace crashdetail;
    uninstall();
    (void)core::createDirectories(core::Paths::data());
    removeIfLink(path);
    g_fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
    if (g_fd < 0) return false;
    g_headerLength = 0;
    g_header[0] = 0;
    appendHeader(header.machine + "\n");
    appendHeader(header.systemName + " " + header.systemVersion + "\n");
    appendHeader(header.displayName + " " + header.version + "\n");
    // backtrace() loads its unwinder on first use: not inside a handler.
    void* frames[4];
    (void)backtrace(frames, 4);
    g_altStack = std::make_unique<core::ThreadSignalStack>();
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigaction(kSignals[i], &sa, &g_previous[i]);
    }
    g_previousTerminate = std::set_terminate(onTerminate);
    g_installed = true;
    return true;
}

void uninstall() {
    using namespace crashdetail;
    if (g_installed) {
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
        std::set_terminate(g_previousTerminate);
        g_altStack.reset();
        g_installed = false;
    }
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
}

void setCurrentForum(std::string_view url) {
    using namespace crashdetail;
    const int next = 1 - g_forumIndex.load();
    size_t n = std::min(url.size(), kForumBytes - 1);
    std::memcpy(g_forum[next], url.data(), n);
    g_forum[next][n] = 0;
    // A line break in the address would end the forum line early.
    for (size_t i = 0; i < n; ++i) {
        if (g_forum[next][i] == '\n' || g_forum[next][i] == '\r') g_forum[next][i] = ' ';
    }
    g_forumIndex.store(next);
}

bool collect(const std::string& path, core::Settings& settings) {
    // Only the program's own regular file is read: a link is removed unread.
    auto text = core::readFile(path, crashdetail::kMaxCrashFileBytes, core::Links::Refuse);
    if (!text.ok()) {
        if (text.error().code == ELOOP) crashdetail::removeIfLink(path);
        return false;
    }
    if (text->empty()) return false;
    // The settings hold text: bytes that are not UTF-8 (a message of the
    // crash, a cut line) become U+FFFD.
    std::string body = core::text::sanitizeUtf8(*text);
    std::string forum;
    if (body.rfind(crashdetail::kForumLine, 0) == 0) {
        size_t eol = body.find('\n');
        forum = body.substr(std::strlen(crashdetail::kForumLine), eol == std::string::npos ? std::string::npos
                                                                                            : eol - std::strlen(crashdetail::kForumLine));
        body = eol == std::string::npos ? std::string() : body.substr(eol + 1);
    }
    settings.set("AppCrashReportSymbols", body);
    if (!forum.empty()) settings.set("AppCrashReportForum", forum);
    settings.set("AppAbnormallyAbort", true);
    (void)settings.synchronize();
    // The handler's descriptor stays valid: the same file, emptied (through a
    // descriptor of the regular file just read, never through a link).
    const int fd = crashdetail::openRegularFile(path, O_WRONLY);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) (void)core::removeFile(path);
    if (fd >= 0) ::close(fd);
    return true;
}

void writeCrashForTesting(const char* name, const char* reason) { crashdetail::writeCrash(name, reason); }

}  // namespace CrashCapture

}  // namespace shell
