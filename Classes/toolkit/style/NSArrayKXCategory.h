// NSArray(KXCategory): sending an operation to every member that has it, and
// finding members by value or by class.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/Value.h"

namespace NSArrayKXCategory {

// Calls `fn` with each member that is an `Interface` (members of other kinds
// are skipped), over a copy of the list taken first, so members may add or
// remove themselves while it runs. Works on lists of raw pointers and of
// shared pointers.
template <class Interface, class Member, class Fn>
void perform(const std::vector<Member*>& members, Fn&& fn) {
    const std::vector<Member*> copy = members;
    for (Member* m : copy) {
        if (auto* target = dynamic_cast<Interface*>(m)) fn(*target);
    }
}
template <class Interface, class Member, class Fn>
void perform(const std::vector<std::shared_ptr<Member>>& members, Fn&& fn) {
    const std::vector<std::shared_ptr<Member>> copy = members;
    for (const auto& m : copy) {
        if (auto* target = dynamic_cast<Interface*>(m.get())) fn(*target);
    }
}

// The first member that is a T; null when none.
template <class T, class Member>
T* objectWithClass(const std::vector<Member*>& members) {
    for (Member* m : members) {
        if (auto* match = dynamic_cast<T*>(m)) return match;
    }
    return nullptr;
}
template <class T, class Member>
std::shared_ptr<T> objectWithClass(const std::vector<std::shared_ptr<Member>>& members) {
    for (const auto& m : members) {
        if (auto match = std::dynamic_pointer_cast<T>(m)) return match;
    }
    return nullptr;
}

// The first member of an array value that is a dictionary whose entry under
// `key` equals `value`; null when none (or when `array` is no array).
const core::Value* objectWithValue(const core::Value& array, const core::Value& value, std::string_view key);

}  // namespace NSArrayKXCategory
