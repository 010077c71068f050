#include "updater_service/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace pv::updater {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool read_number(std::string_view s, uint64_t& out) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return Error("invalid version `" + std::string(text) + "`: " + std::string(why));
  };
  SemanticVersion v;
  std::string_view rest = text;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    for (auto id : split_dots(build)) {
      if (!is_identifier(id)) return invalid("bad build metadata");
    }
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(rest.substr(dash + 1))) {
      if (!is_identifier(id)) return invalid("bad pre-release identifier");
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return invalid("leading zero in a pre-release number");
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split_dots(rest);
  if (core.size() != 3) return invalid("expected MAJOR.MINOR.PATCH");
  if (!read_number(core[0], v.major) || !read_number(core[1], v.minor) || !read_number(core[2], v.patch)) {
    return invalid("bad version number");
  }
  return v;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release ranks above its pre-releases.
    return b.pre_release.size() == 0
               ? (a.pre_release.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
               : std::strong_ordering::greater;
  }
  size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // No leading zeros, so a longer number is a larger one.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (auto c = x.compare(y) <=> 0; c != 0) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace pv::updater
