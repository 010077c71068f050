#pragma once
// The live level of one source for the toolbar's meter, so the user sees that the device picked hears them:
// a peak-detect stream (the server measures, a few numbers a second reach us) on a thread of its own.
//
// Threads: start, level and the destructor may be called from any thread (the destructor stops and joins the
// meter's thread, normally within a poll interval); the server is reached only from the meter's thread, so
// start never waits for it.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio_capture/audio_source.h"
#include "common/error.h"

namespace pv::audio_capture {

// Peaks the server measures per second: a little faster than the page reads the meter (every 50 ms), so a
// read rarely finds nothing new.
inline constexpr uint32_t meter_peaks_per_second = 25;
// The level's scale: 0 at this many decibels below full scale and quieter, 1 at full scale. A speaking voice
// a hand's width from a microphone peaks around -20 dBFS, two thirds up the bar; the room's hum stays low.
inline constexpr float meter_floor_db = -60.0f;

// A peak (0..1 of full scale) on the meter's scale.
float meter_level(float peak);

class LevelMeter {
public:
  // Meters the chosen device of the source (open_chosen_device: the default when none or gone).
  static Result<std::unique_ptr<LevelMeter>> start(const AudioSource& source, std::string chosen);
  ~LevelMeter();
  LevelMeter(const LevelMeter&) = delete;
  LevelMeter& operator=(const LevelMeter&) = delete;

  // The loudest peak since the last call on the meter's scale, or the last one again when none has come
  // since; 0 before the first and once the meter has failed (a device removed, the server gone).
  float level();
  // The server's name of the source metered, once its stream runs; empty before and after a failure.
  std::string source_name() const;

  struct Shared;

private:
  LevelMeter(std::shared_ptr<Shared> shared, std::jthread thread);
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
};

}  // namespace pv::audio_capture
