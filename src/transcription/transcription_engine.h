#pragma once
// The speech engine behind the transcription command: a small interface so the command can pick an engine
// by its id, and its one implementation over whisper.cpp. An engine holds no state; `transcribe` blocks and
// runs on the calling thread from start to end (the command's worker on the blocking pool).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "records/transcript.h"

namespace pv::transcription {

// Takes the recogniser's progress in percent; called on the thread that runs `transcribe`.
using ProgressReporter = std::shared_ptr<const std::function<void(int32_t percent)>>;

// What one run works on, borrowed from the command's job for the length of the call.
struct TranscriptionInput {
  const std::filesystem::path& audio_path;
  const std::filesystem::path& model_path;
  const std::string& language;
  const ProgressReporter& progress;
};

class TranscriptionEngine {
public:
  virtual ~TranscriptionEngine() = default;
  [[nodiscard]] virtual std::string id() const = 0;
  virtual Result<std::vector<records::TranscriptSegment>> transcribe(const TranscriptionInput& input) const = 0;
};

inline constexpr std::string_view whisper_cpp_engine_id = "whisper_cpp";

// The recording's audio through the encoder tool into 16 kHz mono samples, then whisper.cpp with the model.
class WhisperCppEngine final : public TranscriptionEngine {
public:
  [[nodiscard]] std::string id() const override { return std::string(whisper_cpp_engine_id); }
  Result<std::vector<records::TranscriptSegment>> transcribe(const TranscriptionInput& input) const override;
};

// Owns the temporary WAV file of a run and removes it when it goes (a failed removal is ignored).
class PreparedAudioFile {
public:
  PreparedAudioFile() = default;
  explicit PreparedAudioFile(std::filesystem::path path) : path_(std::move(path)) {}
  PreparedAudioFile(PreparedAudioFile&& other) noexcept;
  PreparedAudioFile& operator=(PreparedAudioFile&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ~PreparedAudioFile();

private:
  std::filesystem::path path_;
};

// Runs the encoder tool on the audio into a temporary WAV file beside it and reads that file's samples. A
// tool that ran leaves its file to `file` (or removes it at once when it failed); a tool that could not be
// started touches nothing.
Result<std::vector<float>> prepare_recording_samples(const std::filesystem::path& audio_path, PreparedAudioFile& file);

// Sends whisper.cpp's and ggml's log lines to the diagnostic log (once per process; any thread).
void route_whisper_log();

}  // namespace pv::transcription
