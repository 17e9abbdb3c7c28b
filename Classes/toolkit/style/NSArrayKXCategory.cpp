/*
 * Scans an array value in order and returns a pointer to the matching member itself, not a copy of
 * it.
 */
#include "toolkit/style/NSArrayKXCategory.h"

namespace NSArrayKXCategory {

const core::Value* objectWithValue(const core::Value& array, const core::Value& value, std::string_view key) {
    if (!array.isArray()) return nullptr;
    for (const core::Value& member : array.items()) {
        // A dictionary without the key never matches, even when `value` is null.
        if (member.isDict() && member.has(key) && member[key] == value) return &member;
    }
    return nullptr;
}

}  // namespace NSArrayKXCategory
