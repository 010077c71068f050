// The model and transcript commands end to end: the real program under the test services, driven by JSON
// lines, downloading a model from a loopback server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "transcription/sha1_digest.h"

namespace pv::transcription {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct DriverRun {
  std::vector<Json> lines;
  std::map<std::string, Json> replies;  // by id
};

DriverRun drive(const std::vector<Json>& input, const std::vector<std::pair<std::string, std::string>>& environment) {
  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
  options.stdin_mode = os::Stdio::pipe;
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  for (const auto& [name, value] : environment) options.environment.emplace_back(name, value);
  auto child = os::ChildProcess::spawn(std::move(options));
  EXPECT_TRUE(child) << child.error().to_string();
  DriverRun run;
  if (!child) return run;
  std::string text;
  for (const auto& line : input) text += line.dump() + "\n";
  EXPECT_TRUE(child->write_stdin(text));
  child->close_stdin();
  auto done = child->wait_for(std::chrono::seconds(120));
  EXPECT_TRUE(done && *done) << "the driver did not end";
  std::istringstream out(child->stdout_text());
  for (std::string line; std::getline(out, line);) {
    Json parsed = Json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not a JSON line: " << line;  // standard output holds only JSON lines
    if (parsed.is_discarded()) continue;
    if (parsed.contains("id") && parsed["id"].is_string()) run.replies[parsed["id"]] = parsed;
    run.lines.push_back(std::move(parsed));
  }
  return run;
}

TEST(TranscriptionDriver, PickDownloadDeleteAndEditATranscript) {
  auto made = os::make_private_temp_dir("transcription-driver");
  ASSERT_TRUE(made) << made.error().to_string();
  const fs::path data = fs::canonical(*made);
  const fs::path app_data = data / os::app_identifier;
  const fs::path project = app_data / "projects" / "project-1";
  fs::create_directories(project);

  auto server = net::testing::LoopbackServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  net::testing::Scenario model;
  model.body = net::testing::generated_bytes(3 * 1024 * 1024, 21);
  model.chunk_bytes = 256 * 1024;
  model.chunk_interval = 100ms;  // about 1.2 s, so progress events come between the first and the last
  (*server)->route("/models/ggml-small.bin", model);
  auto digest = Sha1Digest::start();
  ASSERT_TRUE(digest);
  digest->update(*model.body);

  const Json document = {{"schema_version", 1},
                         {"engine_id", "whisper_cpp"},
                         {"model_name", "ggml-small.bin"},
                         {"language", "en"},
                         {"created_at_ms", 5},
                         {"source_name", "raw_audio.m4a"},
                         {"segments", {{{"id", "segment-1"}, {"start_ms", 0}, {"end_ms", 900}, {"text", "hi"}}}}};
  auto run = drive(
      {
          {{"invoke", "get_transcription_model_catalog"}, {"id", "catalog"}},
          {{"invoke", "select_transcription_model"}, {"id", "select"}, {"args", {{"modelId", "small"}}}},
          {{"wait", "transcription-models-changed"}, {"timeout_ms", 20000}},
          {{"invoke", "download_transcription_model"}, {"id", "download"}, {"args", {{"modelId", "small"}}}},
          {{"wait", "transcription-models-changed"}, {"timeout_ms", 20000}},
          {{"wait", "transcription-models-changed"}, {"timeout_ms", 60000}},
          {{"invoke", "get_transcription_model_catalog"}, {"id", "after"}},
          {{"invoke", "delete_transcription_model"}, {"id", "delete"}, {"args", {{"modelId", "small"}}}},
          {{"invoke", "select_transcription_model"}, {"id", "unknown"}, {"args", {{"modelId", "Small"}}}},
          {{"invoke", "load_project_transcript"}, {"id", "none"}, {"args", {{"projectPath", project.string()}}}},
          {{"invoke", "save_project_transcript"},
           {"id", "save"},
           {"args", {{"projectPath", project.string()}, {"document", document}}}},
          {{"invoke", "load_project_transcript"}, {"id", "load"}, {"args", {{"projectPath", project.string()}}}},
      },
      {{"XDG_DATA_HOME", data.string()},
       {"PENNYVALE_MODEL_BASE_URL", (*server)->url("/models")},
       {"PENNYVALE_MODEL_SHA1", "small=" + digest->finish_hex()}});

  ASSERT_TRUE(run.replies.count("catalog")) << "no reply";
  EXPECT_TRUE(run.replies["catalog"]["ok"]["selected_model_id"].is_null());
  EXPECT_EQ(run.replies["catalog"]["ok"]["models"].size(), 2u);
  EXPECT_EQ(run.replies["select"]["ok"]["selected_model_id"], "small");
  EXPECT_EQ(run.replies["download"]["ok"]["active_download"]["model_id"], "small");
  EXPECT_TRUE(run.replies["after"]["ok"]["ready"].get<bool>()) << run.replies["after"].dump();
  EXPECT_TRUE(run.replies["after"]["ok"]["active_download"].is_null());
  EXPECT_FALSE(run.replies["delete"]["ok"]["ready"].get<bool>());
  EXPECT_TRUE(run.replies["delete"]["ok"]["selected_model_id"].is_null());
  EXPECT_EQ(run.replies["unknown"]["err"], "Unknown transcription model: Small");
  EXPECT_TRUE(run.replies["none"]["ok"].is_null());
  EXPECT_EQ(run.replies["save"]["ok"], document);
  EXPECT_EQ(run.replies["load"]["ok"], document);
  EXPECT_FALSE(fs::exists(app_data / "transcription" / "models" / "ggml-small.bin"));

  // The download's events in order: the claimed record, progress, the final 100, the ready state.
  std::vector<Json> download_events;
  bool after_select = false;
  for (const Json& line : run.lines) {
    if (!line.contains("event")) continue;
    const std::string name = line["event"];
    if (name == "transcription-models-changed" && !after_select) {
      after_select = true;  // the selection's own event
      continue;
    }
    if (name.starts_with("transcription-")) download_events.push_back(line);
    if (name == "transcription-models-changed" && line["payload"]["ready"] == true) break;
  }
  ASSERT_GE(download_events.size(), 4u);
  EXPECT_EQ(download_events.front()["event"], "transcription-models-changed");
  EXPECT_EQ(download_events.front()["payload"]["active_download"]["downloaded_bytes"], 0);
  const Json& last = download_events.back();
  EXPECT_EQ(last["event"], "transcription-models-changed");
  EXPECT_TRUE(last["payload"]["active_download"].is_null());
  const Json& final_progress = download_events[download_events.size() - 2];
  EXPECT_EQ(final_progress["event"], "transcription-model-download-progress");
  EXPECT_EQ(final_progress["payload"]["percent"], 100.0);
  EXPECT_TRUE(final_progress["payload"]["bytes_per_second"].is_null());
  for (size_t i = 1; i + 2 < download_events.size(); ++i) {
    EXPECT_EQ(download_events[i]["event"], "transcription-model-download-progress");
    EXPECT_LT(download_events[i]["payload"]["percent"].get<double>(), 100.0);
  }
  EXPECT_EQ((*server)->count("GET", "/models/ggml-small.bin"), 1u);
  (*server)->stop();
  fs::remove_all(data);
}

}  // namespace
}  // namespace pv::transcription
