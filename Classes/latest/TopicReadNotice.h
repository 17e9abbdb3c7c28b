// "MarkReadTopic": a topic was read, opened while unread or marked read at
// the forum. Every Latest list that holds the topic shows it read.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Notifications.h"
#include "core/Value.h"
#include "shell/ScreenOnMain.h"

namespace latest {

inline constexpr const char* kTopicReadNotification = "MarkReadTopic";

// Says that the topic `topicID` (a record's "topic_id") was read.
inline void postTopicRead(const core::Value& topicID) {
    core::NotificationCenter::shared().post(kTopicReadNotification, nullptr, core::Value{{"topic_id", topicID}});
}

// Hands each topic read to the screen's MarkReadTopic, on the main thread
// and only while the screen lives.
template <class Screen>
[[nodiscard]] core::Observation observeTopicRead(Screen& screen) {
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    return core::NotificationCenter::shared().addObserver(
        kTopicReadNotification, nullptr, [weak](const core::Notification& n) {
            if (!n.userInfo.has("topic_id")) return;
            const int64_t id = n.userInfo["topic_id"].integerValue();
            shell::onMainWhileAlive<Screen>(weak, [id](Screen& s) { s.MarkReadTopic(id); });
        });
}

}  // namespace latest
