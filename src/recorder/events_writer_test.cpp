#include "recorder/events_writer.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <thread>

#include "db/events_io.h"
#include "os/fs/fs.h"

namespace pv::recorder {
namespace {

using namespace std::chrono_literals;
using records::FrameEvent;
using records::InputEvent;
using records::InputEventType;

struct Batch {
  std::vector<InputEvent> events;
  std::vector<FrameEvent> frames;
};

// Drives the loop by hand: a clock the test moves and a sink that keeps every batch.
class WriterLoopTest : public ::testing::Test {
protected:
  void SetUp() override { log_capture_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16); }

  EventsWriterLoop make_loop() {
    return EventsWriterLoop(
        pause_clock_,
        [this](std::span<const InputEvent> events, std::span<const FrameEvent> frames) -> Status {
          if (fail_next_) {
            fail_next_ = false;
            return Error("disk I/O error");
          }
          batches_.push_back({{events.begin(), events.end()}, {frames.begin(), frames.end()}});
          return ok();
        },
        [this] { return now_; });
  }

  // One pass that found nothing but the 50 ms timer.
  bool idle_pass(EventsWriterLoop& loop) {
    now_ += 50ms;
    return loop.end_of_pass();
  }

  static InputEvent click(uint64_t t) { return InputEvent{t, 1, 2, records::LeftClick{}}; }
  static FrameEvent frame(uint64_t i) { return FrameEvent{i, 3, 4, records::CursorType::arrow}; }

  std::shared_ptr<PauseClock> pause_clock_ = std::make_shared<PauseClock>();
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};
  std::vector<Batch> batches_;
  bool fail_next_ = false;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_capture_;
};

TEST_F(WriterLoopTest, TheHundredthItemIsWrittenInItsOwnPassWithWhateverIsBuffered) {
  auto loop = make_loop();
  loop.on_input(click(5));
  EXPECT_FALSE(loop.end_of_pass());
  for (uint64_t i = 0; i < 99; ++i) {
    loop.on_frame(frame(i));
    EXPECT_FALSE(loop.end_of_pass());
  }
  EXPECT_TRUE(batches_.empty());
  loop.on_frame(frame(99));
  EXPECT_FALSE(loop.end_of_pass());
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(batches_[0].frames.size(), 100u);
  ASSERT_EQ(batches_[0].events.size(), 1u);
  EXPECT_EQ(batches_[0].events[0].timestamp_ns, 5u);
  EXPECT_EQ(loop.buffered_frames(), 0u);
}

TEST_F(WriterLoopTest, ALoneClickWaitsForMoreThanTheFlushInterval) {
  auto loop = make_loop();
  loop.on_input(click(1));
  loop.end_of_pass();
  for (int pass = 1; pass <= 10; ++pass) idle_pass(loop);  // 500 ms: "at most 500" still waits
  EXPECT_TRUE(batches_.empty());
  idle_pass(loop);  // 550 ms
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(batches_[0].events.size(), 1u);
}

TEST_F(WriterLoopTest, AnIdleIntervalRestartsTheClockWithoutATransaction) {
  auto loop = make_loop();
  for (int pass = 0; pass < 11; ++pass) idle_pass(loop);  // 550 ms of nothing: last flush moves to now
  EXPECT_TRUE(batches_.empty());
  now_ += 50ms;
  loop.on_input(click(1));
  loop.end_of_pass();
  for (int pass = 0; pass < 9; ++pass) idle_pass(loop);  // 500 ms since the restart
  EXPECT_TRUE(batches_.empty());
  idle_pass(loop);
  EXPECT_EQ(batches_.size(), 1u);
}

TEST_F(WriterLoopTest, AnEndedChannelLeavesNothingWaiting) {
  auto loop = make_loop();
  loop.on_input(click(1));
  loop.end_of_pass();
  loop.on_frame(frame(0));
  loop.end_of_pass();
  loop.on_input_end();
  EXPECT_FALSE(loop.end_of_pass());
  ASSERT_EQ(batches_.size(), 1u);  // the input left behind, with the frames buffered so far
  EXPECT_EQ(batches_[0].events.size(), 1u);
  EXPECT_EQ(batches_[0].frames.size(), 1u);

  // Later frames follow the usual rules.
  loop.on_frame(frame(1));
  loop.end_of_pass();
  EXPECT_EQ(batches_.size(), 1u);
  loop.on_frames_end();
  EXPECT_TRUE(loop.end_of_pass());
  ASSERT_EQ(batches_.size(), 2u);
  ASSERT_EQ(batches_[1].frames.size(), 1u);
  EXPECT_EQ(batches_[1].frames[0].frame_index, 1u);
}

TEST_F(WriterLoopTest, EndingWithEmptyBuffersWritesNothing) {
  auto loop = make_loop();
  loop.on_frames_end();
  EXPECT_FALSE(loop.end_of_pass());
  loop.on_input_end();
  EXPECT_TRUE(loop.end_of_pass());
  EXPECT_TRUE(batches_.empty());
}

TEST_F(WriterLoopTest, PausesDropTheirEventsAndShiftLaterOnes) {
  pause_clock_->pause(1'000);
  pause_clock_->resume(3'000);
  pause_clock_->pause(10'000);  // still open
  auto loop = make_loop();
  for (uint64_t t : {999, 1'000, 2'999, 3'000, 5'000, 9'999, 10'000, 12'000}) loop.on_input(click(t));
  loop.on_input_end();
  loop.on_frames_end();
  EXPECT_TRUE(loop.end_of_pass());
  ASSERT_EQ(batches_.size(), 1u);
  std::vector<uint64_t> times;
  for (const auto& e : batches_[0].events) times.push_back(e.timestamp_ns);
  EXPECT_EQ(times, (std::vector<uint64_t>{999, 1'000, 3'000, 7'999}));
}

TEST_F(WriterLoopTest, AFailedBatchIsLoggedAndTheNextIsWritten) {
  auto previous = spdlog::default_logger();
  auto capture = std::make_shared<spdlog::logger>("capture", log_capture_);
  spdlog::set_default_logger(capture);
  auto loop = make_loop();
  fail_next_ = true;
  for (uint64_t i = 0; i < 100; ++i) {
    loop.on_frame(frame(i));
    loop.end_of_pass();
  }
  EXPECT_TRUE(batches_.empty());
  EXPECT_EQ(loop.buffered_frames(), 0u);  // the failed batch is gone, not retried
  for (uint64_t i = 100; i < 200; ++i) {
    loop.on_frame(frame(i));
    loop.end_of_pass();
  }
  spdlog::set_default_logger(previous);
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(batches_[0].frames.front().frame_index, 100u);
  auto lines = log_capture_->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[error] Failed to write recording events to DB: disk I/O error"), std::string::npos)
      << lines[0];
}

TEST(EventsWriterThread, EverythingSentReachesTheStoreBeforeTheThreadEnds) {
  auto dir = os::make_private_temp_dir("pv-writer-test");
  ASSERT_TRUE(dir) << dir.error().to_string();
  auto store = db::open_events_db(*dir / "events.db");
  ASSERT_TRUE(store) << store.error().to_string();
  auto pause_clock = std::make_shared<PauseClock>();

  constexpr uint64_t frame_count = 3000, event_count = 500;  // under the capacity, so none may be dropped
  std::thread writer;
  {
    EventChannels channels = make_event_channels();
    writer = std::thread(events_db_thread, std::move(channels.receivers), pause_clock, *store);
    std::thread frames([s = std::move(channels.frames)]() mutable {
      for (uint64_t i = 0; i < frame_count; ++i) ASSERT_TRUE(s.try_send(FrameEvent{i, double(i), 0, {}}));
    });
    std::thread inputs([s = std::move(channels.input)]() mutable {
      for (uint64_t i = 0; i < event_count; ++i) {
        ASSERT_TRUE(s.try_send(InputEvent{i + 1, 0, 0, records::KeyDown{static_cast<uint16_t>(i)}}));
      }
    });
    frames.join();
    inputs.join();
  }
  writer.join();

  auto frames = db::read_frame_events(**store);
  auto events = db::read_events(**store);
  ASSERT_TRUE(frames && events);
  EXPECT_EQ(frames->size(), frame_count);
  ASSERT_EQ(events->size(), event_count);
  EXPECT_EQ(std::get<records::KeyDown>(events->back().event_type).keycode, event_count - 1);
  std::filesystem::remove_all(*dir);
}

}  // namespace
}  // namespace pv::recorder
