// What the screens made by name (makeScreen) are opened with, typed. makeScreen
// hands a screen a dictionary; these structs write that dictionary
// (toValue) and read it back (fromValue), so that callers and screens name
// each argument by a member, never by a key string.
#pragma once

#include "core/Value.h"
#include "services/Records.h"

namespace shell {

// A sub-forum list (ZBForumsController), sub-forum page
// (ZBSubForumsController) or topic list (ZBTopicsController) opened from a
// forum node: the node's own entries, and the screen's options beside them.
struct ForumNodeArgs {
    records::ForumNode node{core::Value::dict()};
    // The sub-forum list closes once the forum is unsubscribed (opened from
    // the favourites).
    bool popupAfterUnsubscribe = false;
    // The topic list was opened where the forum's tab bar is hidden.
    bool hasHiddenTabbars = false;

    core::Value toValue() const;
    static ForumNodeArgs fromValue(const core::Value& args);
};

// The login form (ZBLoginController).
struct LoginArgs {
    // The form says why it is shown.
    bool showLabel = false;

    core::Value toValue() const { return core::Value{{"showLabel", core::Value(showLabel)}}; }
    static LoginArgs fromValue(const core::Value& args) { return LoginArgs{args["showLabel"].boolValue()}; }
};

}  // namespace shell
