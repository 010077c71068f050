#pragma once
// A shared-memory image the X server writes grabs into, and the small X helpers both capture paths share.
// For code inside src/os/capture only (this header includes Xlib).

#include "os/capture/x11_capture_headers.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "common/error.h"
#include "os/capture/capture.h"

namespace pv::os::capture {

class ShmImage {
public:
  // A segment large enough for width x height pixels of the visual's depth (24 or 32 bits).
  static Result<std::unique_ptr<ShmImage>> create(::Display* display, ::Visual* visual, int depth, uint32_t width,
                                                  uint32_t height);
  ~ShmImage();
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;

  // Grabs width x height pixels at (x, y) of the drawable (at most the size the image was made for). False
  // when the server refused (the area is not inside the drawable, the window is unmapped, the server is gone).
  bool grab(::Drawable drawable, int x, int y, uint32_t width, uint32_t height);
  // Reads `count` rows from `first_row` on again, at the size of the last grab, into their place in the image
  // (the server writes them there: no copy on this side), the image's top-left corner at (x, y) of the
  // drawable. False when there was no grab yet or the server refused.
  bool grab_rows(::Drawable drawable, int x, int y, uint32_t first_row, uint32_t count);
  // The last grab.
  FrameView view() const;
  // The server is gone: the image then only releases its own memory, asking the server nothing.
  void forget_server() { server_gone_ = true; }

private:
  ShmImage() = default;
  ::Display* display_ = nullptr;
  ::Visual* visual_ = nullptr;
  int depth_ = 0;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  bool server_gone_ = false;
  uint32_t capacity_width_ = 0, capacity_height_ = 0;
  XImage* image_ = nullptr;  // header over the segment for the current grab size
  XImage* rows_ = nullptr;   // header over some rows of image_, moved for each grab_rows
};

// The refresh rate of the CRTC that shows most of the rectangle; nothing when the server reports none.
std::optional<uint32_t> refresh_rate(::Display* display, ::Window root, const ScreenRect& rect);

// The ancestor of a window that is a child of the root (the window manager's frame), or the window itself.
std::optional<::Window> top_level_ancestor(::Display* display, ::Window window);

// The damage event base of the connection; nothing without XDamage.
std::optional<int> damage_event_base(::Display* display);

// A connection of its own that can grab with MIT-SHM and watch XDamage, with the damage event base.
struct GrabConnection {
  std::unique_ptr<x11::Connection> x;
  int damage_base = 0;
};
Result<GrabConnection> open_grab_connection();

}  // namespace pv::os::capture
