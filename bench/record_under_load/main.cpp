// Records the display for ten minutes (unless told otherwise) beside as many CPU-bound processes as this
// process may use cores (stress-ng, stopped by PID), at 1080p30, while a window's counter changes every 20 ms
// and a second window flashes as a beep plays into the microphone; then prints, for each back end asked for:
// the video's length against the take's (the goal: within one frame interval plus 1 %), the longest stretch
// of unchanged picture (goal: under 1 s), the shares of dropped and repeated frames and how far the take
// stepped down, and the lip-sync offsets (the sound's beep against the moment it played, positive when the
// sound is early; goal: every one within -45 .. +15 ms) with their range and slope over the take.
//
// Run it on every core and under taskset for fewer; the busy processes follow the affinity:
//   tools/test-services exec DIR -- [taskset -c 0,1] build/bin/bench_record_under_load
//     [--seconds S] [--backend primary|fallback|both] [--idle] [--keep]
//   S seconds a take (600); --idle leaves the busy processes out; --keep keeps the recordings.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstring>

#include "capture/busy_take.h"
#include "capture/video_capture_thread.h"
#include "os/fs/fs.h"

namespace {

struct Options {
  int seconds = 600;
  std::vector<std::string> backends = {"primary", "fallback"};
  bool idle = false;
  bool keep = false;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      o.seconds = std::max(8, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--backend") && i + 1 < argc) {
      const std::string b = argv[++i];
      if (b != "both") o.backends = {b};
    } else if (!std::strcmp(argv[i], "--idle")) {
      o.idle = true;
    } else if (!std::strcmp(argv[i], "--keep")) {
      o.keep = true;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  spdlog::set_level(spdlog::level::warn);  // the step-down lines show; the rest of the take's log does not
  std::printf("record_under_load: 1920x1080 display at %u fps for %d s on %u cores%s\n", pv::testing::kBusyTakeRate,
              options.seconds, pv::testing::usable_core_count(),
              options.idle ? "" : ", as many busy processes beside it");
  int status = 0;
  for (const std::string& backend : options.backends) {
    auto dir = pv::os::make_private_temp_dir("pv-record-under-load");
    if (!dir) return 1;
    setenv(pv::capture::capture_backend_env, backend.c_str(), 1);
    pv::testing::BusyTakeSetup setup;
    setup.counter_window = PV_COUNTER_WINDOW;
    setup.stimulus = PV_STIMULUS;
    setup.length = std::chrono::seconds(options.seconds);
    setup.busy = !options.idle;
    const pv::testing::BusyTakeFigures figures = pv::testing::run_busy_take(*dir, setup);
    pv::testing::print_busy_take(backend.c_str(), figures);
    if (figures.problem) status = 1;
    if (options.keep) {
      std::printf("%s: kept %s\n", backend.c_str(), dir->c_str());
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    }
  }
  return status;
}
