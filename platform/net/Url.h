// Addresses: parsing and building URLs, host matching and query strings.
//
// Parsing is strict about what can cause harm (control characters, spaces and
// stray delimiters in the host, bad ports) and keeps everything else as it was
// written: the path, query and fragment stay in their percent-encoded form.
// The scheme and the host are lower-cased. Percent-encoding and query strings
// are in core/Text.h (core::text::percentEncode, buildQuery, appendQuery).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

struct Url {
    std::string scheme;    // lower-case, without ":"
    std::string userInfo;  // "user" or "user:password" as written; usually empty
    std::string host;      // lower-case; an IPv6 literal without its brackets
    int port = -1;         // -1: the scheme's default
    std::string path;      // as written, e.g. "/forum/plexo.php" (may be empty)
    std::optional<std::string> query;     // after "?", without it
    std::optional<std::string> fragment;  // after "#", without it

    // Parses an absolute URL ("scheme:..."). Nothing for a relative reference, a
    // bad scheme, control characters or spaces anywhere, a bad host or port, or an
    // http(s) URL without a host.
    static std::optional<Url> parse(std::string_view text);

    // The URL as text: scheme "://" [userInfo "@"] host [":" port] path ["?" query]
    // ["#" fragment]. An IPv6 host is put back in brackets.
    std::string toString() const;

    bool isHttp() const { return scheme == "http"; }
    bool isHttps() const { return scheme == "https"; }
    // The port, or the scheme's default (80 for http, 443 for https, -1 unknown).
    int effectivePort() const;
    // The path for a request line: the path, or "/" when it is empty.
    std::string requestPath() const { return path.empty() ? std::string("/") : path; }
};

// True for a scheme name as addresses write one: an ASCII letter, then ASCII
// letters, digits, "+", "-" and ".".
bool isSchemeName(std::string_view scheme);

// True when `host` is `domain` or ends with "." + `domain`, compared without
// regard to ASCII case. One trailing dot on either side and one leading dot on
// the domain are ignored. IP addresses match only exactly. Empty texts never match.
// hostMatches("forum.x.com", "x.com") is true; "evilx.com" and "x.com.evil.net" are not.
bool hostMatches(std::string_view host, std::string_view domain);

// True for "localhost" (with or without a trailing dot), any 127.0.0.0/8 address
// and ::1 (with or without brackets).
bool isLoopbackHost(std::string_view host);

}  // namespace net
