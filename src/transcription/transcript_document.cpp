#include "transcription/transcript_document.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "common/utf8.h"
#include "json/json.h"
#include "projects/file_io.h"
#include "projects/path_text.h"
#include "transcription/texts.h"

namespace pv::transcription {
namespace fs = std::filesystem;

namespace {

// One lock per project folder written by this process; folders are few, so the map is never pruned.
std::mutex& folder_lock(const fs::path& folder) {
  static std::mutex map_mutex;
  static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(map_mutex);
  auto& slot = locks[folder.lexically_normal()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// Decodes one code point at text[i]; 0 length when the bytes are not well-formed UTF-8.
size_t decode(std::string_view text, size_t i, char32_t& point) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  point = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

bool is_valid_utf8(std::string_view text) {
  char32_t point = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = decode(text, i, point);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool is_blank(std::string_view text) {
  char32_t point = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = decode(text, i, point);
    if (length == 0 || !is_white_space(point)) return false;
    i += length;
  }
  return true;
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Result<records::TranscriptDocument> read_transcript_file(const fs::path& path) {
  std::error_code error;
  std::optional<std::string> bytes = projects::read_file_bytes(path, error);
  if (!bytes) return Error(texts::fill(texts::read_transcript, path.string(), projects::system_error_text(error)));
  if (!is_valid_utf8(*bytes)) {
    return Error(texts::fill(texts::read_transcript, path.string(), "stream did not contain valid UTF-8"));
  }
  auto document = json::from_text<records::TranscriptDocument>(*bytes);
  if (!document) return Error(texts::fill(texts::parse_transcript, path.string(), document.error().to_string()));
  PV_TRY_STATUS(validate_transcript(*document));
  return std::move(*document);
}

}  // namespace

std::string transcript_json(const records::TranscriptDocument& document) { return json::to_pretty(document); }

Status validate_transcript(const records::TranscriptDocument& document) {
  if (document.schema_version != 1) {
    return Error(texts::fill(texts::unsupported_schema, std::to_string(document.schema_version)));
  }
  std::set<std::string_view> seen;
  for (const records::TranscriptSegment& segment : document.segments) {
    if (is_blank(segment.id) || segment.end_ms <= segment.start_ms || !seen.insert(segment.id).second) {
      return Error(std::string(texts::invalid_segment));
    }
  }
  return ok();
}

Status write_transcript(const fs::path& folder, const records::TranscriptDocument& document, const RenameFn& rename) {
  // Our writer serialises every document (texts with stray bytes are written with replacement characters).
  const std::string bytes = transcript_json(document);
  std::lock_guard serialised(folder_lock(folder));
  return replace_with_backup(folder / transcript_file_name, bytes,
                             {texts::write_transcript, texts::prepare_transcript, texts::save_transcript}, rename);
}

Result<std::optional<records::TranscriptDocument>> read_project_transcript(const fs::path& folder) {
  const fs::path path = folder / transcript_file_name;
  fs::path backup = path;
  backup += ".bak";
  std::error_code error;
  const bool present = fs::exists(fs::symlink_status(path, error)) || projects::path_exists(path);
  if (is_existing_file(path)) {
    PV_TRY(auto document, read_transcript_file(path));
    return std::optional(std::move(document));
  }
  if (!present && is_existing_file(backup)) {
    PV_TRY(auto document, read_transcript_file(backup));
    return std::optional(std::move(document));
  }
  return std::optional<records::TranscriptDocument>();
}

}  // namespace pv::transcription
