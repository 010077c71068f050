#pragma once
// A loopback stand-in for the usage endpoint: it acknowledges every event it receives, and the tests read back
// the event names in the order they arrived.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/testing/loopback_server.h"

namespace pv::testing {

// Acknowledges every event of each batch it receives.
inline net::testing::Scenario acknowledge_all() {
  net::testing::Scenario s;
  s.handler = [](const net::testing::RecordedRequest& request) {
    nlohmann::json ack = {{"success", true}, {"accepted_ids", nlohmann::json::array()}};
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_object() && body.contains("events")) {
      for (const auto& e : body["events"]) ack["accepted_ids"].push_back(e.value("id", ""));
    }
    net::testing::Scenario reply;
    reply.body = std::make_shared<const std::string>(ack.dump());
    return reply;
  };
  return s;
}

// The event names of one batch, in its order.
inline std::vector<std::string> event_names(const net::testing::RecordedRequest& request) {
  std::vector<std::string> names;
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object()) return names;
  for (const auto& e : body["events"]) names.push_back(e.value("name", ""));
  return names;
}

// Every event name the endpoint received, in the order of the batches and of the events in them.
inline std::vector<std::string> delivered(const net::testing::LoopbackServer& server) {
  std::vector<std::string> names;
  for (const auto& request : server.requests()) {
    const std::vector<std::string> batch = event_names(request);
    names.insert(names.end(), batch.begin(), batch.end());
  }
  return names;
}

inline size_t count_of(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

}  // namespace pv::testing
