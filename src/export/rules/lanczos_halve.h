#pragma once
// Halving an RGBA image with a separable Lanczos filter (a = 3): each channel on its own (straight alpha),
// edge texels repeated, rounded to the nearest value.

#include "export/rules/rgba_image.h"

namespace pv::export_rules {

// Width and height become (w / 2, h / 2), rounded down.
RgbaImage halve_lanczos3(const RgbaImage& source);

}  // namespace pv::export_rules
