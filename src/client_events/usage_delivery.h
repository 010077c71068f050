#pragma once
// Delivery of one batch of usage events: a compact JSON POST to the usage endpoint that succeeds only when the
// endpoint acknowledges exactly the batch's events. Runs on the reporter thread with one client for the run.

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "net/http_client.h"
#include "records/usage.h"

namespace pv::client_events {

inline constexpr std::string_view usage_user_agent = "Razirir-Uzozu/0.1.51";
inline constexpr std::string_view usage_product = "pennyvale";
inline constexpr std::chrono::milliseconds usage_connect_limit{3'000};
// From the start of a request until its whole answer has arrived.
inline constexpr std::chrono::milliseconds usage_overall_limit{5'000};
inline constexpr std::string_view usage_not_acknowledged = "Usage request was not acknowledged";
inline constexpr std::string_view usage_not_fully_acknowledged = "Usage batch was not fully acknowledged";

// The client of deliveries: the usage user agent, a 3 s connect limit, and no transfer that stalls longer
// than the overall limit.
net::ClientOptions usage_client_options();

// {"events":[...],"installation_id":...,"product":"pennyvale"}, compact, keys in alphabetical order at both
// levels.
std::string usage_batch_body(const std::string& installation_id, const std::vector<records::Event>& batch);

// POSTs the body; the accepted ids of a successful acknowledgement, or the failure's text.
Result<std::vector<std::string>> send_usage_batch(const net::Client& client, const std::string& endpoint,
                                                  const std::string& body);

// One delivery attempt: the acknowledged ids when they are exactly the batch's ids (order and repeats aside).
Result<std::set<std::string>> deliver_usage_batch(const net::Client& client, const std::string& endpoint,
                                                  const std::string& installation_id,
                                                  const std::vector<records::Event>& batch);

}  // namespace pv::client_events
