#include "net/url_policy.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace pv::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

Result<UrlHandle> parse_url(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) return Error("out of memory parsing a URL");
  const std::string text(url);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    return Error("invalid URL " + text + ": " + curl_url_strerror(rc));
  }
  return handle;
}

Result<std::string> url_part(CURLU* url, CURLUPart part, std::string_view what) {
  CurlText value;
  if (CURLUcode rc = curl_url_get(url, part, &value.text, 0); rc != CURLUE_OK) {
    return Error("URL has no " + std::string(what) + ": " + curl_url_strerror(rc));
  }
  return std::string(value.text);
}

bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  int first = -1;
  while (!host.empty()) {
    size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    int value = -1;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size() || part.empty() || value < 0 || value > 255) {
      return false;
    }
    if (parts == 0) first = value;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
    if (host.empty()) return false;
  }
  return parts == 4 && first == 127;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  return is_loopback_ipv4(host);
}

Status check_url_allowed(std::string_view url) {
  PV_TRY(UrlHandle handle, parse_url(url));
  PV_TRY(std::string scheme, url_part(handle.get(), CURLUPART_SCHEME, "scheme"));
  if (scheme == "https") return ok();
  if (scheme != "http") return Error("unsupported URL scheme " + scheme + " in " + std::string(url));
  PV_TRY(std::string host, url_part(handle.get(), CURLUPART_HOST, "host"));
  if (!is_loopback_host(host)) {
    return Error("plain http is only allowed to this machine, not to " + host + "; use https");
  }
  return ok();
}

Result<std::string> resolve_location(std::string_view base_url, std::string_view location) {
  PV_TRY(UrlHandle handle, parse_url(base_url));
  const std::string target(location);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, target.c_str(), 0); rc != CURLUE_OK) {
    return Error("invalid redirect location " + target + ": " + curl_url_strerror(rc));
  }
  return url_part(handle.get(), CURLUPART_URL, "address");
}

}  // namespace pv::net
