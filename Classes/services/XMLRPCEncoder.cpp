/*
 * Turns a stored method name and an optional parameter list into the XML text of one call.
 * Encoding appends to a single string from start to end: the envelope is written first, then each
 * parameter goes through a recursive writer that calls itself for array items and struct members.
 * The recursive writer and the date formatter are static and hold no state, so they also work
 * without an encoder object.
 */
#include "services/XMLRPCEncoder.h"

#include <charconv>
#include <cstdio>

#include "core/DateFormat.h"
#include "crypto/Crypto.h"
#include "services/NSStringZubrik.h"

namespace {

// <value><TYPE>TEXT</TYPE></value> for a text that needs no escaping.
void valueTag(std::string& out, std::string_view type, std::string_view text) {
    // Nothing is escaped here, so callers may pass only text free of markup, such as digits,
    // base64 or fixed words.
    out += "<value><";
    out += type;
    out += '>';
    out += text;
    out += "</";
    out += type;
    out += "></value>";
}

// Method and member names are plain identifiers, written as they are; a name
// with markup characters is escaped like a string so that it cannot break the
// document (identifiers come out byte for byte the same).
void appendEscaped(std::string& out, const std::string& name) {
    if (name.find_first_of("&<>\"'") == std::string::npos)
        out += name;
    else
        out += NSStringZubrik::encodeXMLCharactersIn(core::Value(name));
}

}  // namespace

XMLRPCEncoder::XMLRPCEncoder() = default;

void XMLRPCEncoder::setMethodWithObjects(std::string method, std::optional<std::vector<core::Value>> objects) {
    method_ = std::move(method);
    objects_ = std::move(objects);
}

std::string XMLRPCEncoder::encode() const {
    std::string out;
    out.reserve(128);
    out += "<?xml version=\"1.0\"?><methodCall><methodName>";
    appendEscaped(out, method_);
    out += "</methodName>";
    // An absent list and an empty one differ: the first puts </methodCall> right after the method
    // name, the second writes <params></params>.
    if (objects_) {
        out += "<params>";
        for (const core::Value& v : *objects_) {
            out += "<param>";
            encodeObject(out, v);
            out += "</param>";
        }
        out += "</params>";
    }
    out += "</methodCall>";
    return out;
}

const std::string& XMLRPCEncoder::source() {
    // Rebuilt on each call, so a changed method or list shows up at once. The returned reference
    // points to the member, so a later call replaces the text that earlier callers still refer to.
    source_ = encode();
    return source_;
}

std::string XMLRPCEncoder::dateText(double secondsSince1970) {
    const core::date::Components c = core::date::localComponents(secondsSince1970);
    char buf[64];
    // The year is not padded while the other fields take two digits: 5 March 2013, 9:04:07 gives
    // 20130305T09:04:07.
    std::snprintf(buf, sizeof buf, "%d%02d%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

void XMLRPCEncoder::encodeObject(std::string& out, const core::Value& value) {
    using T = core::Value::Type;
    switch (value.type()) {
        case T::Array:
            out += "<value><array><data>";
            for (const core::Value& item : value.items()) encodeObject(out, item);
            out += "</data></array></value>";
            return;
        case T::Dict:
            out += "<value><struct>";
            for (const auto& [name, member] : value.entries()) {
                out += "<member><name>";
                appendEscaped(out, name);
                out += "</name>";
                encodeObject(out, member);
                out += "</member>";
            }
            out += "</struct></value>";
            return;
        case T::Bool:
            valueTag(out, "boolean", value.boolValue() ? "true" : "false");
            return;
        case T::Int: {
            // The longest 64-bit number, -9223372036854775808, takes 20 characters, so the
            // conversion always fits. to_chars writes no terminating zero, hence the length taken
            // from r.ptr.
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, value.integerValue());
            valueTag(out, "i4", std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
            return;
        }
        case T::Double:
            valueTag(out, "i4", core::formatDouble(value.doubleValue()));
            return;
        case T::String:
            out += "<value><string>";
            out += NSStringZubrik::encodeXMLCharactersIn(value);
            out += "</string></value>";
            return;
        case T::Date:
            valueTag(out, "dateTime.iso8601", dateText(value.dateValue()));
            return;
        case T::Data:
            if (value.bytes().empty())
                out += "<value><base64></base64></value>";
            else
                valueTag(out, "base64", crypto::base64Encode(value.bytes()));
            return;
        case T::Null:
            // Leaves the switch for the empty string element below, so a null still fills its
            // place: an array of 1, null, 2 keeps three values.
            break;
    }
    valueTag(out, "string", "");
}
