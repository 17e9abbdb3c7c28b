// JSON text <-> core::Value (nlohmann-json reads; json::Writer in JsonWriter.h writes).
//
// Reading (parse):
// - The text is UTF-8 (a leading byte-order mark is skipped). Any JSON value may stand
//   at the top, so the caller checks the kind it expects (`isDict()`, `isArray()`).
// - null -> nothing; true/false -> Bool; integers that fit in 64 bits -> Int;
//   unsigned integers above INT64_MAX and every number with a fraction or exponent ->
//   Double. A number beyond a double's range (1e400) fails as kSyntax.
// - Strings -> String ("\u0000" is kept as a NUL byte); objects -> Dict in document
//   order, a repeated key keeping the last value in the place of the first; arrays ->
//   Array. Nulls inside containers stay as nothing values.
// - Failures are values in the domain kErrorDomain: kSyntax (userInfo {"offset": byte}),
//   kTooDeep, kTooLarge.
//
// Writing (toJson):
// - nothing -> null; Bool -> true/false; Int -> integer; Double -> the shortest text that
//   reads back the same (always with a fraction or exponent, so it stays a Double; NaN
//   and infinities, which JSON cannot hold, -> null); String -> string (invalid UTF-8
//   replaced by U+FFFD); Date -> string "YYYY-MM-DDTHH:MM:SSZ" in UTC, with ".mmm"
//   milliseconds when the date has them; Data -> string of standard base64 ('='
//   padded, no line breaks); Array -> array; Dict -> object in the dictionary's order.
// - Non-ASCII characters are written as UTF-8, not as \u escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"

namespace json {

inline constexpr const char* kErrorDomain = "json";

enum ErrorCode : int64_t {
    kSyntax = 1,    // not JSON text (also an HTML page, an empty answer)
    kTooDeep = 2,   // arrays/objects nested more than maxDepth
    kTooLarge = 3,  // text longer than maxSize
};

struct ParseOptions {
    size_t maxDepth = 128;
    size_t maxSize = 64u * 1024 * 1024;
};

core::Result<core::Value> parse(std::string_view text, const ParseOptions& options = {});

// JSON text of a value: compact, or indented by two spaces with pretty = true.
std::string toJson(const core::Value& value, bool pretty = false);

// The date text toJson writes for seconds since 1970.
std::string isoDate(double secondsSince1970);

}  // namespace json
