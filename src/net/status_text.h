#pragma once
// The standard reason phrases of HTTP status codes, for error texts.

#include <string>
#include <string_view>

namespace pv::net {

// "Not Found" for 404; empty for a code without a standard phrase.
std::string_view reason_phrase(long status);

// "404 Not Found", or "599 <unknown status code>" for a code without a standard phrase.
std::string status_with_reason(long status);

}  // namespace pv::net
