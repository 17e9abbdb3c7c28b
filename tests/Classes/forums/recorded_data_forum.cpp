#include "recorded_data_forum.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "json/Json.h"
#include "support/FakeServer.h"

namespace recordedtest {

namespace {

// The wire kind of each field of a record kind, as the fake forum types them:
// "id" (a text), "str", "b64", "bool", "int", "[kind]" (a list of records),
// "-" (never sent); fields not named go as they are.
using FieldTypes = std::map<std::string, std::string>;

const FieldTypes& fieldTypes(const std::string& kind) {
    static const std::map<std::string, FieldTypes> kinds = {
        {"forum",
         {{"forum_id", "id"}, {"parent_id", "id"}, {"forum_name", "b64"}, {"description", "b64"},
          {"sub_only", "bool"}, {"url", "str"}, {"logo_url", "str"}, {"new_post", "bool"},
          {"is_subscribed", "bool"}, {"can_subscribe", "bool"}, {"is_protected", "bool"},
          {"child", "[forum]"}, {"password", "-"}, {"members_only", "-"}}},
        {"login",
         {{"result", "bool"}, {"result_text", "b64"}, {"user_id", "id"}, {"username", "b64"},
          {"user_name", "b64"}, {"login_name", "b64"}, {"display_name", "b64"}, {"email", "b64"},
          {"icon_url", "str"}, {"can_whosonline", "bool"}, {"can_search", "bool"}, {"can_pm", "bool"},
          {"can_send_pm", "bool"}, {"can_upload_avatar", "bool"}, {"can_moderate", "bool"},
          {"max_attachment", "int"}, {"max_jpg_size", "int"}, {"post_count", "int"}}},
    };
    static const FieldTypes none;
    auto it = kinds.find(kind);
    return it == kinds.end() ? none : it->second;
}

std::string forumText(const core::Value& v, const std::string& forumURL) {
    std::string out = v.isString() ? v.str() : v.stringValue();
    for (auto at = out.find("{forum}"); at != std::string::npos; at = out.find("{forum}", at + forumURL.size()))
        out.replace(at, 7, forumURL);
    return out;
}

// {"$b64": …} and its kin: the value of the kind named, or nothing.
std::optional<core::Value> forced(const core::Value& v, const std::string& forumURL) {
    if (!v.isDict() || v.size() != 1) return std::nullopt;
    const auto& [tag, inner] = v.entries().front();
    if (tag == "$b64") return core::Value::data(forumText(inner, forumURL));
    if (tag == "$str") return core::Value(forumText(inner, forumURL));
    if (tag == "$int") return core::Value(inner.integerValue());
    if (tag == "$bool") return core::Value(inner.boolValue());
    if (tag == "$double") return core::Value(inner.doubleValue());
    if (tag.size() > 1 && tag[0] == '$') ADD_FAILURE() << "the in-process forum does not send " << tag;
    return std::nullopt;
}

core::Value record(const std::string& kind, const core::Value& in, const std::string& forumURL);

core::Value typedValue(const std::string& type, const core::Value& v, const std::string& forumURL) {
    if (auto f = forced(v, forumURL)) return *f;
    if (type == "id") return core::Value(v.isBool() ? (v.boolValue() ? "True" : "False") : v.stringValue());
    if (type == "str") return core::Value(forumText(v, forumURL));
    if (type == "b64") return core::Value::data(forumText(v, forumURL));
    if (type == "bool") return core::Value(v.boolValue());
    if (type == "int") return core::Value(v.integerValue());
    if (type.size() > 2 && type.front() == '[') {
        core::Value out = core::Value::array();
        for (const auto& item : v.items()) out.push(record(type.substr(1, type.size() - 2), item, forumURL));
        return out;
    }
    return wireValue(v, forumURL);
}

core::Value record(const std::string& kind, const core::Value& in, const std::string& forumURL) {
    const FieldTypes& types = fieldTypes(kind);
    core::Value out = core::Value::dict();
    for (const auto& [key, value] : in.entries()) {
        auto it = types.find(key);
        const std::string type = it == types.end() ? std::string() : it->second;
        if (type == "-" || value.isNull() || (!key.empty() && key[0] == '_')) continue;
        out.set(key, typedValue(type, value, forumURL));
    }
    return out;
}

std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool truthy(const core::Value& v) {
    if (v.isString()) {
        const std::string s = lowercase(v.str());
        return s == "1" || s == "true" || s == "yes";
    }
    return v.boolValue();
}

// The text of a parameter as the fake reads it (data as UTF-8).
std::string textOf(const core::Value& v) { return v.isData() ? v.bytes() : v.stringValue(); }

}  // namespace

core::Value wireValue(const core::Value& value, const std::string& forumURL) {
    if (auto f = forced(value, forumURL)) return *f;
    if (value.isDict()) {
        core::Value out = core::Value::dict();
        for (const auto& [key, v] : value.entries())
            if (!v.isNull()) out.set(key, wireValue(v, forumURL));
        return out;
    }
    if (value.isArray()) {
        core::Value out = core::Value::array();
        for (const auto& v : value.items())
            if (!v.isNull()) out.push(wireValue(v, forumURL));
        return out;
    }
    if (value.isString()) return core::Value(forumText(value, forumURL));
    return value;
}

struct DataForum::State {
    std::mutex mutex;
    std::string url;
    core::Value data;
    std::map<std::string, core::Value> sessions;  // cookie token -> user record
    int nextSession = 0;
    // Member marks, by user name (and forum id).
    std::set<std::pair<std::string, std::string>> subscribed, unsubscribed;
    std::set<std::string> allRead;

    std::string cookieName() const {
        const std::string name = data["session_cookie"].stringValue();
        return name.empty() ? "zbsid" : name;
    }
    // The user of the call's session cookie (nothing for a guest).
    core::Value userOf(const recorded::Call& call) {
        const std::string prefix = cookieName() + "=";
        std::string token;
        std::istringstream parts(call.cookie);
        for (std::string part; std::getline(parts, part, ';');) {
            const auto start = part.find_first_not_of(' ');
            if (start != std::string::npos && part.compare(start, prefix.size(), prefix) == 0)
                token = part.substr(start + prefix.size());
        }
        std::lock_guard<std::mutex> lock(mutex);
        auto it = sessions.find(token);
        return it == sessions.end() ? core::Value() : it->second;
    }
    core::Value userNamed(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& user : data["users"].items())
            if (lowercase(user["username"].stringValue()) == lowercase(name)) return user;
        return {};
    }
    core::Value config() {
        std::lock_guard<std::mutex> lock(mutex);
        return data["config"];
    }
    bool membersOnly() {
        std::lock_guard<std::mutex> lock(mutex);
        if (data.has("members_only")) return truthy(data["members_only"]);
        const core::Value guests = data["config"]["guest_okay"];
        return !truthy(guests.isNull() ? core::Value(int64_t(1)) : guests);
    }
    bool passwordMatches(const core::Value& user, const std::string& sent) {
        // The data files used in process keep plain passwords.
        EXPECT_FALSE(truthy(config()["support_md5"])) << "the in-process forum compares plain passwords";
        return sent == user["password"].stringValue();
    }

    // The answer of a member-only method to a guest.
    static recorded::Answer guestRefused() {
        return recorded::Answer::faultOf(20, "No privilege: please log in to view this forum.");
    }
    static recorded::Answer answer(core::Value v, const core::Value& user) {
        recorded::Answer a = recorded::Answer::of(std::move(v));
        a.loggedIn = !user.isNull();
        return a;
    }

    recorded::Answer login(const recorded::Call& call, const std::string& resultKey) {
        const std::string name = textOf(call.params[0]);
        const core::Value user = name.empty() ? core::Value() : userNamed(name);
        if (user.isNull() || !passwordMatches(user, textOf(call.params[1]))) {
            core::Value refused{{resultKey, false}};
            const core::Value text = data.has("login_refused_text") ? data["login_refused_text"]
                                                                    : core::Value("Invalid user name or password.");
            if (!text.stringValue().empty()) refused.set("result_text", text);
            return answer(record("login", refused, url), core::Value());
        }
        std::string token;
        {
            std::lock_guard<std::mutex> lock(mutex);
            token = "session" + std::to_string(++nextSession);
            sessions[token] = user;
        }
        const std::string userName = user["username"].stringValue();
        core::Value out{{resultKey, true},
                        {"user_id", user["user_id"]},
                        {"username", userName},
                        {"display_name", user.has("display_name") ? user["display_name"] : core::Value(userName)},
                        {"post_count", user["post_count"]}};
        if (!user["icon_url"].stringValue().empty())
            out.set("icon_url", user["icon_url"]);
        else if (!(user["avatar"].isBool() && !user["avatar"].boolValue()))
            out.set("icon_url", "{forum}avatars/" + userName + ".png");
        for (const auto& [key, v] : data["login_defaults"].entries()) out.set(key, v);
        for (const auto& [key, v] : user["login"].entries()) out.set(key, v);
        recorded::Answer a = answer(record("login", out, url), user);
        a.setCookie = cookieName() + "=" + token + "; path=/; HttpOnly";
        return a;
    }

    // The tree as a user sees it: nodes of members only left out for a
    // guest, each node's parent id, and the user's marks.
    core::Value tree(const core::Value& nodes, const core::Value& parentID, const core::Value& user) {
        core::Value out = core::Value::array();
        const std::string name = user["username"].stringValue();
        for (const auto& node : nodes.items()) {
            if (user.isNull() && truthy(node["members_only"])) continue;
            core::Value copy = node;
            if (!copy.has("parent_id")) copy.set("parent_id", parentID);
            const core::Value children = tree(node["child"], node["forum_id"], user);
            if (children.empty())
                copy.remove("child");
            else
                copy.set("child", children);
            if (!user.isNull()) {
                const auto key = std::make_pair(name, node["forum_id"].stringValue());
                if (subscribed.count(key)) copy.set("is_subscribed", true);
                else if (unsubscribed.count(key)) copy.set("is_subscribed", false);
                if (allRead.count(name)) copy.set("new_post", false);
            }
            out.push(copy);
        }
        return out;
    }

    static const core::Value* findForum(const core::Value& nodes, const std::string& id) {
        for (const auto& node : nodes.items()) {
            if (node["forum_id"].stringValue() == id) return &node;
            if (const core::Value* found = findForum(node["child"], id)) return found;
        }
        return nullptr;
    }

    recorded::Answer changeSubscription(const recorded::Call& call, bool subscribe) {
        const core::Value user = userOf(call);
        if (user.isNull()) return guestRefused();
        const std::string wanted = textOf(call.params[0]);
        std::lock_guard<std::mutex> lock(mutex);
        if (!findForum(data["forums"], wanted))
            return answer(core::Value{{"result", false}, {"result_text", "No such forum."}}, user);
        const auto key = std::make_pair(user["username"].stringValue(), wanted);
        (subscribe ? subscribed : unsubscribed).insert(key);
        (subscribe ? unsubscribed : subscribed).erase(key);
        return answer(core::Value{{"result", true}}, user);
    }
};

DataForum::DataForum(const std::string& dataFile, std::string forumURL)
    : state_(std::make_shared<State>()), forum_(std::move(forumURL)) {
    state_->url = forum_.url();
    const std::string path = testsupport::FakeServer::fakesDir() + "/forum_data/" + dataFile;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    EXPECT_TRUE(in && parsed.ok()) << "cannot read " << path;
    if (parsed.ok()) state_->data = *parsed;

    std::shared_ptr<State> s = state_;
    forum_.handleCall("get_config", [s](const recorded::Call& call) {
        return State::answer(wireValue(s->config(), s->url), s->userOf(call));
    });
    forum_.handleCall("login", [s](const recorded::Call& call) { return s->login(call, "result"); });
    forum_.handleCall("authorize_user", [s](const recorded::Call& call) { return s->login(call, "authorize_result"); });
    forum_.handleCall("logout_user", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (!user.isNull()) {
            std::lock_guard<std::mutex> lock(s->mutex);
            for (auto it = s->sessions.begin(); it != s->sessions.end();)
                it = it->second["username"] == user["username"] ? s->sessions.erase(it) : std::next(it);
        }
        return State::answer(core::Value{{"result", true}}, core::Value());
    });
    forum_.handleCall("get_forum", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull() && s->membersOnly()) return State::guestRefused();
        std::lock_guard<std::mutex> lock(s->mutex);
        const core::Value nodes = s->tree(s->data["forums"], core::Value(int64_t(-1)), user);
        core::Value out = core::Value::array();
        for (const auto& node : nodes.items()) out.push(record("forum", node, s->url));
        return State::answer(out, user);
    });
    // The topic lists of a file without topics: every forum of the tree empty.
    forum_.handleCall("get_topic", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull() && s->membersOnly()) return State::guestRefused();
        std::lock_guard<std::mutex> lock(s->mutex);
        EXPECT_TRUE(s->data["topics"].empty() && s->data["generated_topics"].isNull())
            << "the in-process forum lists no topics";
        const std::string forumID = textOf(call.params[0]);
        const core::Value* node = State::findForum(s->data["forums"], forumID);
        if (!node) return recorded::Answer::faultOf(4, "The forum does not exist.");
        core::Value out{{"can_post", true}, {"topics", core::Value::array()}};
        if (textOf(call.params[3]).empty()) out.set("total_topic_num", int64_t(0));
        if (!user.isNull()) {
            const auto key = std::make_pair(user["username"].stringValue(), forumID);
            if (s->subscribed.count(key)) out.set("is_subscribed", true);
            else if (s->unsubscribed.count(key)) out.set("is_subscribed", false);
        }
        for (const auto& [key, v] : wireValue((*node)["topic_answer"], s->url).entries()) out.set(key, v);
        return State::answer(out, user);
    });
    forum_.handleCall("mark_all_as_read", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull()) return State::guestRefused();
        std::lock_guard<std::mutex> lock(s->mutex);
        s->allRead.insert(user["username"].stringValue());
        return State::answer(core::Value{{"result", true}}, user);
    });
    forum_.handleCall("subscribe_forum", [s](const recorded::Call& call) { return s->changeSubscription(call, true); });
    forum_.handleCall("unsubscribe_forum",
                      [s](const recorded::Call& call) { return s->changeSubscription(call, false); });
    forum_.handleCall("get_inbox_stat", [s](const recorded::Call& call) {
        const core::Value user = s->userOf(call);
        if (user.isNull()) return State::guestRefused();
        return State::answer(core::Value{{"inbox_unread_count", user["unread_pm"].integerValue()},
                                         {"subscribed_topic_unread_count", user["unread_subscribed"].integerValue()}},
                             user);
    });
}

void DataForum::changeConfig(const core::Value& set, const std::vector<std::string>& remove) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    core::Value config = state_->data["config"];
    for (const auto& [key, v] : set.entries()) config.set(key, v);
    for (const std::string& key : remove) config.remove(key);
    state_->data.set("config", config);
}

void DataForum::answerNext(const std::string& method, const core::Value& value) {
    forum_.answerNext(method, recorded::Answer::of(wireValue(value, url())));
}

}  // namespace recordedtest
