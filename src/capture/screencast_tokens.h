#pragma once
// The screen-cast portal's restore tokens, one per kind of source (a monitor's token does not restore a
// window), kept in the data folder so that the portal asks the user once, not at every take.

#include <filesystem>
#include <string>

#include "common/error.h"
#include "os/screencast/screencast_portal.h"

namespace pv::capture {

// <data folder>/screencast-token-monitor or -window.
std::filesystem::path screencast_token_file(os::screencast::SourceKind source);

// The kept token, or "" when none was kept or the file cannot be read.
std::string load_screencast_token(const std::filesystem::path& file);

// Keeps the token (an empty one removes the file).
Status save_screencast_token(const std::filesystem::path& file, const std::string& token);

}  // namespace pv::capture
