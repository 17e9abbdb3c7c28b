// XML-RPC values as JSON, for developer tools and checks from outside.
//
// The mapping: nothing <-> null, Bool <-> true/false, Int <-> integer, Double <->
// number with a fraction, String <-> string, Array <-> array, Dict <-> object, and
//   Date <-> {"$date": "YYYY-MM-DDTHH:MM:SS"}   (local time)
//   Data <-> {"$base64": "..."}                 (standard base64)
// An object is read as a Date or Data only when "$date" / "$base64" is its one key.
#pragma once

#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"

namespace json {
class Writer;
}

namespace XMLRPCJson {

inline constexpr const char* kErrorDomain = "XMLRPCJson";
enum ErrorCode : int64_t {
    kBadDate = 1,    // a "$date" text that is no date
    kBadBase64 = 2,  // a "$base64" text that is no base64
};

// The value with dates and data replaced by their marker objects.
core::Value toJsonValue(const core::Value& value);
// Compact JSON text of the value in the mapping above.
std::string toJson(const core::Value& value);
// Writes the value in the mapping above: the text json::toJson gives for
// toJsonValue(value), without building that value.
void write(json::Writer& out, const core::Value& value);

// A value read from JSON with the marker objects turned into dates and data. A
// "$date" text is ISO 8601 ("2013-03-05T09:04:07" or "20130305T09:04:07"), local
// time unless it names a zone.
core::Result<core::Value> fromJsonValue(const core::Value& value);
// JSON text to a value (json::parse, then fromJsonValue).
core::Result<core::Value> parse(std::string_view text);

// The local "YYYY-MM-DDTHH:MM:SS" text of a date.
std::string localDateText(double secondsSince1970);

}  // namespace XMLRPCJson
