// The fake forum's answers in process: a RecordedForum that answers from one
// of the fake forum's data files (tests/fakes/forum_data) as the Python fake
// does, so that a screen suite runs on the manual clock without a server.
//
//   recordedtest::DataForum data("forum_tree.json");   // installs itself
//   ShellState::setCurrentForum(data.url(), "Tree Forum", 1);
//   data.forum().answerNext("get_forum", recorded::Answer::faultOf(5, "down"));
//
// Answered: get_config, login, authorize_user, logout_user, get_forum (the
// file's tree; a guest does not see "members_only" nodes), get_topic (of a
// file without topics: every forum's lists empty), mark_all_as_read,
// subscribe_forum and unsubscribe_forum (members; the marks kept per user
// show in that user's get_forum) and get_inbox_stat (members). Sessions are
// a cookie, as the fake's: a call without the cookie of a login is a guest's.
// Anything else goes through the recorded forum (answers queued or set on it
// win over these).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "recorded_forum.h"

namespace recordedtest {

// A value of a data file as the fake forum sends it: {"$b64": text} and the
// other one-key forms become the kind they name, and "{forum}" in a text
// becomes the forum's address.
core::Value wireValue(const core::Value& value, const std::string& forumURL);

class DataForum {
public:
    explicit DataForum(const std::string& dataFile, std::string forumURL = "http://forum.test/");
    DataForum(const DataForum&) = delete;
    DataForum& operator=(const DataForum&) = delete;

    const std::string& url() const { return forum_.url(); }
    recorded::RecordedForum& forum() { return forum_; }
    const recorded::RecordedForum& forum() const { return forum_; }

    // What get_config answers from now on: `set` keys set, `remove` keys dropped.
    void changeConfig(const core::Value& set, const std::vector<std::string>& remove = {});
    // The next call of the method answers this value (a data-file value, as
    // the fake's queued "answer").
    void answerNext(const std::string& method, const core::Value& value);

private:
    struct State;
    std::shared_ptr<State> state_;
    recorded::RecordedForum forum_;
};

}  // namespace recordedtest
