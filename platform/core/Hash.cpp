/*
 * Folds bytes into one 32-bit hash; both decimal forms print that number.
 */
#include "core/Hash.h"

namespace core {

uint32_t stringHash(std::string_view s) noexcept {
    uint32_t h = 2166136261u;
    for (char c : s) {
        // Without the cast, a negative char would sign-extend into the upper 24 bits.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string stringHashSigned(std::string_view s) {
    return std::to_string(static_cast<int32_t>(stringHash(s)));
}

std::string stringHashUnsigned(std::string_view s) { return std::to_string(stringHash(s)); }

}  // namespace core
