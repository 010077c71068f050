#include "audio_capture/level_meter.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "common/guarded.h"

namespace pv::audio_capture {

namespace {
// 400 ms, in 100-ns units: the stream hands over each peak (a tenth of the buffer) as soon as it is measured.
constexpr int64_t meter_buffer_duration = 4'000'000;
// How often the meter's thread looks for new peaks and for the stop.
constexpr std::chrono::milliseconds meter_poll{10};
constexpr float no_new_peak = -1.0f;
}  // namespace

struct LevelMeter::Shared {
  std::atomic<bool> stop{false};
  std::atomic<float> unread_peak{no_new_peak};  // the loudest since the last read
  std::atomic<float> last_peak{0.0f};
  mutable std::mutex mutex;
  std::string source_name;  // guarded by mutex

  void offer(float peak) {
    float seen = unread_peak.load();
    while (peak > seen && !unread_peak.compare_exchange_weak(seen, peak)) {
    }
  }
};

namespace {

Status run_meter(const AudioSource& source, const std::string& chosen, LevelMeter::Shared& s) {
  PV_TRY(auto enumerator, os::audio::DeviceEnumerator::create());
  PV_TRY(auto device, open_chosen_device(*enumerator, source, chosen));
  PV_TRY(auto client, device->activate());
  const auto format = os::audio::float_extensible_format(1, meter_peaks_per_second, 0x4);
  PV_TRY_STATUS(
      client->initialize(source.stream_flags | os::audio::stream_flag_peak_detect, meter_buffer_duration, 0, format));
  PV_TRY(auto packets, client->capture_client());
  PV_TRY_STATUS(client->start());
  {
    std::lock_guard lock(s.mutex);
    s.source_name = device->source_name();
  }
  spdlog::info("{} level meter started on {}", source.start_label, device->source_name());
  while (!s.stop.load()) {
    PV_TRY(uint32_t waiting, packets->next_packet_size());
    if (waiting == 0) {
      std::this_thread::sleep_for(meter_poll);
      continue;
    }
    PV_TRY(os::audio::Packet packet, packets->get_buffer());
    float loudest = 0;
    if (packet.data && !(packet.flags & os::audio::buffer_flag_silent)) {
      for (uint32_t i = 0; i < packet.frames; ++i) {
        float peak;
        std::memcpy(&peak, packet.data + i * sizeof(float), sizeof(float));
        loudest = std::max(loudest, std::fabs(peak));
      }
    }
    s.offer(loudest);
    PV_TRY_STATUS(packets->release_buffer(packet.frames));
  }
  (void)client->stop();
  return ok();
}

}  // namespace

float meter_level(float peak) {
  if (!(peak > 0)) return 0;
  const float db = 20.0f * std::log10(peak);
  return std::clamp(1.0f - db / meter_floor_db, 0.0f, 1.0f);
}

LevelMeter::LevelMeter(std::shared_ptr<Shared> shared, std::jthread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

Result<std::unique_ptr<LevelMeter>> LevelMeter::start(const AudioSource& source, std::string chosen) {
  auto shared = std::make_shared<Shared>();
  PV_TRY(std::jthread thread, spawn_thread("level meter", [&source, chosen = std::move(chosen), shared] {
           Status ran = run_guarded("Level meter", [&] { return run_meter(source, chosen, *shared); });
           if (!ran) spdlog::warn("{} level meter stopped: {}", source.start_label, ran.error().to_string());
           std::lock_guard lock(shared->mutex);
           shared->source_name.clear();
           shared->last_peak.store(0);
           shared->unread_peak.store(no_new_peak);
         }));
  return std::unique_ptr<LevelMeter>(new LevelMeter(std::move(shared), std::move(thread)));
}

LevelMeter::~LevelMeter() {
  shared_->stop.store(true);
  if (thread_.joinable()) thread_.join();
}

float LevelMeter::level() {
  const float unread = shared_->unread_peak.exchange(no_new_peak);
  if (unread != no_new_peak) shared_->last_peak.store(unread);
  return meter_level(shared_->last_peak.load());
}

std::string LevelMeter::source_name() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->source_name;
}

}  // namespace pv::audio_capture
