#include "audio_capture/audio_capture.h"

#include <spdlog/spdlog.h>

#include "audio_capture/sync_marks.h"
#include "common/channel.h"
#include "common/guarded.h"

namespace pv::audio_capture {
namespace {

// An audio source's readiness, from its capture thread to its starter: the readiness signal (an empty error
// text) or an error text.
using ReadinessSender = OneShotSender<std::string>;

class ClientPackets final : public PacketSource {
public:
  explicit ClientPackets(os::audio::CaptureClient& client) : client_(client) {}
  Result<uint32_t> next_packet_size() override { return client_.next_packet_size(); }
  Result<os::audio::Packet> get_buffer() override { return client_.get_buffer(); }
  Status release_buffer(uint32_t frames) override { return client_.release_buffer(frames); }

private:
  os::audio::CaptureClient& client_;
};

Status capture_audio_to_wav(const AudioSource& source, const std::string& chosen, const std::filesystem::path& path,
                            const StopFlag& stop, const SharedPauseClock& pause_clock, ReadinessSender& ready,
                            FirstSampleTime& first_sample) {
  // This platform has no per-thread apartment to enter; each capture thread still has its own device objects
  // and its own server connection.
  PV_TRY(auto enumerator, os::audio::DeviceEnumerator::create());
  PV_TRY(auto device, open_chosen_device(*enumerator, source, chosen));
  PV_TRY(auto client, device->activate());
  PV_TRY(os::audio::MixFormat format, client->mix_format());
  if (format.bytes.size() < 16) return Error("device returned empty mix format");
  const uint32_t n = wav_format_size(format.format_tag(), format.extension_size());
  if (format.bytes.size() < n) return Error("device returned empty mix format");
  std::vector<uint8_t> format_bytes(format.bytes.begin(), format.bytes.begin() + n);
  const uint32_t block_align = format.block_align();
  PV_TRY_STATUS(client->initialize(source.stream_flags, capture_buffer_duration, 0, format));
  PV_TRY(auto capture_client, client->capture_client());
  PV_TRY(WavWriter writer, WavWriter::create(path, format_bytes));
  PV_TRY_STATUS(client->start());
  if (!ready.send("")) {
    (void)finalize_wav_header(writer);
    return Error("recording stopped before audio initialized");
  }
  spdlog::info("{} source: {}", source.start_label, device->source_name());
  spdlog::info("{} capture started", source.start_label);
  ClientPackets packets(*capture_client);
  AudioClockCorrection clock(sample_kind_of(format), format.channels(), format.sample_rate(), block_align);
  Status looped = audio_capture_loop(packets, writer, block_align, *stop, *pause_clock, &first_sample, &clock);
  spdlog::info("{}", clock_correction_summary(source.start_label, clock.report()));
  (void)client->stop();
  Status finalized = finalize_wav_header(writer);
  if (!finalized) return finalized;
  if (!looped) return looped;
  spdlog::info("{} capture finished", source.start_label);
  return ok();
}

Status audio_capture_thread(const AudioSource& source, const std::string& chosen, const std::filesystem::path& path,
                            const StopFlag& stop, const SharedPauseClock& pause_clock, ReadinessSender ready,
                            FirstSampleTime& first_sample) {
  Status result = capture_audio_to_wav(source, chosen, path, stop, pause_clock, ready, first_sample);
  if (!result) {
    (void)ready.send(result.error().to_string());
    spdlog::error("{} capture failed: {}", source.start_label, result.error().to_string());
  }
  return result;
}

// Fails when the system refuses a thread. An exception that escapes the body leaves the result empty: the
// joiner reports the abnormal end.
Result<AudioThread> spawn_capture_thread(const AudioSource& source, std::string chosen, std::filesystem::path path,
                                         StopFlag stop, SharedPauseClock pause_clock, ReadinessSender ready) {
  auto result = std::make_shared<std::optional<Status>>();
  // The first sample's time goes on disk too: a take the program never stopped is lined up from it later.
  auto first_sample = std::make_shared<FirstSampleTime>(
      [folder = path.parent_path(), name = path.filename().string()](std::chrono::steady_clock::time_point t) {
        if (Status marked = write_sync_mark(folder, name, t); !marked) spdlog::warn("{}", marked.error().to_string());
      });
  auto sender = std::make_shared<ReadinessSender>(std::move(ready));
  PV_TRY(std::jthread thread,
         spawn_thread(source.start_label, [&source, chosen = std::move(chosen), path = std::move(path),
                                           stop = std::move(stop), pause_clock = std::move(pause_clock), sender, result,
                                           first_sample] {
           *result = audio_capture_thread(source, chosen, path, stop, pause_clock, std::move(*sender), *first_sample);
         }));
  return AudioThread(std::move(thread), std::move(result), std::move(first_sample));
}

}  // namespace

Result<std::unique_ptr<os::audio::Device>> open_chosen_device(os::audio::DeviceEnumerator& enumerator,
                                                              const AudioSource& source, const std::string& chosen) {
  if (!chosen.empty()) {
    auto device = enumerator.audio_endpoint(source.flow, chosen);
    if (device) return device;
    spdlog::warn("The {} chosen ({}) is not available, so the default one is used: {}", source.start_label, chosen,
                 device.error().to_string());
  }
  auto device = enumerator.default_audio_endpoint(source.flow, source.first_role);
  if (!device) device = enumerator.default_audio_endpoint(source.flow, source.second_role);
  return device;
}

AudioThread::~AudioThread() {
  if (thread_.joinable()) thread_.join();
}

std::optional<Status> AudioThread::join() {
  if (thread_.joinable()) thread_.join();
  return *result_;
}

Status audio_capture_loop(PacketSource& packets, WavWriter& writer, uint32_t block_align, const std::atomic<bool>& stop,
                          const PauseClock& pause_clock, FirstSampleTime* first_sample, AudioClockCorrection* clock) {
  if (stop.load()) return ok();
  for (;;) {
    PV_TRY(uint32_t waiting, packets.next_packet_size());
    if (waiting == 0) {
      std::this_thread::sleep_for(empty_queue_poll);
      if (stop.load()) {
        // A take shorter than the correction's first second keeps the first packet's time.
        if (first_sample && clock && clock->take_start()) first_sample->set_once(*clock->take_start());
        return ok();
      }
      continue;
    }
    PV_TRY(os::audio::Packet packet, packets.get_buffer());
    if (!pause_clock.paused()) {
      const uint64_t bytes = static_cast<uint64_t>(packet.frames) * block_align;
      const uint32_t frames = clock ? clock->plan(packet.frames, packet.time) : packet.frames;
      if (first_sample && !clock) first_sample->set_once(packet.time);
      if (first_sample && clock && clock->take_start_settled()) first_sample->set_once(*clock->take_start());
      if (packet.data && !(packet.flags & os::audio::buffer_flag_silent)) {
        std::span<const uint8_t> samples(packet.data, bytes);
        PV_TRY_STATUS(writer.write_samples(clock ? clock->apply(samples, frames) : samples));
      } else {
        PV_TRY_STATUS(writer.write_silence(static_cast<uint64_t>(frames) * block_align));
      }
    } else if (clock) {
      clock->paused();
    }
    PV_TRY_STATUS(packets.release_buffer(packet.frames));
  }
}

Result<std::optional<AudioCapture>> start_audio_capture(bool system_audio, bool microphone,
                                                        const std::filesystem::path& output_dir, StopFlag stop,
                                                        SharedPauseClock pause_clock, const ChosenSources& chosen) {
  if (!system_audio && !microphone) return std::optional<AudioCapture>();
  AudioCapture capture;
  struct Wanted {
    bool on;
    const AudioSource& source;
    const std::string& device;
    std::optional<AudioThread>& slot;
  } wanted[] = {{system_audio, system_audio_source, chosen.system_audio, capture.system_audio},
                {microphone, microphone_source, chosen.microphone, capture.microphone}};
  for (auto& w : wanted) {
    if (!w.on) continue;
    auto [ready_sender, ready_receiver] = make_one_shot<std::string>();
    auto spawned = spawn_capture_thread(w.source, w.device, output_dir / w.source.file_name, stop, pause_clock,
                                        std::move(ready_sender));
    if (!spawned) {
      stop->store(true);
      (void)join_audio_capture(std::move(capture));
      return spawned.error().context("Unable to start " + std::string(w.source.start_label));
    }
    AudioThread thread = std::move(*spawned);
    auto message = ready_receiver.recv_for(audio_ready_timeout, channel_timeout_text, channel_closed_text);
    std::optional<Error> failure;
    if (!message) {
      failure =
          Error(std::string(w.source.start_label) + " did not initialize in time: " + message.error().to_string());
    } else if (!message->empty()) {
      failure = Error("Unable to start " + std::string(w.source.start_label) + ": " + *message);
    }
    if (!failure) {
      w.slot = std::move(thread);
      continue;
    }
    stop->store(true);
    (void)thread.join();
    (void)join_audio_capture(std::move(capture));
    return *failure;
  }
  return std::optional<AudioCapture>(std::move(capture));
}

Status join_audio_capture(AudioCapture capture) {
  auto join_one = [](std::optional<AudioThread>& thread, const char* label) -> Status {
    if (!thread) return ok();
    std::optional<Status> result = thread->join();
    thread.reset();
    if (!result) return Error(std::string(label) + " thread panicked");
    return *result;
  };
  Status result = join_one(capture.system_audio, system_audio_source.join_label);
  Status mic = join_one(capture.microphone, microphone_source.join_label);
  if (result && !mic) result = mic;
  return result;
}

}  // namespace pv::audio_capture
