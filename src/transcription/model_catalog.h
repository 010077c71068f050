#pragma once
// The built-in catalogue of speech models. The download address and the expected digests are settings, as
// the program may be pointed at a mirror (tests point it at a loopback server):
//   PENNYVALE_MODEL_BASE_URL  the folder the files are fetched from; a row's URL is it, "/", its file name
//                             (default: the build's PV_MODEL_BASE_URL_DEFAULT)
//   PENNYVALE_MODEL_SHA1      "<id>=<40 hex digits>" pairs separated by commas, replacing those rows' digests
// Both are read at every lookup. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pv::transcription {

struct TranscriptionModelEntry {
  std::string id;
  std::string engine_id;
  std::string name;
  std::string description;
  std::string size_label;
  std::string file_name;
  std::string download_url;
  std::string sha1;  // 40 lower-case hexadecimal digits
  bool recommended = false;
};

inline constexpr std::string_view whisper_cpp_engine = "whisper_cpp";

// The rows in catalogue order, with the settings applied.
std::vector<TranscriptionModelEntry> model_catalog();
// The row with exactly this id.
std::optional<TranscriptionModelEntry> find_model(std::string_view id);
// The row, or "Unknown transcription model: {id}".
Result<TranscriptionModelEntry> require_model(std::string_view id);

// Same length and equal with ASCII letters compared without regard to case, or the integrity error.
Status verify_model_digest(std::string_view computed, std::string_view expected);

}  // namespace pv::transcription
