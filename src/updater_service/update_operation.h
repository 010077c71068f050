#pragma once
// One install operation from check to installer: the check, the package download with progress ticks, the
// signature check against the configured key, and the install. Every step's failure goes through
// updater_failure and ends the operation; no event follows a failure.
//
// Threads: blocks its caller (run it on the blocking pool); the download runs on a thread of its own while
// the caller ticks, and the emit callback is called on the caller's thread.

#include <functional>
#include <optional>
#include <string>

#include "common/error.h"
#include "records/update.h"
#include "updater_service/package_download.h"
#include "updater_service/release_manifest.h"
#include "updater_service/updater_service.h"

namespace pv::updater {

inline constexpr std::string_view missing_public_key_text = "updater public key is missing from app.config().plugins";

struct UpdateOperationSteps {
  std::function<void(const records::UpdateProgress&)> emit;
  std::function<Result<std::optional<Release>>()> check;
  std::function<Result<std::string>(const Release&, const DownloadProgressReporter&)> download;
  std::string public_key;  // empty: missing_public_key
  // Hands the verified package to the installer; an error is install_failed.
  std::function<Status(const Release&, std::string package)> install;
};

UpdateOutcome run_update_operation(uint64_t operation_id, const UpdateOperationSteps& steps);

}  // namespace pv::updater
