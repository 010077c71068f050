#include "recorder/camera_remux.h"

#include <chrono>

#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recorder/camera_boxes.h"

namespace pv::recorder {

namespace {
// A stream copy of a camera file runs at hundreds of times real time; this only catches a tool that hangs.
constexpr std::chrono::minutes remux_limit{5};
}  // namespace

Status remux_camera_mp4(const std::filesystem::path& ffmpeg, const std::filesystem::path& path) {
  std::filesystem::path remuxed = path;
  remuxed += ".remux.mp4";
  std::filesystem::path whole = path;
  whole += ".whole.mp4";
  auto drop = [&] {
    std::error_code ec;
    std::filesystem::remove(remuxed, ec);
    std::filesystem::remove(whole, ec);
  };
  // The boxes the webview handed over twice go first; a file that is no run of whole boxes goes as it is.
  std::filesystem::path input = path;
  PV_TRY(auto boxes, boxes_without_repeats(path));
  if (boxes && boxes->repeats > 0) {
    if (Status copied = copy_ranges(path, boxes->kept, whole); !copied) {
      drop();
      return copied.error().context("the camera recording could not be remuxed");
    }
    input = whole;
  }
  auto run = os::run({ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", input.string(),
                      "-map", "0", "-c", "copy", "-movflags", "+faststart", remuxed.string()},
                     remux_limit);
  if (!run) {
    drop();
    return run.error().context("the camera recording could not be remuxed");
  }
  if (!run->status.success()) {
    drop();
    return Error("the camera recording could not be remuxed: ffmpeg " + run->status.to_string() + ": " +
                 run->stderr_text);
  }
  if (Status replaced = os::replace_file(remuxed, path); !replaced) {
    drop();
    return replaced.error().context("the remuxed camera recording could not replace the joined one");
  }
  drop();
  return ok();
}

}  // namespace pv::recorder
