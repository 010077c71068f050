#include "projects/project_commands.h"

#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

using ProjectCommandsTest = testing::ProjectsFixture;

std::string reply(const commands::Reply& r) { return r ? *r : "error: " + r.error().to_string(); }

TEST_F(ProjectCommandsTest, RepliesAreCompactJson) {
  free_bytes_ = 3221225472ull;
  now_ = 1700000000000;
  EXPECT_EQ(reply(commands::get_recovery_project(env_)), "null");
  EXPECT_EQ(reply(commands::list_recent_projects(env_)), "[]");
  EXPECT_EQ(reply(commands::get_recording_storage_status(env_)),
            "{\"available_bytes\":3221225472,\"minimum_bytes\":2147483648,\"sufficient\":true}");
  const std::string folder = (default_root_ / "project-1700000000000").string();
  EXPECT_EQ(reply(commands::create_recording_project(env_)),
            "{\"path\":\"" + folder + "\",\"available_bytes\":3221225472,\"minimum_bytes\":2147483648}");
  EXPECT_EQ(reply(commands::get_recording_directory(env_)), "\"" + default_root_.string() + "\"");
  EXPECT_EQ(reply(commands::load_zoom_segments(env_, folder)), "null");
  EXPECT_EQ(reply(commands::save_zoom_segments(env_, folder, nlohmann::json::array())), "null");
  EXPECT_EQ(reply(commands::load_zoom_segments(env_, folder)), "[]");
  EXPECT_EQ(reply(commands::set_project_open_state(env_, folder, false)), "null");

  now_ = 1700000000500;
  const std::string saved =
      reply(commands::save_project_editor_state(env_, folder, nlohmann::json::parse(R"({"b":1,"a":null})"), 12));
  EXPECT_EQ(saved.substr(saved.find("\"created_at_ms\"")),
            "\"created_at_ms\":1700000000000,\"updated_at_ms\":1700000000500,\"duration_seconds\":12.0,"
            "\"is_open\":false,\"status\":\"recording\",\"editor_state\":{\"a\":null,\"b\":1}}");
  EXPECT_EQ(reply(commands::path_exists(env_, folder + "/project.json")), "true");
  EXPECT_EQ(reply(commands::path_exists(env_, folder + "/raw.mp4")), "false");
  EXPECT_EQ(reply(commands::delete_recording(env_, folder)), "null");
  EXPECT_EQ(reply(commands::delete_recording(env_, folder)), "null");
}

TEST_F(ProjectCommandsTest, FailuresAreTheOperationsTexts) {
  EXPECT_EQ(reply(commands::load_project_document(env_, "relative")),
            "error: Project path must be absolute and cannot contain '..'");
  EXPECT_EQ(reply(commands::set_recording_directory(env_, "relative")), "error: Choose an absolute recording folder");
  fs::create_directories(default_root_ / "p");
  EXPECT_EQ(reply(commands::save_zoom_segments(env_, (default_root_ / "p").string(), nlohmann::json::object())),
            "error: invalid type: map, expected a sequence");
  EXPECT_FALSE(fs::exists(default_root_ / "p" / "zoom_segments.json"));
}

}  // namespace
}  // namespace pv::projects
