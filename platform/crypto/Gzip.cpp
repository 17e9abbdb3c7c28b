/*
 * Compresses to gzip and unpacks gzip, zlib or raw deflate data with zlib's streaming interface.
 * Both loops hand over the input in slices that fit zlib's counters, grow the output buffer when
 * it is full and trim it to the bytes written at the end. Unpacking looks at the first bytes to
 * choose the window setting, joins gzip members that follow one another and stops once the size
 * cap is passed.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "crypto/Crypto.h"

namespace crypto {
namespace {

constexpr size_t kChunk = 64 * 1024;
// zlib counts in uInt; feed it at most this much at a time.
constexpr size_t kMaxFeed = 1u << 30;

core::Error gzipError(int64_t code, std::string message) {
    return core::Error(kErrorDomain, code, std::move(message));
}

bool looksZlib(std::string_view b) {
    if (b.size() < 2) return false;
    const unsigned c0 = static_cast<unsigned char>(b[0]), c1 = static_cast<unsigned char>(b[1]);
    // Method 8, a window code of at most 7, and the two bytes as a big-endian number divisible by
    // 31: 78 9C is 30876 = 31 * 996.
    return (c0 & 0x0f) == 8 && (c0 >> 4) <= 7 && (c0 * 256 + c1) % 31 == 0;
}

// One inflate stream that always ends, whatever the path.
struct Inflater {
    // Zeroed, so that inflateInit2 finds no input and uses zlib's own allocator.
    z_stream zs{};
    bool ready = false;
    explicit Inflater(int windowBits) { ready = inflateInit2(&zs, windowBits) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
};

}  // namespace

bool isGzip(std::string_view bytes) noexcept {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

core::Result<core::Bytes> gzipCompress(std::string_view bytes, int level) {
    if (level < -1 || level > 9) level = Z_DEFAULT_COMPRESSION;
    z_stream zs{};
    // 15 window bits + 16: write the gzip wrapper rather than the zlib one.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return gzipError(kCompressFailed, "gzip: cannot start the compressor");
    core::Bytes out;
    // Normally enough for the whole stream in one call; the loop still grows the buffer if it is
    // not.
    out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())));
    size_t used = 0;
    size_t fed = 0;
    int rc = Z_OK;
    do {
        if (zs.avail_in == 0 && fed < bytes.size()) {
            const size_t n = std::min(bytes.size() - fed, kMaxFeed);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        if (used == out.size()) out.resize(out.size() + std::max(kChunk, out.size() / 2));
        const size_t room = std::min(out.size() - used, kMaxFeed);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(room);
        // Z_FINISH starts with the last slice and stays on, since fed never goes down. Empty input
        // finishes at once and still gives a valid gzip stream.
        rc = deflate(&zs, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
        used += room - zs.avail_out;
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return gzipError(kCompressFailed, "gzip: compression failed");
    out.resize(used);
    return out;
}

core::Result<core::Bytes> gzipDecompress(std::string_view bytes, size_t maxSize) {
    // 15 + 32: gzip or zlib, told apart by zlib from the header; -15: raw deflate.
    const bool gzip = isGzip(bytes);
    const bool raw = !gzip && !looksZlib(bytes);
    Inflater inf(raw ? -15 : 15 + 32);
    if (!inf.ready) return gzipError(kCorruptCompressed, "gzip: cannot start the decompressor");
    z_stream& zs = inf.zs;

    core::Bytes out;
    size_t used = 0;
    size_t fed = 0;
    for (;;) {
        if (zs.avail_in == 0 && fed < bytes.size()) {
            const size_t n = std::min(bytes.size() - fed, kMaxFeed);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        // Room for one byte past the cap, so that passing it shows; the buffer
        // never grows beyond maxSize + 1.
        if (used == out.size()) {
            // Adding 1 to SIZE_MAX would wrap to 0. With a cap of 10 the buffer stops at 11 bytes:
            // ten bytes of output pass, an eleventh is refused.
            const size_t limit = maxSize == SIZE_MAX ? SIZE_MAX : maxSize + 1;
            const size_t grow = std::min(std::max(kChunk, out.size()), limit - out.size());
            if (grow == 0) return gzipError(kTooLarge, "gzip: decompressed data is larger than the limit");
            out.resize(out.size() + grow);
        }
        const size_t room = std::min(out.size() - used, kMaxFeed);
        // Set afresh on each turn because resize may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        used += room - zs.avail_out;
        if (used > maxSize) return gzipError(kTooLarge, "gzip: decompressed data is larger than the limit");
        if (rc == Z_STREAM_END) {
            // What zlib has not read plus what it was not yet given: if the first member takes 60
            // of 100 bytes, rest is 40.
            const size_t rest = zs.avail_in + (bytes.size() - fed);
            if (rest == 0) break;
            // Another gzip member follows: join it. Anything else is trailing junk.
            const std::string_view tail = bytes.substr(bytes.size() - rest);
            if (!gzip || !isGzip(tail))
                return gzipError(kCorruptCompressed, "gzip: unexpected data after the compressed stream");
            // The reset keeps next_in and avail_in, so reading goes on at the next member; used
            // goes on too, so the cap holds for the members together.
            if (inflateReset(&zs) != Z_OK) return gzipError(kCorruptCompressed, "gzip: cannot restart");
            continue;
        }
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR) {
            // No input left and no end of stream seen; empty input ends here as well.
            if (zs.avail_in == 0 && fed == bytes.size())
                return gzipError(kCorruptCompressed, "gzip: compressed data is truncated");
            if (zs.avail_out == 0 || zs.avail_in == 0) continue;  // grow, or feed more
        }
        return gzipError(kCorruptCompressed,
                     std::string("gzip: damaged compressed data") + (zs.msg ? std::string(": ") + zs.msg : ""));
    }
    out.resize(used);
    return out;
}

}  // namespace crypto
