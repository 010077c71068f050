#pragma once
// A channel that carries at most one value, from a capture side to its encoder thread: the receiver waits for
// the value or for the sender to be gone without one.
//
// Threads: the sender and the receiver may live on different threads; each is used by one thread at a time.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace pv::pal {

template <class T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;     // guarded by mutex
  bool sender_alive = true;   // guarded by mutex
};

template <class T>
class OneShotSender {
public:
  explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { release(); }

  // False when a value was sent already (the new one is dropped).
  bool send(T value) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->value) return false;
      state_->value = std::move(value);
    }
    state_->changed.notify_all();
    return true;
  }

  // Drops the sender: a receiver still waiting without a value sees the channel close.
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->changed.notify_all();
    state_.reset();
  }

private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
public:
  explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  // The value, or nothing when the sender went without sending one.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->value.has_value() || !state_->sender_alive; });
    return state_->value;
  }

private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace pv::pal
