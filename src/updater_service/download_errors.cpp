#include "updater_service/download_errors.h"

#include "net/status_text.h"
#include "updater_service/package_download.h"

namespace pv::updater::download_error {

bool is_header_text(std::string_view value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

Error request(const Error& cause) { return Error("request failed: " + cause.to_string()); }

Error probe_status(long status) {
  return Error("range probe returned unexpected HTTP status " + net::status_with_reason(status));
}

Error range_status(long status) {
  return Error("range response returned unexpected HTTP status " + net::status_with_reason(status));
}

Error stream_status(long status) {
  return Error("stream response returned unexpected HTTP status " + net::status_with_reason(status));
}

Error content_range(std::optional<std::string_view> header) {
  std::string value = !header ? "<missing>" : is_header_text(*header) ? std::string(*header) : "non-UTF-8 value";
  return Error("missing or malformed Content-Range header: " + value);
}

Error range_mismatch(uint64_t start, uint64_t end, uint64_t total, uint64_t got_start, uint64_t got_end,
                     uint64_t got_total) {
  return Error("Content-Range did not match requested bytes: expected " + std::to_string(start) + "-" +
               std::to_string(end) + "/" + std::to_string(total) + ", got " + std::to_string(got_start) + "-" +
               std::to_string(got_end) + "/" + std::to_string(got_total));
}

Error body_length(uint64_t expected, uint64_t received) {
  return Error("response body length mismatch: expected " + std::to_string(expected) + ", got " +
               std::to_string(received));
}

Error content_length(uint64_t expected, uint64_t got) {
  return Error("Content-Length mismatch: expected " + std::to_string(expected) + ", got " + std::to_string(got));
}

Error invalid_length(std::string_view header) {
  return Error("invalid content length: " + (is_header_text(header) ? std::string(header) : "non-UTF-8 value"));
}

Error empty() { return Error("empty update archive"); }

Error too_large(uint64_t size) {
  return Error("update package exceeds the size limit of " + std::to_string(max_update_package_bytes) +
               " bytes: " + std::to_string(size));
}

}  // namespace pv::updater::download_error
