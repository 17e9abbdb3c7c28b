// The fake forum's answers in process: a RecordedForum that answers from one
// of the fake forum's data files (tests/fakes/forum_data) as the Python fake
// does, so that a screen suite runs on the manual clock without a server.
//
//   recordedtest::DataForum data("forum_tree.json");   // installs itself
//   ShellState::setCurrentForum(data.url(), "Tree Forum", 1);
//   data.forum().answerNext("get_forum", recorded::Answer::faultOf(5, "down"));
//
// Answered: get_config, login, authorize_user, login_mod, logout_user,
// login_forum (a sub-forum's "password"), update_push_status (a known
// member, the password checked when sent), get_forum (the file's tree with
// its "generated_forums"; a guest does not see "members_only" nodes), get_topic (the file's topics and its
// "generated_topics", by kind: normal, "TOP", "ANN"), the thread pages
// (get_thread by start and last, get_thread_by_unread and get_thread_by_post
// by page, with total_post_num, the position, the topic's rights and the
// posts' likes and thanks; a topic's "generated_posts" made as the fake makes
// them; bodies in BBCode or HTML as the fake renders them, "{topic:ID}",
// "{post:ID}", "{board:ID}" and attachments as web addresses in the forum
// system's grammar; the pictures and files only once servePictures was
// called), a topic made of posts
// completed from them in the lists, reply_post and reply_topic (members; an
// empty body refused), like_post, unlike_post and thank_post (members, on
// others' posts) and report_post, mark_all_as_read and
// mark_topic_read (members; the read marks show in that user's get_topic),
// subscribe_forum, unsubscribe_forum, subscribe_topic and unsubscribe_topic
// (members; the marks kept per user show in that user's get_forum, get_topic
// and Favorites), the Favorites (get_subscribed_topic, get_subscribed_forum:
// members; the file's or the settings' "subscribed" counts, then the file's
// own topics and forums the member subscribed), the Latest lists
// (get_latest_topic, get_new_topic; members: get_unread_topic,
// get_participated_topic: the file's topics newest first, or the series of
// the file's or the settings' "latest_lists"), get_inbox_stat (members), the
// searches of a file with "search_totals" (search_topic, search_post and the
// advanced search: that many generated results for the keywords, the first
// ones the file's own topics or posts; "refused" and keywords of fewer than
// 3 characters are refused as a forum refuses them) and
// the moderators' topic and post changes (m_delete_topic … m_move_topic,
// m_delete_post … m_move_post, m_ban_user; kept, so the next lists show them),
// the moderation queues read from that state (m_get_moderate_topic,
// m_get_delete_topic, m_get_moderate_post, m_get_delete_post and the pages of
// m_get_report_post; a file's "queue_fill" adds waiting, deleted and reported
// items), the profiles (get_user_info, get_user_topic, get_user_reply_post:
// the member's own and "generated_" topics and posts; an unknown name
// faults), the private messages (get_box_info, get_box, get_message,
// delete_message, report_pm, get_quote_pm, create_message: the file's own or
// the "messages" settings' generated boxes), get_dashboard (the "dashboard"
// settings) and the conversations (get_conversations, get_conversation,
// delete_conversation, new_conversation, reply_conversation,
// invite_participant, get_quote_conversation; the file's "conversation_sets"
// made at start; unknown recipients refused by name), the composers' calls
// (new_topic and create_topic: members start a topic at the head of its
// forum, an empty subject refused; get_quote_post, get_raw_post and
// save_raw_post; upload_attach, a multipart form whose JPEG file is checked
// and answered with an attachment id and group, and remove_attachment). A file
// may extend another ("extends"). Sessions are a cookie, as the fake's: a
// call without the cookie of a login is a guest's. Anything else goes
// through the recorded forum (answers queued or set on it win over these).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "recorded_forum.h"

namespace recordedtest {

// A value of a data file as the fake forum sends it: {"$b64": text} and the
// other one-key forms become the kind they name ({"$hex": "c380"}: base64
// bytes given as hex digits), and "{forum}" in a text becomes the forum's address.
core::Value wireValue(const core::Value& value, const std::string& forumURL);

class DataForum {
public:
    // Each forum has an address of its own ("http://forum1.test/", …) unless
    // one is given, so that nothing the program keeps in memory by address
    // carries over from one test's forum to the next.
    explicit DataForum(const std::string& dataFile, std::string forumURL = "");
    // Lets go the pictures still held.
    ~DataForum();
    DataForum(const DataForum&) = delete;
    DataForum& operator=(const DataForum&) = delete;

    const std::string& url() const { return forum_.url(); }
    recorded::RecordedForum& forum() { return forum_; }
    const recorded::RecordedForum& forum() const { return forum_; }

    // From now on the forum serves what the fake serves besides its calls,
    // the same bytes at the same addresses: attachments and their
    // thumbnails, members' avatars (avatars/NAME.png, and .gif animated) and
    // post pictures (images/NAME.png, thumbs/NAME.png), drawn from the name;
    // and its posts and topics name the avatars it draws, and the size of a
    // picture attachment, as the fake's do. Until then no picture is served
    // (a download goes to the network) and only the avatars the file names
    // are sent. The post pictures served are noted (picturesAsked); the
    // control's setting "hold_pictures" holds them until "release" of the
    // gate "pictures".
    void servePictures();
    // The paths of the post pictures (images/) served so far, in order.
    std::vector<std::string> picturesAsked() const;

    // What get_config answers from now on: `replace` (a whole config, when a
    // dictionary) or the one answered so far, `set` keys set, `remove` keys dropped.
    void changeConfig(const core::Value& set, const std::vector<std::string>& remove = {},
                      const core::Value& replace = {});
    // The next call of the method answers this value (a data-file value, as
    // the fake's queued "answer").
    void answerNext(const std::string& method, const core::Value& value);
    // A control command of the fake (a JSON text), for the commands a screen
    // suite sends it: queued "answer"s or "fault"s of a named method ("times"
    // from 1, or 0: every call until "clear_queue"), its connection dropped ("malformed": "drop_connection") or an
    // answer it cannot read ("malformed": "html", "empty", "nonxml",
    // "novalue"), a "hold" until "release" of its gate, "clear_log",
    // "clear_queue", "settings" ("latest_lists", "subscribed", "hold_pictures",
    // "messages", "dashboard"), "config"
    // ("replace", then "set" and "remove", as changeConfig) and "reset" (gates
    // released; queue, log, sessions, settings and config as at the start).
    // Anything else fails the test.
    bool control(const std::string& command);
    // The parameters of every call of the method so far, each as a JSON text
    // in the form of the fake's log (base64 as {"base64": text}).
    std::vector<std::string> loggedParams(const std::string& method) const;
    // The uploads (multipart forms) so far, in order, each as the fake's log
    // entry of an upload: "method", "boundary", "defects" (what is wrong in
    // the form's make-up), "upload" ({"fields": {name: text}, "files":
    // [{"field", "filename", "content_type", "data_b64", ...}]}) and the
    // whole body as "body_b64".
    std::vector<core::Value> uploads() const;

private:
    // Answers the method with the handler, unless a standing script answers it.
    void handle(const std::string& method, std::function<recorded::Answer(const recorded::Call&)> handler);

    struct State;
    std::shared_ptr<State> state_;
    recorded::RecordedForum forum_;
};

}  // namespace recordedtest
