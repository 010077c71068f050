#include "export_children/export_temp_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

namespace pv::export_children {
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

}  // namespace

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
  fs::path attempt;
  for (int draw = 0; draw < max_name_draws; ++draw) {
    attempt = base / random_name();
    if (::mkdir(attempt.c_str(), 0700) == 0) return ExportTempDir(attempt);
    if (errno != EEXIST) return Error(std::string(std::strerror(errno)) + " at path " + quoted_path(attempt));
  }
  return Error("too many temporary files exist at path " + quoted_path(attempt));
}

ExportTempDir::~ExportTempDir() {
  if (path_.empty()) return;
  std::error_code ignored;  // a leftover folder is litter, not a failure of the export
  fs::remove_all(path_, ignored);
}

}  // namespace pv::export_children
