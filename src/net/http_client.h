#pragma once
// The program's HTTP client, over libcurl: streaming GETs with a callback per received chunk, buffered
// requests with a body and headers (POST and friends), the response's status and headers.
//
// Safe by construction: https with certificate checks, plain http only to loopback hosts (url_policy.h), and
// redirects followed by hand (at most max_redirects) so every hop passes the same rule. A connect limit and a
// stall limit (no byte moving for that long) bound every transfer, so nothing hangs forever.
//
// Thread safety: a Client is immutable after construction; any number of threads may run requests on one
// Client at the same time (each request uses its own libcurl handle). Callbacks run on the calling thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pv::net {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The first header with this name, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// A connection that is not up after this long has failed; long enough for a slow network and TLS.
inline constexpr std::chrono::milliseconds default_connect_limit{15'000};
// A transfer during which no byte moves for this long has failed: a dead peer, not a slow one.
inline constexpr std::chrono::milliseconds default_stall_limit{30'000};
inline constexpr int default_max_redirects = 10;

struct ClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_limit = default_connect_limit;
  std::chrono::milliseconds stall_limit = default_stall_limit;
  int max_redirects = default_max_redirects;
  // When set, a request (every hop, from connecting until the whole body arrived) that takes longer fails.
  std::optional<std::chrono::milliseconds> overall_limit;
  // The receive buffer, and so the largest chunk handed to a callback. Large buffers cut the per-chunk work
  // of fast local transfers; libcurl caps it at 10 MiB.
  size_t receive_buffer_bytes = 256 * 1024;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;   // sent as given, after the client's own (User-Agent)
  std::string body;  // sent when not empty, or always for POST/PUT/PATCH
};

struct ResponseHead {
  long status = 0;
  Headers headers;
  // The declared Content-Length, when the response carries one that parses.
  std::optional<uint64_t> content_length;
  // The URL that gave this response, after redirects.
  std::string url;
};

// A human text for a failing status: "HTTP status 404 Not Found for http://127.0.0.1:8080/x".
std::string status_error_text(long status, std::string_view url);

// Where a streamed transfer failed: before a final response head arrived (no response), while the body
// arrived (an interrupted transfer), or in one of the caller's callbacks (their error, passed on as is).
enum class FailureStage { request, body, receiver };

struct TransferFailure {
  FailureStage stage = FailureStage::request;
  Error error;
};

struct StreamCallbacks {
  // Once, with the final response's head (never with a followed redirect's). An error ends the transfer.
  std::function<Status(const ResponseHead&)> on_head;
  // For every received body chunk, in order. An error ends the transfer.
  std::function<Status(std::string_view chunk)> on_chunk;
};

struct StreamOutcome {
  std::optional<ResponseHead> head;  // present once the final head arrived
  uint64_t body_bytes = 0;           // body bytes handed to on_chunk
  std::optional<TransferFailure> failure;
  [[nodiscard]] bool succeeded() const { return !failure.has_value(); }
};

struct Response {
  ResponseHead head;
  std::string body;
};

class Client {
public:
  explicit Client(ClientOptions options);

  [[nodiscard]] const ClientOptions& options() const { return options_; }

  // Runs the request, handing the head and then each body chunk to the callbacks; the body is never held.
  // Any status is a response: the caller decides what a 404 means (on_head may refuse it).
  StreamOutcome stream(const Request& request, const StreamCallbacks& callbacks) const;

  // Runs the request and collects the body, refused beyond max_body_bytes. Fails on any transfer failure;
  // the status is the caller's to judge.
  Result<Response> fetch(const Request& request, uint64_t max_body_bytes = 16ull << 20) const;

private:
  ClientOptions options_;
};

}  // namespace pv::net
