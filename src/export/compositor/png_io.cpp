#include "export/compositor/png_io.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace pv::export_compositor {

Result<RgbaImage> read_png(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!data)
    return Error("Failed to read the image " + path + ": " +
                 (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
  RgbaImage image{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                  std::vector<uint8_t>(data, data + size_t(width) * height * 4)};
  stbi_image_free(data);
  return image;
}

Status write_png(const std::string& path, const RgbaImage& image) {
  if (!stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                      image.pixels.data(), static_cast<int>(image.width * 4)))
    return Error("Failed to write the image " + path);
  return ok();
}

}  // namespace pv::export_compositor
