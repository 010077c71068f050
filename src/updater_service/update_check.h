#pragma once
// The update check: asks the update endpoint for the release manifest and decides whether a newer release
// for this platform is published. Checks share nothing, so any number may run at once, also while an
// install runs.
//
// Threads: `check_for_release` blocks for up to the request limit per endpoint; run it on the blocking pool.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "updater_service/release_manifest.h"

namespace pv::updater {

// Each request of the check, from its start to the whole body.
inline constexpr std::chrono::milliseconds update_check_limit{8'000};

struct UpdateCheckConfig {
  std::vector<std::string> endpoints;  // tried in order; placeholders as below
  std::string current_version;
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string bundle_type = "unknown";
  std::chrono::milliseconds request_limit = update_check_limit;
};

// The configuration of this build: the endpoint setting, the running version and the packaged kind. An empty
// endpoint (source builds and distribution packages) leaves no endpoint: the package manager brings updates.
UpdateCheckConfig build_update_check_config(std::string endpoint, std::string current_version);

// "Pennyvale-Updater/<version>".
std::string updater_user_agent(std::string_view version);

// The address with its placeholders filled in: first the percent-encoded forms ("%7B%7Btarget%7D%7D"), then
// the plain ones ("{{current_version}}", "{{target}}", "{{arch}}", "{{bundle_type}}").
std::string endpoint_address(std::string_view endpoint, const UpdateCheckConfig& config);

// GET with Accept "application/json": 204 means no release and ends the check; another 2xx is read as the
// manifest; a failed request, another status or an invalid manifest moves on to the next endpoint. The
// newer release, none, or why no endpoint gave a manifest.
Result<std::optional<Release>> check_for_release(const UpdateCheckConfig& config);

}  // namespace pv::updater
