/*
 * Seals and opens messages with nettle's ChaCha20-Poly1305. Both directions check the key length
 * first, then have cipherAt set up a context for the one message, run the text through it and take
 * the tag from that same context afterwards. A box is laid out as nonce, cipher text, tag, so
 * opening finds the three parts by length alone.
 */
#include <nettle/chacha-poly1305.h>
#include <nettle/memops.h>

#include <cstdint>
#include <string>

#include "crypto/Crypto.h"

namespace crypto {

namespace {

core::Error cryptoError(ErrorCode code, std::string message) {
    return core::Error(kErrorDomain, code, std::move(message));
}

const uint8_t* u8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* u8(core::Bytes& b, size_t at) { return reinterpret_cast<uint8_t*>(b.data() + at); }

// The cipher keyed and set at the box's nonce.
chacha_poly1305_ctx cipherAt(std::string_view key, std::string_view nonce) {
    // Key before nonce: setting the nonce runs the cipher under the key to derive the one-time
    // Poly1305 key.
    chacha_poly1305_ctx ctx;
    chacha_poly1305_set_key(&ctx, u8(key));
    chacha_poly1305_set_nonce(&ctx, u8(nonce));
    return ctx;
}

}  // namespace

core::Result<core::Bytes> sealBox(std::string_view plain, std::string_view key) {
    if (key.size() != kBoxKeySize) return cryptoError(kBadKey, "the key of a sealed box is not 32 bytes");
    ZB_TRY(core::Bytes box, randomBytes(CHACHA_POLY1305_NONCE_SIZE));
    // Here box holds just the 12 nonce bytes, and the resize below keeps them at the front. Five
    // bytes of plain text give 12 + 5 + 16 = 33.
    chacha_poly1305_ctx ctx = cipherAt(key, box);
    box.resize(CHACHA_POLY1305_NONCE_SIZE + plain.size() + CHACHA_POLY1305_DIGEST_SIZE);
    chacha_poly1305_encrypt(&ctx, plain.size(), u8(box, CHACHA_POLY1305_NONCE_SIZE), u8(plain));
    chacha_poly1305_digest(&ctx, CHACHA_POLY1305_DIGEST_SIZE, u8(box, CHACHA_POLY1305_NONCE_SIZE + plain.size()));
    return box;
}

core::Result<core::Bytes> openBox(std::string_view box, std::string_view key) {
    if (key.size() != kBoxKeySize) return cryptoError(kBadKey, "the key of a sealed box is not 32 bytes");
    // This also keeps the length subtraction below from wrapping; exactly 28 bytes is an empty
    // plain text with its tag.
    if (box.size() < CHACHA_POLY1305_NONCE_SIZE + CHACHA_POLY1305_DIGEST_SIZE)
        return cryptoError(kNotAuthentic, "the sealed box is too short");
    const std::string_view nonce = box.substr(0, CHACHA_POLY1305_NONCE_SIZE);
    const std::string_view cipher =
        box.substr(CHACHA_POLY1305_NONCE_SIZE, box.size() - CHACHA_POLY1305_NONCE_SIZE - CHACHA_POLY1305_DIGEST_SIZE);
    const std::string_view tag = box.substr(box.size() - CHACHA_POLY1305_DIGEST_SIZE);
    chacha_poly1305_ctx ctx = cipherAt(key, nonce);
    core::Bytes plain(cipher.size(), '\0');
    chacha_poly1305_decrypt(&ctx, cipher.size(), u8(plain, 0), u8(cipher));
    uint8_t digest[CHACHA_POLY1305_DIGEST_SIZE];
    // The tag covers the cipher text, so it is complete only once the decrypt call has passed
    // through all of it.
    chacha_poly1305_digest(&ctx, sizeof digest, digest);
    // Compared in constant time; a wrong tag gives nothing of what was decrypted.
    if (!memeql_sec(digest, u8(tag), sizeof digest)) {
        plain.assign(plain.size(), '\0');
        return cryptoError(kNotAuthentic, "the sealed box was changed or sealed with another key");
    }
    return plain;
}

}  // namespace crypto
