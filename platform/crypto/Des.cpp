#include <nettle/des.h>

#include "crypto/Crypto.h"

namespace crypto {
namespace {

core::Error desError(int64_t code, std::string message) {
    return core::Error(kErrorDomain, code, std::move(message));
}

bool makeContext(std::string_view key, des_ctx& ctx) {
    if (key.size() != DES_KEY_SIZE) return false;
    // des_set_key answers 0 for the handful of weak keys but sets the schedule
    // all the same; a peer's fixed key is used as given.
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));
    return true;
}

}  // namespace

core::Result<core::Bytes> desEcbEncrypt(std::string_view plain, std::string_view key) {
    des_ctx ctx;
    if (!makeContext(key, ctx)) return desError(kBadKey, "DES key must be 8 bytes");
    const size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
    core::Bytes buffer(plain);
    buffer.append(pad, static_cast<char>(pad));
    auto* p = reinterpret_cast<uint8_t*>(buffer.data());
    // ECB: every block on its own, so encrypting in place over the whole buffer is it.
    des_encrypt(&ctx, buffer.size(), p, p);
    return buffer;
}

core::Result<core::Bytes> desEcbDecrypt(std::string_view cipher, std::string_view key) {
    des_ctx ctx;
    if (!makeContext(key, ctx)) return desError(kBadKey, "DES key must be 8 bytes");
    if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0)
        return desError(kBadCipherText, "DES cipher text must be a non-empty multiple of 8 bytes");
    core::Bytes buffer(cipher);
    auto* p = reinterpret_cast<uint8_t*>(buffer.data());
    des_decrypt(&ctx, buffer.size(), p, p);
    const size_t pad = static_cast<unsigned char>(buffer.back());
    bool good = pad >= 1 && pad <= DES_BLOCK_SIZE;
    for (size_t i = 0; good && i < pad; ++i)
        good = static_cast<unsigned char>(buffer[buffer.size() - 1 - i]) == pad;
    if (!good) return desError(kBadPadding, "DES padding is wrong (bad key or damaged data)");
    buffer.erase(buffer.size() - pad);
    return buffer;
}

}  // namespace crypto
