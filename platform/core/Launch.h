// Starting outside programs (the desktop's opener, mail composer …).
//
// A program is looked for on PATH and started with an argument vector, never
// through a shell, so no argument is ever read as a command. Its standard
// input and output are /dev/null, it inherits no descriptor of ours but the
// standard error stream, and it is reaped when it ends (no zombies). Failing
// to start it is an error value.
//
// Tests swap the launcher: ProgramLauncher::setShared with a
// RecordingLauncher records what would have been started.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"

namespace core {

// Error codes of the domain "core.launch".
namespace launcherr {
inline constexpr const char* kDomain = "core.launch";
enum : int64_t {
    NotFound = 1,     // no such program on PATH
    StartFailed = 2,  // the system refused to start it
    BadArguments = 3, // an empty vector or a NUL inside an argument
};
}  // namespace launcherr

class ProgramLauncher {
public:
    virtual ~ProgramLauncher();
    // The full path of the program found on PATH; empty when there is none.
    virtual std::string find(std::string_view program) const = 0;
    // Starts argv[0] (found on PATH) with the arguments as given.
    virtual Status launch(const std::vector<std::string>& argv) = 0;

    // The launcher in use: the system's unless a test installed another.
    static std::shared_ptr<ProgramLauncher> shared();
    // Installs a launcher for the whole process (null: the system's again).
    static void setShared(std::shared_ptr<ProgramLauncher> launcher);
};

class SystemLauncher : public ProgramLauncher {
public:
    std::string find(std::string_view program) const override;
    Status launch(const std::vector<std::string>& argv) override;
};

// Starts nothing: records each argument vector and answers as told.
class RecordingLauncher : public ProgramLauncher {
public:
    // Programs that count as found (their path is "/usr/bin/<name>").
    void setAvailable(std::set<std::string> programs);
    // What launch answers (ok by default).
    void setAnswer(Status answer);
    std::vector<std::vector<std::string>> launched() const;

    std::string find(std::string_view program) const override;
    Status launch(const std::vector<std::string>& argv) override;

private:
    mutable std::mutex m_;
    std::set<std::string> available_;
    Status answer_ = okStatus();
    std::vector<std::vector<std::string>> launched_;
};

}  // namespace core
