/*
 * Packs a forum node and two screen options into one flat dictionary and unpacks them again, so
 * the option keys share their names' space with the node's own entries.
 */
#include "shell/ScreenArgs.h"

namespace shell {

namespace {
constexpr const char* kPopupAfterUnsubscribeKey = "popupAfterUnsubscribe";
constexpr const char* kHasHiddenTabbarsKey = "hasHiddenTabbars";
}  // namespace

core::Value ForumNodeArgs::toValue() const {
    core::Value v = node.isRecord() ? node.value() : core::Value::dict();
    // Options are written only when true, so a node opened without them passes through unchanged.
    if (popupAfterUnsubscribe) v.set(kPopupAfterUnsubscribeKey, core::Value(true));
    if (hasHiddenTabbars) v.set(kHasHiddenTabbarsKey, core::Value(true));
    return v;
}

ForumNodeArgs ForumNodeArgs::fromValue(const core::Value& args) {
    ForumNodeArgs out;
    out.node = records::ForumNode(args.isDict() ? args : core::Value::dict());
    out.popupAfterUnsubscribe = args[kPopupAfterUnsubscribeKey].boolValue();
    out.hasHiddenTabbars = args[kHasHiddenTabbarsKey].boolValue();
    return out;
}

}  // namespace shell
