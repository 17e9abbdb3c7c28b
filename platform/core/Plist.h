// Property lists: core::Value to and from XML (and binary) property list bytes.
//
// Every kind of Value has a form except nothing: inside an array or a
// dictionary a nothing is left out, and a nothing at the top cannot be written.
// Integers are 64-bit; dates become property-list dates (seconds since
// 2001-01-01 on disk, since 1970 in a Value) and keep whole seconds between
// 1933 and 2069 (later or earlier dates are clamped). A string is cut at its
// first NUL byte, which a property list cannot hold. Dictionaries keep their
// order.
//
// Damaged, oversized or too deeply nested input is an error value (domain
// "core.plist"), never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"

namespace core::plist {

inline constexpr const char* kErrorDomain = "core.plist";
enum ErrorCode : int64_t {
    kTooLarge = 1,    // input over its byte cap, or too many elements
    kDamaged = 2,     // not a property list
    kTooDeep = 3,     // containers nested deeper than kMaxDepth
    kNothing = 4,     // a nothing at the top has no property-list form
};

inline constexpr size_t kDefaultMaxBytes = 64u << 20;
inline constexpr int kMaxDepth = 512;
inline constexpr size_t kMaxElements = 2000000;

// What writing a value as an XML property list costs, found without writing it.
struct Extent {
    // At least the bytes toXml writes for the value (document header and
    // indentation included; never less, at most a little more).
    size_t xmlBytes = 0;
    // Containers nested in one another: 0 for a scalar, 1 for a flat array.
    size_t depth = 0;
    // Values in the whole tree, containers included (nothing is not counted).
    size_t elements = 0;
    // True when measuring stopped at a limit; the figures are then only
    // known to be above it.
    bool stopped = false;
};

// Limits for measure(): it stops as soon as one is passed.
struct ExtentLimits {
    size_t maxXmlBytes = SIZE_MAX;
    size_t maxDepth = SIZE_MAX;
    size_t maxElements = SIZE_MAX;
};

// Measures `value` as the top of an XML property list, or (with `level` > 0) as
// an element nested `level` containers deep in one, without its document
// header. Walks the tree without recursion, stopping at the first limit passed.
Extent measure(const Value& value, const ExtentLimits& limits = {}, size_t level = 0);

// Bytes of the XML document around the top element (header and doctype).
inline constexpr size_t kXmlDocumentBytes = 200;

// Reads an XML or binary property list of at most `maxBytes` bytes.
Result<Value> parse(std::string_view bytes, size_t maxBytes = kDefaultMaxBytes);
// Writes an XML property list (UTF-8, with the usual header). The document is
// always well-formed: in strings and keys, bytes that are not UTF-8 and
// characters an XML document cannot hold (control characters other than tab
// and line breaks, U+FFFE, U+FFFF) are written as U+FFFD.
Result<Bytes> toXml(const Value& value);
// Bytes a string or key takes inside an element of toXml's document (escapes
// and repairs included).
size_t xmlTextBytes(std::string_view text);
// Writes a binary property list ("bplist00"). Text that is not UTF-8 (strings
// and keys) is written with U+FFFD for its broken bytes: a binary list cannot
// hold it.
Result<Bytes> toBinary(const Value& value);

}  // namespace core::plist
