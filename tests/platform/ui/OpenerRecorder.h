// Records what would go to the desktop instead of starting a program.
#pragma once

#include <string>
#include <vector>

#include "ui/Opener.h"

namespace uitest {

class OpenerRecorder {
public:
    OpenerRecorder() {
        ui::setExternalOpenerHookForTesting([this](const std::string& url) -> core::Status {
            opened.push_back(url);
            return core::okStatus();
        });
    }
    ~OpenerRecorder() { ui::setExternalOpenerHookForTesting({}); }
    OpenerRecorder(const OpenerRecorder&) = delete;
    OpenerRecorder& operator=(const OpenerRecorder&) = delete;
    std::vector<std::string> opened;
};

}  // namespace uitest
