#pragma once
// Bounded channels from the producers of a recording (the input poller, the encoder ticker) to the events
// writer. Producers never wait: try_send drops the item when the channel is full. Several channels may share one
// ChannelSignal, so that one consumer waits on all of them at once with a single condition variable.
//
// A channel ends when every Sender is gone: the receiver still gets every item sent before, then sees the end.
// Senders may be copied and used from any threads; a Receiver belongs to one consumer thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace pv::recorder {

// The lock and the wake-up shared by every channel of one consumer.
struct ChannelSignal {
  std::mutex mutex;
  std::condition_variable wake;
};

template <class T>
struct ChannelState {
  explicit ChannelState(std::shared_ptr<ChannelSignal> s, size_t cap) : signal(std::move(s)), capacity(cap) {}
  std::shared_ptr<ChannelSignal> signal;
  const size_t capacity;
  // Guarded by signal->mutex.
  std::deque<T> items;
  size_t senders = 0;
  bool receiver_alive = true;
};

template <class T>
class Sender {
public:
  explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->signal->mutex);
    ++state_->senders;
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Never waits. False when the channel is full or its receiver is gone; the item is then dropped.
  bool try_send(T item) {
    ChannelSignal& signal = *state_->signal;
    {
      std::lock_guard lock(signal.mutex);
      if (!state_->receiver_alive || state_->items.size() >= state_->capacity) return false;
      state_->items.push_back(std::move(item));
    }
    signal.wake.notify_one();
    return true;
  }

private:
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

  std::shared_ptr<ChannelState<T>> state_;
};

// What a receiver finds: an item, or the end of the channel.
struct ChannelEnded {};

template <class T>
class Receiver {
public:
  explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->signal->mutex);
    state_->receiver_alive = false;
    state_->items.clear();
  }

  [[nodiscard]] ChannelSignal& signal() const { return *state_->signal; }

  // With the signal's mutex held (the lock proves it): an item is waiting or the channel has ended.
  [[nodiscard]] bool ready(const std::unique_lock<std::mutex>&) const {
    return !state_->items.empty() || state_->senders == 0;
  }
  // With the signal's mutex held and ready() true: the next item, or the end.
  std::variant<T, ChannelEnded> take(const std::unique_lock<std::mutex>&) {
    if (state_->items.empty()) return ChannelEnded{};
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

  // For a consumer of this channel alone: waits up to the timeout; nullopt when nothing came.
  std::optional<std::variant<T, ChannelEnded>> receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(signal().mutex);
    if (!signal().wake.wait_for(lock, timeout, [&] { return ready(lock); })) return std::nullopt;
    return take(lock);
  }

private:
  std::shared_ptr<ChannelState<T>> state_;
};

// A channel of the given capacity waking the given signal (a new one when none is given).
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity, std::shared_ptr<ChannelSignal> signal = nullptr) {
  if (!signal) signal = std::make_shared<ChannelSignal>();
  auto state = std::make_shared<ChannelState<T>>(std::move(signal), capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace pv::recorder
