#include "os/fs/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "common/system_error_text.h"

namespace pv::os {
namespace fs = std::filesystem;
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

Status sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return Error("cannot open " + path.string() + ": " + system_error_message(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return Error("cannot flush " + path.string() + ": " + system_error_message(err));
  return ok();
}

}  // namespace

fs::path home_dir() {
  std::string home = env_or_empty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path app_data_dir() {
  std::string xdg = env_or_empty("XDG_DATA_HOME");
  fs::path base = (!xdg.empty() && fs::path(xdg).is_absolute()) ? fs::path(xdg) : home_dir() / ".local" / "share";
  return base / std::string(app_identifier);
}

fs::path log_dir() { return app_data_dir() / "logs"; }
fs::path projects_dir() { return app_data_dir() / "projects"; }

namespace {

// A folder named in $XDG_CONFIG_HOME/user-dirs.dirs (lines such as XDG_VIDEOS_DIR="$HOME/Videos"), else the
// fallback name inside the home folder.
fs::path user_dir(std::string_view key, std::string_view fallback) {
  std::string xdg_config = env_or_empty("XDG_CONFIG_HOME");
  fs::path config = !xdg_config.empty() ? fs::path(xdg_config) : home_dir() / ".config";
  std::ifstream dirs(config / "user-dirs.dirs");
  const std::string prefix = std::string(key) + "=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.rfind("$HOME", 0) == 0) return home_dir() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home_dir() / fallback;
}

}  // namespace

fs::path videos_dir() { return user_dir("XDG_VIDEOS_DIR", "Videos"); }

Result<uint64_t> free_space(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) {
    return Error("cannot read free space of " + path.string() + ": " + system_error_message(errno));
  }
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

Result<fs::path> final_path(const fs::path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) {
    return Error("cannot resolve " + path.string() + ": " + system_error_message(errno));
  }
  return fs::path(buffer);
}

Status replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Error("cannot rename " + from.string() + " to " + to.string() + ": " + system_error_message(errno));
  }
  return ok();
}

Status sync_file(const fs::path& path) { return sync_path(path, O_RDONLY); }
Status sync_dir(const fs::path& path) { return sync_path(path, O_RDONLY | O_DIRECTORY); }

Status write_file_durably(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error("cannot create " + tmp.string() + ": " + system_error_message(errno));
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e("cannot write " + tmp.string() + ": " + system_error_message(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    Error e("cannot flush " + tmp.string() + ": " + system_error_message(errno));
    ::close(fd);
    ::unlink(tmp.c_str());
    return e;
  }
  ::close(fd);
  if (Status s = replace_file(tmp, path); !s) {
    ::unlink(tmp.c_str());
    return s;
  }
  fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return sync_dir(parent);
}

Result<std::string> read_file(const fs::path& path, uint64_t max_bytes) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return Error("cannot read " + path.string() + ": " + ec.message());
  if (size > max_bytes) {
    return Error(path.string() + " is too large (" + std::to_string(size) + " bytes, at most " +
                 std::to_string(max_bytes) + ")");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error("cannot open " + path.string() + ": " + system_error_message(errno));
  std::string data;
  data.resize(size);
  in.read(data.data(), static_cast<std::streamsize>(size));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

Result<fs::path> make_private_temp_dir(std::string_view prefix) {
  std::string tmp = env_or_empty("TMPDIR");
  fs::path base = tmp.empty() ? fs::path("/tmp") : fs::path(tmp);
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error("cannot create a temporary folder in " + base.string() + ": " + system_error_message(errno));
  }
  return fs::path(pattern);
}

}  // namespace pv::os
