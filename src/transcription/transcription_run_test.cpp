// The transcription command and its worker: the order of the checks, the audio it picks, the language, the
// progress events, the document it writes and the usage event, with a scripted engine in place of whisper.

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "json/json.h"
#include "projects/test_fixture.h"
#include "runtime/runtime.h"
#include "transcription/model_store.h"
#include "transcription/transcript_document.h"
#include "transcription/transcription_run.h"

namespace pv::transcription {
namespace {

namespace fs = std::filesystem;
using records::TranscriptDocument;
using records::TranscriptionRequest;
using records::TranscriptSegment;

// Reports the progress values it is given, then answers its segments, its error, or throws.
class ScriptedEngine final : public TranscriptionEngine {
public:
  std::vector<int32_t> progress;
  std::vector<TranscriptSegment> segments{{"segment-1", 0, 1200, "hello"}};
  std::optional<std::string> error;
  bool throws = false;
  mutable std::vector<std::string> languages;
  mutable std::vector<fs::path> audio_paths;

  [[nodiscard]] std::string id() const override { return "whisper_cpp"; }
  Result<std::vector<TranscriptSegment>> transcribe(const TranscriptionInput& input) const override {
    languages.push_back(input.language);
    audio_paths.push_back(input.audio_path);
    for (int32_t p : progress) (*input.progress)(p);
    if (throws) throw std::runtime_error("the recogniser blew up");
    if (error) return Error(*error);
    return segments;
  }
};

class TranscribeCommandTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    project_ = default_root_ / "project-1";
    fs::create_directories(project_);
    env_t_.app_data_dir = [this]() -> Result<fs::path> { return app_data_; };
    env_t_.emit = [this](const std::string& name, const std::string& payload) -> Status {
      std::lock_guard lock(mutex_);
      events_.emplace_back(name, nlohmann::json::parse(payload));
      return ok();
    };
    env_t_.log_error = [](std::string_view) {};
    env_t_.log_transcription_start = [this](std::string_view engine, const fs::path& source, const fs::path& model) {
      std::lock_guard lock(mutex_);
      starts_.push_back(std::string(engine) + " " + source.string() + " " + model.string());
    };
    env_t_.record_usage_event = [this](std::string_view name) {
      std::lock_guard lock(mutex_);
      usage_.emplace_back(name);
    };
    env_t_.runtime = &runtime_;
    engine_ = std::make_shared<ScriptedEngine>();
  }
  void TearDown() override {
    runtime_.wait_idle();
    ProjectsFixture::TearDown();
  }

  void ready_model() {
    write(app_data_ / "transcription" / "models" / "ggml-small.bin", std::string(1 << 20, 'm'));
    auto selected = select_transcription_model(env_t_, "small");
    ASSERT_TRUE(selected) << selected.error().to_string();
  }
  void audio(const std::string& name, size_t bytes) { write(project_ / name, std::string(bytes, 'a')); }

  Result<TranscriptDocument> run(TranscriptionRequest request = {"whisper_cpp", "zh"}) {
    auto engine = engine_;
    return transcribe_project(env_t_, env_, project_.string(), request,
                              [engine](std::string_view id) -> std::shared_ptr<const TranscriptionEngine> {
                                return id == "whisper_cpp" ? engine : nullptr;
                              });
  }

  fs::path project_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{.workers = 1, .blocking_threads = 2}};
  TranscriptionEnv env_t_;
  std::shared_ptr<ScriptedEngine> engine_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
  std::vector<std::string> starts_;
  std::vector<std::string> usage_;
};

TEST_F(TranscribeCommandTest, ChecksInOrderAndPicksTheAudio) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, size_t>> files;
    bool model;
    std::string engine;
    std::string expected;  // the source name, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"a 64-byte m4a is passed over",
       {{"raw_audio.m4a", 64}, {"raw_audio.wav", 65}},
       true,
       "whisper_cpp",
       "raw_audio.wav",
       true},
      {"the m4a comes first",
       {{"raw_audio.m4a", 65}, {"raw_audio.wav", 65}, {"raw.mp4", 900}},
       true,
       "whisper_cpp",
       "raw_audio.m4a",
       true},
      {"only the video", {{"raw.mp4", 900}}, true, "whisper_cpp", "raw.mp4", true},
      {"no audio and no model",
       {},
       false,
       "whisper_cpp",
       "No microphone or recording audio was found in this project",
       false},
      {"no model", {{"raw.mp4", 900}}, false, "whisper_cpp", "TRANSCRIPTION_MODEL_REQUIRED", false},
      {"engine in other letter case",
       {{"raw.mp4", 900}},
       true,
       "Whisper_cpp",
       "The selected model belongs to whisper_cpp, not Whisper_cpp",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project_);
    fs::remove_all(app_data_ / "transcription");
    fs::create_directories(project_);
    for (const auto& [name, size] : c.files) audio(name, size);
    if (c.model) {
      ASSERT_NO_FATAL_FAILURE(ready_model());
    }
    auto result = run({c.engine, "zh"});
    if (c.ok) {
      ASSERT_TRUE(result) << result.error().to_string();
      EXPECT_EQ(result->source_name, c.expected);
      EXPECT_EQ(engine_->audio_paths.back(), project_ / c.expected);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().to_string(), c.expected);
      EXPECT_FALSE(fs::exists(project_ / "transcript.json"));
    }
  }
}

TEST_F(TranscribeCommandTest, WritesTheDocumentAndRecordsOneUsageEvent) {
  audio("raw_audio.m4a", 1000);
  ASSERT_NO_FATAL_FAILURE(ready_model());
  engine_->progress = {-5, 40, 250};
  const int64_t before = projects::system_now_ms();
  auto result = run();
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(result->schema_version, 1u);
  EXPECT_EQ(result->engine_id, "whisper_cpp");
  EXPECT_EQ(result->model_name, "ggml-small.bin");
  EXPECT_EQ(result->language, "zh");
  EXPECT_EQ(result->source_name, "raw_audio.m4a");
  EXPECT_GE(result->created_at_ms, before);
  EXPECT_LE(result->created_at_ms, projects::system_now_ms());
  EXPECT_EQ(result->segments, engine_->segments);
  auto stored = read_project_transcript(project_);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, *result);

  std::vector<int32_t> percents;
  for (const auto& [name, payload] : events_) {
    if (name != "transcription-progress") continue;  // the selection's own event
    EXPECT_EQ(payload.size(), 1u);
    percents.push_back(payload.at("percent").get<int32_t>());
  }
  EXPECT_EQ(percents, (std::vector<int32_t>{0, 40, 100}));
  EXPECT_EQ(usage_, (std::vector<std::string>{"transcription_completed"}));
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0], "whisper_cpp " + (project_ / "raw_audio.m4a").string() + " " +
                            (app_data_ / "transcription" / "models" / "ggml-small.bin").string());
}

TEST_F(TranscribeCommandTest, NormalisesTheLanguage) {
  audio("raw_audio.m4a", 1000);
  ASSERT_NO_FATAL_FAILURE(ready_model());
  struct Case {
    const char* request;
    const char* language;
  };
  const Case cases[] = {
      {R"({"engineId":"whisper_cpp","language":"  en "})", "en"},
      {R"({"engineId":"whisper_cpp","language":"   "})", "zh"},
      {R"({"engineId":"whisper_cpp"})", "zh"},
      {R"({"engineId":"whisper_cpp","language":"ja"})", "ja"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto request = json::from_argument<TranscriptionRequest>(nlohmann::json::parse(c.request));
    ASSERT_TRUE(request) << request.error().to_string();
    auto result = run(*request);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->language, c.language);
    EXPECT_EQ(engine_->languages.back(), c.language);
  }
  auto with_nul = run({"whisper_cpp", std::string("en\0de", 5)});
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error().to_string(), "The transcription language must not contain a NUL character");
}

TEST_F(TranscribeCommandTest, FailuresLeaveTheTranscriptAndRecordNoUsageEvent) {
  audio("raw_audio.m4a", 1000);
  ASSERT_NO_FATAL_FAILURE(ready_model());
  const std::string previous = R"({"keep": "me"})";
  write(project_ / "transcript.json", previous);

  engine_->error = "Whisper transcription failed: out of luck";
  auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "Whisper transcription failed: out of luck");
  EXPECT_EQ(read(project_ / "transcript.json"), previous);

  engine_->error.reset();
  engine_->throws = true;
  auto thrown = run();
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().to_string(), "Transcription worker failed: the recogniser blew up");
  EXPECT_EQ(read(project_ / "transcript.json"), previous);

  // A write that fails: the temporary name is taken by a folder.
  engine_->throws = false;
  fs::create_directories(project_ / "transcript.json.tmp" / "inside");
  auto unwritten = run();
  ASSERT_FALSE(unwritten);
  EXPECT_TRUE(unwritten.error().to_string().starts_with("Failed to write transcript: "))
      << unwritten.error().to_string();
  EXPECT_TRUE(usage_.empty());
}

TEST_F(TranscribeCommandTest, NeverWritesATranscriptThatWouldNotLoad) {
  audio("raw_audio.m4a", 1000);
  ASSERT_NO_FATAL_FAILURE(ready_model());
  engine_->segments = {{"segment-1", 0, 10, "a"}, {"segment-1", 20, 30, "b"}};
  auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "Transcript contains an invalid segment");
  EXPECT_FALSE(fs::exists(project_ / "transcript.json"));
  EXPECT_TRUE(usage_.empty());
}

}  // namespace
}  // namespace pv::transcription
