/*
 * Turns bytes of a guessed or named charset into UTF-8, with a small table for Windows-1252 and
 * iconv for the rest. decodeText guesses from the bytes, trying ISO-2022-JP, then UTF-8, then
 * Windows-1252, while toUtf8 goes by the label it is given. Both may reach convert, whose strict
 * mode tests whether the bytes fit a charset and whose lenient mode replaces what does not. No
 * state outlives a call.
 */
#include "core/Encoding.h"

#include <iconv.h>

#include <cerrno>

#include "core/Text.h"

namespace core::encoding {

namespace {

// Windows-1252 bytes 0x80-0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool isUtf8Name(const std::string& n) { return n == "utf-8" || n == "utf8"; }

// Names that web content uses for Windows-1252 (Latin-1 and ASCII labels
// included, as browsers read them).
bool isWindows1252Name(const std::string& n) {
    return n == "windows-1252" || n == "cp1252" || n == "x-cp1252" || n == "iso-8859-1" || n == "iso8859-1" ||
           n == "latin1" || n == "l1" || n == "us-ascii" || n == "ascii";
}

// A byte of 0x80 or more rules this 7-bit charset out. Plain ASCII gives false too: an ESC
// followed by $ or ( has to occur, and an ESC as the last byte does not count.
bool looksLikeIso2022Jp(std::string_view bytes) {
    bool escape = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) return false;
        if (c == 0x1B && i + 1 < bytes.size() && (bytes[i + 1] == '$' || bytes[i + 1] == '(')) escape = true;
    }
    return escape;
}

struct Iconv {
    iconv_t cd;
    explicit Iconv(const std::string& from) : cd(iconv_open("UTF-8", from.c_str())) {}
    ~Iconv() {
        if (ok()) iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
};

// Converts with iconv. `strict`: nothing on the first bad sequence; otherwise each
// bad byte becomes U+FFFD. Unknown charset: an error.
Result<std::optional<std::string>> convert(std::string_view bytes, const std::string& charset, bool strict) {
    Iconv conv(charset);
    if (!conv.ok()) return Error(kEncodingErrorDomain, 1, "unknown charset: " + charset);
    std::string out;
    out.reserve(bytes.size() * 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    bool flushing = false;
    for (;;) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = flushing ? iconv(conv.cd, nullptr, nullptr, &o, &oLeft) : iconv(conv.cd, &in, &inLeft, &o, &oLeft);
        // Saved at once, since the append below may allocate and change errno.
        const int err = errno;
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;  // write out any pending shift state
            continue;
        }
        // The buffer was full, but its content is already in out and in has moved on, so the next
        // round resumes there.
        if (err == E2BIG) continue;
        if (strict || flushing) {
            if (strict) return std::optional<std::string>();
            break;
        }
        if (err == EINVAL) {  // truncated sequence at the end
            text::appendUtf8(out, text::kReplacementCharacter);
            inLeft = 0;
            flushing = true;
            continue;
        }
        // EILSEQ: skip the bad byte.
        text::appendUtf8(out, text::kReplacementCharacter);
        // iconv leaves in at the start of the bad sequence. Dropping one byte lets reading resume
        // at the next, and guarantees progress because inLeft shrinks each time.
        ++in;
        --inLeft;
    }
    return std::optional<std::string>(text::sanitizeUtf8(out));
}

}  // namespace

std::string fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // 0x80 takes entry 0 of the table, U+20AC; 0xE9 lies above the table and becomes U+00E9.
        if (c < 0x80) out += ch;
        else if (c < 0xA0) text::appendUtf8(out, kCp1252High[c - 0x80]);
        else text::appendUtf8(out, c);
    }
    return out;
}

std::optional<std::string> fromIso2022Jp(std::string_view bytes) {
    auto r = convert(bytes, "ISO-2022-JP", true);
    // An unknown charset arrives as an error, bad input as an empty optional inside a successful
    // result; callers see nothing in both cases.
    if (!r.ok()) return std::nullopt;
    return *r;
}

std::optional<std::string> decodeUtf8OrIso2022Jp(std::string_view bytes) {
    // ISO-2022-JP is 7-bit and so also valid UTF-8: its escapes decide.
    if (looksLikeIso2022Jp(bytes))
        if (auto jp = fromIso2022Jp(bytes)) return jp;
    // Text with escapes that failed the strict conversion lands here and, being 7-bit, passes as
    // UTF-8 with its escapes kept.
    if (text::isValidUtf8(bytes)) return std::string(bytes);
    return fromIso2022Jp(bytes);
}

std::string decodeText(std::string_view bytes) {
    if (auto s = decodeUtf8OrIso2022Jp(bytes)) return *s;
    return fromWindows1252(bytes);
}

Result<std::string> toUtf8(std::string_view bytes, std::string_view charset) {
    const std::string name = lowerAscii(text::trim(charset));
    if (name.empty()) return Error(kEncodingErrorDomain, 1, "no charset given");
    if (isUtf8Name(name)) return text::sanitizeUtf8(bytes);
    if (isWindows1252Name(name)) return fromWindows1252(bytes);
    // The lenient mode gives an error or a filled optional, so the dereference below has a value.
    ZB_TRY(std::optional<std::string> converted, convert(bytes, name, false));
    return std::move(*converted);
}

}  // namespace core::encoding
