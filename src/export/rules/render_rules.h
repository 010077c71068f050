#pragma once
// The render loop's own small rules: the trim, frame count, stamps, bit rate, cursor frame index and the
// subtitle of a frame. Pure functions; callable from any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "export/rules/subtitle_frame.h"
#include "export/rules/timeline.h"
#include "records/export_style.h"

namespace pv::export_rules {

// Threads of the export's H.264 encoder on a machine with `cores` cores. Beside the GL compositor, half of
// them: its draws are spread by llvmpipe over every core and wait for their slowest tile, and an encoder with
// a thread per core and more pushes tile threads off their cores. Beside the CPU compositor, one per core: its
// bands are short and taken by whichever threads are free, so the encoder may use every core it finds idle.
inline int export_encoder_threads(int cores, bool cpu_compositor = false) {
  if (cpu_compositor) return cores > 1 ? cores : 1;
  return cores / 2 > 1 ? cores / 2 : 1;
}

// The pieces of the timeline's edit (the removed and the sped-up ones) from one struct that carries them to
// the next: the request to the render params, the render params to the audio job.
template <class From, class To>
void copy_edited_pieces(const From& from, To& to) {
  to.removed_segments = from.removed_segments;
  to.speed_segments = from.speed_segments;
}

struct TrimRange {
  double start = 0;
  double end = 0;
};

// start = min(max(trim start or 0, 0), D); end = min(max(trim end or D, start), D); D = precise duration or 0.
TrimRange clamp_trim(std::optional<double> trim_start, std::optional<double> trim_end,
                     std::optional<double> precise_duration);

// ceil(duration x frame rate) as u64: negative or NaN gives 0, beyond the range its maximum.
uint64_t export_frame_count(double output_duration, uint32_t frame_rate);

// Seconds to 100-ns units, truncated: NaN gives 0, negative values 0, too large ones the i64 maximum.
int64_t seconds_to_100ns(double seconds);

// Bit/s of the export: the preset's Mbit/s x 1,000,000 (saturating in 32 bits), else 10,000,000.
uint32_t export_bitrate(std::optional<uint32_t> average_bitrate_mbps);

// The recorded frame whose pointer sample a frame at source time t shows: round(max(t + offset, 0) x rate).
uint64_t cursor_frame_index(double source_time, int32_t sync_offset_ms, uint32_t recording_rate);

// The cues of a request that can be shown (start before end), in request order.
std::vector<records::SubtitleCue> valid_subtitle_cues(const std::vector<records::SubtitleCue>& cues);

// The subtitle at source time t from cues ordered by start: the latest-starting cue that has begun, has not
// ended and has non-blank text; nothing when the style is off or t is not finite.
std::optional<SubtitleFrame> active_subtitle(const std::vector<records::SubtitleCue>& cues, double t,
                                             const records::SubtitleStyle& style);

}  // namespace pv::export_rules
