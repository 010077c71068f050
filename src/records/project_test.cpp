// Project and zoom records: defaults, null refusals, array forms, error texts and written forms.
#include "records/project.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace pv::records {
namespace {

constexpr const char* kDocumentHead =
    R"("schema_version":1,"id":"project-1","name":"Recording","created_at_ms":5,"updated_at_ms":6,)"
    R"("duration_seconds":12,"is_open":true)";

std::string document_result(const std::string& text) {
  auto r = pv::json::from_text<ProjectDocument>(text);
  return r ? pv::json::to_compact(*r) : r.error().to_string();
}

TEST(ProjectDocument, ReadingTable) {
  struct Case {
    std::string input;
    std::string expected;  // the record written back compact, or the error text
  };
  const std::string head = kDocumentHead;
  const std::string written = R"({"schema_version":1,"id":"project-1","name":"Recording","created_at_ms":5,)"
                              R"("updated_at_ms":6,"duration_seconds":12.0,"is_open":true,"status":"editing")";
  const Case cases[] = {
      {"{" + head + "}", written + "}"},
      {"{" + head + R"(,"editor_state":null})", written + "}"},
      {"{" + head + R"(,"status":"recording","editor_state":{"b":1,"a":[2.50,"x"]},"extra":[{}]})",
       R"({"schema_version":1,"id":"project-1","name":"Recording","created_at_ms":5,"updated_at_ms":6,)"
       R"("duration_seconds":12.0,"is_open":true,"status":"recording","editor_state":{"a":[2.5,"x"],"b":1}})"},
      {"{" + head + R"(,"status":null})", "expected value at line 1 column 139"},
      {"{" + head + R"(,"status":"Editing"})",
       "unknown variant `Editing`, expected one of `recording`, `editing`, `interrupted` at line 1 column 147"},
      {R"({"schema_version":1,"id":"p","name":"n","created_at_ms":5,"updated_at_ms":6,"duration_seconds":1})",
       "missing field `is_open` at line 1 column 97"},
      {R"({"schema_version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"schema_version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"created_at_ms":5.0})", "invalid type: floating point `5.0`, expected i64 at line 1 column 20"},
      {R"({"created_at_ms":5e3})", "invalid type: floating point `5000.0`, expected i64 at line 1 column 20"},
      {R"({"name":"a","name":"a"})", "duplicate field `name` at line 1 column 18"},
      {R"([1,"p","n",5,6,0.5,false])",
       R"({"schema_version":1,"id":"p","name":"n","created_at_ms":5,"updated_at_ms":6,"duration_seconds":0.5,)"
       R"("is_open":false,"status":"editing"})"},
      {R"([1,"p","n",5,6,0.5])",
       "invalid length 6, expected struct ProjectDocument with 11 elements at line 1 column 19"},
      {R"([1,"p","n",5,6,0.5,false,"editing",null,1])",
       R"({"schema_version":1,"id":"p","name":"n","created_at_ms":5,"updated_at_ms":6,"duration_seconds":0.5,)"
       R"("is_open":false,"status":"editing","recovered_at_ms":1})"},
      {R"([1,"p","n",5,6,0.5,false,"editing",null,null,null,1])", "trailing characters at line 1 column 51"},
      {R"(7)", "invalid type: integer `7`, expected struct ProjectDocument at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(document_result(c.input), c.expected) << c.input;
}

TEST(ProjectDocument, EditorStateNullFromCommandIsWrittenThenReadsAsNone) {
  ProjectDocument doc;
  doc.id = "p";
  doc.name = "n";
  doc.editor_state = nlohmann::json(nullptr);
  const std::string pretty = pv::json::to_pretty(doc);
  EXPECT_EQ(pretty,
            "{\n  \"schema_version\": 1,\n  \"id\": \"p\",\n  \"name\": \"n\",\n  \"created_at_ms\": 0,\n"
            "  \"updated_at_ms\": 0,\n  \"duration_seconds\": 0.0,\n  \"is_open\": false,\n  \"status\": \"editing\",\n"
            "  \"editor_state\": null\n}");
  auto back = pv::json::from_text<ProjectDocument>(pretty);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->editor_state.has_value());
}

TEST(ZoomRecords, ReadingTable) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {R"([{"id":"a","start":1,"end":2,"x":0.5,"y":0.5,"zoomLevel":2,"source":"click","edited":false}])", "ok"},
      {R"([["a",1,2,0.5,0.5,2,"manual",true]])", "ok"},
      {R"([["a",1,2,0.5,0.5,2,"manual"]])", "invalid length 7, expected struct ZoomSegment with 8 elements"},
      {R"([{"id":"a","start":1,"end":2,"x":0.5,"y":0.5,"zoom_level":2,"source":"click","edited":false}])",
       "missing field `zoomLevel`"},
      {R"([{"source":"Click"}])", "unknown variant `Click`, expected `click` or `manual`"},
      {R"([])", "ok"},
      {R"(null)", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto arg = pv::json::from_argument<std::vector<ZoomSegment>>(nlohmann::json::parse(c.input));
    EXPECT_EQ(arg ? "ok" : arg.error().to_string(), c.expected) << c.input;
    auto text = pv::json::from_text<std::vector<ZoomSegment>>(c.input);
    const std::string got = text ? "ok" : text.error().to_string();
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.input;
  }
  auto no_y = pv::json::from_argument<CameraPathSample>(nlohmann::json::parse(R"({"timestamp":1,"zoom":2,"x":0})"));
  ASSERT_FALSE(no_y);
  EXPECT_EQ(no_y.error().to_string(), "missing field `y`");
}

TEST(ZoomRecords, WrittenFormsAndRoundTrip) {
  ZoomDocument doc;
  doc.segments.push_back({"auto-click-1500", 1.5, 4, 0.25, 0.75, 2, ZoomSegmentSource::click, false});
  doc.camera_path.push_back({0, 1, 0.5, 0.5});
  EXPECT_EQ(pv::json::to_compact(doc),
            R"({"segments":[{"id":"auto-click-1500","start":1.5,"end":4.0,"x":0.25,"y":0.75,"zoomLevel":2.0,)"
            R"("source":"click","edited":false}],"cameraPath":[{"timestamp":0.0,"zoom":1.0,"x":0.5,"y":0.5}]})");
  auto segments = pv::json::from_text<std::vector<ZoomSegment>>(pv::json::to_pretty(doc.segments));
  ASSERT_TRUE(segments);
  EXPECT_EQ(*segments, doc.segments);
  EXPECT_EQ(pv::json::to_compact(RecordingStorageStatus{"/p", 10, kRecordingMinimumFreeBytes}),
            R"({"path":"/p","available_bytes":10,"minimum_bytes":2147483648})");
  EXPECT_EQ(pv::json::to_compact(DiskSpaceCheck{10, kRecordingMinimumFreeBytes, false}),
            R"({"available_bytes":10,"minimum_bytes":2147483648,"sufficient":false})");
  ProjectSummary summary{"p", "n", "/x/p", 1, 2, 3, true, ProjectStatus::interrupted, true};
  EXPECT_EQ(pv::json::to_compact(std::vector<ProjectSummary>{summary}),
            R"([{"id":"p","name":"n","path":"/x/p","created_at_ms":1,"updated_at_ms":2,"duration_seconds":3.0,)"
            R"("is_open":true,"status":"interrupted","can_open":true,"recovered":false,"can_recover":false}])");
  summary.recovered = true;
  summary.problem = "raw.mp4 is missing";
  const std::string marked = pv::json::to_compact(summary);
  EXPECT_EQ(marked.substr(marked.find("\"can_open\"")),
            R"("can_open":true,"recovered":true,"problem":"raw.mp4 is missing","can_recover":false})");
  EXPECT_EQ(pv::json::to_compact(std::optional<ProjectSummary>{}), "null");
  ProjectFilesReport files{
      {"raw.mp4", "/p/raw.mp4", ProjectFileState::unreadable, "Invalid data found when processing input"},
      {"events.db", "/p/events.db", ProjectFileState::ok, std::nullopt},
      std::nullopt};
  EXPECT_EQ(pv::json::to_compact(files),
            R"({"video":{"file":"raw.mp4","path":"/p/raw.mp4","state":"unreadable",)"
            R"("reason":"Invalid data found when processing input"},)"
            R"("events":{"file":"events.db","path":"/p/events.db","state":"ok"},"camera_video_path":null})");
  files.camera_video_path = "/p/raw_camera.webm";
  const std::string with_camera = pv::json::to_compact(files);
  EXPECT_EQ(with_camera.substr(with_camera.find("\"camera_video_path\"")),
            R"("camera_video_path":"/p/raw_camera.webm"})");
}

}  // namespace
}  // namespace pv::records
