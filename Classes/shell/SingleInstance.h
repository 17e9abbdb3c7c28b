// One running program per settings folder.
//
// The settings store keeps its whole dictionary in one file and each
// process writes its own copy: two programs on one folder would overwrite
// each other's settings, the last writer winning. So the program holds a
// lock on the folder ("zubrik.lock", flock) for as long as it runs:
//
//   auto claim = shell::SingleInstance::claim(core::Paths::config());
//   if (claim.state == shell::SingleInstance::State::HeldElsewhere) {
//       shell::SingleInstance::askToFront(core::Paths::config());   // the first one comes forward
//       ... say so and end
//   }
//   claim.instance->listen([] { ... bring the window forward ... });
//
// The first program also listens on a socket in the same (private) folder
// ("zubrik.socket"): a later start asks it to come to the front there. A
// folder where no lock can be had (it cannot be created, the disk is
// read-only) locks nothing: the program runs, and its settings cannot be
// saved there anyway.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Files.h"

namespace shell {

class SingleInstance {
public:
    enum class State {
        Mine,           // this program holds the folder
        HeldElsewhere,  // another program holds it
        NoLock,         // no lock can be had there
    };
    struct Claim {
        State state = State::NoLock;
        std::unique_ptr<SingleInstance> instance;  // with State::Mine
        std::string why;                            // with State::NoLock
    };

    // Takes the lock of `folder` (created, private, when missing).
    static Claim claim(const std::string& folder);
    // Asks the program that holds `folder` to come to the front. True when
    // it took the request.
    static bool askToFront(const std::string& folder);
    // The text the second start shows.
    static std::string alreadyRunningText();

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Listens for later starts; `bringToFront` runs on the main queue for
    // each request. False when the socket cannot be made (nothing listens;
    // the lock still holds).
    bool listen(std::function<void()> bringToFront);

    static constexpr const char* kLockName = "zubrik.lock";
    static constexpr const char* kSocketName = "zubrik.socket";

    struct Listener;

private:
    SingleInstance(std::string folder, std::unique_ptr<core::FileLock> lock);
    std::string folder_;
    std::unique_ptr<core::FileLock> lock_;
    std::shared_ptr<Listener> listener_;
};

}  // namespace shell
