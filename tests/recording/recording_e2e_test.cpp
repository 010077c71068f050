// Whole recordings through pennyvale-driver on the test services' X server and sound server: nothing faked.
// Recordings are short (a few seconds) and the duration checks allow for a machine busy with other builds.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "audio_capture/audio_mux.h"
#include "audio_capture/sync_marks.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"
#include "recording/recording_progress.h"

namespace {

namespace fs = std::filesystem;
using pv::testing::DriverSession;
using pv::testing::Json;
using pv::testing::frame_rows;
using namespace std::chrono_literals;

// How far a stream's length may stray from the unpaused recording time.
constexpr double duration_tolerance_s = 0.2;

bool run_ok(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success();
}

// Plays a sine tone into a sink until the object goes away.
class Tone {
public:
  Tone(const fs::path& dir, const std::string& sink, int hz) {
    auto file = dir / ("tone" + std::to_string(hz) + ".wav");
    EXPECT_TRUE(run_ok({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file.string(), "synth", "60", "sine",
                        std::to_string(hz), "vol", "0.5"}));
    pv::os::SpawnOptions options;
    options.argv = {"paplay", "-d", sink, file.string()};
    auto child = pv::os::ChildProcess::spawn(std::move(options));
    EXPECT_TRUE(child) << child.error().to_string();
    if (child) child_.emplace(std::move(*child));
  }

private:
  std::optional<pv::os::ChildProcess> child_;
};

// Frames of one key-frame fragment at 30 fps: a fragment reaches the file when the next key frame starts.
constexpr int fragment_frames = 60;

bool wait_until(std::chrono::seconds timeout, const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(250ms);
  }
  return ready();
}

// Video packets of a file being written (0 while it has none), by ffprobe.
int video_packets(const fs::path& file) {
  auto r = pv::os::run({"ffprobe", "-v", "quiet", "-select_streams", "v", "-count_packets", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", file.string()});
  if (!r || !r->status.success()) return 0;
  try {
    return std::stoi(r->stdout_text);
  } catch (const std::exception&) {
    return 0;
  }
}

struct StreamInfo {
  std::string codec;
  double duration = 0;
};

// codec_type -> codec and duration, by ffprobe.
std::map<std::string, StreamInfo> probe(const fs::path& file) {
  auto r = pv::os::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,duration", "-of",
                        "json", file.string()});
  std::map<std::string, StreamInfo> out;
  if (!r || !r->status.success()) return out;
  Json j = Json::parse(r->stdout_text, nullptr, false);
  if (j.is_discarded()) return out;
  for (const auto& s : j["streams"]) {
    double d = s.contains("duration") ? std::stod(s["duration"].get<std::string>()) : 0;
    out[s["codec_type"].get<std::string>()] = {s["codec_name"].get<std::string>(), d};
  }
  return out;
}

// Every process below pid (the children of each of its threads, and theirs).
std::vector<int> descendants(int pid) {
  std::vector<int> found;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "task", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream children(it->path() / "children");
    for (int child; children >> child;) {
      found.push_back(child);
      auto below = descendants(child);
      found.insert(found.end(), below.begin(), below.end());
    }
  }
  return found;
}

std::string command_name(int pid) {
  std::ifstream in(fs::path("/proc") / std::to_string(pid) / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::vector<fs::path> temp_folders(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(".tmp")) found.push_back(it->path());
  }
  return found;
}

class RecordingE2E : public ::testing::Test {
protected:
  void SetUp() override { data_ = *pv::os::make_private_temp_dir("pv-recording-e2e"); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  static std::string project_folder(DriverSession& driver) {
    Json created = driver.invoke("create_recording_project");
    EXPECT_TRUE(created.contains("ok")) << created.dump();
    return created["ok"]["path"].get<std::string>();
  }

  fs::path data_;
};

// The encoder ticker's own account of a recording (frames, filled and owed ticks), for a duration that is off.
std::string ticker_lines(const std::string& log) {
  std::string lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Encoder ticker stopped") != std::string::npos || line.find("media duration") != std::string::npos)
      lines += line + "\n";
  }
  return lines;
}

TEST_F(RecordingE2E, ADisplayRecordingWithAudioPauseClicksAndAShortcut) {
  Tone speaker(data_, "speaker", 440);
  Tone mic(data_, "micfeed", 1000);
  DriverSession driver(data_);
  std::string folder = project_folder(driver);
  Json config = {{"output_dir", folder}, {"frame_rate", 30},      {"target", {{"type", "display"}, {"display_id", 1}}},
                 {"mic_enabled", true},  {"audio_enabled", true}, {"show_cursor", true}};
  Json started = driver.invoke("start_recording", {{"config", config}});
  ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
  EXPECT_TRUE(started["ok"]["is_recording"].get<bool>());
  ASSERT_TRUE(driver.wait_event("recording-started"));
  const auto recording_since = std::chrono::steady_clock::now();

  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "300", "400", "mousedown", "1", "sleep", "0.1", "mouseup", "1"}));
  ASSERT_TRUE(run_ok({"xdotool", "keydown", "ctrl+shift+k", "sleep", "0.1", "keyup", "ctrl+shift+k"}));
  std::this_thread::sleep_until(recording_since + 4s);

  Json paused = driver.invoke("pause_recording");
  ASSERT_TRUE(paused.contains("ok")) << paused.dump();
  EXPECT_TRUE(paused["ok"]["is_paused"].get<bool>());
  const auto paused_at = std::chrono::steady_clock::now();
  // Clicked while paused: never recorded.
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "900", "100", "mousedown", "1", "sleep", "0.1", "mouseup", "1"}));
  std::this_thread::sleep_until(paused_at + 2s);
  Json resumed = driver.invoke("resume_recording");
  ASSERT_TRUE(resumed.contains("ok")) << resumed.dump();
  const auto resumed_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_ok({"xdotool", "mousemove", "500", "600", "mousedown", "1", "sleep", "0.1", "mouseup", "1"}));
  std::this_thread::sleep_until(resumed_at + 4s);

  Json status = driver.invoke("get_recording_status");
  EXPECT_TRUE(status["ok"]["is_recording"].get<bool>());
  const double unpaused_s =
      std::chrono::duration<double>((paused_at - recording_since) + (std::chrono::steady_clock::now() - resumed_at))
          .count();
  Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
  ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
  ASSERT_TRUE(driver.wait_event("recording-finalized"));
  driver.finish();

  // In order, with the payloads as every window gets them: the folder as text, the paused state, null.
  const std::string quoted = Json(folder).dump();
  std::vector<std::string> want{"recording-started " + quoted, "recording-pause-changed true",
                                "recording-pause-changed false", "recording-finalizing null",
                                "recording-finalized " + quoted};
  EXPECT_EQ(driver.event_texts(), want);
  EXPECT_EQ(driver.unknown_events(), std::vector<std::string>{});

  // The reply is a JSON string holding the metadata.
  ASSERT_TRUE(stopped["ok"].is_string());
  Json metadata = Json::parse(stopped["ok"].get<std::string>());
  EXPECT_EQ(metadata["frame_rate"], 30);
  EXPECT_EQ(metadata["capture_target"]["type_"], "display");
  EXPECT_EQ(metadata["video_start_delay_ns"], 0);
  EXPECT_TRUE(metadata["events"].empty());
  const double precise = metadata["precise_duration"].get<double>();
  EXPECT_NEAR(precise, unpaused_s, duration_tolerance_s + 0.3)  // the command round trips add their share
      << ticker_lines(driver.stderr_text());

  auto streams = probe(fs::path(folder) / "raw.mp4");
  ASSERT_EQ(streams["video"].codec, "h264");
  ASSERT_EQ(streams["audio"].codec, "aac");
  EXPECT_NEAR(streams["video"].duration, precise, duration_tolerance_s);
  EXPECT_NEAR(streams["audio"].duration, precise, duration_tolerance_s);

  auto store = pv::db::open_events_db(fs::path(folder) / "events.db", pv::db::OpenMode::read_only);
  ASSERT_TRUE(store);
  auto row = pv::db::read_session_metadata(**store);
  ASSERT_TRUE(row) << row.error().to_string();
  EXPECT_EQ(row->screen_width, metadata["screen_width"].get<uint32_t>());
  EXPECT_DOUBLE_EQ(*row->precise_duration, precise);
  auto events = pv::db::read_events(**store);
  ASSERT_TRUE(events);
  std::vector<std::pair<double, double>> clicks;
  std::vector<uint16_t> keys_down;
  uint64_t first_click_ns = 0, last_click_ns = 0;
  for (const auto& e : *events) {
    if (std::holds_alternative<pv::records::LeftClick>(e.event_type)) {
      clicks.emplace_back(e.mouse_x, e.mouse_y);
      (first_click_ns ? last_click_ns : first_click_ns) = e.timestamp_ns;
    }
    if (auto* k = std::get_if<pv::records::KeyDown>(&e.event_type)) keys_down.push_back(k->keycode);
  }
  ASSERT_EQ(clicks.size(), 2u);  // the click during the pause is not there
  EXPECT_EQ(clicks[0], std::make_pair(300.0, 400.0));
  EXPECT_EQ(clicks[1], std::make_pair(500.0, 600.0));
  // Ctrl (0xE0), Shift (0xE1), K (0x0E) as HID usages.
  EXPECT_EQ(keys_down, (std::vector<uint16_t>{0xE0, 0xE1, 0x0E}));
  // The 2 s pause is taken out of the second click's time: the clicks were about 3.2 s of recording apart
  // (1 s .. 4 s before the pause, then right after the resume) but over 5 s apart on the wall clock.
  const double apart_s = static_cast<double>(last_click_ns - first_click_ns) / 1e9;
  EXPECT_LT(apart_s, 4.6);
  EXPECT_GT(apart_s, 2.0);

  Json project = Json::parse(std::ifstream(fs::path(folder) / "project.json"));
  EXPECT_EQ(project["status"], "editing");
}

TEST_F(RecordingE2E, AreaAndWindowTargetsAndTheFallbackBackEnd) {
  pv::os::SpawnOptions window_options;
  window_options.argv = {"xmessage", "-geometry", "420x260+200+150", "-title", "pv-e2e-target", "Recorded window"};
  auto window = pv::os::ChildProcess::spawn(std::move(window_options));
  ASSERT_TRUE(window);
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::function<Json(DriverSession&)> target;
    std::string type;
  } cases[] = {
      {"area",
       {},
       [](DriverSession&) {
         return Json{{"type", "area"}, {"display_id", 1}, {"x", 100.0},
                     {"y", 80.0},      {"width", 641.0},  {"height", 361.0}};
       },
       "area"},
      {"window",
       {},
       [](DriverSession& d) {
         Json target;
         for (int attempt = 0; attempt < 50 && target.is_null(); ++attempt) {
           Json list = d.invoke("get_capture_windows");
           for (const auto& w : list["ok"]) {
             if (w["title"] == "pv-e2e-target") target = Json{{"type", "window"}, {"window_id", w["id"]}};
           }
           if (target.is_null()) std::this_thread::sleep_for(100ms);
         }
         return target;
       },
       "window"},
      {"fallback display",
       {{"PENNYVALE_CAPTURE_BACKEND", "fallback"}},
       [](DriverSession&) {
         return Json{{"type", "display"}, {"display_id", 1}};
       },
       "display"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverSession driver(data_, c.env);
    std::string folder = project_folder(driver);
    Json target = c.target(driver);
    ASSERT_FALSE(target.is_null());
    Json config = {{"output_dir", folder}, {"frame_rate", 30}, {"target", target}};
    Json started = driver.invoke("start_recording", {{"config", config}});
    ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
    if (c.type == "area") {
      EXPECT_EQ(started["ok"]["screen_width"], 640);  // made even
      EXPECT_EQ(started["ok"]["screen_height"], 360);
    }
    std::this_thread::sleep_for(3s);
    Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
    ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
    driver.finish();
    Json metadata = Json::parse(stopped["ok"].get<std::string>());
    EXPECT_EQ(metadata["capture_target"]["type_"], c.type);
    if (c.type == "area") {
      EXPECT_EQ(metadata["capture_target"]["title"], "100,80 641x361");
    }
    if (c.type == "window") {
      EXPECT_EQ(metadata["capture_target"]["title"], "pv-e2e-target");
    }
    auto streams = probe(fs::path(folder) / "raw.mp4");
    EXPECT_EQ(streams["video"].codec, "h264");
    EXPECT_NEAR(streams["video"].duration, metadata["precise_duration"].get<double>(), duration_tolerance_s);
  }
}

// The lead the mux logged for a single audio source ("it starts at +12.3 ms"), in milliseconds.
std::optional<double> logged_audio_lead_ms(const std::string& log) {
  const std::string marker = "Lining the audio up with the video: it starts at ";
  const auto at = log.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  try {
    return std::stod(log.substr(at + marker.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The lead of the microphone's file from the start times the take kept on disk, in milliseconds.
std::optional<double> marked_audio_lead_ms(const fs::path& folder, uint32_t frame_rate) {
  auto video = pv::audio_capture::read_sync_mark(folder, pv::audio_capture::video_start_mark);
  auto mic = pv::audio_capture::read_sync_mark(folder, "raw_audio.wav");
  if (!video || !mic) return std::nullopt;
  return pv::audio_capture::audio_lead(*mic, *video, frame_rate) * 1000.0;
}

TEST_F(RecordingE2E, ATakeEndedBySigkillOrSigtermOpensAndExportsAtTheNextStart) {
  Tone mic(data_, "micfeed", 1000);
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
    std::string folder;
    std::optional<double> stop_lead_ms;
    {
      DriverSession driver(data_);
      folder = project_folder(driver);
      Json config = {{"output_dir", folder},
                     {"frame_rate", 30},
                     {"target", {{"type", "display"}, {"display_id", 1}}},
                     {"mic_enabled", true}};
      Json started = driver.invoke("start_recording", {{"config", config}});
      ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
      // Ended once a whole 2 s key-frame fragment is in the file and a batch of frame samples in the store: on
      // a busy machine the encoder takes longer than real time to get there.
      EXPECT_TRUE(wait_until(120s, [&] {
        return frame_rows(fs::path(folder) / "events.db") > 30 &&
               video_packets(fs::path(folder) / "raw_video.mp4") > fragment_frames;
      })) << "no fragment and frame samples in time";
      if (signal == SIGKILL) {
        driver.kill_hard();
        // What the threads left: the video in fragments, no raw.mp4, no session row.
        EXPECT_FALSE(fs::exists(fs::path(folder) / "raw.mp4"));
      } else {
        // The program stops the take as its quit does, then ends.
        auto ended = driver.terminate();
        ASSERT_TRUE(ended) << "the program did not end after SIGTERM; stderr:\n" << driver.stderr_text();
        EXPECT_EQ(ended->to_string(), "exit code: 0") << driver.stderr_text();
        EXPECT_TRUE(fs::exists(fs::path(folder) / "raw.mp4"));
        stop_lead_ms = logged_audio_lead_ms(driver.stderr_text());
      }
    }
    // At the next start the take is a project to open (offered as the project left open) and to export.
    DriverSession next(data_);
    Json recovery = next.invoke("get_recovery_project", Json::object(), 300s);
    Json projects = next.invoke("list_recent_projects");
    Json frames = next.invoke("load_frame_events", {{"outputDir", folder}});
    Json metadata = next.invoke("get_recording_metadata", {{"outputDir", folder}});
    const std::string output = (data_ / (std::to_string(signal) + "-export.mp4")).string();
    Json request = {
        {"input_video", folder + "/raw.mp4"},
        {"metadata_path", folder},
        {"output_path", output},
        {"output_format", "mp4"},
        {"output_width", 640},
        {"output_height", 360},
        {"frame_rate", 30},
        {"render_cursor", true},
        {"click_effect", false},
        {"click_sound", false},
        {"style_config", {{"padding", 0.0}, {"background", {0.0, 0.0, 0.0}}, {"background_kind", "solid"}}}};
    Json exported = next.invoke("render_export_studio_video_cmd", {{"request", request}}, 300s);
    next.finish();
    ASSERT_TRUE(recovery.contains("ok")) << recovery.dump() << next.stderr_text();
    ASSERT_TRUE(recovery["ok"].is_object()) << recovery.dump() << next.stderr_text();
    EXPECT_EQ(fs::path(recovery["ok"]["path"].get<std::string>()), fs::path(folder));
    Json listed;
    for (const auto& p : projects["ok"]) {
      if (fs::path(p["path"].get<std::string>()) == fs::path(folder)) listed = p;
    }
    ASSERT_FALSE(listed.is_null()) << projects.dump();
    EXPECT_EQ(listed["status"], "editing");
    EXPECT_EQ(listed["can_open"], true);
    EXPECT_EQ(listed["recovered"], signal == SIGKILL) << listed.dump();
    EXPECT_FALSE(listed.contains("problem")) << listed.dump();
    ASSERT_TRUE(frames.contains("ok")) << frames.dump();
    EXPECT_GT(frames["ok"].size(), 30u) << "frame samples flushed before the end";
    ASSERT_TRUE(metadata.contains("ok")) << metadata.dump();
    auto streams = probe(fs::path(folder) / "raw.mp4");
    EXPECT_EQ(streams["video"].codec, "h264");
    // The sound sits where the stop puts it: the stop (SIGTERM) and the recovery (SIGKILL) both line the
    // microphone up by the start times the take kept, to the tenth of a millisecond the log shows.
    EXPECT_EQ(streams["audio"].codec, "aac");
    EXPECT_NEAR(streams["audio"].duration, streams["video"].duration, duration_tolerance_s);
    auto marked = marked_audio_lead_ms(folder, 30);
    ASSERT_TRUE(marked) << "the take kept no start times";
    auto logged = signal == SIGKILL ? logged_audio_lead_ms(next.stderr_text()) : stop_lead_ms;
    ASSERT_TRUE(logged) << (signal == SIGKILL ? next.stderr_text() : "");
    EXPECT_NEAR(*logged, *marked, 0.051);
    std::cout << (signal == SIGKILL ? "recovery" : "stop") << ": the microphone starts at " << *marked
              << " ms against the picture (the mux logged " << *logged << " ms)\n";
    EXPECT_LT(std::abs(*marked), 1000.0) << "the microphone started within a second of the first frame";
    EXPECT_NEAR(streams["video"].duration, metadata["ok"]["precise_duration"].get<double>(), duration_tolerance_s);
    EXPECT_GE(streams["video"].duration, 1.9) << "the first whole fragment at least";
    EXPECT_EQ(metadata["ok"]["frame_rate"], 30);
    ASSERT_TRUE(exported.contains("ok")) << exported.dump() << next.stderr_text();
    auto out = probe(output);
    EXPECT_EQ(out["video"].codec, "h264");
    EXPECT_NEAR(out["video"].duration, streams["video"].duration, duration_tolerance_s + 0.1);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "raw_video.mp4"));
  }
}

TEST_F(RecordingE2E, AProgramKilledDuringAnExportLeavesNoChildAndNoTemporaryFolder) {
  const fs::path exports = data_ / "exports";
  fs::create_directories(exports);
  std::vector<int> children;
  Json request;
  {
    DriverSession driver(data_);
    const std::string folder = project_folder(driver);
    Json config = {{"output_dir", folder}, {"frame_rate", 30}, {"target", {{"type", "display"}, {"display_id", 1}}}};
    Json started = driver.invoke("start_recording", {{"config", config}});
    ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
    ASSERT_TRUE(pv::testing::wait_for_frames(folder, 90)) << driver.stderr_text();
    Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
    ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
    // A large GIF, so that its encoder (a child in a session of its own) is still at work when the program dies.
    request = {{"input_video", folder + "/raw.mp4"},
               {"metadata_path", folder},
               {"output_path", (exports / "clip.gif").string()},
               {"output_format", "gif"},
               {"output_width", 1920},
               {"output_height", 1080},
               {"frame_rate", 30},
               {"render_cursor", true},
               {"click_effect", false},
               {"click_sound", false},
               {"style_config", {{"padding", 0.0}, {"background", {0.0, 0.0, 0.0}}, {"background_kind", "solid"}}}};
    driver.send("render_export_studio_video_cmd", {{"request", request}});
    ASSERT_TRUE(wait_until(240s,
                           [&] {
                             children = descendants(driver.pid());
                             return std::any_of(children.begin(), children.end(),
                                                [](int pid) { return command_name(pid) == "ffmpeg"; });
                           }))
        << "no encoder child during the export; stderr:\n"
        << driver.stderr_text();
    ASSERT_FALSE(temp_folders(exports).empty());
    driver.kill_hard();
  }
  for (int pid : children)
    EXPECT_TRUE(pv::os::process_ends_within(pid, 30s)) << "child " << pid << " outlived the program";
  ASSERT_FALSE(temp_folders(exports).empty()) << "the kill left the export's temporary folder";

  // The next start sweeps it.
  DriverSession next(data_);
  EXPECT_TRUE(next.invoke("list_recent_projects").contains("ok"));
  EXPECT_TRUE(temp_folders(exports).empty());

  // SIGTERM during an export cancels it, as the quit does: the program ends with code 0 once the export has
  // removed its temporary folder, and no output is left.
  request["output_path"] = (exports / "clip.mp4").string();
  request["output_format"] = "mp4";
  request["frame_rate"] = 120;
  next.send("render_export_studio_video_cmd", {{"request", request}});
  ASSERT_TRUE(next.wait_event("export-progress", 240s)) << next.stderr_text();
  auto ended = next.terminate();
  ASSERT_TRUE(ended) << "the program did not end after SIGTERM; stderr:\n" << next.stderr_text();
  EXPECT_EQ(ended->to_string(), "exit code: 0");
  EXPECT_TRUE(temp_folders(exports).empty());
  EXPECT_FALSE(fs::exists(exports / "clip.mp4"));
}

}  // namespace
