// The moderation services against the fake forum's moderation fixture
// (forum_data/moderation.json): logged in as its moderator, with helpers that
// read what the forum was sent and record the result notifications.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "core/Value.h"
#include "forum_screens_support.h"

namespace moderation {
class ZBModeration;
}
namespace ui {
class ActionSheet;
}
namespace shell {
class NamedScreen;
}

namespace modtest {

// One result notification as it arrived.
struct Posted {
    std::string name;
    const void* screen = nullptr;
    bool result = false;
    std::string key;
    std::vector<std::string> extras;
    bool onMainThread = false;
};

// Records every moderation result notification while it lives.
class ResultLog {
public:
    ResultLog();
    std::vector<Posted> all() const;
    size_t size() const;

private:
    mutable std::mutex m_;
    std::vector<Posted> posted_;
    std::vector<core::Observation> observations_;
};

using forumtest::sheetEntries;

class ModerationTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "moderation.json"; }
    void SetUp() override;
    void TearDown() override;

    // The parameters of every call of the method so far, as JSON texts.
    std::vector<std::string> calls(const std::string& method);
    // Sets a flag of the forum's configuration in the cache store.
    void setForumFlag(const std::string& key, bool on);
    // Answers the top alert or sheet with the button (typing `text` first)
    // and waits until that alert is gone.
    bool answer(int index, const std::optional<std::string>& text = std::nullopt);
    // Waits for an alert with this title or message on top.
    bool waitForAlert(const std::string& text);
};

// A plain screen on the navigation stack with a moderation object bound to it.
class HostedModerationTest : public ModerationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<shell::NamedScreen> host;
    std::shared_ptr<moderation::ZBModeration> moderation;
};

}  // namespace modtest
