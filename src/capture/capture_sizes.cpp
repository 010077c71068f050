#include "capture/capture_sizes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pv::capture {
namespace {

// One axis of fit_crop_box: origin and length inside [0, extent).
struct Span {
  uint32_t origin = 0;
  uint32_t length = 0;
};

Span fit_axis(int32_t origin, int32_t length, uint32_t extent) {
  const uint32_t even_extent = round_down_to_even(extent);
  int64_t o = origin <= 0 ? 0 : std::min<int64_t>(origin, extent);
  const int64_t wanted = std::max<int64_t>(length, kMinimumCropSide);
  int64_t l = std::min<int64_t>(wanted, int64_t{extent} - o);
  // At (or near) the far edge the cut would leave less than the minimum: move the origin back so the crop
  // keeps the minimum side (or the whole extent, when that is smaller).
  const int64_t minimum = std::min<int64_t>(kMinimumCropSide, even_extent);
  if (l < minimum) {
    l = minimum;
    o = int64_t{extent} - minimum;
  }
  return {static_cast<uint32_t>(o), round_down_to_even(static_cast<uint32_t>(l))};
}

}  // namespace

int32_t scaled_pixels(double points, double scale) {
  const double v = std::round(points * scale);  // halves away from zero
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

Result<CropBox> fit_crop_box(int32_t x, int32_t y, int32_t width, int32_t height, PixelSize capture) {
  if (capture.width < 2 || capture.height < 2) {
    return Error("The capture area cannot be recorded: the display is only " + std::to_string(capture.width) + "x" +
                 std::to_string(capture.height) + " pixels");
  }
  const Span h = fit_axis(x, width, capture.width);
  const Span v = fit_axis(y, height, capture.height);
  return CropBox{h.length, v.length, h.origin, v.origin};
}

Result<CropBox> area_crop_box(double x, double y, double width, double height, double scale, PixelSize capture) {
  return fit_crop_box(scaled_pixels(x, scale), scaled_pixels(y, scale), scaled_pixels(width, scale),
                      scaled_pixels(height, scale), capture);
}

PixelSize encoded_size(uint32_t requested_width, uint32_t requested_height) {
  double w = std::max(requested_width, kMinimumCropSide);
  double h = std::max(requested_height, kMinimumCropSide);
  if (requested_width > kMaxEncodedWidth || requested_height > kMaxEncodedHeight) {
    double s = std::min(kMaxEncodedWidth / w, kMaxEncodedHeight / h);
    if (std::isnan(kMaxEncodedHeight / h)) s = kMaxEncodedWidth / w;
    w = std::clamp(w * s, 0.0, 4294967295.0);
    h = std::clamp(h * s, 0.0, 4294967295.0);
  }
  return even_size(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

uint32_t recording_bitrate(PixelSize encoded) {
  return uint64_t{encoded.width} * encoded.height <= kFullHdPixels ? kFullHdBitrate : kAboveFullHdBitrate;
}

std::string crop_params_text(const std::optional<CropBox>& crop) {
  if (!crop) return "None";
  return "(" + std::to_string(crop->width) + ", " + std::to_string(crop->height) + ", " + std::to_string(crop->x) +
         ", " + std::to_string(crop->y) + ")";
}

}  // namespace pv::capture
