#include "os/display/x_connection.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace pv::os::x11 {
namespace {

// The process has one X error handler; ours decides per connection.
std::mutex registry_mutex;
std::set<::Display*>& our_displays() {
  static std::set<::Display*> displays;
  return displays;
}
XErrorHandler previous_handler = nullptr;
XIOErrorHandler previous_io_handler = nullptr;

bool is_ours(::Display* display) {
  std::lock_guard lock(registry_mutex);
  return our_displays().count(display) > 0;
}

int on_x_error(::Display* display, XErrorEvent* event) {
  if (is_ours(display)) return 0;  // the request that caused it reports failure by itself
  return previous_handler ? previous_handler(display, event) : 0;
}

// Xlib's own handler ends the process when a connection breaks. On ours we return, and the connection's exit
// handler then marks it broken; on anyone else's the earlier handler decides as before.
int on_x_io_error(::Display* display) {
  if (is_ours(display)) return 0;
  return previous_io_handler ? previous_io_handler(display) : 0;
}

void install_error_handlers_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    previous_handler = XSetErrorHandler(on_x_error);
    previous_io_handler = XSetIOErrorHandler(on_x_io_error);
  });
}

// Large enough for any title or window list we read; X sizes properties in 32-bit units.
constexpr long kMaxPropertyLongs = 1 << 20;

// A property's items as Xlib returned them, freed with XFree.
struct PropertyValue {
  std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
  unsigned long count = 0;
};

// Reads a property of the given type and item format (8 or 32); nothing when absent, of another type or format.
std::optional<PropertyValue> read_property(::Display* display, ::Window window, ::Atom property, ::Atom type,
                                           int format) {
  ::Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, kMaxPropertyLongs, False, type, &actual_type,
                                  &actual_format, &count, &remaining, &data);
  PropertyValue value;
  value.data.reset(data);
  if (status != Success || actual_type != type || actual_format != format) return std::nullopt;
  value.count = count;
  return value;
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return Error("cannot open the X display: DISPLAY is not set");
  install_error_handlers_once();
  ::Display* display = XOpenDisplay(name);
  if (!display) return Error(std::string("cannot open the X display \"") + name + "\"");
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(::Display* display) : display_(display) {
  {
    std::lock_guard lock(registry_mutex);
    our_displays().insert(display_);
  }
  XSetIOErrorExitHandler(display_, &Connection::on_io_error_exit, this);
}

Connection::~Connection() {
  if (broken()) {
    // Xlib waits for good on a connection it saw fail; only the socket is closed (the small Display record is
    // left behind, once per lost server).
    ::close(ConnectionNumber(display_));
  } else {
    XCloseDisplay(display_);
  }
  std::lock_guard lock(registry_mutex);
  our_displays().erase(display_);
}

void Connection::on_io_error_exit(::Display*, void* self) {
  // Returning (instead of exiting, Xlib's default) leaves the connection dead but the process alive.
  static_cast<Connection*>(self)->broken_.store(true, std::memory_order_release);
}

::Atom Connection::atom(const char* name) { return XInternAtom(display_, name, False); }

std::optional<std::vector<unsigned long>> Connection::longs_property(::Window window, ::Atom property, ::Atom type) {
  if (broken()) return std::nullopt;
  auto value = read_property(display_, window, property, type, 32);
  if (!value) return std::nullopt;
  // Xlib hands 32-bit items back as longs.
  auto* items = reinterpret_cast<const unsigned long*>(value->data.get());
  return std::vector<unsigned long>(items, items + value->count);
}

std::optional<std::string> Connection::bytes_property(::Window window, ::Atom property, ::Atom type) {
  if (broken()) return std::nullopt;
  auto value = read_property(display_, window, property, type, 8);
  if (!value) return std::nullopt;
  if (value->count == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(value->data.get()), value->count);
}

std::optional<std::string> Connection::legacy_name(::Window window) {
  if (broken()) return std::nullopt;
  XTextProperty property{};
  if (!XGetWMName(display_, window, &property) || !property.value) return std::nullopt;
  std::optional<std::string> out;
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) >= Success && list && count > 0) {
    out = list[0];
  } else {
    out = std::string(reinterpret_cast<const char*>(property.value), property.nitems);
  }
  if (list) XFreeStringList(list);
  XFree(property.value);
  return out;
}

}  // namespace pv::os::x11
