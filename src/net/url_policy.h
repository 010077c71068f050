#pragma once
// Which URLs the program may fetch: https with certificate checks anywhere, plain http only to this machine
// (127.0.0.0/8, ::1, localhost), so test servers on loopback work and nothing travels in the clear.

#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::net {

// True for "localhost", a dotted IPv4 address in 127.0.0.0/8 and "::1" (with or without brackets).
bool is_loopback_host(std::string_view host);

// Ok when the URL may be fetched; otherwise a text naming the refused scheme or host.
Status check_url_allowed(std::string_view url);

// The absolute URL a Location header points to, resolved against the URL that answered with it.
Result<std::string> resolve_location(std::string_view base_url, std::string_view location);

}  // namespace pv::net
