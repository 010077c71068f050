#pragma once
// A monitor's image kept in this process and brought up to date with core-protocol reads (XGetImage), for X
// servers without shared memory (nested, remote and some virtual servers). Only the parts that changed need
// to be read again; the rest of the image stays as it was. For code inside src/os/capture only (this header
// includes Xlib).

#include "os/capture/x11_capture_headers.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.h"
#include "os/capture/capture.h"

namespace pv::os::capture {

class CoreImage {
public:
  // An image of width x height pixels, black until read.
  static Result<std::unique_ptr<CoreImage>> create(::Display* display, uint32_t width, uint32_t height);

  // Reads the parts (in image coordinates) from the drawable, where the image's top-left corner lies at
  // (origin_x, origin_y). False when the server refused one (the area is no longer inside the drawable, the
  // server is gone) or sent a pixel format this image cannot hold.
  bool read(::Drawable drawable, int origin_x, int origin_y, std::span<const ScreenRect> parts);
  // Pixels read since this was created.
  uint64_t pixels_read() const { return pixels_read_; }
  FrameView view() const;

private:
  CoreImage() = default;
  bool read_one(::Drawable drawable, int origin_x, int origin_y, const ScreenRect& part);
  ::Display* display_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> bgra_;  // rows of width * 4 bytes
  uint64_t pixels_read_ = 0;
};

}  // namespace pv::os::capture
