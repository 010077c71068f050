#pragma once
// What the renderer is told about each output frame besides the source texture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/export_style.h"

namespace pv::compositor {

struct ZoomState {
  float scale = 1;
  float offset_x = 0.5f;  // zoom centre in zoomed uv
  float offset_y = 0.5f;
};

enum class ClickKind : uint8_t { left = 0, right = 1, none = 2 };

struct OverlayState {
  std::optional<std::string> shortcut_label;
  float shortcut_opacity = 0;
  float click_x = 0.5f, click_y = 0.5f;  // source uv
  float click_progress = 0;
  ClickKind click_kind = ClickKind::none;
};

struct SubtitleFrame {
  std::string text;
  records::SubtitleStyle style;
  bool operator==(const SubtitleFrame&) const = default;
};

enum class CursorShape : uint8_t { arrow = 0, hand = 1, text_beam = 2 };

struct CursorState {
  float x = 0.5f, y = 0.5f;  // hotspot in source uv
  bool render = false;
  float opacity = 1;
  float scale = 1;
  uint8_t shape = 0;  // CursorShape; other values are clamped by the shader
};

// Straight-alpha RGBA pixels, rows top to bottom, tightly packed.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace pv::compositor
