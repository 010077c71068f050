#include "os/shell/asset_scope.h"

#include <system_error>

namespace pv::shell {

namespace fs = std::filesystem;

void AssetScope::allow_directory(const fs::path& dir, bool recursive) {
  std::lock_guard lock(mutex_);
  entries_.push_back({dir.lexically_normal(), recursive});
}

void AssetScope::allow_pattern(std::string_view pattern) {
  if (pattern.ends_with("/**")) {
    allow_directory(fs::path(std::string(pattern.substr(0, pattern.size() - 3))), true);
  } else if (pattern.ends_with("/*")) {
    allow_directory(fs::path(std::string(pattern.substr(0, pattern.size() - 2))), false);
  } else {
    allow_directory(fs::path(std::string(pattern)), true);
  }
}

namespace {

bool is_inside(const fs::path& root, const fs::path& candidate, bool recursive) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (c == candidate.end() || *r != *c) return false;
  }
  size_t rest = 0;
  for (; c != candidate.end(); ++c) ++rest;
  return recursive ? rest >= 1 : rest == 1;
}

}  // namespace

Result<fs::path> AssetScope::resolve(std::string_view requested) const {
  fs::path path{std::string(requested)};
  if (!path.is_absolute()) return Error("forbidden path: " + std::string(requested));
  for (const auto& part : path) {
    if (part == ".." || part == ".") return Error("forbidden path: " + std::string(requested));
  }
  std::error_code ec;
  fs::path final_path = fs::canonical(path, ec);
  if (ec) return Error("not found: " + std::string(requested)).with_kind(ErrorKind::not_found);
  if (!fs::is_regular_file(final_path, ec))
    return Error("not found: " + std::string(requested)).with_kind(ErrorKind::not_found);

  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries = entries_;
  }
  for (const auto& entry : entries) {
    // The folder itself may sit behind a link (a recording folder on another disk); compare final paths.
    fs::path root = fs::canonical(entry.dir, ec);
    if (ec) continue;
    if (is_inside(root, final_path, entry.recursive)) return final_path;
  }
  return Error("forbidden path: " + std::string(requested));
}

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return Error("malformed percent escape");
    int hi = hex(text[i + 1]);
    int lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return Error("malformed percent escape");
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return Error("encoded NUL in path");
    out.push_back(c);
    i += 2;
  }
  return out;
}

std::string percent_encode_path(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

}  // namespace pv::shell
