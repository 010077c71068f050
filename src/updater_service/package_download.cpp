#include "updater_service/package_download.h"

#include <curl/curl.h>

#include <atomic>
#include <charconv>
#include <memory>

#include "net/curl_transfer.h"
#include "net/url_policy.h"
#include "updater_service/download_errors.h"

namespace pv::updater {
namespace {

namespace errors = download_error;

// Digits only, one optional leading "+", no spaces, no overflow.
std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string_view> header_of(const net::ResponseHead& head, std::string_view name) {
  return net::find_header(head.headers, name);
}

uint64_t part_size(const ByteRange& range) { return range.end - range.start + 1; }

net::Request get_request(const std::string& url, const net::Headers& headers) {
  return net::Request{.method = "GET", .url = url, .headers = headers, .body = {}};
}

Error abandoned() { return errors::request(Error("the download was abandoned")); }

// One part of a ranged download: its transfer, the hop it is on, and what it received.
struct Part {
  Part(const net::ClientOptions& options, ByteRange part_range) : range(part_range), transfer(options) {}
  ByteRange range;
  net::CurlTransfer transfer;
  net::Request hop;
  int redirects = 0;
  net::StreamCallbacks callbacks;
  std::string bytes;
  bool done = false;
};

// Removes every handle from the multi driver before it and the parts go away.
class MultiDriver {
public:
  MultiDriver() : multi_(curl_multi_init()) {}
  ~MultiDriver() {
    for (CURL* handle : added_) curl_multi_remove_handle(multi_, handle);
    if (multi_) curl_multi_cleanup(multi_);
  }
  MultiDriver(const MultiDriver&) = delete;
  MultiDriver& operator=(const MultiDriver&) = delete;

  CURLM* get() { return multi_; }
  Status add(CURL* handle) {
    if (curl_multi_add_handle(multi_, handle) != CURLM_OK) return Error("could not start a range transfer");
    added_.push_back(handle);
    return ok();
  }
  void remove(CURL* handle) {
    curl_multi_remove_handle(multi_, handle);
    std::erase(added_, handle);
  }

private:
  CURLM* multi_;
  std::vector<CURL*> added_;
};

Status start_hop(MultiDriver& driver, Part& part) {
  if (Status allowed = net::check_url_allowed(part.hop.url); !allowed) return errors::request(allowed.error());
  if (Status prepared = part.transfer.prepare(part.hop, part.callbacks); !prepared) {
    return errors::request(prepared.error());
  }
  if (Status added = driver.add(part.transfer.handle()); !added) return errors::request(added.error());
  return ok();
}

// After a part's hop ended: done, a next hop started, or the part's failure.
Status hop_finished(MultiDriver& driver, Part& part, CURLcode code, int max_redirects) {
  driver.remove(part.transfer.handle());
  net::StreamOutcome outcome = part.transfer.finish(code);
  if (!outcome.succeeded()) {
    // The callbacks' own refusals already carry their final text.
    if (outcome.failure->stage == net::FailureStage::receiver) return std::move(outcome.failure->error);
    return errors::request(outcome.failure->error);
  }
  if (std::optional<std::string> location = part.transfer.redirect_target()) {
    if (part.redirects >= max_redirects) {
      return errors::request(Error("too many redirects (more than " + std::to_string(max_redirects) + ")"));
    }
    Result<std::string> target = net::resolve_location(part.hop.url, *location);
    if (!target) return errors::request(target.error());
    ++part.redirects;
    part.hop.url = std::move(*target);
    return start_hop(driver, part);
  }
  if (part.bytes.size() != part_size(part.range)) return errors::body_length(part_size(part.range), part.bytes.size());
  part.done = true;
  return ok();
}

Result<std::string> ranged_download(const net::Client& client, const PackageSource& source, const net::Headers& headers,
                                    uint64_t total, const DownloadProgressReporter& reporter,
                                    const std::stop_token& stop) {
  PV_TRY(std::vector<ByteRange> plan, plan_download_ranges(total));
  reporter(0, total);
  PV_TRY(std::vector<std::string> parts,
         join_update_range_downloads(client, source.url, headers, plan, total, reporter, stop));
  std::string package;
  uint64_t joined = 0;
  for (const std::string& part : parts) joined += part.size();
  package.reserve(joined);
  for (const std::string& part : parts) package += part;
  if (package.size() != total) return errors::body_length(total, package.size());
  return package;
}

Result<std::string> plain_download(const net::Client& client, const PackageSource& source, const net::Headers& headers,
                                   const DownloadProgressReporter& reporter, const std::stop_token& stop) {
  std::optional<uint64_t> expected;
  std::string package;
  net::StreamCallbacks callbacks;
  callbacks.on_head = [&](const net::ResponseHead& head) -> Status {
    if (head.status != 200) return errors::stream_status(head.status);
    if (auto length = header_of(head, "Content-Length")) {
      expected = parse_unsigned(*length);
      if (!expected) return errors::invalid_length(*length);
      if (*expected > max_update_package_bytes) return errors::too_large(*expected);
    }
    reporter(0, expected);
    return ok();
  };
  callbacks.on_chunk = [&](std::string_view chunk) -> Status {
    if (stop.stop_requested()) return abandoned();
    if (package.size() + chunk.size() > max_update_package_bytes)
      return errors::too_large(package.size() + chunk.size());
    package.append(chunk);
    reporter(package.size(), expected);
    return ok();
  };
  net::StreamOutcome outcome = client.stream(get_request(source.url, headers), callbacks);
  if (!outcome.succeeded()) {
    if (outcome.failure->stage == net::FailureStage::receiver) return std::move(outcome.failure->error);
    // A body that ended before its declared length is that length's failure, not a broken transfer.
    if (outcome.failure->stage == net::FailureStage::body && expected && package.size() < *expected) {
      return errors::content_length(*expected, package.size());
    }
    return errors::request(outcome.failure->error);
  }
  if (expected && package.size() != *expected) return errors::content_length(*expected, package.size());
  if (package.empty()) return errors::empty();
  return package;
}

}  // namespace

net::Client update_download_client(std::chrono::milliseconds stall_limit) {
  net::ClientOptions options;
  options.connect_limit = update_connect_limit;
  options.stall_limit = stall_limit;
  return net::Client(options);
}

net::Headers download_request_headers(const net::Headers& release_headers) {
  net::Headers headers;
  for (const net::Header& header : release_headers) {
    net::Headers one{header};
    if (!net::find_header(one, "Range")) headers.push_back(header);
  }
  if (!net::find_header(headers, "Accept")) headers.push_back({"Accept", "application/octet-stream"});
  return headers;
}

Result<std::vector<ByteRange>> plan_download_ranges(uint64_t total) {
  if (total == 0) return errors::empty();
  const uint64_t parts = std::min(total, max_download_parts);
  const uint64_t base = total / parts;
  const uint64_t extra = total % parts;
  std::vector<ByteRange> plan;
  plan.reserve(parts);
  uint64_t start = 0;
  for (uint64_t i = 0; i < parts; ++i) {
    const uint64_t size = base + (i < extra ? 1 : 0);
    plan.push_back({start, start + size - 1});
    start += size;
  }
  return plan;
}

Result<ContentRange> parse_content_range(std::optional<std::string_view> header) {
  if (!header || !errors::is_header_text(*header)) return errors::content_range(header);
  const std::string_view text = *header;
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return errors::content_range(header);
  std::string_view range = text.substr(0, slash);
  if (!range.starts_with("bytes ")) return errors::content_range(header);
  range.remove_prefix(6);
  const size_t dash = range.find('-');
  if (dash == std::string_view::npos) return errors::content_range(header);
  auto start = parse_unsigned(range.substr(0, dash));
  auto end = parse_unsigned(range.substr(dash + 1));
  auto total = parse_unsigned(text.substr(slash + 1));
  if (!start || !end || !total || *start > *end || *end >= *total) return errors::content_range(header);
  return ContentRange{*start, *end, *total};
}

Status check_content_length(std::optional<std::string_view> header, uint64_t expected) {
  if (!header) return ok();
  if (!errors::is_header_text(*header)) return errors::invalid_length(*header);
  auto length = parse_unsigned(*header);
  if (!length) return errors::invalid_length(*header);
  if (*length != expected) return errors::content_length(expected, *length);
  return ok();
}

Result<std::vector<std::string>> join_update_range_downloads(const net::Client& client, const std::string& url,
                                                             const net::Headers& headers,
                                                             const std::vector<ByteRange>& plan, uint64_t total,
                                                             const DownloadProgressReporter& reporter,
                                                             std::stop_token stop) {
  net::ensure_curl_initialised();
  std::atomic<uint64_t> received{0};
  // The parts outlive the driver, which removes their handles first.
  std::vector<std::unique_ptr<Part>> parts;
  parts.reserve(plan.size());
  for (const ByteRange& range : plan) {
    auto part = std::make_unique<Part>(client.options(), range);
    Part* self = part.get();
    net::Headers part_headers = headers;
    part_headers.push_back({"Range", "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.end)});
    part->hop = get_request(url, part_headers);
    part->callbacks.on_head = [self, total](const net::ResponseHead& head) -> Status {
      if (head.status != 206) return errors::range_status(head.status);
      PV_TRY(ContentRange got, parse_content_range(header_of(head, "Content-Range")));
      if (got.start != self->range.start || got.end != self->range.end || got.total != total) {
        return errors::range_mismatch(self->range.start, self->range.end, total, got.start, got.end, got.total);
      }
      return check_content_length(header_of(head, "Content-Length"), part_size(self->range));
    };
    part->callbacks.on_chunk = [self, total, &received, &reporter](std::string_view chunk) -> Status {
      const uint64_t expected = part_size(self->range);
      if (self->bytes.size() + chunk.size() > expected) {
        return errors::body_length(expected, self->bytes.size() + chunk.size());
      }
      self->bytes.append(chunk);
      const uint64_t so_far = received.fetch_add(chunk.size()) + chunk.size();
      reporter(so_far, total);
      return ok();
    };
    parts.push_back(std::move(part));
  }

  MultiDriver driver;
  if (!driver.get()) return errors::request(Error("could not start the range transfers"));
  for (auto& part : parts) PV_TRY_STATUS(start_hop(driver, *part));

  const int max_redirects = client.options().max_redirects;
  for (;;) {
    if (stop.stop_requested()) return abandoned();
    int running = 0;
    if (CURLMcode code = curl_multi_perform(driver.get(), &running); code != CURLM_OK) {
      return errors::request(Error(curl_multi_strerror(code)));
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(driver.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (auto& part : parts) {
        if (part->transfer.handle() != message->easy_handle) continue;
        PV_TRY_STATUS(hop_finished(driver, *part, message->data.result, max_redirects));
        break;
      }
    }
    bool all_done = true;
    for (const auto& part : parts) all_done = all_done && part->done;
    if (all_done) break;
    // Wakes on socket activity; the short timeout keeps the stop request and the stall checks current.
    curl_multi_poll(driver.get(), nullptr, 0, 100, nullptr);
  }

  std::vector<std::string> bytes;
  bytes.reserve(parts.size());
  for (auto& part : parts) bytes.push_back(std::move(part->bytes));
  return bytes;
}

Result<std::string> download_update_package(const net::Client& client, const PackageSource& source,
                                            const DownloadProgressReporter& reporter, std::stop_token stop) {
  const net::Headers headers = download_request_headers(source.headers);
  net::Headers probe_headers = headers;
  probe_headers.push_back({"Range", "bytes=0-0"});

  long status = 0;
  std::optional<ContentRange> range;
  uint64_t probe_body = 0;
  net::StreamCallbacks probe;
  probe.on_head = [&](const net::ResponseHead& head) -> Status {
    status = head.status;
    if (status == 200) return Error("plain");  // stop here: the probe's body is not read
    if (status != 206) return errors::probe_status(status);
    auto content_range = header_of(head, "Content-Range");
    PV_TRY(ContentRange got, parse_content_range(content_range));
    if (got.start != 0 || got.end != 0) return errors::content_range(content_range);
    if (got.total > max_update_package_bytes) return errors::too_large(got.total);
    PV_TRY_STATUS(check_content_length(header_of(head, "Content-Length"), 1));
    range = got;
    return ok();
  };
  // Only counted: a server that keeps sending is stopped at the package limit.
  probe.on_chunk = [&](std::string_view chunk) -> Status {
    if (stop.stop_requested()) return abandoned();
    probe_body += chunk.size();
    if (probe_body > max_update_package_bytes) return errors::body_length(1, probe_body);
    return ok();
  };
  net::StreamOutcome outcome = client.stream(get_request(source.url, probe_headers), probe);
  if (status == 200) return plain_download(client, source, headers, reporter, stop);
  if (!outcome.succeeded()) {
    if (outcome.failure->stage == net::FailureStage::receiver) return std::move(outcome.failure->error);
    return errors::request(outcome.failure->error);
  }
  if (!range) return errors::probe_status(status);
  if (probe_body != 1) return errors::body_length(1, probe_body);
  return ranged_download(client, source, headers, range->total, reporter, stop);
}

}  // namespace pv::updater
