#pragma once
// The stable codes of the failures a user meets (pv::Error::code). The page says each in the user's language
// (webui/src/ui/user_error.ts holds the same list) and keeps the error's English text for the log. A code
// names what the user can act on, not where it happened; it is never renamed once a page reads it.

namespace pv::error_codes {

inline constexpr const char* folder_missing = "folder_missing";  // a project or export folder that has gone
inline constexpr const char* file_missing = "file_missing";      // a recording's or an export's file that has gone
inline constexpr const char* file_damaged = "file_damaged";      // there, but unreadable as what it should be
inline constexpr const char* output_in_recordings = "output_in_recordings";  // an export aimed into a recording root
inline constexpr const char* output_in_the_way = "output_in_the_way";        // an export would replace a non-video
inline constexpr const char* output_path_invalid = "output_path_invalid";    // not a full path with the format's ending
inline constexpr const char* output_folder_unusable = "output_folder_unusable";  // the folder cannot be made
inline constexpr const char* export_failed = "export_failed";  // reading, drawing or encoding stopped the export
inline constexpr const char* opener_failed = "opener_failed";  // no program answered to show a file or folder

}  // namespace pv::error_codes
