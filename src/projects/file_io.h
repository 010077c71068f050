#pragma once
// Small file operations with the system error code kept, so that messages can show the system's text and
// callers can tell a missing file from an unreadable one. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/error.h"

namespace pv::projects {

// Documents of this subsystem are small; anything larger is not one of ours and is refused.
inline constexpr uint64_t max_document_bytes = 64ull << 20;

// The whole file, or nullopt with the error code set (ENOENT for a missing file, EFBIG when too large).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::error_code& error);

// Creates or truncates the file and writes the bytes; with flush, also fsyncs it before closing.
// Fails with the system error text alone.
Status write_file_bytes(const std::filesystem::path& path, std::string_view bytes, bool flush);

// Writes through a sibling temporary file that is flushed and then renamed over the path, then flushes the
// folder: a crash leaves the old or the new content, never a torn file. Fails with the system error text alone.
Status replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Flushes a folder's entries (after a rename into it); failures are ignored by the callers that use it.
Status flush_folder(const std::filesystem::path& folder);

// Random letters and digits for temporary names.
std::string random_name_part(size_t length);

// Creates a new file with a random name (prefix followed by six random letters and digits) exclusively in the
// folder and keeps it open; the file is removed when the object ends unless it was renamed with persist().
class ExclusiveTempFile {
public:
  static Result<ExclusiveTempFile> create(const std::filesystem::path& folder, std::string_view prefix = ".tmp");
  ExclusiveTempFile(ExclusiveTempFile&& other) noexcept;
  ExclusiveTempFile& operator=(ExclusiveTempFile&&) = delete;
  ExclusiveTempFile(const ExclusiveTempFile&) = delete;
  ~ExclusiveTempFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  Status write_all(std::string_view bytes);
  Status flush();
  // Renames the file over target (replacing it); on failure the file is removed and the system text returned.
  Status persist(const std::filesystem::path& target);

private:
  ExclusiveTempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void close_fd();
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace pv::projects
