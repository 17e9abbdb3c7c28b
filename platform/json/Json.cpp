/*
 * Turns JSON text into a core::Value tree and such trees back into text, and formats dates as UTC
 * strings. To read, parse() checks the length, then lets nlohmann's SAX parser drive a
 * ValueBuilder, whose callbacks fill, open or close the innermost container. A callback that
 * returns false stops the parser, and parse() then reads the builder's state to choose the error.
 * Writing is left to Writer, which calls back into isoDate() for date values.
 */
#include "json/Json.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "json/JsonWriter.h"

namespace json {
namespace {

using Nj = nlohmann::json;

core::Error error(int64_t code, std::string message, core::Value info = {}) {
    return core::Error(kErrorDomain, code, std::move(message), std::move(info));
}

// Builds the Value straight from the parser's events, with an explicit stack, so
// nesting costs no recursion and the depth limit is checked as containers open.
class ValueBuilder final : public nlohmann::json_sax<Nj> {
public:
    explicit ValueBuilder(size_t maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return add(core::Value()); }
    bool boolean(bool v) override { return add(core::Value(v)); }
    bool number_integer(number_integer_t v) override { return add(core::Value(static_cast<int64_t>(v))); }
    // The parser reports integers without a minus sign here, so a plain 5 takes this path too and
    // becomes an Int. 9223372036854775808, one above the limit, becomes a Double and may lose low
    // digits.
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max()))
            return add(core::Value(static_cast<int64_t>(v)));
        return add(core::Value(static_cast<double>(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return add(core::Value(static_cast<double>(v))); }
    bool string(string_t& v) override { return add(core::Value(std::move(v))); }
    bool binary(binary_t& v) override {
        return add(core::Value::data(core::Bytes(v.begin(), v.end())));  // not produced by JSON text
    }
    bool start_object(std::size_t) override { return open(core::Value::dict()); }
    // The key waits in the object's own frame until its value is complete. If that value is a
    // container, frames pile up above this one and the key is still here when they are gone.
    bool key(string_t& k) override {
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(core::Value::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        syntaxOffset_ = position;
        syntaxMessage_ = ex.what();
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    size_t syntaxOffset() const { return syntaxOffset_; }
    const std::string& syntaxMessage() const { return syntaxMessage_; }
    core::Value take() { return std::move(root_); }

private:
    struct Frame {
        core::Value container;
        std::string key;
    };

    bool add(core::Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
        } else {
            Frame& f = stack_.back();
            if (f.container.isArray())
                f.container.push(std::move(v));
            else
                f.container.set(std::move(f.key), std::move(v));
        }
        return true;
    }
    // The test comes before the push, so exactly maxDepth containers may be open: with a limit of
    // 2, "[[1]]" passes and the third bracket of "[[[" fails.
    bool open(core::Value container) {
        if (stack_.size() >= maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        stack_.push_back(Frame{std::move(container), {}});
        return true;
    }
    // The frame must be popped before add() runs, so that the finished container lands in its
    // parent, or becomes the root when no frame is left.
    bool close() {
        core::Value done = std::move(stack_.back().container);
        stack_.pop_back();
        return add(std::move(done));
    }

    size_t maxDepth_;
    std::vector<Frame> stack_;
    core::Value root_;
    bool tooDeep_ = false;
    size_t syntaxOffset_ = 0;
    std::string syntaxMessage_;
};

}  // namespace

core::Result<core::Value> parse(std::string_view text, const ParseOptions& options) {
    if (text.size() > options.maxSize)
        return error(kTooLarge, "JSON text of " + std::to_string(text.size()) + " bytes is larger than the limit of " +
                                    std::to_string(options.maxSize));
    ValueBuilder builder(options.maxDepth);
    bool ok = false;
    try {
        // Strict mode makes anything but whitespace after the first value an error, as in "{} x".
        ok = Nj::sax_parse(text.begin(), text.end(), &builder, Nj::input_format_t::json, /*strict=*/true,
                           /*ignore_comments=*/false);
    } catch (const std::exception& e) {
        return error(kSyntax, std::string("invalid JSON: ") + e.what());
    }
    // Tested before `ok`, which is false here as well: a stop for depth never reaches
    // parse_error(), so there would be no message or offset to report.
    if (builder.tooDeep())
        return error(kTooDeep, "JSON nested more than " + std::to_string(options.maxDepth) + " deep");
    if (!ok) {
        core::Value info = core::Value::dict();
        info.set("offset", static_cast<int64_t>(builder.syntaxOffset()));
        return error(kSyntax, builder.syntaxMessage().empty() ? "invalid JSON" : builder.syntaxMessage(),
                     std::move(info));
    }
    return builder.take();
}

std::string toJson(const core::Value& value, bool pretty) {
    Writer w(pretty);
    w.value(value);
    return w.take();
}

// Returns an empty string for a date it cannot express, which Writer::value() writes as null.
std::string isoDate(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return {};
    // Rounding down, not toward zero, keeps the milliseconds non-negative before 1970: -0.25 gives
    // -1 and 750 ms, hence 1969-12-31T23:59:59.750Z.
    double whole = std::floor(secondsSince1970);
    long ms = std::lround((secondsSince1970 - whole) * 1000.0);
    // Rounding can reach a full second: 1.9996 gives 1 and 1000 ms, carried over to 2 and 0 ms.
    if (ms >= 1000) {
        whole += 1;
        ms -= 1000;
    }
    if (whole < static_cast<double>(std::numeric_limits<time_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<time_t>::max()))
        return {};
    const time_t t = static_cast<time_t>(whole);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    char buf[64];
    if (ms)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace json
