#include "projects/path_text.h"

#include <cstring>

namespace pv::projects {
namespace fs = std::filesystem;

std::vector<std::string> path_components(const fs::path& path) {
  const std::string& text = path.native();
  std::vector<std::string> parts;
  if (!text.empty() && text.front() == '/') parts.emplace_back("/");
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('/', i);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(i, end - i);
    if (!piece.empty() && piece != ".") parts.push_back(std::move(piece));
    i = end + 1;
  }
  return parts;
}

bool is_absolute_path(const fs::path& path) { return !path.native().empty() && path.native().front() == '/'; }

bool has_parent_component(const fs::path& path) {
  for (const auto& part : path_components(path)) {
    if (part == "..") return true;
  }
  return false;
}

bool paths_equal(const fs::path& a, const fs::path& b) { return path_components(a) == path_components(b); }

bool path_lies_within(const fs::path& a, const fs::path& b) {
  auto inner = path_components(a);
  auto outer = path_components(b);
  if (outer.size() > inner.size()) return false;
  for (size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  return true;
}

namespace {
fs::path join_components(const std::vector<std::string>& parts, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (parts[i] == "/") {
      text = "/";
      continue;
    }
    if (!text.empty() && text.back() != '/') text += '/';
    text += parts[i];
  }
  return fs::path(text);
}
}  // namespace

std::optional<fs::path> parent_of(const fs::path& path) {
  auto parts = path_components(path);
  if (parts.empty() || (parts.size() == 1 && parts[0] == "/")) return std::nullopt;
  if (parts.size() == 1) return std::nullopt;
  return join_components(parts, parts.size() - 1);
}

std::optional<std::string> last_name_of(const fs::path& path) {
  auto parts = path_components(path);
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
  return parts.back();
}

std::vector<std::string> components_below(const fs::path& path, const fs::path& base) {
  auto inner = path_components(path);
  size_t skip = path_components(base).size();
  if (skip >= inner.size()) return {};
  return std::vector<std::string>(inner.begin() + static_cast<std::ptrdiff_t>(skip), inner.end());
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return Error(system_error_text(ec));
  return resolved;
}

}  // namespace pv::projects
