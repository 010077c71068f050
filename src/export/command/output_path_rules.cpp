#include "export/command/output_path_rules.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <fstream>
#include <string_view>

#include "common/error_codes.h"
#include "projects/path_text.h"
#include "projects/recording_roots.h"

namespace pv::export_command {
namespace fs = std::filesystem;

namespace {

bool has_extension(const fs::path& path, std::string_view wanted) {
  std::string ext = path.extension().string();
  if (ext.size() != wanted.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ext[i])) != wanted[i]) return false;
  }
  return true;
}

// The path with every link of its existing part resolved, so a link cannot carry an export into a root.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::weakly_canonical(path, error);
  return error ? path : out;
}

}  // namespace

bool looks_like_mp4_or_gif(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 12> head{};
  in.read(head.data(), head.size());
  const std::string_view bytes(head.data(), static_cast<size_t>(in.gcount()));
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return true;
  return bytes.size() >= 8 && bytes.substr(4, 4) == "ftyp";
}

Status check_output_path(const projects::ProjectsEnv& env, const fs::path& output, records::ExportFormat format) {
  const std::string text = output.string();
  if (!output.is_absolute()) return Error(output_not_absolute_text + text).with_code(error_codes::output_path_invalid);
  const bool gif = format == records::ExportFormat::gif;
  if (!has_extension(output, gif ? ".gif" : ".mp4")) {
    return Error((gif ? output_wrong_extension_gif_text : output_wrong_extension_mp4_text) + text)
        .with_code(error_codes::output_path_invalid);
  }

  PV_TRY(auto roots, projects::recording_roots(env));
  const fs::path target = resolved(output);
  for (const fs::path& root : roots) {
    auto canonical_root = projects::canonical_path(root);
    if (!canonical_root) continue;  // a configured folder that has gone away holds nothing to protect
    if (projects::path_lies_within(target, *canonical_root)) {
      return Error(output_in_recordings_text + text).with_code(error_codes::output_in_recordings);
    }
  }

  struct stat info {};
  if (::lstat(output.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return Error(output_not_a_file_text + text).with_code(error_codes::output_in_the_way);
    if (!looks_like_mp4_or_gif(output))
      return Error(output_not_media_text + text).with_code(error_codes::output_in_the_way);
  }
  return ok();
}

Status ensure_output_folder(const fs::path& output) {
  const fs::path folder = output.parent_path();
  if (folder.empty()) return ok();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return Error(output_folder_failed_text + folder.string() + ": " + error.message())
        .with_code(error_codes::output_folder_unusable);
  }
  return ok();
}

}  // namespace pv::export_command
