/*
 * Computes MD5 in one pass with nettle and spells the 16 raw bytes as hexadecimal text.
 */
#include <nettle/md5.h>

#include "crypto/Crypto.h"

namespace crypto {

core::Bytes md5(std::string_view bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    return core::Bytes(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string md5Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const core::Bytes digest = md5(bytes);
    std::string out;
    out.reserve(digest.size() * 2);
    // unsigned char keeps bytes from 0x80 up from becoming negative indexes; high half first, so
    // 0xA7 gives "a7".
    for (unsigned char c : digest) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0f]);
    }
    return out;
}

}  // namespace crypto
