// Forum screens against a recorded forum, in process and on the manual clock:
// the program's application delegate on the headless screen, the forum
// screens registered, and a RecordedForum that answers the topic lists the
// way the fake forum's paging data does (forums 20 to 25 holding 0, 1, 19,
// 20, 21 and 5 000 topics, "Topic <n> of forum <id>", every third unread).
// Tests wait for the worker road (settled), never for a time.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cells/ForumRows.h"
#include "core/Worker.h"
#include "cells/ForumRows.h"
#include "forums/ForumScreens.h"
#include "forums/ZBTopicsController.h"
#include "json/Json.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "shell_test_support.h"
#include "ui/NavigationController.h"

namespace recordedtest {

// The topics of a paging forum, as get_topic answers them ([forum, first, last]).
inline recorded::Answer pagedTopics(const core::Value& params) {
    const std::string forumID = params[0].stringValue();
    const int64_t totals[] = {0, 1, 19, 20, 21, 5000};
    const int64_t id = core::Value(forumID).integerValue();
    if (id < 20 || id > 25) return recorded::Answer::faultOf(4, "The forum does not exist.");
    const int64_t total = totals[id - 20];
    const int64_t first = std::max<int64_t>(0, params[1].integerValue());
    const int64_t last = params[2].integerValue();
    core::Value topics = core::Value::array();
    for (int64_t i = first + 1; i <= std::min(total, last + 1); ++i) {
        topics.push(core::Value{{"topic_id", std::to_string(id * 100000 + i)},
                                {"forum_id", forumID},
                                {"topic_title", core::Value::data("Topic " + std::to_string(i) + " of forum " + forumID)},
                                {"topic_author_name", core::Value::data("user" + std::to_string(i % 7))},
                                {"short_content", core::Value::data("Preview of topic " + std::to_string(i))},
                                {"reply_number", (i * 37) % 1200},
                                {"new_post", i % 3 == 0}});
    }
    return recorded::Answer::of(
        core::Value{{"can_post", true}, {"topics", topics}, {"total_topic_num", total}});
}

class RecordedScreensTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        forums::registerScreens();
        launch(true);
        ASSERT_NE(app->tabBarController(), nullptr);
        ShellState::setCurrentForum(forum.url(), "Recorded Forum", 1);
        // A guest from the first call on, as the forum entry leaves it.
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "").ok());
        forum.handle("get_topic", pagedTopics);
    }
    void TearDown() override {
        // Every worker has ended and its answer was applied or dropped.
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }

    ui::NavigationController* nav() { return app->selectedNavigation(); }
    // Pushes the screen on the selected stack and lets it appear.
    void show(const std::shared_ptr<ui::ViewController>& s) {
        nav()->pushViewController(s, false);
        screen->advance(0.5);
    }
    // Lets the workers end, their answers apply and the screen settle.
    bool settled() {
        const bool idle = core::waitForIdle(15);
        screen->advance(0.5);
        return idle && core::liveWorkers() == 0;
    }
    std::shared_ptr<forums::ZBTopicsController> showTopicList(int forumID, const std::string& name) {
        core::Value node{{"forum_id", forumID}, {"forum_name", core::Value::data(name)}};
        auto s = std::dynamic_pointer_cast<forums::ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
        EXPECT_NE(s, nullptr);
        if (s) show(s);
        return s;
    }
    bool topicListSettled(forums::ZBTopicsController& s) {
        if (!settled()) return false;
        const auto list = forums::TopicList(s.subTab());
        return s.isLoaded(list) && !s.isLoading(list) &&
               s.view()->viewWithTag(forums::kActivityLabelTag) == nullptr;
    }
    // The parameters of every get_topic call so far, as JSON texts.
    std::vector<std::string> topicCalls() const {
        std::vector<std::string> out;
        for (const auto& c : forum.calls("get_topic")) out.push_back(json::toJson(c.params));
        return out;
    }

    recorded::RecordedForum forum;
};

}  // namespace recordedtest
