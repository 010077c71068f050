// The render loop's small rules.
#include "export/rules/render_rules.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pv::export_rules {
namespace {

TEST(RenderRules, TrimIsClampedToThePreciseDuration) {
  struct Case {
    std::optional<double> start, end, duration;
    double want_start, want_end;
  };
  for (const Case& c : {Case{{}, {}, 10.0, 0, 10}, Case{5.0, {}, 3.0, 3, 3}, Case{-1.0, 20.0, 8.0, 0, 8},
                        Case{4.0, 2.0, 8.0, 4, 4}, Case{1.0, 2.0, {}, 0, 0}}) {
    const TrimRange range = clamp_trim(c.start, c.end, c.duration);
    EXPECT_EQ(range.start, c.want_start);
    EXPECT_EQ(range.end, c.want_end);
  }
}

TEST(RenderRules, FrameCountsStampsAndBitRates) {
  EXPECT_EQ(export_frame_count(10.0, 30), 300u);
  EXPECT_EQ(export_frame_count(10.01, 30), 301u);
  EXPECT_EQ(export_frame_count(-1.0, 30), 0u);
  EXPECT_EQ(export_frame_count(std::nan(""), 30), 0u);
  EXPECT_EQ(export_frame_count(1e300, 60), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(seconds_to_100ns(1.5), 15'000'000);
  EXPECT_EQ(seconds_to_100ns(-2), 0);
  EXPECT_EQ(seconds_to_100ns(std::nan("")), 0);
  EXPECT_EQ(seconds_to_100ns(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(export_bitrate(std::nullopt), 10'000'000u);
  EXPECT_EQ(export_bitrate(7u), 7'000'000u);
  EXPECT_EQ(export_bitrate(5000u), 4'294'967'295u);
  EXPECT_EQ(cursor_frame_index(1.0, 100, 60), 66u);
  EXPECT_EQ(cursor_frame_index(0.05, -200, 60), 0u);
}

TEST(RenderRules, TheEncoderGetsHalfTheCoresBesideTheGlCompositorAndAllBesideTheCpuOne) {
  struct Case {
    int cores, beside_gl, beside_cpu;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 4}, {8, 4, 8}, {16, 8, 16}};
  for (const auto& c : cases) {
    EXPECT_EQ(export_encoder_threads(c.cores), c.beside_gl) << c.cores;
    EXPECT_EQ(export_encoder_threads(c.cores, true), c.beside_cpu) << c.cores;
  }
}

TEST(RenderRules, TheActiveSubtitleIsTheLatestBegunCueWithText) {
  records::SubtitleStyle on;
  on.enabled = true;
  const std::vector<records::SubtitleCue> cues = {
      {"1", 0, 5000, "long"}, {"2", 1000, 2000, "short"}, {"3", 1500, 1800, "   "}, {"4", 3000, 3000, "empty span"}};
  struct Case {
    double t;
    std::optional<std::string> text;
  };
  for (const Case& c : {Case{0.5, "long"}, Case{1.6, "short"}, Case{2.5, "long"}, Case{3.0, "long"},
                        Case{5.0, std::nullopt}, Case{-1, "long"}, Case{INFINITY, std::nullopt}}) {
    auto frame = active_subtitle(cues, c.t, on);
    ASSERT_EQ(frame.has_value(), c.text.has_value()) << c.t;
    if (frame) {
      EXPECT_EQ(frame->text, *c.text) << c.t;
      EXPECT_TRUE(frame->style.enabled);
    }
  }
  EXPECT_FALSE(active_subtitle(cues, 0.5, records::SubtitleStyle{}));
  const auto valid = valid_subtitle_cues(cues);
  ASSERT_EQ(valid.size(), 3u);
  EXPECT_EQ(valid[2].id, "3");
}

}  // namespace
}  // namespace pv::export_rules
