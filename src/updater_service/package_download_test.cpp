// The package download against a loopback HTTP server that follows, or breaks, the range protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/testing/loopback_server.h"
#include "updater_service/package_download.h"

namespace pv::updater {
namespace {

using namespace std::chrono_literals;
using net::testing::BodyFraming;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::Scenario;

std::shared_ptr<const std::string> bytes_of(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

std::string range_of(const RecordedRequest& request) {
  auto range = net::find_header(request.headers, "Range");
  return range ? std::string(*range) : "<none>";
}

// A 206 reply with the given Content-Range and body.
Scenario partial(std::string content_range, std::string body) {
  Scenario reply;
  reply.status = 206;
  reply.headers = {{"Content-Range", std::move(content_range)}};
  reply.body = bytes_of(std::move(body));
  return reply;
}

// Remembers every report and keeps the largest count, as the updater's reporter does.
struct Reports {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> calls;
  uint64_t largest = 0;
  DownloadProgressReporter reporter() {
    return [this](uint64_t received, std::optional<uint64_t> total) {
      std::lock_guard lock(mutex);
      calls.emplace_back(received, total);
      largest = std::max(largest, received);
    };
  }
};

class PackageDownload : public ::testing::Test {
protected:
  void SetUp() override { server_ = LoopbackServer::start().value(); }

  Result<std::string> download(std::chrono::milliseconds stall_limit = 5s) {
    net::Client client = update_download_client(stall_limit);
    return download_update_package(client, PackageSource{server_->url("/pkg"), {}}, reports_.reporter());
  }

  std::unique_ptr<LoopbackServer> server_;
  Reports reports_;
};

TEST_F(PackageDownload, TenBytesComeInEightOverlappingRangesJoinedInOrder) {
  const std::string package = "0123456789";
  // Each part is answered only once all eight have been asked for: a client that fetched them one after
  // another would leave the first one waiting for the others.
  std::mutex mutex;
  std::condition_variable arrived;
  size_t parts_asked = 0;
  bool all_in_flight = true;
  Scenario gated;
  gated.handler = [&](const RecordedRequest& request) {
    if (range_of(request) != "bytes=0-0") {
      std::unique_lock lock(mutex);
      ++parts_asked;
      arrived.notify_all();
      if (!arrived.wait_for(lock, 10s, [&] { return parts_asked == 8; })) all_in_flight = false;
    }
    Scenario reply;
    reply.ranges = true;
    reply.body = bytes_of(package);
    return reply;
  };
  server_->route("/pkg", gated);

  Result<std::string> got = download();
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_EQ(*got, package);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(all_in_flight);
  }

  std::vector<RecordedRequest> requests = server_->requests();
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(range_of(requests[0]), "bytes=0-0");
  std::vector<std::string> parts;
  for (size_t i = 1; i < requests.size(); ++i) parts.push_back(range_of(requests[i]));
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(parts, (std::vector<std::string>{"bytes=0-1", "bytes=2-3", "bytes=4-4", "bytes=5-5", "bytes=6-6",
                                             "bytes=7-7", "bytes=8-8", "bytes=9-9"}));
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(net::find_header(request.headers, "Accept").value_or(""), "application/octet-stream");
    EXPECT_EQ(request.method, "GET");
  }
  ASSERT_FALSE(reports_.calls.empty());
  EXPECT_EQ(reports_.calls.front(), (std::pair<uint64_t, std::optional<uint64_t>>{0, 10}));
  EXPECT_EQ(reports_.largest, 10u);
}

TEST_F(PackageDownload, OneBytePackageIsFetchedAgainAsItsOnlyRange) {
  Scenario one;
  one.ranges = true;
  one.body = bytes_of("x");
  server_->route("/pkg", one);
  Result<std::string> got = download();
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_EQ(*got, "x");
  std::vector<RecordedRequest> requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(range_of(requests[0]), "bytes=0-0");
  EXPECT_EQ(range_of(requests[1]), "bytes=0-0");
}

TEST_F(PackageDownload, ServerWithoutRangesGetsOnePlainRequest) {
  Scenario plain;
  plain.body = net::testing::generated_bytes(300'000, 7);
  server_->route("/pkg", plain);
  Result<std::string> got = download();
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_EQ(*got, *plain.body);
  std::vector<RecordedRequest> requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(range_of(requests[0]), "bytes=0-0");
  EXPECT_EQ(range_of(requests[1]), "<none>");
  EXPECT_EQ(net::find_header(requests[1].headers, "Accept").value_or(""), "application/octet-stream");
  EXPECT_EQ(reports_.calls.front(), (std::pair<uint64_t, std::optional<uint64_t>>{0, 300'000}));
  EXPECT_EQ(reports_.largest, 300'000u);
}

TEST_F(PackageDownload, EveryDeviationFailsWithItsOwnText) {
  // Replies per request: the probe (Range bytes=0-0) and the parts of a 10-byte package.
  using Reply = std::function<Scenario(const std::string& range)>;
  auto probe_then = [](Reply part) {
    return
        [part](const std::string& range) { return range == "bytes=0-0" ? partial("bytes 0-0/10", "0") : part(range); };
  };
  auto good_part = [](const std::string& range) {
    Scenario reply;
    reply.ranges = true;
    reply.body = bytes_of("0123456789");
    (void)range;
    return reply;
  };
  auto until_close = [](Scenario reply) {
    reply.framing = BodyFraming::until_close;
    return reply;
  };

  struct Case {
    std::string name;
    Reply reply;
    std::string error;  // exact, or a prefix when it ends with "…"
  };
  const std::vector<Case> cases = {
      {"probe 404", [](const std::string&) { return net::testing::status_reply(404); },
       "range probe returned unexpected HTTP status 404 Not Found"},
      {"probe 416", [](const std::string&) { return net::testing::status_reply(416); },
       "range probe returned unexpected HTTP status 416 Range Not Satisfiable"},
      {"probe of another range", [](const std::string&) { return partial("bytes 0-1/10", "01"); },
       "missing or malformed Content-Range header: bytes 0-1/10"},
      {"probe without Content-Range",
       [](const std::string&) {
         Scenario reply = net::testing::status_reply(206, "0");
         return reply;
       },
       "missing or malformed Content-Range header: <missing>"},
      {"probe with two bytes", [&](const std::string&) { return until_close(partial("bytes 0-0/10", "01")); },
       "response body length mismatch: expected 1, got 2"},
      {"petabyte package", [](const std::string&) { return partial("bytes 0-0/1000000000000000", "0"); },
       "update package exceeds the size limit of 1073741824 bytes: 1000000000000000"},
      {"part of another total", probe_then([&](const std::string& range) {
         return range == "bytes=0-1" ? partial("bytes 0-1/11", "01") : good_part(range);
       }),
       "Content-Range did not match requested bytes: expected 0-1/10, got 0-1/11"},
      {"part answered 200", probe_then([](const std::string&) { return net::testing::status_reply(200, "x"); }),
       "range response returned unexpected HTTP status 200 OK"},
      {"part with a wrong Content-Length", probe_then([&](const std::string& range) {
         Scenario reply = good_part(range);
         reply.declared_length = 7;
         return reply;
       }),
       "Content-Length mismatch: expected …"},
      {"part one byte too long", probe_then([&](const std::string& range) {
         if (range != "bytes=0-1") return good_part(range);
         Scenario reply = until_close(partial("bytes 0-1/10", std::string(100, 'z')));
         reply.chunk_bytes = 1;
         reply.stall_after = 3;  // the third byte arrives, then nothing: the failure must not wait for more
         return reply;
       }),
       "response body length mismatch: expected 2, got 3"},
      {"connection dropped inside a range", probe_then([&](const std::string& range) {
         if (range != "bytes=0-1") return good_part(range);
         Scenario reply = partial("bytes 0-1/10", "01");
         reply.drop_after = 1;
         return reply;
       }),
       "request failed: …"},
      {"stalled part", probe_then([&](const std::string& range) {
         Scenario reply = good_part(range);
         if (range == "bytes=4-4") reply.stall_after = 0;
         return reply;
       }),
       "request failed: no data arrived for 500 ms from …"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = LoopbackServer::start().value();
    Scenario route;
    route.handler = [&c](const RecordedRequest& request) { return c.reply(range_of(request)); };
    server_->route("/pkg", route);
    auto started = std::chrono::steady_clock::now();
    Result<std::string> got = download(500ms);
    ASSERT_FALSE(got);
    const std::string text = got.error().to_string();
    if (c.error.ends_with("…")) {
      std::string prefix = c.error.substr(0, c.error.size() - std::string("…").size());
      EXPECT_TRUE(text.starts_with(prefix)) << text;
    } else {
      EXPECT_EQ(text, c.error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    server_->stop();
  }
}

TEST_F(PackageDownload, PlainDownloadChecksItsLengthAndRefusesAnEmptyPackage) {
  struct Case {
    std::string name;
    Scenario reply;
    std::string error;
  };
  Scenario shorter;
  shorter.body = bytes_of(std::string(50, 'a'));
  shorter.declared_length = 80;
  Scenario empty;
  empty.framing = BodyFraming::until_close;
  Scenario not_found = net::testing::status_reply(404);
  Scenario too_big;
  too_big.body = bytes_of("abc");
  too_big.declared_length = (1ull << 30) + 1;
  const std::vector<Case> cases = {
      {"body shorter than its Content-Length", shorter, "Content-Length mismatch: expected 80, got 50"},
      {"empty body without a length", empty, "empty update archive"},
      {"plain 404", not_found, "stream response returned unexpected HTTP status 404 Not Found"},
      {"declared size past the limit", too_big,
       "update package exceeds the size limit of 1073741824 bytes: 1073741825"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = LoopbackServer::start().value();
    Scenario route;
    route.handler = [&c](const RecordedRequest& request) {
      // The probe is answered 200 without reading the range, then the plain request gets the case's reply.
      return range_of(request) == "bytes=0-0" ? net::testing::status_reply(200, "ignored") : c.reply;
    };
    server_->route("/pkg", route);
    Result<std::string> got = download(2s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), c.error);
    server_->stop();
  }
}

}  // namespace
}  // namespace pv::updater
