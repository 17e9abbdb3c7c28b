// Turning bytes from outside (forum answers, mail, files) into UTF-8 text.
//
// Nothing here fails on bad input: a byte sequence that cannot be read in the
// chosen charset becomes U+FFFD and decoding goes on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace core::encoding {

inline constexpr const char* kEncodingErrorDomain = "core.encoding";

// The bytes read as Windows-1252 (the single-byte fallback; it maps every byte,
// the five unassigned ones to the C1 control of the same value).
std::string fromWindows1252(std::string_view bytes);
// The bytes read as ISO-2022-JP; nothing when they are not valid ISO-2022-JP.
std::optional<std::string> fromIso2022Jp(std::string_view bytes);
// Valid UTF-8 as it is, else valid ISO-2022-JP decoded, else nothing.
std::optional<std::string> decodeUtf8OrIso2022Jp(std::string_view bytes);
// Best effort: valid UTF-8 as it is; 7-bit text with ISO-2022-JP escapes decoded
// as such; anything else read as Windows-1252. Always valid UTF-8.
std::string decodeText(std::string_view bytes);
// The bytes read in a named charset (any name iconv knows: "UTF-8", "ISO-8859-1",
// "Shift_JIS", "GBK", ...). Sequences that cannot be read become U+FFFD. An
// unknown charset name is an error.
Result<std::string> toUtf8(std::string_view bytes, std::string_view charset);

}  // namespace core::encoding
