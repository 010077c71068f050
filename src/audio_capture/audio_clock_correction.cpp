#include "audio_capture/audio_clock_correction.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace pv::audio_capture {

SampleKind sample_kind_of(const os::audio::MixFormat& format) {
  uint16_t tag = format.format_tag();
  if (tag == os::audio::wave_format_extensible && format.bytes.size() >= 40) tag = format.u16(24);
  const uint16_t bits = format.bits_per_sample();
  if (tag == os::audio::wave_format_ieee_float && bits == 32) return SampleKind::float32;
  if (tag == os::audio::wave_format_pcm && bits == 16) return SampleKind::int16;
  if (tag == os::audio::wave_format_pcm && bits == 32) return SampleKind::int32;
  return SampleKind::other;
}

AudioClockCorrection::AudioClockCorrection(SampleKind kind, uint32_t channels, uint32_t sample_rate,
                                           uint32_t block_align)
    : kind_(kind),
      channels_(std::max<uint32_t>(channels, 1)),
      rate_(std::max<uint32_t>(sample_rate, 1)),
      frame_bytes_(std::max<uint32_t>(block_align, 1)) {
  // A frame that does not hold its channels' samples is slipped whole, without blending.
  const size_t sample_bytes = kind_ == SampleKind::int16 ? 2 : 4;
  if (kind_ != SampleKind::other && frame_bytes_ != sample_bytes * channels_) kind_ = SampleKind::other;
}

uint32_t AudioClockCorrection::plan(uint32_t frames, Clock::time_point captured_at) {
  if (!started_ || resuming_) {
    // A new stretch carries the offset it had when the last one ended.
    if (started_) stream_seconds_before_ += std::chrono::duration<double>(last_time_ - stretch_start_).count();
    if (!started_) take_start_ = captured_at;
    stretch_start_ = captured_at;
    stretch_base_ =
        static_cast<double>(static_cast<int64_t>(written_) - slips_) - (estimate_known_ ? estimate_raw_ : 0);
    window_start_ = captured_at;
    window_has_value_ = false;
    started_ = true;
    resuming_ = false;
  }
  last_time_ = std::max(last_time_, captured_at);

  // Frames written before this packet, without the slips, against what the stretch's elapsed time holds.
  const double elapsed = std::chrono::duration<double>(captured_at - stretch_start_).count();
  const double raw_offset =
      static_cast<double>(static_cast<int64_t>(written_) - slips_) - (stretch_base_ + elapsed * rate_);
  window_max_ = window_has_value_ ? std::max(window_max_, raw_offset) : raw_offset;
  window_has_value_ = true;
  if (captured_at - window_start_ >= measurement_window) {
    if (!start_settled_) {
      // The first packet was read this much later than the most prompt one of the second: the stream started
      // that much earlier than it was stamped, and its frames are not ahead at all.
      const double late_frames = std::max(window_max_, 0.0);
      const auto late = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(late_frames / rate_));
      stretch_start_ -= late;
      take_start_ -= late;
      window_max_ -= late_frames;
      start_settled_ = true;
    }
    estimate_raw_ = window_max_;
    estimate_known_ = true;
    window_start_ = captured_at;
    window_has_value_ = false;
  }

  uint32_t planned = frames;
  frames_since_slip_ += frames;
  if (estimate_known_ && frames >= 2 && frames_since_slip_ >= min_frames_between_slips) {
    const double offset = estimate_raw_ + static_cast<double>(slips_);
    const double deadband = deadband_ms * rate_ / 1000.0;
    if (offset > deadband)
      planned = frames - 1;
    else if (offset < -deadband)
      planned = frames + 1;
    if (planned != frames) {
      frames_since_slip_ = 0;
      if (planned < frames) {
        ++dropped_;
        --slips_;
      } else {
        ++inserted_;
        ++slips_;
      }
    }
  }
  written_ += planned;
  return planned;
}

namespace {

// One sample of a channel: out := a + (b - a) * f, rounded for integer samples.
template <class Sample>
void blend_sample(const uint8_t* a, const uint8_t* b, double f, uint8_t* out) {
  Sample x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  const double m = x + (static_cast<double>(y) - x) * f;
  Sample result;
  if constexpr (std::is_floating_point_v<Sample>)
    result = static_cast<Sample>(m);
  else
    result = static_cast<Sample>(std::llround(m));
  std::memcpy(out, &result, sizeof result);
}

}  // namespace

void AudioClockCorrection::blend(const uint8_t* a, const uint8_t* b, double f, uint8_t* out) const {
  if (kind_ == SampleKind::other) {
    std::memcpy(out, f < 0.5 ? a : b, frame_bytes_);
    return;
  }
  for (uint32_t c = 0; c < channels_; ++c) {
    if (kind_ == SampleKind::float32)
      blend_sample<float>(a + 4 * c, b + 4 * c, f, out + 4 * c);
    else if (kind_ == SampleKind::int16)
      blend_sample<int16_t>(a + 2 * c, b + 2 * c, f, out + 2 * c);
    else
      blend_sample<int32_t>(a + 4 * c, b + 4 * c, f, out + 4 * c);
  }
}

void AudioClockCorrection::slip(std::span<const uint8_t> in, uint32_t frames, bool drop) {
  // A stretch of the packet's middle is resampled to one frame fewer or more, its first and last frames kept:
  // the waveform is squeezed or stretched by a sixty-fourth there instead of losing or repeating a sample.
  const uint32_t span = std::min(frames, slip_span_frames);
  const uint32_t begin = (frames - span) / 2;
  const uint32_t span_out = drop ? span - 1 : span + 1;
  const size_t fb = frame_bytes_;
  scratch_.resize((frames - span + span_out) * fb);
  std::memcpy(scratch_.data(), in.data(), begin * fb);
  const uint8_t* from = in.data() + begin * fb;
  uint8_t* to = scratch_.data() + begin * fb;
  if (span_out == 1) {
    std::memcpy(to, from, fb);
  } else {
    const double step = static_cast<double>(span - 1) / (span_out - 1);
    for (uint32_t j = 0; j < span_out; ++j) {
      const double at = j * step;
      const auto i = std::min<uint32_t>(static_cast<uint32_t>(at), span - 1);
      const uint32_t next = std::min(i + 1, span - 1);
      blend(from + i * fb, from + next * fb, at - i, to + j * fb);
    }
  }
  std::memcpy(to + span_out * fb, from + span * fb, (frames - begin - span) * fb);
}

std::span<const uint8_t> AudioClockCorrection::apply(std::span<const uint8_t> samples, uint32_t planned_frames) {
  const uint32_t frames = static_cast<uint32_t>(samples.size() / frame_bytes_);
  if (planned_frames == frames || frames < 2 || samples.size() != size_t{frames} * frame_bytes_) return samples;
  slip(samples, frames, planned_frames < frames);
  return scratch_;
}

void AudioClockCorrection::paused() {
  if (!started_) return;
  resuming_ = true;
  start_settled_ = true;  // the next stretch's packets say nothing of the first one's start
}

std::optional<AudioClockCorrection::Clock::time_point> AudioClockCorrection::take_start() const {
  if (!started_) return std::nullopt;
  return take_start_;
}

ClockCorrectionReport AudioClockCorrection::report() const {
  ClockCorrectionReport r;
  r.frames_written = written_;
  r.inserted = inserted_;
  r.dropped = dropped_;
  if (!started_) return r;
  const double stretch = resuming_ ? 0.0 : std::chrono::duration<double>(last_time_ - stretch_start_).count();
  r.stream_seconds = stream_seconds_before_ + stretch;
  if (estimate_known_) r.offset_ms = (estimate_raw_ + static_cast<double>(slips_)) * 1000.0 / rate_;
  if (r.stream_seconds > 0 && estimate_known_) r.drift_ppm = estimate_raw_ / (r.stream_seconds * rate_) * 1e6;
  return r;
}

std::string clock_correction_summary(const char* label, const ClockCorrectionReport& r) {
  return fmt::format(
      "{} clock: {} frames over {:.1f} s of stream, {} inserted and {} dropped to keep to the system clock "
      "(the device ran {:+.0f} ppm apart from it), offset at the end {:+.1f} ms",
      label, r.frames_written, r.stream_seconds, r.inserted, r.dropped, r.drift_ppm, r.offset_ms);
}

}  // namespace pv::audio_capture
