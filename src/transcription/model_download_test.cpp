#include "transcription/model_download.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>

#include "net/testing/loopback_server.h"
#include "transcription/download_state.h"
#include "transcription/model_store.h"
#include "transcription/sha1_digest.h"
#include "transcription/test_support.h"

namespace pv::transcription {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::BodyFraming;
using net::testing::LoopbackServer;
using net::testing::Scenario;

constexpr size_t model_bytes = 3 * 1024 * 1024;

std::string sha1_hex(std::string_view bytes) {
  auto digest = Sha1Digest::start();
  EXPECT_TRUE(digest);
  digest->update(bytes);
  return digest->finish_hex();
}

// Points the catalogue at the server, with the digest of the served file for "small".
class ModelDownload : public testing::ModelFixture {
protected:
  void SetUp() override {
    ModelFixture::SetUp();
    auto server = LoopbackServer::start();
    ASSERT_TRUE(server) << server.error().to_string();
    server_ = std::move(*server);
    body_ = net::testing::generated_bytes(model_bytes, 11);
    ::setenv("PENNYVALE_MODEL_SHA1", ("small=" + sha1_hex(*body_)).c_str(), 1);
    env_.stall_limit = 500ms;
  }
  void TearDown() override {
    ModelFixture::TearDown();
    server_->stop();
    ::unsetenv("PENNYVALE_MODEL_BASE_URL");
    ::unsetenv("PENNYVALE_MODEL_SHA1");
  }
  // Serves the scenario as the models folder "/<name>/".
  void serve_models_at(const std::string& name, Scenario scenario) {
    server_->route("/" + name + "/ggml-small.bin", std::move(scenario));
    ::setenv("PENNYVALE_MODEL_BASE_URL", server_->url("/" + name).c_str(), 1);
  }
  // Starts the download through the command and waits for its background task.
  Result<records::TranscriptionModelStatus> download_and_wait(const std::string& id = "small") {
    auto status = download_transcription_model(env_, id);
    runtime_.wait_idle();
    return status;
  }
  std::vector<testing::EmittedEvent> progress_events() {
    std::vector<testing::EmittedEvent> progress;
    for (auto& event : events()) {
      if (event.name == "transcription-model-download-progress") progress.push_back(event);
    }
    return progress;
  }

  std::unique_ptr<LoopbackServer> server_;
  std::shared_ptr<const std::string> body_;
};

TEST_F(ModelDownload, EveryKindOfResponse) {
  Scenario whole;
  whole.body = body_;
  Scenario chunked = whole;
  chunked.framing = BodyFraming::chunked;
  Scenario zero_declared = chunked;
  zero_declared.declared_length = 0;
  Scenario paced = whole;
  paced.chunk_bytes = 64 * 1024;
  paced.chunk_interval = 100ms;
  Scenario wrong = whole;
  wrong.body = net::testing::generated_bytes(model_bytes, 12);
  Scenario dropped = whole;
  dropped.drop_after = model_bytes / 2;
  Scenario stalled = whole;
  stalled.stall_after = model_bytes / 3;

  const struct {
    const char* name;
    Scenario scenario;
    std::optional<uint64_t> total;  // the declared length every event carries
    const char* error;              // start of the error text; none: installed
  } cases[] = {
      {"length", whole, model_bytes, nullptr},
      {"chunked", chunked, std::nullopt, nullptr},
      {"zero-declared", zero_declared, 0, nullptr},
      {"paced", paced, model_bytes, nullptr},
      {"wrong-bytes", wrong, model_bytes, "Downloaded model failed its integrity check"},
      {"missing", net::testing::status_reply(404, "gone"), std::nullopt,
       "Model download failed: HTTP status 404 Not Found for "},
      {"redirected", net::testing::redirect_to("/length/ggml-small.bin"), model_bytes, nullptr},
      {"dropped", dropped, model_bytes, "Model download was interrupted: "},
      {"stalled", stalled, model_bytes, "Model download was interrupted: no data arrived for 500 ms from "},
  };
  const fs::path model = model_path("ggml-small.bin");
  const fs::path partial = model_path("ggml-small.bin.download");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_models_at(c.name, c.scenario);
    std::error_code ignored;
    fs::remove(model, ignored);
    ASSERT_TRUE(save_model_settings(env_, records::ModelSettings{"large-v3-turbo-q5_0"}));
    clear_events();
    const size_t logged = log().size();
    const auto started = std::chrono::steady_clock::now();

    auto claimed = download_and_wait();
    ASSERT_TRUE(claimed) << claimed.error().to_string();
    ASSERT_TRUE(claimed->active_download);
    EXPECT_EQ(json::to_compact(*claimed->active_download),
              R"({"model_id":"small","downloaded_bytes":0,"total_bytes":null,"percent":0.0,"bytes_per_second":null})");
    EXPECT_FALSE(active_model_download().copy());  // cleared by the task

    auto sent = events();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().name, "transcription-models-changed");
    EXPECT_EQ(sent.front().payload["active_download"]["model_id"], "small");
    EXPECT_EQ(sent.back().name, "transcription-models-changed");
    EXPECT_TRUE(sent.back().payload["active_download"].is_null());

    const auto progress = progress_events();
    for (size_t i = 0; i < progress.size(); ++i) {
      const auto& payload = progress[i].payload;
      EXPECT_EQ(payload["model_id"], "small");
      EXPECT_EQ(payload["total_bytes"].is_null(), !c.total.has_value());
      if (c.total) {
        EXPECT_EQ(payload["total_bytes"], *c.total);
      }
      const bool last_of_success = !c.error && i + 1 == progress.size();
      if (last_of_success) continue;
      EXPECT_LT(payload["percent"].get<double>(), 100.0 + 1e-9);
      if (!c.total || *c.total == 0) {
        EXPECT_EQ(payload["percent"], 0.0);
      }
      if (progress[i].at - started < 500ms) {
        EXPECT_TRUE(payload["bytes_per_second"].is_null());
      }
      if (i > 0) {
        EXPECT_GE(progress[i].at - progress[i - 1].at, 240ms);
      }
    }

    if (!c.error) {
      ASSERT_FALSE(progress.empty());
      const auto& last = progress.back().payload;
      // As every window gets it: the record's key order, the percent with its fraction.
      const std::string& text = progress.back().text;
      EXPECT_EQ(
          text.rfind(R"({"model_id":"small","downloaded_bytes":)" + std::to_string(model_bytes) + R"(,"total_bytes":)",
                     0),
          0u)
          << text;
      EXPECT_TRUE(text.ends_with(R"(,"percent":100.0,"bytes_per_second":null})")) << text;
      EXPECT_EQ(last["percent"], 100.0);
      EXPECT_TRUE(last["bytes_per_second"].is_null());
      EXPECT_EQ(last["downloaded_bytes"], model_bytes);
      EXPECT_TRUE(read(model) == *body_);
      EXPECT_FALSE(fs::exists(partial));
      EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"small\"\n}");
      EXPECT_TRUE(sent.back().payload["ready"].get<bool>());
      EXPECT_EQ(log().size(), logged);
    } else {
      auto error = std::find_if(sent.begin(), sent.end(),
                                [](const auto& e) { return e.name == "transcription-model-download-error"; });
      ASSERT_NE(error, sent.end());
      const std::string text = (*error).payload["error"].get<std::string>();
      EXPECT_TRUE(text.starts_with(c.error)) << text;
      EXPECT_EQ((*error).payload["model_id"], "small");
      EXPECT_EQ(error + 1, sent.end() - 1);  // the error, then the final state
      EXPECT_FALSE(fs::exists(partial));
      EXPECT_FALSE(fs::exists(model));
      EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"large-v3-turbo-q5_0\"\n}");
      ASSERT_EQ(log().size(), logged + 1);
      EXPECT_EQ(log().back(), "Background model download failed: " + text);
    }

    const std::string path = std::string("/") + c.name + "/ggml-small.bin";
    EXPECT_EQ(server_->count("GET", path), 1u);
    for (const auto& request : server_->requests()) {
      if (request.path == path) {
        EXPECT_EQ(net::find_header(request.headers, "User-Agent"), "Vireoscope model manager");
      }
    }
  }

  // The paced transfer's speed is the rate of its windows: 64 KiB per 100 ms.
  serve_models_at("paced-again", paced);
  clear_events();
  ASSERT_TRUE(download_and_wait());
  uint64_t speeds = 0;
  for (const auto& event : progress_events()) {
    if (event.payload["bytes_per_second"].is_null()) continue;
    const auto speed = event.payload["bytes_per_second"].get<uint64_t>();
    EXPECT_GT(speed, 200'000u);
    EXPECT_LT(speed, 1'400'000u);
    ++speeds;
  }
  EXPECT_GE(speeds, 5u);
}

// The events only inform the pages: one that cannot be sent changes nothing of the download or its outcome.
TEST_F(ModelDownload, EventsThatCannotBeSentChangeNothing) {
  {
    std::lock_guard lock(mutex_);
    fail_emits_ = true;
  }
  Scenario whole;
  whole.body = body_;
  serve_models_at("unsent", whole);
  auto claimed = download_and_wait();
  ASSERT_TRUE(claimed) << claimed.error().to_string();
  EXPECT_TRUE(read(model_path("ggml-small.bin")) == *body_);
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"small\"\n}");
  EXPECT_FALSE(progress_events().empty()) << "each event was still tried";

  serve_models_at("unsent-missing", net::testing::status_reply(404, "gone"));
  ASSERT_TRUE(download_and_wait());
  EXPECT_FALSE(active_model_download().copy()) << "the failed download is over";
  EXPECT_FALSE(fs::exists(model_path("ggml-small.bin.download")));
  EXPECT_TRUE(read(model_path("ggml-small.bin")) == *body_) << "the model that was there stays";
  ASSERT_FALSE(log().empty());
  EXPECT_TRUE(log().back().starts_with("Background model download failed: ")) << log().back();
}

TEST_F(ModelDownload, OneDownloadAtATime) {
  Scenario slow;
  slow.body = body_;
  slow.chunk_bytes = 256 * 1024;
  slow.chunk_interval = 100ms;
  serve_models_at("slow", slow);
  auto first = download_transcription_model(env_, "small");
  ASSERT_TRUE(first) << first.error().to_string();
  auto again = download_transcription_model(env_, "small");
  ASSERT_TRUE(again) << again.error().to_string();
  ASSERT_TRUE(again->active_download);
  auto other = download_transcription_model(env_, "large-v3-turbo-q5_0");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().to_string(), "Another model (small) is currently downloading");
  auto unknown = download_transcription_model(env_, "Small");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().to_string(), "Unknown transcription model: Small");
  runtime_.wait_idle();
  EXPECT_EQ(server_->count("GET", "/slow/ggml-small.bin"), 1u);
  EXPECT_TRUE(read(model_path("ggml-small.bin")) == *body_);
}

TEST_F(ModelDownload, ARedownloadReplacesTheOldModelInOneStep) {
  Scenario whole;
  whole.body = body_;
  serve_models_at("again", whole);
  const fs::path model = model_path("ggml-small.bin");
  const std::string old_model(1'500'000, 'o');
  write(model, old_model);
  ASSERT_TRUE(save_model_settings(env_, records::ModelSettings{"large-v3-turbo-q5_0"}));

  // A failing rename keeps the old model and the selection; the complete download stays beside it.
  env_.install_rename = [](const fs::path&, const fs::path&) -> Status {
    return Error("No space left on device (os error 28)");
  };
  ASSERT_TRUE(download_and_wait());
  auto sent = events();
  auto error = std::find_if(sent.begin(), sent.end(),
                            [](const auto& e) { return e.name == "transcription-model-download-error"; });
  ASSERT_NE(error, sent.end());
  EXPECT_EQ((*error).payload["error"], "Failed to install the downloaded model: No space left on device (os error 28)");
  EXPECT_EQ(read(model), old_model);
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"large-v3-turbo-q5_0\"\n}");
  EXPECT_TRUE(read(model.string() + ".download") == *body_);

  // With the real rename, nothing is ever deleted in the folder: the new file moves over the old one.
  env_.install_rename = rename_path;
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, model.parent_path().c_str(), IN_DELETE | IN_MOVED_TO), 0);
  ASSERT_TRUE(download_and_wait());
  EXPECT_TRUE(read(model) == *body_);
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"small\"\n}");
  alignas(inotify_event) char buffer[4096];
  bool deleted = false;
  bool moved_in = false;
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      const std::string name = event->len ? event->name : "";
      if ((event->mask & IN_DELETE) && name == "ggml-small.bin") deleted = true;
      if ((event->mask & IN_MOVED_TO) && name == "ggml-small.bin") moved_in = true;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(moved_in);
}

TEST_F(ModelDownload, FolderFailuresTouchNoFile) {
  Scenario whole;
  whole.body = body_;
  serve_models_at("folders", whole);
  // A file where the models folder belongs.
  write(data_ / "transcription" / "models", "not a folder");
  ASSERT_TRUE(download_and_wait());
  auto sent = events();
  auto error = std::find_if(sent.begin(), sent.end(),
                            [](const auto& e) { return e.name == "transcription-model-download-error"; });
  ASSERT_NE(error, sent.end());
  EXPECT_EQ((*error).payload["error"], "Failed to create model directory: Not a directory (os error 20)");
  EXPECT_EQ(server_->count("GET", "/folders/ggml-small.bin"), 0u);
}

TEST_F(ModelDownload, AKilledDownloadsPartialGoesAtTheNextStart) {
  // What a program killed mid-transfer leaves: the partial beside a model that is whole.
  write(model_path("ggml-small.bin"), *body_);
  write(model_path("ggml-small.bin.download"), body_->substr(0, 1000));
  write(model_path("notes.txt"), "kept");
  EXPECT_EQ(remove_stale_model_partials(env_), 1u);
  EXPECT_FALSE(fs::exists(model_path("ggml-small.bin.download")));
  EXPECT_EQ(read(model_path("ggml-small.bin")), *body_);
  EXPECT_EQ(read(model_path("notes.txt")), "kept");
  EXPECT_EQ(remove_stale_model_partials(env_), 0u);
}

}  // namespace
}  // namespace pv::transcription
