#include "projects/audio_levels.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "common/recording_files.h"
#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"
#include "os/process/process.h"
#include "projects/path_rules.h"
#include "projects/path_text.h"

namespace pv::projects {
namespace fs = std::filesystem;

namespace {

// A few hundred samples a second are plenty for a few hundred spans, and keep a long recording's samples small.
constexpr const char* sample_rate = "2000";
// Decoding an hour of sound takes seconds; a child still running after this is stuck on a broken file.
constexpr std::chrono::milliseconds ffmpeg_time_limit{120'000};

bool reports_no_audio(std::string_view text) { return text.find("matches no streams") != std::string_view::npos; }

}  // namespace

std::vector<double> peak_levels(std::string_view samples, size_t count) {
  const size_t total = samples.size() / 2;
  const size_t spans = std::min(count, total);
  std::vector<double> levels(spans, 0.0);
  for (size_t span = 0; span < spans; ++span) {
    const size_t from = span * total / spans, to = (span + 1) * total / spans;
    int peak = 0;
    for (size_t i = from; i < to; ++i) {
      int16_t v;
      std::memcpy(&v, samples.data() + 2 * i, 2);
      peak = std::max(peak, v < 0 ? -static_cast<int>(v) : static_cast<int>(v));
    }
    levels[span] = std::min(1.0, peak / 32768.0);
  }
  return levels;
}

Result<std::vector<double>> render_audio_levels(const fs::path& folder, const std::optional<fs::path>& ffmpeg) {
  auto parent = parent_of(folder);
  if (!parent) return Error("Invalid project");
  PV_TRY(fs::path video, resolve_project_resource(*parent, folder / recording_files::final_video));
  const fs::path program = ffmpeg ? *ffmpeg : ffmpeg::ffmpeg_path();
  PV_TRY(os::ProcessOutput result,
         os::run({program.string(), "-hide_banner", "-loglevel", "error", "-nostdin", "-i", video.string(), "-map",
                  "0:a:0", "-ac", "1", "-ar", sample_rate, "-f", "s16le", "-"},
                 ffmpeg_time_limit));
  if (!result.status.success()) {
    std::string text = ffmpeg::lossy_utf8(result.stderr_text);
    if (reports_no_audio(text)) return std::vector<double>{};
    if (text.empty()) text = "ffmpeg exited with " + result.status.to_string();
    return Error(std::move(text));
  }
  return peak_levels(result.stdout_text, audio_level_count);
}

}  // namespace pv::projects
