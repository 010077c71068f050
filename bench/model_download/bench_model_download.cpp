// The model download against the usual command-line way of doing the same work: a 256 MiB file from a
// loopback server, fetched by our run (written, hashed while it arrives, progress published, flushed, put in
// place), and by `curl -o` followed by `sha1sum` and `sync` of the file, which reads the file a second time.
// The two take turns; each side's fastest run counts. Prints both times and ratio = peer seconds / our seconds.
//
//   build/bin/bench_model_download [size in MiB, default 256] [runs of each, default 3]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>

#include "net/testing/loopback_server.h"
#include "os/cpu/cores.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "runtime/runtime.h"
#include "transcription/model_download.h"
#include "transcription/sha1_digest.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int fail(const std::string& text) {
  std::fprintf(stderr, "bench_model_download: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pv;
  const size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (mebibytes == 0) return fail("the size must be a positive number of MiB");
  if (runs <= 0) return fail("the number of runs must be positive");
  auto folder = os::make_private_temp_dir("bench-model-download");
  if (!folder) return fail(folder.error().to_string());
  const fs::path& data = *folder;

  auto body = net::testing::generated_bytes(mebibytes << 20, 5);
  auto digest = transcription::Sha1Digest::start();
  if (!digest) return fail(digest.error().to_string());
  digest->update(*body);
  const std::string expected = digest->finish_hex();

  auto server = net::testing::LoopbackServer::start();
  if (!server) return fail(server.error().to_string());
  net::testing::Scenario file;
  file.body = body;
  file.chunk_bytes = 1 << 20;
  (*server)->route("/models/ggml-small.bin", file);
  ::setenv("PENNYVALE_MODEL_BASE_URL", (*server)->url("/models").c_str(), 1);
  ::setenv("PENNYVALE_MODEL_SHA1", ("small=" + expected).c_str(), 1);

  runtime::Runtime runtime;
  transcription::TranscriptionEnv env;
  env.app_data_dir = [&]() -> Result<fs::path> { return data / "ours"; };
  uint64_t events = 0;
  env.emit = [&](const std::string&, const nlohmann::json&) -> Status {
    ++events;
    return ok();
  };
  env.runtime = &runtime;

  const fs::path peer_file = data / "peer" / "ggml-small.bin";
  fs::create_directories(peer_file.parent_path());
  double ours_seconds = 0;
  double peer_seconds = 0;
  for (int run = 0; run < runs; ++run) {
    const auto ours_start = Clock::now();
    Status ours = transcription::run_model_download(env, "small");
    const double ours_run = seconds_since(ours_start);
    if (!ours) return fail("our download failed: " + ours.error().to_string());
    ours_seconds = run == 0 ? ours_run : std::min(ours_seconds, ours_run);

    std::error_code ignored;
    fs::remove(peer_file, ignored);
    const auto peer_start = Clock::now();
    auto fetched = os::run({"curl", "-s", "-f", "-o", peer_file.string(), (*server)->url("/models/ggml-small.bin")});
    if (!fetched || !fetched->status.success()) return fail("curl failed");
    auto hashed = os::run({"sha1sum", peer_file.string()});
    if (!hashed || !hashed->status.success()) return fail("sha1sum failed");
    auto synced = os::run({"sync", peer_file.string()});
    if (!synced || !synced->status.success()) return fail("sync failed");
    const double peer_run = seconds_since(peer_start);
    const std::string peer_digest = hashed->stdout_text.substr(0, 40);
    if (peer_digest != expected) return fail("the peer's digest differs: " + peer_digest);
    peer_seconds = run == 0 ? peer_run : std::min(peer_seconds, peer_run);
  }

  (*server)->stop();
  std::printf("size_mib=%zu runs=%d cores=%d\n", mebibytes, runs, os::usable_cores());
  std::printf("ours_seconds=%.3f ours_mib_per_s=%.1f progress_events=%llu\n", ours_seconds,
              static_cast<double>(mebibytes) / ours_seconds, static_cast<unsigned long long>(events));
  std::printf("peer_seconds=%.3f peer_mib_per_s=%.1f (curl -o, sha1sum, sync)\n", peer_seconds,
              static_cast<double>(mebibytes) / peer_seconds);
  std::printf("ratio=%.2f\n", peer_seconds / ours_seconds);
  std::error_code ignored;
  fs::remove_all(data, ignored);
  return 0;
}
