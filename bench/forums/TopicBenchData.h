// The records of a busy forum of topics as a `get_topic` answer decodes them
// (base64 texts as data, a date, unread and lock marks, a prefix on every
// fifth topic), shared by the topic list benchmarks.
#pragma once

#include <string>

#include "core/Value.h"

namespace topicbench {

inline constexpr double kForumNow = 1709287200.0 + 5000 * 60.0;

inline core::Value topicForum(int count) {
    core::Value topics = core::Value::array();
    for (int i = 1; i <= count; ++i) {
        core::Value t{{"topic_id", std::to_string(2500000 + i)},
                      {"forum_id", "25"},
                      {"topic_title", core::Value::data("Topic " + std::to_string(i) + " of a busy forum with a longer title")},
                      {"topic_author_name", core::Value::data("user" + std::to_string(i % 7))},
                      {"short_content", core::Value::data("Preview of topic " + std::to_string(i) +
                                                          ": the first lines of its first post, cut by the forum.")},
                      {"reply_number", (i * 37) % 12000},
                      {"last_reply_time", core::Value::date(1709287200.0 + i * 60.0)},
                      {"new_post", i % 3 == 0},
                      {"is_closed", i % 11 == 0},
                      {"is_sticky", false}};
        if (i % 5 == 0) t.set("prefix", core::Value::data("Question"));
        topics.push(std::move(t));
    }
    return topics;
}

}  // namespace topicbench
