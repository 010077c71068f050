#include "export/tools/export_audio.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "export/tools/audio_mux_arguments.h"
#include "export/tools/export_child.h"
#include "export/rules/timeline.h"
#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"

namespace pv::export_tools {

namespace fs = std::filesystem;

fs::path click_track_path(const fs::path& temporary_video) {
  fs::path p = temporary_video;
  p.replace_extension("clicks.wav");
  return p;
}

namespace {

// Removes the click track when the mux is over, however it ended; a failed removal is only litter in the
// export's temporary folder, which goes as a whole.
struct RemoveOnExit {
  std::optional<fs::path> path;
  ~RemoveOnExit() {
    if (!path) return;
    std::error_code ignored;
    fs::remove(*path, ignored);
  }
};

Result<ExportChildOutput> run_tool(std::vector<std::string> args, const ExportCancelFlag& cancel) {
  auto run = run_export_child({ffmpeg::ffmpeg_path(), std::move(args)}, cancel);
  if (!run) return run.error().to_error();
  return run.value();
}

// Whether the recording has an audio track.
Result<bool> probe_source_audio(const fs::path& source, const ExportCancelFlag& cancel) {
  PV_TRY(ExportChildOutput out, run_tool(audio_probe_arguments(source), cancel));
  if (out.status.success()) return true;
  std::string text = ffmpeg::lossy_utf8(out.stderr_bytes);
  if (probe_reports_no_audio(text)) return false;
  return Error("Unable to inspect source audio: " + text);
}

}  // namespace

Status finish_export_audio(const ExportAudioJob& job, const ExportCancelFlag& cancel) {
  const auto timeline =
      export_rules::build_export_timeline(job.trim_start, job.trim_end, job.removed_segments, job.speed_segments);
  const bool speed_change = std::any_of(job.speed_segments.begin(), job.speed_segments.end(),
                                        [](const auto& s) { return std::abs(s.rate - 1.0) > speed_change_tolerance; });
  const bool timeline_form = !job.removed_segments.empty() || speed_change;

  RemoveOnExit click_file;
  if (job.click_sound) {
    std::vector<PlacedClick> placed;
    for (const export_rules::ClickMark& c : job.clicks) {
      if (auto t = export_rules::output_time_of(c.time, timeline)) {
        placed.push_back({*t, c.right ? ClickSoundKind::right : ClickSoundKind::left});
      }
    }
    if (!placed.empty()) {
      const fs::path path = click_track_path(job.temporary_video);
      click_file.path = path;
      const uint64_t samples = click_sample_count(export_rules::timeline_duration(timeline), timeline.empty());
      PV_TRY_STATUS(write_click_track(path, placed, samples));
    }
  }

  MuxPaths paths{job.audio_source, job.temporary_video, click_file.path, job.composited};
  bool source_has_audio = false;
  if (click_file.path || timeline_form) {
    PV_TRY(source_has_audio, probe_source_audio(job.audio_source, cancel));
  }

  spdlog::info("Muxing trimmed audio from original: {:.3f}s -> {:.3f}s", job.trim_start, job.trim_end);

  if (timeline_form) {
    if (timeline.empty()) return Error(export_rules::kEmptyTimelineText);
    std::vector<AudioSegment> segments;
    segments.reserve(timeline.size());
    for (const auto& s : timeline) segments.push_back({s.start, s.end, s.speed});
    PV_TRY(ExportChildOutput out,
           run_tool(timeline_mux_arguments(paths, source_has_audio, segments, job.audio_volume), cancel));
    if (!out.status.success()) {
      return Error("Timeline audio mux failed; refusing to discard source audio: " +
                   ffmpeg::lossy_utf8(out.stderr_bytes));
    }
    return ok();
  }

  PV_TRY(ExportChildOutput out,
         run_tool(trim_mux_arguments(paths, source_has_audio, job.trim_start, job.trim_end, job.audio_volume), cancel));
  if (!out.status.success()) {
    return Error("Audio mux failed; refusing to create a silent export: " + ffmpeg::lossy_utf8(out.stderr_bytes));
  }
  return ok();
}

}  // namespace pv::export_tools
