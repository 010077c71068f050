// The export events through the real program: one short recording exported as an MP4, as a GIF, as an MP4
// cancelled half way and as one refused before it starts, each export's stream checked line by line with its
// payloads as written, and the usage events the exports queue, delivered to a loopback endpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "events/event_table.h"
#include "events/usage_endpoint.h"
#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "recording/driver_session.h"
#include "recording/recording_progress.h"

namespace {

namespace fs = std::filesystem;
using pv::net::testing::LoopbackServer;
using pv::testing::DriverSession;
using pv::testing::acknowledge_all;
using pv::testing::EventRow;
using pv::testing::Json;
using pv::testing::literal;
using pv::testing::stream_matches;
using pv::testing::texts_from;
using namespace std::chrono_literals;

constexpr const char* usage_path = "/api/v1/client-events";

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// How many events of that name the endpoint received.
size_t delivered(const LoopbackServer& server, const std::string& name) {
  return pv::testing::count_of(pv::testing::delivered(server), name);
}

// A percent as the payload writes it: always with a fraction.
const std::string percent = R"([0-9]{1,2}\.[0-9]+)";

std::string progress(const std::string& current, const std::string& pct, uint64_t total) {
  return literal("export-progress {\"currentFrame\":") + current + literal(",\"percent\":") + pct +
         literal(",\"totalFrames\":" + std::to_string(total) + "}");
}

// Every export starts the same way: started, 0.0, the first stage.
std::vector<EventRow> opening(const std::string& output, uint64_t total, int width, int height) {
  return {{literal("export-started {\"height\":" + std::to_string(height) + ",\"outputPath\":" + Json(output).dump() +
                   ",\"totalFrames\":" + std::to_string(total) + ",\"width\":" + std::to_string(width) + "}")},
          {progress("0", literal("0.0"), total)},
          {literal("export-stage \"rendering\"")}};
}

// The render loop's progress as shown: at every 30th frame and at the last one (at most 99.0, and for a GIF 0.9 of
// that), and once more when the render is done (99.0, for a GIF 90.0). A cancelled export stops on the way.
::testing::AssertionResult loop_progress_ok(const std::vector<std::string>& texts, uint64_t total, bool gif,
                                            bool to_the_end) {
  std::vector<double> shown;
  for (size_t i = 2; i < texts.size(); ++i) {
    if (!texts[i].starts_with("export-progress ")) continue;
    Json p = Json::parse(texts[i].substr(16));
    if (p["percent"] == 100.0) break;
    shown.push_back(p["percent"].get<double>());
  }
  const auto as_shown = [&](double percent) { return gif ? 0.9 * percent : std::min(percent, 99.0); };
  std::vector<double> want;
  for (uint64_t frame = 30; frame <= total; frame += 30)
    want.push_back(as_shown(std::min(100.0 * static_cast<double>(frame) / static_cast<double>(total), 99.0)));
  if (total % 30 != 0) want.push_back(as_shown(99.0));
  want.push_back(as_shown(100.0));
  if (!to_the_end) want.resize(std::min(want.size(), shown.size()));
  bool same = want.size() == shown.size();
  for (size_t i = 0; same && i < want.size(); ++i) same = std::abs(want[i] - shown[i]) < 1e-9;
  if (same && !shown.empty()) return ::testing::AssertionSuccess();
  std::vector<std::string> wanted, seen;
  for (double v : want) wanted.push_back(std::to_string(v));
  for (double v : shown) seen.push_back(std::to_string(v));
  std::vector<EventRow> rows;
  for (const std::string& w : wanted) rows.push_back({w});
  return ::testing::AssertionFailure() << "the percents shown differ\n" << pv::testing::side_by_side(rows, seen);
}

class ExportEvents : public ::testing::Test {
protected:
  void SetUp() override {
    data_ = *pv::os::make_private_temp_dir("pv-export-events");
    out_ = data_ / "exports";
    fs::create_directories(out_);
    auto server = LoopbackServer::start();
    ASSERT_TRUE(server) << server.error().to_string();
    server_ = std::move(*server);
    server_->route(usage_path, acknowledge_all());
  }
  void TearDown() override {
    if (server_) server_->stop();
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  Json request(const std::string& folder, const std::string& output, const std::string& format, int width, int height,
               int rate) {
    return Json{{"input_video", folder + "/raw.mp4"},
                {"metadata_path", folder},
                {"output_path", output},
                {"output_format", format},
                {"output_width", width},
                {"output_height", height},
                {"frame_rate", rate},
                {"render_cursor", false},
                {"click_effect", false},
                {"click_sound", false},
                {"style_config", {{"padding", 0.0}, {"background", {0.0, 0.0, 0.0}}, {"background_kind", "solid"}}}};
  }

  fs::path data_, out_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(ExportEvents, Mp4GifCancelledAndFailedEachSendTheirStream) {
  DriverSession driver(
      data_, {{"PENNYVALE_USAGE_ENDPOINT", server_->url(usage_path)}, {"PENNYVALE_USAGE_TIMING_MS", "100,300"}});
  Json created = driver.invoke("create_recording_project");
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string folder = created["ok"]["path"].get<std::string>();
  Json config = {{"output_dir", folder}, {"frame_rate", 30}, {"target", {{"type", "display"}, {"display_id", 1}}}};
  Json started = driver.invoke("start_recording", {{"config", config}});
  ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
  // Enough frames for several progress steps of 30, however long a busy machine takes to write them.
  EXPECT_TRUE(pv::testing::wait_for_frames(folder, 75)) << driver.stderr_text();
  Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
  ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();

  // The total frame count an export announces, read from its started event.
  const auto total_of = [](const std::vector<std::string>& texts) -> uint64_t {
    if (texts.empty() || !texts[0].starts_with("export-started ")) return 0;
    return Json::parse(texts[0].substr(15))["totalFrames"].get<uint64_t>();
  };

  // MP4: started, 0.0, rendering, the loop at most 99.0, saving, 100.0, finished.
  {
    SCOPED_TRACE("mp4");
    const std::string output = (out_ / "clip.mp4").string();
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("render_export_studio_video_cmd",
                               {{"request", request(folder, output, "mp4", 640, 360, 30)}}, 300s);
    ASSERT_TRUE(reply.contains("ok")) << reply.dump() << driver.stderr_text();
    const std::vector<std::string> seen = texts_from(driver.event_texts(), from, "export-");
    const uint64_t total = total_of(seen);
    ASSERT_GT(total, 30u) << seen.size();
    std::vector<EventRow> rows = opening(output, total, 640, 360);
    rows.push_back({progress("[0-9]+", percent, total), 1, total});
    rows.push_back({literal("export-stage \"saving\"")});
    rows.push_back({progress(std::to_string(total), literal("100.0"), total)});
    rows.push_back({literal("export-finished {\"outputPath\":" + Json(output).dump() +
                            ",\"totalFrames\":" + std::to_string(total) + "}")});
    EXPECT_TRUE(stream_matches(rows, seen));
    EXPECT_TRUE(loop_progress_ok(seen, total, false, true));
  }

  // GIF: the loop at most 90.0, then encoding and saving.
  {
    SCOPED_TRACE("gif");
    const std::string output = (out_ / "clip.gif").string();
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("render_export_studio_video_cmd",
                               {{"request", request(folder, output, "gif", 320, 180, 15)}}, 300s);
    ASSERT_TRUE(reply.contains("ok")) << reply.dump() << driver.stderr_text();
    const std::vector<std::string> seen = texts_from(driver.event_texts(), from, "export-");
    const uint64_t total = total_of(seen);
    ASSERT_GT(total, 0u) << seen.size();
    std::vector<EventRow> rows = opening(output, total, 320, 180);
    rows.push_back({progress("[0-9]+", percent, total), 1, total});
    rows.push_back({literal("export-stage \"encoding\"")});
    rows.push_back({literal("export-stage \"saving\"")});
    rows.push_back({progress(std::to_string(total), literal("100.0"), total)});
    rows.push_back({literal("export-finished {\"outputPath\":" + Json(output).dump() +
                            ",\"totalFrames\":" + std::to_string(total) + "}")});
    EXPECT_TRUE(stream_matches(rows, seen));
    EXPECT_TRUE(loop_progress_ok(seen, total, true, true));
  }

  // Cancelled half way: no saving, no last progress, no finished, and the reply says so.
  {
    SCOPED_TRACE("cancelled");
    const std::string output = (out_ / "long.mp4").string();
    const size_t from = driver.event_texts().size();
    const size_t lines_before = driver.event_lines().size();
    Json reply;
    std::thread exporter([&] {
      reply = driver.invoke("render_export_studio_video_cmd",
                            {{"request", request(folder, output, "mp4", 3840, 2160, 120)}}, 300s);
    });
    EXPECT_TRUE(driver.wait_lines(
        [&](const std::vector<Json>& lines) {
          return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines_before, lines.size())),
                             lines.end(), [](const Json& l) {
                               return l["event"] == "export-progress" &&
                                      l["payload"]["currentFrame"].get<uint64_t>() > 0 &&
                                      l["payload"]["percent"].get<double>() < 99.0;
                             });
        },
        120s));
    Json cancel = driver.invoke("cancel_export", {{"outputPath", output}});
    EXPECT_TRUE(cancel.contains("ok") && cancel["ok"].is_null()) << cancel.dump();
    exporter.join();
    EXPECT_EQ(reply["err"], "EXPORT_CANCELLED") << reply.dump();
    const std::vector<std::string> seen = texts_from(driver.event_texts(), from, "export-");
    const uint64_t total = total_of(seen);
    ASSERT_GT(total, 0u) << seen.size();
    std::vector<EventRow> rows = opening(output, total, 3840, 2160);
    rows.push_back({progress("[0-9]+", percent, total), 1, total});
    EXPECT_TRUE(stream_matches(rows, seen));
    EXPECT_TRUE(loop_progress_ok(seen, total, false, false));
  }

  // One whose output folder cannot be made (a file is in its place): refused with a text naming that folder
  // before anything starts, so no export event at all.
  {
    SCOPED_TRACE("failed");
    const fs::path blocker = out_ / "not-a-folder";
    { std::ofstream(blocker) << "x"; }
    const std::string output = (blocker / "clip.mp4").string();
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("render_export_studio_video_cmd",
                               {{"request", request(folder, output, "mp4", 640, 360, 30)}}, 300s);
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    // A failure the page says in the user's language: its code, and the English text for the log.
    EXPECT_EQ(reply["err"].value("code", ""), "output_folder_unusable") << reply.dump();
    EXPECT_TRUE(
        reply["err"].value("message", "").starts_with("Cannot create the export folder " + blocker.string() + ": "))
        << reply.dump();
    EXPECT_EQ(texts_from(driver.event_texts(), from, "export-"), std::vector<std::string>{});
  }

  // Usage: each of the three exports that started counts once, and the two that finished as completed once.
  EXPECT_TRUE(wait_until([&] {
    return delivered(*server_, "export_completed") >= 2 && delivered(*server_, "export_started") >= 3;
  })) << driver.stderr_text();
  EXPECT_EQ(driver.unknown_events(), std::vector<std::string>{});
  driver.finish();
  EXPECT_EQ(delivered(*server_, "export_started"), 3u);
  EXPECT_EQ(delivered(*server_, "export_completed"), 2u);
}

}  // namespace
