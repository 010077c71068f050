#include "net/curl_transfer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include "net/url_policy.h"

namespace pv::net {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// "HTTP/1.1 200 OK", "HTTP/2 404": the status number, 0 when the line is not a status line.
long parse_status_line(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  long status = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + std::min<size_t>(rest.size(), 3), status);
  return ec == std::errc() && end == rest.data() + 3 ? status : 0;
}

std::optional<uint64_t> parse_length(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  uint64_t length = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer(const ClientOptions& options) : options_(options) {
  ensure_curl_initialised();
  easy_ = curl_easy_init();
}

CurlTransfer::~CurlTransfer() {
  if (header_list_) curl_slist_free_all(header_list_);
  if (easy_) curl_easy_cleanup(easy_);
}

Status CurlTransfer::prepare(const Request& request, const StreamCallbacks& callbacks) {
  if (!easy_) return Error("could not create an HTTP transfer");
  curl_easy_reset(easy_);
  if (header_list_) {
    curl_slist_free_all(header_list_);
    header_list_ = nullptr;
  }
  callbacks_ = &callbacks;
  url_ = request.url;
  body_ = request.body;
  status_ = 0;
  headers_.clear();
  head_done_ = false;
  redirect_ = false;
  body_bytes_ = 0;
  head_.reset();
  receiver_error_.reset();
  stalled_ = false;
  last_moved_ = -1;
  last_move_time_ = std::chrono::steady_clock::now();
  error_text_[0] = '\0';

  CURL* h = easy_;
  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed by the driver, each hop checked
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_limit.count()));
  if (options_.overall_limit) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.overall_limit->count()));
  }
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(options_.receive_buffer_bytes));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text_);
  if (!options_.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

  // No "Expect: 100-continue" round trip before a body.
  header_list_ = curl_slist_append(header_list_, "Expect:");
  for (const Header& header : request.headers) {
    std::string line = header.name + (header.value.empty() ? ";" : ": " + header.value);
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list_);

  const std::string& method = request.method;
  const bool sends_body = !body_.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (sends_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  return ok();
}

size_t CurlTransfer::on_header_line(char* data, size_t size, size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->header_line(std::string_view(data, size * count));
}

size_t CurlTransfer::header_line(std::string_view line) {
  const size_t accepted = line.size();
  if (long status = parse_status_line(line); status != 0) {
    // A new response begins (after an interim 1xx one): its headers replace what came before.
    status_ = status;
    headers_.clear();
    return accepted;
  }
  if (trim(line).empty()) {
    if (status_ >= 200) {
      head_complete();
      if (receiver_error_) return 0;
    }
    return accepted;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    headers_.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return accepted;
}

void CurlTransfer::head_complete() {
  head_done_ = true;
  if (is_followed_redirect(status_) && find_header(headers_, "Location")) {
    redirect_ = true;
    return;
  }
  ResponseHead head;
  head.status = status_;
  head.headers = headers_;
  head.content_length = parse_length(find_header(headers_, "Content-Length"));
  head.url = url_;
  head_ = head;
  if (callbacks_->on_head) {
    if (Status accepted = callbacks_->on_head(*head_); !accepted) receiver_error_ = accepted.error();
  }
}

size_t CurlTransfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const size_t bytes = size * count;
  if (transfer->redirect_) return bytes;  // a redirect's body is not the resource
  if (!transfer->head_) return bytes;     // no final head (cannot happen over HTTP/1.1 or 2)
  transfer->body_bytes_ += bytes;
  if (transfer->callbacks_->on_chunk) {
    if (Status accepted = transfer->callbacks_->on_chunk(std::string_view(data, bytes)); !accepted) {
      transfer->receiver_error_ = accepted.error();
      return 0;
    }
  }
  return bytes;
}

int CurlTransfer::on_progress(void* self, curl_off_t, curl_off_t dl_now, curl_off_t, curl_off_t ul_now) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const auto now = std::chrono::steady_clock::now();
  const curl_off_t moved = dl_now + ul_now;
  curl_off_t ready_at = 0;
  curl_easy_getinfo(transfer->easy_, CURLINFO_PRETRANSFER_TIME_T, &ready_at);
  // Until the connection is up only the connect limit applies; from then on, bytes must keep moving.
  if (ready_at == 0 || moved != transfer->last_moved_) {
    transfer->last_moved_ = moved;
    transfer->last_move_time_ = now;
    return 0;
  }
  if (now - transfer->last_move_time_ >= transfer->options_.stall_limit) {
    transfer->stalled_ = true;
    return 1;
  }
  return 0;
}

StreamOutcome CurlTransfer::finish(CURLcode code) {
  StreamOutcome outcome;
  outcome.head = head_;
  outcome.body_bytes = body_bytes_;
  const FailureStage stage = head_ && !redirect_ ? FailureStage::body : FailureStage::request;
  if (receiver_error_) {
    outcome.failure = TransferFailure{FailureStage::receiver, *receiver_error_};
  } else if (stalled_) {
    outcome.failure =
        TransferFailure{stage, Error("no data arrived for " + seconds_text(options_.stall_limit) + " from " + url_)};
  } else if (code != CURLE_OK) {
    std::string text = error_text_[0] != '\0' ? std::string(error_text_) : std::string(curl_easy_strerror(code));
    outcome.failure = TransferFailure{stage, Error(text + " (" + url_ + ")")};
  } else if (!head_done_) {
    outcome.failure = TransferFailure{FailureStage::request, Error("no HTTP response from " + url_)};
  }
  return outcome;
}

std::optional<std::string> CurlTransfer::redirect_target() const {
  if (!redirect_) return std::nullopt;
  auto location = find_header(headers_, "Location");
  if (!location) return std::nullopt;
  return std::string(*location);
}

}  // namespace pv::net
