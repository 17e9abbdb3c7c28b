/*
 * Turns a printf-style format and a list of Values into text. formatArgs walks the format from
 * left to right: it copies literal runs, parses each conversion into a Spec and hands it with its
 * argument to a helper. Numbers reach snprintf through cspec and cformat, while text and
 * characters are padded here, since snprintf would count bytes. The next sequential argument
 * carries over between conversions, so '*' values come before the value they shape.
 */
#include "core/Format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/Text.h"

namespace core {

namespace {

constexpr int kMaxWidth = 4096;  // widths and precisions beyond this are clamped

// One parsed conversion. A width or precision of -1 means none was given, which differs from 0:
// "%.0f" prints no decimals, "%f" prints six.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;
    char conv = 0;
};

// snprintf into a std::string.
template <class T>
std::string cformat(const std::string& f, T value) {
    // snprintf returns the full length even when it truncates, so up to 127 characters take one
    // call and longer results a second with an exact buffer; the extra byte holds the closing NUL
    // and is cut off again.
    char small[128];
    const int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), f.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Rebuilds the C conversion with `length` in place of the one parsed, as it must agree with the
// type given to cformat: "%02.2hhX" becomes "%02.2llX".
std::string cspec(const Spec& s, const char* length) {
    std::string f = "%" + s.flags;
    if (s.width >= 0) f += std::to_string(s.width);
    if (s.precision >= 0) f += "." + std::to_string(s.precision);
    f += length;
    f += s.conv;
    return f;
}

int64_t toInteger(const Value& v) {
    if (v.isDouble()) {
        const double d = v.doubleValue();
        if (std::isnan(d)) return 0;
        // Casting a double outside the int64_t range is undefined, so values from 2^63 up and from
        // -2^63 down, infinities included, become the limits.
        if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    return v.integerValue();
}

std::string formatSigned(const Spec& s, int64_t v) {
    // Narrowing keeps the low bits: with hh, 300 prints as 44 and 200 as -56.
    if (s.length == "hh") v = static_cast<signed char>(v);
    else if (s.length == "h") v = static_cast<short>(v);
    return cformat(cspec(s, "ll"), static_cast<long long>(v));
}

// -1 prints as ffffffff under %x but as sixteen f's under %lx; a negative below the 32-bit range
// keeps all 64 bits even without a modifier.
std::string formatUnsigned(const Spec& s, int64_t v) {
    uint64_t u;
    if (s.length == "hh") u = static_cast<unsigned char>(v);
    else if (s.length == "h") u = static_cast<unsigned short>(v);
    else if (s.length.empty() && v < 0 && v >= std::numeric_limits<int32_t>::min()) u = static_cast<uint32_t>(v);
    else u = static_cast<uint64_t>(v);
    return cformat(cspec(s, "ll"), static_cast<unsigned long long>(u));
}

// Pads a text to a width in characters.
std::string pad(std::string text, const Spec& s) {
    const size_t len = text::length(text);
    if (s.width < 0 || len >= static_cast<size_t>(s.width)) return text;
    const std::string fill(static_cast<size_t>(s.width) - len, ' ');
    return s.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

std::string formatText(const Spec& s, const Value& v) {
    std::string t = (v.isString() || s.conv == '@') ? v.description() : v.stringValue();
    // Cut first, pad after: "%5.2s" of "abc" gives three spaces and "ab".
    if (s.precision >= 0) t = text::cut(t, static_cast<size_t>(s.precision));
    return pad(std::move(t), s);
}

std::string formatChar(const Spec& s, const Value& v) {
    std::string t;
    if (v.isString()) {
        t = text::cut(v.str(), 1);
    } else {
        const int64_t c = toInteger(v);
        // Zero and numbers past the last Unicode code point add no character, yet the width is
        // still filled.
        if (c > 0 && c <= 0x10FFFF) text::appendUtf8(t, static_cast<char32_t>(c));
    }
    return pad(std::move(t), s);
}

// Reads digits at `i`; -1 when there are none.
int readNumber(std::string_view f, size_t& i) {
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return -1;
    long n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        // Stops growing at seven digits so that a long run cannot overflow, while the loop still
        // consumes the rest.
        if (n < 1'000'000) n = n * 10 + (f[i] - '0');
        ++i;
    }
    return static_cast<int>(n);
}

}  // namespace

std::string formatArgs(std::string_view f, const std::vector<Value>& args) {
    std::string out;
    out.reserve(f.size() + 16 * args.size());
    size_t next = 0;  // next sequential argument
    auto fetch = [&](int position) -> const Value* {
        // Positions count from 1, and 0 asks for the next argument in sequence; a positional fetch
        // leaves the sequence where it was.
        const size_t index = position > 0 ? static_cast<size_t>(position - 1) : next++;
        return index < args.size() ? &args[index] : nullptr;
    };

    size_t i = 0;
    while (i < f.size()) {
        const size_t pct = f.find('%', i);
        if (pct == std::string_view::npos) break;
        out.append(f.substr(i, pct - i));
        i = pct + 1;
        if (i >= f.size()) {
            out += '%';
            break;
        }
        if (f[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        Spec s;
        // Optional "n$" position.
        int position = 0;
        {
            // Looks ahead with j, because the digits may be a width instead: "2$" moves i, while
            // the 20 of "20d" is read again below.
            size_t j = i;
            const int n = readNumber(f, j);
            if (n > 0 && j < f.size() && f[j] == '$') {
                position = n;
                i = j + 1;
            }
        }
        while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '0' || f[i] == '#' || f[i] == '\'')) {
            if (f[i] != '\'' && s.flags.find(f[i]) == std::string::npos) s.flags += f[i];
            ++i;
        }
        // '*' takes the width (and below, the precision) from the arguments.
        auto starValue = [&]() -> int {
            ++i;
            int pos = 0;
            size_t j = i;
            const int n = readNumber(f, j);
            if (n > 0 && j < f.size() && f[j] == '$') {
                pos = n;
                i = j + 1;
            }
            const Value* v = fetch(pos);
            // Clamped while still 64 bits wide, so neither the cast to int nor the later abs can
            // overflow; a missing argument counts as 0.
            return v ? static_cast<int>(std::max<int64_t>(-kMaxWidth, std::min<int64_t>(kMaxWidth, toInteger(*v)))) : 0;
        };
        if (i < f.size() && f[i] == '*') {
            const int w = starValue();
            // As in printf, a negative '*' width aligns left: -6 becomes the '-' flag and width 6.
            if (w < 0 && s.flags.find('-') == std::string::npos) s.flags += '-';
            s.width = std::abs(w);
        } else {
            s.width = readNumber(f, i);
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                const int p = starValue();
                s.precision = p < 0 ? -1 : p;
            } else {
                // A lone '.' means precision 0, as readNumber answers -1 there.
                s.precision = std::max(0, readNumber(f, i));
            }
        }
        s.width = std::min(s.width, kMaxWidth);
        s.precision = std::min(s.precision, kMaxWidth);
        while (i < f.size() && std::string_view("hlqjztL").find(f[i]) != std::string_view::npos) s.length += f[i++];
        // The format ended inside a conversion, so it is copied as text from its '%'.
        if (i >= f.size()) {
            out.append(f.substr(pct));
            break;
        }
        s.conv = f[i++];

        std::string piece;
        switch (s.conv) {
            case 'd': case 'i': case 'D':
                if (const Value* v = fetch(position)) {
                    s.conv = 'd';
                    piece = formatSigned(s, toInteger(*v));
                }
                break;
            case 'u': case 'U': case 'x': case 'X': case 'o': case 'O':
                if (const Value* v = fetch(position)) {
                    if (s.conv == 'U') s.conv = 'u';
                    if (s.conv == 'O') s.conv = 'o';
                    piece = formatUnsigned(s, toInteger(*v));
                }
                break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                if (const Value* v = fetch(position)) piece = cformat(cspec(s, ""), v->doubleValue());
                break;
            case '@': case 's': case 'S':
                if (const Value* v = fetch(position)) piece = formatText(s, *v);
                break;
            case 'c': case 'C':
                if (const Value* v = fetch(position)) piece = formatChar(s, *v);
                break;
            default:
                piece.assign(f.substr(pct, i - pct));
                break;
        }
        out += piece;
    }
    // The text after the last conversion; after an early end above, i is already at the end and
    // nothing is added twice.
    if (i < f.size()) out.append(f.substr(i));
    return out;
}

std::string format(std::string_view fmt, std::initializer_list<Value> args) {
    return formatArgs(fmt, std::vector<Value>(args));
}

}  // namespace core
