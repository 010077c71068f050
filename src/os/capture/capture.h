#pragma once
// Screen and window capture from the X server, in the two shapes the capture back ends expect:
//
// - CaptureSession (the primary path): a capture item for a monitor (its rectangle of the root window) or a
//   window (through XComposite, so a covered window still records), and a layer thread that grabs with MIT-SHM
//   and calls the frame-arrived handler: one frame at once when capture starts, so a still screen still
//   confirms its first frame, then one per change the server reports (XDamage), at most at the display's rate.
//   Only the rows the server reports changed are read again into the image the layer keeps, and the frame
//   names the changed rectangles, so the back end copies and converts only those; once a second the whole
//   item is read, so a change the server left out of its reports lasts a second at most.
//   The server's silence is checked: after half a second without a notification the layer grabs and
//   compares, and once it finds a change that went unreported it compares a grab at every interval instead.
// - DesktopDuplication (the fallback path): one monitor, "acquire next frame" with a time-out that a damage
//   notification ends early, then a grab of the monitor's rectangle. It needs only the core protocol: with
//   MIT-SHM the whole monitor is grabbed into shared memory, without it only the changed rectangles are read
//   with XGetImage (the whole monitor when the server reports no changes: then every acquire reads it all).
//   A grab that fails is the access-lost case.
//
// The pointer is never part of a grabbed image: the server leaves its cursor out of every image it returns.
//
// Threads: each object holds its own X connection. A CaptureSession calls its handler on its own layer thread,
// one call at a time; close() (or the destructor) may run on any other thread and returns once the thread has
// ended, after which the handler is never called again. A DesktopDuplication is used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "common/error.h"
#include "common/pixel_region.h"
#include "os/display/display.h"

namespace pv::os::capture {

// What the X server offers for capture.
struct Support {
  bool shared_memory = false;  // MIT-SHM: grabs without a copy through the socket
  bool damage = false;         // change notifications
  bool composite = false;      // window contents kept off-screen, also while covered
};

// Asks $DISPLAY; fails when it cannot be opened.
Result<Support> query_support();

// One grabbed image: BGRA bytes (the fourth byte is not alpha and may hold anything), rows of row_pitch bytes.
// Valid only during the call that hands it over.
struct FrameView {
  std::span<const uint8_t> pixels;
  size_t row_pitch = 0;
  uint32_t width = 0;  // of the grabbed pixels
  uint32_t height = 0;
  // The size of the source now. A window that grew is grabbed only up to the size it had when the capture
  // started, so these may be larger than width and height.
  uint32_t content_width = 0;
  uint32_t content_height = 0;
  // Where this image may differ from the one handed over before it (the rest is the same bytes); nothing when
  // any part may differ (the first image, a new size, a source that reports no changes).
  std::optional<PixelRegion> changed;
};

// What a CaptureSession records.
class CaptureItem {
public:
  // A monitor: its rectangle of the root window.
  static Result<CaptureItem> create_for_monitor(const ScreenRect& rect);
  // A top-level window by its (client) id; the window manager's frame around it is recorded with it, as the
  // window's stored bounds include it. Fails when the window does not exist.
  static Result<CaptureItem> create_for_window(uint64_t window);

  // The size when the item was created.
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool is_window() const { return window_ != 0; }
  uint64_t window() const { return window_; }               // the recorded X window (the frame, when there is one)
  const ScreenRect& monitor_rect() const { return rect_; }  // monitor items only

private:
  ScreenRect rect_;
  uint64_t window_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

using FrameArrivedHandler = std::function<void(const FrameView& frame)>;
// Called once on the layer thread when the delivery ends by itself (the server connection was lost, or a
// monitor's grabs kept failing for 2 s), never after close().
using CaptureEndedHandler = std::function<void(const Error& reason)>;

class CaptureSession {
public:
  // Opens a connection, sets up the grab and starts the layer thread. Fails when MIT-SHM, XDamage or (for a
  // window) XComposite is missing, or the item cannot be read. Frames come at most at the display's rate and
  // at most once per min_interval; a change that comes sooner is delivered once the interval has passed, so
  // the newest image always arrives, however briefly the screen changed.
  static Result<std::unique_ptr<CaptureSession>> start(const CaptureItem& item, FrameArrivedHandler handler,
                                                       CaptureEndedHandler on_ended = {},
                                                       std::chrono::nanoseconds min_interval = {});
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Stops the layer thread and waits for it; safe to call twice.
  void close();
  // The most frames per second the layer delivers: the monitor's refresh rate (60 when the server reports none).
  uint32_t max_rate() const;
  // Grabs that failed so far (a window that was unmapped, a monitor that shrank away).
  uint64_t failed_grabs() const;
  // Changes the server made without a notification, found by the grab the layer makes after half a second
  // of silence; after the first, the layer compares grabs at every interval instead.
  uint64_t unreported_changes() const;

  struct Impl;

private:
  explicit CaptureSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class DesktopDuplication {
public:
  // Duplicates the monitor with this rectangle of the root window.
  static Result<std::unique_ptr<DesktopDuplication>> create(const ScreenRect& output);
  ~DesktopDuplication();
  DesktopDuplication(const DesktopDuplication&) = delete;
  DesktopDuplication& operator=(const DesktopDuplication&) = delete;

  const ScreenRect& output() const;

  // The desktop image once it has changed since the last acquired frame (the first call answers at once),
  // nothing when it did not change within the time-out. The image stays valid until release_frame() or the
  // next acquire. A failed grab or a lost server connection fails with access_lost_text in the message.
  Result<std::optional<FrameView>> acquire_next_frame(std::chrono::milliseconds timeout);
  void release_frame();
  // Pixels read from the server so far: what the reads cost (with shared memory every read is the whole
  // monitor; without it, only the changed parts after the first).
  uint64_t pixels_read() const;

  struct Impl;

private:
  explicit DesktopDuplication(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

inline constexpr const char* access_lost_text = "the desktop image can no longer be read (access lost)";

}  // namespace pv::os::capture
