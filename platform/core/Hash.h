// The program's one string hash, for names of cache files and the like.
//
// It is FNV-1a, 32 bits, over the text's UTF-8 bytes: start with 2166136261;
// for each byte, XOR it in, then multiply by 16777619 (mod 2^32). It never
// changes: files named by it must be found again by the next version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

uint32_t stringHash(std::string_view s) noexcept;
// The hash as a signed 32-bit decimal ("%d"; may start with '-').
std::string stringHashSigned(std::string_view s);
// The hash as an unsigned decimal ("%u").
std::string stringHashUnsigned(std::string_view s);

}  // namespace core
