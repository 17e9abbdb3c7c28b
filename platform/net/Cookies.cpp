/*
 * Turns Set-Cookie fields into cookie records, decides whether a record may go to an address, and
 * writes the Cookie field. It keeps no store of its own: the caller holds the records or the
 * name/value list. parseSetCookies feeds either cookieMatches, which filters records for a target,
 * or mergeCookies, which folds them into a pair list; cookieHeader then joins what remains. Times
 * are seconds since 1970 throughout.
 */
#include "net/Cookies.h"

#include <curl/curl.h>

#include <chrono>
#include <climits>

#include "net/Http.h"
#include "net/PublicSuffix.h"

namespace net {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The folder part of the request path, as the default cookie path.
std::string defaultPath(const Url& url) {
    const std::string& p = url.path;
    if (p.empty() || p[0] != '/') return "/";
    // "/forum/view" gives "/forum", while "/view" has its only slash at 0 and gives "/".
    size_t last = p.rfind('/');
    if (last == 0) return "/";
    return p.substr(0, last);
}

// A control character that no cookie may carry: every C0 byte but the
// horizontal tab (white space around the parts), and DEL.
bool hasForbiddenControl(std::string_view s) {
    for (char ch : s) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast lets UTF-8 text through.
        const auto u = static_cast<unsigned char>(ch);
        if ((u < 0x20 && u != '\t') || u == 0x7f) return true;
    }
    return false;
}

// A prefix counts only at a folder boundary: "/forum" covers "/forum/a" but not "/forums". The
// cookie path must not be empty, because its last character is read.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath.empty()) requestPath = "/";
    if (requestPath == cookiePath) return true;
    if (requestPath.substr(0, cookiePath.size()) != cookiePath) return false;
    // The request path is longer than the cookie path here, as equal paths have already returned,
    // so the index is in range.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

}  // namespace

std::optional<double> parseHttpDate(std::string_view text) {
    std::string s(trim(text));
    if (s.empty()) return std::nullopt;
    // The copy above supplies the closing NUL that curl_getdate needs; -1 is its sign for a date
    // it cannot read.
    time_t t = curl_getdate(s.c_str(), nullptr);
    if (t == -1) return std::nullopt;
    return static_cast<double>(t);
}

std::optional<Cookie> parseSetCookie(std::string_view fieldValue, const Url& requestUrl) {
    // A cookie holding CR, LF or another control character would end up in the
    // Cookie field of every later request, which the transport refuses to send.
    if (hasForbiddenControl(fieldValue)) return std::nullopt;
    size_t semi = fieldValue.find(';');
    std::string_view pair = fieldValue.substr(0, semi);
    std::string_view attributes = semi == std::string_view::npos ? std::string_view() : fieldValue.substr(semi + 1);
    // Splits at the first "=", so "a=b=c" gives the name "a" and the value "b=c".
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    Cookie c;
    c.name = std::string(trim(pair.substr(0, eq)));
    c.value = std::string(trim(pair.substr(eq + 1)));
    // Trimming has taken the outer tabs away, so a tab found now lies inside the name or value.
    if (c.name.empty() || c.name.find('\t') != std::string::npos || c.value.find('\t') != std::string::npos)
        return std::nullopt;

    std::optional<double> expires;
    std::optional<double> maxAge;
    std::string domain;
    std::string path;
    // Walks the attributes from left to right. Unknown ones are ignored and a later valid one
    // replaces an earlier one; an unreadable date or age leaves the earlier value standing.
    while (!attributes.empty()) {
        size_t next = attributes.find(';');
        std::string_view attr = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
        // Without "=" the whole piece becomes the key, which is how flags such as "Secure" are
        // recognised.
        size_t aeq = attr.find('=');
        std::string key = lowered(trim(attr.substr(0, aeq)));
        std::string_view val = aeq == std::string_view::npos ? std::string_view() : trim(attr.substr(aeq + 1));
        if (key == "expires") {
            if (auto t = parseHttpDate(val)) expires = t;
        } else if (key == "max-age") {
            std::string_view digits = val;
            bool negative = !digits.empty() && digits[0] == '-';
            if (negative) digits.remove_prefix(1);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
            long long seconds = 0;
            for (char ch : digits) {
                // Below this bound, ten times the value plus a digit is at most about half of
                // LLONG_MAX, so the next line cannot overflow.
                if (seconds > LLONG_MAX / 20) break;  // far enough in the future
                seconds = seconds * 10 + (ch - '0');
            }
            // Zero or a negative age becomes time 0, which isExpired sees as past. An age of 60
            // read at 1000 gives 1060.
            maxAge = (negative || seconds == 0) ? 0.0 : nowSeconds() + static_cast<double>(seconds);
        } else if (key == "domain") {
            std::string_view d = val;
            if (!d.empty() && d[0] == '.') d.remove_prefix(1);
            if (!d.empty()) domain = lowered(d);
        } else if (key == "path") {
            path = std::string(val);
        } else if (key == "secure") {
            c.secure = true;
        } else if (key == "httponly") {
            c.httpOnly = true;
        }
    }

    if (!domain.empty() && domain.back() == '.') domain.pop_back();
    // The server's own host is accepted before the parent-domain tests, so a one-label host such
    // as "localhost" may name itself. hostOnly is true only when no domain was given.
    if (domain.empty() || domain == requestUrl.host) {
        c.domain = requestUrl.host;
        c.hostOnly = domain.empty();
    } else {
        // A server may only set cookies for itself or a parent domain, and not
        // for a public suffix ("com", "co.uk") that other sites share.
        if (!hostMatches(requestUrl.host, domain) || domain.find('.') == std::string::npos || isPublicSuffix(domain))
            return std::nullopt;
        c.domain = domain;
        c.hostOnly = false;
    }
    // A missing path, or one that does not begin with "/", falls back to the folder of the
    // request, so the result is never empty.
    c.path = (!path.empty() && path[0] == '/') ? path : defaultPath(requestUrl);
    c.expires = maxAge ? maxAge : expires;
    return c;
}

std::vector<Cookie> parseSetCookies(const Headers& answerHeaders, const Url& requestUrl) {
    std::vector<Cookie> out;
    for (const std::string& v : answerHeaders.all("Set-Cookie"))
        if (auto c = parseSetCookie(v, requestUrl)) out.push_back(std::move(*c));
    return out;
}

bool cookieMatches(const Cookie& cookie, const Url& target, double now) {
    if (cookie.isExpired(now)) return false;
    if (cookie.secure && !target.isHttps()) return false;
    if (cookie.hostOnly) {
        std::string_view h = target.host;
        std::string_view d = cookie.domain;
        // One closing dot is dropped on both sides, so "example.com." and "example.com" count as
        // the same host.
        if (!h.empty() && h.back() == '.') h.remove_suffix(1);
        if (!d.empty() && d.back() == '.') d.remove_suffix(1);
        if (lowered(h) != lowered(d)) return false;
    } else if (!hostMatches(target.host, cookie.domain)) {
        return false;
    }
    return pathMatches(target.path, cookie.path);
}

std::string cookieHeader(const std::vector<Cookie>& cookies) {
    std::string out;
    for (const auto& c : cookies) {
        if (!out.empty()) out += "; ";
        out += c.name;
        out += '=';
        out += c.value;
    }
    return out;
}

std::string cookieHeader(const std::vector<CookiePair>& pairs) {
    std::string out;
    for (const auto& c : pairs) {
        if (!out.empty()) out += "; ";
        out += c.name;
        out += '=';
        out += c.value;
    }
    return out;
}

// The value may contain "=", since parsing splits at the first one. Tabs are listed separately
// because hasForbiddenControl lets them pass.
bool isUsablePair(const CookiePair& pair) {
    return !pair.name.empty() && !hasForbiddenControl(pair.name) && !hasForbiddenControl(pair.value) &&
           pair.name.find_first_of("=;\t") == std::string::npos && pair.value.find_first_of(";\t") == std::string::npos;
}

void mergeCookies(std::vector<CookiePair>& list, const std::vector<Cookie>& records, double now) {
    // Records take effect in order, so a cookie set and then expired in one answer ends up
    // removed.
    for (const auto& r : records) {
        if (r.isExpired(now)) {
            // The server deleted the cookie: it is not sent again.
            std::erase_if(list, [&](const CookiePair& p) { return p.name == r.name; });
            continue;
        }
        bool replaced = false;
        for (auto& p : list) {
            if (p.name == r.name) {
                p.value = r.value;
                replaced = true;
                // Stops at the first match; later pairs of the same name keep their old value.
                break;
            }
        }
        if (!replaced) list.push_back(CookiePair{r.name, r.value});
    }
}

void mergeCookies(std::vector<CookiePair>& list, const std::vector<Cookie>& records) {
    mergeCookies(list, records, nowSeconds());
}

}  // namespace net
