// Reads an XML-RPC `methodResponse` in one streaming pass of the event-driven XML
// parser: no document tree is built. The top-level decoder watches for `fault` and
// for the answer's `value`; each `value` (and each struct `member`) is read by an
// XMLValueDecoder that takes the parser over with setHandler() when its element
// starts and hands it back to its parent when the element ends, reporting what it
// read. Containers hand the parser on to nested decoders the same way.
//
// How texts become values:
//   int, i4      the leading decimal integer, 64-bit (clamped, never wrapped); no text: 0
//   double       the leading floating value, double precision; no text: 0
//   boolean      true for "1" or "true" in any letter case, false otherwise
//   string       the text entity-decoded once more by
//                NSStringZubrik::decodeXMLCharactersIn (&amp; first, then &lt;
//                &gt; &quot; &apos;, and &nbsp; as a space): "&amp;lt;" in the
//                document reads as "<"; no text: nothing
//   dateTime.iso8601  shorter than 23 characters: the text as a String; otherwise a
//                Date in local time from the fields by position (year 0-3, month
//                4-5, day 6-7, hour 9-10, minute 12-13, second 15-16), the rest
//                (a zone) ignored; no text: nothing
//   base64       lenient base64 (bytes outside the alphabet skipped, the first '='
//                ends); no text: nothing
//   array/struct Array / Dict (a repeated member name keeps the last value)
//   unknown type elements (i8, nil, ...) read as text like string
//   a value with text but no element: that text, decoded like string
// A value that reads as nothing is never added to its container, so empty strings
// (and members or elements without a value) disappear. Of several top-level values
// the last one is the answer.
//
// Limits: documents above kMaxInputSize bytes and values nested more than
// kMaxValueDepth deep fail the parse (kTooLarge / kTooDeep in the xml domain); a
// document type declaration fails it too (the xml layer refuses DOCTYPE, so no
// entity is ever expanded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"
#include "xml/XmlParser.h"

class XMLValueDecoder;
class XMLRPCDecoder;

// Whatever a finished XMLValueDecoder reports to: the top-level decoder or the
// decoder of the enclosing value or member.
class XMLValueDecoderParent : public xml::Handler {
public:
    virtual void valueDecoderDecodedValue(XMLValueDecoder& child, core::Value value) = 0;
};

// Decodes one `value` element (or one struct `member`) and everything inside it.
class XMLValueDecoder final : public XMLValueDecoderParent {
public:
    // Value types, as read so far.
    enum ValueType : int {
        kText = 0,      // an unknown type element
        kInteger = 1,
        kDouble = 2,
        kString = 3,
        kDate = 4,
        kBoolean = 5,
        kArray = 6,
        kStruct = 7,
        kBase64 = 8,
        kMember = 9,    // a struct member whose name has been read
    };
    // What the decoder decodes.
    enum DecodingType : int { kValue = 0, kStructMember = 1 };

    // Takes the parser over: the following events come to this decoder. `depth` is
    // the number of `value` elements open, this one included (a member decoder has
    // its enclosing value's depth).
    XMLValueDecoder(xml::Parser& parser, XMLValueDecoderParent& parentDecoder, XMLRPCDecoder& root,
                    size_t depth, DecodingType decodingType);
    ~XMLValueDecoder() override;

    // The value read so far (complete once reported).
    const core::Value& value() const { return curVal_; }
    int valueType() const { return curValueType_; }
    DecodingType decodingType() const { return curDecodingType_; }
    // For a member decoder: the member's name, once read.
    const std::optional<std::string>& structKey() const { return curStructKey_; }

    void startElement(xml::Parser& parser, std::string_view name, const xml::Attributes& attributes) override;
    void endElement(xml::Parser& parser, std::string_view name) override;
    void characters(xml::Parser& parser, std::string_view text) override;
    void valueDecoderDecodedValue(XMLValueDecoder& child, core::Value value) override;

private:
    friend class XMLRPCDecoder;
    // Starts decoding anew (decoders are reused for the next value at the same level).
    void reset(XMLValueDecoderParent& parentDecoder, size_t depth, DecodingType decodingType);
    void startChild(xml::Parser& parser, size_t depth, DecodingType decodingType);
    core::Value scalarValue();
    void appendBase64(std::string_view text);

    xml::Parser* parentParser_;
    XMLValueDecoderParent* parentDecoder_;
    XMLRPCDecoder* root_;
    size_t depth_ = 1;
    core::Value curVal_;
    std::string text_;          // text of the open scalar type element
    core::Bytes bytes_;         // base64 decoded as its text arrives
    uint32_t base64Bits_ = 0;   // bits of a byte not yet complete, and their count
    int base64BitCount_ = 0;
    bool base64Ended_ = false;  // an '=' was met
    bool hasText_ = false;      // the open scalar type element holds text
    std::string untypedText_;   // text directly inside a value with no element
    int curValueType_ = kText;
    DecodingType curDecodingType_ = kValue;
    // An element started inside this value has not ended yet (it names the open
    // type element; the end of any element clears it).
    bool elementOpen_ = false;
    bool sawElement_ = false;   // an element started inside this value
    std::optional<std::string> curStructKey_;
    std::unique_ptr<XMLValueDecoder> child_;  // reused for each nested value or member
};

class XMLRPCDecoder final : public XMLValueDecoderParent {
public:
    // Values nested deeper than this fail the parse.
    static constexpr size_t kMaxValueDepth = 256;
    // Documents longer than this fail the parse.
    static constexpr size_t kMaxInputSize = 64u * 1024 * 1024;
    // The xml parser's settings: DOCTYPE refused, the input cap above, and an
    // element depth cap that lets kMaxValueDepth values nest (each takes three
    // elements: value, array or struct, data or member) in the usual framing, with
    // room inside the innermost one; the value count itself decides past that.
    static xml::Options parserOptions();

    // The decoder over the answer bytes; `data` must outlive decode().
    explicit XMLRPCDecoder(std::string_view data);
    ~XMLRPCDecoder() override;
    XMLRPCDecoder(const XMLRPCDecoder&) = delete;
    XMLRPCDecoder& operator=(const XMLRPCDecoder&) = delete;

    // Runs the parser over the whole document: the parser's error when it fails,
    // otherwise the decoded value (nothing when the document held no value).
    core::Result<core::Value> decode();
    // A `fault` element started outside any value.
    bool isFault() const { return isFault_; }
    const core::Value& decodedValue() const { return decodedValue_; }

    void startElement(xml::Parser& parser, std::string_view name, const xml::Attributes& attributes) override;
    void valueDecoderDecodedValue(XMLValueDecoder& child, core::Value value) override;

private:
    friend class XMLValueDecoder;
    // From a value decoder: values nest too deep; stops the parse.
    void failTooDeep(xml::Parser& parser);

    std::string_view data_;
    xml::Parser parser_;
    bool isFault_ = false;
    core::Value decodedValue_;
    std::optional<core::Error> tooDeep_;
    std::unique_ptr<XMLValueDecoder> child_;
};
