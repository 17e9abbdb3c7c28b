#include "services/XMLRPCDecoder.h"

#include <ctime>

#include "core/DateFormat.h"
#include "core/Text.h"
#include "services/CompactDate.h"
#include "services/NSStringZubrik.h"

namespace {

bool isScalarType(int type) {
    return (type >= XMLValueDecoder::kText && type <= XMLValueDecoder::kBoolean) || type == XMLValueDecoder::kBase64;
}

// Moves a collected text or byte buffer out for a value. A buffer that grew in
// several pieces may hold much more room than it uses: the value gets a tight copy.
std::string takeBuffer(std::string& buffer) {
    std::string out = std::move(buffer);
    buffer.clear();
    if (out.capacity() > out.size() + out.size() / 4 + 32) out.shrink_to_fit();
    return out;
}

// A text read as `string`: entity-decoded once more (the parser has decoded it once).
// The text is taken.
core::Value decodedString(std::string& text) {
    if (text.empty()) return {};
    core::Value v(takeBuffer(text));
    if (v.str().find('&') == std::string::npos) return v;
    return core::Value(NSStringZubrik::decodeXMLCharactersIn(v));
}

// Base64 digits: 0-63, kSkip for characters outside the alphabet, kEnd for '='.
// shifted[k][c] is the digit placed for position k of a group of four (bits 18,
// 12, 6, 0), or kNotDigit for anything but a digit, so that four lookups ORed
// together give three bytes or show that the group needs the slow path.
constexpr int8_t kSkip = -1;
constexpr int8_t kEnd = -2;
constexpr uint32_t kNotDigit = 1u << 24;
struct Base64Table {
    int8_t v[256];
    uint32_t shifted[4][256];
    constexpr Base64Table() : v(), shifted() {
        for (int i = 0; i < 256; ++i) {
            v[i] = kSkip;
            for (int k = 0; k < 4; ++k) shifted[k][i] = kNotDigit;
        }
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (uint32_t i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(a[i]);
            v[c] = static_cast<int8_t>(i);
            for (int k = 0; k < 4; ++k) shifted[k][c] = i << (18 - 6 * k);
        }
        v[static_cast<unsigned char>('=')] = kEnd;
    }
};
constexpr Base64Table kBase64Digits;

bool isTrueText(std::string_view t) {
    if (t == "1") return true;
    if (t.size() != 4) return false;
    static constexpr char kTrue[] = "true";
    for (size_t i = 0; i < 4; ++i) {
        char c = t[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kTrue[i]) return false;
    }
    return true;
}

// The local zone's offset from UTC at a moment.
int64_t utcOffsetAt(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return 0;
    return tm.tm_gmtoff;
}

// The moment of local calendar components, fields out of range carrying over as
// mktime does. The same as core::date::fromLocalComponents, but without mktime,
// which re-reads the zone file's status on every call when TZ is unset (one
// system call per date of an answer); like the rest of the date code it follows
// TZ as of the last tzset(). Within the hour that a clock change skips or
// repeats, the earlier reading of the offset may be taken.
double localMoment(const core::date::Components& c) {
    int64_t month0 = static_cast<int64_t>(c.month) - 1;
    int64_t year = static_cast<int64_t>(c.year) + (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12);
    month0 -= (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12) * 12;
    const int64_t wall = (core::date::daysFromCivil(year, month0 + 1, 1) + c.day - 1) * 86400 +
                         int64_t{c.hour} * 3600 + int64_t{c.minute} * 60 + c.second;
    const int64_t guess = wall - utcOffsetAt(wall);
    return static_cast<double>(wall - utcOffsetAt(guess));
}

// A dateTime.iso8601 text: 23 characters or more give a local date from the
// fields at fixed positions; shorter texts stay texts.
core::Value dateFromText(const std::string& t) {
    if (core::text::length(t) < 23) return core::Value(t);
    auto field = [&](size_t start, size_t count) {
        const size_t b = core::text::byteOffset(t, start);
        const size_t e = core::text::byteOffset(t, start + count);
        return static_cast<int>(core::parseLeadingInteger(std::string_view(t).substr(b, e - b)));
    };
    return core::Value::date(localMoment(services::compactDateComponents(field)));
}

}  // namespace

// ---- XMLValueDecoder ------------------------------------------------------------

XMLValueDecoder::XMLValueDecoder(xml::Parser& parser, XMLValueDecoderParent& parentDecoder, XMLRPCDecoder& root,
                                 size_t depth, DecodingType decodingType)
    : parentParser_(&parser), parentDecoder_(&parentDecoder), root_(&root) {
    reset(parentDecoder, depth, decodingType);
}

XMLValueDecoder::~XMLValueDecoder() = default;

void XMLValueDecoder::reset(XMLValueDecoderParent& parentDecoder, size_t depth, DecodingType decodingType) {
    parentDecoder_ = &parentDecoder;
    depth_ = depth;
    curDecodingType_ = decodingType;
    curVal_ = core::Value();
    text_.clear();
    bytes_.clear();
    hasText_ = false;
    untypedText_.clear();
    curValueType_ = kText;
    elementOpen_ = false;
    sawElement_ = false;
    curStructKey_.reset();
    parentParser_->setHandler(this);
}

void XMLValueDecoder::startChild(xml::Parser& parser, size_t depth, DecodingType decodingType) {
    if (child_)
        child_->reset(*this, depth, decodingType);
    else
        child_ = std::make_unique<XMLValueDecoder>(parser, *this, *root_, depth, decodingType);
}

namespace {

// The type of a type element's name (kText for names that are no type), with the
// containers and the other names as negative codes.
constexpr int kValueElement = -1, kMemberElement = -2, kDataElement = -3;

int elementCode(std::string_view name) {
    switch (name.size()) {
        case 2: return name == "i4" ? XMLValueDecoder::kInteger : XMLValueDecoder::kText;
        case 3: return name == "int" ? XMLValueDecoder::kInteger : XMLValueDecoder::kText;
        case 4: return name == "data" ? kDataElement : XMLValueDecoder::kText;
        case 5:
            if (name == "value") return kValueElement;
            return name == "array" ? XMLValueDecoder::kArray : XMLValueDecoder::kText;
        case 6:
            if (name == "member") return kMemberElement;
            if (name == "struct") return XMLValueDecoder::kStruct;
            if (name == "string") return XMLValueDecoder::kString;
            if (name == "double") return XMLValueDecoder::kDouble;
            return name == "base64" ? XMLValueDecoder::kBase64 : XMLValueDecoder::kText;
        case 7: return name == "boolean" ? XMLValueDecoder::kBoolean : XMLValueDecoder::kText;
        case 16: return name == "dateTime.iso8601" ? XMLValueDecoder::kDate : XMLValueDecoder::kText;
        default: return XMLValueDecoder::kText;  // i8, nil, name and anything unknown
    }
}

}  // namespace

void XMLValueDecoder::startElement(xml::Parser& parser, std::string_view name, const xml::Attributes&) {
    sawElement_ = true;
    elementOpen_ = true;  // the element's name is now curElementName
    const int code = elementCode(name);
    switch (code) {
        case kValueElement:
            if (depth_ + 1 > XMLRPCDecoder::kMaxValueDepth) {
                root_->failTooDeep(parser);
                return;
            }
            startChild(parser, depth_ + 1, kValue);
            return;
        case kMemberElement: startChild(parser, depth_, kStructMember); return;
        case kDataElement: return;  // the container of array elements
        case kArray:
            curValueType_ = kArray;
            curVal_ = core::Value::array();
            return;
        case kStruct:
            curValueType_ = kStruct;
            curVal_ = core::Value::dict();
            return;
        default: break;
    }
    curValueType_ = code;  // a scalar type, or kText for an unknown element
    text_.clear();
    bytes_.clear();
    base64Bits_ = 0;
    base64BitCount_ = 0;
    base64Ended_ = false;
    hasText_ = false;
}

// Lenient base64 over the element's whole text, decoded piece by piece as the text
// arrives: characters outside the alphabet are skipped, the first '=' ends the
// data, bits that make no whole byte are dropped (as crypto::base64DecodeLenient).
void XMLValueDecoder::appendBase64(std::string_view text) {
    if (base64Ended_) return;
    const size_t old = bytes_.size();
    // Every 4 digits give 3 bytes; up to 18 bits may wait from the piece before.
    bytes_.resize(old + text.size() / 4 * 3 + 3);
    char* out = bytes_.data() + old;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    uint32_t acc = base64Bits_;
    int bits = base64BitCount_;
    size_t i = 0;
    while (i < n) {
        if (bits == 0) {
            // Whole groups of four digits: three bytes each.
            while (i + 4 <= n) {
                const uint32_t w = kBase64Digits.shifted[0][p[i]] | kBase64Digits.shifted[1][p[i + 1]] |
                                   kBase64Digits.shifted[2][p[i + 2]] | kBase64Digits.shifted[3][p[i + 3]];
                if (w & kNotDigit) break;
                out[0] = static_cast<char>(w >> 16);
                out[1] = static_cast<char>(w >> 8);
                out[2] = static_cast<char>(w);
                out += 3;
                i += 4;
            }
            if (i >= n) break;
        }
        const int v = kBase64Digits.v[p[i++]];
        if (v == kSkip) continue;
        if (v == kEnd) {
            base64Ended_ = true;
            break;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *out++ = static_cast<char>((acc >> bits) & 0xff);
        }
        acc &= (1u << bits) - 1;
    }
    base64Bits_ = acc;
    base64BitCount_ = bits;
    bytes_.resize(static_cast<size_t>(out - bytes_.data()));
}

void XMLValueDecoder::characters(xml::Parser&, std::string_view text) {
    if (elementOpen_) {
        if (curValueType_ == kBase64) {
            hasText_ = true;
            appendBase64(text);
        } else if (isScalarType(curValueType_)) {
            text_.append(text);
        }
    } else if (!sawElement_ && curDecodingType_ == kValue) {
        untypedText_.append(text);
    }
}

core::Value XMLValueDecoder::scalarValue() {
    switch (curValueType_) {
        case kText:
        case kString: return decodedString(text_);
        case kInteger: return core::Value(core::parseLeadingInteger(text_));
        case kDouble: return core::Value(core::parseLeadingDouble(text_));
        case kBoolean: return core::Value(isTrueText(text_));
        case kDate: return text_.empty() ? core::Value() : dateFromText(text_);
        case kBase64: {
            if (!hasText_) return {};
            return core::Value::data(takeBuffer(bytes_));
        }
        default: return curVal_;
    }
}

void XMLValueDecoder::endElement(xml::Parser& parser, std::string_view name) {
    const bool ownEnd = curDecodingType_ == kValue ? name == "value" : name == "member";
    if (ownEnd) {
        core::Value result;
        if (curDecodingType_ == kValue && !sawElement_)
            result = decodedString(untypedText_);  // an untyped value is a string
        else
            result = std::move(curVal_);
        curVal_ = core::Value();
        parser.setHandler(parentDecoder_);
        // Nothing of this decoder is touched after the report: the parent may reuse it.
        parentDecoder_->valueDecoderDecodedValue(*this, std::move(result));
        return;
    }
    if (elementOpen_ && isScalarType(curValueType_)) {
        if (curDecodingType_ == kStructMember && name == "name" && !curStructKey_) {
            core::Value key = decodedString(text_);
            if (key.isString()) curStructKey_ = key.str();
            curVal_ = core::Value();
            curValueType_ = kMember;
        } else {
            curVal_ = scalarValue();
        }
    }
    elementOpen_ = false;  // curElementName cleared
}

void XMLValueDecoder::valueDecoderDecodedValue(XMLValueDecoder& child, core::Value value) {
    if (value.isNull()) return;  // nothing is never added
    if (curDecodingType_ == kStructMember) {
        curVal_ = std::move(value);
    } else if (curValueType_ == kArray) {
        if (!curVal_.isArray()) curVal_ = core::Value::array();
        curVal_.push(std::move(value));
    } else if (curValueType_ == kStruct) {
        if (child.curDecodingType_ != kStructMember || child.curValueType_ != kMember || !child.curStructKey_)
            return;  // a member without a name, or a bare value inside a struct
        if (!curVal_.isDict()) curVal_ = core::Value::dict();
        curVal_.set(*child.curStructKey_, std::move(value));
    }
}

// ---- XMLRPCDecoder ----------------------------------------------------------------

xml::Options XMLRPCDecoder::parserOptions() {
    xml::Options o;
    o.allowInternalSubset = false;
    o.maxInputSize = kMaxInputSize;
    // methodResponse, params, param, then three elements per value (value and
    // array/data or struct/member), and at most three more inside the innermost
    // value (struct, member, name, and one stray element in it).
    o.maxDepth = 3 + 3 * kMaxValueDepth + 4;
    return o;
}

XMLRPCDecoder::XMLRPCDecoder(std::string_view data) : data_(data), parser_(parserOptions()) {}

XMLRPCDecoder::~XMLRPCDecoder() = default;

core::Result<core::Value> XMLRPCDecoder::decode() {
    isFault_ = false;
    decodedValue_ = core::Value();
    tooDeep_.reset();
    parser_.setHandler(this);
    core::Status st = parser_.parse(data_);
    parser_.setHandler(nullptr);
    if (tooDeep_) return *tooDeep_;
    ZB_TRY_STATUS(std::move(st));
    return decodedValue_;
}

void XMLRPCDecoder::startElement(xml::Parser& parser, std::string_view name, const xml::Attributes&) {
    if (name == "fault") {
        isFault_ = true;
    } else if (name == "value") {
        if (child_)
            child_->reset(*this, 1, XMLValueDecoder::kValue);
        else
            child_ = std::make_unique<XMLValueDecoder>(parser, *this, *this, 1, XMLValueDecoder::kValue);
    }
}

void XMLRPCDecoder::valueDecoderDecodedValue(XMLValueDecoder&, core::Value value) {
    if (!value.isNull()) decodedValue_ = std::move(value);
}

void XMLRPCDecoder::failTooDeep(xml::Parser& parser) {
    if (!tooDeep_)
        tooDeep_ = xml::ParseError{xml::kTooDeep, parser.currentLine(), parser.currentColumn(),
                                   "values nested more than " + std::to_string(kMaxValueDepth) + " deep"}
                       .toError();
    parser.abort();
}
