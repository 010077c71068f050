#include "client_events/usage_channel.h"

namespace pv::client_events {

namespace detail {

SenderToken::SenderToken(std::shared_ptr<ChannelState> s) : state(std::move(s)) {
  std::lock_guard lock(state->mutex);
  ++state->senders;
}

SenderToken::~SenderToken() {
  {
    std::lock_guard lock(state->mutex);
    --state->senders;
  }
  state->ready.notify_all();
}

}  // namespace detail

bool UsageSender::send(UsageMessage message) const {
  detail::ChannelState& state = *token_->state;
  {
    std::lock_guard lock(state.mutex);
    if (!state.receiver_alive) return false;
    state.items.push_back(std::move(message));
  }
  state.ready.notify_one();
  return true;
}

UsageReceiver::~UsageReceiver() {
  if (!state_) return;  // moved from
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  state_->items.clear();
}

Received UsageReceiver::receive_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  const bool woke = state_->ready.wait_for(lock, limit, [&] { return !state_->items.empty() || state_->senders == 0; });
  if (!state_->items.empty()) {
    Received out{Received::Kind::message, std::move(state_->items.front())};
    state_->items.pop_front();
    return out;
  }
  return {woke ? Received::Kind::closed : Received::Kind::timed_out, std::nullopt};
}

UsageChannel make_usage_channel() {
  auto state = std::make_shared<detail::ChannelState>();
  return {UsageSender(state), UsageReceiver(state)};
}

}  // namespace pv::client_events
