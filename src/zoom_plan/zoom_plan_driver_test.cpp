// generate_auto_zoom_plan end to end: the real program under Xvfb, driven by JSON lines, planning a
// recording folder in its own projects folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "db/events_db.h"
#include "db/events_io.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "zoom_plan/zoom_plan_test_support.h"

namespace pv::zoom {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace zoom::testing;

// Each reply line by its id.
std::map<std::string, Json> drive(const std::vector<Json>& input, const fs::path& data_home) {
  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
  options.stdin_mode = os::Stdio::pipe;
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  options.environment = {{"XDG_DATA_HOME", data_home.string()}};
  auto child = os::ChildProcess::spawn(std::move(options));
  EXPECT_TRUE(child) << child.error().to_string();
  std::map<std::string, Json> replies;
  if (!child) return replies;
  std::string text;
  for (const auto& line : input) text += line.dump() + "\n";
  EXPECT_TRUE(child->write_stdin(text));
  child->close_stdin();
  auto done = child->wait_for(std::chrono::seconds(60));
  EXPECT_TRUE(done && *done) << "the driver did not end";
  std::istringstream out(child->stdout_text());
  for (std::string line; std::getline(out, line);) {
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.contains("id") && parsed["id"].is_string()) replies[parsed["id"]] = parsed;
  }
  return replies;
}

TEST(ZoomPlanDriver, ThePlanOfARecordingFolder) {
  auto made = os::make_private_temp_dir("zoom-plan-driver");
  ASSERT_TRUE(made) << made.error().to_string();
  const fs::path data = fs::canonical(*made);
  const fs::path folder = data / os::app_identifier / "projects" / "project-1";
  fs::create_directories(folder);
  {
    auto store = db::open_events_db(folder / "events.db");
    ASSERT_TRUE(store) << store.error().to_string();
    constexpr uint64_t unix_ns = 1'765'000'000'000'000'000ull;
    const std::vector<InputEvent> events = {event_at(1.0, 0.25, 0.75, left_click, unix_ns),
                                            event_at(9.0, 0.8, 0.2, right_click, unix_ns)};
    ASSERT_TRUE(db::insert_event_batch(**store, events, {}));
    RecordingMetadata metadata = recording(12.0, 30);
    metadata.first_frame_pts = unix_ns;
    ASSERT_TRUE(db::write_session_metadata(**store, metadata));
  }
  const fs::path empty_folder = data / os::app_identifier / "projects" / "project-2";
  fs::create_directories(empty_folder);

  auto replies = drive(
      {
          {{"invoke", "generate_auto_zoom_plan"}, {"id", "plan"}, {"args", {{"outputDir", folder.string()}}}},
          {{"invoke", "generate_auto_zoom_plan"},
           {"id", "kept"},
           {"args", {{"outputDir", folder.string()}, {"segments", Json::array()}}}},
          {{"invoke", "generate_auto_zoom_plan"},
           {"id", "bad"},
           {"args", {{"outputDir", folder.string()}, {"segments", {{{"id", "x"}}}}}}},
          {{"invoke", "generate_auto_zoom_plan"}, {"id", "missing"}, {"args", {{"outputDir", empty_folder.string()}}}},
          {{"invoke", "generate_auto_zoom_plan"}, {"id", "outside"}, {"args", {{"outputDir", data.string()}}}},
      },
      data);

  ASSERT_TRUE(replies.count("plan")) << "no reply";
  const Json& plan = replies["plan"]["ok"];
  ASSERT_EQ(plan["segments"].size(), 2u) << replies["plan"].dump();
  EXPECT_EQ(plan["segments"][0]["id"], "auto-click-1000");
  EXPECT_EQ(plan["segments"][1]["id"], "auto-click-9000");
  EXPECT_EQ(plan["segments"][1]["end"], 11.5);
  EXPECT_EQ(plan["cameraPath"].size(), 361u);
  EXPECT_EQ(plan["cameraPath"].back()["timestamp"], 12.0);

  EXPECT_EQ(replies["kept"]["ok"]["segments"], Json::array()) << replies["kept"].dump().substr(0, 200);
  EXPECT_EQ(replies["kept"]["ok"]["cameraPath"].size(), 361u);
  EXPECT_TRUE(replies["bad"]["err"].get<std::string>().starts_with(
      "invalid args `segments` for command `generate_auto_zoom_plan`: "))
      << replies["bad"].dump();
  EXPECT_EQ(replies["missing"]["err"], "Events database not found at " + (empty_folder / "events.db").string());
  EXPECT_TRUE(fs::is_empty(empty_folder));
  EXPECT_EQ(replies["outside"]["err"], "Project path is outside the Pennyvale recording folders");
  fs::remove_all(data);
}

}  // namespace
}  // namespace pv::zoom
