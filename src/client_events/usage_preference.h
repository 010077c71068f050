#pragma once
// The user's opt-out, kept as the marker file `disable-client-events` in the application data folder: its
// existence (any file or folder of that name) means usage events are off.

#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace pv::client_events {

inline constexpr std::string_view usage_marker_name = "disable-client-events";
inline constexpr std::string_view usage_marker_content = "disabled";

// Whether the marker's status can be read in `dir` (a marker that cannot be examined counts as absent).
bool usage_marker_present(const std::filesystem::path& dir);

// Enabled: removes the marker when present (nothing is touched otherwise). Disabled: creates the folder and
// writes the marker with its 8 bytes, replacing what it held. Failures carry the system's error text.
Status save_usage_preference(const std::filesystem::path& dir, bool enabled);

}  // namespace pv::client_events
