// Cookies the caller keeps itself: parsing Set-Cookie answers, building the
// Cookie header, and deciding which stored cookies may go to a host.
// There is no automatic cookie engine anywhere in the network layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Url.h"

namespace net {

class Headers;

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower-case, no leading dot
    bool hostOnly = true;  // no Domain attribute: only the exact host
    std::string path;    // always begins with "/"
    std::optional<double> expires;  // seconds since 1970; nothing = session cookie
    bool secure = false;
    bool httpOnly = false;

    bool isExpired(double now) const { return expires && *expires <= now; }
};

// Parses one Set-Cookie field value received from `requestUrl`. Nothing when it
// has no name=value pair, when it holds a control character (CR, LF, NUL, DEL
// and the like; a tab only as white space between the parts), or when its
// Domain attribute does not cover the host or is a public suffix (a server may
// not set cookies for another site). Max-Age wins over Expires.
std::optional<Cookie> parseSetCookie(std::string_view fieldValue, const Url& requestUrl);
// Every Set-Cookie field of an answer, in order; the unusable ones are skipped.
std::vector<Cookie> parseSetCookies(const Headers& answerHeaders, const Url& requestUrl);

// Whether a cookie may be sent to `target`: the exact host (host-only cookies) or
// the host or a dot-suffix of the cookie's domain, a path within the cookie's
// path, https for secure cookies, and not expired at `now` (seconds since 1970).
bool cookieMatches(const Cookie& cookie, const Url& target, double now);

// "name=value; name=value" in the order given.
std::string cookieHeader(const std::vector<Cookie>& cookies);

// The name/value list that a forum's session keeps.
struct CookiePair {
    std::string name;
    std::string value;
    bool operator==(const CookiePair& o) const { return name == o.name && value == o.value; }
};
std::string cookieHeader(const std::vector<CookiePair>& pairs);

// For each record in order: replaces the value of the first pair with exactly
// the same name (case counts), or appends a new pair. A record that has
// expired at `now` (the server deleting its cookie: a past date, Max-Age 0 or
// less) removes every pair of that name instead. Expiry, domain, path and
// flags are not kept.
void mergeCookies(std::vector<CookiePair>& list, const std::vector<Cookie>& records, double now);
// The same at the current time.
void mergeCookies(std::vector<CookiePair>& list, const std::vector<Cookie>& records);

// True when a stored pair can go into a Cookie field: a name without "=", ";"
// or control characters, a value without ";" or control characters.
bool isUsablePair(const CookiePair& pair);

// Seconds since 1970 of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the
// older forms); nothing when it cannot be read.
std::optional<double> parseHttpDate(std::string_view text);

}  // namespace net
