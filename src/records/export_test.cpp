// The export request with its style and subtitle records: defaults, null refusals, array forms, error texts.
#include "records/export_request.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace pv::records {
namespace {

using nlohmann::json;

const char* const kRequired =
    R"("input_video":"/r/raw.mp4","metadata_path":"/r","output_path":"/o.mp4","output_width":1920,"output_height":1080,"render_cursor":true)";

std::string request_error(const std::string& extra) {
  const std::string text = "{" + std::string(kRequired) + (extra.empty() ? "" : "," + extra) + "}";
  auto r = pv::json::from_argument<ExportStudioRenderRequest>(json::parse(text));
  return r ? "ok" : r.error().to_string();
}

TEST(ExportRequest, DefaultsOfTheRequiredKeysAlone) {
  auto r = pv::json::from_argument<ExportStudioRenderRequest>(json::parse("{" + std::string(kRequired) + "}"));
  ASSERT_TRUE(r) << r.error().to_string();
  ExportStudioRenderRequest expected;
  expected.input_video = "/r/raw.mp4";
  expected.metadata_path = "/r";
  expected.output_path = "/o.mp4";
  expected.output_width = 1920;
  expected.output_height = 1080;
  expected.render_cursor = true;
  EXPECT_EQ(*r, expected);
  EXPECT_EQ(r->audio_volume, 1.0);
  EXPECT_EQ(r->cursor_smoothing, 0.65f);
  EXPECT_EQ(r->style_config, *pv::json::from_argument<ExportStyleConfig>(json::object()));
  EXPECT_EQ(r->subtitle_style.position, 0.84f);
}

TEST(ExportRequest, FieldErrors) {
  struct Case {
    std::string extra;
    std::string expected;
  };
  const Case cases[] = {
      {R"("output_format":"GIF")", "unknown variant `GIF`, expected `mp4` or `gif`"},
      {R"("output_format":{"gif":null})", "ok"},
      {R"("export_quality":"ultra-mega")", "ok"},
      {R"("frame_rate":30.0)", "invalid type: floating point `30.0`, expected u32"},
      {R"("frame_rate":null,"trim_start":null)", "ok"},
      {R"("output_width":-1)", "invalid value: integer `-1`, expected u32"},
      {R"("cursor_sync_offset":-250)", "ok"},
      {R"("cursor_sync_offset":2147483648)", "invalid value: integer `2147483648`, expected i32"},
      {R"("trim_start":"1")", "invalid type: string \"1\", expected f64"},
      {R"("removed_segments":null)", "invalid type: null, expected a sequence"},
      {R"("style_config":null)", "invalid type: null, expected struct ExportStyleConfig"},
      {R"("subtitle_style":null)", "invalid type: null, expected struct SubtitleStyle"},
      {R"("speed_segments":[{"start":0,"end":1,"x":5}])", "missing field `rate`"},
      {R"("speed_segments":[[0,1]])", "invalid length 2, expected struct ExportStudioSpeedSegment with 3 elements"},
      {R"("removed_segments":[[0,1,2]])", "invalid length 3, expected fewer elements in array"},
      {R"("camera_path":[{"timestamp":0,"zoom":1,"x":0}])", "missing field `y`"},
      {R"("style_config":{"background":[1,0.5]})", "invalid length 2, expected an array of length 3"},
      {R"("style_config":{"background":[1,0.5,0,1]})", "invalid length 4, expected fewer elements in array"},
      {R"("style_config":{"background":null})", "invalid type: null, expected an array of length 3"},
      {R"("style_config":{"background":[1,"x",0]})", "invalid type: string \"x\", expected f32"},
      {R"("style_config":{"gradient_from":null,"motion_blur":null,"padding":3})", "ok"},
      {R"("style_config":{"padding":null})", "invalid type: null, expected f32"},
      {R"("subtitle_style":{"preset":"Outline"})",
       "unknown variant `Outline`, expected one of `clean`, `outline`, `boxed`"},
      {R"("subtitle_style":{"font_family":null})", "invalid type: null, expected string or map"},
      {R"("subtitle_style":{"font_weight":700.0})", "invalid type: floating point `700.0`, expected u16"},
      {R"("subtitle_style":{"font_weight":65536})", "invalid value: integer `65536`, expected u16"},
      {R"("subtitle_style":{"max_lines":256})", "invalid value: integer `256`, expected u8"},
      {R"("subtitles":[{"id":"a","start_ms":-1,"end_ms":0,"text":""}])", "invalid value: integer `-1`, expected u64"},
      {R"("subtitles":[{"start_ms":1,"end_ms":0}])", "missing field `id`"},
      {R"("subtitles":[["a",1,2]])", "invalid length 3, expected struct SubtitleCue with 4 elements"},
      {R"("subtitles":[{"id":"a","start_ms":9,"end_ms":1,"text":""}])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_error(c.extra), c.expected) << c.extra;

  auto missing = pv::json::from_argument<ExportStudioRenderRequest>(
      json::parse(R"({"metadata_path":"/r","output_path":"/o","output_width":1,"output_height":1})"));
  EXPECT_EQ(missing.error().to_string(), "missing field `input_video`");
  auto wrong = pv::json::from_argument<ExportStudioRenderRequest>(json::parse("true"));
  EXPECT_EQ(wrong.error().to_string(), "invalid type: boolean `true`, expected struct ExportStudioRenderRequest");
}

TEST(ExportRequest, SequenceForms) {
  const auto read = [](const std::string& text) {
    auto r = pv::json::from_argument<ExportStudioRenderRequest>(json::parse(text));
    return r ? "ok" : r.error().to_string();
  };
  const std::string len = " expected struct ExportStudioRenderRequest with 25 elements";
  EXPECT_EQ(read("[]"), "invalid length 1," + len);
  EXPECT_EQ(read(R"([1,"v","m","o"])"), "invalid length 5," + len);
  EXPECT_EQ(read(R"([1,"v","m","o","mp4"])"), "invalid length 5," + len);
  EXPECT_EQ(read(R"([1,"v","m","o","gif",10,20])"), "invalid length 7," + len);
  EXPECT_EQ(read(R"([1,"v","m","o","gif",10,20,false])"), "ok");
  EXPECT_EQ(
      read(R"([1,"v","m","o","gif",10,20,false,1.5,0.5,true,true,false,true,[],0,{},30,"high",0,10,[],[],[],{}])"),
      "ok");
  EXPECT_EQ(
      read(R"([1,"v","m","o","gif",10,20,false,1.5,0.5,true,true,false,true,[],0,{},30,"high",0,10,[],[],[],{},1])"),
      "invalid length 26, expected fewer elements in array");

  const auto style = [](size_t n) {
    json a = json::array();
    for (size_t i = 0; i < n; ++i) a.push_back(i == 2 ? json::array({0, 0, 0}) : i < 4 ? json(1) : json(nullptr));
    auto r = pv::json::from_argument<ExportStyleConfig>(a);
    return r ? "ok" : r.error().to_string();
  };
  EXPECT_EQ(style(10), "invalid length 23, expected struct ExportStyleConfig with 25 elements");
  EXPECT_EQ(style(23), "invalid length 23, expected struct ExportStyleConfig with 25 elements");
  EXPECT_EQ(style(24), "invalid length 24, expected struct ExportStyleConfig with 25 elements");
  EXPECT_EQ(style(25), "ok");
  EXPECT_EQ(style(26), "invalid length 26, expected fewer elements in array");

  auto subtitle = pv::json::from_argument<SubtitleStyle>(json::parse(R"({"preset":"boxed"})"));
  ASSERT_TRUE(subtitle);
  SubtitleStyle boxed;
  boxed.preset = SubtitlePreset::boxed;
  EXPECT_EQ(*subtitle, boxed);
  EXPECT_EQ(*pv::json::from_argument<SubtitleStyle>(json::array()), SubtitleStyle{});
  EXPECT_EQ(pv::json::from_argument<SubtitleStyle>(json::parse("[false,\"clean\",\"sans\",1,\"c\",1,2,3,4,5,6,7]"))
                .error()
                .to_string(),
            "invalid length 12, expected fewer elements in array");
}

}  // namespace
}  // namespace pv::records
