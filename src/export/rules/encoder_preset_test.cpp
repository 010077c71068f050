#include <gtest/gtest.h>

#include "export/rules/encoder_preset.h"

using namespace pv::export_rules;

TEST(EncoderPreset, WorkedValues) {
  struct Case {
    ExportQuality quality;
    uint32_t w, h, fps;
    uint32_t average, max, keyframes;
    VideoCodec codec;
    bool b_frames;
  } cases[] = {
      {ExportQuality::high, 1920, 1080, 60, 6, 10, 120, VideoCodec::h264, true},
      {ExportQuality::high, 1920, 1080, 30, 4, 7, 60, VideoCodec::h264, true},
      {ExportQuality::standard, 1920, 1080, 30, 2, 4, 60, VideoCodec::h264, false},
      {ExportQuality::best, 1920, 1080, 30, 7, 11, 60, VideoCodec::hevc, true},
      {ExportQuality::best, 3840, 2160, 60, 40, 62, 120, VideoCodec::hevc, true},
      {ExportQuality::best, 2560, 1440, 60, 18, 28, 120, VideoCodec::hevc, true},
      {ExportQuality::high, 1280, 720, 30, 2, 3, 60, VideoCodec::h264, true},
      {ExportQuality::standard, 854, 480, 30, 1, 2, 60, VideoCodec::h264, false},
      {ExportQuality::best, 3840, 2160, 120, 56, 88, 240, VideoCodec::hevc, true},
      {ExportQuality::high, 1080, 1920, 30, 4, 7, 60, VideoCodec::h264, true},     // portrait as landscape
      {ExportQuality::high, 0, 0, 30, 2, 2, 60, VideoCodec::h264, true},           // size factor floor 0.35
      {ExportQuality::best, 1920, 1080, 1, 5, 8, 2, VideoCodec::hevc, true},       // rate factor floor 0.75
      {ExportQuality::high, 1920, 1080, 120, 9, 14, 240, VideoCodec::h264, true},  // rate factor 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.fps << " q" << static_cast<int>(c.quality));
    EncoderPreset p = export_encoder_preset(c.quality, c.w, c.h, c.fps);
    EXPECT_EQ(p.average_bitrate_mbps, c.average);
    EXPECT_EQ(p.max_bitrate_mbps, c.max);
    EXPECT_EQ(p.keyframe_interval, c.keyframes);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.enable_b_frames, c.b_frames);
    EXPECT_TRUE(p.allow_hardware_acceleration);
  }
}

TEST(EncoderPreset, QualityStrings) {
  struct Case {
    std::optional<std::string> text;
    ExportQuality quality;
  } cases[] = {{"BEST", ExportQuality::best},
               {"Best", ExportQuality::best},
               {"best ", ExportQuality::high},
               {"medium", ExportQuality::high},
               {"", ExportQuality::high},
               {std::nullopt, ExportQuality::high},
               {"standard", ExportQuality::standard},
               {"STANDARD", ExportQuality::standard},
               {"high", ExportQuality::high},
               {"b\xC3\xA9st", ExportQuality::high}};
  for (const auto& c : cases) EXPECT_EQ(export_quality_index(c.text), c.quality) << c.text.value_or("<none>");
}

TEST(EncoderPreset, LogLine) {
  EXPECT_EQ(preset_log_line(ExportQuality::high, export_encoder_preset(ExportQuality::high, 1920, 1080, 60)),
            "Export Studio render quality: High, encoder=EncoderPreset { codec: H264, average_bitrate_mbps: 6, "
            "max_bitrate_mbps: 10, keyframe_interval: 120, enable_b_frames: true, allow_hardware_acceleration: true }");
  EXPECT_EQ(quality_debug_name(ExportQuality::standard), "Standard");
  EXPECT_EQ(quality_debug_name(ExportQuality::best), "Best");
  EXPECT_NE(preset_debug_form(export_encoder_preset(ExportQuality::best, 10, 10, 30)).find("codec: HEVC"),
            std::string::npos);
}
