#pragma once
// The sizes and crop boxes of both capture back ends, as pure functions: the even capture size, the crop box
// of an area or window inside the captured monitor, the encoded size with its fit into 3840 x 2160, and the
// bit rate that goes with it.
//
// Threads: any.

#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"

namespace pv::capture {

// The smallest crop side; smaller selections are widened to it (when the monitor allows).
inline constexpr uint32_t kMinimumCropSide = 128;
// The largest encoded size; larger requests are scaled down to fit, keeping the aspect ratio.
inline constexpr uint32_t kMaxEncodedWidth = 3840;
inline constexpr uint32_t kMaxEncodedHeight = 2160;
// Bit rates of the primary path: up to 1920 x 1080 pixels, and above.
inline constexpr uint64_t kFullHdPixels = 1920ull * 1080ull;
inline constexpr uint32_t kFullHdBitrate = 12'000'000;
inline constexpr uint32_t kAboveFullHdBitrate = 30'000'000;

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Width, height, x, y in pixels of the captured monitor (from its top-left corner).
struct CropBox {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  bool operator==(const CropBox&) const = default;
};

constexpr uint32_t round_down_to_even(uint32_t v) { return v & ~1u; }
inline PixelSize even_size(uint32_t width, uint32_t height) {
  return {round_down_to_even(width), round_down_to_even(height)};
}

// A value in points times the scale, rounded half away from zero, saturated to 32 bits (not-a-number is 0).
int32_t scaled_pixels(double points, double scale);

// Places a rectangle (pixels, relative to the monitor) inside a capture of W x H: a negative origin moves to 0,
// each side is widened to at least 128 and cut at the monitor's edge, then made even. A rectangle at or past
// an edge is moved back inside so that the crop keeps the minimum side (never 0 pixels); a capture too small
// to hold even 2 x 2 pixels refuses the target.
Result<CropBox> fit_crop_box(int32_t x, int32_t y, int32_t width, int32_t height, PixelSize capture);

// The area's crop: x, y, width, height in points times scale (DPI / 96), then fit_crop_box.
Result<CropBox> area_crop_box(double x, double y, double width, double height, double scale, PixelSize capture);

// The requested size raised to at least 128 x 128, scaled into 3840 x 2160 when the request is larger, then
// made even. Both back ends scale the raised values.
PixelSize encoded_size(uint32_t requested_width, uint32_t requested_height);

// 12 Mbit/s up to 1920 x 1080 encoded pixels, else 30 Mbit/s.
uint32_t recording_bitrate(PixelSize encoded);

// "(W, H, X, Y)" of a crop, or "None".
std::string crop_params_text(const std::optional<CropBox>& crop);

}  // namespace pv::capture
