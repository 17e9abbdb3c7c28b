// Fuzzes the XML-RPC answer reader: the input is a methodResponse as a forum's
// connector would send it. Checks the response's own invariants, then writes the
// decoded value again with the call writer and reads that back, which must work.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/XMLRPCEncoder.h"
#include "services/XMLRPCJson.h"
#include "services/XMLRPCResponse.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XMLRPCResponse r(std::string(reinterpret_cast<const char*>(data), size));
    check(r.length() == size);
    if (r.isParseError()) {
        check(r.object().isNull());
        check(!r.parseError().domain.empty());
        check(r.parseError().code != 0);
        return 0;
    }
    check(!r.object().isNull());
    if (!r.isFault()) check(r.code().isNull() && r.fault().isNull());
    (void)XMLRPCJson::toJson(r.object());

    // The value written by the writer reads back (an empty Data alone is written as
    // an empty base64 element, which reads as nothing).
    if (r.object().isData() && r.object().bytes().empty()) return 0;
    std::string doc = "<?xml version=\"1.0\"?><methodResponse><params><param>";
    XMLRPCEncoder::encodeObject(doc, r.object());
    doc += "</param></params></methodResponse>";
    XMLRPCResponse again(std::move(doc));
    check(!again.isParseError());
    check(!again.isFault());
    return 0;
}
