// The grabs against a real X server of this test's own (a covering full-screen window would disturb other
// tests on a shared one).
#include "os/capture/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/private_display.h"
#include "capture/window_waits.h"
#include "os/capture/x11_capture_headers.h"

namespace pv::os::capture {
namespace {

using namespace std::chrono_literals;

auto* const display_env = ::testing::AddGlobalTestEnvironment(new pv::testing::PrivateDisplay());

constexpr unsigned long kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;
// How long a frame showing an expected colour may take: generous, since a frame that comes returns at once and
// a loaded machine can stall the capture thread for seconds.
constexpr std::chrono::milliseconds kFrameWaitLimit = pv::testing::kWindowWaitLimit;

// A plain window painted with one colour; override-redirect windows sit where they are put, above the rest.
// It is ready once the screen shows it (and, when managed, the window manager lists it); it goes only after the
// window manager has let go of it (capture/window_waits.h says why).
class TestWindow {
public:
  TestWindow(int x, int y, unsigned w, unsigned h, unsigned long rgb, bool override_redirect)
      : managed_(!override_redirect) {
    display_ = XOpenDisplay(nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = override_redirect ? True : False;
    attributes.background_pixel = rgb;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, w, h, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(display_, window_, "capture test window");
    XSelectInput(display_, window_, StructureNotifyMask);
    EXPECT_TRUE(pv::testing::map_and_wait(display_, window_)) << "the window was never mapped";
    XSync(display_, False);
    if (managed_) {
      EXPECT_TRUE(pv::testing::wait_until([&] { return pv::testing::window_manager_lists(display_, window_); }))
          << "the window manager did not take the window";
    }
    wait_shown(rgb);
  }
  ~TestWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    if (managed_) {
      EXPECT_TRUE(pv::testing::wait_until([&] { return !pv::testing::window_manager_lists(display_, window_); }))
          << "the window manager kept a destroyed window";
    }
    XCloseDisplay(display_);
  }
  // Waits until the screen shows the colour at the window's centre (where it is not covered).
  void wait_shown(unsigned long rgb) {
    EXPECT_TRUE(pv::testing::wait_until([&] {
      return pv::testing::screen_shows(display_, window_, static_cast<uint32_t>(rgb));
    })) << "the screen never showed the window's colour "
        << std::hex << rgb;
  }
  void paint(unsigned long rgb) {
    XSetWindowBackground(display_, window_, rgb);
    XClearWindow(display_, window_);
    XSync(display_, False);
  }
  void raise() {
    XRaiseWindow(display_, window_);
    XSync(display_, False);
  }
  ::Window id() const { return window_; }

private:
  bool managed_;
  ::Display* display_;
  ::Window window_;
};

uint32_t rgb_at(const FrameView& frame, uint32_t x, uint32_t y) {
  const uint8_t* p = frame.pixels.data() + y * frame.row_pitch + x * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

ScreenRect first_monitor() {
  auto server = connect_display_server();
  EXPECT_TRUE(server);
  auto monitors = (*server)->monitors();
  EXPECT_FALSE(monitors.empty());
  return monitors.front().rect;
}

// Remembers the colour of one pixel in every delivered frame.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> colours;
  bool wait_for(uint32_t colour, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
      for (uint32_t c : colours)
        if (c == colour) return true;
      return false;
    });
  }
};

TEST(CaptureSession, AMonitorDeliversAFrameAtOnceThenOnEveryChange) {
  auto support = query_support();
  ASSERT_TRUE(support);
  ASSERT_TRUE(support->shared_memory && support->damage && support->composite);

  const ScreenRect monitor = first_monitor();
  TestWindow window(monitor.x + 40, monitor.y + 60, 200, 150, kRed, true);
  auto item = CaptureItem::create_for_monitor(monitor);
  ASSERT_TRUE(item);
  Seen seen;
  std::atomic<int> calls{0};
  const auto started = std::chrono::steady_clock::now();
  std::atomic<int64_t> first_ms{-1};
  auto session = CaptureSession::start(*item, [&](const FrameView& frame) {
    if (calls++ == 0) {
      first_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    }
    EXPECT_EQ(frame.width, monitor.width);
    EXPECT_EQ(frame.height, monitor.height);
    std::lock_guard lock(seen.mutex);
    seen.colours.push_back(rgb_at(frame, 140, 130));
    seen.changed.notify_all();
  });
  ASSERT_TRUE(session) << session.error().to_string();
  EXPECT_GE((*session)->max_rate(), 1u);
  // The screen already shows the window and nothing changes on it from here on, so a session that waited
  // for a change would deliver nothing at all.
  EXPECT_TRUE(seen.wait_for(kRed, kFrameWaitLimit)) << "the first frame must not wait for a change";
  EXPECT_GE(first_ms.load(), 0);
  {
    std::lock_guard lock(seen.mutex);
    ASSERT_FALSE(seen.colours.empty());
    EXPECT_EQ(seen.colours.front(), kRed) << "the first frame is the screen as it is";
  }
  window.paint(kGreen);
  EXPECT_TRUE(seen.wait_for(kGreen, kFrameWaitLimit)) << "a change on the screen delivers a frame";
  (*session)->close();
  const int after_close = calls.load();
  window.paint(kBlue);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls.load(), after_close) << "no frame after close";
}

// Between the whole reads (one a second) a change is read alone: the frame names the changed window's
// rectangle and nothing far from it, and the image around it still holds what the first read found there.
TEST(CaptureSession, AChangeIsReadAloneAndNamedWhileTheRestOfTheImageStays) {
  const ScreenRect monitor = first_monitor();
  const ScreenRect changing{monitor.x + 40, monitor.y + 400, 160, 120};
  TestWindow still(monitor.x + 600, monitor.y + 60, 100, 100, kBlue, true);
  TestWindow window(changing.x, changing.y, changing.width, changing.height, kRed, true);
  auto item = CaptureItem::create_for_monitor(monitor);
  ASSERT_TRUE(item);
  struct Delivery {
    uint32_t changing_colour, still_colour;
    std::optional<PixelRegion> changed;
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Delivery> deliveries;
  auto session = CaptureSession::start(*item, [&](const FrameView& frame) {
    std::lock_guard lock(mutex);
    deliveries.push_back(Delivery{rgb_at(frame, 120, 460), rgb_at(frame, 650, 110), frame.changed});
    arrived.notify_all();
  });
  ASSERT_TRUE(session) << session.error().to_string();
  auto wait_for = [&](uint32_t colour) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, kFrameWaitLimit,
                            [&] { return !deliveries.empty() && deliveries.back().changing_colour == colour; });
  };
  ASSERT_TRUE(wait_for(kRed));
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(deliveries.front().changed) << "the first frame is a whole read";
  }
  // Several changes, so some fall between the whole reads however slowly this machine runs.
  const unsigned long colours[] = {kGreen, kYellow, kRed, kGreen, kYellow, kRed};
  for (unsigned long colour : colours) {
    window.paint(colour);
    ASSERT_TRUE(wait_for(static_cast<uint32_t>(colour)));
  }
  (*session)->close();
  const PixelRect window_rect{static_cast<uint32_t>(changing.x - monitor.x),
                              static_cast<uint32_t>(changing.y - monitor.y), changing.width, changing.height};
  int partial = 0;
  std::lock_guard lock(mutex);
  for (const Delivery& d : deliveries) {
    EXPECT_EQ(d.still_colour, kBlue) << "the part that did not change keeps its pixels";
    if (!d.changed) continue;
    ++partial;
    EXPECT_TRUE(d.changed->bounds().contains(window_rect) || window_rect.contains(d.changed->bounds()));
    EXPECT_LE(d.changed->area(), window_rect.area()) << "only the changed window is named";
    EXPECT_TRUE(clipped(d.changed->bounds(), PixelRect{600, 60, 100, 100}).empty());
  }
  EXPECT_GT(partial, 0) << "no change was read alone";
}

TEST(CaptureSession, AChangeWithinTheIntervalIsDeliveredOnceItHasPassed) {
  const ScreenRect monitor = first_monitor();
  TestWindow window(monitor.x + 300, monitor.y + 60, 120, 90, kRed, true);
  auto item = CaptureItem::create_for_monitor(monitor);
  ASSERT_TRUE(item);
  Seen seen;
  auto session = CaptureSession::start(
      *item,
      [&](const FrameView& frame) {
        std::lock_guard lock(seen.mutex);
        seen.colours.push_back(rgb_at(frame, 360, 105));
        seen.changed.notify_all();
      },
      {}, 500ms);
  ASSERT_TRUE(session) << session.error().to_string();
  ASSERT_TRUE(seen.wait_for(kRed, kFrameWaitLimit));
  // Two changes right after the first frame, then a still screen: the last one must still arrive.
  window.paint(kGreen);
  window.paint(kYellow);
  EXPECT_TRUE(seen.wait_for(kYellow, kFrameWaitLimit)) << "the newest image of a burst is never lost";
  (*session)->close();
}

TEST(CaptureSession, ACoveredWindowStillShowsItsOwnPixels) {
  const ScreenRect monitor = first_monitor();
  TestWindow target(monitor.x + 300, monitor.y + 200, 320, 240, kBlue, false);
  auto item = CaptureItem::create_for_window(target.id());
  ASSERT_TRUE(item) << item.error().to_string();
  EXPECT_GE(item->width(), 320u);
  EXPECT_GE(item->height(), 240u);
  // Something else covers the whole window, frame and all.
  TestWindow cover(0, 0, monitor.width, monitor.height, kYellow, true);
  cover.raise();
  cover.wait_shown(kYellow);

  Seen seen;
  auto session = CaptureSession::start(*item, [&](const FrameView& frame) {
    std::lock_guard lock(seen.mutex);
    seen.colours.push_back(rgb_at(frame, frame.width / 2, frame.height / 2));
    seen.changed.notify_all();
  });
  ASSERT_TRUE(session) << session.error().to_string();
  EXPECT_TRUE(seen.wait_for(kBlue, kFrameWaitLimit));
  target.paint(kRed);
  EXPECT_TRUE(seen.wait_for(kRed, kFrameWaitLimit)) << "drawing in a covered window still delivers its frames";
  std::lock_guard lock(seen.mutex);
  for (uint32_t c : seen.colours) EXPECT_NE(c, kYellow);
}

TEST(CaptureItem, AWindowThatDoesNotExistIsRefused) {
  EXPECT_FALSE(CaptureItem::create_for_window(0x7fffff01));
  EXPECT_FALSE(CaptureItem::create_for_monitor(ScreenRect{0, 0, 0, 0}));
}

TEST(DesktopDuplication, TheFirstImageComesAtOnceLaterOnesOnChangeOrTimeOut) {
  const ScreenRect monitor = first_monitor();
  TestWindow window(monitor.x + 500, monitor.y + 60, 100, 100, kRed, true);
  auto duplication = DesktopDuplication::create(monitor);
  ASSERT_TRUE(duplication) << duplication.error().to_string();
  auto first = (*duplication)->acquire_next_frame(100ms);
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(rgb_at(**first, 550, 110), kRed);

  // Other tests share the screen, so a quiet pass is not guaranteed; each pass must end within its time-out.
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto next = (*duplication)->acquire_next_frame(100ms);
    ASSERT_TRUE(next);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  }
  window.paint(kGreen);
  bool green = false;
  const auto deadline = std::chrono::steady_clock::now() + kFrameWaitLimit;
  while (!green && std::chrono::steady_clock::now() < deadline) {
    auto next = (*duplication)->acquire_next_frame(100ms);
    ASSERT_TRUE(next);
    green = next->has_value() && rgb_at(**next, 550, 110) == kGreen;
  }
  EXPECT_TRUE(green);
}

TEST(DesktopDuplication, AnAreaOffTheScreenIsAccessLost) {
  auto duplication = DesktopDuplication::create(ScreenRect{100000, 100000, 640, 480});
  ASSERT_TRUE(duplication);
  auto acquired = (*duplication)->acquire_next_frame(100ms);
  ASSERT_FALSE(acquired);
  EXPECT_NE(acquired.error().to_string().find(access_lost_text), std::string::npos);
}

}  // namespace
}  // namespace pv::os::capture
