#include "export/command/background_image.h"

#include <spdlog/spdlog.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/base64.h"
#include "common/error.h"

namespace pv::export_command {
namespace {

bool is_webp(const std::string& bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

struct Size {
  uint32_t width = 0, height = 0;
};

Result<Size> header_size(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (is_webp(bytes)) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, bytes.size(), &w, &h)) return Error("invalid WebP header");
    return Size{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }
  int w = 0, h = 0, channels = 0;
  if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
      !stbi_info_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels)) {
    const char* reason = stbi_failure_reason();
    return Error(reason ? reason : "unknown image format");
  }
  return Size{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

Result<BackgroundImage> decode_pixels(const std::string& bytes, Size size) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  BackgroundImage image{size.width, size.height, {}};
  const size_t byte_count = static_cast<size_t>(size.width) * size.height * 4;
  if (is_webp(bytes)) {
    std::unique_ptr<uint8_t, decltype(&WebPFree)> pixels(WebPDecodeRGBA(data, bytes.size(), nullptr, nullptr),
                                                         &WebPFree);
    if (!pixels) return Error("invalid WebP data");
    image.pixels.assign(pixels.get(), pixels.get() + byte_count);
    return image;
  }
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels, 4), &stbi_image_free);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return Error(reason ? reason : "corrupt image");
  }
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  image.pixels.assign(pixels.get(), pixels.get() + static_cast<size_t>(w) * h * 4);
  return image;
}

BackgroundImage fit_texture(BackgroundImage image) {
  const uint32_t side = std::max(image.width, image.height);
  if (side <= max_texture_side) return image;
  const double scale = static_cast<double>(max_texture_side) / side;
  BackgroundImage out;
  out.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(image.width * scale)));
  out.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(image.height * scale)));
  out.width = std::min(out.width, max_texture_side);
  out.height = std::min(out.height, max_texture_side);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  stbir_resize_uint8(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                     out.pixels.data(), static_cast<int>(out.width), static_cast<int>(out.height), 0, 4);
  return out;
}

}  // namespace

std::optional<BackgroundImage> decode_background_image(const std::optional<std::string>& data_url) {
  if (!data_url) return std::nullopt;
  const size_t comma = data_url->find(',');
  const std::string_view payload =
      comma == std::string::npos ? std::string_view(*data_url) : std::string_view(*data_url).substr(comma + 1);
  auto bytes = decode_base64(payload);
  if (!bytes) {
    spdlog::error("Failed to decode base64 string: {}", bytes.error().to_string());
    return std::nullopt;
  }
  auto size = header_size(*bytes);
  if (size && (size->width > max_wallpaper_side || size->height > max_wallpaper_side ||
               static_cast<uint64_t>(size->width) * size->height > max_wallpaper_pixels)) {
    size = Error("image of " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                 " is larger than 16384 pixels a side or 64 megapixels");
  }
  if (size && (size->width == 0 || size->height == 0)) size = Error("image has no pixels");
  auto image = size ? decode_pixels(*bytes, *size) : Result<BackgroundImage>(size.error());
  if (!image) {
    spdlog::error("Failed to decode image from base64 bytes: {}", image.error().to_string());
    return std::nullopt;
  }
  spdlog::info("Successfully decoded background image: {}x{}", image->width, image->height);
  return fit_texture(std::move(*image));
}

}  // namespace pv::export_command
