// One program per settings folder: the first start holds the folder; a later
// one learns that it is held and asks the first to come to the front, which
// the first does on its main queue; once the first has gone, the folder is
// free again.
#include <gtest/gtest.h>

#include <memory>

#include "core/MainQueue.h"
#include "shell/SingleInstance.h"
#include "support/TestSupport.h"

namespace {

using shell::SingleInstance;

TEST(SingleInstance, TheFirstHoldsTheFolderAndComesForwardWhenASecondStarts) {
    testsupport::TempDir tmp;
    const std::string folder = tmp.file("config/zubrik");
    SingleInstance::Claim first = SingleInstance::claim(folder);
    ASSERT_EQ(first.state, SingleInstance::State::Mine) << first.why;
    ASSERT_NE(first.instance, nullptr);
    auto forward = std::make_shared<int>(0);
    ASSERT_TRUE(first.instance->listen([forward] {
        EXPECT_TRUE(core::MainQueue::isMainThread());
        ++*forward;
    }));

    SingleInstance::Claim second = SingleInstance::claim(folder);
    EXPECT_EQ(second.state, SingleInstance::State::HeldElsewhere);
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_TRUE(SingleInstance::askToFront(folder));
    EXPECT_TRUE(core::MainQueue::shared().runUntil([&] { return *forward == 1; }, 10));

    first.instance.reset();
    EXPECT_FALSE(SingleInstance::askToFront(folder));
    SingleInstance::Claim again = SingleInstance::claim(folder);
    EXPECT_EQ(again.state, SingleInstance::State::Mine);
}

// A folder that cannot be made (a read-only disk) locks nothing: the program
// runs on.
TEST(SingleInstance, AFolderThatCannotBeMadeLocksNothing) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(testsupport::writeFile(tmp.file("plain"), "a file"));
    SingleInstance::Claim claim = SingleInstance::claim(tmp.file("plain") + "/config");
    EXPECT_EQ(claim.state, SingleInstance::State::NoLock);
    EXPECT_FALSE(claim.why.empty());
    EXPECT_FALSE(SingleInstance::askToFront(tmp.file("plain") + "/config"));
}

}  // namespace
