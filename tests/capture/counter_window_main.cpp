// A window whose picture changes every PERIOD_MS: it shows a counter (capture/counter_code.h) in three bands,
// drawn with core X, with XRender and in small squares, so a test can tell from every decoded frame which
// moment of the window it holds, and whether one kind of drawing stopped reaching the recording. Each band is
// drawn off-screen and copied in one request, so a grab never sees half a band. Prints "ready <window id>"
// once the screen shows it; a line "count" on standard input is answered with "counter N" (the counter shown
// now); it ends when its standard input closes.
//
//   capture_counter_window X Y PERIOD_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/counter_code.h"
#include "capture/stdin_requests.h"
#include "capture/window_waits.h"

namespace {

using pv::testing::CounterBand;
using pv::testing::kCounterBits;

void draw_core(Display* display, Window window, Pixmap scratch, GC white, GC black, const CounterBand& band,
               uint32_t value) {
  for (int bit = 0; bit < kCounterBits; ++bit) {
    XFillRectangle(display, scratch, (value >> bit & 1) ? white : black, bit * band.square, 0,
                   static_cast<unsigned>(band.square), static_cast<unsigned>(band.square));
  }
  XCopyArea(display, scratch, window, white, 0, 0, static_cast<unsigned>(kCounterBits * band.square),
            static_cast<unsigned>(band.square), band.x, band.y);
}

void draw_render(Display* display, Picture scratch, Picture target, const CounterBand& band, uint32_t value) {
  const XRenderColor white{0xffff, 0xffff, 0xffff, 0xffff}, black{0, 0, 0, 0xffff};
  for (int bit = 0; bit < kCounterBits; ++bit) {
    XRenderFillRectangle(display, PictOpSrc, scratch, (value >> bit & 1) ? &white : &black, bit * band.square, 0,
                         static_cast<unsigned>(band.square), static_cast<unsigned>(band.square));
  }
  XRenderComposite(display, PictOpSrc, scratch, None, target, 0, 0, 0, 0, band.x, band.y,
                   static_cast<unsigned>(kCounterBits * band.square), static_cast<unsigned>(band.square));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s X Y PERIOD_MS\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const int period_ms = std::max(1, std::atoi(argv[3]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  int render_event = 0, render_error = 0;
  if (!XRenderQueryExtension(display, &render_event, &render_error)) {
    std::fprintf(stderr, "the X server has no RENDER extension\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x404040;
  const unsigned width = pv::testing::kCounterWindowWidth, height = pv::testing::kCounterWindowHeight;
  Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "capture counter window");
  XSelectInput(display, window, StructureNotifyMask);
  if (!pv::testing::map_and_wait(display, window)) {
    std::fprintf(stderr, "window %lu was never mapped\n", window);
    return 1;
  }
  XClearWindow(display, window);

  const int depth = DefaultDepth(display, screen);
  Pixmap core_scratch = XCreatePixmap(display, window, kCounterBits * 24, 24, static_cast<unsigned>(depth));
  Pixmap render_pixmap = XCreatePixmap(display, window, kCounterBits * 24, 24, static_cast<unsigned>(depth));
  XRenderPictFormat* format = XRenderFindVisualFormat(display, DefaultVisual(display, screen));
  Picture render_scratch = XRenderCreatePicture(display, render_pixmap, format, 0, nullptr);
  Picture window_picture = XRenderCreatePicture(display, window, format, 0, nullptr);
  XGCValues values{};
  values.foreground = WhitePixel(display, screen);
  values.graphics_exposures = False;
  GC white = XCreateGC(display, window, GCForeground | GCGraphicsExposures, &values);
  values.foreground = BlackPixel(display, screen);
  GC black = XCreateGC(display, window, GCForeground | GCGraphicsExposures, &values);

  uint32_t shown = 0;
  auto draw = [&](uint32_t value) {
    draw_core(display, window, core_scratch, white, black, pv::testing::kCounterBands[0], value);
    draw_render(display, render_scratch, window_picture, pv::testing::kCounterBands[1], value);
    draw_core(display, window, core_scratch, white, black, pv::testing::kCounterBands[2], value);
    XFlush(display);
    shown = value;
  };
  draw(0);
  XSync(display, False);
  if (!pv::testing::wait_until([&] { return pv::testing::screen_colour_at(display, x + 1, y + 1) == 0x404040u; }))
    std::fprintf(stderr, "the screen does not show window %lu\n", window);
  std::printf("ready %lu\n", window);
  std::fflush(stdout);

  const auto started = std::chrono::steady_clock::now();
  std::string input;
  for (;;) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto due =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / period_ms) &
        0xffff;
    if (due != shown) draw(due);
    const auto next = started + std::chrono::milliseconds(int64_t{period_ms} * (due + 1));
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
    const bool open = pv::testing::serve_requests(input, static_cast<int>(std::max<int64_t>(wait.count(), 0)), [&] {
      std::printf("counter %u\n", shown);
      std::fflush(stdout);
    });
    if (!open) break;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
  }
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
