#include "input_capture/input_stream.h"

#include <utility>

#include "common/guarded.h"

namespace pv::pal {

InputEventStream::InputEventStream(std::shared_ptr<std::atomic<bool>> stop, std::jthread thread)
    : stop_(std::move(stop)), thread_(std::move(thread)) {}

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

}  // namespace pv::pal
