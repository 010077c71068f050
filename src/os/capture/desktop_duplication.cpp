#include <poll.h>

#include "os/capture/core_image.h"
#include "os/capture/damage_plan.h"
#include "os/capture/x_shm_image.h"

namespace pv::os::capture {

// The image is read with shared memory when the server offers it (one copy of the whole monitor, no bytes
// through the socket), otherwise with core-protocol reads of only what changed. Without change notifications
// every acquire reads the whole monitor: nothing tells which part is new.
struct DesktopDuplication::Impl {
  std::unique_ptr<x11::Connection> x;
  ScreenRect output;
  std::unique_ptr<ShmImage> shm_image;
  std::unique_ptr<CoreImage> core_image;
  ::Damage damage = None;
  int damage_base = 0;
  XserverRegion damaged_region = None;  // core reads: where the changes of one acquire lie
  bool changed = true;                  // the first acquire hands over the current image at once
  bool whole_read_due = true;           // core reads: the first read, and every one without change notifications
  uint64_t shm_pixels_read = 0;

  ~Impl() {
    // A connection the server dropped takes no more requests (Xlib would wait on it for good).
    if (x->broken()) {
      if (shm_image) shm_image->forget_server();
      shm_image.reset();
      return;
    }
    shm_image.reset();
    if (damaged_region != None) XFixesDestroyRegion(x->display(), damaged_region);
    if (damage != None) XDamageDestroy(x->display(), damage);
    XSync(x->display(), False);
  }

  void drain_events() {
    ::Display* display = x->display();
    while (!x->broken() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_base + XDamageNotify) changed = true;
    }
  }

  // What changed since the last read, in monitor coordinates; the server's record of it is emptied.
  std::vector<ScreenRect> take_damaged_parts() {
    ::Display* display = x->display();
    XDamageSubtract(display, damage, None, damaged_region);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display, damaged_region, &count);
    std::vector<ScreenRect> damaged;
    for (int i = 0; rects && i < count; ++i)
      damaged.push_back(ScreenRect{rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return plan_damage_reads(damaged, output);
  }

  bool read() {
    ::Display* display = x->display();
    if (shm_image) {
      if (damage != None) XDamageSubtract(display, damage, None, None);
      shm_pixels_read += uint64_t{output.width} * output.height;
      return shm_image->grab(x->root(), output.x, output.y, output.width, output.height);
    }
    const ScreenRect whole{0, 0, output.width, output.height};
    if (whole_read_due || damage == None) {
      if (damage != None) XDamageSubtract(display, damage, None, None);
      whole_read_due = false;
      return core_image->read(x->root(), output.x, output.y, std::span(&whole, 1));
    }
    const std::vector<ScreenRect> parts = take_damaged_parts();
    return core_image->read(x->root(), output.x, output.y, parts);
  }

  FrameView view() const { return shm_image ? shm_image->view() : core_image->view(); }
};

Result<std::unique_ptr<DesktopDuplication>> DesktopDuplication::create(const ScreenRect& output) {
  if (output.width == 0 || output.height == 0) return Error("the output has no area");
  PV_TRY(auto connection, x11::Connection::open());
  ::Display* display = connection->display();
  auto impl = std::make_unique<Impl>();
  impl->x = std::move(connection);
  impl->output = output;
  const int screen = DefaultScreen(display);
  if (XShmQueryExtension(display)) {
    PV_TRY(impl->shm_image, ShmImage::create(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                             output.width, output.height));
  } else {
    PV_TRY(impl->core_image, CoreImage::create(display, output.width, output.height));
  }
  int fixes_event = 0, fixes_error = 0;
  const bool regions = XFixesQueryExtension(display, &fixes_event, &fixes_error);
  if (std::optional<int> damage_base = damage_event_base(display); damage_base && (impl->shm_image || regions)) {
    impl->damage_base = *damage_base;
    impl->damage = XDamageCreate(display, impl->x->root(), XDamageReportNonEmpty);
    if (!impl->shm_image) impl->damaged_region = XFixesCreateRegion(display, nullptr, 0);
  }
  XSync(display, False);
  if (impl->x->broken()) return Error("the X server connection was lost");
  return std::unique_ptr<DesktopDuplication>(new DesktopDuplication(std::move(impl)));
}

DesktopDuplication::DesktopDuplication(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopDuplication::~DesktopDuplication() = default;

const ScreenRect& DesktopDuplication::output() const { return impl_->output; }

Result<std::optional<FrameView>> DesktopDuplication::acquire_next_frame(std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  ::Display* display = m.x->display();
  if (m.damage == None) m.changed = true;  // nothing tells a change: every acquire reads the monitor
  m.drain_events();
  if (!m.changed) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || m.x->broken()) break;
      XFlush(display);
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left.count()));
      m.drain_events();
      if (m.changed) break;
    }
  }
  if (m.x->broken()) return Error(std::string(access_lost_text) + ": the X server connection was lost");
  if (!m.changed) return std::optional<FrameView>();
  m.changed = false;
  if (!m.read()) {
    if (m.x->broken()) return Error(std::string(access_lost_text) + ": the X server connection was lost");
    return Error(std::string(access_lost_text) + ": the monitor area " + std::to_string(m.output.width) + "x" +
                 std::to_string(m.output.height) + " at " + std::to_string(m.output.x) + "," +
                 std::to_string(m.output.y) + " is no longer on the screen");
  }
  return std::optional<FrameView>(m.view());
}

void DesktopDuplication::release_frame() {}

uint64_t DesktopDuplication::pixels_read() const {
  return impl_->core_image ? impl_->core_image->pixels_read() : impl_->shm_pixels_read;
}

}  // namespace pv::os::capture
