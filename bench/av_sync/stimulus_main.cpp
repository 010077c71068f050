// The sight and the sound the A/V sync benchmark records: a black window that turns white for a moment about
// once a second, and a short beep into a sound sink that starts playing at the instant the window turns white.
//
//   av_sync_stimulus X Y WIDTH HEIGHT TITLE SINK COUNT
//
// A WIDTH or HEIGHT of 0 gives the beeps alone, with no window and no X display (for desktops without one):
// each flash is then reported as painted the moment its beep played.
//
// Prints "ready <window id>" once the window is shown and waits for a line on standard input; then gives COUNT
// flashes with their beeps (the first a second after the line), prints one line "flash K late_us L
// played_ns P" per flash, and "done". L is how long after its beep's first sample reached the sink the flash
// was painted (negative: before it), so the recording's offsets can be corrected for the stimulus's own
// misses; P is when that first sample reached the sink, on the monotonic clock every process shares.
//
// The beeps go into a playback stream that plays silence in between, so the sound server's clock keeps
// running. From the stream's latency report the sound thread keeps an estimate of when the next beep's first
// sample reaches the sink, refined with every write (an underrun on a busy machine moves it), and the window
// thread paints when that moment comes. Once the beep has played, the report keeps the median of the estimates
// made in the first moments after it started: by then an underrun before its start (which delays the beep) is
// in the server's reports, and on a busy machine a single report can be tens of milliseconds off while most of
// them agree within a millisecond.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t sample_rate = 48000;
constexpr uint32_t channels = 2;
// Small writes keep the latency report fresh; the stream's queue still holds enough for a busy machine.
constexpr uint32_t chunk_frames = sample_rate / 200;  // 5 ms
constexpr uint32_t queue_us = 60000;
constexpr uint32_t beep_frames = sample_rate / 10;  // 100 ms
constexpr double beep_hz = 1000.0;
constexpr double beep_level = 0.8;
constexpr auto flash_length = 200ms;
// Beep k starts k + 1 seconds into the stream plus a step of (k mod 8) x 4.17 ms, so that over eight seconds
// the flashes fall at every phase of a 30 or 60 fps frame grid instead of always at the same one.
constexpr uint64_t stagger_frames = sample_rate / 240;
constexpr int stagger_steps = 8;
// The estimates a beep's reported start is the median of: those made from its start until this long after it
// (about ten writes). Short, so that an underrun during the beep, which moves later estimates but not the
// beep's start, rarely falls inside.
constexpr uint32_t estimate_window_us = 50000;

uint64_t beep_start_frame(int k) {
  return static_cast<uint64_t>(k + 1) * sample_rate + static_cast<uint64_t>(k % stagger_steps) * stagger_frames;
}

int64_t to_ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// What the two threads share: the beep now due and the estimate of when it plays; the paint and final
// play times of every beep for the report.
struct Schedule {
  explicit Schedule(int count) : painted_ns(static_cast<size_t>(count)), played_ns(static_cast<size_t>(count)) {}
  std::atomic<int> due_index{-1};  // the beep whose start is estimated in due_ns
  std::atomic<int64_t> due_ns{0};
  std::atomic<bool> finished{false};
  std::vector<std::atomic<int64_t>> painted_ns, played_ns;
};

struct FlashWindow {
  Display* display = nullptr;
  ::Window id = 0;
  GC gc = nullptr;
  unsigned width = 0, height = 0;

  // Paints the whole window; answers the moment between sending the request and the server having done it.
  Clock::time_point paint(unsigned long pixel) const {
    const auto sent = Clock::now();
    XSetForeground(display, gc, pixel);
    XFillRectangle(display, id, gc, 0, 0, width, height);
    XSync(display, False);
    return sent + (Clock::now() - sent) / 2;
  }
};

bool open_window(FlashWindow& w, int x, int y, const std::string& title) {
  w.display = XOpenDisplay(nullptr);
  if (!w.display) return false;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(w.display, DefaultScreen(w.display));
  w.id = XCreateWindow(w.display, DefaultRootWindow(w.display), x, y, w.width, w.height, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWBackPixel, &attributes);
  XStoreName(w.display, w.id, title.c_str());
  XSizeHints hints{};
  hints.flags = PPosition | USPosition | PSize;
  hints.x = x;
  hints.y = y;
  hints.width = static_cast<int>(w.width);
  hints.height = static_cast<int>(w.height);
  XSetWMNormalHints(w.display, w.id, &hints);
  XSelectInput(w.display, w.id, StructureNotifyMask);
  XMapRaised(w.display, w.id);
  XEvent event;
  do XNextEvent(w.display, &event);
  while (event.type != MapNotify);
  w.gc = XCreateGC(w.display, w.id, 0, nullptr);
  w.paint(BlackPixel(w.display, DefaultScreen(w.display)));
  return true;
}

// Plays the beeps and keeps the schedule's estimates. Answers an error text, or an empty one.
std::string play_beeps(const std::string& sink, int count, Schedule& schedule) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, sample_rate, channels};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(queue_us, &spec));
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(5000, &spec));
  attr.fragsize = static_cast<uint32_t>(-1);
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "av-sync-stimulus", PA_STREAM_PLAYBACK, sink.c_str(), "beeps", &spec,
                                    nullptr, &attr, &error);
  if (!stream) return std::string("cannot open the playback stream: ") + pa_strerror(error);

  const uint64_t total = beep_start_frame(count) + sample_rate;
  std::vector<int16_t> chunk(chunk_frames * channels);
  uint64_t written = 0;
  int estimating = 0;              // the beep whose play time is being estimated
  std::vector<int64_t> estimates;  // of its start, made since it started
  std::string failure;
  while (written < total && failure.empty()) {
    for (uint32_t i = 0; i < chunk_frames; ++i) {
      const uint64_t frame = written + i;
      double value = 0.0;
      for (int k = std::max(0, estimating - 1); k < count && k <= estimating + 1; ++k) {
        if (frame >= beep_start_frame(k) && frame < beep_start_frame(k) + beep_frames) {
          const double t = static_cast<double>(frame - beep_start_frame(k)) / sample_rate;
          value = beep_level * std::sin(2.0 * M_PI * beep_hz * t);
        }
      }
      const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
      for (uint32_t c = 0; c < channels; ++c) chunk[i * channels + c] = sample;
    }
    if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) {
      failure = std::string("cannot play: ") + pa_strerror(error);
      break;
    }
    written += chunk_frames;
    if (estimating >= count) continue;
    // The latency is the time until the last written sample plays; a sample n frames before it plays n
    // frames earlier (or played that long ago).
    const pa_usec_t latency = pa_simple_get_latency(stream, &error);
    if (latency == static_cast<pa_usec_t>(-1)) {
      failure = std::string("no latency report: ") + pa_strerror(error);
      break;
    }
    const auto now = Clock::now();
    const double start_in_us =
        static_cast<double>(latency) -
        (static_cast<double>(written) - static_cast<double>(beep_start_frame(estimating))) * 1e6 / sample_rate;
    const int64_t start_ns = to_ns(now) + static_cast<int64_t>(start_in_us * 1000.0);
    schedule.due_ns.store(start_ns);
    schedule.due_index.store(estimating);
    // Well after its start has played, the estimate is final.
    if (start_in_us < -static_cast<double>(estimate_window_us)) {
      if (estimates.empty()) estimates.push_back(start_ns);  // starved over the whole window
      std::nth_element(estimates.begin(), estimates.begin() + static_cast<ptrdiff_t>(estimates.size() / 2),
                       estimates.end());
      schedule.played_ns[static_cast<size_t>(estimating)].store(estimates[estimates.size() / 2]);
      estimates.clear();
      ++estimating;
    } else if (start_in_us <= 0) {
      estimates.push_back(start_ns);
    }
  }
  if (failure.empty() && pa_simple_drain(stream, &error) < 0)
    failure = std::string("cannot drain: ") + pa_strerror(error);
  pa_simple_free(stream);
  return failure;
}

// Paints each flash when the latest estimate of its beep's start comes.
void flash(FlashWindow& window, int count, Schedule& schedule) {
  const unsigned long white = WhitePixel(window.display, DefaultScreen(window.display));
  const unsigned long black = BlackPixel(window.display, DefaultScreen(window.display));
  for (int k = 0; k < count && !schedule.finished.load(); ++k) {
    for (;;) {
      if (schedule.finished.load()) return;
      if (schedule.due_index.load() > k) break;  // starved past it: paint now, the report shows how late
      if (schedule.due_index.load() == k) {
        const int64_t left_ns = schedule.due_ns.load() - to_ns(Clock::now());
        if (left_ns <= 0) break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(left_ns, 2'000'000)));
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    schedule.painted_ns[static_cast<size_t>(k)].store(to_ns(window.paint(white)));
    std::this_thread::sleep_for(flash_length);
    window.paint(black);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT TITLE SINK COUNT\n", argv[0]);
    return 2;
  }
  FlashWindow window;
  window.width = static_cast<unsigned>(std::atoi(argv[3]));
  window.height = static_cast<unsigned>(std::atoi(argv[4]));
  const std::string title = argv[5], sink = argv[6];
  const int count = std::max(1, std::atoi(argv[7]));
  const bool windowless = window.width == 0 || window.height == 0;
  if (!windowless && !open_window(window, std::atoi(argv[1]), std::atoi(argv[2]), title)) {
    std::fprintf(stderr, "cannot open the window\n");
    return 1;
  }
  // A busy machine starves the stimulus's threads and they miss their moments; real-time scheduling, where
  // the system grants it, keeps them on time. The report says how late every flash was either way.
  sched_param priority{};
  priority.sched_priority = 10;
  const bool realtime = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;
  std::fprintf(stderr, "av_sync_stimulus: %s\n", realtime ? "real-time scheduling" : "normal scheduling");
  std::printf("ready %lu\n", window.id);
  std::fflush(stdout);
  std::string go;
  if (!std::getline(std::cin, go)) return 0;

  Schedule schedule(count);
  std::string failure;
  std::thread sound([&] {
    failure = play_beeps(sink, count, schedule);
    schedule.finished.store(true);
  });
  if (!windowless) flash(window, count, schedule);
  sound.join();
  if (!windowless) XCloseDisplay(window.display);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  for (int k = 0; k < count; ++k) {
    const int64_t played = schedule.played_ns[static_cast<size_t>(k)].load();
    const int64_t painted = windowless ? played : schedule.painted_ns[static_cast<size_t>(k)].load();
    if (painted == 0 || played == 0) continue;
    std::printf("flash %d late_us %lld played_ns %lld\n", k, static_cast<long long>((painted - played) / 1000),
                static_cast<long long>(played));
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
