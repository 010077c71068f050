// The export command's rules on a request, as tables of cases.
#include "export/rules/request_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pv::export_rules {
namespace {

TEST(ExportRequestRules, FrameRate) {
  const std::pair<std::optional<uint32_t>, uint32_t> cases[] = {{std::nullopt, 60}, {0, 1},     {1, 1},    {30, 30},
                                                                {120, 120},         {121, 120}, {240, 120}};
  for (const auto& [requested, effective] : cases) EXPECT_EQ(effective_frame_rate(requested), effective);
}

TEST(ExportRequestRules, ResolutionUpTo4KEitherWay) {
  struct Case {
    uint32_t w, h;
    bool accepted;
  } cases[] = {{3840, 2160, true},  {2160, 3840, true},  {0, 0, true},        {3840, 0, true},
               {3841, 2160, false}, {3840, 2161, false}, {2161, 2161, false}, {2160, 3841, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Status s = check_export_resolution(c.w, c.h);
    ASSERT_EQ(s.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(s.error().to_string(), "Maximum export resolution is 4K");
    }
  }
  // A refusal leaves nothing behind: the next valid size passes.
  EXPECT_TRUE(check_export_resolution(1920, 1080));
}

TEST(ExportRequestRules, FrameCountOverTheRenderedTrim) {
  struct Case {
    const char* name;
    std::optional<double> trim_start, trim_end, duration;
    uint32_t fps;
    std::vector<records::ExportStudioRemovedSegment> removed;
    uint64_t frames;
  } cases[] = {
      {"whole 10 s at 30", std::nullopt, std::nullopt, 10.0, 30, {}, 300},
      {"10.01 s rounds up", std::nullopt, std::nullopt, 10.01, 30, {}, 301},
      {"trim inside", 2.0, 5.0, 10.0, 30, {}, 90},
      {"trim end past the recording is clamped", 0.0, 25.0, 10.0, 30, {}, 300},
      {"trim start past the recording", 12.0, 20.0, 10.0, 30, {}, 0},
      {"negative trim start", -3.0, 1.0, 10.0, 30, {}, 30},
      {"no duration and no trim end", std::nullopt, std::nullopt, std::nullopt, 30, {}, 0},
      {"no duration, trim end given", std::nullopt, 4.0, std::nullopt, 30, {}, 0},
      {"a removed second", std::nullopt, std::nullopt, 10.0, 30, {{2.0, 3.0}}, 270},
      {"everything removed", std::nullopt, std::nullopt, 10.0, 30, {{0.0, 10.0}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    records::ExportStudioRenderRequest request;
    request.trim_start = c.trim_start;
    request.trim_end = c.trim_end;
    request.removed_segments = c.removed;
    EXPECT_EQ(export_total_frames(request, c.duration, c.fps), c.frames);
  }
}

TEST(ExportRequestRules, SubtitleCuesKeptAndSortedStably) {
  std::vector<records::SubtitleCue> cues = {{"c", 3000, 4000, "third"},
                                            {"empty", 1000, 1000, "dropped"},
                                            {"a", 1000, 2000, "first"},
                                            {"backwards", 5000, 4000, "dropped"},
                                            {"b", 1000, 1500, "same start, later in the request"}};
  std::vector<std::string> ids;
  for (const auto& cue : prepared_subtitle_cues(cues)) ids.push_back(cue.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ExportRequestRules, MetadataFolder) {
  struct Case {
    const char* path;
    const char* folder;  // nullptr: refused
  } cases[] = {
      {"/r/p1", "/r/p1"},
      {"/r/p1/events.json", "/r/p1"},
      {"/r/p1/meta.JSON", "/r/p1/meta.JSON"},  // only lower-case json names a file
      {"/r/p1/.json", "/r/p1/.json"},          // a dot file has no extension
      {"/r/p1/archive.json.gz", "/r/p1/archive.json.gz"},
      {"meta.json", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto folder = metadata_folder(c.path);
    ASSERT_EQ(folder.has_value(), c.folder != nullptr);
    if (c.folder) {
      EXPECT_EQ(folder->string(), c.folder);
    } else {
      EXPECT_EQ(folder.error().to_string(), "Invalid metadata path");
    }
  }
}

TEST(ExportRequestRules, OutputPathNormalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"/o//clip.mp4", "/o/clip.mp4"},
      {"/o/./clip.mp4", "/o/clip.mp4"},
      {"/o/exports/", "/o/exports"},
      {"/o/../clip.mp4", "/o/../clip.mp4"},
      {"///o///a//b.gif", "/o/a/b.gif"},
      {"/", "/"},
      {"", ""},
      {"./o//c.mp4", "./o/c.mp4"},
      {"o/./c.mp4", "o/c.mp4"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalised_output_path(in), out) << in;
}

TEST(ExportRequestRules, AmountsHeldToTheirRanges) {
  struct Case {
    double volume, scale;
    float smoothing;
    ClampedAmounts expected;
  } cases[] = {
      {1.0, 1.5, 0.65f, {1.0, 1.5, 0.65f}},  // the defaults pass
      {0.0, 0.5, 0.0f, {0.0, 0.5, 0.0f}},    // the lower ends
      {10.0, 4.0, 1.0f, {10.0, 4.0, 1.0f}},  // the upper ends
      {-2.0, 0.1, -0.5f, {0.0, 0.5, 0.0f}},
      {25.0, 9.0, 3.0f, {10.0, 4.0, 1.0f}},
      {INFINITY, -INFINITY, INFINITY, {10.0, 0.5, 1.0f}},
  };
  for (const auto& c : cases) {
    records::ExportStudioRenderRequest request;
    request.audio_volume = c.volume;
    request.cursor_scale = c.scale;
    request.cursor_smoothing = c.smoothing;
    EXPECT_EQ(clamped_amounts(request), c.expected) << c.volume << " " << c.scale << " " << c.smoothing;
  }
  EXPECT_EQ(recorded_side(0), 1u);
  EXPECT_EQ(recorded_side(1), 1u);
  EXPECT_EQ(recorded_side(2560), 2560u);
}

}  // namespace
}  // namespace pv::export_rules
