#pragma once
// A project's transcript.json: its exact layout, the rules a transcript must satisfy and the crash-safe
// replacement of the file.
//
// Any thread. Writers of one project folder are serialised inside write_transcript (an editor save meeting
// a transcription run's write), since both would share transcript.json.tmp and .bak.

#include <filesystem>
#include <optional>
#include <string>

#include "common/error.h"
#include "records/transcript.h"
#include "transcription/backed_up_replace.h"

namespace pv::transcription {

inline constexpr std::string_view transcript_file_name = "transcript.json";

// The file's bytes: two-space indentation, members in record order, no line break after the last brace.
std::string transcript_json(const records::TranscriptDocument& document);

// Schema 1, and every segment with a non-blank id seen once and an end after its start.
Status validate_transcript(const records::TranscriptDocument& document);

// Replaces folder/transcript.json by the document (.tmp then .bak protocol). Does not validate.
Status write_transcript(const std::filesystem::path& folder, const records::TranscriptDocument& document,
                        const RenameFn& rename = rename_path);

// Reads and checks folder/transcript.json; none when the project has no transcript. When only
// transcript.json.bak is there (a crash between the two renames of a save), the backup is read instead,
// with the same checks and the texts naming it.
Result<std::optional<records::TranscriptDocument>> read_project_transcript(const std::filesystem::path& folder);

}  // namespace pv::transcription
