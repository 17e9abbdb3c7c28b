// Points the program's folders (settings, caches, documents) into a temporary
// folder for the whole test program, before anything opens the settings store.
// A test program that wants this lists the file among its sources.
#include <gtest/gtest.h>

#include <memory>

#include "core/Files.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

namespace {

class TempPathsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<testsupport::TempDir>();
        core::Paths::setRoot(dir_->path());
    }
    void TearDown() override {
        // Written now, so that the exit handler finds nothing left to write
        // into the folder that is removed below.
        core::Settings::shared().synchronize();
        core::Paths::setRoot("");
        dir_.reset();
    }

private:
    std::unique_ptr<testsupport::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TempPathsEnvironment);

}  // namespace
