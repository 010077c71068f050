// The export's progress events and its timing lines.
#include <cmath>

#include <gtest/gtest.h>

#include "export/render/export_perf.h"
#include "export/render/export_progress.h"

namespace pv::export_render {
namespace {

TEST(ExportProgress, PayloadAndWhatTheEmitterShows) {
  EXPECT_EQ(export_progress_payload(50, 31),
            (nlohmann::json{{"percent", 50.0}, {"currentFrame", 16}, {"totalFrames", 31}}));
  EXPECT_EQ(export_progress_payload(150, 10)["percent"], 100.0);
  EXPECT_EQ(export_progress_payload(-5, 10)["currentFrame"], 0);
  EXPECT_EQ(export_progress_payload(50, 0)["currentFrame"], 0);
  EXPECT_TRUE(export_progress_payload(std::nan(""), 10)["percent"].is_null());
  struct Case {
    bool gif;
    double percent, shown;
  };
  for (const Case& c : {Case{false, 50, 50}, Case{false, 100, 99}, Case{true, 100, 90}, Case{true, 50, 45}}) {
    nlohmann::json seen;
    ExportProgressEmitter emitter{[&](const std::string&, const nlohmann::json& p) { seen = p; }, 200, c.gif};
    emit_export_progress(emitter, c.percent);
    EXPECT_DOUBLE_EQ(seen["percent"].get<double>(), c.shown);
  }
}

TEST(ExportPerf, LineFormAndDivisionByAtLeastOneFrame) {
  PerfSums sums{};
  sums[static_cast<size_t>(PerfStage::decode)] = std::chrono::milliseconds(72);
  sums[static_cast<size_t>(PerfStage::flush)] = std::chrono::microseconds(36);
  EXPECT_EQ(perf_line("window", 36, 90, std::chrono::milliseconds(1200), sums, std::chrono::milliseconds(36)),
            "export_perf scope=window frames=36 total_frames=90 elapsed_s=1.200 fps=30.00 avg_ms/frame: decode=2.000 "
            "effects=0.000 input_copy=0.000 camera_decode_copy=0.000 surface=0.000 render_submit=0.000 "
            "gpu_wait=0.000 encode_submit=0.000 write_sample=1.000 flush=0.001");
  EXPECT_NE(
      perf_line("render_total", 0, 0, std::chrono::seconds(0), sums, {}).find("fps=0.00 avg_ms/frame: decode=72.000"),
      std::string::npos);
}

TEST(ExportPerf, SwitchedOffItCountsNothing) {
  ExportPerf off(false);
  PerfLap off_lap(off);
  off_lap.start();
  off_lap.mark_stage(PerfStage::decode);
  off.frame_done(1);
  EXPECT_EQ(off.frames(), 0u);
  EXPECT_EQ(off.total_sums()[0].count(), 0);
  ExportPerf on(true);
  on.charge(PerfStage::gpu_wait, std::chrono::milliseconds(3));
  on.charge(PerfStage::gpu_wait, std::chrono::milliseconds(4));
  on.frame_done(1);
  EXPECT_EQ(on.frames(), 1u);
  EXPECT_EQ(on.total_sums()[static_cast<size_t>(PerfStage::gpu_wait)], std::chrono::milliseconds(7));
}

}  // namespace
}  // namespace pv::export_render
