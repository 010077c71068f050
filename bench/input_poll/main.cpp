// Prints the cost of one poller reading (buttons + keymap), of one frame's pointer sample (position + cursor
// shape) and of one display and window enumeration, and the poller thread's share of one core while it runs.
//   bench_input_poll [seconds]      (needs $DISPLAY)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "desktop/cursor_shape.h"
#include "desktop/displays.h"
#include "input_capture/input_stream.h"
#include "os/input/input.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double micros_per_call(int calls, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  auto device = pv::os::open_input_device();
  if (!device) {
    std::fprintf(stderr, "%s\n", device.error().to_string().c_str());
    return 1;
  }
  pv::os::InputSnapshot snapshot;
  const double read_us = micros_per_call(2000, [&] { (*device)->read(snapshot); });
  const double sample_us = micros_per_call(2000, [&] {
    (void)(*device)->pointer();
    (void)pv::desktop::current_cursor_shape(**device);
  });
  const double displays_us = micros_per_call(50, [] { (void)pv::desktop::list_displays(); });
  const double windows_us = micros_per_call(50, [] { (void)pv::desktop::list_capture_windows(); });
  std::printf("poller reading (buttons + keymap): %.1f us\n", read_us);
  std::printf("frame pointer sample (position + cursor shape): %.1f us\n", sample_us);
  std::printf("list_displays (own connection): %.0f us\n", displays_us);
  std::printf("list_capture_windows (own connection): %.0f us\n", windows_us);

  const double cpu_before = cpu_seconds();
  const auto wall_before = Clock::now();
  uint64_t events = 0;
  auto stream = pv::input_capture::start_input_event_stream([&](pv::records::InputEvent) { return ++events, true; });
  if (!stream) {
    std::fprintf(stderr, "%s\n", stream.error().to_string().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  (*stream)->stop_and_join();
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  std::printf("poller thread: %.2f%% of one core over %.1f s (%llu events)\n",
              100.0 * (cpu_seconds() - cpu_before) / wall, wall, static_cast<unsigned long long>(events));
  return 0;
}
