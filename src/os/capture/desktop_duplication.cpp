#include "os/capture/x_shm_image.h"

#include <poll.h>

namespace pv::os::capture {

struct DesktopDuplication::Impl {
  std::unique_ptr<x11::Connection> x;
  ScreenRect output;
  std::unique_ptr<ShmImage> image;
  ::Damage damage = None;
  int damage_base = 0;
  bool changed = true;  // the first acquire hands over the current image at once

  ~Impl() {
    // A connection the server dropped takes no more requests (Xlib would wait on it for good).
    if (x->broken()) {
      if (image) image->forget_server();
      image.reset();
      return;
    }
    image.reset();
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
};

Result<std::unique_ptr<DesktopDuplication>> DesktopDuplication::create(const ScreenRect& output) {
  if (output.width == 0 || output.height == 0) return Error("the output has no area");
  PV_TRY(GrabConnection grab, open_grab_connection());
  ::Display* display = grab.x->display();
  auto impl = std::make_unique<Impl>();
  impl->x = std::move(grab.x);
  impl->output = output;
  impl->damage_base = grab.damage_base;
  const int screen = DefaultScreen(display);
  PV_TRY(impl->image, ShmImage::create(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                       output.width, output.height));
  impl->damage = XDamageCreate(display, impl->x->root(), XDamageReportNonEmpty);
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
  XDamageSubtract(display, m.damage, None, None);
  if (!m.image->grab(m.x->root(), m.output.x, m.output.y, m.output.width, m.output.height)) {
    return Error(std::string(access_lost_text) + ": the monitor area " + std::to_string(m.output.width) + "x" +
                 std::to_string(m.output.height) + " at " + std::to_string(m.output.x) + "," +
                 std::to_string(m.output.y) + " is no longer on the screen");
  }
  return std::optional<FrameView>(m.image->view());
}

void DesktopDuplication::release_frame() {}

}  // namespace pv::os::capture
