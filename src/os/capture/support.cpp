#include "os/capture/x_shm_image.h"

namespace pv::os::capture {

Result<Support> query_support() {
  PV_TRY(auto x, x11::Connection::open());
  ::Display* display = x->display();
  Support support;
  support.shared_memory = XShmQueryExtension(display) == True;
  support.damage = damage_event_base(display).has_value();
  int event_base = 0, error_base = 0, major = 0, minor = 2;
  // Naming a window's pixmap needs Composite 0.2 or later.
  support.composite = XCompositeQueryExtension(display, &event_base, &error_base) &&
                      XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
  return support;
}

Result<CaptureItem> CaptureItem::create_for_monitor(const ScreenRect& rect) {
  if (rect.width == 0 || rect.height == 0) return Error("the monitor has no area");
  CaptureItem item;
  item.rect_ = rect;
  item.width_ = rect.width;
  item.height_ = rect.height;
  return item;
}

Result<CaptureItem> CaptureItem::create_for_window(uint64_t window) {
  PV_TRY(auto x, x11::Connection::open());
  ::Display* display = x->display();
  std::optional<::Window> top = top_level_ancestor(display, static_cast<::Window>(window));
  XWindowAttributes attributes{};
  if (!top || !XGetWindowAttributes(display, *top, &attributes)) {
    return Error("the window " + std::to_string(window) + " does not exist");
  }
  if (attributes.width <= 0 || attributes.height <= 0) return Error("the window has no area");
  CaptureItem item;
  item.window_ = *top;
  item.width_ = static_cast<uint32_t>(attributes.width);
  item.height_ = static_cast<uint32_t>(attributes.height);
  return item;
}

}  // namespace pv::os::capture
