#include "os/shell/media_server.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <fstream>

#include "os/fs/fs.h"
#include "os/shell/asset_scope.h"

namespace pv::shell {
namespace {

namespace fs = std::filesystem;

// One raw HTTP exchange; the server always closes the connection after its reply.
std::string http(uint16_t port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request));
  std::string reply;
  asio::error_code ec;
  char buffer[4096];
  for (;;) {
    size_t n = socket.read_some(asio::buffer(buffer), ec);
    reply.append(buffer, n);
    if (ec) break;
  }
  return reply;
}

std::string get(const MediaServer& server, const std::string& target, const std::string& extra = "") {
  return http(server.port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                 "\r\n" + extra + "\r\n");
}

TEST(MediaServer, ServesScopedFilesWithRangesAndRefusesTheRest) {
  fs::path root = *os::make_private_temp_dir("media-test");
  fs::create_directories(root / "projects/p");
  std::string content;
  for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>('a' + i % 26));
  std::ofstream(root / "projects/p/raw.mp4", std::ios::binary) << content;
  std::ofstream(root / "outside.mp4") << "secret";

  AssetScope scope;
  scope.allow_directory(root / "projects", true);
  auto server = MediaServer::start(scope);
  ASSERT_TRUE(server) << server.error().to_string();
  const MediaServer& s = **server;
  std::string base = "/" + s.token();
  std::string file = percent_encode_path((root / "projects/p/raw.mp4").string());

  std::string whole = get(s, base + file);
  EXPECT_TRUE(whole.starts_with("HTTP/1.1 200 OK")) << whole.substr(0, 80);
  EXPECT_NE(whole.find("Content-Type: video/mp4"), std::string::npos);
  EXPECT_TRUE(whole.ends_with(content));

  std::string part = get(s, base + file, "Range: bytes=10-19\r\n");
  EXPECT_TRUE(part.starts_with("HTTP/1.1 206 Partial Content"));
  EXPECT_NE(part.find("Content-Range: bytes 10-19/1000"), std::string::npos);
  EXPECT_TRUE(part.ends_with(content.substr(10, 10)));

  EXPECT_TRUE(get(s, base + file, "Range: bytes=5000-\r\n").starts_with("HTTP/1.1 416"));
  EXPECT_TRUE(get(s, "/wrongtoken" + file).starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(get(s, base + percent_encode_path((root / "outside.mp4").string())).starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(
      get(s, base + percent_encode_path((root / "projects/p/../../outside.mp4").string())).starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(get(s, base + percent_encode_path((root / "projects/p/none.mp4").string())).starts_with("HTTP/1.1 404"));
  // A request through another host name (DNS rebinding) is refused even with the token.
  EXPECT_TRUE(
      http(s.port(), "GET " + base + file + " HTTP/1.1\r\nHost: evil.example:80\r\n\r\n").starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(
      http(s.port(), "POST " + base + file + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) + "\r\n\r\n")
          .starts_with("HTTP/1.1 405"));
  server->reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace pv::shell
