// Records the desktop for a minute while a white full-screen window flashes once a second and a short beep goes into the
// speaker sink at the same instant; then finds the flashes in the decoded video and the beeps in the muxed audio
// and prints the offset of each pair and the drift over the minute.
//
// Offset = video time of the flash - audio time of the beep: positive when the audio comes early. The goal is
// every offset within -45 ms (audio late) .. +15 ms (audio early).
//
// Usage: bench_av_sync [seconds]   (needs DISPLAY and a sound server with the sink "speaker")

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "capture/capture_harness.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pv::testing::DriverSession;
using pv::testing::Json;

constexpr int frame_rate = 30;
constexpr int audio_rate = 48000;

bool run_ok(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success();
}

std::string output_of(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success() ? r->stdout_text : std::string();
}

// Times (s) where a bright stretch of frames begins.
std::vector<double> flash_times(const fs::path& video) {
  constexpr size_t pixels = 16 * 9;
  std::string raw = output_of({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:v", "-vf",
                               "scale=16:9,format=gray", "-f", "rawvideo", "-"});
  std::vector<double> means;
  for (size_t at = 0; at + pixels <= raw.size(); at += pixels) {
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) sum += static_cast<unsigned char>(raw[at + i]);
    means.push_back(sum / pixels);
  }
  if (means.empty()) return {};
  auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  double threshold = (*lo + *hi) / 2;
  std::vector<double> times;
  for (size_t i = 1; i < means.size(); ++i) {
    if (means[i] > threshold && means[i - 1] <= threshold) times.push_back(static_cast<double>(i) / frame_rate);
  }
  return times;
}

// Times (s) where a beep begins after at least half a second of quiet.
std::vector<double> beep_times(const fs::path& video) {
  std::string raw = output_of({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:a", "-ac", "1", "-ar",
                               std::to_string(audio_rate), "-f", "s16le", "-"});
  std::vector<double> times;
  size_t quiet = audio_rate;  // samples since the last loud one
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    int16_t s = static_cast<int16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8));
    if (std::abs(s) > 3000) {
      if (quiet >= audio_rate / 2) times.push_back(static_cast<double>(i / 2) / audio_rate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  auto dir = pv::os::make_private_temp_dir("pv-av-sync");
  if (!dir) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  fs::path beep = *dir / "beep.wav";
  if (!run_ok({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", beep.string(), "synth", "0.1", "sine", "1000",
               "vol", "0.8"})) {
    std::fprintf(stderr, "sox could not make the beep\n");
    return 1;
  }
  std::string folder;
  Json stopped;
  {
    DriverSession driver(*dir / "data");
    folder = driver.invoke("create_recording_project")["ok"]["path"].get<std::string>();
    Json config = {{"output_dir", folder}, {"frame_rate", frame_rate}, {"audio_enabled", true},
                   {"target", {{"type", "display"}, {"display_id", 1}}}};
    Json started = driver.invoke("start_recording", {{"config", config}});
    if (!started.contains("ok")) {
      std::fprintf(stderr, "start failed: %s\n", started.dump().c_str());
      return 1;
    }
    auto t0 = std::chrono::steady_clock::now() + 1s;
    for (int k = 0; k < seconds - 1; ++k) {
      std::this_thread::sleep_until(t0 + std::chrono::seconds(k));
      pv::os::SpawnOptions play;
      play.argv = {"paplay", "-d", "speaker", beep.string()};
      auto player = pv::os::ChildProcess::spawn(std::move(play));
      {
        // An unmanaged window maps at once, over everything; the harness holds it up about 200 ms after it shows.
        auto flash = pv::testing::TestWindowProcess::open(PV_TEST_WINDOW, 0, 0, 1920, 1080, 0, false, "ffffff");
        if (!flash) std::fprintf(stderr, "flash window did not open\n");
      }
      if (player) (void)player->wait_for(2s);
    }
    std::this_thread::sleep_until(t0 + std::chrono::seconds(seconds - 1));
    stopped = driver.invoke("stop_recording", Json::object(), 300s);
    driver.finish();
  }
  if (!stopped.contains("ok")) {
    std::fprintf(stderr, "stop failed: %s\n", stopped.dump().c_str());
    return 1;
  }
  fs::path video = fs::path(folder) / "raw.mp4";
  auto flashes = flash_times(video);
  auto beeps = beep_times(video);
  std::printf("av_sync: %zu flashes, %zu beeps in %d s at %d fps\n", flashes.size(), beeps.size(), seconds, frame_rate);
  std::vector<double> offsets_ms;
  for (double f : flashes) {
    auto nearest = std::min_element(beeps.begin(), beeps.end(),
                                    [f](double a, double b) { return std::abs(a - f) < std::abs(b - f); });
    if (nearest == beeps.end() || std::abs(*nearest - f) > 0.5) continue;
    double offset = (f - *nearest) * 1000.0;
    offsets_ms.push_back(offset);
    std::printf("flash at %7.3f s  beep at %7.3f s  offset %+7.1f ms\n", f, *nearest, offset);
  }
  if (offsets_ms.size() < 2) {
    std::printf("av_sync: too few pairs to judge\n");
    return 1;
  }
  auto [lo, hi] = std::minmax_element(offsets_ms.begin(), offsets_ms.end());
  double drift = offsets_ms.back() - offsets_ms.front();
  size_t inside = static_cast<size_t>(
      std::count_if(offsets_ms.begin(), offsets_ms.end(), [](double o) { return o >= -45.0 && o <= 15.0; }));
  std::printf("av_sync: offsets %+.1f .. %+.1f ms, drift over the run %+.1f ms, %zu/%zu within -45..+15 ms\n", *lo,
              *hi, drift, inside, offsets_ms.size());
  std::error_code ignored;
  fs::remove_all(*dir, ignored);
  return 0;
}
