#pragma once
// Helpers for tests that need a real X server: a private Xvfb (for tests that change monitors or move the
// pointer, which must not disturb other tests on the shared server) and small test windows made with Xlib.

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/display/x11_headers.h"
#include "os/process/process.h"

namespace pv::testing {

// An Xvfb of our own on a display it picks itself; DISPLAY points at it while the object lives.
class PrivateXServer {
public:
  static Result<std::unique_ptr<PrivateXServer>> start() {
    auto server = std::unique_ptr<PrivateXServer>(new PrivateXServer);
    os::SpawnOptions options;
    options.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
    options.stdout_mode = os::Stdio::pipe;
    options.on_stdout_line = [raw = server.get()](std::string_view line) {
      std::lock_guard lock(raw->mutex_);
      if (raw->number_.empty()) raw->number_ = std::string(line);
      raw->ready_.notify_all();
    };
    PV_TRY(os::ChildProcess child, os::ChildProcess::spawn(std::move(options)));
    server->child_ = std::move(child);
    std::unique_lock lock(server->mutex_);
    if (!server->ready_.wait_for(lock, std::chrono::seconds(20), [&] { return !server->number_.empty(); })) {
      return Error("Xvfb did not report its display");
    }
    server->display_ = ":" + server->number_;
    const char* previous = std::getenv("DISPLAY");
    server->previous_display_ = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("DISPLAY", server->display_.c_str(), 1);
    server->display_set_ = true;
    return server;
  }

  ~PrivateXServer() {
    if (display_set_) {
      if (previous_display_)
        ::setenv("DISPLAY", previous_display_->c_str(), 1);
      else
        ::unsetenv("DISPLAY");
    }
    if (child_) {
      // TERM lets Xvfb remove its socket and lock file; KILL (by the ChildProcess) only if it hangs.
      ::kill(child_->pid(), SIGTERM);
      (void)child_->wait_for(std::chrono::seconds(5));
    }
  }

  const std::string& display() const { return display_; }

private:
  PrivateXServer() = default;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string number_;
  std::string display_;
  std::optional<std::string> previous_display_;
  bool display_set_ = false;
  std::optional<os::ChildProcess> child_;  // last, so its reader thread ends before the members it uses
};

// Runs a command to its end and fails the step when it does not succeed.
inline Status run_ok(std::vector<std::string> argv) {
  PV_TRY(os::ProcessOutput out, os::run(argv, std::chrono::seconds(20)));
  if (!out.status.success()) return Error(argv[0] + " failed: " + out.status.to_string() + ": " + out.stderr_text);
  return ok();
}

// A top-level window on its own connection, with the properties a real client sets.
class TestWindow {
public:
  struct Options {
    std::string title;
    unsigned width = 300;
    unsigned height = 200;
    int x = 100;
    int y = 100;
    std::optional<long> pid;  // _NET_WM_PID
    std::string wm_class = "PvTestWindow";
    std::optional<std::string> window_type;  // an _NET_WM_WINDOW_TYPE_* atom name
    bool undecorated = false;                // asks the window manager for no frame (Motif hints)
  };

  explicit TestWindow(const Options& options) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const ::Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, options.x, options.y, options.width, options.height, 0, 0, 0xFFFFFF);
    const ::Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    XStoreName(display_, window_, options.title.c_str());
    std::string klass = options.wm_class + std::string(1, '\0') + options.wm_class + std::string(1, '\0');
    XChangeProperty(display_, window_, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(klass.data()), static_cast<int>(klass.size()));
    if (options.pid) {
      long pid = *options.pid;
      XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (options.window_type) {
      ::Atom type = XInternAtom(display_, options.window_type->c_str(), False);
      XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    if (options.undecorated) {
      // flags = decorations present, decorations = none
      long hints[5] = {2, 0, 0, 0, 0};
      ::Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
      XChangeProperty(display_, window_, motif, motif, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hints), 5);
    }
    // A user time of 0 asks the window manager not to give the new window the focus, so tests running at
    // the same time on the shared server keep theirs.
    long user_time = 0;
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&user_time), 1);
    // Keep the requested position under a window manager.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = options.x;
    hints.y = options.y;
    hints.width = static_cast<int>(options.width);
    hints.height = static_cast<int>(options.height);
    XSetWMNormalHints(display_, window_, &hints);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }

  ~TestWindow() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  bool ok() const { return display_ && window_; }
  ::Window id() const { return window_; }
  ::Display* display() const { return display_; }

private:
  ::Display* display_ = nullptr;
  ::Window window_ = 0;
};

// Polls until the condition holds or the time is up.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace pv::testing
