#pragma once
// The events writer of a recording: one thread that empties the input-event and frame-sample channels into
// events.db in batches, so that the producers stay cheap and the store sees few, larger transactions. Input-event
// times move onto the recording's media time line on the way (an event inside a pause is dropped).
//
// Session start makes the channels (make_event_channels), hands the senders to the input poller and the encoder
// ticker, and runs events_db_thread on a thread of its own. The stop sequence drops the senders, which ends the
// channels, and joins that thread; everything sent before has then been handed to the store.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/pause_clock.h"
#include "db/events_db.h"
#include "common/channel.h"
#include "records/recording.h"

namespace pv::recorder {

// Room in each channel: about a minute of 60 fps frame samples, enough to ride out a slow batch without drops.
inline constexpr size_t event_channel_capacity = 4096;
// A buffer of this many items is written at once.
inline constexpr size_t events_batch_size = 100;
// A partial batch waits at most this long (plus one wake-up) before it is written.
inline constexpr std::chrono::milliseconds events_flush_interval{500};
// The writer looks at its buffers at least this often, items or not.
inline constexpr std::chrono::milliseconds events_wake_interval{50};

struct EventReceivers {
  BoundedReceiver<records::InputEvent> input;
  BoundedReceiver<records::FrameEvent> frames;
};

struct EventChannels {
  BoundedSender<records::InputEvent> input;
  BoundedSender<records::FrameEvent> frames;
  EventReceivers receivers;  // both wake one signal, so the writer waits on them together
};

EventChannels make_event_channels(size_t capacity = event_channel_capacity);

// The decisions of the writer loop, apart from the waiting: what each arrival does to the buffers and when a
// pass flushes. Owned and called by one thread.
class EventsWriterLoop {
public:
  using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
  using BatchSink = std::function<Status(std::span<const records::InputEvent>, std::span<const records::FrameEvent>)>;

  EventsWriterLoop(std::shared_ptr<const PauseClock> pause_clock, BatchSink sink, MonotonicClock clock);

  // An input event: kept with its time moved to media time, or dropped when it lies inside a pause.
  void on_input(records::InputEvent event);
  void on_frame(records::FrameEvent frame);
  void on_input_end() { input_closed_ = true; }
  void on_frames_end() { frames_closed_ = true; }

  // The end of a pass: flushes when a buffer is full, when more than the flush interval has passed, or when a
  // channel has ended with items of its kind still buffered. True when both channels have ended.
  bool end_of_pass();

  [[nodiscard]] bool input_closed() const { return input_closed_; }
  [[nodiscard]] bool frames_closed() const { return frames_closed_; }
  [[nodiscard]] size_t buffered_inputs() const { return inputs_.size(); }
  [[nodiscard]] size_t buffered_frames() const { return frames_.size(); }

private:
  void flush();

  std::shared_ptr<const PauseClock> pause_clock_;
  BatchSink sink_;
  MonotonicClock clock_;
  std::vector<records::InputEvent> inputs_;
  std::vector<records::FrameEvent> frames_;
  std::chrono::steady_clock::time_point last_flush_;
  bool input_closed_ = false;
  bool frames_closed_ = false;
};

// The loop on the calling thread: waits for either channel or the wake interval, handles one arrival per pass,
// and returns once both channels have ended and everything buffered went to the sink.
void run_events_writer(EventReceivers& receivers, EventsWriterLoop& loop);

// The writer thread's body for a recording: the loop above writing through insert_event_batch.
void events_db_thread(EventReceivers receivers, std::shared_ptr<const PauseClock> pause_clock,
                      db::EventsDbHandle store);

}  // namespace pv::recorder
