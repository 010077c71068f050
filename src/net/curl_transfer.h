#pragma once
// One hop of a request on one libcurl easy handle, with the client's options applied: the pieces that the
// blocking driver (http_client.cpp) and a libcurl multi driver share. The handle can run under
// curl_easy_perform or inside a multi handle; after it completes, finish() turns the result code into an
// outcome and redirect_target() says whether the hop was a redirect to follow.
//
// Not thread-safe: one thread drives a transfer at a time (libcurl's rule for easy handles).

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace pv::net {

// libcurl's process-wide set-up, done once before the first handle.
void ensure_curl_initialised();

class CurlTransfer {
public:
  explicit CurlTransfer(const ClientOptions& options);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Sets up the handle for one hop (the URL must already have passed check_url_allowed). The callbacks must
  // outlive the hop. Resets the per-hop state; the connection of an earlier hop may be reused.
  Status prepare(const Request& request, const StreamCallbacks& callbacks);

  CURL* handle() { return easy_; }

  // After libcurl reports the hop done with this code.
  StreamOutcome finish(CURLcode code);
  // The Location of a completed redirect hop (3xx), as sent: resolve it against the hop's URL.
  [[nodiscard]] std::optional<std::string> redirect_target() const;
  [[nodiscard]] long status() const { return status_; }

private:
  static size_t on_header_line(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  static int on_progress(void* self, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total, curl_off_t ul_now);
  size_t header_line(std::string_view line);
  void head_complete();

  const ClientOptions& options_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  const StreamCallbacks* callbacks_ = nullptr;
  std::string url_;
  std::string body_;
  char error_text_[CURL_ERROR_SIZE] = {};

  // Per hop.
  long status_ = 0;
  Headers headers_;
  bool head_done_ = false;
  bool redirect_ = false;
  uint64_t body_bytes_ = 0;
  std::optional<ResponseHead> head_;
  std::optional<Error> receiver_error_;
  bool stalled_ = false;
  curl_off_t last_moved_ = -1;
  std::chrono::steady_clock::time_point last_move_time_{};
};

}  // namespace pv::net
