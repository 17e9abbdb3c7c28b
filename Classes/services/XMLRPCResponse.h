// One decoded connector answer (a `methodResponse` document).
//
//   XMLRPCResponse r(std::move(bytes));
//   if (r.isParseError()) ... r.parseError() ...
//   else if (r.isFault()) ... r.code(), r.fault() ...
//   else use r.object()
//
// The whole answer is decoded when the response is made (XMLRPCDecoder). A
// document that is not well formed gives the parser's error; a well-formed one
// with no value at all (an empty body, an HTML page that happens to be well
// formed, `params` without a value) gives the error kNoValue in the domain
// kParseErrorDomain, "Parse Error. Please check input values.".
// Absent answer bytes give no response at all (initWithData of nothing).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"

class XMLRPCResponse {
public:
    static constexpr const char* kParseErrorDomain = "XMLRPCParseError";
    static constexpr int64_t kNoValue = -1;
    static constexpr const char* kNoValueMessage = "Parse Error. Please check input values.";

    // Keeps the bytes and decodes them.
    explicit XMLRPCResponse(core::Bytes data);
    // No response for absent bytes.
    static std::shared_ptr<XMLRPCResponse> initWithData(std::optional<core::Bytes> data);

    // The answer is a fault (a `fault` element outside any value).
    bool isFault() const { return isFault_; }
    // The fault's `faultCode` / `faultString` when the answer is a fault whose value
    // is a Struct; nothing otherwise.
    const core::Value& code() const;
    const core::Value& fault() const;
    // The answer could not be decoded: parseError() tells why and object() is nothing.
    bool isParseError() const { return isParseError_; }
    const core::Error& parseError() const { return error_; }
    // The decoded value (nothing after a parse error).
    const core::Value& object() const { return object_; }
    // The answer bytes as text, absent when they are not UTF-8 (checked at each call).
    std::optional<std::string_view> source() const;
    // The answer bytes as received, and their count.
    const core::Bytes& data() const { return data_; }
    size_t length() const { return data_.size(); }

private:
    core::Bytes data_;
    core::Value object_;
    core::Error error_;
    bool isFault_ = false;
    bool isParseError_ = false;
};

// What sending one call gave: an answer (never null; decoded, a fault or a
// parse error), or an error: a transport failure, a lost login, or no answer
// at all.
using XMLRPCOutcome = core::Result<std::shared_ptr<XMLRPCResponse>>;
