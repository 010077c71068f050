#pragma once
// The input thread of a recording: it follows every change of the buttons and keys on its own X connection
// (the server's input events, or a reading every 4 ms without them) and sends what InputPoller records into
// the session's input-event channel.
//
// Threads: the session's command threads call signal_stop / stop_and_join; the poller thread touches nothing
// but its device, its sender and the stop flag. Leaving the loop drops the sender, so the channel ends when
// it was the last one.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/error.h"
#include "input_capture/input_poller.h"
#include "os/input/input.h"

namespace pv::input_capture {

// The longest wait for a change before the stop flag is looked at again.
inline constexpr std::chrono::milliseconds kInputWaitSlice{20};

class InputEventStream {
public:
  InputEventStream(std::shared_ptr<std::atomic<bool>> stop, std::jthread thread);
  // A stream that records nothing, for the reason given.
  explicit InputEventStream(Error unavailable);
  InputEventStream(const InputEventStream&) = delete;
  InputEventStream& operator=(const InputEventStream&) = delete;
  // Stops and joins a thread still running, so a dropped handle never leaves a poller behind.
  ~InputEventStream();

  // Waits for the thread to end after setting the stop flag. Safe to call more than once.
  void stop_and_join();
  // Sets the stop flag and returns at once; the thread ends within one wait slice.
  void signal_stop();

  // Why this stream records nothing (its error code says what the user can do); nothing while it records.
  const std::optional<Error>& unavailable() const { return unavailable_; }

private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::jthread thread_;
  std::optional<Error> unavailable_;
};

// Opens the poller's own X connection and starts the thread. Fails when X cannot be reached. The keys of
// own_shortcuts (the program's recording shortcuts) are not recorded.
Result<std::unique_ptr<InputEventStream>> start_input_event_stream(InputEventSender sender,
                                                                   std::vector<os::KeyCombination> own_shortcuts = {});
// As above with a given device (tests pass a fake). Fails when the system refuses the thread.
Result<std::unique_ptr<InputEventStream>> start_input_event_stream(InputEventSender sender,
                                                                   std::unique_ptr<os::InputDevice> device,
                                                                   std::vector<os::KeyCombination> own_shortcuts = {});

// On a Wayland desktop, where the display server shares no input: the clicks and keys of the input devices
// in devices_dir (os/input/device_input.h), each placed at the pointer's last known position (the take's
// stream's cursor metadata, else where Xwayland last saw it, when there is an X display). When no device can be
// opened the stream records nothing and says why in unavailable(); that is no failure of the start.
Result<std::unique_ptr<InputEventStream>> start_device_input_event_stream(
    InputEventSender sender, const std::filesystem::path& devices_dir,
    std::vector<os::KeyCombination> own_shortcuts = {});

// The loop itself: runs until the stop flag is set. A wait whose reading fails is skipped whole, so a broken
// connection never turns into a burst of key releases.
void poll_input_events(os::InputDevice& device, InputEventSender sender, const std::atomic<bool>& stop,
                       std::vector<os::KeyCombination> own_shortcuts = {});

}  // namespace pv::input_capture
