#pragma once
// Real inputs for the engine tests: spoken English from espeak-ng as AAC in an .m4a file (as a recording
// leaves it), and a generated whisper model (tools/make-test-whisper-model).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/process/process.h"

namespace pv::transcription::testing {

// Speaks the text into folder/name (AAC in MP4, 16-bit mono source). Fails the test on error.
inline void write_speech(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
  const auto wav = folder / "speech-source.wav";
  auto spoken = os::run({"espeak-ng", "-w", wav.string(), text});
  ASSERT_TRUE(spoken && spoken->status.success()) << (spoken ? spoken->stderr_text : spoken.error().to_string());
  auto encoded = os::run(
      {"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a", "aac", (folder / name).string()});
  ASSERT_TRUE(encoded && encoded->status.success()) << (encoded ? encoded->stderr_text : encoded.error().to_string());
  std::filesystem::remove(wav);
}

// Writes a generated model of the shape ("tiny" or "base") to the path.
inline void write_test_model(const std::filesystem::path& path, const std::string& shape = "tiny") {
  const std::string tool = std::string(PV_BINARY_DIR) + "/bin/make-test-whisper-model";
  auto made = os::run({tool, path.string(), "--shape", shape});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());
}

}  // namespace pv::transcription::testing
