// The speech engine: the encoder tool's run and its failures through a stand-in ffmpeg first on PATH, then
// the real ffmpeg and whisper.cpp with a generated model on spoken English.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "ffmpeg/ffmpeg_path.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "transcription/testing/speech_fixture.h"
#include "transcription/testing/wav_bytes.h"
#include "transcription/transcription_engine.h"

namespace pv::transcription {
namespace {

namespace fs = std::filesystem;

// The stand-in tool: logs its arguments one a line, then, by PV_FAKE_FFMPEG: "fail" writes a text to
// standard error and exits 1; "copy" copies PV_FAKE_WAV to its last argument; "real" runs the real tool.
constexpr const char* fake_ffmpeg = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$PV_FAKE_LOG"
for last in "$@"; do :; done
case "$PV_FAKE_FFMPEG" in
  fail) printf '  Invalid data found when processing input \n' >&2; exit 1 ;;
  copy) cp "$PV_FAKE_WAV" "$last" ;;
  real) exec "$PV_REAL_FFMPEG" -loglevel error "$@" ;;
esac
)";

class EngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto dir = os::make_private_temp_dir("pv-engine-tools");
    ASSERT_TRUE(dir);
    tools_ = new fs::path(fs::canonical(*dir));
    auto real = os::find_on_path("ffmpeg");
    ASSERT_TRUE(real) << "ffmpeg is not installed";
    ::setenv("PV_REAL_FFMPEG", real->c_str(), 1);
    std::ofstream(*tools_ / "ffmpeg") << fake_ffmpeg;
    fs::permissions(*tools_ / "ffmpeg", fs::perms::owner_all);
    // The locator takes PATH when nothing is beside the program; it decides once, so PATH is set first.
    ::setenv("PATH", (tools_->string() + ":" + std::getenv("PATH")).c_str(), 1);
    ASSERT_EQ(ffmpeg::ffmpeg_path(), "ffmpeg");
    ::setenv("PV_FAKE_LOG", (*tools_ / "arguments.txt").c_str(), 1);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*tools_);
    delete tools_;
  }
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-engine-test");
    ASSERT_TRUE(dir);
    folder_ = fs::canonical(*dir);
    audio_ = folder_ / "raw_audio.m4a";
    std::ofstream(audio_) << std::string(100, 'a');
  }
  void TearDown() override { fs::remove_all(folder_); }

  static void use_tool(const char* mode) { ::setenv("PV_FAKE_FFMPEG", mode, 1); }
  void use_wav(const testing::WavSpec& spec) {
    use_tool("copy");
    std::ofstream(folder_ / "fixture.bin", std::ios::binary) << testing::wav_bytes(spec);
    ::setenv("PV_FAKE_WAV", (folder_ / "fixture.bin").c_str(), 1);
  }
  [[nodiscard]] std::vector<std::string> logged_arguments() const {
    std::ifstream in(*tools_ / "arguments.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  [[nodiscard]] std::vector<std::string> temporary_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".transcription-")) names.push_back(name);
    }
    return names;
  }
  Result<std::vector<records::TranscriptSegment>> transcribe(const fs::path& audio, const fs::path& model,
                                                             ProgressReporter progress = nullptr,
                                                             const std::string& language = "en") {
    return WhisperCppEngine().transcribe({audio, model, language, progress});
  }

  static fs::path* tools_;
  fs::path folder_, audio_;
};
fs::path* EngineTest::tools_ = nullptr;

TEST_F(EngineTest, StartsTheToolWithTheExactArgumentsAndReportsItsError) {
  use_tool("fail");
  auto result = transcribe(audio_, folder_ / "model.bin");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(),
            "Failed to prepare recording audio:   Invalid data found when processing input \n");
  const auto arguments = logged_arguments();
  ASSERT_EQ(arguments.size(), 11u);
  const std::vector<std::string> fixed(arguments.begin(), arguments.begin() + 10);
  EXPECT_EQ(fixed, (std::vector<std::string>{"-y", "-i", audio_.string(), "-vn", "-ar", "16000", "-ac", "1", "-c:a",
                                             "pcm_s16le"}));
  const fs::path temporary = arguments.back();
  EXPECT_EQ(temporary.parent_path(), folder_);
  const std::string name = temporary.filename().string();
  ASSERT_TRUE(name.starts_with(".transcription-") && name.ends_with(".wav")) << name;
  const std::string digits = name.substr(15, name.size() - 19);
  EXPECT_GE(digits.size(), 19u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(EngineTest, RefusesPreparedAudioItCannotUse) {
  struct Case {
    const char* name;
    testing::WavSpec wav;
    const char* error;
  };
  const Case cases[] = {
      {"44.1 kHz stereo", {2, 44100, 16, {1, 2, 3, 4}, false}, "Prepared audio is not 16 kHz mono PCM"},
      {"no samples", {1, 16000, 16, {}, true}, "The recording does not contain transcribable audio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use_wav(c.wav);
    auto result = transcribe(audio_, folder_ / "model.bin");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), c.error);
    EXPECT_TRUE(temporary_files().empty());
  }
  // A path without a folder never reaches the tool.
  auto bare = transcribe("raw_audio.m4a", folder_ / "model.bin");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().to_string(), "Recording audio has no parent directory");
}

TEST_F(EngineTest, ReportsModelsThatWhisperCannotLoad) {
  use_wav({1, 16000, 16, std::vector<int16_t>(16000, 100), true});
  const fs::path full = folder_ / "ggml-tiny.bin";
  testing::write_test_model(full);
  std::string bytes;
  {
    std::ifstream in(full, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::ofstream(folder_ / "truncated.bin", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(folder_ / "text.bin") << std::string(2 << 20, 'x');
  for (const char* name : {"text.bin", "truncated.bin", "missing.bin"}) {
    SCOPED_TRACE(name);
    auto result = transcribe(audio_, folder_ / name);
    ASSERT_FALSE(result);
    const std::string text = result.error().to_string();
    EXPECT_TRUE(text.starts_with("Failed to load the Whisper model: ")) << text;
    EXPECT_GT(text.size(), std::string("Failed to load the Whisper model: ").size());
    EXPECT_TRUE(temporary_files().empty());
  }
}

TEST_F(EngineTest, TranscribesSpeechWithTheRealToolAndWhisper) {
  use_tool("real");
  ASSERT_NO_FATAL_FAILURE(
      testing::write_speech(folder_, "speech.m4a", "Hello there. This is a short test of speech recognition."));
  const fs::path model = folder_ / "ggml-tiny.bin";
  ASSERT_NO_FATAL_FAILURE(testing::write_test_model(model));
  std::mutex mutex;
  std::vector<int32_t> progress;
  auto reporter = std::make_shared<const std::function<void(int32_t)>>([&](int32_t percent) {
    std::lock_guard lock(mutex);
    progress.push_back(percent);
  });
  // The spoken length, as the recogniser gets it.
  auto probed = os::run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                         (folder_ / "speech.m4a").string()});
  ASSERT_TRUE(probed && probed->status.success());
  const double spoken_ms = std::stod(probed->stdout_text) * 1000.0;
  // A language named, and the recogniser's own detection.
  for (const char* language : {"en", "auto"}) {
    SCOPED_TRACE(language);
    progress.clear();
    auto result = transcribe(folder_ / "speech.m4a", model, reporter, language);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_FALSE(progress.empty());
    for (size_t i = 0; i < result->size(); ++i) {
      const auto& segment = (*result)[i];
      EXPECT_EQ(segment.id, "segment-" + std::to_string(i + 1));
      EXPECT_GT(segment.end_ms, segment.start_ms);
      EXPECT_LE(static_cast<double>(segment.end_ms), spoken_ms + 100.0);
      EXPECT_FALSE(segment.text.empty());
    }
    EXPECT_TRUE(temporary_files().empty());
  }
}

}  // namespace
}  // namespace pv::transcription
