#include "recorder/camera_recording.h"

#include <gtest/gtest.h>

#include <fstream>

#include "projects/project_library.h"
#include "recorder/base64_url_test_support.h"
#include "recorder/session_test_support.h"
#include "projects/test_fixture.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;

using testing::base64_url;

class CameraRecordingTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    folder_ = fs::canonical(projects::create_recording_project(env_)->path);
  }
  std::map<std::string, std::string> headers(const std::string& dir, std::optional<std::string> container = {}) {
    std::map<std::string, std::string> h{{camera_dir_header, base64_url(dir)}};
    if (container) h[camera_container_header] = *container;
    return h;
  }
  // A running session of this folder with 95 frames at 30 fps over a 1000 x 500 area at (100, 50).
  void run_session(const fs::path& folder) {
    auto s = new_recording_session(testing::display_settings(folder, 1000, 500, 30));
    s.shared->frames.store(95);
    s.video_stream = std::make_unique<VideoStream>(make_one_shot<StopMessage>().first, s.shared);
    state_.with_slot([&](std::optional<RecordingSession>& slot) { slot.emplace(std::move(s)); });
    geometry_.target_bounds = [](const desktop::CaptureTarget&, uint32_t, uint32_t) {
      return desktop::CaptureBounds{100, 50, 1000, 500};
    };
  }

  fs::path folder_;
  RecorderState state_;
  StopServices geometry_;
  std::optional<CameraWindowGeometry> window_ = CameraWindowGeometry{600, 300, 200};
  CameraWindowLookup camera_ = [this]() -> Result<std::optional<CameraWindowGeometry>> { return window_; };
};

TEST_F(CameraRecordingTest, ChunksAppendInOrderAndFinaliseToTheirSize) {
  ASSERT_TRUE(begin_camera_recording(env_, folder_.string(), "webm", state_, camera_, geometry_));
  EXPECT_FALSE(fs::exists(folder_ / camera_layout_file_name));  // no session: no layout
  std::vector<uint8_t> a(1000, 'a'), b(24, 'b');
  ASSERT_TRUE(append_camera_recording_chunk(env_, a, headers(folder_.string())));  // no container: webm
  ASSERT_TRUE(append_camera_recording_chunk(env_, b, headers(folder_.string(), "webm")));
  EXPECT_EQ(*finalize_camera_recording(env_, folder_.string(), "webm"), 1024u);
  std::ifstream in(folder_ / "raw_camera.webm", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(1000, 'a') + std::string(24, 'b'));

  ASSERT_TRUE(begin_camera_recording(env_, folder_.string(), "mp4", state_, camera_, geometry_));
  EXPECT_EQ(finalize_camera_recording(env_, folder_.string(), "mp4").error().to_string(),
            "Camera recording did not produce any data");
  ASSERT_TRUE(discard_camera_recording(env_, folder_.string(), "mp4"));
  EXPECT_FALSE(fs::exists(folder_ / "raw_camera.mp4"));
  EXPECT_TRUE(discard_camera_recording(env_, folder_.string(), "mp4"));  // already gone: fine
  EXPECT_TRUE(load_camera_recording_layout(env_, folder_.string())->is_null());

  // A broken layout names its file and says where it broke.
  std::ofstream(folder_ / camera_layout_file_name) << "{\"x\": }";
  EXPECT_EQ(load_camera_recording_layout(env_, folder_.string()).error().to_string(),
            "The camera layout " + (fs::canonical(folder_) / camera_layout_file_name).string() +
                " is not valid JSON: expected value at line 1 column 7");
}

TEST_F(CameraRecordingTest, RefusedInputs) {
  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(begin_camera_recording(env_, folder_.string(), "MP4", state_, camera_, geometry_).error().to_string(),
            "Unsupported camera recording container: MP4");
  EXPECT_EQ(append_camera_recording_chunk(env_, std::nullopt, headers(folder_.string())).error().to_string(),
            "Camera recording chunk must use a raw binary IPC body");
  EXPECT_EQ(append_camera_recording_chunk(env_, bytes, {}).error().to_string(),
            "Missing camera output directory header");
  auto padded = headers(folder_.string());
  padded[camera_dir_header] += "==";
  EXPECT_EQ(append_camera_recording_chunk(env_, bytes, padded)
                .error()
                .message()
                .rfind("Invalid camera output directory encoding", 0),
            0u);
  auto not_utf8 = headers("\xff\xfe");
  EXPECT_EQ(append_camera_recording_chunk(env_, bytes, not_utf8)
                .error()
                .message()
                .rfind("Camera output directory is not UTF-8", 0),
            0u);
  // A folder outside the roots never gets a file.
  EXPECT_FALSE(append_camera_recording_chunk(env_, bytes, headers((base_ / "elsewhere").string())));
  EXPECT_FALSE(fs::exists(base_ / "elsewhere"));
}

TEST_F(CameraRecordingTest, TheLayoutIsWrittenOnlyForTheRunningRecordingsFolder) {
  fs::path other = fs::canonical(projects::create_recording_project(env_)->path);
  run_session(other);
  ASSERT_TRUE(begin_camera_recording(env_, folder_.string(), "webm", state_, camera_, geometry_));
  EXPECT_FALSE(fs::exists(folder_ / camera_layout_file_name));

  ASSERT_TRUE(begin_camera_recording(env_, other.string(), "webm", state_, camera_, geometry_));
  auto layout = load_camera_recording_layout(env_, other.string());
  ASSERT_TRUE(layout);
  std::ifstream in(other / camera_layout_file_name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, R"({"enabled":true,"radius":0.1,"scale":0.2,"start_seconds":3.166,"x":0.5,"y":0.5})");

  // Without the camera window no layout is written and the old one stays.
  window_.reset();
  fs::remove(other / camera_layout_file_name);
  ASSERT_TRUE(begin_camera_recording(env_, other.string(), "webm", state_, camera_, geometry_));
  EXPECT_FALSE(fs::exists(other / camera_layout_file_name));
}

TEST(CameraLayout, PositionsAreClampedAndNonFiniteValuesAreNull) {
  desktop::CaptureBounds area{0, 0, 1000, 500};
  auto left = camera_layout({-50, 600, 100}, area, 0, 30);
  EXPECT_EQ(left["x"], 0.0);
  EXPECT_EQ(left["y"], 1.0);
  auto degenerate = camera_layout({0, 0, 0}, desktop::CaptureBounds{0, 0, 0, 0}, 0, 30);
  EXPECT_TRUE(degenerate["radius"].is_null());
  EXPECT_TRUE(degenerate["x"].is_null());
}

TEST(Base64Url, RefusesPaddingAndForeignSymbols) {
  EXPECT_EQ(*decode_base64_url("L3RtcC9h"), "/tmp/a");
  EXPECT_EQ(*decode_base64_url("L3RtcC9hYg"), "/tmp/ab");
  EXPECT_FALSE(decode_base64_url("L3RtcC9hYg=="));
  EXPECT_FALSE(decode_base64_url("L3Rt+C9h"));
  EXPECT_FALSE(decode_base64_url("L"));
}

}  // namespace
}  // namespace pv::recorder
