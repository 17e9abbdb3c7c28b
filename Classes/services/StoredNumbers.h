// Numbers that size a request, a loop or an allocation, as the program reads
// them from the settings, a cache record or a forum's answer: a value out of
// its range takes its default, where it is read, so that no later sum,
// product or loop meets a number no forum or user could have meant (a
// settings file with posts per page of 2^63 - 1, a forum claiming 2^63 posts
// or a landing position near 2^63).
//
//   const int64_t perPage = storednumbers::perPageSetting();               // 1..100, else 20
//   const int64_t total = storednumbers::count(answer["total_post_num"], 1);   // 0..2^31 - 1
#pragma once

#include <cstdint>
#include <string_view>

#include "core/Value.h"

namespace core {
class Settings;
}

namespace storednumbers {

// Posts, topics or messages asked for at a time (the setting "newKLengthKey").
inline constexpr int64_t kDefaultPerPage = 20;
inline constexpr int64_t kMaxPerPage = 100;
// The most posts, topics, messages, pages or the highest post position a
// forum can have.
inline constexpr int64_t kMaxCount = 2147483647;

// `n` when it is from `lo` to `hi`, otherwise `fallback`.
constexpr int64_t inRange(int64_t n, int64_t lo, int64_t hi, int64_t fallback) {
    return n >= lo && n <= hi ? n : fallback;
}

// Items per page: 1..kMaxPerPage, else kDefaultPerPage.
inline int64_t perPage(int64_t n) { return inRange(n, 1, kMaxPerPage, kDefaultPerPage); }
inline int64_t perPage(const core::Value& v) { return v.integerInRange(1, kMaxPerPage, kDefaultPerPage); }
// The setting "newKLengthKey" of the shared settings store, read so.
int64_t perPageSetting();
int64_t perPageSetting(const core::Settings& settings);

// A count of posts, topics, messages or members: 0..kMaxCount, else `fallback`.
inline int64_t count(int64_t n, int64_t fallback) { return inRange(n, 0, kMaxCount, fallback); }
inline int64_t count(const core::Value& v, int64_t fallback) { return v.integerInRange(0, kMaxCount, fallback); }
// A page number or a post's 1-based position: 1..kMaxCount, else `fallback`.
inline int64_t place(int64_t n, int64_t fallback) { return inRange(n, 1, kMaxCount, fallback); }
inline int64_t place(const core::Value& v, int64_t fallback) { return v.integerInRange(1, kMaxCount, fallback); }

}  // namespace storednumbers
