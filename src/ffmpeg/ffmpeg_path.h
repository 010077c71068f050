#pragma once
// Which ffmpeg executable every feature starts: the one beside the running program, else "ffmpeg" from the
// search path. Decided once per process on first use; any thread may call it, concurrent first callers wait
// for the one lookup.

#include <filesystem>
#include <optional>

namespace pv::ffmpeg {

// The encoder tool of this process: the full path of `ffmpeg` in the program's folder when anything (a file,
// a folder, a link) is there, else the bare name "ffmpeg", resolved through PATH at each start. Never fails.
const std::filesystem::path& ffmpeg_path();

// The lookup itself, given the running program's path (nullopt when it cannot be read). Logs its choice.
std::filesystem::path locate_ffmpeg(const std::optional<std::filesystem::path>& program_path);

// The name of the tool beside the program; this platform's executables carry no extension.
inline constexpr const char* bundled_ffmpeg_name = "ffmpeg";

}  // namespace pv::ffmpeg
