// A fixture that starts the program's application delegate on the headless
// screen, with the settings, the credential store and the network check under
// the test's control.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "backend/Headless.h"
#include "shell/AppDelegate.h"
#include "support/TestSupport.h"

namespace shelltest {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the delegate (with `options`) and launches it; `online` forces
    // the network check's answer, nothing leaves it to the interface check.
    void launch(std::optional<bool> online = true, shell::AppDelegate::Options options = {});
    // Makes the network check depend on `up` alone, with no change notice:
    // the directory is a remote host, the poller stopped, no override.
    void useInterfaceCheck(const std::shared_ptr<bool>& up);

    testsupport::TempDir dir;
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::AppDelegate> app;
};

}  // namespace shelltest
