#pragma once
// Downloads an update package into memory. A one-byte range probe decides the form: a server that answers
// 206 gets the package in up to eight byte ranges fetched at the same time and joined in order; one that
// answers 200 gets a plain streamed request. Every response must match exactly (status, Content-Range,
// Content-Length, body length); any deviation fails the download with its own text, without retries.
//
// Thread safety: one call drives all of its transfers on the calling thread (a blocking call; run it on the
// blocking pool). The reporter is called on that thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "net/http_client.h"

namespace pv::updater {

// The largest package accepted. Sizes come from the server: a declared total above this (probe or
// Content-Length), or a body growing past it, fails before more is read.
inline constexpr uint64_t max_update_package_bytes = 1ull << 30;

// Ranges fetched at the same time: enough to fill a link that paces each connection.
inline constexpr uint64_t max_download_parts = 8;

// A connection to the update server that is not up after this long has failed.
inline constexpr std::chrono::milliseconds update_connect_limit{8'000};

// Both offsets inclusive: the part holds end - start + 1 bytes.
struct ByteRange {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct ContentRange {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t total = 0;
  bool operator==(const ContentRange&) const = default;
};

// Where the package is and the request headers the release carries.
struct PackageSource {
  std::string url;
  net::Headers headers;
};

// (bytes received so far, total when known). Calls from interleaved parts may arrive out of order; the
// receiver keeps the largest count.
using DownloadProgressReporter = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

// The client of the package download: connect limit 8 s, no overall limit; a transfer during which nothing
// arrives for `stall_limit` fails as a request failure, so a stalled server cannot hold the updater forever.
net::Client update_download_client(std::chrono::milliseconds stall_limit = net::default_stall_limit);

// The package bytes, or the failure's text. A stop request abandons the download and releases everything.
Result<std::string> download_update_package(const net::Client& client, const PackageSource& source,
                                            const DownloadProgressReporter& reporter, std::stop_token stop = {});

// The range plan: min(total, 8) ranges covering 0..total-1, the first total mod n of them one byte longer.
Result<std::vector<ByteRange>> plan_download_ranges(uint64_t total);

// Runs the part transfers of a plan together (one libcurl multi driver); the parts in plan order, or the
// first failure met (the other transfers are dropped at once).
Result<std::vector<std::string>> join_update_range_downloads(const net::Client& client, const std::string& url,
                                                             const net::Headers& headers,
                                                             const std::vector<ByteRange>& plan, uint64_t total,
                                                             const DownloadProgressReporter& reporter,
                                                             std::stop_token stop = {});

// "bytes S-E/T" with start <= end < total; anything else (absent, "*" forms, signs but a leading "+",
// spaces, overflow) fails with the header's text.
Result<ContentRange> parse_content_range(std::optional<std::string_view> header);

// Absent passes; otherwise an unsigned decimal equal to `expected`.
Status check_content_length(std::optional<std::string_view> header, uint64_t expected);

// The request headers of every request of one download: the release's, Accept "application/octet-stream"
// unless one is set, any Range removed.
net::Headers download_request_headers(const net::Headers& release_headers);

}  // namespace pv::updater
