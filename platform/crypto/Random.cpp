/*
 * Fills buffers from the kernel's random source, with a device file as the fallback, and builds
 * byte strings and version 4 UUIDs on top. Both public functions go through fillRandom; one
 * reports failure as an error, the other aborts.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "crypto/Crypto.h"

namespace crypto {
namespace {

bool fillFromUrandom(char* p, size_t n) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        // End of file counts as failure too; otherwise the loop would spin.
        if (r <= 0) {
            ::close(fd);
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    ::close(fd);
    return true;
}

bool fillRandom(char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            // p and n have moved past what getrandom already gave, so the fallback fills just the
            // rest.
            return fillFromUrandom(p, n);  // ENOSYS on old kernels, seccomp filters
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

core::Result<core::Bytes> randomBytes(size_t n) {
    core::Bytes out(n, '\0');
    if (!fillRandom(out.data(), n))
        return core::Error(kErrorDomain, kRandomUnavailable, "no random source available");
    return out;
}

std::string randomUUID() {
    unsigned char b[16];
    if (!fillRandom(reinterpret_cast<char*>(b), sizeof b)) {
        std::fputs("fatal: no random source for a UUID\n", stderr);
        std::abort();
    }
    // Keeps the low half and sets the high one: 0xE7 becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 0x0f]);
    }
    return out;
}

}  // namespace crypto
