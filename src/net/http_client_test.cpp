#include "net/http_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "net/testing/loopback_server.h"

namespace pv::net {
namespace {

using namespace std::chrono_literals;
using testing::BodyFraming;
using testing::LoopbackServer;
using testing::Scenario;

std::unique_ptr<LoopbackServer> start_server(testing::ServerLimits limits = {}) {
  auto server = LoopbackServer::start(limits);
  EXPECT_TRUE(server) << server.error().to_string();
  return std::move(*server);
}

Client test_client(std::chrono::milliseconds stall = 2s) {
  return Client(ClientOptions{.user_agent = "Pennyvale tests", .stall_limit = stall});
}

// Streams a GET and collects what the callbacks saw.
struct Collected {
  StreamOutcome outcome;
  std::string body;
  int heads = 0;
};

Collected get(const Client& client, const std::string& url) {
  Collected collected;
  StreamCallbacks callbacks;
  callbacks.on_head = [&](const ResponseHead&) {
    ++collected.heads;
    return ok();
  };
  callbacks.on_chunk = [&](std::string_view chunk) {
    collected.body.append(chunk);
    return ok();
  };
  collected.outcome = client.stream(Request{.url = url}, callbacks);
  return collected;
}

TEST(HttpClient, StreamsEveryFramingOfABody) {
  auto server = start_server();
  auto body = testing::generated_bytes(300'000, 7);
  const struct {
    const char* path;
    BodyFraming framing;
    std::optional<uint64_t> declared;  // Content-Length the head should report
  } cases[] = {
      {"/length", BodyFraming::content_length, 300'000},
      {"/chunked", BodyFraming::chunked, std::nullopt},
      {"/until-close", BodyFraming::until_close, std::nullopt},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    scenario.body = body;
    scenario.framing = c.framing;
    server->route(c.path, scenario);
    Collected got = get(test_client(), server->url(c.path));
    ASSERT_TRUE(got.outcome.succeeded()) << c.path << ": " << got.outcome.failure->error.to_string();
    EXPECT_EQ(got.heads, 1) << c.path;
    EXPECT_EQ(got.outcome.head->status, 200) << c.path;
    EXPECT_EQ(got.outcome.head->content_length, c.declared) << c.path;
    EXPECT_EQ(got.outcome.body_bytes, body->size()) << c.path;
    EXPECT_TRUE(got.body == *body) << c.path;
    EXPECT_EQ(server->count("GET", c.path), 1u) << c.path;
  }
  for (const auto& request : server->requests()) {
    EXPECT_EQ(find_header(request.headers, "user-agent"), "Pennyvale tests");
  }
}

TEST(HttpClient, FollowsRedirectsUnderTheSameRule) {
  auto server = start_server();
  server->route("/final", testing::status_reply(200, "here"));
  server->route("/moved", testing::redirect_to("/final"));
  server->route("/loop", testing::redirect_to("/loop"));
  server->route("/away", testing::redirect_to("http://example.com/file"));
  server->route("/ftp", testing::redirect_to("ftp://127.0.0.1/file", 301));

  Collected moved = get(test_client(), server->url("/moved"));
  ASSERT_TRUE(moved.outcome.succeeded()) << moved.outcome.failure->error.to_string();
  EXPECT_EQ(moved.body, "here");
  EXPECT_EQ(moved.heads, 1);
  EXPECT_EQ(moved.outcome.head->url, server->url("/final"));
  EXPECT_EQ(server->count("GET", "/moved"), 1u);
  EXPECT_EQ(server->count("GET", "/final"), 1u);

  const struct {
    const char* path;
    const char* text;
  } refused[] = {
      {"/loop", "too many redirects (more than 10)"},
      {"/away", "plain http is only allowed to this machine, not to example.com"},
      {"/ftp", "unsupported URL scheme ftp"},
  };
  for (const auto& c : refused) {
    Collected got = get(test_client(), server->url(c.path));
    ASSERT_FALSE(got.outcome.succeeded()) << c.path;
    EXPECT_EQ(got.outcome.failure->stage, FailureStage::request) << c.path;
    EXPECT_NE(got.outcome.failure->error.to_string().find(c.text), std::string::npos)
        << got.outcome.failure->error.to_string();
    EXPECT_EQ(got.heads, 0) << c.path;
  }
  EXPECT_EQ(server->count("GET", "/loop"), 11u);  // the first request and ten followed redirects
}

TEST(HttpClient, ReportsWhereATransferFailed) {
  auto server = start_server();
  auto body = testing::generated_bytes(1'000'000, 3);
  Scenario dropped;
  dropped.body = body;
  dropped.drop_after = 200'000;
  server->route("/dropped", dropped);
  Scenario dropped_chunked = dropped;
  dropped_chunked.framing = BodyFraming::chunked;
  server->route("/dropped-chunked", dropped_chunked);
  Scenario stalled;
  stalled.body = body;
  stalled.stall_after = 100'000;
  server->route("/stalled", stalled);
  server->route("/missing", testing::status_reply(404, "no such file"));

  // A port nobody listens on: bind one, and close it again before connecting.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);
  const std::string closed_port = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  const struct {
    std::string url;
    std::optional<FailureStage> stage;  // none: a response
    const char* text;
  } cases[] = {
      {server->url("/dropped"), FailureStage::body, ""},
      {server->url("/dropped-chunked"), FailureStage::body, ""},
      {server->url("/stalled"), FailureStage::body, "no data arrived for 300 ms"},
      {closed_port, FailureStage::request, closed_port.c_str()},
      {server->url("/missing"), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    Collected got = get(test_client(300ms), c.url);
    if (!c.stage) {
      ASSERT_TRUE(got.outcome.succeeded()) << c.url;
      EXPECT_EQ(got.outcome.head->status, 404);
      EXPECT_EQ(got.body, "no such file");
      continue;
    }
    ASSERT_FALSE(got.outcome.succeeded()) << c.url;
    EXPECT_EQ(got.outcome.failure->stage, *c.stage) << c.url << ": " << got.outcome.failure->error.to_string();
    EXPECT_NE(got.outcome.failure->error.to_string().find(c.text), std::string::npos)
        << got.outcome.failure->error.to_string();
  }
}

TEST(HttpClient, ACallbackErrorEndsTheTransferAsTheReceiversOwn) {
  auto server = start_server();
  Scenario big;
  big.body = testing::generated_bytes(2'000'000, 5);
  big.chunk_bytes = 16 * 1024;
  server->route("/big", big);

  int chunks = 0;
  StreamCallbacks refuse_chunk{
      .on_chunk = [&](std::string_view) -> Status { return ++chunks == 2 ? Status(Error("disk full")) : ok(); }};
  StreamOutcome outcome = test_client().stream(Request{.url = server->url("/big")}, refuse_chunk);
  ASSERT_FALSE(outcome.succeeded());
  EXPECT_EQ(outcome.failure->stage, FailureStage::receiver);
  EXPECT_EQ(outcome.failure->error.to_string(), "disk full");
  EXPECT_EQ(chunks, 2);

  StreamCallbacks refuse_head{.on_head = [](const ResponseHead& head) -> Status {
    return Error(status_error_text(head.status + 204, head.url));
  }};
  outcome = test_client().stream(Request{.url = server->url("/big")}, refuse_head);
  ASSERT_FALSE(outcome.succeeded());
  EXPECT_EQ(outcome.failure->stage, FailureStage::receiver);
  EXPECT_EQ(outcome.failure->error.to_string(), "HTTP status 404 Not Found for " + server->url("/big"));
}

TEST(HttpClient, PostsABodyWithHeadersAndCollectsTheReply) {
  auto server = start_server();
  Scenario echo;
  echo.handler = [](const testing::RecordedRequest& request) {
    return testing::status_reply(202, request.method + " " + request.body);
  };
  server->route("/events", echo);
  server->route("/see-other", testing::redirect_to("/events", 303));

  const Client client = test_client();
  Request post{.method = "POST",
               .url = server->url("/events?batch=1"),
               .headers = {{"Content-Type", "application/json"}, {"X-Key", "k1"}},
               .body = R"({"events":[]})"};
  Result<Response> reply = client.fetch(post);
  ASSERT_TRUE(reply) << reply.error().to_string();
  EXPECT_EQ(reply->head.status, 202);
  EXPECT_EQ(reply->body, R"(POST {"events":[]})");

  auto recorded = server->requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].target, "/events?batch=1");
  EXPECT_EQ(recorded[0].path, "/events");
  EXPECT_EQ(find_header(recorded[0].headers, "content-type"), "application/json");
  EXPECT_EQ(find_header(recorded[0].headers, "X-Key"), "k1");
  EXPECT_FALSE(find_header(recorded[0].headers, "Expect"));

  // 303 turns the POST into a GET without a body.
  post.url = server->url("/see-other");
  reply = client.fetch(post);
  ASSERT_TRUE(reply) << reply.error().to_string();
  EXPECT_EQ(reply->body, "GET ");

  Result<Response> too_big = client.fetch(Request{.url = server->url("/events")}, 2);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().to_string(), "response body larger than 2 bytes");
}

TEST(LoopbackServer, AnswersRangesAndRecordsTimes) {
  auto server = start_server();
  Scenario file;
  file.body = std::make_shared<const std::string>("0123456789");
  file.ranges = true;
  server->route("/file", file);
  const Client client = test_client();
  const struct {
    const char* range;
    long status;
    const char* body;
    const char* content_range;
  } cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},
      {"bytes=20-30", 416, "", "bytes */10"},
  };
  for (const auto& c : cases) {
    Result<Response> reply = client.fetch(Request{.url = server->url("/file"), .headers = {{"Range", c.range}}});
    ASSERT_TRUE(reply) << reply.error().to_string();
    EXPECT_EQ(reply->head.status, c.status) << c.range;
    EXPECT_EQ(reply->body, c.body) << c.range;
    EXPECT_EQ(find_header(reply->head.headers, "Content-Range"), c.content_range) << c.range;
  }
  auto recorded = server->requests();
  ASSERT_EQ(recorded.size(), 4u);
  for (size_t i = 1; i < recorded.size(); ++i) EXPECT_LE(recorded[i - 1].received_at, recorded[i].received_at);
}

TEST(LoopbackServer, StopsByItselfAfterItsLifetime) {
  auto server = start_server(testing::ServerLimits{.lifetime = 200ms});
  server->route("/x", testing::status_reply(200, "x"));
  const std::string url = server->url("/x");
  // Waits for the end of the lifetime by watching for refused connections, not by sleeping a guess.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  Result<Response> reply = test_client().fetch(Request{.url = url});
  while (reply && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
    reply = test_client().fetch(Request{.url = url});
  }
  EXPECT_FALSE(reply);
  server->stop();
  server->stop();  // idempotent
}

}  // namespace
}  // namespace pv::net
