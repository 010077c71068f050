#include "os/shell/media_server.h"

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>

#include "os/shell/http_range.h"
#include "os/shell/mime.h"

namespace pv::shell {

namespace {

// Request heads are a few hundred bytes; anything far larger is not a media request.
constexpr std::size_t max_request_head = 16 * 1024;
// Bounds the threads a misbehaving client can make us start.
constexpr int max_connections = 64;
constexpr std::size_t chunk_size = 256 * 1024;

std::string random_token() {
  std::random_device device;
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token.push_back(digits[device() % 16]);
  return token;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

struct MediaServer::Impl {
  const AssetScope& scope;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::string token = random_token();
  uint16_t port = 0;
  std::thread accept_thread;
  std::mutex mutex;
  std::condition_variable idle;
  int connections = 0;
  std::atomic<bool> stopping = false;

  explicit Impl(const AssetScope& s) : scope(s) {}

  void accept_loop() {
    for (;;) {
      asio::ip::tcp::socket socket(io);
      asio::error_code ec;
      acceptor.accept(socket, ec);
      if (stopping) return;
      if (ec) continue;
      {
        std::lock_guard lock(mutex);
        if (connections >= max_connections) continue;  // the socket closes as it goes out of scope
        ++connections;
      }
      std::thread([this, s = std::move(socket)]() mutable {
        serve(s);
        std::lock_guard lock(mutex);
        if (--connections == 0) idle.notify_all();
      }).detach();
    }
  }

  static void reply_status(asio::ip::tcp::socket& socket, int status, const char* reason,
                           const std::string& extra = "") {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n" + extra + "\r\n";
    asio::error_code ec;
    asio::write(socket, asio::buffer(head), ec);
  }

  void serve(asio::ip::tcp::socket& socket) {
    // A client that stops reading or writing must not hold the server's shutdown.
    timeval timeout{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    asio::error_code ec;
    asio::streambuf buffer(max_request_head);
    asio::read_until(socket, buffer, "\r\n\r\n", ec);
    if (ec) return reply_status(socket, 400, "Bad Request");
    std::istream in(&buffer);
    std::string method, target, version;
    in >> method >> target >> version;
    std::string line;
    std::getline(in, line);
    std::optional<std::string> range;
    std::string host;
    while (std::getline(in, line) && line != "\r" && !line.empty()) {
      if (line.back() == '\r') line.pop_back();
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = lower(line.substr(0, colon));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (name == "range") range = value;
      if (name == "host") host = value;
    }
    // A page of another site that learned the port cannot use it through a DNS name that points here.
    if (host != "127.0.0.1:" + std::to_string(port)) return reply_status(socket, 403, "Forbidden");
    bool head_only = method == "HEAD";
    if (method != "GET" && !head_only) return reply_status(socket, 405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
    auto query = target.find('?');
    if (query != std::string::npos) target.resize(query);
    std::string prefix = "/" + token + "/";
    if (target.size() < prefix.size() || !equal_constant_time(target.substr(0, prefix.size()), prefix)) {
      return reply_status(socket, 403, "Forbidden");
    }
    auto decoded = percent_decode(target.substr(prefix.size() - 1));
    if (!decoded) return reply_status(socket, 400, "Bad Request");
    auto file = scope.resolve(*decoded);
    if (!file) {
      bool missing = file.error().is(ErrorKind::not_found);
      return missing ? reply_status(socket, 404, "Not Found") : reply_status(socket, 403, "Forbidden");
    }
    std::ifstream stream(*file, std::ios::binary);
    std::error_code size_error;
    uint64_t size = std::filesystem::file_size(*file, size_error);
    if (!stream || size_error) return reply_status(socket, 404, "Not Found");

    RangeDecision decision = decide_range(range, size);
    std::string head;
    if (decision.outcome == RangeOutcome::unsatisfiable) {
      return reply_status(socket, 416, "Range Not Satisfiable",
                          "Content-Range: " + decision.content_range(size) + "\r\n");
    }
    if (decision.outcome == RangeOutcome::partial) {
      head = "HTTP/1.1 206 Partial Content\r\nContent-Range: " + decision.content_range(size) + "\r\n";
    } else {
      head = "HTTP/1.1 200 OK\r\n";
    }
    head += "Content-Type: " + std::string(mime_type_for(file->filename().string())) + "\r\n";
    head += "Content-Length: " + std::to_string(decision.range.length) + "\r\n";
    head += "Accept-Ranges: bytes\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\n";
    head += "Connection: close\r\n\r\n";
    asio::write(socket, asio::buffer(head), ec);
    if (ec || head_only) return;
    stream.seekg(static_cast<std::streamoff>(decision.range.start));
    std::vector<char> chunk(chunk_size);
    uint64_t left = decision.range.length;
    while (left > 0 && !stopping) {
      auto want = static_cast<std::streamsize>(std::min<uint64_t>(left, chunk.size()));
      stream.read(chunk.data(), want);
      std::streamsize got = stream.gcount();
      if (got <= 0) return;
      asio::write(socket, asio::buffer(chunk.data(), static_cast<size_t>(got)), ec);
      if (ec) return;  // the player closed the connection after a seek
      left -= static_cast<uint64_t>(got);
    }
  }
};

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<MediaServer>> MediaServer::start(const AssetScope& scope) {
  auto impl = std::make_unique<Impl>(scope);
  asio::error_code ec;
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error("could not start the media server: " + ec.message());
  impl->port = impl->acceptor.local_endpoint().port();
  Impl* raw = impl.get();
  impl->accept_thread = std::thread([raw] { raw->accept_loop(); });
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
}

MediaServer::~MediaServer() {
  impl_->stopping = true;
  asio::error_code ec;
  // Wake the blocking accept with a connection of our own, then close.
  {
    asio::ip::tcp::socket poke(impl_->io);
    poke.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), impl_->port), ec);
  }
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  impl_->acceptor.close(ec);
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [this] { return impl_->connections == 0; });
}

uint16_t MediaServer::port() const { return impl_->port; }
const std::string& MediaServer::token() const { return impl_->token; }
std::string MediaServer::base_url() const { return origin() + "/" + impl_->token; }
std::string MediaServer::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

}  // namespace pv::shell
