/*
 * Splits an absolute URL into its parts, puts the parts back together as text, and answers
 * questions about hosts. Url::parse cuts the text from the left (scheme, authority, then the rest)
 * and returns nullopt at the first part that breaks a rule, so a caller gets a whole Url or none.
 * The helpers at the top hold the host rules, which differ for bracketed IPv6 literals and for
 * names. hostMatches and isLoopbackHost take plain host text and need no parsed Url.
 */
#include "net/Url.h"

#include <cstdint>

namespace net {
namespace {

// Changes A to Z and nothing else, whatever the locale, so the bytes of a non-ASCII name pass
// through untouched.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }


// A registered name: letters, digits, "-", ".", "_" and any non-ASCII byte
// (internationalised names are handed to the HTTP library as they are).
bool validRegName(std::string_view s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) continue;
        if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool validIpv6(std::string_view s) {
    if (s.empty()) return false;
    bool colon = false;
    for (char c : s) {
        if (c == ':') colon = true;
        else if (!isHex(c) && c != '.') return false;
    }
    return colon;
}

// Only digits and dots: an IPv4 address in one of its many spellings.
bool looksLikeIpv4(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isDigit(c) && c != '.') return false;
    return true;
}

std::string_view stripOneTrailingDot(std::string_view s) {
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

bool parseIpv4(std::string_view s, uint8_t out[4]) {
    int part = 0;
    size_t i = 0;
    while (part < 4) {
        if (i >= s.size() || !isDigit(s[i])) return false;
        int v = 0;
        size_t start = i;
        while (i < s.size() && isDigit(s[i])) {
            v = v * 10 + (s[i] - '0');
            if (v > 255 || i - start >= 3) return false;
            ++i;
        }
        out[part++] = static_cast<uint8_t>(v);
        if (part < 4) {
            if (i >= s.size() || s[i] != '.') return false;
            ++i;
        }
    }
    return i == s.size();
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    for (char c : text) {
        // A plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative
        // and count as a control character.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return std::nullopt;
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view scheme = text.substr(0, colon);
    if (!isSchemeName(scheme)) return std::nullopt;

    Url url;
    url.scheme = lowercased(scheme);
    std::string_view rest = text.substr(colon + 1);

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (authority.find('\\') != std::string_view::npos) return std::nullopt;

        // The last "@" ends the user info: "a@b@host" gives "a@b" and the host "host".
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            url.userInfo = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }

        std::string_view hostPart;
        std::string_view portPart;
        bool hasPort = false;
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            hostPart = authority.substr(1, close - 1);
            if (!validIpv6(hostPart)) return std::nullopt;
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                hasPort = true;
                portPart = after.substr(1);
            }
        } else {
            // Splitting at the last colon leaves any earlier one in the host, where validRegName
            // refuses it: "a:b:80" fails on "a:b", so an IPv6 literal has to come in brackets.
            size_t pc = authority.rfind(':');
            if (pc != std::string_view::npos) {
                hasPort = true;
                portPart = authority.substr(pc + 1);
                hostPart = authority.substr(0, pc);
            } else {
                hostPart = authority;
            }
            if (!validRegName(hostPart)) return std::nullopt;
        }
        if (hasPort && !portPart.empty()) {
            // Five digits at most keep the sum at 99999 or below, so the int cannot overflow
            // before the range test.
            if (portPart.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : portPart) {
                if (!isDigit(c)) return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return std::nullopt;
            url.port = port;
        }
        url.host = lowercased(hostPart);
    }

    if ((url.scheme == "http" || url.scheme == "https") && url.host.empty()) return std::nullopt;

    // The fragment comes off first because it may hold a "?": "/p#a?b" has the fragment "a?b" and
    // no query.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    size_t q = rest.find('?');
    if (q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    url.path = std::string(rest);
    return url;
}

std::string Url::toString() const {
    std::string out = scheme;
    out += ':';
    bool authority = !host.empty() || !userInfo.empty() || port >= 0 || scheme == "http" ||
                     scheme == "https" || scheme == "file";
    if (authority) {
        out += "//";
        if (!userInfo.empty()) {
            out += userInfo;
            out += '@';
        }
        if (host.find(':') != std::string::npos) {
            out += '[';
            out += host;
            out += ']';
        } else {
            out += host;
        }
        if (port >= 0) {
            out += ':';
            out += std::to_string(port);
        }
        // Without this slash the path would run into the host or port: host "h" and path "p" would
        // give "hp".
        if (!path.empty() && path[0] != '/') out += '/';
    }
    out += path;
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

int Url::effectivePort() const {
    if (port >= 0) return port;
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return -1;
}

bool isSchemeName(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool hostMatches(std::string_view host, std::string_view domain) {
    std::string h = lowercased(stripOneTrailingDot(host));
    std::string_view d0 = stripOneTrailingDot(domain);
    if (!d0.empty() && d0[0] == '.') d0.remove_prefix(1);
    std::string d = lowercased(d0);
    if (h.empty() || d.empty()) return false;
    if (h == d) return true;
    // Addresses are not names: no suffix matching on them.
    if (looksLikeIpv4(h) || looksLikeIpv4(d) || h.find(':') != std::string::npos ||
        d.find(':') != std::string::npos)
        return false;
    // Needs room for a label and the dot, which also keeps the index below from wrapping. For
    // "forum.x.com" and "x.com" (11 and 5) the tail starts at 6 and the dot is at 5; "evilx.com"
    // has "l" at 3 and fails.
    if (h.size() <= d.size() + 1) return false;
    return h.compare(h.size() - d.size(), d.size(), d) == 0 && h[h.size() - d.size() - 1] == '.';
}

bool isLoopbackHost(std::string_view host) {
    std::string h = lowercased(host);
    std::string_view v = h;
    if (v.size() >= 2 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
    if (stripOneTrailingDot(v) == "localhost") return true;
    if (v == "::1" || v == "0:0:0:0:0:0:0:1") return true;
    uint8_t a[4];
    // The && order matters: a[] is uninitialised unless parseIpv4 succeeds.
    return parseIpv4(v, a) && a[0] == 127;
}

}  // namespace net
