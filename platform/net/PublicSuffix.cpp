#include "net/PublicSuffix.h"

#include <libpsl.h>

namespace net {
namespace {

// libpsl's context is immutable once loaded and safe to share between threads.
const psl_ctx_t* suffixList() {
    static const psl_ctx_t* ctx = [] {
        // The newest of the built-in list and the system's file; the built-in
        // one when the file cannot be read.
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return ctx;
}

// Lower-case ASCII, one trailing dot removed, brackets of an IPv6 literal kept.
std::string normalised(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::string out(host);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isIpv4(std::string_view s) {
    int parts = 0;
    size_t i = 0;
    while (i <= s.size()) {
        size_t start = i;
        int value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            value = value * 10 + (s[i] - '0');
            if (value > 255 || i - start >= 3) return false;
            ++i;
        }
        if (i == start) return false;
        ++parts;
        if (i == s.size()) break;
        if (s[i] != '.') return false;
        ++i;
    }
    return parts == 4;
}

}  // namespace

bool isIpLiteral(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return true;
    if (host.find(':') != std::string_view::npos) return true;
    std::string_view h = host;
    if (!h.empty() && h.back() == '.') h.remove_suffix(1);
    return isIpv4(h);
}

std::optional<std::string> registrableDomain(std::string_view host) {
    const std::string h = normalised(host);
    if (h.empty() || isIpLiteral(h) || h.front() == '.') return std::nullopt;
    const psl_ctx_t* ctx = suffixList();
    if (!ctx) return std::nullopt;
    const char* domain = psl_registrable_domain(ctx, h.c_str());
    if (!domain || !*domain) return std::nullopt;
    return std::string(domain);
}

bool isPublicSuffix(std::string_view host) {
    const std::string h = normalised(host);
    if (h.empty() || isIpLiteral(h)) return false;
    const psl_ctx_t* ctx = suffixList();
    return ctx && psl_is_public_suffix2(ctx, h.c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace net
