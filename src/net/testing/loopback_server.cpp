#include "net/testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "common/system_error_text.h"

namespace pv::net::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often blocked waits look at the stop flag; short, so stop() returns quickly.
constexpr milliseconds poll_slice{20};
// A client that has not sent its whole request head after this long is dropped.
constexpr milliseconds request_read_limit{10'000};

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<uint64_t> parse_number(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Slice {
  uint64_t start = 0;
  uint64_t length = 0;
};

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n" over a body of `size` bytes; nullopt: not satisfiable.
std::optional<Slice> parse_range(std::string_view header, uint64_t size) {
  if (!header.starts_with("bytes=")) return std::nullopt;
  header.remove_prefix(6);
  size_t dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first = header.substr(0, dash);
  std::string_view last = header.substr(dash + 1);
  if (first.empty()) {
    auto suffix = parse_number(last);
    if (!suffix || *suffix == 0 || size == 0) return std::nullopt;
    uint64_t length = std::min(*suffix, size);
    return Slice{size - length, length};
  }
  auto start = parse_number(first);
  if (!start || *start >= size) return std::nullopt;
  uint64_t end = size - 1;
  if (!last.empty()) {
    auto parsed = parse_number(last);
    if (!parsed || *parsed < *start) return std::nullopt;
    end = std::min(*parsed, size - 1);
  }
  return Slice{*start, end - *start + 1};
}

}  // namespace

Scenario redirect_to(std::string location, int status) {
  Scenario scenario;
  scenario.status = status;
  scenario.headers.push_back({"Location", std::move(location)});
  return scenario;
}

Scenario status_reply(int status, std::string body) {
  Scenario scenario;
  scenario.status = status;
  scenario.body = std::make_shared<const std::string>(std::move(body));
  return scenario;
}

std::shared_ptr<const std::string> generated_bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  std::mt19937_64 engine(seed);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = engine();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  for (uint64_t word = engine(); i < size; ++i, word >>= 8) bytes[i] = static_cast<char>(word & 0xff);
  return std::make_shared<const std::string>(std::move(bytes));
}

struct LoopbackServer::Impl {
  ServerLimits limits;
  int listen_fd = -1;
  uint16_t port = 0;
  Clock::time_point deadline;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, Scenario, std::less<>> routes;
  std::vector<RecordedRequest> recorded;

  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Connection> connections;  // guarded by mutex
  std::thread acceptor;

  bool is_stopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Sleeps for the time or until the server stops; false when it stopped.
  bool pause(milliseconds time) const {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, time, [this] { return stopping; });
  }

  void accept_loop() {
    while (!is_stopping() && Clock::now() < deadline) {
      reap_finished();
      pollfd waiting{listen_fd, POLLIN, 0};
      if (::poll(&waiting, 1, static_cast<int>(poll_slice.count())) <= 0) continue;
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      size_t open = std::count_if(connections.begin(), connections.end(), [](const Connection& c) { return !c.done; });
      if (stopping || open >= limits.max_connections) {
        ::close(fd);
        continue;
      }
      Connection& connection = connections.emplace_back();
      connection.fd = fd;
      connection.thread = std::thread([this, &connection] {
        serve(connection.fd);
        connection.done = true;
      });
    }
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (Connection& connection : connections) ::shutdown(connection.fd, SHUT_RDWR);
    }
    changed.notify_all();
    // No connection is added any more, so the list can be walked without the lock.
    for (Connection& connection : connections) {
      connection.thread.join();
      ::close(connection.fd);
    }
    connections.clear();
    ::close(listen_fd);
  }

  void reap_finished() {
    std::list<Connection> finished;
    {
      std::lock_guard lock(mutex);
      for (auto it = connections.begin(); it != connections.end();) {
        auto next = std::next(it);
        if (it->done) finished.splice(finished.end(), connections, it);
        it = next;
      }
    }
    for (Connection& connection : finished) {
      connection.thread.join();
      ::close(connection.fd);
    }
  }

  // Reads until complete() holds; false on close, error, stop or the time limit.
  bool read_until(int fd, std::string& buffer, const std::function<bool()>& complete, Clock::time_point limit) {
    char chunk[16 * 1024];
    while (!complete()) {
      if (is_stopping() || Clock::now() >= limit) return false;
      pollfd waiting{fd, POLLIN, 0};
      int ready = ::poll(&waiting, 1, static_cast<int>(poll_slice.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(got));
    }
    return true;
  }

  bool send_all(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  std::optional<RecordedRequest> read_request(int fd) {
    const Clock::time_point limit = Clock::now() + request_read_limit;
    std::string buffer;
    size_t head_end = std::string::npos;
    bool head_read = read_until(
        fd, buffer,
        [&] {
          head_end = buffer.find("\r\n\r\n");
          return head_end != std::string::npos || buffer.size() > limits.max_head_bytes;
        },
        limit);
    if (!head_read || head_end == std::string::npos) return std::nullopt;

    RecordedRequest request;
    request.received_at = Clock::now();
    std::string_view head(buffer.data(), head_end);
    size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    size_t first_space = request_line.find(' ');
    size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    request.path = request.target.substr(0, request.target.find('?'));
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
      size_t end = rest.find("\r\n");
      std::string_view line = rest.substr(0, end);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        request.headers.push_back(
            {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }

    size_t body_start = head_end + 4;
    uint64_t body_length = 0;
    if (auto declared = find_header(request.headers, "Content-Length")) {
      body_length = parse_number(*declared).value_or(0);
    }
    if (body_length > limits.max_body_bytes) return std::nullopt;
    if (!read_until(
            fd, buffer, [&] { return buffer.size() - body_start >= body_length; }, limit)) {
      return std::nullopt;
    }
    request.body = buffer.substr(body_start, body_length);
    return request;
  }

  void record(const RecordedRequest& request) {
    {
      std::lock_guard lock(mutex);
      if (recorded.size() < limits.max_recorded) recorded.push_back(request);
    }
    changed.notify_all();
  }

  Scenario scenario_for(const RecordedRequest& request) {
    Scenario scenario = status_reply(404, "not found");
    {
      std::lock_guard lock(mutex);
      if (auto it = routes.find(request.path); it != routes.end()) scenario = it->second;
    }
    if (scenario.handler) scenario = scenario.handler(request);
    return scenario;
  }

  void serve(int fd) {
    answer(fd);
    ::shutdown(fd, SHUT_RDWR);  // the client sees the end (or the drop) now, not when the thread is reaped
  }

  void answer(int fd) {
    std::optional<RecordedRequest> request = read_request(fd);
    if (!request) return;
    record(*request);
    Scenario scenario = scenario_for(*request);

    std::string_view body = scenario.body ? std::string_view(*scenario.body) : std::string_view();
    int status = scenario.status;
    Headers headers = scenario.headers;
    if (scenario.ranges) {
      headers.push_back({"Accept-Ranges", "bytes"});
      if (auto range = find_header(request->headers, "Range")) {
        const uint64_t size = body.size();
        if (auto slice = parse_range(*range, size)) {
          status = 206;
          headers.push_back({"Content-Range", "bytes " + std::to_string(slice->start) + "-" +
                                                  std::to_string(slice->start + slice->length - 1) + "/" +
                                                  std::to_string(size)});
          body = body.substr(slice->start, slice->length);
        } else {
          status = 416;
          headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
          body = {};
        }
      }
    }

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
    head += "Connection: close\r\n";
    switch (scenario.framing) {
      case BodyFraming::content_length:
        head += "Content-Length: " + std::to_string(scenario.declared_length.value_or(body.size())) + "\r\n";
        break;
      case BodyFraming::chunked:
        head += "Transfer-Encoding: chunked\r\n";
        if (scenario.declared_length) head += "Content-Length: " + std::to_string(*scenario.declared_length) + "\r\n";
        break;
      case BodyFraming::until_close:
        break;
    }
    for (const Header& header : headers) head += header.name + ": " + header.value + "\r\n";
    head += "\r\n";
    if (!send_all(fd, head)) return;
    if (request->method == "HEAD") return;

    const uint64_t stop_at = std::min<uint64_t>(
        body.size(), std::min(scenario.drop_after.value_or(UINT64_MAX), scenario.stall_after.value_or(UINT64_MAX)));
    const size_t chunk_bytes = std::max<size_t>(1, scenario.chunk_bytes);
    for (uint64_t offset = 0; offset < stop_at;) {
      if (offset > 0 && scenario.chunk_interval.count() > 0 && !pause(scenario.chunk_interval)) return;
      std::string_view piece = body.substr(offset, std::min<uint64_t>(chunk_bytes, stop_at - offset));
      bool sent = scenario.framing == BodyFraming::chunked
                      ? send_all(fd, to_hex(piece.size()) + "\r\n") && send_all(fd, piece) && send_all(fd, "\r\n")
                      : send_all(fd, piece);
      if (!sent) return;
      offset += piece.size();
    }
    if (scenario.drop_after && *scenario.drop_after < body.size()) return;  // closed early by the caller
    if (scenario.stall_after && *scenario.stall_after < body.size()) {
      // Keep the connection open and silent until the client leaves or the server stops.
      char ignored[256];
      while (!is_stopping()) {
        pollfd waiting{fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(poll_slice.count()));
        if (ready > 0 && ::recv(fd, ignored, sizeof ignored, 0) <= 0) return;
      }
      return;
    }
    if (scenario.framing == BodyFraming::chunked) send_all(fd, "0\r\n\r\n");
  }

  static std::string to_hex(size_t value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, 16);
    (void)ec;
    return std::string(text, end);
  }
};

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(ServerLimits limits) {
  auto impl = std::make_unique<Impl>();
  impl->limits = limits;
  impl->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0) return Error(std::string("socket: ") + system_error_message(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl->listen_fd, 64) != 0 ||
      ::getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::string reason_text = system_error_message(errno);
    ::close(impl->listen_fd);
    return Error("could not listen on 127.0.0.1: " + reason_text);
  }
  impl->port = ntohs(address.sin_port);
  impl->deadline = Clock::now() + limits.lifetime;
  Impl* raw = impl.get();
  impl->acceptor = std::thread([raw] { raw->accept_loop(); });
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
}

void LoopbackServer::route(std::string path, Scenario scenario) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.insert_or_assign(std::move(path), std::move(scenario));
}

uint16_t LoopbackServer::port() const { return impl_->port; }

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

size_t LoopbackServer::count(std::string_view method, std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  return std::count_if(impl_->recorded.begin(), impl_->recorded.end(),
                       [&](const RecordedRequest& r) { return r.method == method && r.path == path; });
}

bool LoopbackServer::wait_for_requests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->recorded.size() >= n || impl_->stopping; }) &&
         impl_->recorded.size() >= n;
}

}  // namespace pv::net::testing
