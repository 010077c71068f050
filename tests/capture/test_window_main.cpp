// A window for the capture tests and the recording benchmark: painted with one colour, or cycling through a
// fixed palette, at a place and size given on the command line. Prints "ready <window id>" once the screen
// shows it (and the window manager lists it, when managed) and runs until its standard input closes; then it
// destroys the window and, when managed, waits for the window manager to let go of it before it disconnects
// (capture/window_waits.h says why). A line "count" on standard input is answered with "changes N": how many
// times the window has changed colour so far, so a benchmark can tell how much motion a take had to record.
//
//   capture_test_window X Y WIDTH HEIGHT PERIOD_MS MANAGED [RRGGBB]
//     PERIOD_MS 0 paints RRGGBB (default 0000ff) once; otherwise the palette advances every PERIOD_MS.
//     MANAGED 1 lets the window manager frame it; 0 makes it an override-redirect window exactly at X, Y.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/palette.h"
#include "capture/stdin_requests.h"
#include "capture/window_waits.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT PERIOD_MS MANAGED [RRGGBB]\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const unsigned w = static_cast<unsigned>(std::atoi(argv[3])), h = static_cast<unsigned>(std::atoi(argv[4]));
  const int period_ms = std::atoi(argv[5]);
  const bool managed = std::atoi(argv[6]) != 0;
  const unsigned long solid = argc > 7 ? std::strtoul(argv[7], nullptr, 16) : 0x0000ff;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = managed ? False : True;
  attributes.background_pixel = period_ms > 0 ? pv::testing::kPalette[0] : solid;
  Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, w, h, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "capture test window");
  if (managed) {
    XSizeHints hints{};
    hints.flags = PPosition | USPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = static_cast<int>(w);
    hints.height = static_cast<int>(h);
    XSetWMNormalHints(display, window, &hints);
  }
  XSelectInput(display, window, StructureNotifyMask);
  if (!pv::testing::map_and_wait(display, window)) {
    std::fprintf(stderr, "window %lu was never mapped\n", window);
    return 1;
  }
  XEvent event;
  XClearWindow(display, window);
  XSync(display, False);
  if (managed && !pv::testing::wait_until([&] { return pv::testing::window_manager_lists(display, window); }))
    std::fprintf(stderr, "the window manager does not list window %lu\n", window);
  const auto first = static_cast<uint32_t>(attributes.background_pixel);
  if (!pv::testing::wait_until([&] { return pv::testing::screen_shows(display, window, first); }))
    std::fprintf(stderr, "the screen does not show window %lu\n", window);
  std::printf("ready %lu\n", window);
  std::fflush(stdout);

  const auto started = std::chrono::steady_clock::now();
  size_t shown = 0;
  unsigned long long changes = 0;
  std::string input;
  for (;;) {
    const int timeout = period_ms > 0 ? period_ms / 4 + 1 : 500;
    const bool open = pv::testing::serve_requests(input, timeout, [&] {
      std::printf("changes %llu\n", changes);
      std::fflush(stdout);
    });
    if (!open) break;
    while (XPending(display)) XNextEvent(display, &event);
    if (period_ms > 0) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      const size_t index = static_cast<size_t>(elapsed.count() / period_ms) % pv::testing::kPaletteSize;
      if (index != shown) {
        shown = index;
        ++changes;
        XSetWindowBackground(display, window, pv::testing::kPalette[index]);
        XClearWindow(display, window);
        XFlush(display);
      }
    }
  }
  XDestroyWindow(display, window);
  XSync(display, False);
  if (managed && !pv::testing::wait_until([&] { return !pv::testing::window_manager_lists(display, window); }))
    std::fprintf(stderr, "the window manager still lists the destroyed window %lu\n", window);
  XCloseDisplay(display);
  return 0;
}
