#include "updater_service/package_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/system_error_text.h"
#include "os/fs/fs.h"
#include "os/process/process.h"

namespace pv::updater {

namespace {

Error system_error(std::string what, int code) { return Error(what + ": " + system_error_message(code)); }

Status write_executable(const std::filesystem::path& file, std::string_view bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return system_error("cannot create the update package " + file.string(), errno);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return system_error("cannot write the update package", code);
    }
    written += static_cast<size_t>(n);
  }
  // Flushed before it runs, so the package never starts from a half-written file.
  if (::fsync(fd) != 0 || ::fchmod(fd, 0700) != 0) {
    int code = errno;
    ::close(fd);
    return system_error("cannot flush the update package", code);
  }
  if (::close(fd) != 0) return system_error("cannot close the update package", errno);
  return ok();
}

}  // namespace

Result<std::filesystem::path> running_program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error("cannot find the running program: " + ec.message());
  return path;
}

Result<int> start_update_package(std::string_view package, const std::filesystem::path& running_program,
                                 int running_pid) {
  auto dir = os::make_private_temp_dir("pennyvale-update");
  if (!dir) return dir.error();
  const std::filesystem::path file = *dir / "pennyvale-update";
  if (auto written = write_executable(file, package); !written) return written.error();

  os::SpawnOptions options;
  options.argv = {file.string(), running_program.string(), std::to_string(running_pid)};
  options.new_session = true;  // outlives this process, which quits right after
  options.ends_with_this_process = false;
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) return child.error().context("cannot start the update package");
  return child->detach();
}

}  // namespace pv::updater
