/*
 * Converts between bytes and base64 text, with nettle doing the encoding and the strict decoding.
 * Wrapped output is encoded whole first, then cut into lines. The strict decoder answers an error
 * for malformed text; the lenient one uses its own table and skips characters outside the
 * alphabet.
 */
#include <nettle/base64.h>

#include "crypto/Crypto.h"

namespace crypto {
namespace {

// 0..63 for the alphabet, -1 for anything else.
struct DecodeTable {
    int8_t v[256];
    constexpr DecodeTable() : v{} {
        // Zero is the value of 'A', so unknown characters need -1 to stay distinct from it.
        for (int i = 0; i < 256; ++i) v[i] = -1;
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(a[i])] = static_cast<int8_t>(i);
    }
};

}  // namespace

void base64EncodeAppend(std::string& out, std::string_view bytes) {
    const size_t at = out.size();
    out.resize(at + BASE64_ENCODE_RAW_LENGTH(bytes.size()));
    base64_encode_raw(out.data() + at, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string base64Encode(std::string_view bytes, size_t lineLength, LineEnding ending) {
    std::string raw;
    base64EncodeAppend(raw, bytes);
    if (lineLength == 0 || raw.size() <= lineLength) return raw;
    const std::string_view eol = ending == LineEnding::CRLF ? "\r\n" : "\n";
    std::string out;
    out.reserve(raw.size() + (raw.size() / lineLength + 1) * eol.size());
    for (size_t i = 0; i < raw.size(); i += lineLength) {
        // Breaks go between lines only, so the text never ends with one.
        if (i) out.append(eol);
        out.append(raw, i, lineLength);
    }
    return out;
}

core::Result<core::Bytes> base64Decode(std::string_view text) {
    // nettle skips white space, refuses other characters, checks that '=' comes
    // only at the end (at most two) and that no stray bits are left over.
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    core::Bytes out(BASE64_DECODE_LENGTH(text.size()), '\0');
    size_t produced = out.size();
    if (!base64_decode_update(&ctx, &produced, reinterpret_cast<uint8_t*>(out.data()), text.size(),
                              text.data()) ||
        !base64_decode_final(&ctx))
        return core::Error(kErrorDomain, kBadBase64, "invalid base64 text");
    // The buffer was sized from the text length alone: "TWE=" gets 3 bytes and yields 2.
    out.resize(produced);
    return out;
}

core::Bytes base64DecodeLenient(std::string_view text) {
    static constexpr DecodeTable kTable;
    core::Bytes out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        // Whatever follows the first '=' is ignored.
        if (c == '=') break;
        const int v = kTable.v[c];
        if (v < 0) continue;
        // For "TWE", T=19 and W=22 give 12 bits: 'M' goes out and 4 stay. E=4 makes 10: 'a' goes
        // out and the last 2 are dropped.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return out;
}

}  // namespace crypto
