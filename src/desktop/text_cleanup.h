#pragma once
// Text read from other programs' windows: bytes that are not UTF-8 become U+FFFD, long texts are cut, and
// blank means only white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace pv::desktop {

// Valid UTF-8 of at most max_chars characters; invalid bytes become U+FFFD, and an embedded zero ends it.
std::string clean_window_text(std::string_view bytes, size_t max_chars);

// True when the text holds nothing but Unicode white space.
bool is_blank(std::string_view utf8);

}  // namespace pv::desktop
