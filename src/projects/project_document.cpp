#include "projects/project_document.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "common/error_codes.h"
#include "common/utf8.h"
#include "json/json.h"
#include "projects/file_io.h"
#include "projects/path_rules.h"
#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

constexpr size_t max_name_code_points = 100;

fs::path with_suffix(const fs::path& file, const char* suffix) {
  fs::path out = file;
  out += suffix;
  return out;
}

Result<ProjectDocument> parse_document_file(const fs::path& file, const std::string& bytes) {
  auto document = json::from_text<ProjectDocument>(bytes);
  if (!document) {
    return document.error().context("Failed to parse project " + file.string()).with_code(error_codes::file_damaged);
  }
  if (document->schema_version != 1) {
    return Error("Unsupported project schema version " + std::to_string(document->schema_version))
        .with_code(error_codes::file_damaged);
  }
  return document;
}

// Decodes UTF-8 into code points; text from the command layer is valid UTF-8, stray bytes count as themselves.
std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    char32_t cp = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

std::string to_utf8(const std::vector<char32_t>& points, size_t begin, size_t end) {
  std::string out;
  for (size_t i = begin; i < end; ++i) append_utf8(out, points[i]);
  return out;
}

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// Reads, changes and writes the document of a resolved project folder.
template <class Change>
Result<ProjectDocument> change_document(const fs::path& folder, Change change) {
  // Changes come from the UI thread and from task workers (an editor state is saved on a worker): one at a
  // time, so that no change is lost between another's read and write.
  static std::mutex change_lock;
  std::lock_guard lock(change_lock);
  PV_TRY(ProjectDocument document, read_project_document(folder));
  change(document);
  PV_TRY_STATUS(write_project_document(folder, document));
  return document;
}

}  // namespace

double stored_duration(double duration_seconds) {
  return duration_seconds > 0 ? duration_seconds : 0.0;  // NaN compares false and becomes 0 too
}

Result<ProjectDocument> read_project_document(const fs::path& folder) {
  fs::path file = folder / project_file_name;
  std::error_code error;
  auto bytes = read_file_bytes(file, error);
  if (!bytes && error == std::errc::no_such_file_or_directory) {
    // A save that stopped between moving the old document aside and putting the new one in place.
    std::error_code backup_error;
    if (auto backup = read_file_bytes(with_suffix(file, ".bak"), backup_error)) {
      return parse_document_file(file, *backup);
    }
  }
  if (!bytes) {
    return Error("Failed to read project " + file.string() + ": " + system_error_text(error))
        .with_code(error == std::errc::no_such_file_or_directory ? error_codes::file_missing
                                                                 : error_codes::file_damaged);
  }
  return parse_document_file(file, *bytes);
}

Status write_project_document(const fs::path& folder, const ProjectDocument& document) {
  // Every write of a project goes through the same project.json.tmp: two writers at once (a stop finishing the
  // recording while the editor saves) would interleave their bytes in it and commit a torn document. Writes
  // are rare and short, so one lock for all projects costs nothing; the later write still wins.
  static std::mutex write_lock;
  std::lock_guard lock(write_lock);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error("Failed to create project directory: " + system_error_text(error));

  const fs::path file = folder / project_file_name;
  const fs::path temp = with_suffix(file, ".tmp");
  const fs::path backup = with_suffix(file, ".bak");
  // Flushed before any rename, so that the document that ends up in place after a crash is complete.
  if (Status written = write_file_bytes(temp, json::to_pretty(document), true); !written) {
    return written.error().context("Failed to write project autosave");
  }
  if (path_exists(file)) {
    fs::remove(backup, error);
    fs::rename(file, backup, error);
    if (error) return Error("Failed to prepare project autosave: " + system_error_text(error));
  }
  fs::rename(temp, file, error);
  if (error) {
    std::error_code ignored;
    if (path_exists(backup)) fs::rename(backup, file, ignored);
    return Error("Failed to commit project autosave: " + system_error_text(error));
  }
  fs::remove(backup, error);
  (void)flush_folder(folder);
  return ok();
}

Result<ProjectDocument> load_project_document(const ProjectsEnv& env, const std::string& project_path) {
  PV_TRY(fs::path folder, resolve_project_folder(env, project_path));
  return read_project_document(folder);
}

Status set_project_open_state(const ProjectsEnv& env, const std::string& project_path, bool is_open) {
  PV_TRY(fs::path folder, resolve_project_folder(env, project_path));
  const int64_t now = env.now_ms ? env.now_ms() : system_now_ms();
  PV_TRY_STATUS(change_document(folder, [&](ProjectDocument& document) {
    document.is_open = is_open;
    document.updated_at_ms = now;
  }));
  return ok();
}

Result<ProjectDocument> save_project_editor_state(const ProjectsEnv& env, const std::string& project_path,
                                                  const EditorState& editor_state, double duration_seconds) {
  PV_TRY(fs::path folder, resolve_project_folder(env, project_path));
  const int64_t now = env.now_ms ? env.now_ms() : system_now_ms();
  return change_document(folder, [&](ProjectDocument& document) {
    document.editor_state = editor_state;
    document.duration_seconds = stored_duration(duration_seconds);
    document.updated_at_ms = now;
  });
}

Result<std::string> checked_project_name(const std::string& name) {
  auto points = code_points(name);
  size_t begin = 0;
  size_t end = points.size();
  while (begin < end && is_white_space(points[begin])) ++begin;
  while (end > begin && is_white_space(points[end - 1])) --end;
  bool valid = end > begin && end - begin <= max_name_code_points;
  for (size_t i = begin; valid && i < end; ++i) valid = !is_control(points[i]);
  if (!valid) return Error("Project name must contain 1\u2013100 characters without control characters");
  return to_utf8(points, begin, end);
}

Result<ProjectDocument> rename_project(const ProjectsEnv& env, const std::string& project_path,
                                       const std::string& name) {
  PV_TRY(fs::path root, validate_project_path(env, project_path));
  PV_TRY(std::string trimmed, checked_project_name(name));
  PV_TRY(fs::path folder, resolve_project_dir(root, fs::path(project_path)));
  const int64_t now = env.now_ms ? env.now_ms() : system_now_ms();
  return change_document(folder, [&](ProjectDocument& document) {
    document.name = trimmed;
    document.updated_at_ms = now;
  });
}

}  // namespace pv::projects
