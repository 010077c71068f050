// Exports of a real recording through pennyvale-driver on the test services' X server and sound server:
// a full-screen window of a known colour is recorded with a click and a shortcut, then exported as MP4 and
// GIF, cancelled, and refused while another export runs. Nothing is faked.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "capture/capture_harness.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"
#include "recording/recording_progress.h"

namespace {

namespace fs = std::filesystem;
using pv::testing::DriverSession;
using pv::testing::Json;
using namespace std::chrono_literals;

// The recorded window's colour, and how far a decoded pixel may stray from a colour (H.264 and scaling).
constexpr int window_rgb[3] = {0xc0, 0x80, 0x40};
constexpr int colour_tolerance = 6;

bool run_ok(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success();
}

Json probe_json(const fs::path& file, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{"ffprobe", "-v", "error"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(file.string());
  auto r = pv::os::run(argv);
  if (!r || !r->status.success()) return nullptr;
  return Json::parse(r->stdout_text, nullptr, false);
}

// One decoded frame as packed RGB.
struct Frame {
  int width = 0, height = 0;
  std::string rgb;
  [[nodiscard]] std::array<int, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

Frame frame_at(const fs::path& video, double seconds, int width, int height) {
  auto r = pv::os::run({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i", video.string(), "-frames:v", "1",
                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  Frame f{width, height, r ? r->stdout_text : std::string()};
  EXPECT_EQ(f.rgb.size(), static_cast<size_t>(width) * height * 3);
  return f;
}

void expect_colour(const Frame& f, int x, int y, const int (&want)[3], const char* what) {
  if (f.rgb.size() != static_cast<size_t>(f.width) * f.height * 3) return;
  auto got = f.at(x, y);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(got[c], want[c], colour_tolerance) << what << " at " << x << "," << y;
  }
}

// Pixels of a box that are far from a colour (the cursor and the click ring are drawn in black and white).
int pixels_off(const Frame& f, int x0, int y0, int size, const int (&colour)[3]) {
  if (f.rgb.size() != static_cast<size_t>(f.width) * f.height * 3) return -1;
  int n = 0;
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      auto got = f.at(x, y);
      bool off = false;
      for (int c = 0; c < 3; ++c) off = off || std::abs(got[c] - colour[c]) > 60;
      n += off;
    }
  }
  return n;
}

class ExportE2E : public ::testing::Test {
protected:
  void SetUp() override {
    data_ = *pv::os::make_private_temp_dir("pv-export-e2e");
    out_ = data_ / "exports";
    fs::create_directories(out_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  // Records `seconds` of the display showing a full-screen window, with a click and a shortcut.
  std::string record(DriverSession& driver, std::chrono::milliseconds length) {
    Json created = driver.invoke("create_recording_project");
    EXPECT_TRUE(created.contains("ok")) << created.dump();
    std::string folder = created["ok"]["path"].get<std::string>();
    Json config = {
        {"output_dir", folder}, {"frame_rate", 30},      {"target", {{"type", "display"}, {"display_id", 1}}},
        {"mic_enabled", true},  {"audio_enabled", true}, {"show_cursor", true}};
    // The pointer must really move to the click: one still all the take long (as where an earlier run left
    // it) is an idle pointer, which the export hides.
    EXPECT_TRUE(run_ok({"xdotool", "mousemove", "1500", "900"}));
    Json started = driver.invoke("start_recording", {{"config", config}});
    EXPECT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
    EXPECT_TRUE(driver.wait_event("recording-started"));
    const auto since = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(run_ok({"xdotool", "mousemove", "300", "400", "mousedown", "1", "sleep", "0.1", "mouseup", "1"}));
    EXPECT_TRUE(run_ok({"xdotool", "keydown", "ctrl+shift+k", "sleep", "0.1", "keyup", "ctrl+shift+k"}));
    std::this_thread::sleep_until(since + length);
    // At least three quarters of the length in frames, however long a busy machine takes to write them.
    EXPECT_TRUE(pv::testing::wait_for_frames(folder, static_cast<int>(length / 1s * 30 * 3 / 4)))
        << driver.stderr_text();
    Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
    EXPECT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
    if (stopped.contains("ok"))
      precise_ = Json::parse(stopped["ok"].get<std::string>())["precise_duration"].get<double>();
    return folder;
  }

  Json request(const std::string& folder, const std::string& output, const std::string& format) {
    return Json{{"input_video", folder + "/raw.mp4"},
                {"metadata_path", folder},
                {"output_path", output},
                {"output_format", format},
                {"output_width", 1280},
                {"output_height", 720},
                {"frame_rate", 30},
                {"render_cursor", true},
                {"click_effect", true},
                {"click_sound", true},
                {"style_config", {{"padding", 0.1}, {"background", {0.0, 0.0, 1.0}}, {"background_kind", "solid"}}}};
  }

  fs::path data_, out_;
  double precise_ = 0;  // the recording's media duration, as its metadata says
};

// The export events from line `from` on, as "name" or "name:stage" or "name:percent".
std::vector<std::string> export_trace(const std::vector<Json>& lines, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string name = lines[i]["event"].get<std::string>();
    if (!name.starts_with("export-")) continue;
    const Json& p = lines[i]["payload"];
    if (p.is_string()) {
      out.push_back(name + ":" + p.get<std::string>());
    } else if (name == "export-progress") {
      out.push_back(name + ":" + std::to_string(static_cast<int>(std::floor(p["percent"].get<double>()))));
    } else {
      out.push_back(name);
    }
  }
  return out;
}

// Checks the order the front end sees: started, 0, the first stage, the loop's progress below `cap` between
// the stages, saving, 100, finished.
void expect_export_order(const std::vector<std::string>& trace, const std::vector<std::string>& stages, int cap) {
  ASSERT_GE(trace.size(), 4 + stages.size());
  EXPECT_EQ(trace[0], "export-started");
  EXPECT_EQ(trace[1], "export-progress:0");
  EXPECT_EQ(trace[trace.size() - 2], "export-progress:100");
  EXPECT_EQ(trace.back(), "export-finished");
  std::vector<std::string> seen_stages;
  for (size_t i = 2; i + 2 < trace.size(); ++i) {
    if (trace[i].starts_with("export-stage:")) {
      seen_stages.push_back(trace[i].substr(13));
    } else {
      ASSERT_TRUE(trace[i].starts_with("export-progress:")) << trace[i];
      EXPECT_LE(std::stoi(trace[i].substr(16)), cap) << trace[i];
      EXPECT_FALSE(seen_stages.empty()) << "progress before the first stage";
    }
  }
  EXPECT_EQ(seen_stages, stages);
  EXPECT_EQ(trace[trace.size() - 3], "export-stage:saving");
}

TEST_F(ExportE2E, RecordThenExportMp4AndGifCancelAndRefuseASecond) {
  auto window = pv::testing::TestWindowProcess::open(PV_TEST_WINDOW, 0, 0, 1920, 1080, 0, false, "c08040");
  ASSERT_TRUE(window);
  DriverSession driver(data_);
  const std::string folder = record(driver, 4s);

  // MP4 at 1280x720, 30 fps, padding 0.1 on solid blue, cursor, click effect and click sound.
  const std::string mp4 = (out_ / "clip.mp4").string();
  size_t from = driver.event_lines().size();
  Json reply = driver.invoke("render_export_studio_video_cmd", {{"request", request(folder, mp4, "mp4")}}, 300s);
  ASSERT_TRUE(reply.contains("ok")) << reply.dump() << driver.stderr_text();
  EXPECT_EQ(reply["ok"], mp4);
  std::vector<Json> lines = driver.event_lines();
  expect_export_order(export_trace(lines, from), {"rendering", "saving"}, 99);
  uint64_t total = 0;
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i]["event"] == "export-started") total = lines[i]["payload"]["totalFrames"].get<uint64_t>();
  }
  // Every frame of the recording's media time at 30 fps (a busy machine records a little less than 4 s).
  EXPECT_EQ(total, static_cast<uint64_t>(std::ceil(precise_ * 30.0))) << precise_;
  EXPECT_GT(total, 60u);

  Json streams =
      probe_json(mp4, {"-count_frames", "-show_entries",
                       "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "json"});
  ASSERT_FALSE(streams.is_null());
  bool has_audio = false;
  for (const auto& s : streams["streams"]) {
    if (s["codec_type"] == "video") {
      EXPECT_EQ(s["codec_name"], "h264");
      EXPECT_EQ(s["width"], 1280);
      EXPECT_EQ(s["height"], 720);
      EXPECT_EQ(s["r_frame_rate"], "30/1");
      EXPECT_EQ(std::stoull(s["nb_read_frames"].get<std::string>()), total);
    }
    if (s["codec_type"] == "audio") has_audio = s["codec_name"] == "aac";
  }
  EXPECT_TRUE(has_audio);
  const Frame f = frame_at(mp4, 2.0, 1280, 720);
  expect_colour(f, 12, 12, {0, 0, 255}, "padding");
  expect_colour(f, 1267, 707, {0, 0, 255}, "padding");
  expect_colour(f, 1000, 200, window_rgb, "recording");  // away from the edges, the pointer and the key label

  // The pointer at 300,400 of the 1920x1080 display lands at 288,285 of the picture (padding 0.1 a side): just
  // after the click the cursor is drawn there, and nowhere else in the picture.
  const Frame after_click = frame_at(mp4, 1.5, 1280, 720);
  EXPECT_GT(pixels_off(after_click, 280, 278, 40, window_rgb), 20);
  EXPECT_EQ(pixels_off(after_click, 980, 180, 40, window_rgb), 0);

  // GIF: at most 960 px a side, 15 fps, progress at most 90 before the encoding.
  const std::string gif = (out_ / "clip.gif").string();
  from = driver.event_lines().size();
  Json gif_reply = driver.invoke("render_export_studio_video_cmd", {{"request", request(folder, gif, "gif")}}, 300s);
  ASSERT_TRUE(gif_reply.contains("ok")) << gif_reply.dump() << driver.stderr_text();
  expect_export_order(export_trace(driver.event_lines(), from), {"rendering", "encoding", "saving"}, 90);
  Json gif_streams = probe_json(gif, {"-show_entries", "stream=codec_name,width,height,r_frame_rate", "-of", "json"});
  ASSERT_FALSE(gif_streams.is_null());
  EXPECT_EQ(gif_streams["streams"][0]["codec_name"], "gif");
  EXPECT_LE(std::max(gif_streams["streams"][0]["width"].get<int>(), gif_streams["streams"][0]["height"].get<int>()),
            960);
  EXPECT_EQ(gif_streams["streams"][0]["r_frame_rate"], "15/1");

  // A longer export, cancelled after its first frame progress; a second export meanwhile is refused.
  const std::string long_out = out_.string() + "//long.mp4";  // cancelled by the text as sent
  Json slow = request(folder, long_out, "mp4");
  slow["output_width"] = 1920;
  slow["output_height"] = 1080;
  slow["frame_rate"] = 120;
  from = driver.event_lines().size();
  Json cancelled;
  std::thread exporter([&] { cancelled = driver.invoke("render_export_studio_video_cmd", {{"request", slow}}, 300s); });
  const bool rendering = driver.wait_lines(
      [from](const std::vector<Json>& l) {
        for (size_t i = from; i < l.size(); ++i) {
          if (l[i]["event"] == "export-progress" && l[i]["payload"]["currentFrame"].get<uint64_t>() > 0) return true;
        }
        return false;
      },
      120s);
  EXPECT_TRUE(rendering);
  Json second = driver.invoke("render_export_studio_video_cmd", {{"request", request(folder, mp4, "mp4")}}, 60s);
  EXPECT_EQ(second["err"], "An export is already running") << second.dump();
  Json cancel = driver.invoke("cancel_export", {{"outputPath", long_out}});
  EXPECT_TRUE(cancel.contains("ok") && cancel["ok"].is_null()) << cancel.dump();
  exporter.join();
  EXPECT_EQ(cancelled["err"], "EXPORT_CANCELLED") << cancelled.dump();
  EXPECT_FALSE(fs::exists(out_ / "long.mp4"));
  for (const auto& e : fs::directory_iterator(out_)) EXPECT_FALSE(e.path().filename().string().starts_with(".tmp"));
  driver.finish();
}

}  // namespace
