#include "os/capture/x_shm_image.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace pv::os::capture {
namespace {

using Clock = std::chrono::steady_clock;

// When the server names no refresh rate (Xvfb may not), the common desktop rate.
constexpr uint32_t kDefaultRefreshRate = 60;

}  // namespace

struct CaptureSession::Impl {
  std::unique_ptr<x11::Connection> x;
  CaptureItem item;
  FrameArrivedHandler handler;
  CaptureEndedHandler on_ended;
  std::unique_ptr<ShmImage> image;
  ::Damage damage = None;
  ::Pixmap pixmap = None;  // window items: the window's off-screen contents
  int border = 0;
  uint32_t content_width = 0, content_height = 0;
  uint32_t rate = kDefaultRefreshRate;
  std::chrono::nanoseconds min_interval{0};
  int damage_base = 0;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  std::atomic<uint64_t> failed{0};
  std::thread thread;

  ~Impl() {
    // A connection the server dropped takes no more requests (Xlib would wait on it for good): only what lives
    // in this process is released then.
    if (x->broken()) {
      if (image) image->forget_server();
      image.reset();
    } else {
      if (pixmap != None) XFreePixmap(x->display(), pixmap);
      if (damage != None) XDamageDestroy(x->display(), damage);
      if (item.is_window()) XCompositeUnredirectWindow(x->display(), item.window(), CompositeRedirectAutomatic);
      image.reset();
      XSync(x->display(), False);
    }
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // A window's pixmap is only valid for the size the window had when it was named, so it is named again after
  // every resize and map.
  void rename_pixmap() {
    ::Display* display = x->display();
    if (pixmap != None) XFreePixmap(display, pixmap);
    pixmap = XCompositeNameWindowPixmap(display, item.window());
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, item.window(), &attributes)) {
      content_width = static_cast<uint32_t>(std::max(attributes.width, 0));
      content_height = static_cast<uint32_t>(std::max(attributes.height, 0));
      border = attributes.border_width;
    }
  }

  void deliver() {
    XDamageSubtract(x->display(), damage, None, None);  // changes from here on raise the next notification
    bool grabbed = false;
    if (item.is_window()) {
      grabbed = pixmap != None && image->grab(pixmap, border, border, content_width, content_height);
    } else {
      const ScreenRect& r = item.monitor_rect();
      grabbed = image->grab(x->root(), r.x, r.y, r.width, r.height);
    }
    if (!grabbed) {
      failed.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    FrameView view = image->view();
    if (item.is_window()) {
      view.content_width = content_width;
      view.content_height = content_height;
    }
    handler(view);
  }

  // Reads every queued event; answers whether the contents changed.
  bool drain_events() {
    ::Display* display = x->display();
    bool changed = false;
    while (!x->broken() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_base + XDamageNotify) {
        changed = true;
      } else if (item.is_window() && (event.type == ConfigureNotify || event.type == MapNotify)) {
        rename_pixmap();
        changed = true;
      }
    }
    return changed;
  }

  void run() {
    // A tenth below the display's period: each pass wakes a little late (the poll's millisecond, the
    // scheduler), and pacing at the full period would deliver well under the display's rate.
    const auto interval = std::max(std::chrono::nanoseconds(900'000'000 / rate), min_interval);
    bool due = true;  // the first frame goes out at once, whatever the screen does
    Clock::time_point last = Clock::now() - interval;
    while (!stopping.load(std::memory_order_acquire) && !x->broken()) {
      if (drain_events()) due = true;
      const Clock::time_point now = Clock::now();
      if (due && now >= last + interval) {
        deliver();
        last = now;
        due = false;
        continue;
      }
      int timeout_ms = -1;
      if (due) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(last + interval - now);
        timeout_ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
      }
      XFlush(x->display());
      pollfd fds[2] = {{ConnectionNumber(x->display()), POLLIN, 0}, {wake_fd, POLLIN, 0}};
      ::poll(fds, 2, timeout_ms);
    }
    if (!stopping.load(std::memory_order_acquire) && on_ended) on_ended(Error("the X server connection was lost"));
  }
};

Result<std::unique_ptr<CaptureSession>> CaptureSession::start(const CaptureItem& item, FrameArrivedHandler handler,
                                                               CaptureEndedHandler on_ended,
                                                               std::chrono::nanoseconds min_interval) {
  PV_TRY(GrabConnection grab, open_grab_connection());
  ::Display* display = grab.x->display();

  auto impl = std::make_unique<Impl>();
  impl->x = std::move(grab.x);
  impl->item = item;
  impl->handler = std::move(handler);
  impl->on_ended = std::move(on_ended);
  impl->min_interval = min_interval;
  impl->damage_base = grab.damage_base;
  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) return Error("cannot create the capture thread's wake-up");

  ::Visual* visual = DefaultVisual(display, DefaultScreen(display));
  int depth = DefaultDepth(display, DefaultScreen(display));
  ::Drawable watched = impl->x->root();
  ScreenRect area = item.monitor_rect();
  if (item.is_window()) {
    int event_base = 0, error_base = 0;
    if (!XCompositeQueryExtension(display, &event_base, &error_base)) {
      return Error("the X server has no Composite extension");
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, item.window(), &attributes)) {
      return Error("the window " + std::to_string(item.window()) + " does not exist");
    }
    visual = attributes.visual;
    depth = attributes.depth;
    area = ScreenRect{attributes.x, attributes.y, item.width(), item.height()};  // a child of the root
    // Automatic redirection keeps the window's contents off-screen (also while covered) and lets the server
    // keep showing it; several clients may ask for it, so a running compositor is not disturbed.
    XCompositeRedirectWindow(display, item.window(), CompositeRedirectAutomatic);
    XSelectInput(display, item.window(), StructureNotifyMask);
    impl->rename_pixmap();
    watched = item.window();
  }
  PV_TRY(impl->image, ShmImage::create(display, visual, depth, item.width(), item.height()));
  impl->damage = XDamageCreate(display, watched, XDamageReportNonEmpty);
  impl->rate = refresh_rate(display, impl->x->root(), area).value_or(kDefaultRefreshRate);
  XSync(display, False);
  if (impl->x->broken()) return Error("the X server connection was lost");

  Impl* raw = impl.get();
  try {
    raw->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return Error(std::string("cannot start the capture thread: ") + e.what());
  }
  return std::unique_ptr<CaptureSession>(new CaptureSession(std::move(impl)));
}

CaptureSession::CaptureSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CaptureSession::~CaptureSession() { close(); }

void CaptureSession::close() {
  if (!impl_) return;
  impl_->stopping.store(true, std::memory_order_release);
  const uint64_t one = 1;
  (void)!::write(impl_->wake_fd, &one, sizeof one);
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_.reset();
}

uint32_t CaptureSession::max_rate() const { return impl_ ? impl_->rate : 0; }
uint64_t CaptureSession::failed_grabs() const { return impl_ ? impl_->failed.load(std::memory_order_relaxed) : 0; }

}  // namespace pv::os::capture
