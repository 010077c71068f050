#include "os/capture/still_image.h"

#include <cstring>
#include <thread>

#include "os/capture/x_shm_image.h"

namespace pv::os::capture {

namespace {

void copy_frame(const FrameView& frame, StillImage& out) {
  out.width = frame.width;
  out.height = frame.height;
  const size_t row = static_cast<size_t>(frame.width) * 4;
  out.bgra.resize(row * frame.height);
  for (uint32_t y = 0; y < frame.height; ++y) {
    std::memcpy(out.bgra.data() + y * row, frame.pixels.data() + y * frame.row_pitch, row);
  }
}

// Unmapped, or gone: either way it no longer covers anything.
Result<bool> left_screen(::Display* display, ::Window window) {
  std::optional<::Window> top = top_level_ancestor(display, window);
  if (!top) return true;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, *top, &attributes)) return true;
  return attributes.map_state == IsUnmapped;
}

}  // namespace

Result<StillImage> grab_after_unmap(uint64_t hidden, const ScreenRect& rect, const SettleLimits& limits) {
  {
    auto x = x11::Connection::open();
    if (!x) return x.error().context("could not open the display to wait for the window");
    const auto deadline = std::chrono::steady_clock::now() + limits.unmap_limit;
    for (;;) {
      PV_TRY(bool gone, left_screen((*x)->display(), static_cast<::Window>(hidden)));
      if (gone) break;
      if (std::chrono::steady_clock::now() > deadline) return Error("the window did not leave the screen in time");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  PV_TRY(auto duplication, DesktopDuplication::create(rect));
  StillImage image;
  PV_TRY(auto first, duplication->acquire_next_frame(std::chrono::milliseconds(0)));
  if (!first) return Error("the screen could not be read");
  copy_frame(*first, image);
  const auto deadline = std::chrono::steady_clock::now() + limits.settle_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    PV_TRY(auto next, duplication->acquire_next_frame(limits.quiet));
    if (!next) break;
    copy_frame(*next, image);
  }
  return image;
}

}  // namespace pv::os::capture
