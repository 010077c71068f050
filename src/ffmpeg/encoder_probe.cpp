#include "ffmpeg/encoder_probe.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "ffmpeg/ffmpeg_path.h"
#include "os/process/process.h"

namespace pv::ffmpeg {

std::vector<std::string> probe_arguments(const std::string& encoder) {
  return {"-f", "lavfi", "-i", "nullsrc=s=1280x720:d=0.1:r=30", "-c:v", encoder, "-frames:v", "1", "-f", "null", "-"};
}

std::string lossy_utf8(std::string_view bytes) {
  static constexpr const char* replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = at(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (which rules out overlong forms, surrogates and values
    // past U+10FFFF); an invalid sequence is replaced by one U+FFFD per maximal broken prefix.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    size_t good = len ? 1 : 0;
    while (good && good < len && i + good < bytes.size()) {
      unsigned char b = at(i + good);
      bool ok = good == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
      if (!ok) break;
      ++good;
    }
    if (len && good == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += replacement;
      i += good ? good : 1;
    }
  }
  return out;
}

ProbeRun run_probe(const std::filesystem::path& tool, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout) {
  os::SpawnOptions options;
  options.argv.push_back(tool.string());
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdin_mode = os::Stdio::null;
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  ProbeRun run;
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) {
    run.start_error = child.error().to_string();
    return run;
  }
  run.started = true;
  auto ended = child->wait_for(timeout);
  if (ended && ended->has_value()) {
    run.succeeded = (*ended)->success();
    run.status_text = (*ended)->to_string();
  } else {
    (void)child->kill();
    (void)child->wait();
    run.status_text = "timed out after " + std::to_string(timeout.count()) + " ms";
  }
  run.stderr_text = lossy_utf8(child->stderr_text());
  return run;
}

std::string choose_h264_encoder(const std::filesystem::path& tool, const ProbeRunner& runner) {
  for (const auto& candidate : hardware_h264_candidates) {
    ProbeRun run = runner(tool, probe_arguments(candidate.name));
    if (!run.started) {
      spdlog::error("Failed to execute FFmpeg test for {}: {}", candidate.name, run.start_error);
      continue;
    }
    if (!run.succeeded) {
      spdlog::warn("FFmpeg encoder test failed for {}. Status: {}, Stderr:\n{}", candidate.name, run.status_text,
                   run.stderr_text);
      continue;
    }
    spdlog::info("FFmpeg encoder test succeeded for: {}", candidate.name);
    spdlog::info("=== [ENCODER DETECTION] Selected H.264 Encoder: {} ({}) ===", candidate.name, candidate.description);
    return candidate.name;
  }
  spdlog::info("=== [ENCODER DETECTION] Selected H.264 Encoder: CPU Software Emulation (libx264) ===");
  return software_h264_encoder;
}

const std::string& detect_h264_encoder() {
  static std::once_flag once;
  static std::string encoder;
  std::call_once(once, [] {
    const auto& tool = ffmpeg_path();
    encoder = choose_h264_encoder(
        tool, [](const std::filesystem::path& t, const std::vector<std::string>& a) { return run_probe(t, a); });
  });
  return encoder;
}

}  // namespace pv::ffmpeg
