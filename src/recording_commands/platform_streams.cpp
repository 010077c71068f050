#include "recording_commands/platform_streams.h"

#include <spdlog/spdlog.h>

#include "capture/video_capture_thread.h"
#include "common/guarded.h"
#include "input_capture/input_stream.h"
#include "input_capture/shortcut_text.h"
#include "os/input/device_input.h"
#include "os/session/session_kind.h"
#include "recording_commands/recording_shortcuts.h"

namespace pv::recording_commands {
namespace {

class PolledInput final : public recorder::InputStreamHandle {
public:
  explicit PolledInput(std::unique_ptr<input_capture::InputEventStream> stream) : stream_(std::move(stream)) {}
  void stop_and_join() override { stream_->stop_and_join(); }
  void signal_stop() override { stream_->signal_stop(); }
  std::optional<Error> unavailable() const override { return stream_->unavailable(); }

private:
  std::unique_ptr<input_capture::InputEventStream> stream_;
};

class CaptureThread final : public recorder::VideoThreadHandle {
public:
  explicit CaptureThread(capture::VideoCaptureThread thread) : thread_(std::move(thread)) {}
  Status join() override {
    auto outcome = thread_.join();
    if (!outcome) return outcome.error();
    // A source lost during the recording fails the stop: raw.mp4 keeps the video and the audio that remained,
    // and the user learns what is missing.
    if (!outcome->warnings.empty()) return Error(outcome->warnings.front());
    return ok();
  }

private:
  capture::VideoCaptureThread thread_;
};

}  // namespace

recorder::StreamStarters platform_stream_starters() {
  recorder::StreamStarters s;
  s.start_input = [](input_capture::InputEventSender sender) -> Result<std::unique_ptr<recorder::InputStreamHandle>> {
    // The recording's own shortcuts are held by a key grab for the take; their keys are not the user's work.
    std::vector<os::KeyCombination> own;
    const records::RecordingShortcuts shortcuts = load_recording_shortcuts(recording_shortcuts_file());
    for (const std::string& text : {shortcuts.pause_resume, shortcuts.stop}) {
      if (auto combination = input_capture::parse_shortcut(text)) own.push_back(*combination);
    }
    // A Wayland server shares no input with other programs: the clicks and keys come from the devices.
    if (os::current_session_kind() == os::SessionKind::wayland) {
      PV_TRY(auto stream,
             input_capture::start_device_input_event_stream(std::move(sender), os::kInputDevicesDir, std::move(own)));
      if (const auto& why = stream->unavailable()) {
        spdlog::warn("This take records no clicks or keys: {}", why->to_string());
      } else {
        spdlog::info("Clicks and keys are read from the input devices in {}", os::kInputDevicesDir.string());
      }
      return std::unique_ptr<recorder::InputStreamHandle>(std::make_unique<PolledInput>(std::move(stream)));
    }
    PV_TRY(auto stream, input_capture::start_input_event_stream(std::move(sender), std::move(own)));
    return std::unique_ptr<recorder::InputStreamHandle>(std::make_unique<PolledInput>(std::move(stream)));
  };
  s.start_video = [](capture::VideoCaptureParams params) -> Result<std::unique_ptr<recorder::VideoThreadHandle>> {
    PV_TRY(auto thread, capture::start_video_capture_thread(std::move(params)));
    return std::unique_ptr<recorder::VideoThreadHandle>(std::make_unique<CaptureThread>(std::move(thread)));
  };
  s.spawn_thread = [](std::function<void()> body) { return spawn_thread("events writer", std::move(body)); };
  return s;
}

}  // namespace pv::recording_commands
