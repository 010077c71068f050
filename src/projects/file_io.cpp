#include "projects/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

Status write_fd(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error(system_error_text(last_error()));
    data += n;
    left -= static_cast<size_t>(n);
  }
  return ok();
}

}  // namespace

std::optional<std::string> read_file_bytes(const fs::path& path, std::error_code& error) {
  error.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error();
    return std::nullopt;
  }
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = last_error();
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > max_document_bytes) {
      error = std::error_code(EFBIG, std::system_category());
      ::close(fd);
      return std::nullopt;
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Status write_file_bytes(const fs::path& path, std::string_view bytes, bool flush) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error(system_error_text(last_error()));
  Status written = write_fd(fd, bytes);
  if (written && flush && ::fsync(fd) != 0) written = Error(system_error_text(last_error()));
  if (::close(fd) != 0 && written) written = Error(system_error_text(last_error()));
  return written;
}

Status flush_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error(system_error_text(last_error()));
  int rc = ::fsync(fd);
  std::error_code error = last_error();
  ::close(fd);
  if (rc != 0) return Error(system_error_text(error));
  return ok();
}

Status replace_file_atomically(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  PV_TRY(auto temp, ExclusiveTempFile::create(folder, "." + path.filename().string() + ".tmp"));
  PV_TRY_STATUS(temp.write_all(bytes));
  PV_TRY_STATUS(temp.flush());
  PV_TRY_STATUS(temp.persist(path));
  (void)flush_folder(folder);
  return ok();
}

std::string random_name_part(size_t length) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) out += alphabet[pick(engine)];
  return out;
}

// Six characters, as the folder listings of the application show them; collisions are redrawn.
static constexpr size_t temp_name_length = 6;
// Beyond this many collisions something else is wrong (a folder full of our names); give up with EEXIST.
static constexpr int temp_name_attempts = 100;

Result<ExclusiveTempFile> ExclusiveTempFile::create(const fs::path& folder, std::string_view prefix) {
  std::error_code error;
  for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
    fs::path candidate = folder / (std::string(prefix) + random_name_part(temp_name_length));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return ExclusiveTempFile(candidate, fd);
    error = last_error();
    if (errno != EEXIST) break;
  }
  return Error(system_error_text(error));
}

ExclusiveTempFile::ExclusiveTempFile(ExclusiveTempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), kept_(other.kept_) {
  other.fd_ = -1;
  other.kept_ = true;
}

ExclusiveTempFile::~ExclusiveTempFile() {
  close_fd();
  if (!kept_) ::unlink(path_.c_str());
}

void ExclusiveTempFile::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status ExclusiveTempFile::write_all(std::string_view bytes) {
  if (fd_ < 0) return Error(system_error_text(EBADF));
  return write_fd(fd_, bytes);
}

Status ExclusiveTempFile::flush() {
  if (fd_ < 0) return Error(system_error_text(EBADF));
  if (::fsync(fd_) != 0) return Error(system_error_text(last_error()));
  return ok();
}

Status ExclusiveTempFile::persist(const fs::path& target) {
  close_fd();
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    Error failure(system_error_text(last_error()));
    ::unlink(path_.c_str());
    kept_ = true;
    return failure;
  }
  kept_ = true;
  return ok();
}

}  // namespace pv::projects
