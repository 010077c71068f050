// Reading and writing of the recording records: error texts of the configuration, written forms, round trips.
#include "records/recording.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace pv::records {
namespace {

using nlohmann::json;

std::string arg_error(const char* text) {
  auto r = pv::json::from_argument<RecordingConfig>(json::parse(text));
  return r ? "ok" : r.error().to_string();
}

TEST(RecordingConfig, ArgumentErrorsAreExact) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"output_dir":"/r","frame_rate":30})", "ok"},
      {R"({"output_dir":"/r","frame_rate":30.0})", "invalid type: floating point `30.0`, expected u32"},
      {R"({"output_dir":"/r","frame_rate":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"output_dir":"/r","frame_rate":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"output_dir":5,"frame_rate":30})", "invalid type: integer `5`, expected a string"},
      {R"({})", "missing field `output_dir`"},
      {R"({"output_dir":"/r"})", "missing field `frame_rate`"},
      {R"({"output_dir":"/r","frame_rate":30,"show_cursor":null})", "invalid type: null, expected a boolean"},
      {R"({"output_dir":"/r","frame_rate":"x","audio_enabled":1})", "invalid type: integer `1`, expected a boolean"},
      {R"(["/r",30,null])", "invalid length 3, expected struct RecordingConfig with 8 elements"},
      {R"(["/r",30,null,null,true,true,true,true,true])", "invalid length 9, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct RecordingConfig"},
      {R"({"output_dir":"/r","frame_rate":1,"target":5})",
       "invalid type: integer `5`, expected internally tagged enum CaptureTargetConfig"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{}})", "missing field `type`"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{"type":1}})",
       "invalid type: integer `1`, expected variant identifier"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{"type":"Display"}})",
       "unknown variant `Display`, expected one of `display`, `window`, `area`"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{"type":"nope","display_id":"x"}})",
       "unknown variant `nope`, expected one of `display`, `window`, `area`"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{"type":"area","display_id":1,"x":1,"y":2,"width":3}})",
       "missing field `height`"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{"type":"area","display_id":1,"x":"1"}})",
       "invalid type: string \"1\", expected f64"},
      {R"({"output_dir":"/r","frame_rate":1,"target":{"type":"window","window_id":3,"title":"t"}})", "ok"},
      {R"({"output_dir":"/r","frame_rate":1,"target":["display"]})",
       "invalid length 0, expected struct variant CaptureTargetConfig::Display with 1 element"},
      {R"({"output_dir":"/r","frame_rate":1,"target":[]})", "missing field `type`"},
  };
  for (const auto& c : cases) EXPECT_EQ(arg_error(c.input), c.expected) << c.input;
}

TEST(RecordingConfig, DefaultsAndTargets) {
  auto plain = pv::json::from_argument<RecordingConfig>(json::parse(R"({"output_dir":"/r","frame_rate":0})"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->target);
  EXPECT_FALSE(plain->display_id);
  EXPECT_FALSE(plain->show_cursor || plain->hide_desktop_icons || plain->mic_enabled || plain->audio_enabled);

  auto area = pv::json::from_argument<RecordingConfig>(json::parse(
      R"({"output_dir":"/r","frame_rate":30,"target":{"width":640,"type":"area","display_id":2,"x":1,"y":2.5,"height":480}})"));
  ASSERT_TRUE(area);
  const auto* a = std::get_if<CaptureArea>(&*area->target);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->display_id, 2u);
  EXPECT_EQ(a->y, 2.5);
  EXPECT_EQ(a->height, 480.0);
}

TEST(RecordingRecords, WrittenForms) {
  EXPECT_EQ(
      pv::json::to_compact(RecordingStatus{}),
      R"({"is_recording":false,"is_paused":false,"elapsed_ms":0,"screen_width":0,"screen_height":0,"output_dir":null})");
  RecordingMetadata m;
  m.capture_target = CaptureTargetInfo{"display", 1, {}, {}, {}};
  EXPECT_EQ(
      pv::json::to_compact(m),
      R"({"start_time_ns":0,"screen_width":0,"screen_height":0,"frame_rate":0,"capture_target":{"type_":"display","id":1},)"
      R"("scale_factor":1.0,"display_origin_x":0.0,"display_origin_y":0.0,"display_points_width":0.0,)"
      R"("display_points_height":0.0,"video_start_delay_ns":0,"precise_duration":null,"events":[],"frame_events":[]})");
  InputEvent key{7, 1.5, 2, KeyDown{4}};
  EXPECT_EQ(pv::json::to_compact(key),
            R"({"timestamp_ns":7,"mouse_x":1.5,"mouse_y":2.0,"event_type":{"KeyDown":{"keycode":4}}})");
  InputEvent click{7, 1.5, 2, LeftClick{}};
  EXPECT_EQ(pv::json::to_compact(click), R"({"timestamp_ns":7,"mouse_x":1.5,"mouse_y":2.0,"event_type":"LeftClick"})");
  EXPECT_EQ(area_title(100.4, 199.5, 640, 480), "100,200 640x480");
}

}  // namespace
}  // namespace pv::records
