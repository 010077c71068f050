#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: a scenario per path says how to answer (status,
// headers, body framing, pacing, a dropped or stalled connection, a redirect, byte ranges, or a handler that
// decides per request), and every request is recorded with its method, target, headers, body and arrival time.
//
// Bounded and self-stopping: at most `max_connections` connections are served at once (more are closed at
// once), at most `max_recorded` requests are kept, request heads and bodies are size-limited, and after
// `lifetime` the server stops by itself, so a test that forgets it never leaves a listener behind. One
// connection carries one request (every reply says "Connection: close").
//
// Thread safety: every public method may be called from any thread while the server runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "net/http_client.h"

namespace pv::net::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target without the query
  Headers headers;
  std::string body;
  std::chrono::steady_clock::time_point received_at;  // when the head had arrived
};

enum class BodyFraming {
  content_length,  // Content-Length (declared_length, else the body's size)
  chunked,         // Transfer-Encoding: chunked (plus declared_length as Content-Length when set)
  until_close,     // no length at all: the body ends when the connection closes
};

struct Scenario {
  int status = 200;
  Headers headers;  // extra reply headers
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  BodyFraming framing = BodyFraming::content_length;
  std::optional<uint64_t> declared_length;
  // Bytes per write, and the pause before every write after the first.
  size_t chunk_bytes = 64 * 1024;
  std::chrono::milliseconds chunk_interval{0};
  // Closes the connection after this many body bytes (a dropped transfer; with until_close framing that
  // is an ordinary end).
  std::optional<uint64_t> drop_after;
  // Stops sending after this many body bytes and keeps the connection open until the client gives up or the
  // server stops (a stalled transfer).
  std::optional<uint64_t> stall_after;
  // Answers Range requests of one range ("bytes=a-b", "a-", "-n") with 206 and Content-Range.
  bool ranges = false;
  // Decides the reply from the request; replaces every other member when set.
  std::function<struct Scenario(const RecordedRequest&)> handler;
};

// A redirect reply to the location (a path or a whole URL).
Scenario redirect_to(std::string location, int status = 302);
// A reply with this status and a short text body.
Scenario status_reply(int status, std::string body = {});
// Deterministic pseudo-random bytes (the same size and seed give the same bytes).
std::shared_ptr<const std::string> generated_bytes(size_t size, uint32_t seed = 1);

struct ServerLimits {
  size_t max_connections = 32;
  size_t max_recorded = 4096;
  size_t max_head_bytes = 64 * 1024;
  size_t max_body_bytes = 16 * 1024 * 1024;
  std::chrono::milliseconds lifetime{300'000};
};

class LoopbackServer {
public:
  // Listens on 127.0.0.1 with a port the system picks.
  static Result<std::unique_ptr<LoopbackServer>> start(ServerLimits limits = {});
  ~LoopbackServer();  // stops
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Sets the scenario of a path (without query). Unknown paths get 404.
  void route(std::string path, Scenario scenario);

  [[nodiscard]] uint16_t port() const;
  // "http://127.0.0.1:PORT" followed by the path.
  [[nodiscard]] std::string url(std::string_view path) const;

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // Requests recorded for this method and path.
  [[nodiscard]] size_t count(std::string_view method, std::string_view path) const;
  // Waits until at least n requests were recorded; false when the time ran out first.
  bool wait_for_requests(size_t n, std::chrono::milliseconds timeout) const;

  // Closes the listener and every open connection and joins the server's threads. Idempotent.
  void stop();

  struct Impl;

private:
  explicit LoopbackServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv::net::testing
