// Records the headless Wayland test desktop (1280x720, a window that changes every frame) through the
// screen-cast portal back end and through wf-recorder at the same size, rate and x264 preset, and prints for
// both the CPU seconds spent and the frames written. Ours needs the portal's back end and PipeWire to carry
// its pictures, so their CPU counts on our side; the compositor copies the screen for both and is printed
// apart. Run inside the test desktop, with its output at the size recorded here:
//   PV_WAYLAND_OUTPUT_SIZE=1280x720 tests/wayland/run_in_wayland_session.sh build/bin/bench_wayland_record
//   build/bin/wayland_counter_surface
//     build/bin/wayland_screencopy_proxy            (on one line; PV_BENCH_SECONDS: seconds a take, 60)
// and under `taskset -c 0,1` for two cores.
#include <sched.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "capture/capture_harness.h"
#include "capture/capture_sizes.h"
#include "capture/capture_targets.h"
#include "media/media_test_util.h"
#include "os/fs/fs.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWidth = 1280, kHeight = 720, kRate = 30;

double rusage_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User plus system seconds of a running process (/proc/PID/stat), 0 when it cannot be read.
double process_seconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
    if (i == 15) break;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::map<std::string, int> desktop_pids() {
  std::map<std::string, int> pids;
  std::istringstream words(std::getenv("PV_WAYLAND_PIDS") ? std::getenv("PV_WAYLAND_PIDS") : "");
  for (std::string word; words >> word;) {
    const auto eq = word.find('=');
    if (eq != std::string::npos) pids[word.substr(0, eq)] = std::atoi(word.c_str() + eq + 1);
  }
  return pids;
}

struct Costs {
  std::map<std::string, double> at;
  static Costs now(const std::map<std::string, int>& pids) {
    Costs c;
    for (const auto& [name, pid] : pids) c.at[name] = process_seconds(pid);
    c.at["self"] = rusage_seconds(RUSAGE_SELF) + rusage_seconds(RUSAGE_CHILDREN);
    return c;
  }
  double since(const Costs& before, const std::string& name) const { return at.at(name) - before.at.at(name); }
};

long frames_of(const std::filesystem::path& video) {
  auto fields = pv::testing::probe_video(video, true);
  return fields.count("nb_read_frames") ? std::atol(fields["nb_read_frames"].c_str()) : -1;
}

}  // namespace

int main() {
  const int seconds = std::getenv("PV_BENCH_SECONDS") ? std::atoi(std::getenv("PV_BENCH_SECONDS")) : 60;
  const std::string helpers = std::getenv("PV_WAYLAND_HELPERS") ? std::getenv("PV_WAYLAND_HELPERS") : ".";
  const auto pids = desktop_pids();
  if (!pids.count("portal_backend") || !pids.count("pipewire") || !pids.count("sway")) {
    std::fprintf(stderr, "run inside tests/wayland/run_in_wayland_session.sh\n");
    return 2;
  }
  auto dir = pv::os::make_private_temp_dir("pennyvale-bench-wayland");
  if (!dir) return 1;
  auto window = pv::testing::TestWindowProcess::launch({helpers + "/wayland_counter_surface"});
  if (!window) {
    std::fprintf(stderr, "the test window did not show\n");
    return 1;
  }
  spdlog::set_level(spdlog::level::warn);

  const Costs ours_before = Costs::now(pids);
  long ours_frames = -1;
  {
    pv::testing::Recording recording(
        pv::testing::capture_config(*dir, pv::desktop::DisplayTarget{1}, kWidth, kHeight, kRate));
    if (!recording.wait_first_frame(60s)) {
      std::fprintf(stderr, "no first frame through the portal\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto outcome = recording.stop();
    if (!outcome) {
      std::fprintf(stderr, "%s\n", outcome.error().to_string().c_str());
      return 1;
    }
    ours_frames = frames_of(outcome->final_path);
  }
  const Costs ours_after = Costs::now(pids);

  const std::filesystem::path theirs_file = *dir / "wf-recorder.mp4";
  const Costs theirs_before = Costs::now(pids);
  {
    pv::os::SpawnOptions options;
    // wf-recorder 0.3 writes a frame per screen change; the fps filter makes its rate constant like ours, and
    // the bit rate is ours.
    const uint32_t bitrate = pv::capture::recording_bitrate(pv::capture::PixelSize{kWidth, kHeight});
    options.argv = {"wf-recorder",
                    "-o",
                    "HEADLESS-1",
                    "-c",
                    "libx264",
                    "-p",
                    "preset=superfast",
                    "-p",
                    "b=" + std::to_string(bitrate),
                    "-F",
                    "fps=" + std::to_string(kRate),
                    "-x",
                    "yuv420p",
                    "-f",
                    theirs_file.string(),
                    "-y"};
    options.stdout_mode = pv::os::Stdio::null;
    options.stderr_mode = pv::os::Stdio::null;
    auto child = pv::os::ChildProcess::spawn(std::move(options));
    if (!child) {
      std::fprintf(stderr, "wf-recorder did not start\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    kill(child->pid(), SIGINT);  // it finishes its file on an interrupt
    (void)child->wait_for(30s);
  }
  const Costs theirs_after = Costs::now(pids);

  const double ours = ours_after.since(ours_before, "self");
  const double portal = ours_after.since(ours_before, "portal_backend");
  const double pipewire = ours_after.since(ours_before, "pipewire");
  const double theirs = theirs_after.since(theirs_before, "self");
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof usable, &usable);
  std::printf("%d s of %ux%u at %u fps, x264 superfast, %d usable cores\n", seconds, kWidth, kHeight, kRate,
              CPU_COUNT(&usable));
  std::printf(
      "ours (portal + PipeWire): %.2f CPU s (program %.2f, portal back end %.2f, PipeWire %.2f), %ld frames;"
      " compositor %.2f\n",
      ours + portal + pipewire, ours, portal, pipewire, ours_frames, ours_after.since(ours_before, "sway"));
  std::printf("wf-recorder:              %.2f CPU s, %ld frames; compositor %.2f\n", theirs, frames_of(theirs_file),
              theirs_after.since(theirs_before, "sway"));
  const long theirs_frames = frames_of(theirs_file);
  const bool alike = ours_frames > 0 && theirs_frames > 0 &&
                     std::abs(ours_frames - theirs_frames) <= std::max(ours_frames, theirs_frames) / 20;
  if (!alike) {
    // A recorder that stepped down or fell behind on a busy machine wrote fewer frames: no comparison.
    std::printf("frame counts differ by more than 5 %%: no like-for-like comparison\n");
    return 2;
  }
  std::printf("ratio ours / wf-recorder: %.2f (per frame %.1f ms / %.1f ms)\n", (ours + portal + pipewire) / theirs,
              1000 * (ours + portal + pipewire) / ours_frames, 1000 * theirs / theirs_frames);
  std::error_code ec;
  std::filesystem::remove_all(*dir, ec);
  return 0;
}
