#include "json/JsonWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "crypto/Crypto.h"
#include "json/Json.h"

namespace json {
namespace {

// What a byte inside a string asks for: kPlain bytes are copied as they are.
enum ByteClass : uint8_t { kPlain, kEscape, kMultiByte };

struct ByteClasses {
    uint8_t c[256];
    constexpr explicit ByteClasses(bool terminal) : c{} {
        for (int i = 0; i < 256; ++i)
            c[i] = i < 0x20 || i == '"' || i == '\\' || (terminal && i == 0x7f) ? kEscape
                   : i >= 0x80                                              ? kMultiByte
                                                                            : kPlain;
    }
};
constexpr ByteClasses kClasses(false);
// For a terminal: DEL too.
constexpr ByteClasses kTerminalClasses(true);

// The length of the well-formed UTF-8 sequence at p (n bytes, p[0] >= 0x80), or 0
// with `skip` set to the bytes that make one invalid piece: a byte that cannot
// start a sequence, the start of a sequence up to the byte that breaks it (that
// byte is read again on its own), or a sequence cut short by the end.
size_t utf8Sequence(const unsigned char* p, size_t n, size_t& skip) {
    const unsigned char b = p[0];
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;       // no overlong forms
        else if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;       // no overlong forms
        else if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        skip = 1;
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (k >= n) {
            skip = n;
            return 0;
        }
        if (p[k] < lo || p[k] > hi) {
            skip = k;
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void escape(std::string& out, unsigned char c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(u, sizeof u);
    }
    }
}

}  // namespace

Writer::Writer(std::FILE* out, bool pretty) : file_(out), pretty_(pretty) { out_.reserve(2 * kChunk); }

Writer::~Writer() {
    if (file_) flush();
}

void Writer::null() {
    beforeValue();
    out_ += "null";
    maybeFlush();
}

void Writer::boolean(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
    maybeFlush();
}

void Writer::integer(int64_t i) {
    beforeValue();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_.append(buf, r.ptr);
    maybeFlush();
}

void Writer::number(double d) {
    if (!std::isfinite(d)) return null();
    beforeValue();
    // nlohmann's shortest round-trip digits, always with a fraction or an exponent,
    // so that what reads the text back gets a double again.
    std::array<char, 64> buf;
    char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), d);
    out_.append(buf.data(), end);
    maybeFlush();
}

void Writer::string(std::string_view text) {
    beforeValue();
    quoted(text);
    maybeFlush();
}

void Writer::base64(std::string_view bytes) {
    beforeValue();
    out_ += '"';
    crypto::base64EncodeAppend(out_, bytes);
    out_ += '"';
    maybeFlush();
}

void Writer::key(std::string_view name) {
    if (!counts_.empty() && counts_.back()++) out_ += ',';
    if (pretty_) newline(counts_.size());
    quoted(name);
    out_ += pretty_ ? ": " : ":";
    afterKey_ = true;
}

void Writer::value(const core::Value& v) {
    using T = core::Value::Type;
    switch (v.type()) {
    case T::Null: return null();
    case T::Bool: return boolean(v.boolValue());
    case T::Int: return integer(v.integerValue());
    case T::Double: return number(v.doubleValue());
    case T::String: return string(v.str());
    case T::Date: {
        const std::string text = isoDate(v.dateValue());
        return text.empty() ? null() : string(text);
    }
    case T::Data: return base64(v.bytes());
    case T::Array:
        beginArray();
        for (const core::Value& item : v.items()) value(item);
        return endArray();
    case T::Dict:
        beginObject();
        for (const auto& [k, item] : v.entries()) {
            key(k);
            value(item);
        }
        return endObject();
    }
    null();
}

void Writer::raw(std::string_view text) {
    out_.append(text);
    maybeFlush();
}

std::string Writer::take() {
    std::string text = std::move(out_);
    out_.clear();
    return text;
}

void Writer::writeOut() {
    if (ok_ && !out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) ok_ = false;
    out_.clear();
}

bool Writer::flush() {
    if (!file_) return ok_;
    writeOut();
    if (std::fflush(file_) != 0) ok_ = false;
    return ok_;
}

void Writer::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (counts_.empty()) return;
    if (counts_.back()++) out_ += ',';
    if (pretty_) newline(counts_.size());
}

void Writer::open(char bracket) {
    beforeValue();
    out_ += bracket;
    counts_.push_back(0);
}

void Writer::close(char bracket) {
    size_t count = 0;
    if (!counts_.empty()) {
        count = counts_.back();
        counts_.pop_back();
    }
    if (pretty_ && count) newline(counts_.size());
    out_ += bracket;
    maybeFlush();
}

void Writer::newline(size_t depth) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

void Writer::quoted(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const ByteClasses& classes = terminal_ ? kTerminalClasses : kClasses;
    out_.reserve(out_.size() + n + 2);
    out_ += '"';
    size_t i = 0;
    while (i < n) {
        const size_t start = i;
        while (i < n && classes.c[p[i]] == kPlain) ++i;
        out_.append(text.data() + start, i - start);
        if (i == n) break;
        if (classes.c[p[i]] == kEscape) {
            escape(out_, p[i]);
            ++i;
            continue;
        }
        size_t skip = 0;
        if (const size_t len = utf8Sequence(p + i, n - i, skip)) {
            if (terminal_ && len == 2 && p[i] == 0xC2 && p[i + 1] <= 0x9F) {
                escape(out_, p[i + 1]);  // a C1 control, U+0080 to U+009F
            } else {
                out_.append(text.data() + i, len);
            }
            i += len;
        } else {
            out_ += kReplacement;
            i += skip;
        }
    }
    out_ += '"';
}

}  // namespace json
