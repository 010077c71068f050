#include "export/overlays/subtitle_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pv::export_overlays {

using export_rules::Rgba;

namespace {

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view white = " \t\n\r\f\v";
  const size_t begin = text.find_first_not_of(white);
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(white);
  return text.substr(begin, end - begin + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned hexadecimal number as a general parser reads it: an optional "+", then at least one digit.
bool parse_hex(std::string_view digits, uint32_t& value) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

std::string_view preset_name(records::SubtitlePreset preset) {
  switch (preset) {
    case records::SubtitlePreset::clean:
      return "clean";
    case records::SubtitlePreset::outline:
      return "outline";
    case records::SubtitlePreset::boxed:
      return "boxed";
  }
  return "outline";
}

}  // namespace

SubtitleMetrics subtitle_metrics(const records::SubtitleStyle& style, int32_t width, int32_t height) {
  SubtitleMetrics m;
  const float shorter = static_cast<float>(std::min(width, height));
  m.font_px = std::clamp(style.font_size, 32.0f, 80.0f) * shorter / 1080.0f;
  m.lines = style.max_lines == 0 ? 1 : std::min<uint32_t>(style.max_lines, 3);
  m.max_line_width = std::clamp(style.max_width, 0.55f, 0.94f) * static_cast<float>(width);
  m.line_height_factor = std::clamp(style.line_height, 0.9f, 1.6f);
  m.centre_y = std::clamp(style.position, 0.55f, 0.92f) * static_cast<float>(height);
  m.letter_spacing = std::clamp(style.letter_spacing, -0.04f, 0.2f) * m.font_px;
  m.outline_radius = std::clamp(static_cast<int32_t>(std::round(0.075f * m.font_px)), 1, 4);
  m.bold_reach = faux_bold_reach(style.font_weight);
  m.box_margin_x = 0.55f * m.font_px;
  m.box_margin_y = 0.34f * m.font_px;
  m.box_radius = std::max(0.42f * m.font_px, 4.0f);
  return m;
}

Rgba parse_subtitle_colour(std::string_view text) {
  constexpr Rgba white{255, 255, 255, 255};
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() == 7 && trimmed.front() == '#') trimmed.remove_prefix(1);
  if (trimmed.size() != 6) return white;
  uint32_t value = 0;
  if (!parse_hex(trimmed, value)) return white;
  return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 255};
}

int32_t faux_bold_reach(uint16_t weight) {
  if (weight >= 800) return 2;
  if (weight >= 600) return 1;
  return 0;
}

float subtitle_block_top(float block_height, float centre_y, int32_t image_height) {
  const float h = std::max(block_height, 0.0f);
  return std::min(std::max(static_cast<float>(image_height) - h, 0.0f), std::max(centre_y - h / 2.0f, 0.0f));
}

float fitted_letter_spacing(float spacing, float max_width, float line_span, size_t glyphs) {
  if (spacing <= 0 || glyphs < 2) return spacing;
  return std::min(spacing, std::max(max_width - line_span, 0.0f) / static_cast<float>(glyphs - 1));
}

std::string subtitle_cache_key(const SubtitleFrame& frame) {
  const records::SubtitleStyle& s = frame.style;
  std::string key = frame.text;
  const auto add = [&key](std::string_view part) {
    key += '|';
    key += part;
  };
  add(preset_name(s.preset));
  add(s.font_family == records::SubtitleFontFamily::serif ? "serif" : "sans");
  add(std::to_string(s.font_weight));
  add(s.color);
  add(fixed(s.font_size, 1));
  add(fixed(s.position, 3));
  add(fixed(s.line_height, 2));
  add(fixed(s.letter_spacing, 2));
  add(std::to_string(s.max_lines));
  add(fixed(s.max_width, 2));
  return key;
}

}  // namespace pv::export_overlays
