#pragma once
// Waits the capture tests' own windows use to know where they stand with the X server and the window manager,
// instead of sleeping for a guessed moment that a loaded machine overruns.
//
// A new window counts as shown once the screen itself carries its colour at its centre (the server and any
// compositor have painted it). A managed window is also waited for twice in the window manager's client list:
// listed before it is used, and gone from it after it is destroyed and before its connection closes. The
// second wait matters: the server hands a closed connection's slot, and so the same window ids, to the next
// client, and a window manager still behind on the old window's destruction would seize the new window with
// that id (move it to the old place, resize it to the old size, unmap it).
//
// Callable from any thread that owns the Display it passes.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace pv::testing {

// Generous: a window manager or compositor on a machine under heavy load can lag by seconds, and a wait that
// ends early only costs time when something is really wrong.
inline constexpr std::chrono::seconds kWindowWaitLimit{20};

// Polls done() until it holds or the limit passes; answers whether it held.
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds limit = kWindowWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Maps the window and waits for its MapNotify (the window must select StructureNotifyMask). A window manager
// that has only just started can lose the first map request, so the request is made again every
// kMapRetryPeriod until the window is mapped or the limit passes; a repeated request for a window that is on
// its way is harmless. Answers whether the window was mapped.
inline constexpr std::chrono::seconds kMapRetryPeriod{2};
inline bool map_and_wait(::Display* display, ::Window window) {
  const auto deadline = std::chrono::steady_clock::now() + kWindowWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    XMapRaised(display, window);
    XFlush(display);
    const auto retry_at = std::min(deadline, std::chrono::steady_clock::now() + kMapRetryPeriod);
    do {
      XEvent event;
      if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < retry_at);
  }
  return false;
}

// Whether the window manager lists the window among its clients.
inline bool window_manager_lists(::Display* display, ::Window window) {
  const ::Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  ::Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1 << 16, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* windows = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = windows[i] == window;
  }
  if (data) XFree(data);
  return found;
}

// The colour (0xRRGGBB) the screen shows at a point of the root window; nothing outside the screen.
inline std::optional<uint32_t> screen_colour_at(::Display* display, int x, int y) {
  const int screen = DefaultScreen(display);
  if (x < 0 || y < 0 || x >= DisplayWidth(display, screen) || y >= DisplayHeight(display, screen))
    return std::nullopt;  // the server would answer BadMatch, which ends the program
  ::XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
  XDestroyImage(image);
  return pixel;
}

// Whether the screen shows the colour at the centre of the window, wherever the window manager put it.
inline bool screen_shows(::Display* display, ::Window window, uint32_t rgb) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  int x = 0, y = 0;
  ::Window child = None;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2,
                             &x, &y, &child))
    return false;
  return screen_colour_at(display, x, y) == rgb;
}

}  // namespace pv::testing
