/*
 * Converts values to JSON and back, with dates and binary data carried as one-key marker objects.
 * Going out there are two routes, one building a converted value and one streaming straight into a
 * writer; coming in, parsed JSON is walked recursively and the markers are turned back. The two
 * outgoing routes and the reader must agree on the marker keys and the date text, so a change to
 * one needs the same change in the others.
 */
#include "services/XMLRPCJson.h"

#include <cstdio>

#include "core/DateFormat.h"
#include "crypto/Crypto.h"
#include "json/Json.h"
#include "json/JsonWriter.h"

namespace XMLRPCJson {

std::string localDateText(double t) {
    const core::date::Components c = core::date::localComponents(t);
    char buf[64];
    // Whole seconds only and no zone: a fraction of a second is lost on the way out, and the text
    // means the same moment only to a reader in the same time zone.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

core::Value toJsonValue(const core::Value& value) {
    using T = core::Value::Type;
    switch (value.type()) {
        case T::Date: return core::Value{{"$date", localDateText(value.dateValue())}};
        case T::Data: return core::Value{{"$base64", crypto::base64Encode(value.bytes())}};
        case T::Array: {
            std::vector<core::Value> items;
            items.reserve(value.size());
            // Converts item by item because a date or data value may sit at any depth; the order
            // is kept.
            for (const core::Value& v : value.items()) items.push_back(toJsonValue(v));
            return core::Value::array(std::move(items));
        }
        case T::Dict: {
            core::Value d = core::Value::dict();
            for (const auto& [k, v] : value.entries()) d.set(k, toJsonValue(v));
            return d;
        }
        // Null, booleans, numbers and strings have a direct JSON form and are passed on as they
        // are.
        default: return value;
    }
}

void write(json::Writer& out, const core::Value& value) {
    using T = core::Value::Type;
    // Mirrors the cases of toJsonValue, but nested values go straight to the writer, so no
    // converted copy of the tree is held in memory.
    switch (value.type()) {
    case T::Date:
        out.beginObject();
        out.key("$date");
        out.string(localDateText(value.dateValue()));
        return out.endObject();
    case T::Data:
        out.beginObject();
        out.key("$base64");
        // Takes the raw bytes, where toJsonValue first builds the encoded text as a string.
        out.base64(value.bytes());
        return out.endObject();
    case T::Array:
        out.beginArray();
        for (const core::Value& v : value.items()) write(out, v);
        return out.endArray();
    case T::Dict:
        out.beginObject();
        for (const auto& [k, v] : value.entries()) {
            out.key(k);
            write(out, v);
        }
        return out.endObject();
    default: return out.value(value);
    }
}

std::string toJson(const core::Value& value) {
    json::Writer out;
    write(out, value);
    return out.take();
}

core::Result<core::Value> fromJsonValue(const core::Value& value) {
    if (value.isArray()) {
        std::vector<core::Value> items;
        items.reserve(value.size());
        for (const core::Value& v : value.items()) {
            // A bad marker at any depth fails the whole read; no partly converted array is
            // returned.
            ZB_TRY(core::Value item, fromJsonValue(v));
            items.push_back(std::move(item));
        }
        return core::Value::array(std::move(items));
    }
    if (!value.isDict()) return value;
    // All three tests must hold, otherwise the object stays an ordinary dictionary: {"$date": 5}
    // and {"$date": "2013-03-05T09:04:07", "a": 1} both do. Once they hold, a text that cannot be
    // read is an error and does not fall back to a dictionary.
    if (value.size() == 1 && value.has("$date") && value["$date"].isString()) {
        const std::string& text = value["$date"].str();
        std::optional<double> t = core::date::parseIso8601(text, core::date::Zone::Honour);
        if (!t) return core::Error(kErrorDomain, kBadDate, "not a date: \"" + text + "\"");
        return core::Value::date(*t);
    }
    if (value.size() == 1 && value.has("$base64") && value["$base64"].isString()) {
        core::Result<core::Bytes> b = crypto::base64Decode(value["$base64"].str());
        if (!b.ok()) return core::Error(kErrorDomain, kBadBase64, "not base64: " + b.error().message);
        return core::Value::data(std::move(b).value());
    }
    core::Value d = core::Value::dict();
    // Keys are kept unchanged and only the members are converted, so a marker object inside a
    // larger object is still recognised.
    for (const auto& [k, v] : value.entries()) {
        ZB_TRY(core::Value item, fromJsonValue(v));
        d.set(k, std::move(item));
    }
    return d;
}

core::Result<core::Value> parse(std::string_view text) {
    ZB_TRY(const core::Value v, json::parse(text));
    return fromJsonValue(v);
}

}  // namespace XMLRPCJson
