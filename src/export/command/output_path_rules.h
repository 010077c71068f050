#pragma once
// What an export may write: the file the user names must be a full path ending in the chosen format's
// extension, must lie outside every recording root (an export must never replace a recording's raw.mp4,
// events.db or project.json), and may replace an existing file only when that file is itself an MP4 or a GIF.
// The folder is made when it is missing (a fresh account's videos folder, or a chosen folder that has gone).
//
// Threads: any; every call reads the roots and the file system anew.

#include <filesystem>
#include <string>

#include "common/error.h"
#include "projects/projects_env.h"
#include "records/export_request.h"

namespace pv::export_command {

// Each text names the rule that was broken; the path follows it.
inline constexpr const char* output_not_absolute_text = "The export file must be given as a full path: ";
inline constexpr const char* output_wrong_extension_mp4_text = "An MP4 export must be saved to a file ending in .mp4: ";
inline constexpr const char* output_wrong_extension_gif_text = "A GIF export must be saved to a file ending in .gif: ";
inline constexpr const char* output_in_recordings_text =
    "Exports cannot be saved inside the Pennyvale recordings folder; choose another folder: ";
inline constexpr const char* output_not_a_file_text = "The export would replace something that is not a file: ";
inline constexpr const char* output_not_media_text =
    "The export would replace a file that is not an MP4 or GIF video, so it is left alone: ";
inline constexpr const char* output_folder_failed_text = "Cannot create the export folder ";

// Checks the normalised output path against the rules above; a failure says which rule, and nothing is made.
Status check_output_path(const projects::ProjectsEnv& env, const std::filesystem::path& output,
                         records::ExportFormat format);

// Makes the output's folder (and its parents) when it is missing.
Status ensure_output_folder(const std::filesystem::path& output);

// Whether the file's first bytes are those of an MP4 (an ftyp box first) or a GIF ("GIF87a"/"GIF89a").
bool looks_like_mp4_or_gif(const std::filesystem::path& file);

}  // namespace pv::export_command
