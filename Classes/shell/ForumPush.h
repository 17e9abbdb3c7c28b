// Opening a forum node from any forum screen: the sub-forum list, the
// sub-forum page or the topic list, after the password of a protected
// sub-forum was accepted.
#pragma once

#include <memory>
#include <string>

#include "core/Value.h"

namespace ui {
class ViewController;
}

namespace shell {

// The keychain identifier of a protected sub-forum's password: forum address,
// ":" and the forum id, then ":" and the account when one is in use.
std::string protectedForumKey(const std::string& forumURL, const core::Value& forumID, const std::string& account);

// Opens the node from the asking screen (main thread). A protected node is
// checked on a worker (keychain, prompt, login call); the push then happens
// on the main thread, while the asking screen still lives.
void pushForumViewControllerWithDict(ui::ViewController& asking, const core::Value& dict);

// The screen a node opens (its class by the node's children).
std::shared_ptr<ui::ViewController> screenForForumNode(const ui::ViewController& asking, const core::Value& dict);

}  // namespace shell
