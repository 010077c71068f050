// Speech recognition against whisper.cpp's own command-line tool doing the same work: 60 s of espeak-ng
// speech as AAC in raw_audio.m4a and a generated model of the base shape. Ours is one `transcribe` call, the
// ffmpeg preparation included, with the thread count the program picks. The peer is whisper-cli from the same
// source tree after the same ffmpeg conversion, with the same model and language and its own default thread
// count, greedy decoding with one candidate, no beam search and flash attention off. Both must give the same
// segments (the same work). This program starts as ours does (passive OpenMP waiting unless OMP_WAIT_POLICY
// is set) and the peer inherits its environment, so both wait the same way.
//
// Each comparison runs twice: on the machine as it is ("quiet") and with as many busy processes as this
// process has cores (stress-ng --cpu N, started and stopped by its id: "loaded"). Prints both real-time
// factors and ratio = peer seconds / our seconds for each.
//
//   build/bin/bench_transcription [seconds of speech, default 60] [runs of each, default 1]
//
// With several runs the two take turns and each side's fastest run counts. Each side's processor time (all
// its threads, user and system) is printed too: threads that spin while they wait for work show up there.

#include <whisper.h>

#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "os/cpu/cores.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "transcription/openmp_wait_policy.h"
#include "transcription/prepared_audio.h"
#include "transcription/recognizer_segments.h"
#include "transcription/recognizer_threads.h"
#include "transcription/transcription_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User and system processor seconds of this process (RUSAGE_SELF) or of its finished children.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "bench_transcription: %s\n", text.c_str());
  return 1;
}

bool run_quietly(const std::vector<std::string>& argv, std::string* error = nullptr) {
  auto run = pv::os::run(argv);
  if (run && run->status.success()) return true;
  if (error) *error = argv[0] + ": " + (run ? run->stderr_text : run.error().to_string());
  return false;
}

constexpr const char* paragraph =
    "Welcome to this short recording. First we open the settings and choose a folder for the videos. Then we "
    "pick the display, start the recording and click through the menu of the editor. Every click is logged, "
    "so the editor can zoom in on the place where something happens. ";

struct Side {
  double seconds = 0;
  double cpu_seconds = 0;
};

struct Comparison {
  Side ours;
  Side peer;
  std::vector<pv::records::TranscriptSegment> ours_segments;
  std::vector<pv::records::TranscriptSegment> peer_segments;
};

struct Work {
  fs::path bin;
  fs::path audio;
  fs::path model;
  fs::path folder;
  std::string language = "en";
};

// The peer's JSON segments under our rules, ours ending where the audio ends.
std::optional<std::vector<pv::records::TranscriptSegment>> peer_segments(const fs::path& json, uint64_t audio_ms) {
  std::ifstream peer_json(json);
  nlohmann::json peer = nlohmann::json::parse(peer_json, nullptr, false);
  if (peer.is_discarded()) return std::nullopt;
  std::vector<pv::transcription::RecognizerSegment> raw;
  for (const auto& s : peer["transcription"]) {
    raw.push_back({s["text"].get<std::string>(), s["offsets"]["from"].get<int64_t>() / 10,
                   s["offsets"]["to"].get<int64_t>() / 10});
  }
  return pv::transcription::collect_transcript_segments(
      static_cast<int>(raw.size()), [&](int i) { return raw[static_cast<size_t>(i)]; }, audio_ms);
}

// The two sides taking turns `runs` times; each side's fastest run counts.
std::optional<Comparison> compare(const Work& work, int runs, std::string& error) {
  using namespace pv;
  const fs::path wav = work.folder / "peer.wav";
  const fs::path peer_out = work.folder / "peer";
  Comparison result;
  for (int run = 0; run < runs; ++run) {
    // Ours: one call, the preparation included.
    const auto ours_start = Clock::now();
    const double ours_cpu_start = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN);
    const transcription::ProgressReporter no_progress;
    auto ours = transcription::WhisperCppEngine().transcribe({work.audio, work.model, work.language, no_progress});
    const double ours_run = seconds_since(ours_start);
    if (!ours) {
      error = ours.error().to_string();
      return std::nullopt;
    }
    // The run's ffmpeg preparation is a child of ours: counted with it.
    const double ours_cpu_run = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN) - ours_cpu_start;
    if (run == 0 || ours_run < result.ours.seconds) result.ours = {ours_run, ours_cpu_run};
    result.ours_segments = std::move(*ours);

    // The peer: the same conversion, then the tool with its own defaults for what we pick.
    const auto peer_start = Clock::now();
    const double peer_cpu_start = cpu_seconds(RUSAGE_CHILDREN);
    std::vector<std::string> convert = {"ffmpeg"};
    for (auto& a : transcription::prepare_audio_arguments(work.audio, wav)) convert.push_back(a);
    if (!run_quietly(convert, &error)) return std::nullopt;
    if (!run_quietly({(work.bin / "whisper-cli").string(), "-m", work.model.string(), "-f", wav.string(), "-l",
                      work.language, "-bo", "1", "-bs", "1", "-nfa", "-np", "-oj", "-of", peer_out.string()},
                     &error)) {
      return std::nullopt;
    }
    const double peer_run = seconds_since(peer_start);
    if (run == 0 || peer_run < result.peer.seconds) {
      result.peer = {peer_run, cpu_seconds(RUSAGE_CHILDREN) - peer_cpu_start};
    }
  }
  // The converted audio's own length, as ours measures it from its samples.
  auto prepared = transcription::read_wav_file(wav);
  if (!prepared) {
    error = prepared.error().to_string();
    return std::nullopt;
  }
  const uint64_t audio_ms =
      transcription::audio_length_ms(prepared->data.size() / sizeof(int16_t), transcription::prepared_sample_rate);
  auto peer = peer_segments(peer_out.string() + ".json", audio_ms);
  if (!peer) {
    error = "the peer wrote no readable JSON";
    return std::nullopt;
  }
  result.peer_segments = std::move(*peer);
  return result;
}

bool same_segments(const Comparison& c) {
  return c.peer_segments.size() == c.ours_segments.size() &&
         std::equal(c.peer_segments.begin(), c.peer_segments.end(), c.ours_segments.begin(),
                    [](auto& a, auto& b) { return a.start_ms == b.start_ms && a.end_ms == b.end_ms; });
}

void print(const char* condition, int seconds, const Comparison& c) {
  std::printf("%s: ours_seconds=%.2f ours_rtf=%.3f ours_cpu_seconds=%.2f segments=%zu\n", condition, c.ours.seconds,
              c.ours.seconds / seconds, c.ours.cpu_seconds, c.ours_segments.size());
  std::printf("%s: peer_seconds=%.2f peer_rtf=%.3f peer_cpu_seconds=%.2f segments=%zu\n", condition, c.peer.seconds,
              c.peer.seconds / seconds, c.peer.cpu_seconds, c.peer_segments.size());
  std::printf("%s: same_work=%s ratio=%.3f\n", condition, same_segments(c) ? "yes" : "no",
              c.peer.seconds / c.ours.seconds);
  if (same_segments(c)) return;
  for (const auto* side : {&c.ours_segments, &c.peer_segments}) {
    std::printf("%s: %s segments:", condition, side == &c.ours_segments ? "our" : "peer");
    for (const auto& segment : *side) {
      std::printf(" [%lld, %lld]", static_cast<long long>(segment.start_ms), static_cast<long long>(segment.end_ms));
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pv;
  transcription::start_with_passive_openmp_wait(argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  if (seconds <= 0) return fail("the length must be a positive number of seconds");
  if (runs <= 0) return fail("the number of runs must be positive");
  auto made = os::make_private_temp_dir("bench-transcription");
  if (!made) return fail(made.error().to_string());
  Work work{fs::path(PV_BENCH_BIN_DIR), *made / "raw_audio.m4a", *made / "ggml-base.bin", *made};
  std::string error;

  // The speech: the paragraph spoken until it fills the length, cut to exactly that length, as AAC.
  std::string text;
  for (int i = 0; i < seconds / 10 + 1; ++i) text += paragraph;
  const fs::path spoken = work.folder / "spoken.wav";
  if (!run_quietly({"espeak-ng", "-w", spoken.string(), text}, &error) ||
      !run_quietly({"ffmpeg", "-loglevel", "error", "-y", "-i", spoken.string(), "-af", "apad", "-t",
                    std::to_string(seconds), "-c:a", "aac", work.audio.string()},
                   &error)) {
    return fail(error);
  }
  if (!run_quietly({(work.bin / "make-test-whisper-model").string(), work.model.string(), "--shape", "base"}, &error)) {
    return fail(error);
  }

  const int cores = os::usable_cores();
  std::printf(
      "audio_seconds=%d ours_threads=%d peer_threads=%d usable_cores=%d machine_cores=%u runs=%d "
      "omp_wait_policy=%s\n",
      seconds, transcription::recognizer_threads(cores), whisper_full_default_params(WHISPER_SAMPLING_GREEDY).n_threads,
      cores, std::thread::hardware_concurrency(), runs, transcription::openmp_wait_policy().c_str());
  std::fflush(stdout);

  auto quiet = compare(work, runs, error);
  if (!quiet) return fail(error);
  print("quiet", seconds, *quiet);
  std::fflush(stdout);

  os::SpawnOptions load;
  // The timeout ends the load should this program die before it stops it.
  load.argv = {"stress-ng", "--cpu", std::to_string(cores), "--timeout", "3600s", "--quiet"};
  auto busy = os::ChildProcess::spawn(std::move(load));
  if (!busy) return fail("stress-ng could not be started: " + busy.error().to_string());
  auto loaded = compare(work, runs, error);
  (void)busy->kill();
  (void)busy->wait();
  if (!loaded) return fail(error);
  print("loaded", seconds, *loaded);

  std::error_code ignored;
  fs::remove_all(work.folder, ignored);
  return same_segments(*quiet) && same_segments(*loaded) ? 0 : 1;
}
