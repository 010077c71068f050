// Records 20 s of a 1920x1080 display at 60 fps on a private Xvfb while a test window animates, once through
// the primary capture back end and once through `ffmpeg -f x11grab ... -c:v libx264 -preset ultrafast`, and
// prints for both the CPU seconds used, the frames written, the frames that repeat their predecessor or were
// written late to catch up (drops), and the ratios.
//
//   build/bin/bench_record [SECONDS]          (run under `taskset -c 0,1` for the two-core figures)
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "capture/capture_harness.h"
#include "os/fs/fs.h"

namespace {

using namespace std::chrono_literals;
using pv::os::ChildProcess;

constexpr uint32_t kWidth = 1920, kHeight = 1080, kRate = 60;
// The window changes colour every 16 ms, a little faster than the frame rate, so every frame should differ.
constexpr int kAnimationPeriodMs = 16;
constexpr int kWindowX = 460, kWindowY = 240, kWindowW = 1000, kWindowH = 600;

double self_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Display {
  std::optional<ChildProcess> xvfb;
  std::string name;
};

std::optional<Display> start_display() {
  auto number = std::make_shared<std::atomic<int>>(-1);
  pv::os::SpawnOptions xvfb;
  xvfb.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
  xvfb.stdout_mode = pv::os::Stdio::pipe;
  xvfb.on_stdout_line = [number](std::string_view line) {
    if (!line.empty()) number->store(std::stoi(std::string(line)));
  };
  auto server = ChildProcess::spawn(std::move(xvfb));
  if (!server) return std::nullopt;
  for (int i = 0; i < 400 && number->load() < 0; ++i) std::this_thread::sleep_for(25ms);
  if (number->load() < 0) return std::nullopt;
  Display d{std::move(*server), ":" + std::to_string(number->load())};
  setenv("DISPLAY", d.name.c_str(), 1);
  return d;
}

// Palette index of one point of the window in every frame; a frame equal to the one before is a repeat. The
// point is off the screen's centre, where the pointer sits and ffmpeg's grab draws it.
uint64_t repeated_frames(const std::filesystem::path& file, uint64_t* frames_out) {
  const int cx = kWindowX + 100, cy = kWindowY + 100;
  auto out = pv::os::run({"ffmpeg", "-v", "error", "-i", file.string(), "-vf",
                          "crop=2:2:" + std::to_string(cx) + ":" + std::to_string(cy), "-f", "rawvideo", "-pix_fmt",
                          "bgra", "-"});
  if (!out) return 0;
  const std::string& bytes = out->stdout_text;
  const size_t frame_bytes = 2 * 2 * 4;
  const uint64_t frames = bytes.size() / frame_bytes;
  uint64_t repeats = 0;
  int previous = -2;
  for (uint64_t i = 0; i < frames; ++i) {
    std::vector<uint8_t> px(bytes.begin() + static_cast<long>(i * frame_bytes),
                            bytes.begin() + static_cast<long>((i + 1) * frame_bytes));
    const int index = pv::testing::palette_index(px, 2, 0, 0);
    if (index == previous) ++repeats;
    previous = index;
  }
  if (frames_out) *frames_out = frames;
  return repeats;
}

// The number written just before `label` in the text, or nothing.
std::optional<uint64_t> number_before(std::string_view text, std::string_view label) {
  const size_t at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  size_t begin = at;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  if (begin == at) return std::nullopt;
  return std::stoull(std::string(text.substr(begin, at - begin)));
}

// The number written just after `label` at `from` or later, or nothing.
std::optional<uint64_t> number_after(std::string_view text, size_t from, std::string_view label) {
  const size_t at = text.find(label, from);
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = at + label.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == at + label.size()) return std::nullopt;
  return std::stoull(std::string(text.substr(at + label.size(), end - at - label.size())));
}

struct Figures {
  double cpu = 0;
  uint64_t frames = 0;
  uint64_t repeats = 0;
  uint64_t drops = 0;
};

void print(const char* name, const Figures& f, int seconds) {
  std::printf("%-32s cpu %7.2f s (%5.1f%% of one core)  frames %5llu  repeats %5llu  drops %5llu\n", name, f.cpu,
              100.0 * f.cpu / seconds, static_cast<unsigned long long>(f.frames),
              static_cast<unsigned long long>(f.repeats), static_cast<unsigned long long>(f.drops));
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  auto display = start_display();
  if (!display) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  auto dir = pv::os::make_private_temp_dir("pennyvale-bench-record");
  if (!dir) return 1;
  auto window = pv::testing::TestWindowProcess::open(PV_TEST_WINDOW, kWindowX, kWindowY, kWindowW, kWindowH,
                                                     kAnimationPeriodMs, false);
  if (!window) {
    std::fprintf(stderr, "cannot open the test window\n");
    return 1;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf("recording %d s of %ux%u at %u fps on %s, %d cores usable\n", seconds, kWidth, kHeight, kRate,
              display->name.c_str(), usable);

  // Ours, in this process: its CPU time covers every thread of the capture, the ticker and the encoder.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", sink));
  setenv(pv::pal::capture_backend_env, "primary", 1);
  Figures ours;
  {
    pv::pal::CaptureConfig config;
    config.output_dir = *dir / "ours";
    std::filesystem::create_directories(config.output_dir);
    config.target = pv::pal::DisplayTarget{1};
    config.pause_clock = std::make_shared<pv::PauseClock>();
    config.frame_rate = kRate;
    config.capture_width = kWidth;
    config.capture_height = kHeight;
    const double before = self_cpu_seconds();
    pv::testing::Recording recording(std::move(config));
    if (!recording.wait_first_frame(10s)) {
      std::fprintf(stderr, "no first frame\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto outcome = recording.stop();
    ours.cpu = self_cpu_seconds() - before;
    if (!outcome) {
      std::fprintf(stderr, "recording failed: %s\n", outcome.error().to_string().c_str());
      return 1;
    }
    for (const std::string& line : sink->last_formatted()) {
      if (auto filled = number_before(line, " filled to keep up")) ours.drops = *filled;
    }
    ours.repeats = repeated_frames(outcome->final_path, &ours.frames);
  }

  // ffmpeg's own grab, as a child: its CPU time is what the children used while it ran.
  Figures tool;
  {
    const std::filesystem::path out = *dir / "x11grab.mp4";
    const double before = children_cpu_seconds();
    auto run = pv::os::run({"ffmpeg", "-y", "-v", "info", "-f", "x11grab", "-framerate", std::to_string(kRate),
                            "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i",
                            display->name, "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                            out.string()});
    tool.cpu = children_cpu_seconds() - before;
    if (!run || !run->status.success()) {
      std::fprintf(stderr, "ffmpeg x11grab failed\n");
      return 1;
    }
    // The last progress line counts: "... dup=D drop=P ...".
    const std::string_view text = run->stderr_text;
    const size_t last_dup = text.rfind("dup=");
    if (last_dup != std::string_view::npos) {
      tool.drops = number_after(text, last_dup, "dup=").value_or(0) + number_after(text, last_dup, "drop=").value_or(0);
    }
    tool.repeats = repeated_frames(out, &tool.frames);
  }

  print("primary back end", ours, seconds);
  print("ffmpeg -f x11grab (ultrafast)", tool, seconds);
  std::printf("ratios (ours / ffmpeg): cpu %.2f  frames %.3f\n", tool.cpu > 0 ? ours.cpu / tool.cpu : 0.0,
              tool.frames ? static_cast<double>(ours.frames) / tool.frames : 0.0);
  std::printf("(drops: ours = ticks written late to catch up; ffmpeg = its dup + drop count)\n");
  if (!getenv("PV_BENCH_KEEP")) {
    std::error_code ec;
    std::filesystem::remove_all(*dir, ec);
  } else {
    std::printf("files kept in %s\n", dir->c_str());
  }
  return 0;
}
