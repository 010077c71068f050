#pragma once
#include <string_view>

namespace pv::shell {
// The MIME type the webview needs for a file name, by its extension; application/octet-stream otherwise.
std::string_view mime_type_for(std::string_view file_name);
}  // namespace pv::shell
