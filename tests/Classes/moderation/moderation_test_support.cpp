/*
 * Gives the moderation tests a logged-in moderator on the fake forum and a log that turns result
 * notifications into plain records to compare. Each SetUp runs its base's first, so the dialog
 * makers and the login are in place before the host screen is shown and a moderation object is
 * bound to it. The hosted TearDown releases that object and the host before the base steps run,
 * and the makers are cleared last.
 */
#include "moderation_test_support.h"

#include "core/MainQueue.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Window.h"

namespace modtest {

ResultLog::ResultLog() {
    std::vector<std::string> names = moderation::topicResultNames();
    for (const char* n : {moderation::kDeletePostFinished, moderation::kUndeletePostFinished,
                          moderation::kApprovePostFinished, moderation::kUnapprovePostFinished,
                          moderation::kMovePostFinished})
        names.emplace_back(n);
    for (const auto& name : names) {
        // The callback captures this; observations_ is the last member, so it is destroyed before
        // the posted_ vector and the mutex the callback uses.
        observations_.push_back(core::NotificationCenter::shared().addObserver(
            name, nullptr, [this](const core::Notification& n) {
                const auto* r = n.payloadAs<moderation::ZBModerationResult>();
                // A payload of another type gives null here and is not recorded, so size() counts
                // moderation results alone.
                if (!r) return;
                std::lock_guard<std::mutex> lock(m_);
                posted_.push_back({n.name, r->screen, r->result, r->key, r->extras, core::MainQueue::isMainThread()});
            }));
    }
}

std::vector<Posted> ResultLog::all() const {
    std::lock_guard<std::mutex> lock(m_);
    return posted_;
}

size_t ResultLog::size() const {
    std::lock_guard<std::mutex> lock(m_);
    return posted_.size();
}

void ModerationTest::SetUp() {
    ForumScreensTest::SetUp();
    // The lists open the delete dialog and the move picker through the makers
    // the moderation screens install, as the program does at start.
    moderation::installDialogs();
    loginAs("mod", "mod");
}

void ModerationTest::TearDown() {
    ForumScreensTest::TearDown();
    moderation::setDialogs({});
}

std::vector<std::string> ModerationTest::calls(const std::string& method) { return loggedParams(method); }

void ModerationTest::setForumFlag(const std::string& key, bool on) {
    (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(on), key, forum);
}

bool ModerationTest::answer(int index, const std::optional<std::string>& text) {
    return forumtest::answerFrontOverlay(*screen, index, text);
}

bool ModerationTest::waitForAlert(const std::string& text) {
    // The top alert is fetched again on each poll, so no pointer to an alert is held between
    // polls.
    return waitUntil([&] {
        ui::AlertView* a = topAlert();
        return a && (a->title() == text || a->message() == text);
    });
}

void HostedModerationTest::SetUp() {
    ModerationTest::SetUp();
    host = std::make_shared<shell::NamedScreen>("HostScreen", "Host");
    show(host);
    moderation = moderation::ZBModeration::initWithViewController(host);
}

void HostedModerationTest::TearDown() {
    moderation.reset();
    host.reset();
    ModerationTest::TearDown();
}

}  // namespace modtest
