#pragma once
// Keeps one audio source on the steady clock that stamps the video. A sound device's sample clock never runs
// at exactly the system's rate (and a virtual one can deliver a little more or less than it plays), so a
// long take that simply writes every sample drifts against the picture by milliseconds a minute. Each packet
// is compared with the elapsed time of the source's stream: the frames written before it against the frames
// that time holds. When the two part by more than a millisecond, single frames are dropped or inserted, far
// apart, until they meet again. A slip resamples a short stretch of the packet to one frame fewer or more, so
// the waveform keeps its shape and no click is heard.
//
// Packet times come with the reading thread's delay on top (it polls every few milliseconds and may be
// scheduled late), never ahead, so the offset of one second's packets is taken from the packet read most
// promptly: the largest offset of the second. The first packet is no better: on a busy machine it can be read
// tens of milliseconds late, and a start stamped that late would put the whole file late and leave the
// correction to pull it back over minutes. So the take's first second settles where its first frame was
// really captured (take_start): from its most promptly read packet, the way every later second is measured.
//
// Threads: owned and used by one capture thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/audio/audio.h"

namespace pv::audio_capture {

// How the samples of a frame can be blended; `other` formats are slipped by whole frames without blending.
enum class SampleKind { float32, int16, int32, other };

SampleKind sample_kind_of(const os::audio::MixFormat& format);

// What the correction did over the take, for the log at stop.
struct ClockCorrectionReport {
  uint64_t frames_written = 0;  // after correction
  double stream_seconds = 0;    // unpaused, by the steady clock
  uint64_t inserted = 0;
  uint64_t dropped = 0;
  double offset_ms = 0;  // written against elapsed at the last measurement, after correction (+: ahead)
  double drift_ppm = 0;  // how far the device's delivery ran from the system clock (+: more samples)
};

class AudioClockCorrection {
public:
  using Clock = std::chrono::steady_clock;

  // An offset within this many milliseconds is left alone.
  static constexpr double deadband_ms = 1.0;
  // At least this many frames between two slips: at most a thousandth of the samples, a pitch change far
  // below hearing, which still takes in 60 ms of drift a minute.
  static constexpr uint64_t min_frames_between_slips = 1000;
  // The length of stream whose most promptly read packet gives one measurement.
  static constexpr std::chrono::milliseconds measurement_window{1000};
  // A slip resamples this many frames to one fewer or more.
  static constexpr uint32_t slip_span_frames = 64;

  // block_align: the bytes of one frame (all channels).
  AudioClockCorrection(SampleKind kind, uint32_t channels, uint32_t sample_rate, uint32_t block_align);

  // A packet of `frames` frames whose first frame was captured at `captured_at` is about to be written:
  // answers the frames to write instead (one more, one fewer, or the same).
  uint32_t plan(uint32_t frames, Clock::time_point captured_at);
  // The packet's samples with the slip `plan` chose applied (the same bytes when it chose none). The result
  // lives until the next call.
  std::span<const uint8_t> apply(std::span<const uint8_t> samples, uint32_t planned_frames);
  // The recording paused: packets are not written until it resumes, and that time is not the stream's.
  void paused();

  // When the first frame written was captured: nothing before the first packet; the first packet's time
  // until the take's first second of stream has settled it, then that second's most promptly read packet's
  // account of it. A pause before then leaves it at the first packet's time.
  std::optional<Clock::time_point> take_start() const;
  bool take_start_settled() const { return start_settled_; }

  ClockCorrectionReport report() const;

private:
  void slip(std::span<const uint8_t> in, uint32_t frames, bool drop);
  // out := a + (b - a) * f, per channel.
  void blend(const uint8_t* a, const uint8_t* b, double f, uint8_t* out) const;

  SampleKind kind_;
  uint32_t channels_;
  uint32_t rate_;
  size_t frame_bytes_;

  bool started_ = false;
  bool resuming_ = false;
  bool start_settled_ = false;
  Clock::time_point take_start_{};
  Clock::time_point stretch_start_{};  // the steady-clock time of the current unpaused stretch's first packet
  double stretch_base_ = 0;            // uncorrected frames the stretch's start stands for
  double stream_seconds_before_ = 0;   // unpaused seconds of earlier stretches
  Clock::time_point last_time_{};
  uint64_t written_ = 0;  // frames written (after slips)
  int64_t slips_ = 0;     // inserted - dropped
  uint64_t inserted_ = 0, dropped_ = 0;
  uint64_t frames_since_slip_ = 0;

  Clock::time_point window_start_{};
  bool window_has_value_ = false;
  double window_max_ = 0;  // largest uncorrected offset of the window, in frames
  bool estimate_known_ = false;
  double estimate_raw_ = 0;  // the last window's offset without the slips (frames)

  std::vector<uint8_t> scratch_;
};

// The line logged at stop for one source.
std::string clock_correction_summary(const char* label, const ClockCorrectionReport& report);

}  // namespace pv::audio_capture
