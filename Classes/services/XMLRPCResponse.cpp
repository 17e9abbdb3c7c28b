/*
 * Decodes a connector's answer once, on construction, and keeps the result beside the raw bytes.
 * Each answer ends either with a value or with a parse error, and the accessors only read that
 * state. Blank input and a document that yields null share the same error.
 */
#include "services/XMLRPCResponse.h"

#include "core/Text.h"
#include "services/XMLRPCDecoder.h"

namespace {

// Only white space, byte-order marks and control characters: nothing to parse.
bool isBlankDocument(std::string_view d) {
    size_t i = 0;
    while (i < d.size()) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
        // would pass as blank.
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c <= 0x20) {
            ++i;
        } else if (d.substr(i, 3) == "\xEF\xBB\xBF") {
            // Near the end substr returns fewer than three bytes, which cannot match, so a cut-off
            // mark counts as content.
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

core::Error noValueError() {
    return core::Error(XMLRPCResponse::kParseErrorDomain, XMLRPCResponse::kNoValue, XMLRPCResponse::kNoValueMessage);
}

}  // namespace

XMLRPCResponse::XMLRPCResponse(core::Bytes data) : data_(std::move(data)) {
    if (isBlankDocument(data_)) {
        error_ = noValueError();
        isParseError_ = true;
        return;
    }
    XMLRPCDecoder decoder(data_);
    core::Result<core::Value> r = decoder.decode();
    // Taken even when decoding failed, so check isParseError() before isFault().
    isFault_ = decoder.isFault();
    if (!r.ok()) {
        error_ = r.error();
        isParseError_ = true;
    } else if (r->isNull()) {
        error_ = noValueError();
        isParseError_ = true;
    } else {
        object_ = std::move(r).value();
    }
}

std::shared_ptr<XMLRPCResponse> XMLRPCResponse::initWithData(std::optional<core::Bytes> data) {
    if (!data) return nullptr;
    return std::make_shared<XMLRPCResponse>(std::move(*data));
}

const core::Value& XMLRPCResponse::code() const {
    // Static because a reference is returned: it must outlive the call.
    static const core::Value kNothing;
    if (!isFault_ || !object_.isDict()) return kNothing;
    return object_["faultCode"];
}

const core::Value& XMLRPCResponse::fault() const {
    static const core::Value kNothing;
    if (!isFault_ || !object_.isDict()) return kNothing;
    return object_["faultString"];
}

std::optional<std::string_view> XMLRPCResponse::source() const {
    if (!core::text::isValidUtf8(data_)) return std::nullopt;
    // A view into the stored bytes, not a copy, so it must not outlive this response.
    return std::string_view(data_);
}
