#include "recorder/events_writer.h"

#include <spdlog/spdlog.h>

#include <random>
#include <utility>
#include <variant>

#include "db/events_io.h"

namespace pv::recorder {

EventChannels make_event_channels(size_t capacity) {
  auto signal = std::make_shared<ChannelSignal>();
  auto [input_sender, input_receiver] = make_bounded_channel<records::InputEvent>(capacity, signal);
  auto [frame_sender, frame_receiver] = make_bounded_channel<records::FrameEvent>(capacity, signal);
  return EventChannels{std::move(input_sender), std::move(frame_sender),
                       EventReceivers{std::move(input_receiver), std::move(frame_receiver)}};
}

EventsWriterLoop::EventsWriterLoop(std::shared_ptr<const PauseClock> pause_clock, BatchSink sink, MonotonicClock clock)
    : pause_clock_(std::move(pause_clock)), sink_(std::move(sink)), clock_(std::move(clock)), last_flush_(clock_()) {
  inputs_.reserve(events_batch_size);
  frames_.reserve(events_batch_size);
}

void EventsWriterLoop::on_input(records::InputEvent event) {
  std::optional<uint64_t> media_time = pause_clock_->media_time(event.timestamp_ns);
  if (!media_time) return;  // inside a pause: not part of the recording
  event.timestamp_ns = *media_time;
  inputs_.push_back(std::move(event));
}

void EventsWriterLoop::on_frame(records::FrameEvent frame) { frames_.push_back(std::move(frame)); }

bool EventsWriterLoop::end_of_pass() {
  auto now = clock_();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_flush_);
  bool full = inputs_.size() >= events_batch_size || frames_.size() >= events_batch_size;
  if (!full && elapsed <= events_flush_interval) {
    // A channel that ended will bring nothing more of its kind: write what it left behind now.
    if ((input_closed_ && !inputs_.empty()) || (frames_closed_ && !frames_.empty())) flush();
  } else if (inputs_.empty() && frames_.empty()) {
    last_flush_ = now;
  } else {
    flush();
  }
  if (input_closed_ && frames_closed_) {
    spdlog::info("DB writer thread finished (all events flushed)");
    return true;
  }
  return false;
}

void EventsWriterLoop::flush() {
  Status written = sink_(inputs_, frames_);
  if (!written) spdlog::error("Failed to write recording events to DB: {}", written.error().to_string());
  inputs_.clear();
  frames_.clear();
  last_flush_ = clock_();
}

namespace {

// What one pass found in the channels.
struct Arrival {
  std::optional<std::variant<records::InputEvent, ChannelEnded>> input;
  std::optional<std::variant<records::FrameEvent, ChannelEnded>> frame;
};

Arrival wait_for_arrival(EventReceivers& receivers, const EventsWriterLoop& loop, std::minstd_rand& random) {
  ChannelSignal& signal = receivers.input.signal();
  std::unique_lock lock(signal.mutex);
  auto input_ready = [&] { return !loop.input_closed() && receivers.input.ready(lock); };
  auto frame_ready = [&] { return !loop.frames_closed() && receivers.frames.ready(lock); };
  signal.wake.wait_for(lock, events_wake_interval, [&] { return input_ready() || frame_ready(); });
  // When both are ready neither has priority: which one is tried first changes at random on every pass.
  Arrival arrival;
  bool input_first = (random() & 1) != 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool try_input = (attempt == 0) == input_first;
    if (try_input && input_ready()) {
      arrival.input = receivers.input.take(lock);
      break;
    }
    if (!try_input && frame_ready()) {
      arrival.frame = receivers.frames.take(lock);
      break;
    }
  }
  return arrival;
}

}  // namespace

void run_events_writer(EventReceivers& receivers, EventsWriterLoop& loop) {
  std::minstd_rand random(std::random_device{}());
  while (true) {
    Arrival arrival = wait_for_arrival(receivers, loop, random);
    if (arrival.input) {
      if (auto* event = std::get_if<records::InputEvent>(&*arrival.input)) {
        loop.on_input(std::move(*event));
      } else {
        loop.on_input_end();
      }
    } else if (arrival.frame) {
      if (auto* frame = std::get_if<records::FrameEvent>(&*arrival.frame)) {
        loop.on_frame(std::move(*frame));
      } else {
        loop.on_frames_end();
      }
    }
    if (loop.end_of_pass()) return;
  }
}

void events_db_thread(EventReceivers receivers, std::shared_ptr<const PauseClock> pause_clock,
                      db::EventsDbHandle store) {
  EventsWriterLoop loop(
      std::move(pause_clock),
      [store](std::span<const records::InputEvent> events, std::span<const records::FrameEvent> frames) {
        return db::insert_event_batch(*store, events, frames);
      },
      [] { return std::chrono::steady_clock::now(); });
  run_events_writer(receivers, loop);
}

}  // namespace pv::recorder
