#pragma once
// The H.264 encoder of the ffmpeg tool that the fallback capture path uses: the first hardware encoder whose
// one-frame test run succeeds, else "libx264". Probed once per process on first use (never at program start);
// any thread may call detect_h264_encoder, concurrent first callers wait for the one probe.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::ffmpeg {

struct EncoderCandidate {
  const char* name;
  const char* description;
};

// Probed in this order; the first that works is chosen and the rest are not tried.
inline constexpr EncoderCandidate hardware_h264_candidates[] = {
    {"h264_nvenc", "NVIDIA GPU Hardware Acceleration"},
    {"h264_amf", "AMD GPU Hardware Acceleration"},
    {"h264_qsv", "Intel Quick Sync Hardware Acceleration"},
};
inline constexpr const char* software_h264_encoder = "libx264";

// One test run normally ends within a second; a driver that hangs must not hang a recording's start or stop,
// so a run still going after this long is killed and counts as failed.
inline constexpr std::chrono::seconds probe_timeout{15};

// The argument list of one test run (without the program): one 1280x720 frame of a null source, thrown away.
std::vector<std::string> probe_arguments(const std::string& encoder);

// How one test run ended.
struct ProbeRun {
  bool started = false;  // false: the child could not be started (start_error says why)
  std::string start_error;
  bool succeeded = false;   // exited with code 0
  std::string status_text;  // "exit code: 1", "signal: 9", "timed out after 15000 ms"
  std::string stderr_text;  // lossily decoded as UTF-8
};

// Runs one test: the tool with its arguments, stdin closed, output captured, bounded by the timeout.
using ProbeRunner = std::function<ProbeRun(const std::filesystem::path& tool, const std::vector<std::string>& args)>;
ProbeRun run_probe(const std::filesystem::path& tool, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout = probe_timeout);

// The probe itself, with the runner injectable for tests. Logs every result and the choice.
std::string choose_h264_encoder(const std::filesystem::path& tool, const ProbeRunner& runner);

// The encoder chosen for this process (probing with ffmpeg_path() on the first call).
const std::string& detect_h264_encoder();

// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace pv::ffmpeg
