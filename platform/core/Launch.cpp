/*
 * Starts programs without waiting for them, and offers a launcher that only records what it was
 * asked to start. Callers take the process-wide launcher from shared(), which makes a
 * SystemLauncher when setShared has put none in place. SystemLauncher::launch checks the
 * arguments, finds the program on PATH, spawns it with few descriptors and fresh signal settings,
 * then leaves the reaping to a detached task. An ok status means that the program started, not
 * that it succeeded.
 */
#include "core/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Worker.h"

extern char** environ;

namespace core {

namespace {

constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

Error launchError(int64_t code, std::string message) {
    return Error(launcherr::kDomain, code, std::move(message));
}

// Allocated once and never destroyed, like the slot below, so both stay usable while static
// objects are torn down at exit.
std::mutex& sharedMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Read or replaced only with sharedMutex held.
std::shared_ptr<ProgramLauncher>& sharedSlot() {
    static auto* slot = new std::shared_ptr<ProgramLauncher>();
    return *slot;
}

// Owns the attributes and file actions of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    // A copy would destroy the same attributes and actions twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ProgramLauncher::~ProgramLauncher() = default;

std::shared_ptr<ProgramLauncher> ProgramLauncher::shared() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& slot = sharedSlot();
    // After setShared(nullptr) the next call makes a new SystemLauncher; callers still holding the
    // old launcher keep it alive.
    if (!slot) slot = std::make_shared<SystemLauncher>();
    return slot;
}

void ProgramLauncher::setShared(std::shared_ptr<ProgramLauncher> launcher) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot() = std::move(launcher);
}

// ---------------------------------------------------------------- the system's

std::string SystemLauncher::find(std::string_view program) const {
    // Bare names only: a slash would name a place outside the PATH search, and a NUL would cut the
    // C string short.
    if (program.empty() || program.find('/') != std::string_view::npos ||
        program.find('\0') != std::string_view::npos) {
        return {};
    }
    const char* env = std::getenv("PATH");
    std::string_view path = env && *env ? env : kDefaultPath;
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view dir = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        // An empty entry would mean the working folder: never looked in.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/" + std::string(program);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

Status SystemLauncher::launch(const std::vector<std::string>& argv) {
    if (argv.empty()) return launchError(launcherr::BadArguments, "no program given");
    for (const std::string& a : argv) {
        if (a.find('\0') != std::string::npos) return launchError(launcherr::BadArguments, "an argument holds NUL");
    }
    std::string path = find(argv[0]);
    if (path.empty()) return launchError(launcherr::NotFound, "no program \"" + argv[0] + "\" on PATH");

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing of ours but the error stream reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // A spawned program inherits blocked signals, and ignored ones stay ignored across exec; this
    // one starts with none blocked and with SIGPIPE and SIGCHLD at their defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // These pointers borrow from argv, which outlives the call; posix_spawn needs the closing
    // null.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // The file comes from the search, while the program sees its bare name as argv[0]. An error
    // comes back as the result, not in errno.
    int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, args.data(), environ);
    if (rc != 0) {
        return launchError(launcherr::StartFailed, "could not start " + argv[0] + ": " + std::strerror(rc));
    }
    // Reaped when it ends, however long it runs.
    Status reaper = detach(
        [pid] {
            int status = 0;
            // A signal can interrupt the wait, so only EINTR repeats it.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        },
        "reap");
    if (!reaper.ok()) {
        // No thread to wait for it: wait here rather than leave a zombie.
        int status = 0;
        // launch blocks here until the program ends, and still answers ok because it did start.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return okStatus();
}

// ---------------------------------------------------------------- recording

void RecordingLauncher::setAvailable(std::set<std::string> programs) {
    std::lock_guard<std::mutex> lock(m_);
    available_ = std::move(programs);
}

void RecordingLauncher::setAnswer(Status answer) {
    std::lock_guard<std::mutex> lock(m_);
    answer_ = std::move(answer);
}

std::vector<std::vector<std::string>> RecordingLauncher::launched() const {
    std::lock_guard<std::mutex> lock(m_);
    return launched_;
}

// Answers a made-up path without looking at the disk.
std::string RecordingLauncher::find(std::string_view program) const {
    std::lock_guard<std::mutex> lock(m_);
    if (available_.count(std::string(program)) == 0) return {};
    return "/usr/bin/" + std::string(program);
}

Status RecordingLauncher::launch(const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> lock(m_);
    // Recorded before answering, so launches given a failing answer are listed too; the available
    // set is not consulted here.
    launched_.push_back(argv);
    return answer_;
}

}  // namespace core
