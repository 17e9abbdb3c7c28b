#pragma once
// Work a worker or a notification hands to a screen: run on the main thread,
// at once when already there, and only while the screen lives.

#include <functional>
#include <memory>
#include "core/MainQueue.h"
#include "ui/ViewController.h"

namespace shell {

template <class Screen>
void onMainWhileAlive(const std::weak_ptr<ui::ViewController>& weak, std::function<void(Screen&)> fn) {
    auto run = [weak, fn = std::move(fn)] {
        if (auto s = std::dynamic_pointer_cast<Screen>(weak.lock())) fn(*s);
    };
    if (core::MainQueue::isMainThread())
        run();
    else
        core::MainQueue::shared().post(run, weak);
}

}  // namespace shell
