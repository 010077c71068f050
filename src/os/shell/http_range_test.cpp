#include "os/shell/http_range.h"

#include <gtest/gtest.h>

namespace pv::shell {
namespace {

TEST(HttpRange, DecidesEachFormOfHeader) {
  struct Case {
    std::optional<std::string> header;
    RangeOutcome outcome;
    uint64_t start, length;
    std::string content_range;
  } cases[] = {
      {std::nullopt, RangeOutcome::whole, 0, 1000, ""},
      {"bytes=0-99", RangeOutcome::partial, 0, 100, "bytes 0-99/1000"},
      {"bytes=500-", RangeOutcome::partial, 500, 500, "bytes 500-999/1000"},
      {"bytes=-100", RangeOutcome::partial, 900, 100, "bytes 900-999/1000"},
      {"bytes=-5000", RangeOutcome::partial, 0, 1000, "bytes 0-999/1000"},
      {"bytes=990-5000", RangeOutcome::partial, 990, 10, "bytes 990-999/1000"},
      {"bytes=1000-", RangeOutcome::unsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=-0", RangeOutcome::unsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=5-2", RangeOutcome::whole, 0, 1000, ""},
      {"bytes=0-1,5-6", RangeOutcome::whole, 0, 1000, ""},
      {"items=0-1", RangeOutcome::whole, 0, 1000, ""},
      {"bytes=x-", RangeOutcome::whole, 0, 1000, ""},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> header;
    if (c.header) header = *c.header;
    auto d = decide_range(header, 1000);
    EXPECT_EQ(d.outcome, c.outcome) << c.header.value_or("(none)");
    if (d.outcome != RangeOutcome::unsatisfiable) {
      EXPECT_EQ(d.range.start, c.start) << c.header.value_or("(none)");
      EXPECT_EQ(d.range.length, c.length) << c.header.value_or("(none)");
    }
    if (!c.content_range.empty()) {
      EXPECT_EQ(d.content_range(1000), c.content_range);
    }
  }
}

TEST(HttpRange, CapsOpenEndedRangesOnly) {
  auto open = decide_range(std::string_view("bytes=100-"), 1'000'000, 1000);
  EXPECT_EQ(open.range.length, 1000u);
  EXPECT_EQ(open.content_range(1'000'000), "bytes 100-1099/1000000");
  auto closed = decide_range(std::string_view("bytes=100-99999"), 1'000'000, 1000);
  EXPECT_EQ(closed.range.length, 99900u);
  EXPECT_EQ(decide_range(std::string_view("bytes=0-"), 0).outcome, RangeOutcome::unsatisfiable);
}

}  // namespace
}  // namespace pv::shell
