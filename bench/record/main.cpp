// Records a 1920x1080 display at 60 fps on a private Xvfb while a test window changes colour every 16 ms,
// through the primary capture back end and through `ffmpeg -f x11grab ... -c:v libx264 -preset ultrafast`,
// and prints for both the CPU seconds used, the frames written, the frames that repeat their predecessor and
// the ticks written late (ours: filled to keep up or still owed at the stop; ffmpeg: its dup + drop count);
// for ours also the images the capture kept (and lost for want of a free pooled texture).
//
// Like for like: both takes must record the same motion. The window counts its own colour changes (62.5 a
// second when nothing starves it), and the cost ratio is printed only when the two takes saw rates within
// 10 % of each other; otherwise the program says so and ends with status 2. The takes alternate
// (ours first in odd rounds, ffmpeg's first in even ones), and with --cores N the recorders run on N cores
// while the X server and the window keep the others, so neither recorder starves the motion it records.
//
// Like for like also in the encoder: by default our take encodes with the peer's x264 preset (ultrafast, the
// preset our writer steps down to when a take falls behind, asked for before the first frame), so the ratio
// measures the grab, copy and conversion and not the program's choice of a slower preset for quality;
// --our-preset keeps the program's own preset (superfast), which costs more for x264 alone.
//
//   build/bin/bench_record [--seconds S] [--rounds R] [--cores N] [--our-preset]
//     S seconds a take (20), R rounds of two takes (2), N cores for the recorders (all usable cores, shared
//     with the X server and the window, when not given or not fewer than those).
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "capture/capture_harness.h"
#include "media_io/h264_file_writer.h"
#include "os/cpu/thread_name.h"
#include "os/fs/fs.h"

namespace {

using namespace std::chrono_literals;
using pv::os::ChildProcess;

constexpr uint32_t kWidth = 1920, kHeight = 1080, kRate = 60;
// The window changes colour every 16 ms, a little faster than the frame rate, so every frame should differ.
constexpr int kAnimationPeriodMs = 16;
constexpr int kWindowX = 460, kWindowY = 240, kWindowW = 1000, kWindowH = 600;
// Takes whose window changed colour more than this share apart did not record the same motion.
constexpr double kMotionTolerance = 0.10;

struct Options {
  int seconds = 20;
  int rounds = 2;
  int cores = 0;            // 0: all usable, shared
  bool our_preset = false;  // the program's own x264 preset instead of the peer's
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    auto value = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (!std::strcmp(argv[i], "--seconds"))
      o.seconds = std::max(2, value());
    else if (!std::strcmp(argv[i], "--rounds"))
      o.rounds = std::max(1, value());
    else if (!std::strcmp(argv[i], "--cores"))
      o.cores = std::max(0, value());
    else if (!std::strcmp(argv[i], "--our-preset"))
      o.our_preset = true;
    else
      o.seconds = std::max(2, std::atoi(argv[i]));  // the seconds alone, as before
  }
  return o;
}

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The usable cores split into the recorders' share and the rest (the rest is the same set when none remain).
struct CoreSplit {
  cpu_set_t recorders, others;
  int recorder_count = 0, other_count = 0;
};

CoreSplit split_cores(int wanted) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof usable, &usable);
  CoreSplit split;
  CPU_ZERO(&split.recorders);
  CPU_ZERO(&split.others);
  const int total = CPU_COUNT(&usable);
  const int take = wanted > 0 && wanted < total ? wanted : total;
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &usable)) continue;
    if (taken++ < take)
      CPU_SET(cpu, &split.recorders);
    else
      CPU_SET(cpu, &split.others);
  }
  if (CPU_COUNT(&split.others) == 0) split.others = split.recorders;
  split.recorder_count = CPU_COUNT(&split.recorders);
  split.other_count = CPU_COUNT(&split.others);
  return split;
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
  // Beside parallel builds Xvfb was seen to take over 10 s to name its display.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (number->load() < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(25ms);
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
    if (index >= 0 && index == previous) ++repeats;  // a colour that is none of the palette's is no repeat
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

// The CPU seconds of this process's threads by their names, read from /proc every 100 ms while a take runs:
// where our CPU goes (the capture layer's grabs and copies, x264 and its threads, the rest: the ticker with
// the conversion, audio, bookkeeping). A thread's last 100 ms before it ends may go uncounted; the rest is
// what the process used less the named threads, so the parts add up to the take's CPU.
class ThreadCpu {
public:
  // The sampler's own thread, whose reading of /proc is no part of what a recording costs.
  static constexpr const char* sampler_name = "bench-sampler";
  ThreadCpu()
      : sampler_([this](std::stop_token stop) {
          pv::os::name_this_thread(sampler_name);
          while (!stop.stop_requested()) {
            sample();
            std::this_thread::sleep_for(100ms);
          }
          sample();
        }) {}
  // Seconds by thread name since this was made.
  std::map<std::string, double> stop() {
    sampler_.request_stop();
    sampler_.join();
    std::map<std::string, double> by_name;
    for (const auto& [tid, seen] : threads_) by_name[seen.name] += (seen.last - seen.first) / ticks_per_second_;
    return by_name;
  }

private:
  struct Seen {
    std::string name;
    double first = 0, last = 0;
  };
  void sample() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const size_t open = text.find('('), close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      // After the name: state (field 3) ... utime (14) and stime (15).
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      double ticks = 0;
      for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
      const int tid = std::atoi(entry->d_name);
      auto [at, added] = threads_.try_emplace(tid, Seen{text.substr(open + 1, close - open - 1), ticks, ticks});
      // A thread that was there at the start counts from then; one that started later from nothing.
      if (added && started_) at->second.first = 0;
      at->second.name = text.substr(open + 1, close - open - 1);
      at->second.last = ticks;
    }
    closedir(tasks);
    started_ = true;
  }
  const double ticks_per_second_ = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<int, Seen> threads_;  // the sampler's
  bool started_ = false;
  std::jthread sampler_;
};

// In front of our writer: asks for the faster preset (the peer's) before the first frame, then passes everything on.
class PeerPresetSink final : public pv::media_io::SampleSink {
public:
  explicit PeerPresetSink(std::unique_ptr<pv::media_io::SampleSink> writer) : writer_(std::move(writer)) {}
  pv::Status write_sample(uint32_t stream_index, const pv::os::media::Sample& sample) override {
    if (!asked_) writer_->use_faster_preset();
    asked_ = true;
    return writer_->write_sample(stream_index, sample);
  }
  pv::Status finalize() override { return writer_->finalize(); }
  size_t queued_frames() const override { return writer_->queued_frames(); }
  void use_faster_preset() override { writer_->use_faster_preset(); }

private:
  std::unique_ptr<pv::media_io::SampleSink> writer_;
  bool asked_ = false;
};

struct Figures {
  double cpu = 0;
  double capture_cpu = 0;  // ours: the capture layer's thread (grabs, the copies into pooled textures)
  double x264_cpu = 0;     // ours: the encoder thread and x264's threads
  uint64_t frames = 0;
  uint64_t repeats = 0;
  uint64_t late = 0;
  uint64_t window_changes = 0;  // the window's own colour changes during the take
  double take_seconds = 0;      // wall time from the first count to the second
  uint64_t captured = 0;        // ours: images the capture kept (the encoder repeats the latest between them)
  uint64_t dropped = 0;         // ours: images lost while every pooled texture was held
  Figures& operator+=(const Figures& o) {
    cpu += o.cpu;
    capture_cpu += o.capture_cpu;
    x264_cpu += o.x264_cpu;
    frames += o.frames;
    repeats += o.repeats;
    late += o.late;
    window_changes += o.window_changes;
    take_seconds += o.take_seconds;
    captured += o.captured;
    dropped += o.dropped;
    return *this;
  }
};

// The window's colour changes a second over the take: what motion there was to record.
double motion_rate(const Figures& f) { return f.take_seconds > 0 ? f.window_changes / f.take_seconds : 0; }

void print(const char* name, const Figures& f, int seconds) {
  std::printf(
      "%-32s cpu %7.2f s (%5.1f%% of one core)  frames %5llu  repeats %5llu  late %5llu  window %5.1f "
      "changes/s",
      name, f.cpu, 100.0 * f.cpu / seconds, static_cast<unsigned long long>(f.frames),
      static_cast<unsigned long long>(f.repeats), static_cast<unsigned long long>(f.late), motion_rate(f));
  if (f.captured)
    std::printf("  captured %5llu (%llu dropped)", static_cast<unsigned long long>(f.captured),
                static_cast<unsigned long long>(f.dropped));
  std::printf("\n");
  if (f.x264_cpu > 0)
    std::printf(
        "%-32s   of which capture (grab + copy) %.2f s, x264 %.2f s, the rest (ticker + conversion, "
        "audio, other) %.2f s\n",
        "", f.capture_cpu, f.x264_cpu, f.cpu - f.capture_cpu - f.x264_cpu);
}

// Ours, in this process: its CPU time covers every thread of the capture, the ticker and the encoder (less the
// thread sampler's).
std::optional<Figures> record_ours(const std::filesystem::path& dir, int seconds, bool our_preset,
                                   const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& log) {
  pv::capture::CaptureConfig config;
  config.output_dir = dir;
  std::filesystem::create_directories(config.output_dir);
  config.target = pv::desktop::DisplayTarget{1};
  config.frame_rate = kRate;
  config.capture_width = kWidth;
  config.capture_height = kHeight;
  if (!our_preset) {
    config.wrap_video_sink =
        [](std::unique_ptr<pv::media_io::SampleSink> writer) -> std::unique_ptr<pv::media_io::SampleSink> {
      return std::make_unique<PeerPresetSink>(std::move(writer));
    };
  }
  Figures f;
  const double before = cpu_seconds(RUSAGE_SELF);
  ThreadCpu threads;
  pv::testing::Recording recording(std::move(config));
  if (!recording.wait_first_frame(10s)) {
    std::fprintf(stderr, "no first frame\n");
    return std::nullopt;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto outcome = recording.stop();
  f.cpu = cpu_seconds(RUSAGE_SELF) - before;
  const std::map<std::string, double> by_thread = threads.stop();
  if (auto it = by_thread.find(ThreadCpu::sampler_name); it != by_thread.end()) f.cpu -= it->second;
  if (auto it = by_thread.find("pv-capture"); it != by_thread.end()) f.capture_cpu = it->second;
  if (auto it = by_thread.find("pv-x264"); it != by_thread.end()) f.x264_cpu = it->second;
  if (!outcome) {
    std::fprintf(stderr, "recording failed: %s\n", outcome.error().to_string().c_str());
    return std::nullopt;
  }
  for (const std::string& line : log->last_formatted()) {
    const auto filled = number_before(line, " filled to keep up");
    const auto behind = number_before(line, " ticks behind at stop");
    if (filled && behind) f.late = *filled + *behind;
    if (auto kept = number_before(line, " frames"); kept && line.find("X11 capture kept ") != std::string::npos)
      f.captured = *kept;
    if (auto dropped = number_before(line, " frames while every pooled texture"); dropped) f.dropped = *dropped;
  }
  f.repeats = repeated_frames(outcome->final_path, &f.frames);
  return f;
}

// ffmpeg's own grab, as a child: its CPU time is what the children used while it ran.
std::optional<Figures> record_ffmpeg(const std::filesystem::path& out, const std::string& display, int seconds) {
  Figures f;
  const double before = cpu_seconds(RUSAGE_CHILDREN);
  auto run = pv::os::run({"ffmpeg", "-y", "-v", "info", "-f", "x11grab", "-framerate", std::to_string(kRate),
                          "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", display, "-t",
                          std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", out.string()});
  f.cpu = cpu_seconds(RUSAGE_CHILDREN) - before;
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "ffmpeg x11grab failed\n");
    return std::nullopt;
  }
  // The last progress line counts: "... dup=D drop=P ...".
  const std::string_view text = run->stderr_text;
  const size_t last_dup = text.rfind("dup=");
  if (last_dup != std::string_view::npos) {
    f.late = number_after(text, last_dup, "dup=").value_or(0) + number_after(text, last_dup, "drop=").value_or(0);
  }
  f.repeats = repeated_frames(out, &f.frames);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  const CoreSplit cores = split_cores(options.cores);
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
  // The X server and the window on their share; this thread (and so every recording thread and the ffmpeg
  // child it starts) on the recorders'.
  sched_setaffinity(display->xvfb->pid(), sizeof cores.others, &cores.others);
  if (auto pid = window->pid()) sched_setaffinity(*pid, sizeof cores.others, &cores.others);
  sched_setaffinity(0, sizeof cores.recorders, &cores.recorders);
  const bool shared = CPU_EQUAL(&cores.recorders, &cores.others);
  std::printf(
      "recording %d s of %ux%u at %u fps on %s, %d round(s); recorders on %d core(s), %s; our x264 preset: "
      "%s\n",
      options.seconds, kWidth, kHeight, kRate, display->name.c_str(), options.rounds, cores.recorder_count,
      shared ? "shared with the X server and the window"
             : ("the X server and the window on the other " + std::to_string(cores.other_count)).c_str(),
      options.our_preset ? "the program's own (superfast)" : "the peer's (ultrafast)");

  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", sink));
  setenv(pv::capture::capture_backend_env, "primary", 1);
  Figures ours_total, tool_total;
  for (int round = 0; round < options.rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool ours = (round % 2 == 0) == (turn == 0);
      const auto before = window->colour_changes();
      const auto began = std::chrono::steady_clock::now();
      std::optional<Figures> f =
          ours ? record_ours(*dir / ("ours-" + std::to_string(round)), options.seconds, options.our_preset, sink)
               : record_ffmpeg(*dir / ("x11grab-" + std::to_string(round) + ".mp4"), display->name, options.seconds);
      const auto after = window->colour_changes();
      if (!f) return 1;
      if (before && after) f->window_changes = *after - *before;
      f->take_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      const std::string name =
          std::string(ours ? "primary back end" : "ffmpeg -f x11grab (ultrafast)") + " #" + std::to_string(round + 1);
      print(name.c_str(), *f, options.seconds);
      (ours ? ours_total : tool_total) += *f;
    }
  }
  const int total_seconds = options.seconds * options.rounds;
  std::printf("totals over %d s each:\n", total_seconds);
  print("primary back end", ours_total, total_seconds);
  print("ffmpeg -f x11grab (ultrafast)", tool_total, total_seconds);
  std::printf("(late: ours = ticks written late to catch up or owed at the stop; ffmpeg = its dup + drop count)\n");

  const double motion_ours = motion_rate(ours_total);
  const double motion_tool = motion_rate(tool_total);
  const double motion_gap = std::abs(motion_ours - motion_tool) / std::max({motion_ours, motion_tool, 1e-9});
  int status = 0;
  if (motion_ours == 0 || motion_tool == 0 || motion_gap > kMotionTolerance) {
    std::printf(
        "no ratio: the takes did not record the same motion (the window changed colour %.1f times a second "
        "during ours, %.1f during ffmpeg's: %.0f%% apart, more than %.0f%%)\n",
        motion_ours, motion_tool, 100 * motion_gap, 100 * kMotionTolerance);
    status = 2;
  } else {
    std::printf("ratios (ours / ffmpeg): cpu %.2f  frames %.3f  repeats %.2f (the same motion within %.1f%%)\n",
                tool_total.cpu > 0 ? ours_total.cpu / tool_total.cpu : 0.0,
                tool_total.frames ? static_cast<double>(ours_total.frames) / tool_total.frames : 0.0,
                tool_total.repeats ? static_cast<double>(ours_total.repeats) / tool_total.repeats : 0.0,
                100 * motion_gap);
  }
  if (!getenv("PV_BENCH_KEEP")) {
    std::error_code ec;
    std::filesystem::remove_all(*dir, ec);
  } else {
    std::printf("files kept in %s\n", dir->c_str());
  }
  return status;
}
