#pragma once
// The texts of a failing update download, in one place: the updater shows them to the user as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::updater::download_error {

Error request(const Error& cause);
Error probe_status(long status);
Error range_status(long status);
Error stream_status(long status);
// The header's text, "<missing>" when absent, "non-UTF-8 value" when it holds other than visible ASCII and tabs.
Error content_range(std::optional<std::string_view> header);
Error range_mismatch(uint64_t start, uint64_t end, uint64_t total, uint64_t got_start, uint64_t got_end,
                     uint64_t got_total);
Error body_length(uint64_t expected, uint64_t received);
Error content_length(uint64_t expected, uint64_t got);
Error invalid_length(std::string_view header);
Error empty();
Error too_large(uint64_t size);

// Visible ASCII, spaces and tabs only: what a header value must be to be read as text.
bool is_header_text(std::string_view value);

}  // namespace pv::updater::download_error
