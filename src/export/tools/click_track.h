#pragma once
// The synthesised click sounds of an export: a 48 kHz mono 16-bit PCM WAV as long as the exported video, with
// a short two-tone tick at the output time of every kept click (840 Hz for a left click, 520 Hz for a right
// one), each sounding for 55 ms and summed where they overlap, limited to 0.85 of full scale.
//
// Threads: pure functions and a file write on the calling thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/error.h"

namespace pv::export_tools {

enum class ClickSoundKind : uint8_t { left, right };

// One click placed on the output's time line.
struct PlacedClick {
  double output_time = 0;  // seconds
  ClickSoundKind kind = ClickSoundKind::left;
};

inline constexpr uint32_t click_sample_rate = 48'000;
inline constexpr double click_sound_seconds = 0.055;
// The shortest track written, so that even a tiny export carries a valid audio stream.
inline constexpr double min_click_track_seconds = 0.1;
inline constexpr uint32_t wav_header_bytes = 44;
// The RIFF size field holds 36 + 2n in 32 bits: beyond this many samples it would wrap.
inline constexpr uint64_t max_click_samples = (0xFFFF'FFFFull - 36) / 2;
// Samples are written through a buffer of this size.
inline constexpr size_t click_write_buffer_bytes = 8 * 1024;

// The number of samples for an output of that length; an empty timeline has none and gets the 0.1 s minimum.
uint64_t click_sample_count(double output_seconds, bool empty_timeline);

// Sample k of the track (k / 48000 seconds). Clicks in time order.
class ClickSynth {
public:
  explicit ClickSynth(std::span<const PlacedClick> clicks) : clicks_(clicks) {}
  // Samples must be asked for in ascending order, each once.
  int16_t next_sample();

private:
  std::span<const PlacedClick> clicks_;
  size_t next_click_ = 0;
  uint64_t k_ = 0;
  std::vector<PlacedClick> active_;
};

// Creates or truncates the file and writes the header and the n samples. Fails with the system's text.
Status write_click_track(const std::filesystem::path& path, std::span<const PlacedClick> clicks, uint64_t samples);

}  // namespace pv::export_tools
