// Fuzzes the JSON reader and writer: whatever parses must write back to text that
// parses to the same value, kinds included; and the input taken as one string (any
// bytes, invalid UTF-8 too) must be written as nlohmann-json writes it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool sameTree(const core::Value& a, const core::Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case core::Value::Type::Array:
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i])) return false;
        return true;
    case core::Value::Type::Dict:
        if (a.keys() != b.keys()) return false;
        for (const auto& [k, v] : a.entries())
            if (!sameTree(v, b[k])) return false;
        return true;
    case core::Value::Type::Double: {
        const double x = a.doubleValue(), y = b.doubleValue();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    default:
        return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(json::toJson(core::Value(std::string(text))) ==
          nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    json::ParseOptions options;
    options.maxDepth = 64;
    auto r = json::parse(text, options);
    if (!r.ok()) {
        check(r.error().domain == json::kErrorDomain);
        check(r.error().code >= json::kSyntax && r.error().code <= json::kTooLarge);
        return 0;
    }
    for (bool pretty : {false, true}) {
        const std::string out = json::toJson(*r, pretty);
        auto back = json::parse(out, options);
        check(back.ok());
        check(sameTree(*r, *back));
    }
    return 0;
}
