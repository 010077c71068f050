// A user's road from speech to transcript, nothing faked: record while espeak-ng speaks into the microphone
// feed of the test sound server, install a generated model as the small model, select it and transcribe.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "events/usage_endpoint.h"
#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"

namespace {

namespace fs = std::filesystem;
using pv::testing::DriverSession;
using pv::testing::Json;
using namespace std::chrono_literals;

bool run_ok(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success();
}

TEST(TranscriptionE2E, RecordedSpeechBecomesATranscriptThatReloads) {
  const fs::path data = fs::canonical(*pv::os::make_private_temp_dir("pv-transcription-e2e"));
  const fs::path speech = data / "speech.wav";
  ASSERT_TRUE(run_ok({"espeak-ng", "-w", speech.string(),
                      "Good morning. Today we record a short demonstration of the editor and its subtitles."}));
  const fs::path models = data / pv::os::app_identifier / "transcription" / "models";
  fs::create_directories(models);
  ASSERT_TRUE(
      run_ok({std::string(PV_BINARY_DIR) + "/bin/make-test-whisper-model", (models / "ggml-small.bin").string()}));

  // The usage events go to a loopback endpoint: a transcription that completes counts once, one that fails not.
  auto usage = pv::net::testing::LoopbackServer::start();
  ASSERT_TRUE(usage) << usage.error().to_string();
  (*usage)->route("/api/v1/client-events", pv::testing::acknowledge_all());
  // whisper.cpp's threads wait without spinning: this machine is busy with other tests.
  DriverSession driver(data, {{"OMP_WAIT_POLICY", "passive"},
                              {"PENNYVALE_USAGE_ENDPOINT", (*usage)->url("/api/v1/client-events")},
                              {"PENNYVALE_USAGE_TIMING_MS", "100,300"}});
  Json created = driver.invoke("create_recording_project");
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string folder = created["ok"]["path"];
  Json config = {{"output_dir", folder}, {"frame_rate", 30},       {"target", {{"type", "display"}, {"display_id", 1}}},
                 {"mic_enabled", true},  {"audio_enabled", false}, {"show_cursor", true}};
  Json started = driver.invoke("start_recording", {{"config", config}});
  ASSERT_TRUE(started.contains("ok")) << started.dump() << driver.stderr_text();
  ASSERT_TRUE(driver.wait_event("recording-started"));
  {
    pv::os::SpawnOptions play;
    play.argv = {"paplay", "-d", "micfeed", speech.string()};
    auto player = pv::os::ChildProcess::spawn(std::move(play));
    ASSERT_TRUE(player) << player.error().to_string();
    auto played = player->wait_for(60s);
    ASSERT_TRUE(played && *played && (*played)->success());
  }
  Json stopped = driver.invoke("stop_recording", Json::object(), 120s);
  ASSERT_TRUE(stopped.contains("ok")) << stopped.dump() << driver.stderr_text();
  ASSERT_TRUE(driver.wait_event("recording-finalized"));

  Json selected = driver.invoke("select_transcription_model", {{"modelId", "small"}});
  ASSERT_TRUE(selected.contains("ok")) << selected.dump();
  EXPECT_TRUE(selected["ok"]["ready"].get<bool>());

  const fs::path silent = data / "no-recording";
  fs::create_directories(silent);
  Json refused = driver.invoke("transcribe_project",
                               {{"projectPath", silent.string()}, {"request", {{"engineId", "whisper_cpp"}}}}, 60s);
  EXPECT_TRUE(refused.contains("err")) << refused.dump();

  Json transcribed =
      driver.invoke("transcribe_project",
                    {{"projectPath", folder}, {"request", {{"engineId", "whisper_cpp"}, {"language", "en"}}}}, 300s);
  ASSERT_TRUE(transcribed.contains("ok")) << transcribed.dump() << driver.stderr_text();
  const Json document = transcribed["ok"];
  EXPECT_EQ(document["engine_id"], "whisper_cpp");
  EXPECT_EQ(document["model_name"], "ggml-small.bin");
  EXPECT_EQ(document["language"], "en");
  const std::string source = document["source_name"];
  EXPECT_TRUE(source == "raw_audio.m4a" || source == "raw_audio.wav" || source == "raw.mp4") << source;
  for (size_t i = 0; i < document["segments"].size(); ++i) {
    const Json& segment = document["segments"][i];
    EXPECT_EQ(segment["id"], "segment-" + std::to_string(i + 1));
    EXPECT_GT(segment["end_ms"].get<uint64_t>(), segment["start_ms"].get<uint64_t>());
  }
  EXPECT_EQ(Json::parse(std::ifstream(fs::path(folder) / "transcript.json")), document);
  Json loaded = driver.invoke("load_project_transcript", {{"projectPath", folder}});
  EXPECT_EQ(loaded["ok"], document);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".transcription-")) << entry.path();
  }
  const auto usage_count = [&] {
    return pv::testing::count_of(pv::testing::delivered(**usage), "transcription_completed");
  };
  for (int i = 0; i < 300 && usage_count() == 0; ++i) std::this_thread::sleep_for(100ms);
  driver.finish();
  EXPECT_EQ(usage_count(), 1u);
  (*usage)->stop();

  int progress_events = 0;
  for (const Json& line : driver.output_lines()) {
    EXPECT_FALSE(line.contains("unparsed")) << "not a JSON line: " << line["unparsed"];
    if (line.value("event", "") != "transcription-progress") continue;
    ++progress_events;
    const int percent = line["payload"]["percent"];
    EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
  }
  EXPECT_GT(progress_events, 0);
  // As every window gets them: the progress record alone, and only events the pages know.
  for (const std::string& text : driver.event_texts()) {
    if (!text.starts_with("transcription-progress ")) continue;
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(transcription-progress \{"percent":(0|[1-9][0-9]?|100)\})")))
        << text;
  }
  EXPECT_EQ(driver.unknown_events(), std::vector<std::string>{});
  std::error_code ignored;
  fs::remove_all(data, ignored);
}

}  // namespace
