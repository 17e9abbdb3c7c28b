// Helpers shared by the XML-RPC tests.
#pragma once

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/DateFormat.h"
#include "core/Value.h"
#include "json/Json.h"

namespace xmlrpctest {

// How every encoded call document begins.
inline const std::string kCallHead = "<?xml version=\"1.0\"?><methodCall><methodName>";

// Seconds since 1970 of a moment in the local time zone.
inline double localMoment(int y, int mo, int d, int h, int mi, int s) {
    core::date::Components c;
    c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
    return core::date::fromLocalComponents(c);
}

// Sets TZ for the life of the object (POSIX zone texts need no zone database).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// Compares kinds as well as contents (core::Value's == takes true for 1 and 1 for
// 1.0), dictionaries in order. Empty when equal, else where they differ.
inline std::string difference(const core::Value& a, const core::Value& b, const std::string& path = "$") {
    if (a.type() != b.type())
        return path + ": " + a.typeName() + " " + a.dump() + " vs " + b.typeName() + " " + b.dump();
    if (a.isArray()) {
        if (a.size() != b.size()) return path + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " elements";
        for (size_t i = 0; i < a.size(); ++i) {
            std::string d = difference(a[i], b[i], path + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return {};
    }
    if (a.isDict()) {
        if (a.keys() != b.keys()) return path + ": keys " + a.dump() + " vs " + b.dump();
        for (const auto& [k, v] : a.entries()) {
            std::string d = difference(v, b[k], path + "." + k);
            if (!d.empty()) return d;
        }
        return {};
    }
    if (a.isDouble()) {
        // Bit-exact, so that a single-precision reading shows.
        if (a.doubleValue() == b.doubleValue() && std::signbit(a.doubleValue()) == std::signbit(b.doubleValue())) return {};
        return path + ": " + core::formatDouble(a.doubleValue()) + " vs " + core::formatDouble(b.doubleValue());
    }
    if (a != b) return path + ": " + a.dump() + " vs " + b.dump();
    return {};
}

}  // namespace xmlrpctest
