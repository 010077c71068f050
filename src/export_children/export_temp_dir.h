#pragma once
// The private working folder of an export or a camera transcode: ".tmp" and six random letters or digits,
// created beside the final file so that the finished file reaches its place by a rename on the same volume,
// and removed with everything in it when the owner ends, by any path.
//
// Threads: one owner; creation may run on any thread (the name generator is per thread).

#include <filesystem>
#include <string>

#include "common/error.h"

namespace pv::export_children {

// Draws names until one is free. A failure reads "<system message> at path \"<attempted folder>\"", or, when
// every draw was taken, "too many temporary files exist at path ...". A relative parent is taken from the
// current directory.
class ExportTempDir {
public:
  static Result<ExportTempDir> create_in(const std::filesystem::path& parent);

  ExportTempDir(ExportTempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ExportTempDir& operator=(ExportTempDir&&) = delete;
  ExportTempDir(const ExportTempDir&) = delete;
  ExportTempDir& operator=(const ExportTempDir&) = delete;
  ~ExportTempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
  explicit ExportTempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

inline constexpr const char* temp_dir_prefix = ".tmp";
inline constexpr size_t temp_dir_random_chars = 6;

// A path as the error texts quote it: in double quotes, with backslashes and quotes escaped.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace pv::export_children
