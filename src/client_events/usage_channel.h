#pragma once
// The reporter's in-process channel: unbounded, many senders, one receiver. A send never waits for the
// receiver (it takes a short lock to append) and fails only once the receiving end is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "records/usage.h"

namespace pv::client_events {

// Drop every pending event (sent when the user switches usage events off).
struct ClearPending {
  bool operator==(const ClearPending&) const = default;
};

using UsageMessage = std::variant<records::Event, ClearPending>;

namespace detail {
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<UsageMessage> items;
  bool receiver_alive = true;
  size_t senders = 0;
};
// Counts the live senders of one channel; the last one to go wakes the receiver.
struct SenderToken {
  explicit SenderToken(std::shared_ptr<ChannelState> s);
  ~SenderToken();
  std::shared_ptr<ChannelState> state;
};
}  // namespace detail

// Copyable; any thread.
class UsageSender {
public:
  explicit UsageSender(std::shared_ptr<detail::ChannelState> state)
      : token_(std::make_shared<detail::SenderToken>(std::move(state))) {}
  // False when the receiver no longer exists (the message is dropped).
  bool send(UsageMessage message) const;

private:
  std::shared_ptr<detail::SenderToken> token_;
};

// What a wait on the channel gave: a message, nothing within the limit, or the end (every sender gone and
// nothing left to read).
struct Received {
  enum class Kind { message, timed_out, closed } kind = Kind::timed_out;
  std::optional<UsageMessage> message;
};

// Owned by the reporter thread. Destroying it makes every later send fail.
class UsageReceiver {
public:
  explicit UsageReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
  ~UsageReceiver();
  UsageReceiver(UsageReceiver&&) = default;
  UsageReceiver& operator=(UsageReceiver&&) = default;
  UsageReceiver(const UsageReceiver&) = delete;
  UsageReceiver& operator=(const UsageReceiver&) = delete;

  // The next message, waiting at most `limit`.
  Received receive_for(std::chrono::milliseconds limit);

private:
  std::shared_ptr<detail::ChannelState> state_;
};

struct UsageChannel {
  UsageSender sender;
  UsageReceiver receiver;
};
UsageChannel make_usage_channel();

}  // namespace pv::client_events
