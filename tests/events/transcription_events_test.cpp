// The speech models' events through the real program, in one run against a loopback model server: a
// selection, a download with a Content-Length, a deletion, a download without one (refusing a second download
// and a deletion meanwhile), and a transfer that breaks off. Each stream is checked line by line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "events/event_table.h"
#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "recording/driver_session.h"
#include "transcription/sha1_digest.h"

namespace {

namespace fs = std::filesystem;
using pv::net::testing::BodyFraming;
using pv::net::testing::LoopbackServer;
using pv::net::testing::Scenario;
using pv::testing::DriverSession;
using pv::testing::EventRow;
using pv::testing::Json;
using pv::testing::literal;
using pv::testing::stream_matches;
using pv::testing::texts_from;
using namespace std::chrono_literals;

constexpr uint64_t model_size = 3 * 1024 * 1024;
const std::string small = "small";
const std::string large = "large-v3-turbo-q5_0";
const std::string number = "[0-9]+";
const std::string fraction = R"([0-9]+\.[0-9]+(e[+-]?[0-9]+)?)";
const std::string text = R"("[^"]*")";

// One catalogue row as written: every key in its place, the texts left open.
std::string model_info(const std::string& id, bool downloaded) {
  return literal("{\"id\":\"" + id + "\",\"engine_id\":\"whisper_cpp\",\"name\":") + text +
         literal(",\"description\":") + text + literal(",\"size_label\":") + text + literal(",\"recommended\":") +
         "(true|false)" + literal(",\"downloaded\":" + std::string(downloaded ? "true" : "false") + "}");
}

std::string progress_record(const std::string& id, const std::string& downloaded, const std::string& total,
                            const std::string& percent, const std::string& rate) {
  return literal("{\"model_id\":\"" + id + "\",\"downloaded_bytes\":") + downloaded + literal(",\"total_bytes\":") +
         total + literal(",\"percent\":") + percent + literal(",\"bytes_per_second\":") + rate + literal("}");
}

// The record a new download starts with.
std::string claimed(const std::string& id) { return progress_record(id, "0", "null", "0\\.0", "null"); }

std::string models_changed(const std::string& selected, bool ready, bool small_downloaded, const std::string& active) {
  return literal("transcription-models-changed {\"selected_model_id\":") + selected + literal(",\"ready\":") +
         (ready ? "true" : "false") + literal(",\"models\":[") + model_info(large, false) + "," +
         model_info(small, small_downloaded) + literal("],\"active_download\":") + active + literal("}");
}

std::string download_progress(const std::string& record) {
  return literal("transcription-model-download-progress ") + record;
}

// A progress event of the transfer itself: anything but the closing 100.0 without a speed.
std::string transfer_progress(const std::string& record) {
  return R"((?!.*"percent":100\.0,"bytes_per_second":null\}$))" + download_progress(record);
}

// Waits for the models-changed event that ends a download (active_download null again) after `from`.
bool download_ended(DriverSession& driver, size_t from) {
  return driver.wait_lines(
      [&](const std::vector<Json>& lines) {
        for (size_t i = from; i < lines.size(); ++i) {
          if (lines[i]["event"] == "transcription-models-changed" && lines[i]["payload"]["active_download"].is_null())
            return true;
        }
        return false;
      },
      60s);
}

// Progress events before the closing 100.0 come at most once every 250 ms of the download's time.
void expect_paced(const std::vector<std::string>& stream, std::chrono::steady_clock::duration took) {
  size_t progress = 0;
  for (const std::string& line : stream) progress += line.starts_with("transcription-model-download-progress ");
  const auto slots = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 250;
  EXPECT_LE(progress, static_cast<size_t>(slots) + 2) << "in " << slots * 250 << " ms";
}

TEST(TranscriptionEvents, SelectDownloadDeleteAndAFailedDownload) {
  auto made = pv::os::make_private_temp_dir("pv-transcription-events");
  ASSERT_TRUE(made);
  const fs::path work = fs::canonical(*made);
  const fs::path models = work / pv::os::app_identifier / "transcription" / "models";

  auto server = LoopbackServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  Scenario paced;
  paced.body = pv::net::testing::generated_bytes(model_size, 5);
  paced.chunk_bytes = 256 * 1024;
  paced.chunk_interval = 100ms;  // about 1.2 s: several progress events between the first and the last
  Scenario unsized = paced;
  unsized.framing = BodyFraming::until_close;
  Scenario broken = paced;
  broken.drop_after = model_size / 2;
  auto digest = pv::transcription::Sha1Digest::start();
  ASSERT_TRUE(digest);
  digest->update(*paced.body);
  const std::string sha1 = digest->finish_hex();

  (*server)->route("/models/ggml-small.bin", paced);
  (*server)->route("/models/ggml-large-v3-turbo-q5_0.bin", broken);
  DriverSession driver(work, {{"PENNYVALE_MODEL_BASE_URL", (*server)->url("/models")},
                              {"PENNYVALE_MODEL_SHA1", small + "=" + sha1 + "," + large + "=" + sha1}});
  const std::string selected_small = literal("\"small\"");
  const std::string size = std::to_string(model_size);

  {
    SCOPED_TRACE("select");
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("select_transcription_model", {{"modelId", small}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump() << driver.stderr_text();
    EXPECT_TRUE(stream_matches({{models_changed(selected_small, false, false, "null")}},
                               texts_from(driver.event_texts(), from, "transcription-")));
  }

  {
    SCOPED_TRACE("download with a Content-Length");
    const size_t from = driver.event_lines().size();
    const auto began = std::chrono::steady_clock::now();
    Json reply = driver.invoke("download_transcription_model", {{"modelId", small}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_EQ(reply["ok"]["active_download"]["model_id"], small) << reply.dump();
    ASSERT_TRUE(download_ended(driver, from)) << driver.stderr_text();
    const auto took = std::chrono::steady_clock::now() - began;
    const std::vector<std::string> stream = texts_from(driver.event_texts(), from, "transcription-");
    const std::vector<EventRow> rows = {
        {models_changed(selected_small, false, false, claimed(small))},
        {transfer_progress(progress_record(small, number, size, fraction, "(null|[0-9]+)")), 1, 100},
        {download_progress(progress_record(small, size, size, "100\\.0", "null"))},
        {models_changed(selected_small, true, true, "null")},
    };
    EXPECT_TRUE(stream_matches(rows, stream));
    expect_paced(stream, took);
    EXPECT_EQ(fs::file_size(models / "ggml-small.bin"), model_size);
  }

  {
    SCOPED_TRACE("delete the selected model");
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("delete_transcription_model", {{"modelId", small}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_TRUE(stream_matches({{models_changed("null", false, false, "null")}},
                               texts_from(driver.event_texts(), from, "transcription-")));
    EXPECT_FALSE(fs::exists(models / "ggml-small.bin"));
  }

  {
    SCOPED_TRACE("download without a Content-Length");
    (*server)->route("/models/ggml-small.bin", unsized);
    const size_t from = driver.event_lines().size();
    const auto began = std::chrono::steady_clock::now();
    Json reply = driver.invoke("download_transcription_model", {{"modelId", small}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    // While it runs: a second download and a deletion of the downloading model are refused, with no event.
    Json second = driver.invoke("download_transcription_model", {{"modelId", large}});
    EXPECT_EQ(second["err"], "Another model (small) is currently downloading") << second.dump();
    Json removal = driver.invoke("delete_transcription_model", {{"modelId", small}});
    EXPECT_EQ(removal["err"], "Cannot delete a model that is currently downloading") << removal.dump();
    ASSERT_TRUE(download_ended(driver, from)) << driver.stderr_text();
    const auto took = std::chrono::steady_clock::now() - began;
    const std::vector<std::string> stream = texts_from(driver.event_texts(), from, "transcription-");
    // The download's own record selects the model it installed.
    const std::vector<EventRow> rows = {
        {models_changed("null", false, false, claimed(small))},
        {download_progress(progress_record(small, number, "null", "0\\.0", "(null|[0-9]+)")), 1, 100},
        {download_progress(progress_record(small, size, "null", "100\\.0", "null"))},
        {models_changed(selected_small, true, true, "null")},
    };
    EXPECT_TRUE(stream_matches(rows, stream));
    expect_paced(stream, took);
  }

  {
    SCOPED_TRACE("a transfer that breaks off half way");
    const size_t from = driver.event_lines().size();
    Json reply = driver.invoke("download_transcription_model", {{"modelId", large}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    ASSERT_TRUE(download_ended(driver, from)) << driver.stderr_text();
    const std::vector<EventRow> rows = {
        {models_changed(selected_small, true, true, claimed(large))},
        {transfer_progress(progress_record(large, number, size, fraction, "(null|[0-9]+)")), 0, 100},
        {literal("transcription-model-download-error {\"error\":\"Model download was interrupted: ") + "[^\"]*" +
         literal("\",\"model_id\":\"" + large + "\"}")},
        {models_changed(selected_small, true, true, "null")},
    };
    EXPECT_TRUE(stream_matches(rows, texts_from(driver.event_texts(), from, "transcription-")));
    EXPECT_FALSE(fs::exists(models / "ggml-large-v3-turbo-q5_0.bin.download"));
    EXPECT_FALSE(fs::exists(models / "ggml-large-v3-turbo-q5_0.bin"));
  }

  EXPECT_EQ(driver.unknown_events(), std::vector<std::string>{});
  driver.finish();
  EXPECT_NE(driver.stderr_text().find("Background model download failed: Model download was interrupted: "),
            std::string::npos)
      << driver.stderr_text();
  (*server)->stop();
  std::error_code ignored;
  fs::remove_all(work, ignored);
}

}  // namespace
