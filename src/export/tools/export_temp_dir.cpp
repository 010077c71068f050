#include "export/tools/export_temp_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "common/system_error_text.h"

namespace pv::export_tools {
namespace {

namespace fs = std::filesystem;

// Enough draws that a folder full of leftovers still finds a free name, few enough to end on a broken one.
constexpr int max_name_draws = 1 << 16;

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_name() {
  // A small generator is enough: a name that exists is simply drawn again.
  thread_local std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::random_device{}() ^ std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::hash<std::thread::id>{}(std::this_thread::get_id())));
  std::uniform_int_distribution<size_t> pick(0, name_alphabet.size() - 1);
  std::string name = temp_dir_prefix;
  for (size_t i = 0; i < temp_dir_random_chars; ++i) name += name_alphabet[pick(generator)];
  return name;
}

bool looks_like_temp_dir_name(const std::string& name) {
  return name.size() == std::string_view(temp_dir_prefix).size() + temp_dir_random_chars &&
         name.rfind(temp_dir_prefix, 0) == 0;
}

// Creates the marker under a private name, locks it, then gives it its name: a sweep never sees a marker
// that nobody holds yet. Answers the descriptor that holds the lock.
Result<int> place_marker(const fs::path& dir) {
  const fs::path pending = dir / ".pennyvale-export.new";
  int fd = ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error(system_error_message(errno) + " at path " + quoted_path(pending));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(pending.c_str(), (dir / temp_dir_marker).c_str()) != 0) {
    int err = errno;
    ::close(fd);
    return Error(system_error_message(err) + " at path " + quoted_path(dir / temp_dir_marker));
  }
  return fd;
}

// True when the folder is ours and nobody holds its marker.
bool is_stale(const fs::path& dir) {
  int fd = ::open((dir / temp_dir_marker).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

std::mutex list_mutex;
std::optional<fs::path> parent_list;  // guarded by list_mutex

std::set<std::string> read_list(const fs::path& file) {
  std::set<std::string> parents;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '/') parents.insert(line);
  }
  return parents;
}

void write_list(const fs::path& file, const std::set<std::string>& parents) {
  std::error_code ec;
  if (parents.empty()) {
    fs::remove(file, ec);
    return;
  }
  fs::create_directories(file.parent_path(), ec);
  const fs::path pending = file.string() + ".new";
  {
    std::ofstream out(pending, std::ios::trunc);
    for (const auto& p : parents) out << p << '\n';
    if (!out) return;
  }
  fs::rename(pending, file, ec);
}

void note_parent(const fs::path& parent) {
  std::lock_guard lock(list_mutex);
  if (!parent_list) return;
  auto parents = read_list(*parent_list);
  if (parents.insert(parent.string()).second) write_list(*parent_list, parents);
}

bool holds_temp_dir_in_use(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (looks_like_temp_dir_name(name) && fs::exists(it->path() / temp_dir_marker) && !is_stale(it->path())) {
      return true;
    }
  }
  return false;
}

}  // namespace

size_t sweep_stale_temp_dirs(const fs::path& parent) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!looks_like_temp_dir_name(it->path().filename().string()) || !it->is_directory(kind) || it->is_symlink(kind)) {
      continue;
    }
    if (is_stale(it->path())) stale.push_back(it->path());
  }
  size_t removed = 0;
  for (const auto& dir : stale) {
    std::error_code ignored;
    if (fs::remove_all(dir, ignored) > 0) ++removed;
  }
  return removed;
}

void set_temp_dir_parent_list(fs::path list_file) {
  std::lock_guard lock(list_mutex);
  parent_list = list_file.empty() ? std::nullopt : std::optional<fs::path>(std::move(list_file));
}

void sweep_listed_temp_dir_parents() {
  std::lock_guard lock(list_mutex);
  if (!parent_list) return;
  std::set<std::string> kept;
  for (const auto& parent : read_list(*parent_list)) {
    sweep_stale_temp_dirs(parent);
    if (holds_temp_dir_in_use(parent)) kept.insert(parent);
  }
  write_list(*parent_list, kept);
}

std::string quoted_path(const fs::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

Result<ExportTempDir> ExportTempDir::create_in(const fs::path& parent) {
  std::error_code ec;
  fs::path base = parent.is_absolute() ? parent : fs::absolute(parent, ec);
  if (ec) return Error(ec.message() + " at path " + quoted_path(parent));
  sweep_stale_temp_dirs(base);
  fs::path attempt;
  for (int draw = 0; draw < max_name_draws; ++draw) {
    attempt = base / random_name();
    if (::mkdir(attempt.c_str(), 0700) == 0) {
      auto marker = place_marker(attempt);
      if (!marker) {
        std::error_code ignored;
        fs::remove_all(attempt, ignored);
        return marker.error();
      }
      note_parent(base);
      return ExportTempDir(attempt, *marker);
    }
    if (errno != EEXIST) return Error(system_error_message(errno) + " at path " + quoted_path(attempt));
  }
  return Error("too many temporary files exist at path " + quoted_path(attempt));
}

ExportTempDir::~ExportTempDir() {
  if (path_.empty()) return;
  std::error_code ignored;  // a leftover folder is litter, not a failure of the export
  fs::remove_all(path_, ignored);
  if (marker_fd_ >= 0) ::close(marker_fd_);  // after the removal: a sweep never races the owner
}

}  // namespace pv::export_tools
