#include "os/capture/core_image.h"

#include <cstring>

namespace pv::os::capture {

Result<std::unique_ptr<CoreImage>> CoreImage::create(::Display* display, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return Error("cannot grab an empty area");
  std::unique_ptr<CoreImage> image(new CoreImage());
  image->display_ = display;
  image->width_ = width;
  image->height_ = height;
  image->bgra_.assign(size_t{width} * height * 4, 0);
  return image;
}

bool CoreImage::read(::Drawable drawable, int origin_x, int origin_y, std::span<const ScreenRect> parts) {
  for (const ScreenRect& part : parts) {
    if (!read_one(drawable, origin_x, origin_y, part)) return false;
  }
  return true;
}

bool CoreImage::read_one(::Drawable drawable, int origin_x, int origin_y, const ScreenRect& part) {
  if (part.x < 0 || part.y < 0 || part.width == 0 || part.height == 0 ||
      uint64_t{static_cast<uint32_t>(part.x)} + part.width > width_ ||
      uint64_t{static_cast<uint32_t>(part.y)} + part.height > height_)
    return false;
  XImage* got =
      XGetImage(display_, drawable, origin_x + part.x, origin_y + part.y, part.width, part.height, AllPlanes, ZPixmap);
  if (!got) return false;
  // 24- and 32-bit visuals arrive as 32 bits a pixel; other depths are not recorded.
  const bool usable = got->bits_per_pixel == 32 && got->data && static_cast<uint32_t>(got->width) == part.width &&
                      static_cast<uint32_t>(got->height) == part.height &&
                      got->bytes_per_line >= static_cast<int>(part.width * 4);
  if (usable) {
    const size_t row_bytes = size_t{part.width} * 4;
    const size_t pitch = size_t{width_} * 4;
    uint8_t* to = bgra_.data() + static_cast<size_t>(part.y) * pitch + static_cast<size_t>(part.x) * 4;
    const auto* from = reinterpret_cast<const uint8_t*>(got->data);
    for (uint32_t y = 0; y < part.height; ++y) {
      uint8_t* row = to + y * pitch;
      const uint8_t* source = from + static_cast<size_t>(y) * static_cast<size_t>(got->bytes_per_line);
      if (got->byte_order == LSBFirst) {
        std::memcpy(row, source, row_bytes);
      } else {
        // A big-endian server sends each pixel as X R G B.
        for (size_t i = 0; i < row_bytes; i += 4) {
          row[i] = source[i + 3];
          row[i + 1] = source[i + 2];
          row[i + 2] = source[i + 1];
          row[i + 3] = source[i];
        }
      }
    }
    pixels_read_ += uint64_t{part.width} * part.height;
  }
  XDestroyImage(got);
  return usable;
}

FrameView CoreImage::view() const {
  FrameView view;
  view.width = width_;
  view.height = height_;
  view.row_pitch = size_t{width_} * 4;
  view.pixels = std::span<const uint8_t>(bgra_.data(), bgra_.size());
  view.content_width = width_;
  view.content_height = height_;
  return view;
}

}  // namespace pv::os::capture
