#include "os/shell/http_range.h"

#include <charconv>

namespace pv::shell {

std::string RangeDecision::content_range(uint64_t file_size) const {
  if (outcome == RangeOutcome::unsatisfiable) return "bytes */" + std::to_string(file_size);
  return "bytes " + std::to_string(range.start) + "-" + std::to_string(range.start + range.length - 1) + "/" +
         std::to_string(file_size);
}

namespace {

std::optional<uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

RangeDecision decide_range(std::optional<std::string_view> header, uint64_t file_size, uint64_t max_open_length) {
  RangeDecision whole{RangeOutcome::whole, {0, file_size}};
  if (!header) return whole;
  std::string_view spec = trim(*header);
  if (!spec.starts_with("bytes=")) return whole;
  spec = trim(spec.substr(6));
  if (spec.find(',') != std::string_view::npos) return whole;
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view first = trim(spec.substr(0, dash));
  std::string_view last = trim(spec.substr(dash + 1));
  RangeDecision unsatisfiable{RangeOutcome::unsatisfiable, {}};

  if (first.empty()) {  // the last n bytes
    auto n = parse_number(last);
    if (!n) return whole;
    if (*n == 0 || file_size == 0) return unsatisfiable;
    uint64_t length = std::min(*n, file_size);
    return {RangeOutcome::partial, {file_size - length, length}};
  }
  auto start = parse_number(first);
  if (!start) return whole;
  if (*start >= file_size) return unsatisfiable;
  uint64_t end_inclusive = file_size - 1;
  if (!last.empty()) {
    auto end = parse_number(last);
    if (!end || *end < *start) return whole;
    end_inclusive = std::min(*end, file_size - 1);
  } else if (end_inclusive - *start + 1 > max_open_length) {
    end_inclusive = *start + max_open_length - 1;
  }
  return {RangeOutcome::partial, {*start, end_inclusive - *start + 1}};
}

}  // namespace pv::shell
