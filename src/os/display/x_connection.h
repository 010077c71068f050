#pragma once
// One connection to the X server, for code inside src/os/ only (this header includes Xlib).
//
// Each thread that talks to X opens its own connection and uses it alone. X protocol errors on our
// connections (a window that vanished between two requests) are swallowed, so a request simply fails;
// errors on connections opened by others (GTK) go on to the handler that was installed before ours. When the
// server goes away the connection is marked broken instead of ending the process, and every later request
// fails.

#include "os/display/x11_headers.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::os::x11 {

class Connection {
public:
  // Opens $DISPLAY. Fails with "cannot open the X display \":N\"" (or "... DISPLAY is not set").
  static Result<std::unique_ptr<Connection>> open();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  ::Display* display() const { return display_; }
  ::Window root() const { return DefaultRootWindow(display_); }
  // True once the server connection failed; nothing more can be asked of it.
  bool broken() const { return broken_.load(std::memory_order_acquire); }

  ::Atom atom(const char* name);

  // A property of 32-bit items (CARDINAL, WINDOW, ATOM) of the given type; nullopt when absent or unreadable.
  std::optional<std::vector<unsigned long>> longs_property(::Window window, ::Atom property, ::Atom type);
  // A text property of the given type (UTF8_STRING, STRING) as raw bytes; nullopt when absent or unreadable.
  std::optional<std::string> bytes_property(::Window window, ::Atom property, ::Atom type);
  // WM_NAME in whatever encoding it was stored, converted to UTF-8 by Xlib; nullopt when absent.
  std::optional<std::string> legacy_name(::Window window);

private:
  explicit Connection(::Display* display);
  static void on_io_error_exit(::Display* display, void* self);

  ::Display* display_;
  std::atomic<bool> broken_{false};
};

}  // namespace pv::os::x11
