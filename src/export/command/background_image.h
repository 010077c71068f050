#pragma once
// The wallpaper of an export, sent by the front end as a data URL: base64 read strictly, the image recognised by
// its content (PNG, JPEG, GIF, BMP, WebP) and turned into 8-bit RGBA. The size is read from the image's header
// before anything is decoded, and an image too large to be a wallpaper is refused; one larger than the
// renderer's textures take is scaled down to fit. Nothing here fails the export: a wallpaper that does not
// decode is logged and left out.
//
// Threads: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/rules/rgba_image.h"

namespace pv::export_command {

// 4 bytes a pixel, rows from the top: the image type the renderer takes.
using BackgroundImage = export_rules::RgbaImage;

// Refused above these: the data URL is outside input, and decoding allocates width x height x 4 bytes.
inline constexpr uint32_t max_wallpaper_side = 16384;
inline constexpr uint64_t max_wallpaper_pixels = 64ull * 1000 * 1000;
// The renderer's textures end here; a larger image is scaled down to fit, its aspect kept.
inline constexpr uint32_t max_texture_side = 8192;

std::optional<BackgroundImage> decode_background_image(const std::optional<std::string>& data_url);

}  // namespace pv::export_command
