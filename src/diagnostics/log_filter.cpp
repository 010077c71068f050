#include "diagnostics/log_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace pv::diagnostics {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A level word as the most verbose level it admits: 0 for off, 1 (error) to 5 (trace); -1 when it is no level.
int parse_level(std::string_view word) {
  const std::string text = lower(word);
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"off", "0"}, {"error", "1"}, {"warn", "2"}, {"info", "3"}, {"debug", "4"}, {"trace", "5"}};
  for (int i = 0; i < 6; ++i) {
    if (text == names[i].first || text == names[i].second) return i;
  }
  return -1;
}

// Targets are module paths: letters, digits, '_', ':' and '-' (crate-style names), nothing else.
bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.'; });
}

}  // namespace

Result<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = trim(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;  // "a=info,,b=warn" and a trailing comma are fine
    if (piece.find('=') == std::string_view::npos) {
      if (const int level = parse_level(piece); level >= 0) {
        filter.directives_.push_back({"", level});
      } else if (valid_target(piece)) {
        filter.directives_.push_back({std::string(piece), static_cast<int>(Level::trace)});
      } else {
        return Error("invalid filter directive `" + std::string(piece) + "`");
      }
      continue;
    }
    const size_t eq = piece.find('=');
    const std::string_view target = trim(piece.substr(0, eq));
    const int level = parse_level(trim(piece.substr(eq + 1)));
    if (!valid_target(target) || level < 0) return Error("invalid filter directive `" + std::string(piece) + "`");
    filter.directives_.push_back({std::string(target), level});
  }
  if (filter.directives_.empty()) return Error("the filter holds no directive");
  return filter;
}

LogFilter LogFilter::default_filter() {
  LogFilter filter;
  filter.directives_.push_back({"vireoscope", static_cast<int>(Level::info)});
  return filter;
}

LogFilter LogFilter::from_env_value(const char* value) {
  if (value == nullptr) return default_filter();
  auto parsed = parse(value);
  return parsed ? std::move(parsed).value() : default_filter();
}

LogFilter LogFilter::from_environment() { return from_env_value(std::getenv(filter_env_var)); }

bool LogFilter::admits(std::string_view target, Level level) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (target.substr(0, directive.target.size()) != directive.target) continue;
    // A later directive of the same specificity wins, as a later setting overrides an earlier one.
    if (best == nullptr || directive.target.size() >= best->target.size()) best = &directive;
  }
  return best != nullptr && static_cast<int>(level) <= best->max;
}

}  // namespace pv::diagnostics
