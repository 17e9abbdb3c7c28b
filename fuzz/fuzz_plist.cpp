// Fuzzes the property-list reader that settings files and cache records go
// through: any input ends in a value or an error of its own domain; whatever
// reads back writes as XML that reads again and writes the same text, and as a
// binary list that reads again; the size measured for a value is never below
// what is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Plist.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace plist = core::plist;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = plist::parse(bytes, kMaxInput);
    if (!value.ok()) {
        check(value.error().domain == plist::kErrorDomain);
        check(value.error().code >= plist::kTooLarge && value.error().code <= plist::kNothing);
        return 0;
    }
    auto xml = plist::toXml(*value);
    if (!xml.ok()) {
        check(xml.error().domain == plist::kErrorDomain);
        return 0;
    }
    check(plist::measure(*value).xmlBytes >= xml->size());

    // What was written reads back, and writes the same text again.
    auto again = plist::parse(*xml, SIZE_MAX);
    check(again.ok());
    auto xml2 = plist::toXml(*again);
    check(xml2.ok() && *xml2 == *xml);

    // Binary lists hold strings as UTF-16 or ASCII: text that is not UTF-8 does
    // not survive them, so only the reading back is checked.
    auto binary = plist::toBinary(*value);
    if (binary.ok()) check(plist::parse(*binary, SIZE_MAX).ok());
    return 0;
}
