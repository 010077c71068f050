#pragma once
// Small pieces both capture back ends use on their threads.

#include <filesystem>
#include <atomic>
#include <memory>
#include <optional>

#include "capture/encoder_ticker.h"

namespace pv::pal {

inline constexpr const char* raw_video_name = "raw_video.mp4";

// The encoder thread's pointer sampler on its own X connection; when that cannot be opened, one that reads
// nothing (samples at 0, 0 with the arrow), so frame events still number every frame.
std::unique_ptr<PointerSampler> pointer_sampler_or_blind();

// What both encoder threads hand their ticker.
struct BackendTickerInputs {
  uint32_t frame_rate = 30;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::shared_ptr<PauseClock> pause_clock;
  std::shared_ptr<std::atomic<uint64_t>> frame_counter;
  std::shared_ptr<FirstFrameLock> first_frame_lock;
  FirstFrameSender first_frame_sender;
  std::optional<FrameEventSender> frame_event_sender;
};

// Runs the encoder ticker on the calling thread with the real clock and a pointer sampler of its own; the
// first-frame sender is used up.
TickerReport run_backend_ticker(BackendTickerInputs& in, const char* first_frame_line,
                                const LatestFrameWriter& write_latest);

// Whether the file's attributes can be read (the finished video exists).
bool file_attributes_readable(const std::filesystem::path& path);

}  // namespace pv::pal
