#pragma once
// The reporter's in-process channel: the program's bounded channel with no bound, many senders, one receiver.
// A send never waits for the receiver (it takes a short lock to append) and fails only once the receiving end
// is gone; nothing is ever dropped for want of room.

#include "common/channel.h"
#include "records/usage.h"

namespace pv::client_events {

// Drop every pending event (sent when the user switches usage events off).
struct ClearPending {
  bool operator==(const ClearPending&) const = default;
};

using UsageMessage = std::variant<records::Event, ClearPending>;

using UsageSender = BoundedSender<UsageMessage>;      // copyable; any thread
using UsageReceiver = BoundedReceiver<UsageMessage>;  // owned by the reporter thread; once gone, sends fail
using UsageChannel = BoundedChannel<UsageMessage>;

inline UsageChannel make_usage_channel() { return make_bounded_channel<UsageMessage>(unbounded_capacity); }

}  // namespace pv::client_events
