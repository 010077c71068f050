#include "net/http_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "net/curl_transfer.h"
#include "net/status_text.h"
#include "net/url_policy.h"

namespace pv::net {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The request of the next hop: 303 always becomes a GET, and so do 301/302 after a POST (what browsers and
// servers expect); 307/308 repeat the request as it was.
Request next_hop(const Request& hop, long status, std::string url) {
  Request next = hop;
  next.url = std::move(url);
  if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
    if (next.method != "HEAD") next.method = "GET";
    next.body.clear();
  }
  return next;
}

}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (equal_ignoring_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

std::string status_error_text(long status, std::string_view url) {
  std::string text = "HTTP status " + std::to_string(status);
  if (std::string_view reason = reason_phrase(status); !reason.empty()) text += " " + std::string(reason);
  return text + " for " + std::string(url);
}

Client::Client(ClientOptions options) : options_(std::move(options)) {}

StreamOutcome Client::stream(const Request& request, const StreamCallbacks& callbacks) const {
  CurlTransfer transfer(options_);
  Request hop = request;
  for (int redirects = 0;; ++redirects) {
    if (Status allowed = check_url_allowed(hop.url); !allowed) {
      return StreamOutcome{.failure = TransferFailure{FailureStage::request, allowed.error()}};
    }
    if (Status prepared = transfer.prepare(hop, callbacks); !prepared) {
      return StreamOutcome{.failure = TransferFailure{FailureStage::request, prepared.error()}};
    }
    StreamOutcome outcome = transfer.finish(curl_easy_perform(transfer.handle()));
    std::optional<std::string> location = transfer.redirect_target();
    if (!outcome.succeeded() || !location) return outcome;
    if (redirects >= options_.max_redirects) {
      return StreamOutcome{
          .failure = TransferFailure{FailureStage::request,
                                     Error("too many redirects (more than " + std::to_string(options_.max_redirects) +
                                           ") from " + request.url)}};
    }
    Result<std::string> target = resolve_location(hop.url, *location);
    if (!target) return StreamOutcome{.failure = TransferFailure{FailureStage::request, target.error()}};
    hop = next_hop(hop, transfer.status(), std::move(*target));
  }
}

Result<Response> Client::fetch(const Request& request, uint64_t max_body_bytes) const {
  Response response;
  StreamCallbacks callbacks;
  callbacks.on_chunk = [&](std::string_view chunk) -> Status {
    if (response.body.size() + chunk.size() > max_body_bytes) {
      return Error("response body larger than " + std::to_string(max_body_bytes) + " bytes");
    }
    response.body.append(chunk);
    return ok();
  };
  StreamOutcome outcome = stream(request, callbacks);
  if (!outcome.succeeded()) return std::move(outcome.failure->error);
  response.head = std::move(*outcome.head);
  return response;
}

}  // namespace pv::net
