#pragma once
// The private working folder of an export or a camera transcode: ".tmp" and six random letters or digits,
// created beside the final file so that the finished file reaches its place by a rename on the same volume,
// and removed with everything in it when the owner ends, by any path.
//
// A process that is killed cannot remove its folder, so each one holds a marker file that says it is ours,
// locked (flock) by its owner for the folder's whole life; the kernel drops the lock however the owner ends.
// A marked folder whose marker nobody holds is a leftover: creating a folder first sweeps the leftovers of the
// same parent, and each parent is noted in a list (when one is set) that the next start sweeps.
//
// Threads: one owner; creation may run on any thread (the name generator is per thread).

#include <filesystem>
#include <string>

#include "common/error.h"

namespace pv::export_tools {

// Draws names until one is free. A failure reads "<system message> at path \"<attempted folder>\"", or, when
// every draw was taken, "too many temporary files exist at path ...". A relative parent is taken from the
// current directory.
class ExportTempDir {
public:
  static Result<ExportTempDir> create_in(const std::filesystem::path& parent);

  ExportTempDir(ExportTempDir&& other) noexcept : path_(std::move(other.path_)), marker_fd_(other.marker_fd_) {
    other.path_.clear();
    other.marker_fd_ = -1;
  }
  ExportTempDir& operator=(ExportTempDir&&) = delete;
  ExportTempDir(const ExportTempDir&) = delete;
  ExportTempDir& operator=(const ExportTempDir&) = delete;
  ~ExportTempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
  ExportTempDir(std::filesystem::path path, int marker_fd) : path_(std::move(path)), marker_fd_(marker_fd) {}
  std::filesystem::path path_;
  int marker_fd_ = -1;  // holds the marker's lock
};

inline constexpr const char* temp_dir_prefix = ".tmp";
inline constexpr size_t temp_dir_random_chars = 6;
// The file inside each of our temporary folders; an unmarked ".tmp" folder is not ours and is never touched.
inline constexpr const char* temp_dir_marker = ".pennyvale-export";

// Removes the marked folders in parent whose owner has ended; answers how many went. Folders in use, unmarked
// folders and errors are left alone (a leftover is litter, not a failure).
size_t sweep_stale_temp_dirs(const std::filesystem::path& parent);

// The file that lists the parents of temporary folders, one absolute path a line (unset or empty: none is kept).
void set_temp_dir_parent_list(std::filesystem::path list_file);
// Sweeps every listed parent, then keeps only those that still hold a folder in use.
void sweep_listed_temp_dir_parents();

// A path as the error texts quote it: in double quotes, with backslashes and quotes escaped.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace pv::export_tools
