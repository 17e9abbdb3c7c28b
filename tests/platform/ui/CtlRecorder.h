// A view controller that writes its life callbacks into a shared log, for the
// controller, navigation, tab bar and modal tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/ViewController.h"

namespace ctltest {

using Log = std::vector<std::string>;

// Several recorders can share one log, so the entries show the order of callbacks across
// controllers. Each entry is the name, a dot and the callback, such as "a.willAppear"; the
// animated flag is not recorded.
class Recorder : public ui::ViewController {
public:
    // The title is taken from the member, because the parameter has already been moved from.
    Recorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {
        setTitle(name_);
    }
    void loadView() override {
        // Logged before the base call, so whatever that call sets off is entered after it.
        log_->push_back(name_ + ".loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewDidUnload() override { log_->push_back(name_ + ".didUnload"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }
    void willRotateToInterfaceOrientation(int o, double) override {
        // The orientation number is appended directly, so 3 gives "a.willRotate3".
        log_->push_back(name_ + ".willRotate" + std::to_string(o));
    }
    void willAnimateRotationToInterfaceOrientation(int o, double) override {
        log_->push_back(name_ + ".willAnimate" + std::to_string(o));
    }
    // The number here is the orientation being left, not the new one.
    void didRotateFromInterfaceOrientation(int o) override { log_->push_back(name_ + ".didRotate" + std::to_string(o)); }
    bool shouldAutorotateToInterfaceOrientation(int o) override {
        // When the flag is false, the base class's own rule decides.
        return rotates ? true : ViewController::shouldAutorotateToInterfaceOrientation(o);
    }

    bool rotates = false;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

inline std::shared_ptr<Recorder> recorder(const std::string& name, const std::shared_ptr<Log>& log) {
    return std::make_shared<Recorder>(name, log);
}

// Only the entries about appearing and disappearing.
inline Log appearances(const Log& log) {
    Log out;
    for (const auto& e : log) {
        // Leaving off the first letter matches both "Appear" and "Disappear", whose a differs in
        // case. Controller names must not contain these letters themselves.
        if (e.find("ppear") != std::string::npos) out.push_back(e);
    }
    return out;
}

}  // namespace ctltest
