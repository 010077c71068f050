#pragma once
// The sizes, limits and colours a subtitle style stands for at a given output size, and the key that says
// whether a cue must be painted anew. Pure functions: any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "export/rules/subtitle_frame.h"
#include "records/export_style.h"
#include "export/rules/rgba_image.h"

namespace pv::export_overlays {

// Which cue shows is a rule of the export (export/rules/subtitle_frame.h); the overlays paint it.
using export_rules::SubtitleFrame;

// What one style means in pixels for a W x H output.
struct SubtitleMetrics {
  float font_px = 0;             // clamp(font size, 32, 80) x min(W, H) / 1080
  uint32_t lines = 1;            // 1 for max lines 0, else at most 3
  float max_line_width = 0;      // clamp(max width, 0.55, 0.94) x W
  float line_height_factor = 1;  // clamp(line height, 0.9, 1.6)
  float centre_y = 0;            // clamp(position, 0.55, 0.92) x H
  float letter_spacing = 0;      // clamp(letter spacing, -0.04, 0.2) x font_px
  int32_t outline_radius = 1;    // clamp(round(0.075 x font_px), 1, 4)
  int32_t bold_reach = 0;        // faux bold: the fill is drawn at offsets -bold_reach..bold_reach
  float box_margin_x = 0;        // boxed look: 0.55 x font_px
  float box_margin_y = 0;        // boxed look: 0.34 x font_px
  float box_radius = 4;          // boxed look: max(0.42 x font_px, 4)
};

SubtitleMetrics subtitle_metrics(const records::SubtitleStyle& style, int32_t width, int32_t height);

// The colours of the three looks.
inline constexpr export_rules::Rgba subtitle_shadow_colour{0, 0, 0, 170};
inline constexpr int32_t subtitle_shadow_dx = 2;
inline constexpr int32_t subtitle_shadow_dy = 3;
inline constexpr export_rules::Rgba subtitle_outline_colour{0, 0, 0, 245};
inline constexpr export_rules::Rgba subtitle_box_colour{10, 10, 14, 214};

// "#RRGGBB" or "RRGGBB" (white space around it ignored) as an opaque colour; anything else is white.
export_rules::Rgba parse_subtitle_colour(std::string_view text);

// Faux-bold reach of a font weight: 0 below 600, 1 up to 799, 2 from 800.
int32_t faux_bold_reach(uint16_t weight);

// Where the top edge of a text block `block_height` tall lands: centred on `centre_y`, kept inside the image.
float subtitle_block_top(float block_height, float centre_y, int32_t image_height);

// The spacing added between neighbouring glyphs of a line of `glyphs` glyphs spanning `line_span` pixels: a
// positive spacing shrinks so the widened line still fits in `max_width`.
float fitted_letter_spacing(float spacing, float max_width, float line_span, size_t glyphs);

// The cue text and every style value that changes the picture, joined with "|"; equal keys give equal images.
std::string subtitle_cache_key(const SubtitleFrame& frame);

}  // namespace pv::export_overlays
