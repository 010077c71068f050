#pragma once
// Query values that callers hand us, made safe to paste into a page address: a "&" or "#" in them would
// otherwise start a key or a fragment of its own. Pure; any thread.

#include <string>
#include <string_view>

namespace pv::windows {

// Percent-encodes every byte except the letters, digits and -_.!~*'() (the characters a URL component keeps
// as they are), so the values the front end sends today ("transcription", "area") come out unchanged.
std::string encode_url_component(std::string_view value);

}  // namespace pv::windows
