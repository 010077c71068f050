#include "capture/encoder_ticker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/cursor_shape.h"
#include "desktop/records_test_support.h"
#include "os/input/fake_input.h"

namespace pv::capture {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when the ticker sleeps or the test's writer "works"; after every move the test's
// script decides whether to pause, resume or stop.
class FakeClock final : public TickerClock {
public:
  Clock::time_point start = Clock::time_point{} + 1000s;
  Clock::time_point current = start;
  std::function<void(std::chrono::nanoseconds since_start)> script;

  Clock::time_point now() override { return current; }
  void sleep_until(Clock::time_point deadline) override { advance_to(std::max(current, deadline)); }
  void sleep_for(std::chrono::nanoseconds duration) override { advance_to(current + duration); }
  uint64_t unix_now_ns() override { return 1'700'000'000'000'000'000ull + (current - start).count(); }
  void work(std::chrono::nanoseconds duration) { advance_to(current + duration); }

private:
  void advance_to(Clock::time_point t) {
    current = t;
    if (script) script(current - start);
  }
};

class FixedSampler final : public PointerSampler {
public:
  std::optional<os::PointerPosition> where = os::PointerPosition{100, 200};
  CursorType shape = CursorType::ibeam;
  std::optional<os::PointerPosition> position() override { return where; }
  CursorType cursor_shape() override { return shape; }
};

// One ticker run over a FrameSlot<int> with everything recorded.
struct TickerRun {
  FakeClock clock;
  FixedSampler sampler;
  RecordingShared shared;
  PauseClock& pause = shared.pause_clock;
  std::atomic<bool>& stop = shared.stop;
  std::atomic<uint64_t>& counter = shared.frames;
  std::vector<uint64_t> first_frame_times;
  std::vector<FrameEvent> frame_events;
  std::vector<uint64_t> written_indices;
  std::vector<Clock::time_point> written_at;
  FrameSlot<int> slot;
  FrameEventSender events = [this](FrameEvent e) { return frame_events.push_back(e), true; };
  std::function<void(uint64_t index)> on_write;  // may make the writer slow or publish frames

  OverdueTicks overdue = OverdueTicks::fill;
  std::function<size_t()> queued_frames;
  std::function<void()> use_faster_preset;

  TickerReport go(uint32_t fps, std::chrono::nanoseconds stop_at) {
    auto script = clock.script;
    clock.script = [this, script, stop_at](std::chrono::nanoseconds t) {
      if (script) script(t);
      if (t >= stop_at) stop = true;
    };
    TickerInputs inputs;
    inputs.frame_rate = fps;
    inputs.overdue = overdue;
    inputs.shared = &shared;
    inputs.first_frame_sender = [this](uint64_t t) { first_frame_times.push_back(t); };
    inputs.frame_event_sender = &events;
    inputs.sampler = &sampler;
    inputs.clock = &clock;
    inputs.queued_frames = queued_frames;
    inputs.use_faster_preset = use_faster_preset;
    return run_encoder_ticker<int>(inputs, slot, [this](const int&, uint64_t index) -> Status {
      written_indices.push_back(index);
      written_at.push_back(clock.current);
      if (on_write) on_write(index);
      return ok();
    });
  }
};

std::vector<uint64_t> iota(uint64_t n) {
  std::vector<uint64_t> out(n);
  for (uint64_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

TEST(EncoderTicker, FramesWhosePointerIsUnknownGetNoSample) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(7));
  // Unknown for the first ten frames (a pointer not yet over a shared window), then known.
  run.on_write = [&](uint64_t index) {
    run.sampler.where = index < 10 ? std::nullopt : std::optional(os::PointerPosition{5, 6});
  };
  run.sampler.where = std::nullopt;
  TickerReport report = run.go(30, 1s);
  EXPECT_EQ(report.frames_written, 30u);
  ASSERT_EQ(run.frame_events.size(), 20u);
  EXPECT_EQ(run.frame_events.front(), (FrameEvent{10, 5, 6, CursorType::ibeam}));
  EXPECT_EQ(run.frame_events.back().frame_index, 29u);
}

TEST(EncoderTicker, TickLengths) {
  EXPECT_EQ(tick_length(1), 1s);
  EXPECT_EQ(tick_length(0), 1s);
  EXPECT_EQ(tick_length(30), 33'333'333ns);
  EXPECT_EQ(tick_length(60), 16'666'666ns);
}

TEST(EncoderTicker, StillScreenGivesOneFramePerTickWithSamples) {
  for (uint32_t fps : {1u, 30u, 60u}) {
    TickerRun run;
    run.slot.publish(std::make_shared<int>(7));
    TickerReport report = run.go(fps, 2s);
    EXPECT_EQ(report.frames_written, 2u * fps) << fps;
    EXPECT_EQ(report.filled_ticks, 0u);
    EXPECT_EQ(report.ticks_behind_at_stop, 0u);
    EXPECT_EQ(run.counter.load(), 2u * fps);
    EXPECT_EQ(run.written_indices, iota(2 * fps));
    // Frame i is written at i / fps.
    for (uint64_t i = 0; i < run.written_at.size(); ++i) {
      EXPECT_EQ(run.written_at[i] - run.clock.start, std::chrono::nanoseconds(i * 1'000'000'000 / fps));
    }
    ASSERT_EQ(run.frame_events.size(), 2u * fps);
    EXPECT_EQ(run.frame_events[1], (FrameEvent{1, 100, 200, CursorType::ibeam}));
    ASSERT_EQ(run.first_frame_times.size(), 1u);
    EXPECT_EQ(run.first_frame_times[0], 1'700'000'000'000'000'000ull);
    EXPECT_EQ(run.shared.first_frame.media_zero(), run.clock.start);
  }
}

TEST(EncoderTicker, PausedTimeNeverReachesTheVideo) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(1));
  run.clock.script = [&](std::chrono::nanoseconds t) {
    if (t >= 2s && t < 7s) run.pause.pause(1);
    if (t >= 7s) run.pause.resume(2);
  };
  TickerReport report = run.go(30, 10s);
  // 10 s of wall clock with 5 s paused: 150 fewer frames than 300, numbered without gaps.
  EXPECT_NEAR(static_cast<double>(report.frames_written), 150.0, 1.0);
  EXPECT_EQ(report.filled_ticks, 0u);
  std::vector<uint64_t> indices;
  for (const FrameEvent& e : run.frame_events) indices.push_back(e.frame_index);
  EXPECT_EQ(indices, iota(report.frames_written));
}

TEST(EncoderTicker, LateTicksAreFilledSoMediaTimeKeepsUp) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(1));
  // Frame 10 takes 100 ms to encode: three ticks' worth.
  run.on_write = [&](uint64_t index) {
    if (index == 10) run.clock.work(100ms);
  };
  TickerReport report = run.go(30, 2s);
  EXPECT_EQ(report.frames_written, 60u);  // as many as without the stall
  EXPECT_EQ(report.filled_ticks, 2u);     // ticks 11 and 12 were a whole tick late
  EXPECT_EQ(report.ticks_behind_at_stop, 0u);
  EXPECT_EQ(run.written_indices, iota(60));
  // Back on the grid from tick 13 on.
  EXPECT_EQ(run.written_at[13] - run.clock.start, 433'333'333ns);
  EXPECT_EQ(run.written_at[14] - run.clock.start, 466'666'666ns);
}

TEST(EncoderTicker, AWriterThatStaysSlowIsReportedBehind) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(1));
  run.on_write = [&](uint64_t) { run.clock.work(50ms); };  // 20 fps of work for a 30 fps video
  TickerReport report = run.go(30, 3s);
  EXPECT_EQ(report.frames_written, 60u);
  EXPECT_GT(report.filled_ticks, 25u);
  EXPECT_NEAR(static_cast<double>(report.ticks_behind_at_stop), 30.0, 1.0);
}

// A writer that stamps frames with their index's time skips the ticks it was too slow for: the video keeps
// the take's length and every index its frame event, and a slow writer drops ticks evenly.
TEST(EncoderTicker, SkippedTicksKeepTheVideoAsLongAsTheTake) {
  struct Case {
    const char* name;
    std::function<std::chrono::nanoseconds(uint64_t index)> work;  // how long writing the frame takes
    std::chrono::nanoseconds stop_at;
    uint64_t ticks;         // what the video must cover
    uint64_t most_written;  // at most this many frames
    uint64_t widest_gap;    // between written indices
  };
  const Case cases[] = {
      {"writer at 20 fps for 30", [](uint64_t) { return 50ms; }, 3s, 90, 61, 2},
      {"writer stalls 4 s on its third frame", [](uint64_t i) { return i == 2 ? 4100ms : 0ms; }, 4200ms, 126, 6, 124},
      // The ticker sees the stop once the stalled write returns, at 3 s: the video runs to then.
      {"writer stalls over the stop", [](uint64_t i) { return i == 30 ? 2000ms : 0ms; }, 2s, 90, 32, 60},
  };
  for (const Case& c : cases) {
    TickerRun run;
    run.overdue = OverdueTicks::skip;
    run.slot.publish(std::make_shared<int>(1));
    run.on_write = [&](uint64_t index) { run.clock.work(c.work(index)); };
    TickerReport report = run.go(30, c.stop_at);
    EXPECT_NEAR(static_cast<double>(run.counter.load()), static_cast<double>(c.ticks), 1.0) << c.name;
    EXPECT_EQ(report.ticks_behind_at_stop, 0u) << c.name;
    EXPECT_LE(report.frames_written, c.most_written) << c.name;
    EXPECT_EQ(report.frames_written + report.skipped_ticks, run.counter.load()) << c.name;
    EXPECT_EQ(report.filled_ticks, 0u) << c.name;
    ASSERT_FALSE(run.written_indices.empty());
    uint64_t widest = 0;
    for (size_t i = 1; i < run.written_indices.size(); ++i)
      widest = std::max(widest, run.written_indices[i] - run.written_indices[i - 1]);
    EXPECT_LE(widest, c.widest_gap) << c.name;
    EXPECT_EQ(run.written_indices.back(), run.counter.load() - 1) << c.name << ": the last tick gets a frame";
    std::vector<uint64_t> indices;
    for (const FrameEvent& e : run.frame_events) indices.push_back(e.frame_index);
    EXPECT_EQ(indices, iota(run.counter.load())) << c.name;
  }
}

// A writer that keeps missing ticks makes the ticker step down: a faster preset first, and when the writer
// is still too slow after that, half the frame rate for the rest of the take, where every second tick gets
// the frame and the writer keeps up again. The take keeps its length and every tick its frame event either
// way, and the shared state says how far it stepped.
TEST(EncoderTicker, AWriterThatFallsBehindStepsTheTakeDown) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds work, work_after_preset;  // how long a frame takes before and after the switch
    uint8_t step;                                      // the step the take ends on
  };
  const Case cases[] = {
      {"the faster preset keeps up", 45ms, 20ms, 1},
      {"still too slow after it: half the rate", 45ms, 45ms, 2},
      {"a writer that keeps up never steps", 20ms, 20ms, 0},
  };
  for (const Case& c : cases) {
    TickerRun run;
    run.overdue = OverdueTicks::skip;
    run.slot.publish(std::make_shared<int>(1));
    int preset_switches = 0;
    std::optional<uint64_t> switched_at, halved_from;
    run.use_faster_preset = [&] {
      ++preset_switches;
      switched_at = run.counter.load();
    };
    run.queued_frames = [] { return size_t{1}; };
    run.on_write = [&](uint64_t index) {
      if (!halved_from && run.shared.overload_step.load() == 2) halved_from = index;
      run.clock.work(preset_switches ? c.work_after_preset : c.work);
    };
    TickerReport report = run.go(30, 10s);
    EXPECT_EQ(run.shared.overload_step.load(), c.step) << c.name;
    EXPECT_EQ(run.shared.encoder_overloaded.load(), c.step > 0) << c.name;
    EXPECT_EQ(preset_switches, c.step > 0 ? 1 : 0) << c.name;
    // The second busy second in a row asks for the preset.
    if (c.step > 0) {
      EXPECT_LE(switched_at.value_or(0), 61u) << c.name;
    }
    EXPECT_NEAR(static_cast<double>(run.counter.load()), 300.0, 2.0) << c.name;
    EXPECT_EQ(report.frames_written + report.skipped_ticks, run.counter.load()) << c.name;
    std::vector<uint64_t> indices;
    for (const FrameEvent& e : run.frame_events) indices.push_back(e.frame_index);
    EXPECT_EQ(indices, iota(run.counter.load())) << c.name;
    if (c.step == 2) {
      // From a few ticks after the step on: exactly every second tick, the last tick of the take apart.
      ASSERT_TRUE(halved_from) << c.name;
      std::vector<uint64_t> gaps;
      for (size_t i = 1; i + 1 < run.written_indices.size(); ++i)
        if (run.written_indices[i - 1] > *halved_from + 4)
          gaps.push_back(run.written_indices[i] - run.written_indices[i - 1]);
      ASSERT_GT(gaps.size(), 50u) << c.name;
      EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 2), static_cast<ptrdiff_t>(gaps.size())) << c.name;
      EXPECT_GT(report.halved_rate_ticks, 60u) << c.name;
    } else {
      EXPECT_EQ(report.halved_rate_ticks, 0u) << c.name;
    }
    if (c.step == 1) {
      // Once on the faster preset the writer keeps up: no tick left out after the step has settled.
      size_t late_gaps = 0;
      for (size_t i = 1; i < run.written_indices.size(); ++i)
        if (run.written_indices[i - 1] > 90 && run.written_indices[i] - run.written_indices[i - 1] > 1) ++late_gaps;
      EXPECT_EQ(late_gaps, 0u) << c.name;
    }
  }
}

// A filling ticker cannot step down, but says that it falls behind.
TEST(EncoderTicker, AFillingTickerReportsTheOverloadWithoutSteps) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(1));
  int preset_switches = 0;
  run.use_faster_preset = [&] { ++preset_switches; };
  run.on_write = [&](uint64_t) { run.clock.work(45ms); };
  run.go(30, 3s);
  EXPECT_TRUE(run.shared.encoder_overloaded.load());
  EXPECT_EQ(run.shared.overload_step.load(), 0);
  EXPECT_EQ(preset_switches, 0);
}

TEST(EncoderTicker, EmptySlotWritesAndSamplesNothingUntilTheFirstFrame) {
  TickerRun run;
  run.clock.script = [&](std::chrono::nanoseconds t) {
    if (t >= 500ms && !run.slot.load()) run.slot.publish(std::make_shared<int>(1));
  };
  TickerReport report = run.go(10, 1s);
  EXPECT_EQ(report.frames_written, 5u);
  EXPECT_EQ(run.written_indices, iota(5));
  EXPECT_EQ(run.frame_events.size(), 5u);
  EXPECT_EQ(run.shared.first_frame.media_zero(), run.clock.start + 500ms);
  EXPECT_EQ(run.first_frame_times.size(), 1u);
}

TEST(EncoderTicker, WriteErrorEndsTheLoopAtOnce) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(1));
  TickerInputs inputs;
  inputs.shared = &run.shared;
  inputs.clock = &run.clock;
  int calls = 0;
  TickerReport report = run_encoder_ticker<int>(inputs, run.slot, [&](const int&, uint64_t index) -> Status {
    if (++calls == 3) return Error("pipe closed");
    EXPECT_EQ(index, static_cast<uint64_t>(calls - 1));
    return ok();
  });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(report.frames_written, 2u);
  EXPECT_EQ(run.counter.load(), 2u);
  ASSERT_TRUE(report.write_error);
  EXPECT_EQ(report.write_error->to_string(), "pipe closed");
}

TEST(EncoderTicker, SampleFailuresNeverStopTheTicker) {
  TickerRun run;
  run.slot.publish(std::make_shared<int>(1));
  run.sampler.where.reset();
  run.sampler.shape = CursorType::arrow;
  run.events = [](FrameEvent) { return false; };  // a full channel
  EXPECT_EQ(run.go(30, 1s).frames_written, 30u);
  EXPECT_TRUE(run.frame_events.empty());

  // A pointer that cannot be found is no sample (never one parked at 0, 0), and no reason to stop.
  TickerRun sampled;
  sampled.slot.publish(std::make_shared<int>(1));
  sampled.sampler.where.reset();
  EXPECT_EQ(sampled.go(30, 100ms).frames_written, 3u);
  EXPECT_TRUE(sampled.frame_events.empty());
}

TEST(FrameSlot, LatestWinsAndReadersKeepWhatTheyLoaded) {
  FrameSlot<std::string> slot;
  EXPECT_EQ(slot.load(), nullptr);
  slot.publish(std::make_shared<std::string>("first"));
  std::shared_ptr<const std::string> held = slot.load();
  std::weak_ptr<const std::string> watch = held;
  slot.publish(std::make_shared<std::string>("second"));
  EXPECT_EQ(*held, "first");  // still alive while held
  EXPECT_EQ(*slot.load(), "second");
  held.reset();
  EXPECT_TRUE(watch.expired());  // released once the last reader let go
}

TEST(FrameSlot, EveryPublishIsANewGenerationEvenOfTheSameObject) {
  FrameSlot<int> slot;
  EXPECT_EQ(slot.load_with_generation().generation, 0u);
  EXPECT_EQ(slot.load_with_generation().frame, nullptr);
  auto pooled = std::make_shared<int>(1);
  slot.publish(pooled);
  const auto first = slot.load_with_generation();
  EXPECT_EQ(first.generation, 1u);
  EXPECT_EQ(slot.load_with_generation().generation, 1u);  // loading again is the same generation
  slot.publish(pooled);  // a pool may hand out the same object again, with new contents
  const auto second = slot.load_with_generation();
  EXPECT_EQ(second.frame, first.frame);
  EXPECT_EQ(second.generation, 2u);
}

TEST(CursorShape, ThemeNamesMapToThreeShapes) {
  const std::pair<const char*, CursorType> cases[] = {
      {"left_ptr", CursorType::arrow}, {"default", CursorType::arrow}, {"", CursorType::arrow},
      {"hand2", CursorType::hand},     {"pointer", CursorType::hand},  {"hand1", CursorType::hand},
      {"xterm", CursorType::ibeam},    {"text", CursorType::ibeam},    {"watch", CursorType::arrow}};
  for (auto [name, type] : cases) EXPECT_EQ(desktop::cursor_type_for_name(name), type) << name;
  os::FakeInputDevice device;
  device.cursor = "xterm";
  EXPECT_EQ(desktop::current_cursor_shape(device), CursorType::ibeam);
  device.cursor.reset();
  EXPECT_EQ(desktop::current_cursor_shape(device), CursorType::arrow);
}

}  // namespace
}  // namespace pv::capture
