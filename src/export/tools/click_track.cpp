#include "export/tools/click_track.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numbers>

#include "common/system_error_text.h"
#include "common/wav_header.h"

namespace pv::export_tools {
namespace {

// The tick: a tone with a little of its 2.1 harmonic, decaying fast, at a level that leaves room for speech.
constexpr double second_partial = 0.32;
constexpr double partial_ratio = 2.1;
constexpr double decay_per_second = 70.0;
constexpr double click_gain = 0.16;
constexpr double clip_level = 0.85;
constexpr double left_hz = 840.0;
constexpr double right_hz = 520.0;

std::vector<char> wav_header(uint64_t samples) {
  const std::vector<uint8_t> header =
      complete_wav_header(pcm_wav_format(1, click_sample_rate, 16), static_cast<uint32_t>(2 * samples));
  return std::vector<char>(header.begin(), header.end());
}

Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error(system_error_message(errno));
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ok();
}

}  // namespace

uint64_t click_sample_count(double output_seconds, bool empty_timeline) {
  if (empty_timeline) return static_cast<uint64_t>(min_click_track_seconds * click_sample_rate);
  double n = std::ceil(std::max(output_seconds, min_click_track_seconds) * click_sample_rate);
  if (!(n > 0)) return 0;
  return n >= static_cast<double>(max_click_samples) ? max_click_samples : static_cast<uint64_t>(n);
}

int16_t ClickSynth::next_sample() {
  const double x = static_cast<double>(k_++) / click_sample_rate;
  while (next_click_ < clicks_.size() && clicks_[next_click_].output_time <= x)
    active_.push_back(clicks_[next_click_++]);
  std::erase_if(active_, [x](const PlacedClick& c) { return x - c.output_time >= click_sound_seconds; });
  double sum = 0;
  for (const PlacedClick& c : active_) {
    const double d = x - c.output_time;
    if (d < 0) continue;
    const double w = 2 * std::numbers::pi * (c.kind == ClickSoundKind::left ? left_hz : right_hz);
    sum += (std::sin(w * d) + second_partial * std::sin(partial_ratio * w * d)) * std::exp(-decay_per_second * d) *
           click_gain;
  }
  const double scaled = std::clamp(sum, -clip_level, clip_level) * 32767.0;
  return static_cast<int16_t>(std::trunc(std::clamp(scaled, -32768.0, 32767.0)));
}

Status write_click_track(const std::filesystem::path& path, std::span<const PlacedClick> clicks, uint64_t samples) {
  samples = std::min(samples, max_click_samples);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error(system_error_message(errno));
  std::vector<char> buffer = wav_header(samples);
  buffer.reserve(click_write_buffer_bytes);
  Status written = ok();
  ClickSynth synth(clicks);
  for (uint64_t k = 0; k < samples && written; ++k) {
    const uint16_t bits = static_cast<uint16_t>(synth.next_sample());
    buffer.push_back(static_cast<char>(bits & 0xFF));
    buffer.push_back(static_cast<char>(bits >> 8));
    if (buffer.size() >= click_write_buffer_bytes) {
      written = write_all(fd, buffer.data(), buffer.size());
      buffer.clear();
    }
  }
  if (written) written = write_all(fd, buffer.data(), buffer.size());
  if (::close(fd) != 0 && written) written = Error(system_error_message(errno));
  return written;
}

}  // namespace pv::export_tools
