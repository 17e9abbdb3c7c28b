// What zubrik-rpc prints comes from forums and the directory service: a name
// holding ESC, a C1 control or DEL could set the terminal's title, move the
// cursor or clear the screen. Everything printed goes through these.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/Text.h"
#include "core/Value.h"
#include "json/JsonWriter.h"

namespace rpctool {

// JSON text of the value (compact) with every control character escaped:
// C0 (ESC among them), DEL and C1 as \u escapes.
inline std::string terminalJson(const core::Value& value) {
    json::Writer out;
    out.setEscapeTerminalControls(true);
    out.value(value);
    return out.take();
}

// A line of plain text with its control characters shown as escapes: C0 ones
// (line breaks and ESC too) and DEL as \xHH, C1 ones as \u0080 to \u009f.
// Bytes that are not UTF-8 become U+FFFD.
inline std::string terminalText(std::string_view text) {
    const std::string valid = core::text::sanitizeUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        char buf[8];
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(valid[i + 1]));
            out += buf;
            ++i;
        } else {
            out += valid[i];
        }
    }
    return out;
}

}  // namespace rpctool
