#include "input_capture/input_stream.h"

#include <utility>

#include "common/guarded.h"
#include "input_capture/stream_pointer.h"
#include "os/input/device_input.h"

namespace pv::input_capture {

InputEventStream::InputEventStream(std::shared_ptr<std::atomic<bool>> stop, std::jthread thread)
    : stop_(std::move(stop)), thread_(std::move(thread)) {}

InputEventStream::InputEventStream(Error unavailable)
    : stop_(std::make_shared<std::atomic<bool>>(true)), unavailable_(std::move(unavailable)) {}

InputEventStream::~InputEventStream() { stop_and_join(); }

void InputEventStream::signal_stop() { stop_->store(true, std::memory_order_release); }

void InputEventStream::stop_and_join() {
  signal_stop();
  if (thread_.joinable()) thread_.join();
}

void poll_input_events(os::InputDevice& device, InputEventSender sender, const std::atomic<bool>& stop,
                       std::vector<os::KeyCombination> own_shortcuts) {
  InputPoller poller([&device] { return device.pointer(); }, unix_time_ns,
                     [&device] { return device.pointer_over_own_window(); });
  poller.set_own_shortcuts(std::move(own_shortcuts));
  os::InputSnapshot snapshot;
  while (!stop.load(std::memory_order_acquire)) {
    if (device.next_state(snapshot, kInputWaitSlice)) poller.step(snapshot, sender);
  }
  sender = nullptr;  // the channel sees its sender go as soon as the loop ends
}

Result<std::unique_ptr<InputEventStream>> start_input_event_stream(InputEventSender sender,
                                                                   std::unique_ptr<os::InputDevice> device,
                                                                   std::vector<os::KeyCombination> own_shortcuts) {
  // Before the thread starts, so a press right after the start is already on its way to it.
  device->follow_changes();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The thread's body must be copyable; the device it alone uses comes along in a shared box.
  auto owned = std::make_shared<std::unique_ptr<os::InputDevice>>(std::move(device));
  PV_TRY(std::jthread thread, spawn_thread("input polling", [stop, sender = std::move(sender), owned,
                                                             own_shortcuts = std::move(own_shortcuts)]() mutable {
           poll_input_events(**owned, std::move(sender), *stop, std::move(own_shortcuts));
           owned->reset();
         }));
  return std::make_unique<InputEventStream>(std::move(stop), std::move(thread));
}

Result<std::unique_ptr<InputEventStream>> start_input_event_stream(InputEventSender sender,
                                                                   std::vector<os::KeyCombination> own_shortcuts) {
  auto device = os::open_input_device();
  if (!device) return std::move(device).error().context("Failed to start input polling");
  return start_input_event_stream(std::move(sender), std::move(*device), std::move(own_shortcuts));
}

Result<std::unique_ptr<InputEventStream>> start_device_input_event_stream(
    InputEventSender sender, const std::filesystem::path& devices_dir, std::vector<os::KeyCombination> own_shortcuts) {
  auto source = os::open_device_event_source(devices_dir);
  if (!source) return std::make_unique<InputEventStream>(std::move(source).error());
  forget_stream_pointer();
  // Xwayland, where there is one, knows the pointer while it is over its windows; its connection, like the
  // device, belongs to the polling thread alone.
  std::shared_ptr<os::InputDevice> xwayland;
  if (auto x = os::open_input_device()) xwayland = std::move(*x);
  auto pointer = [xwayland]() -> std::optional<os::PointerPosition> {
    if (auto seen = last_stream_pointer()) return seen;
    return xwayland ? xwayland->pointer() : std::nullopt;
  };
  auto own_window = [xwayland] { return xwayland && xwayland->pointer_over_own_window(); };
  return start_input_event_stream(std::move(sender), os::make_device_input(std::move(*source), pointer, own_window),
                                  std::move(own_shortcuts));
}

}  // namespace pv::input_capture
