// Digests, DES-ECB, sealed boxes, base64, gzip and random identifiers (nettle,
// zlib, getrandom).
//
// Every function works on byte strings (`core::Bytes`, which holds any byte, NUL
// included) and is safe to call from any thread. Failures are values in the
// domain `crypto::kErrorDomain` with the codes of `crypto::ErrorCode`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace crypto {

inline constexpr const char* kErrorDomain = "crypto";

enum ErrorCode : int64_t {
    kBadKey = 1,              // DES key not 8 bytes, box key not 32 bytes
    kBadCipherText = 2,       // DES input not a whole number of blocks
    kBadPadding = 3,          // PKCS#7 padding wrong after decryption
    kBadBase64 = 4,           // strict base64 decoding met bad text
    kCorruptCompressed = 5,   // gzip/zlib/deflate stream damaged or truncated
    kTooLarge = 6,            // decompressed size would pass the caller's cap
    kCompressFailed = 7,      // zlib refused to compress (out of memory)
    kRandomUnavailable = 8,   // the kernel gave no random bytes
    kNotAuthentic = 9,        // a sealed box that is too short, changed or sealed with another key
};

// ---- digests -------------------------------------------------------------

// MD5 of the bytes as 32 lower-case hexadecimal characters.
std::string md5Hex(std::string_view bytes);
// MD5 of the bytes, the 16 raw digest bytes.
core::Bytes md5(std::string_view bytes);

// ---- DES in ECB mode with PKCS#7 padding ---------------------------------
// The key is exactly 8 bytes (parity bits ignored, weak keys accepted). The
// cipher text is a whole number of 8-byte blocks; plain text of any length is
// padded with 1..8 bytes each holding the pad length.

core::Result<core::Bytes> desEcbEncrypt(std::string_view plain, std::string_view key);
core::Result<core::Bytes> desEcbDecrypt(std::string_view cipher, std::string_view key);

// ---- sealed boxes (ChaCha20-Poly1305, RFC 8439) -------------------------
// For secrets kept in files with a key kept elsewhere (the keychain). A box is
// a fresh random 12-byte nonce, the cipher text (as long as the plain text) and
// a 16-byte tag; it opens only with the key that sealed it and only unchanged.

inline constexpr size_t kBoxKeySize = 32;

core::Result<core::Bytes> sealBox(std::string_view plain, std::string_view key);
core::Result<core::Bytes> openBox(std::string_view box, std::string_view key);

// ---- base64 (RFC 4648 standard alphabet, '=' padding) --------------------

enum class LineEnding { LF, CRLF };

// Encodes bytes. With lineLength > 0 the text is broken after every lineLength
// characters with the given line ending (none after the last line).
std::string base64Encode(std::string_view bytes, size_t lineLength = 0,
                         LineEnding ending = LineEnding::LF);
// Appends the text of the bytes (no line breaks) to `out`.
void base64EncodeAppend(std::string& out, std::string_view bytes);

// Strict decoding: the alphabet, correct '=' padding and nothing after it.
// ASCII white space (space, TAB, CR, LF, FF, VT) is skipped anywhere, so text
// broken into lines decodes. Anything else fails with kBadBase64.
core::Result<core::Bytes> base64Decode(std::string_view text);

// Lenient decoding: characters outside the alphabet are skipped, the first '='
// ends the data, and bits left over that make no whole byte are dropped.
// Never fails.
core::Bytes base64DecodeLenient(std::string_view text);

// ---- gzip -----------------------------------------------------------------

// Default cap on the decompressed size.
inline constexpr size_t kDefaultMaxDecompressed = 64u * 1024 * 1024;

// Compresses into the gzip format (RFC 1952: 1F 8B header, CRC-32 trailer).
// level: 0..9, or -1 for zlib's default.
core::Result<core::Bytes> gzipCompress(std::string_view bytes, int level = -1);

// Decompresses a gzip stream (several members are joined), a zlib stream or a
// raw deflate stream, told apart by their headers. Fails with kTooLarge as soon
// as the output would pass maxSize bytes (never holding more than maxSize bytes),
// and with kCorruptCompressed on damaged, truncated or trailing data.
core::Result<core::Bytes> gzipDecompress(std::string_view bytes,
                                         size_t maxSize = kDefaultMaxDecompressed);

// True when the bytes begin with the gzip magic 1F 8B.
bool isGzip(std::string_view bytes) noexcept;

// ---- random -----------------------------------------------------------------

// n bytes from the kernel's random source (getrandom, else /dev/urandom).
core::Result<core::Bytes> randomBytes(size_t n);

// A random (version 4, RFC 4122 variant) UUID in its 36-character text form with
// UPPER-CASE hexadecimal digits, such as "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
// Aborts the program only if the kernel cannot give random bytes at all.
std::string randomUUID();

}  // namespace crypto
