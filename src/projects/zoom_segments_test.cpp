#include "projects/zoom_segments.h"

#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

class ZoomSegmentsTest : public testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    folder_ = default_root_ / "project-1";
    fs::create_directories(folder_);
  }
  fs::path folder_;
};

TEST_F(ZoomSegmentsTest, AbsentUntilSavedThenRoundTrips) {
  auto absent = load_zoom_segments(env_, folder_.string());
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  ASSERT_TRUE(save_zoom_segments(env_, folder_.string(), {}));
  EXPECT_EQ(read(folder_ / "zoom_segments.json"), "[]");
  auto empty = load_zoom_segments(env_, folder_.string());
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());

  std::vector<ZoomSegment> segments = {
      {"auto-click-1500", 1.5, 3.0, 0.25, 0.75, 2.0, ZoomSegmentSource::click, false},
      {"manual-\u00e9", 9.0, 4.0, 0.5, 0.5, 1.5, ZoomSegmentSource::manual, true},  // end before start is kept
  };
  ASSERT_TRUE(save_zoom_segments(env_, folder_.string(), segments));
  EXPECT_EQ(read(folder_ / "zoom_segments.json"),
            "[\n  {\n    \"id\": \"auto-click-1500\",\n    \"start\": 1.5,\n    \"end\": 3.0,\n    \"x\": 0.25,\n"
            "    \"y\": 0.75,\n    \"zoomLevel\": 2.0,\n    \"source\": \"click\",\n    \"edited\": false\n  },\n"
            "  {\n    \"id\": \"manual-\u00e9\",\n    \"start\": 9.0,\n    \"end\": 4.0,\n    \"x\": 0.5,\n"
            "    \"y\": 0.5,\n    \"zoomLevel\": 1.5,\n    \"source\": \"manual\",\n    \"edited\": true\n  }\n]");
  auto loaded = load_zoom_segments(env_, folder_.string());
  ASSERT_TRUE(loaded && *loaded);
  ASSERT_EQ((*loaded)->size(), 2u);
  EXPECT_EQ((**loaded)[1].id, segments[1].id);
  EXPECT_EQ((**loaded)[1].end, 4.0);
  EXPECT_EQ((**loaded)[0].source, ZoomSegmentSource::click);
  // Only the document itself stays: the save went through a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ZoomSegmentsTest, BrokenFilesFailWholly) {
  const std::string good = R"({"id":"a","start":0,"end":1,"x":0,"y":0,"zoomLevel":2,"source":"click","edited":false})";
  for (const std::string& text :
       {std::string("[") + good + "," + R"({"id":"b","start":0,"end":1,"x":0,"y":0,"zoomLevel":2,"source":"click"}])",
        std::string(R"([{"id":"a","start":0,"end":1,"x":0,"y":0,"zoomLevel":2,"source":"Click","edited":false}])"),
        std::string("[") + good.substr(0, 20)}) {
    write(folder_ / "zoom_segments.json", text);
    auto loaded = load_zoom_segments(env_, folder_.string());
    ASSERT_FALSE(loaded) << text;
    EXPECT_EQ(loaded.error().to_string().rfind("Failed to parse zoom segments: ", 0), 0u) << text;
  }
  write(folder_ / "zoom_segments.json", R"([{"id":"a","start":0,"end":1,"x":0,"y":0,"zoomLevel":2,"source":"click"}])");
  EXPECT_EQ(load_zoom_segments(env_, folder_.string()).error().to_string(),
            "Failed to parse zoom segments: missing field `edited` at line 1 column 72");
  fs::remove(folder_ / "zoom_segments.json");
  fs::create_directories(folder_ / "zoom_segments.json");
  auto unreadable = load_zoom_segments(env_, folder_.string());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().to_string(), "Failed to read zoom segments: Is a directory (os error 21)");
  auto unwritable = save_zoom_segments(env_, folder_.string(), {});
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().to_string(), "Failed to save zoom segments: Is a directory (os error 21)");
}

TEST_F(ZoomSegmentsTest, PathsOutsideTheRootsTouchNothing) {
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  auto saved = save_zoom_segments(env_, outside.string(), {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().to_string(), "Project path is outside the Pennyvale recording folders");
  EXPECT_FALSE(fs::exists(outside / "zoom_segments.json"));
  auto loaded = load_zoom_segments(env_, outside.string());
  ASSERT_FALSE(loaded);
}

}  // namespace
}  // namespace pv::projects
