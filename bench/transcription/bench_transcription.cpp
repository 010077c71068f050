// Speech recognition against whisper.cpp's own command-line tool doing the same work: 60 s of espeak-ng
// speech as AAC in raw_audio.m4a and a generated model of the base shape. Ours is one `transcribe` call, the
// ffmpeg preparation included. The peer is whisper-cli from the same source tree after the same ffmpeg
// conversion, with the same model, language and thread count (the library default), greedy decoding with one
// candidate, no beam search and flash attention off. Both must give the same segments (the same work).
// Prints both real-time factors and ratio = peer seconds / our seconds.
//
//   build/bin/bench_transcription [seconds of speech, default 60] [runs of each, default 1]
//
// With several runs the two take turns and each side's fastest run counts. Each side's processor time (all
// its threads, user and system) is printed too: threads that spin while they wait for work show up there,
// which is what the OpenMP wait policy (OMP_WAIT_POLICY, read when the process starts) changes.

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
#include <string>
#include <vector>

#include "os/fs/fs.h"
#include "os/process/process.h"
#include "transcription/prepared_audio.h"
#include "transcription/recognizer_segments.h"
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

}  // namespace

int main(int argc, char** argv) {
  using namespace pv;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  if (seconds <= 0) return fail("the length must be a positive number of seconds");
  if (runs <= 0) return fail("the number of runs must be positive");
  const fs::path bin = fs::path(PV_BENCH_BIN_DIR);
  auto made = os::make_private_temp_dir("bench-transcription");
  if (!made) return fail(made.error().to_string());
  const fs::path work = *made;
  std::string error;

  // The speech: the paragraph spoken until it fills the length, cut to exactly that length, as AAC.
  std::string text;
  for (int i = 0; i < seconds / 10 + 1; ++i) text += paragraph;
  const fs::path spoken = work / "spoken.wav";
  const fs::path audio = work / "raw_audio.m4a";
  if (!run_quietly({"espeak-ng", "-w", spoken.string(), text}, &error) ||
      !run_quietly({"ffmpeg", "-loglevel", "error", "-y", "-i", spoken.string(), "-af", "apad", "-t",
                    std::to_string(seconds), "-c:a", "aac", audio.string()}, &error)) {
    return fail(error);
  }
  const fs::path model = work / "ggml-base.bin";
  if (!run_quietly({(bin / "make-test-whisper-model").string(), model.string(), "--shape", "base"}, &error)) {
    return fail(error);
  }
  const int threads = whisper_full_default_params(WHISPER_SAMPLING_GREEDY).n_threads;
  const std::string language = "en";

  const fs::path wav = work / "peer.wav";
  const fs::path peer_out = work / "peer";
  double ours_s = 0;
  double peer_s = 0;
  double ours_cpu = 0;
  double peer_cpu = 0;
  Result<std::vector<records::TranscriptSegment>> ours = std::vector<records::TranscriptSegment>{};
  for (int run = 0; run < runs; ++run) {
    // Ours: one call, the preparation included.
    const auto ours_start = Clock::now();
    const double ours_cpu_start = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN);
    const transcription::ProgressReporter no_progress;
    ours = transcription::WhisperCppEngine().transcribe({audio, model, language, no_progress});
    const double ours_run = seconds_since(ours_start);
    if (!ours) return fail(ours.error().to_string());
    // The run's ffmpeg preparation is a child of ours: counted with it.
    const double ours_cpu_run = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN) - ours_cpu_start;
    if (run == 0 || ours_run < ours_s) ours_cpu = ours_cpu_run;
    ours_s = run == 0 ? ours_run : std::min(ours_s, ours_run);

    // The peer: the same conversion, then the tool.
    const auto peer_start = Clock::now();
    const double peer_cpu_start = cpu_seconds(RUSAGE_CHILDREN);
    std::vector<std::string> convert = {"ffmpeg"};
    for (auto& a : transcription::prepare_audio_arguments(audio, wav)) convert.push_back(a);
    if (!run_quietly(convert, &error)) return fail(error);
    if (!run_quietly({(bin / "whisper-cli").string(), "-m", model.string(), "-f", wav.string(), "-l", language,
                      "-t", std::to_string(threads), "-bo", "1", "-bs", "1", "-nfa", "-np", "-oj", "-of",
                      peer_out.string()},
                     &error)) {
      return fail(error);
    }
    const double peer_run = seconds_since(peer_start);
    if (run == 0 || peer_run < peer_s) peer_cpu = cpu_seconds(RUSAGE_CHILDREN) - peer_cpu_start;
    peer_s = run == 0 ? peer_run : std::min(peer_s, peer_run);
  }

  // The same work: the peer's segments under our rules give our segments.
  std::ifstream peer_json(peer_out.string() + ".json");
  nlohmann::json peer = nlohmann::json::parse(peer_json, nullptr, false);
  if (peer.is_discarded()) return fail("the peer wrote no readable JSON");
  std::vector<transcription::RecognizerSegment> raw;
  for (const auto& s : peer["transcription"]) {
    raw.push_back({s["text"].get<std::string>(), s["offsets"]["from"].get<int64_t>() / 10,
                   s["offsets"]["to"].get<int64_t>() / 10});
  }
  auto peer_segments = transcription::collect_transcript_segments(
      static_cast<int>(raw.size()), [&](int i) { return raw[static_cast<size_t>(i)]; });
  const bool same = peer_segments.size() == ours->size() &&
                    std::equal(peer_segments.begin(), peer_segments.end(), ours->begin(), [](auto& a, auto& b) {
                      return a.start_ms == b.start_ms && a.end_ms == b.end_ms;
                    });

  const char* policy = std::getenv("OMP_WAIT_POLICY");
  std::printf("audio_seconds=%d threads=%d cores=%u runs=%d omp_wait_policy=%s\n", seconds, threads,
              std::thread::hardware_concurrency(), runs, policy && *policy ? policy : "unset");
  std::printf("ours_seconds=%.2f ours_rtf=%.3f ours_cpu_seconds=%.2f segments=%zu\n", ours_s, ours_s / seconds, ours_cpu,
              ours->size());
  std::printf("peer_seconds=%.2f peer_rtf=%.3f peer_cpu_seconds=%.2f segments=%zu\n", peer_s, peer_s / seconds, peer_cpu,
              peer_segments.size());
  std::printf("same_work=%s\n", same ? "yes" : "no");
  std::printf("ratio=%.3f\n", peer_s / ours_s);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return same ? 0 : 1;
}
