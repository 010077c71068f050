#include "recording_commands/recording_data_wiring.h"

#include <map>

#include "commands/dispatcher.h"
#include "db/events_db.h"
#include "commands/test_invoke.h"
#include "db/events_io.h"
#include "os/shell/app.h"
#include "projects/test_fixture.h"
#include "runtime/runtime.h"

namespace pv::recording_commands {
namespace {
namespace fs = std::filesystem;

struct RecorderStub {};

// The three commands through the real dispatcher, with the application's environment on a private data folder.
class RecordingDataWiring : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    saved_env_ = projects::app_projects_env();
    projects::app_projects_env() = env_;
    app_.manage(std::make_shared<RecorderStub>());
    register_recording_data_commands(dispatcher_);
    folder_ = default_root_ / "project-1700000000000";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    projects::app_projects_env() = saved_env_;
    ProjectsFixture::TearDown();
  }
  // "ok <json>" or "err <json>".
  std::string call(const std::string& name) {
    return commands::testing::invoke_and_wait(dispatcher_, runtime_, name, {{"outputDir", folder_.string()}});
  }

  // The names and bytes of every file in the folder.
  static std::map<std::string, std::string> folder_contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
      contents[entry.path().filename().string()] = read(entry.path());
    return contents;
  }

  projects::ProjectsEnv saved_env_;
  shell::App app_;
  runtime::Runtime runtime_{{.workers = 1, .blocking_threads = 1}};
  commands::Dispatcher dispatcher_{app_, runtime_, {typeid(RecorderStub), typeid(void), typeid(void)}};
  fs::path folder_;
};

TEST_F(RecordingDataWiring, TheCommandsReplyWithTheRecordsOrTheirTexts) {
  const std::string store = (folder_ / "events.db").string();
  EXPECT_EQ(call("load_frame_events"), "err \"Events database not found at " + store + "\"");
  EXPECT_FALSE(fs::exists(store));

  auto opened = db::open_events_db(store);
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::vector<records::InputEvent> events = {{7, 1.5, 2, records::KeyDown{4}}, {3, 0, 0, records::Scroll{1, -2}}};
  std::vector<records::FrameEvent> frames = {{0, 10, 20, records::CursorType::ibeam}};
  ASSERT_TRUE(db::insert_event_batch(**opened, events, frames));

  // The front end retries the metadata while its text holds "no rows".
  EXPECT_EQ(call("get_recording_metadata"), "err \"Failed to load metadata: Query returned no rows\"");
  EXPECT_EQ(call("load_recording_events"),
            "ok [{\"timestamp_ns\":3,\"mouse_x\":0.0,\"mouse_y\":0.0,\"event_type\":{\"Scroll\":{\"delta_x\":1.0,"
            "\"delta_y\":-2.0}}},{\"timestamp_ns\":7,\"mouse_x\":1.5,\"mouse_y\":2.0,\"event_type\":{\"KeyDown\":"
            "{\"keycode\":4}}}]");
  EXPECT_EQ(call("load_frame_events"),
            "ok [{\"frame_index\":0,\"mouse_x\":10.0,\"mouse_y\":20.0,\"cursor_type\":\"ibeam\"}]");

  records::RecordingMetadata metadata;
  metadata.start_time_ns = 5;
  metadata.screen_width = 1920;
  metadata.screen_height = 1080;
  metadata.frame_rate = 60;
  metadata.capture_target = records::CaptureTargetInfo{"display", 1, {}, {}, {}};
  ASSERT_TRUE(db::write_session_metadata(**opened, metadata));
  EXPECT_EQ(call("get_recording_metadata"),
            "ok {\"start_time_ns\":5,\"screen_width\":1920,\"screen_height\":1080,\"frame_rate\":60,"
            "\"capture_target\":{\"type_\":\"display\",\"id\":1},\"scale_factor\":1.0,\"display_origin_x\":0.0,"
            "\"display_origin_y\":0.0,\"display_points_width\":0.0,\"display_points_height\":0.0,"
            "\"video_start_delay_ns\":0,\"precise_duration\":null,\"events\":[],\"frame_events\":[]}");
}

TEST_F(RecordingDataWiring, ReadersLeaveAnEmptyOrDamagedStoreAsItIs) {
  const fs::path store = folder_ / "events.db";
  const std::string empty_text = "err \"Failed to open database: " + db::empty_store_text(store) + "\"";
  struct Case {
    const char* name;
    std::string bytes;
    std::string reply;  // of every command
  } cases[] = {
      {"0 bytes", "", empty_text},
      {"random bytes", std::string(4096, '\x5a'), "err \"Failed to open database: file is not a database\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(store, c.bytes);
    const auto before = folder_contents(folder_);
    for (const char* command : {"get_recording_metadata", "load_recording_events", "load_frame_events"}) {
      EXPECT_EQ(call(command), c.reply) << command;
      EXPECT_EQ(folder_contents(folder_), before) << command;
    }
  }

  // A finished store is read without a byte of it, or of the folder, changing.
  fs::remove(store);
  {
    auto recording = db::open_events_db(store);
    ASSERT_TRUE(recording) << recording.error().to_string();
    std::vector<records::FrameEvent> frames = {{0, 10, 20, records::CursorType::ibeam}};
    ASSERT_TRUE(db::insert_event_batch(**recording, {}, frames));
    records::RecordingMetadata metadata;
    metadata.screen_width = 640;
    metadata.screen_height = 360;
    ASSERT_TRUE(db::write_session_metadata(**recording, metadata));
  }
  const auto finished = folder_contents(folder_);
  ASSERT_EQ(finished.size(), 1u) << "the recording's store closes with its log folded in";
  for (const char* command : {"get_recording_metadata", "load_recording_events", "load_frame_events"}) {
    EXPECT_TRUE(call(command).starts_with("ok ")) << command;
    EXPECT_EQ(folder_contents(folder_), finished) << command;
  }
}

}  // namespace
}  // namespace pv::recording_commands
