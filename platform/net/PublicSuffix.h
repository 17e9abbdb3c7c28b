// Registrable domains by the public suffix list: the part of a host name that
// one owner can register ("example.co.uk" of "forum.example.co.uk"), below which
// names belong to that owner, and above which names are shared by everyone
// ("co.uk", "com", "blogspot.com").
//
// The list is the system's (Debian's publicsuffix package), read through libpsl
// once per process; libpsl's built-in copy is used when it is newer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The registrable domain of a host name, lower-case, without a trailing dot:
// "Forum.Example.CO.UK." -> "example.co.uk", "foo.blogspot.com" ->
// "foo.blogspot.com". Nothing when the host is itself a public suffix
// ("co.uk", "blogspot.com", "localhost"), an IP address (v4 or v6), or empty.
std::optional<std::string> registrableDomain(std::string_view host);

// True when the host name is a public suffix ("com", "co.uk", "blogspot.com").
bool isPublicSuffix(std::string_view host);

// True for an IPv4 address in dotted form or an IPv6 literal (with or without
// brackets).
bool isIpLiteral(std::string_view host);

}  // namespace net
