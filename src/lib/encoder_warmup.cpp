#include "lib/encoder_warmup.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "common/panic.h"
#include "diagnostics/diagnostic_log.h"
#include "os/fs/fs.h"

namespace pv::app {

void encoder_warmup_thread(const PrepareEncoder& prepare) {
  const auto began = std::chrono::steady_clock::now();
  // A private folder, not a fixed name in a shared one: another user's file or link there cannot be
  // overwritten or followed, and two copies of the program never race for the same name.
  auto folder = os::make_private_temp_dir("pennyvale-warmup");
  Status prepared = folder ? prepare(*folder / "prepare.mp4") : Status(folder.error());
  if (folder) {
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
  }
  if (!prepared) {
    diagnostics::log_warn(diagnostics::target_lib, "Could not prepare recording encoder: " + prepared.error().to_string());
    return;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  diagnostics::log_info(diagnostics::target_lib, "[PERF] Recording encoder prepared",
                        {diagnostics::field("elapsed_ms", static_cast<int64_t>(elapsed.count()))});
}

void start_encoder_warmup(PrepareEncoder prepare) {
  try {
    std::thread([prepare = std::move(prepare)] { encoder_warmup_thread(prepare); }).detach();
  } catch (const std::system_error&) {
    panic("failed to spawn thread");
  }
}

}  // namespace pv::app
