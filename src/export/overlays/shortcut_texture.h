#pragma once
// The keyboard-shortcut label: a rounded dark box with a light rim and the label in an 8 x 8 bitmap font,
// drawn into a 512 x 96 image that the compositor shows near the bottom of the frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/rules/rgba_image.h"

namespace pv::export_overlays {

inline constexpr int32_t shortcut_texture_width = 512;
inline constexpr int32_t shortcut_texture_height = 96;
// Longer labels are cut: 28 characters at scale 2 fill the widest box (504 pixels).
inline constexpr size_t shortcut_label_max_chars = 28;
inline constexpr export_rules::Rgba shortcut_rim_colour{255, 255, 255, 45};
inline constexpr export_rules::Rgba shortcut_fill_colour{17, 18, 23, 232};
inline constexpr export_rules::Rgba shortcut_text_colour{248, 248, 250, 255};

// The label's ASCII characters (others dropped), at most 28, drawn centred; fully transparent when none is
// left. Pure: any thread.
export_rules::RgbaImage render_shortcut_texture(std::string_view label);

// The renderer's label state: paints a label only when its text differs byte for byte from the last one.
class ShortcutOverlay {
public:
  // The new image to upload, or none when there is no label or the label is the one uploaded last.
  const export_rules::RgbaImage* update(std::optional<std::string_view> label);
  uint64_t renders() const { return renders_; }

private:
  std::optional<std::string> last_label_;
  export_rules::RgbaImage image_;
  uint64_t renders_ = 0;
};

}  // namespace pv::export_overlays
