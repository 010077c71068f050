#include <gtest/gtest.h>

#include "net/status_text.h"
#include "updater_service/package_download.h"

namespace pv::updater {
namespace {

std::vector<ByteRange> plan(uint64_t total) { return plan_download_ranges(total).value(); }

TEST(PlanDownloadRanges, SplitsIntoAtMostEightWithTheLongerRangesFirst) {
  EXPECT_EQ(plan(1), (std::vector<ByteRange>{{0, 0}}));
  EXPECT_EQ(plan(3), (std::vector<ByteRange>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(plan(8), (std::vector<ByteRange>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
  EXPECT_EQ(plan(9), (std::vector<ByteRange>{{0, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}));
  EXPECT_EQ(plan(10), (std::vector<ByteRange>{{0, 1}, {2, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}));
  EXPECT_EQ(plan(20),
            (std::vector<ByteRange>{{0, 2}, {3, 5}, {6, 8}, {9, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}}));
  const uint64_t huge = 1ull << 40;
  std::vector<ByteRange> big = plan(huge);
  ASSERT_EQ(big.size(), 8u);
  EXPECT_EQ(big.front(), (ByteRange{0, huge / 8 - 1}));
  EXPECT_EQ(big.back(), (ByteRange{huge - huge / 8, huge - 1}));
  for (size_t i = 1; i < big.size(); ++i) EXPECT_EQ(big[i].start, big[i - 1].end + 1);
  Result<std::vector<ByteRange>> empty = plan_download_ranges(0);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(), "empty update archive");
}

TEST(ParseContentRange, AcceptsOnlyAWholeRangeInsideItsTotal) {
  struct Case {
    std::optional<std::string> header;
    std::optional<ContentRange> range;
    std::string shown;  // the value the failure text shows
  };
  const Case cases[] = {
      {"bytes 0-0/10", ContentRange{0, 0, 10}, ""},
      {"bytes 2-3/10", ContentRange{2, 3, 10}, ""},
      {"bytes +2-+3/+10", ContentRange{2, 3, 10}, ""},
      {"bytes 0-0/1", ContentRange{0, 0, 1}, ""},
      {std::nullopt, std::nullopt, "<missing>"},
      {"bytes */10", std::nullopt, "bytes */10"},
      {"bytes 0-0/*", std::nullopt, "bytes 0-0/*"},
      {"bytes 0-9/10", ContentRange{0, 9, 10}, ""},
      {"bytes 0-10/10", std::nullopt, "bytes 0-10/10"},
      {"bytes 3-2/10", std::nullopt, "bytes 3-2/10"},
      {"bytes -1-2/10", std::nullopt, "bytes -1-2/10"},
      {"bytes  0-0/10", std::nullopt, "bytes  0-0/10"},
      {"bytes 0 -0/10", std::nullopt, "bytes 0 -0/10"},
      {"bytes=0-0/10", std::nullopt, "bytes=0-0/10"},
      {"Bytes 0-0/10", std::nullopt, "Bytes 0-0/10"},
      {"bytes 0-0", std::nullopt, "bytes 0-0"},
      {"bytes 00", std::nullopt, "bytes 00"},
      {"bytes 0-0/18446744073709551616", std::nullopt, "bytes 0-0/18446744073709551616"},
      {"bytes 0-0/18446744073709551615", ContentRange{0, 0, 18446744073709551615ull}, ""},
      {"bytes 0-0/1\t", std::nullopt, "bytes 0-0/1\t"},
      {"bytes 0-0/1\xc3\xa9", std::nullopt, "non-UTF-8 value"},
      {"bytes 0-0/1\x7f", std::nullopt, "non-UTF-8 value"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> header;
    if (c.header) header = *c.header;
    Result<ContentRange> parsed = parse_content_range(header);
    if (c.range) {
      ASSERT_TRUE(parsed) << c.header.value_or("<none>");
      EXPECT_EQ(*parsed, *c.range);
    } else {
      ASSERT_FALSE(parsed) << c.header.value_or("<none>");
      EXPECT_EQ(parsed.error().to_string(), "missing or malformed Content-Range header: " + c.shown);
    }
  }
}

TEST(CheckContentLength, AbsentPassesAnythingElseMustBeTheExpectedNumber) {
  struct Case {
    std::optional<std::string> header;
    std::string error;  // empty: passes
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"2", ""},
      {"+2", ""},
      {"3", "Content-Length mismatch: expected 2, got 3"},
      {"", "invalid content length: "},
      {"two", "invalid content length: two"},
      {" 2", "invalid content length:  2"},
      {"-2", "invalid content length: -2"},
      {"99999999999999999999", "invalid content length: 99999999999999999999"},
      {"2\xff", "invalid content length: non-UTF-8 value"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> header;
    if (c.header) header = *c.header;
    Status checked = check_content_length(header, 2);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.header.value_or("<none>");
    } else {
      ASSERT_FALSE(checked) << c.header.value_or("<none>");
      EXPECT_EQ(checked.error().to_string(), c.error);
    }
  }
}

TEST(DownloadRequestHeaders, AddsAcceptUnlessSetAndDropsRange) {
  EXPECT_EQ(download_request_headers({}), (net::Headers{{"Accept", "application/octet-stream"}}));
  EXPECT_EQ(download_request_headers({{"range", "bytes=1-2"}, {"X-Token", "t"}}),
            (net::Headers{{"X-Token", "t"}, {"Accept", "application/octet-stream"}}));
  EXPECT_EQ(download_request_headers({{"accept", "*/*"}}), (net::Headers{{"accept", "*/*"}}));
}

TEST(StatusText, StandardPhraseOrUnknown) {
  EXPECT_EQ(net::status_with_reason(404), "404 Not Found");
  EXPECT_EQ(net::status_with_reason(416), "416 Range Not Satisfiable");
  EXPECT_EQ(net::status_with_reason(200), "200 OK");
  EXPECT_EQ(net::status_with_reason(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace pv::updater
