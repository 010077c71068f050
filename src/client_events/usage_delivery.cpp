#include "client_events/usage_delivery.h"

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace pv::client_events {
namespace {

// An acknowledgement is a few kilobytes at most; anything far larger is not one.
constexpr size_t max_reply_bytes = 1 << 20;

}  // namespace

net::ClientOptions usage_client_options() {
  net::ClientOptions options;
  options.user_agent = std::string(usage_user_agent);
  options.connect_limit = usage_connect_limit;
  options.stall_limit = usage_overall_limit;
  options.overall_limit = usage_overall_limit;
  options.max_redirects = 0;
  return options;
}

std::string usage_batch_body(const std::string& installation_id, const std::vector<records::Event>& batch) {
  // Generic objects keep their keys in ascending byte order: alphabetical at both levels.
  nlohmann::json events = nlohmann::json::array();
  for (const records::Event& event : batch) events.push_back(json::to_value(event));
  nlohmann::json body = nlohmann::json::object();
  body["events"] = std::move(events);
  body["installation_id"] = installation_id;
  body["product"] = usage_product;
  return json::to_compact(body);
}

Result<std::vector<std::string>> send_usage_batch(const net::Client& client, const std::string& endpoint,
                                                  const std::string& body) {
  const auto deadline = std::chrono::steady_clock::now() + usage_overall_limit;
  const auto in_time = [&]() -> Status {
    if (std::chrono::steady_clock::now() > deadline) return Error("Usage request took longer than 5 s");
    return ok();
  };
  net::Request request{"POST", endpoint, {{"Content-Type", "application/json"}}, body};
  std::optional<net::ResponseHead> head;
  std::string reply;
  net::StreamCallbacks callbacks;
  callbacks.on_head = [&](const net::ResponseHead& h) -> Status {
    PV_TRY_STATUS(in_time());
    head = h;
    return ok();
  };
  callbacks.on_chunk = [&](std::string_view chunk) -> Status {
    PV_TRY_STATUS(in_time());
    if (reply.size() + chunk.size() > max_reply_bytes) return Error("Usage reply is too large");
    reply.append(chunk);
    return ok();
  };
  const net::StreamOutcome outcome = client.stream(request, callbacks);
  if (!outcome.succeeded()) return outcome.failure->error;
  PV_TRY_STATUS(in_time());
  if (head->status >= 400 && head->status <= 599) return Error(net::status_error_text(head->status, head->url));
  PV_TRY(records::Ack ack, json::from_text<records::Ack>(reply));
  if (!ack.success) return Error(std::string(usage_not_acknowledged));
  return std::move(ack.accepted_ids);
}

Result<std::set<std::string>> deliver_usage_batch(const net::Client& client, const std::string& endpoint,
                                                  const std::string& installation_id,
                                                  const std::vector<records::Event>& batch) {
  PV_TRY(std::vector<std::string> accepted,
         send_usage_batch(client, endpoint, usage_batch_body(installation_id, batch)));
  std::set<std::string> acknowledged(accepted.begin(), accepted.end());
  std::set<std::string> sent;
  for (const records::Event& event : batch) sent.insert(event.id);
  if (acknowledged != sent) return Error(std::string(usage_not_fully_acknowledged));
  return acknowledged;
}

}  // namespace pv::client_events
