#include "client_events/usage_delivery.h"

#include <gtest/gtest.h>

#include "net/testing/loopback_server.h"

namespace pv::client_events {
namespace {

using namespace std::chrono_literals;
using net::testing::LoopbackServer;
using net::testing::Scenario;
using records::Event;

constexpr const char* path = "/api/v1/client-events";

Event event(std::string id) {
  return Event{std::move(id), "0123456789abcdef0123456789abcdef", "app_open", 1'800'000'000'123, "0.1.51", "linux",
               "production"};
}

Scenario reply(int status, std::string body) {
  Scenario s;
  s.status = status;
  s.body = std::make_shared<const std::string>(std::move(body));
  return s;
}

class UsageDeliveryTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto started = LoopbackServer::start();
    ASSERT_TRUE(started) << started.error().to_string();
    server_ = std::move(*started);
  }
  std::unique_ptr<LoopbackServer> server_;
  net::Client client_{usage_client_options()};
};

TEST_F(UsageDeliveryTest, RequestBodyAndHeaders) {
  server_->route(path, reply(200, R"({"success":true,"accepted_ids":["e1"]})"));
  auto result = deliver_usage_batch(client_, server_->url(path), "inst", {event("e1")});
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(*result, std::set<std::string>{"e1"});
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, path);
  EXPECT_EQ(requests[0].body,
            R"({"events":[{"environment":"production","id":"e1","name":"app_open","occurred_at":1800000000123,)"
            R"("platform":"linux","session_id":"0123456789abcdef0123456789abcdef","version":"0.1.51"}],)"
            R"("installation_id":"inst","product":"pennyvale"})");
  EXPECT_EQ(net::find_header(requests[0].headers, "content-type"), "application/json");
  EXPECT_EQ(net::find_header(requests[0].headers, "user-agent"), "Razirir-Uzozu/0.1.51");
  EXPECT_FALSE(net::find_header(requests[0].headers, "expect"));
}

TEST_F(UsageDeliveryTest, AnswersAndWhatTheyMean) {
  struct Case {
    const char* name;
    Scenario answer;
    std::string error;  // empty: success
  };
  Scenario late = reply(200, R"({"success":true,"accepted_ids":["a","b"]})");
  late.handler = [](const net::testing::RecordedRequest&) {
    Scenario s = reply(200, R"({"success":true,"accepted_ids":["a","b"]})");
    s.chunk_interval = 6000ms;
    s.chunk_bytes = 1;
    return s;
  };
  const Case cases[] = {
      {"all ids", reply(200, R"({"success":true,"accepted_ids":["a","b"]})"), ""},
      {"reordered", reply(200, R"({"accepted_ids":["b","a"],"success":true})"), ""},
      {"one twice", reply(200, R"({"success":true,"accepted_ids":["a","b","a"],"note":"x"})"), ""},
      {"one missing", reply(200, R"({"success":true,"accepted_ids":["a"]})"), "Usage batch was not fully acknowledged"},
      {"a foreign id", reply(200, R"({"success":true,"accepted_ids":["a","b","c"]})"),
       "Usage batch was not fully acknowledged"},
      {"success false", reply(200, R"({"success":false,"accepted_ids":["a","b"]})"),
       "Usage request was not acknowledged"},
      {"status 500", reply(500, R"({"success":true,"accepted_ids":["a","b"]})"), "HTTP status 500"},
      {"empty 200", reply(200, ""), "EOF while parsing"},
      {"a second value", reply(200, R"({"success":true,"accepted_ids":["a","b"]} {})"), "trailing characters"},
      {"duplicate key", reply(200, R"({"success":true,"success":true,"accepted_ids":["a","b"]})"), "duplicate field"},
      {"missing key", reply(200, R"({"success":true})"), "missing field `accepted_ids`"},
      {"too late", late, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->route(path, c.answer);
    const auto start = std::chrono::steady_clock::now();
    auto result = deliver_usage_batch(client_, server_->url(path), "inst", {event("a"), event("b")});
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().to_string();
      EXPECT_EQ(*result, (std::set<std::string>{"a", "b"}));
      continue;
    }
    ASSERT_FALSE(result);
    if (c.error == "*") {
      // Within about the 5 s limit, not the 6 s the answer takes.
      EXPECT_LT(took, 5600ms);
      EXPECT_GE(took, 4500ms);
    } else {
      EXPECT_NE(result.error().to_string().find(c.error), std::string::npos) << result.error().to_string();
    }
  }
}

TEST_F(UsageDeliveryTest, NoListenerIsATransportFailure) {
  const std::string url = server_->url(path);
  server_->stop();
  auto result = deliver_usage_batch(client_, url, "inst", {event("a")});
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().to_string().empty());
}

}  // namespace
}  // namespace pv::client_events

#include "client_events/program_usage.h"

namespace pv::client_events {
namespace {

TEST(UsageSettings, TimingTextAndEndpoint) {
  const auto timing = parse_usage_timing("250,1000");
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->receive_timeout, std::chrono::milliseconds(250));
  EXPECT_EQ(timing->min_delivery_gap, std::chrono::milliseconds(1000));
  for (const char* bad : {"", "250", "250,", ",1000", "0,1000", "250,-1", "a,b", "250,1000,5", " 250,1000"}) {
    EXPECT_FALSE(parse_usage_timing(bad)) << bad;
  }
  unsetenv("PENNYVALE_USAGE_ENDPOINT");
  EXPECT_EQ(usage_endpoint(), "https://usage.pennyvale.invalid/api/v1/client-events");
  setenv("PENNYVALE_USAGE_ENDPOINT", "http://127.0.0.1:9/x", 1);
  EXPECT_EQ(usage_endpoint(), "http://127.0.0.1:9/x");
  unsetenv("PENNYVALE_USAGE_ENDPOINT");
}

}  // namespace
}  // namespace pv::client_events
