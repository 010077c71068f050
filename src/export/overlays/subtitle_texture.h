#pragma once
// Paints the active subtitle cue into a transparent image the size of the output frame, in one of three looks:
// clean (drop shadow), outline, or boxed (a dark rounded box behind the text).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "export/rules/rgba_image.h"
#include "export/overlays/subtitle_font.h"
#include "export/overlays/subtitle_metrics.h"

namespace pv::export_overlays {

// The W x H image of one cue; the text is laid out, kept to the style's line limit, placed, spaced and drawn.
export_rules::RgbaImage render_subtitle_texture(SubtitleFont& font, int32_t width, int32_t height,
                                                const SubtitleFrame& frame);

// The renderer's subtitle state: its font (none when no usable font exists) and the key of the last image, so
// an unchanged cue is painted once. Owned by one renderer; not thread-safe.
class SubtitleOverlay {
public:
  SubtitleOverlay(std::unique_ptr<SubtitleFont> font, int32_t width, int32_t height);

  bool has_font() const { return font_ != nullptr; }
  // The new image to upload when `frame` differs from the last one painted; none when there is nothing to do
  // (no font, no frame, or the same cue and style as before).
  const export_rules::RgbaImage* update(const std::optional<SubtitleFrame>& frame);
  // How many images have been painted so far.
  uint64_t renders() const { return renders_; }

private:
  std::unique_ptr<SubtitleFont> font_;
  int32_t width_;
  int32_t height_;
  std::optional<std::string> last_key_;
  export_rules::RgbaImage image_;
  uint64_t renders_ = 0;
};

}  // namespace pv::export_overlays
