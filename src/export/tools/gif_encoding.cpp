#include "export/tools/gif_encoding.h"

#include "export/tools/export_child.h"
#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"

namespace pv::export_tools {

namespace fs = std::filesystem;

std::vector<std::string> gif_arguments(const fs::path& input, const fs::path& output) {
  return {"-hide_banner",
          "-loglevel",
          "error",
          "-nostdin",
          "-y",
          "-i",
          input.string(),
          "-filter_complex",
          "[0:v]fps=15,scale=w='min(960,iw)':h='min(960,ih)':force_original_aspect_ratio=decrease:flags=lanczos,"
          "split[frames][colors];[colors]palettegen=stats_mode=single[palette];"
          "[frames][palette]paletteuse=new=1:dither=sierra2_4a[out]",
          "-map",
          "[out]",
          "-an",
          "-loop",
          "0",
          "-f",
          "gif",
          output.string()};
}

Status encode_gif(const fs::path& input, const fs::path& output, const ExportCancelFlag& cancel) {
  auto run = run_export_child({ffmpeg::ffmpeg_path(), gif_arguments(input, output)}, cancel);
  if (!run) return Error("Unable to start GIF encoder: " + run.error().text);
  if (!run->status.success()) return Error("GIF encoding failed: " + ffmpeg::lossy_utf8(run->stderr_bytes));
  return ok();
}

}  // namespace pv::export_tools
