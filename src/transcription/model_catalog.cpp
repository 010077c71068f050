#include "transcription/model_catalog.h"

#include <cctype>
#include <cstdlib>

#include "transcription/texts.h"

#ifndef PV_MODEL_BASE_URL_DEFAULT
#define PV_MODEL_BASE_URL_DEFAULT "https://huggingface.co/ggerganov/whisper.cpp/resolve/main"
#endif

namespace pv::transcription {
namespace {

std::string setting(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

bool is_hex_digest(std::string_view text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The digest PENNYVALE_MODEL_SHA1 gives this id; malformed pairs are skipped.
std::optional<std::string> digest_override(std::string_view id) {
  const std::string list = setting("PENNYVALE_MODEL_SHA1", "");
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = pair.substr(0, equals);
    std::string_view digest = pair.substr(equals + 1);
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    while (!digest.empty() && digest.back() == ' ') digest.remove_suffix(1);
    if (key == id && is_hex_digest(digest)) return lower(digest);
  }
  return std::nullopt;
}

}  // namespace

std::vector<TranscriptionModelEntry> model_catalog() {
  std::string base = setting("PENNYVALE_MODEL_BASE_URL", PV_MODEL_BASE_URL_DEFAULT);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<TranscriptionModelEntry> rows{
      {"large-v3-turbo-q5_0", std::string(whisper_cpp_engine), "Whisper Turbo",
       "Recommended for Chinese and mixed Chinese-English speech", "547 MB", "ggml-large-v3-turbo-q5_0.bin", "",
       "e050f7970618a659205450ad97eb95a18d69c9ee", true},
      {"small", std::string(whisper_cpp_engine), "Whisper Small", "Uses less memory and works well on older devices",
       "466 MB", "ggml-small.bin", "", "55356645c2b361a969dfd0ef2c5a50d530afd8d5", false},
  };
  for (TranscriptionModelEntry& row : rows) {
    row.download_url = base + "/" + row.file_name;
    if (auto digest = digest_override(row.id)) row.sha1 = *digest;
  }
  return rows;
}

std::optional<TranscriptionModelEntry> find_model(std::string_view id) {
  for (TranscriptionModelEntry& row : model_catalog()) {
    if (row.id == id) return std::move(row);
  }
  return std::nullopt;
}

Result<TranscriptionModelEntry> require_model(std::string_view id) {
  auto row = find_model(id);
  if (!row) return Error(texts::fill(texts::unknown_model, id));
  return std::move(*row);
}

Status verify_model_digest(std::string_view computed, std::string_view expected) {
  if (computed.size() != expected.size() || lower(computed) != lower(expected)) {
    return Error(std::string(texts::integrity_failed));
  }
  return ok();
}

}  // namespace pv::transcription
