#pragma once
// A small HTTP server on 127.0.0.1 for the page's media: WebKit's <video> and <audio> cannot play from a
// custom URI scheme, so recordings and camera files are served here instead, under the same scope as the
// asset protocol.
//
// Only GET and HEAD of "/TOKEN/<percent-encoded absolute path>" are answered, where TOKEN is random per run,
// with Range replies (206 + Content-Range) for seeking. The server runs on its own threads; start() and the
// destructor belong to one owner thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"
#include "os/shell/asset_scope.h"

namespace pv::shell {

class MediaServer {
public:
  // Binds 127.0.0.1 on a free port and starts serving the scope's files.
  static Result<std::unique_ptr<MediaServer>> start(const AssetScope& scope);
  ~MediaServer();  // stops accepting and waits for the running replies

  [[nodiscard]] uint16_t port() const;
  [[nodiscard]] const std::string& token() const;
  // "http://127.0.0.1:PORT/TOKEN"
  [[nodiscard]] std::string base_url() const;
  // "http://127.0.0.1:PORT"
  [[nodiscard]] std::string origin() const;

  struct Impl;

private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv::shell
