// KeyGrab on Xlib: XGrabKey on the root window for each combination under each lock state, and the key
// presses read on the grab's own connection.
#include "os/display/x11_headers.h"

#include <poll.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>

#include "common/guarded.h"
#include "os/display/x_connection.h"
#include "os/input/key_grab.h"
#include "os/input/x_key_bindings.h"

namespace pv::os {
namespace {

constexpr unsigned kModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
// Caps Lock and Num Lock (Mod2 on every common layout) change nothing about a shortcut.
constexpr unsigned kLockStates[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned modifier_mask(const KeyCombination& c) {
  return (c.ctrl ? ControlMask : 0) | (c.shift ? ShiftMask : 0) | (c.alt ? Mod1Mask : 0) | (c.super ? Mod4Mask : 0);
}

struct Grabbed {
  size_t index;
  KeyCode code;
  unsigned mask;
};

class XKeyGrab final : public KeyGrab {
public:
  XKeyGrab(std::unique_ptr<x11::Connection> x, std::vector<Grabbed> grabbed)
      : x_(std::move(x)), grabbed_(std::move(grabbed)) {}
  ~XKeyGrab() override {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
    if (!x_->broken()) {
      for (const Grabbed& g : grabbed_) {
        for (unsigned lock : kLockStates) XUngrabKey(x_->display(), g.code, g.mask | lock, x_->root());
      }
      XSync(x_->display(), False);
    }
  }

  Status start(std::function<void(size_t)> on_press) {
    PV_TRY(thread_, spawn_thread("shortcut keys", [this, on_press = std::move(on_press)] { run(on_press); }));
    return ok();
  }

private:
  void run(const std::function<void(size_t)>& on_press) {
    ::Display* d = x_->display();
    std::set<KeyCode> down;  // a held key repeats its presses; only the first one counts
    while (!stop_.load(std::memory_order_acquire) && !x_->broken()) {
      while (!x_->broken() && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == KeyRelease) {
          down.erase(static_cast<KeyCode>(event.xkey.keycode));
          continue;
        }
        if (event.type != KeyPress) continue;
        const auto code = static_cast<KeyCode>(event.xkey.keycode);
        if (!down.insert(code).second) continue;
        const unsigned mask = event.xkey.state & kModifierMask;
        for (const Grabbed& g : grabbed_) {
          if (g.code == code && g.mask == mask) on_press(g.index);
        }
      }
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      (void)::poll(&fd, 1, 50);
    }
  }

  std::unique_ptr<x11::Connection> x_;
  std::vector<Grabbed> grabbed_;
  std::atomic<bool> stop_{false};
  std::jthread thread_;
};

}  // namespace

Result<std::unique_ptr<KeyGrab>> start_key_grab(std::vector<KeyCombination> combinations,
                                                std::function<void(size_t index)> on_press) {
  PV_TRY(auto x, x11::Connection::open());
  ::Display* d = x->display();
  // Repeats of a held key come as presses alone, without a release before each.
  XkbSetDetectableAutoRepeat(d, True, nullptr);
  const std::vector<KeyBinding> bindings = key_bindings();
  std::vector<Grabbed> grabbed;
  for (size_t i = 0; i < combinations.size(); ++i) {
    const KeyCombination& c = combinations[i];
    KeyCode code = 0;
    for (const KeyBinding& b : bindings) {
      if (b.vk != c.vk) continue;
      code = XKeysymToKeycode(d, b.keysym);
      if (!code && b.alternative != NoSymbol) code = XKeysymToKeycode(d, b.alternative);
    }
    if (!code) continue;
    const unsigned mask = modifier_mask(c);
    for (unsigned lock : kLockStates) {
      XGrabKey(d, code, mask | lock, x->root(), False, GrabModeAsync, GrabModeAsync);
    }
    grabbed.push_back({i, code, mask});
  }
  XSync(d, False);
  if (x->broken()) return Error("the X server connection was lost");
  auto grab = std::make_unique<XKeyGrab>(std::move(x), std::move(grabbed));
  PV_TRY_STATUS(grab->start(std::move(on_press)));
  return std::unique_ptr<KeyGrab>(std::move(grab));
}

}  // namespace pv::os
