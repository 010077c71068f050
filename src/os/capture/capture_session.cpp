#include "os/capture/x_shm_image.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "os/capture/damage_plan.h"
#include "os/cpu/thread_name.h"

namespace pv::os::capture {
namespace {

using Clock = std::chrono::steady_clock;

// When the server names no refresh rate (Xvfb may not), the common desktop rate.
constexpr uint32_t kDefaultRefreshRate = 60;

// How long the layer trusts the server's silence: after this long without a change notification it grabs
// once more and compares. A server that draws without reporting it (a compositor's or a GL client's path that
// bypasses damage tracking) would otherwise freeze the recording on its last reported image.
constexpr std::chrono::milliseconds kSilenceCheck{500};

// Grabs that keep failing this long mean the source is gone (a monitor that left the screen).
constexpr std::chrono::seconds kFailingGrabLimit{2};

// Between reports the layer reads only the rows that changed; at least this often it reads the whole item, so
// a change the server drew without reporting it (while other parts of the screen did report theirs) shows
// within this time. A whole read costs the back end one full copy and conversion: about 2 % more at 60 fps.
constexpr std::chrono::seconds kWholeReadInterval{1};

// A 64-bit digest of an image's visible pixels (the fourth byte of each pixel may hold anything).
uint64_t image_digest(const FrameView& view) {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  const size_t row_bytes = size_t{view.width} * 4;
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.pixels.data() + y * view.row_pitch;
    for (size_t x = 0; x + 4 <= row_bytes; x += 4) {
      const uint32_t pixel = (uint32_t{row[x]} | uint32_t{row[x + 1]} << 8 | uint32_t{row[x + 2]} << 16);
      h = (h ^ pixel) * 0x100000001b3ull;
    }
  }
  return h;
}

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
  std::atomic<uint64_t> unreported{0};
  // The server left a change unreported: from then on every interval grabs and compares.
  bool polling = false;
  std::optional<uint64_t> delivered_digest;  // polling: the image delivered last
  std::optional<Clock::time_point> failing_since;
  XserverRegion damaged_region = None;  // the changes the last grab took from the server
  // The next grab reads the whole item: the first, one after a new size or a failed grab, one a second.
  bool whole_read_due = true;
  Clock::time_point last_whole_read;
  // Kept from grab to grab, so the rate of changes costs no allocations: the server's rectangles and the plan
  // of reads.
  std::vector<ScreenRect> damaged_rects, planned_reads;
  std::optional<PixelRegion> changed;  // of the last grab; nothing: the whole image
  std::thread thread;

  ~Impl() {
    // A connection the server dropped takes no more requests (Xlib would wait on it for good): only what lives
    // in this process is released then.
    if (x->broken()) {
      if (image) image->forget_server();
      image.reset();
    } else {
      if (pixmap != None) XFreePixmap(x->display(), pixmap);
      if (damaged_region != None) XFixesDestroyRegion(x->display(), damaged_region);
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
    whole_read_due = true;
  }

  // The drawable a grab reads and where the item's top-left corner lies in it.
  struct Source {
    ::Drawable drawable;
    int x, y;
    uint32_t width, height;
  };
  Source source() const {
    if (item.is_window()) return Source{pixmap, border, border, content_width, content_height};
    const ScreenRect& r = item.monitor_rect();
    return Source{x->root(), r.x, r.y, r.width, r.height};
  }

  // Grabs the whole item into the image; false when the server refused.
  bool grab() {
    XDamageSubtract(x->display(), damage, None, None);  // changes from here on raise the next notification
    const Source from = source();
    const bool grabbed =
        (!item.is_window() || pixmap != None) && image->grab(from.drawable, from.x, from.y, from.width, from.height);
    changed.reset();
    if (grabbed) {
      whole_read_due = false;
      last_whole_read = Clock::now();
    }
    return note_grab(grabbed);
  }

  // Reads again the rows the server reported changed since the last grab (whole rows: the server writes them
  // straight into their place in the image), and keeps the changed rectangles for the back end. Answers false
  // when nothing of the item changed or the server refused. The rows from the first changed one to the last
  // come in one request, which the server answers at one moment: reads of each changed span one after the
  // other let clients draw in between (for tens of milliseconds when a busy machine preempts this thread), so
  // one frame could show parts of a window from different moments.
  bool grab_changes() {
    if (item.is_window() && pixmap == None) return note_grab(false);
    ::Display* display = x->display();
    XDamageSubtract(display, damage, None, damaged_region);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display, damaged_region, &count);
    damaged_rects.clear();
    for (int i = 0; rects && i < count; ++i)
      damaged_rects.push_back(ScreenRect{rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    const FrameView current = image->view();
    // A monitor's changes come in root coordinates, a window's in its own, which are the image's.
    ScreenRect area{0, 0, current.width, current.height};
    if (!item.is_window())
      area = ScreenRect{item.monitor_rect().x, item.monitor_rect().y, current.width, current.height};
    plan_damage_reads(damaged_rects, area, planned_reads);
    if (planned_reads.empty()) return false;
    changed.emplace();
    uint32_t first = std::numeric_limits<uint32_t>::max(), end = 0;
    for (const ScreenRect& r : planned_reads) {
      changed->add(PixelRect{static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y), r.width, r.height});
      first = std::min(first, static_cast<uint32_t>(r.y));
      end = std::max(end, static_cast<uint32_t>(r.y) + r.height);
    }
    const Source from = source();
    const bool grabbed = image->grab_rows(from.drawable, from.x, from.y, first, end - first);
    if (!grabbed) whole_read_due = true;
    return note_grab(grabbed);
  }

  bool note_grab(bool grabbed) {
    if (!grabbed) {
      failed.fetch_add(1, std::memory_order_relaxed);
      if (!failing_since) failing_since = Clock::now();
    } else {
      failing_since.reset();
    }
    return grabbed;
  }

  // A monitor whose grabs keep failing is no longer there to record (a window's may fail while it is
  // unmapped, and come back).
  bool source_lost() const {
    return !item.is_window() && failing_since && Clock::now() - *failing_since >= kFailingGrabLimit;
  }

  void hand_over() {
    FrameView view = image->view();
    view.changed = changed;
    if (item.is_window()) {
      view.content_width = content_width;
      view.content_height = content_height;
    }
    handler(view);
  }

  // Grabs and hands over the image; while polling, only an image that differs from the last one.
  void deliver() {
    const bool whole = polling || whole_read_due || Clock::now() - last_whole_read >= kWholeReadInterval;
    if (!whole) {
      if (grab_changes()) hand_over();
      return;
    }
    if (!grab()) return;
    if (polling) {
      const uint64_t digest = image_digest(image->view());
      if (digest == delivered_digest) return;
      delivered_digest = digest;
    }
    hand_over();
  }

  // After a silence: grabs again, and when the image differs from the one delivered last (which the image
  // still holds), hands it over and stops trusting the notifications.
  void check_silence() {
    const FrameView before = image->view();
    if (before.pixels.empty()) return deliver();
    const uint64_t last = image_digest(before);
    if (!grab()) return;
    const uint64_t now = image_digest(image->view());
    if (now == last) return;
    unreported.fetch_add(1, std::memory_order_relaxed);
    polling = true;
    delivered_digest = now;
    hand_over();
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
    name_this_thread("pv-capture");  // the grabs and the back end's copies, apart in a profile
    // A tenth below the display's period: each pass wakes a little late (the poll's millisecond, the
    // scheduler), and pacing at the full period would deliver well under the display's rate.
    const auto interval = std::max(std::chrono::nanoseconds(900'000'000 / rate), min_interval);
    bool due = true;  // the first frame goes out at once, whatever the screen does
    Clock::time_point last = Clock::now() - interval;
    Clock::time_point checked = Clock::now();  // the last grab or silence check
    std::optional<Error> ended;
    while (!stopping.load(std::memory_order_acquire) && !x->broken()) {
      if (drain_events()) due = true;
      const Clock::time_point now = Clock::now();
      if (polling) due = true;
      const bool deliver_now = due && now >= last + interval;
      if (deliver_now || (!due && now >= checked + kSilenceCheck)) {
        if (deliver_now) {
          deliver();
          last = now;
          due = false;
        } else {
          check_silence();
        }
        checked = now;
        if (source_lost()) {
          ended = Error("the recorded screen area can no longer be read");
          break;
        }
        continue;
      }
      const Clock::time_point wake_at = due ? last + interval : checked + kSilenceCheck;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now);
      const int timeout_ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
      XFlush(x->display());
      pollfd fds[2] = {{ConnectionNumber(x->display()), POLLIN, 0}, {wake_fd, POLLIN, 0}};
      ::poll(fds, 2, timeout_ms);
    }
    if (!ended && x->broken()) ended = Error("the X server connection was lost");
    if (!stopping.load(std::memory_order_acquire) && ended && on_ended) on_ended(*ended);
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
  int fixes_event = 0, fixes_error = 0;
  if (!XFixesQueryExtension(display, &fixes_event, &fixes_error)) return Error("the X server has no XFIXES extension");
  impl->damaged_region = XFixesCreateRegion(display, nullptr, 0);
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
uint64_t CaptureSession::unreported_changes() const {
  return impl_ ? impl_->unreported.load(std::memory_order_relaxed) : 0;
}

}  // namespace pv::os::capture
