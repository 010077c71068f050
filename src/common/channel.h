#pragma once
// The two channels the threads of the program hand values over with.
//
// - A one-shot channel carries at most one value from one sender to one receiver. The receiver waits for the
//   value (with or without a time limit) and also wakes when the sender goes without sending; the sender learns
//   from `send` when nobody waits any more. Used for the first-frame confirmation, the stop message of a
//   capture thread and an audio source's readiness.
// - A bounded channel carries items from any number of senders to one receiver. `try_send` never waits and drops
//   the item when the channel is full (the recording's event channels, the usage events with no bound);
//   `send` waits for room instead (the export's pipeline stages). Several bounded channels may share one
//   ChannelSignal, so that one consumer waits on all of them with a single condition variable. The channel
//   ends when every sender is gone (or `close`d): the receiver still gets every item sent before, then sees the
//   end. `abort`, from either end, ends it at once for both sides and drops what is queued, so that a failed
//   stage stops the stages before and after it.
//
// Threads: every end may be used from any thread, one thread at a time per end; bounded senders may be copied
// and used from many threads at once, and `try_send` on one sender from many threads at once. `abort` may be
// called from any thread, also while the end's owner is waiting on it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "common/error.h"

namespace pv {

// ---- one-shot ----

template <class T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;      // guarded by mutex
  bool sender_alive = true;    // guarded by mutex
  bool receiver_alive = true;  // guarded by mutex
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
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { release(); }

  // False when a value was sent already (the new one is dropped) or the receiver is gone.
  bool send(T value) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->value || !state_->receiver_alive) return false;
      state_->value = std::move(value);
    }
    state_->changed.notify_all();
    return true;
  }

  // Drops this end: a receiver still waiting without a value sees the channel close.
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
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  ~OneShotReceiver() { release(); }

  // Waits for the value; nothing when the sender went without sending one.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->value.has_value() || !state_->sender_alive; });
    return state_->value;
  }

  // Waits at most `timeout`: the value, else the error `timeout_text` when the time ran out or `closed_text`
  // when the sender went without one.
  Result<T> recv_for(std::chrono::milliseconds timeout, const char* timeout_text, const char* closed_text) {
    std::unique_lock lock(state_->mutex);
    const bool ended =
        state_->changed.wait_for(lock, timeout, [&] { return state_->value.has_value() || !state_->sender_alive; });
    if (state_->value) return *state_->value;
    return Error(ended ? closed_text : timeout_text);
  }

  // Drops this end: a later send fails.
  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
    }
    state_.reset();
  }

private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

// ---- bounded ----

// The lock and the wake-up shared by every bounded channel of one consumer.
struct ChannelSignal {
  std::mutex mutex;
  std::condition_variable wake;
};

// The capacity of a channel whose `try_send` only fails once the receiver is gone.
inline constexpr size_t unbounded_capacity = static_cast<size_t>(-1);

template <class T>
struct BoundedState {
  BoundedState(std::shared_ptr<ChannelSignal> s, size_t cap) : signal(std::move(s)), capacity(cap) {}
  std::shared_ptr<ChannelSignal> signal;
  const size_t capacity;
  std::condition_variable room;  // wakes senders waiting in `send`
  // Guarded by signal->mutex.
  std::deque<T> items;
  size_t senders = 0;
  bool receiver_alive = true;
  bool aborted = false;

  // Ends the channel for both sides and drops what is queued.
  void abort() {
    {
      std::lock_guard lock(signal->mutex);
      aborted = true;
      items.clear();
    }
    room.notify_all();
    signal->wake.notify_all();
  }
};

template <class T>
class BoundedSender {
public:
  explicit BoundedSender(std::shared_ptr<BoundedState<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->signal->mutex);
    ++state_->senders;
  }
  BoundedSender(const BoundedSender& other) : BoundedSender(other.state_) {}
  BoundedSender(BoundedSender&& other) noexcept = default;
  BoundedSender& operator=(BoundedSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~BoundedSender() { release(); }

  // Never waits. False when the channel is full, aborted or its receiver is gone; the item is then dropped.
  bool try_send(T item) const {
    if (!state_) return false;
    ChannelSignal& signal = *state_->signal;
    {
      std::lock_guard lock(signal.mutex);
      if (!open_locked() || state_->items.size() >= state_->capacity) return false;
      state_->items.push_back(std::move(item));
    }
    signal.wake.notify_one();
    return true;
  }

  // Waits while the channel is full. False when it was aborted or its receiver is gone; the item is then dropped.
  bool send(T item) {
    if (!state_) return false;
    ChannelSignal& signal = *state_->signal;
    {
      std::unique_lock lock(signal.mutex);
      state_->room.wait(lock, [&] { return !open_locked() || state_->items.size() < state_->capacity; });
      if (!open_locked()) return false;
      state_->items.push_back(std::move(item));
    }
    signal.wake.notify_one();
    return true;
  }

  // This sender is done: once every sender is, the receiver gets what is queued, then the end.
  void close() { release(); }

  void abort() {
    if (state_) state_->abort();
  }

private:
  [[nodiscard]] bool open_locked() const { return state_->receiver_alive && !state_->aborted; }

  void release() {
    if (!state_) return;
    ChannelSignal& signal = *state_->signal;
    bool ended = false;
    {
      std::lock_guard lock(signal.mutex);
      ended = --state_->senders == 0;
    }
    if (ended) signal.wake.notify_all();
    state_.reset();
  }

  std::shared_ptr<BoundedState<T>> state_;
};

// What a receiver finds: an item, or the end of the channel.
struct ChannelEnded {};

template <class T>
class BoundedReceiver {
public:
  explicit BoundedReceiver(std::shared_ptr<BoundedState<T>> state) : state_(std::move(state)) {}
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&&) noexcept = default;
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  ~BoundedReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->signal->mutex);
    state_->receiver_alive = false;
    state_->items.clear();
    state_->room.notify_all();
  }

  [[nodiscard]] ChannelSignal& signal() const { return *state_->signal; }

  // With the signal's mutex held (the lock proves it): an item is waiting or the channel has ended.
  [[nodiscard]] bool ready(const std::unique_lock<std::mutex>&) const {
    return !state_->items.empty() || state_->senders == 0 || state_->aborted;
  }
  // With the signal's mutex held and ready() true: the next item, or the end.
  std::variant<T, ChannelEnded> take(const std::unique_lock<std::mutex>&) {
    if (state_->items.empty()) return ChannelEnded{};
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    state_->room.notify_one();
    return item;
  }

  // For a consumer of this channel alone: waits for the next item; nothing once the channel has ended.
  std::optional<T> receive() {
    std::unique_lock lock(signal().mutex);
    signal().wake.wait(lock, [&] { return ready(lock); });
    auto taken = take(lock);
    if (auto* item = std::get_if<T>(&taken)) return std::move(*item);
    return std::nullopt;
  }

  // For a consumer of this channel alone: waits up to the timeout; nullopt when nothing came.
  std::optional<std::variant<T, ChannelEnded>> receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(signal().mutex);
    if (!signal().wake.wait_for(lock, timeout, [&] { return ready(lock); })) return std::nullopt;
    return take(lock);
  }

  void abort() {
    if (state_) state_->abort();
  }

private:
  std::shared_ptr<BoundedState<T>> state_;
};

template <class T>
struct BoundedChannel {
  BoundedSender<T> sender;
  BoundedReceiver<T> receiver;
};

// A bounded channel of the given capacity waking the given signal (a new one when none is given).
template <class T>
BoundedChannel<T> make_bounded_channel(size_t capacity, std::shared_ptr<ChannelSignal> signal = nullptr) {
  if (!signal) signal = std::make_shared<ChannelSignal>();
  auto state = std::make_shared<BoundedState<T>>(std::move(signal), capacity);
  return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace pv
