#pragma once
// The release manifest that the update endpoint serves (latest.json) and what the check makes of it: the
// newer release for this platform, or none.
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace pv::updater {

struct PlatformRelease {
  std::string url;
  std::string signature;
};

struct PlatformEntry {
  std::string key;
  PlatformRelease release;
};

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // The platforms form; empty with the flat form, which gives `flat` instead.
  std::vector<PlatformEntry> platforms;
  bool has_platforms = false;
  std::optional<PlatformRelease> flat;
};

// The release that a check yields: what the download and the signature check need.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// Reads a manifest: valid JSON without repeated keys at any depth, `version` a semantic version, `pub_date`
// an RFC 3339 date-time, and either `platforms` (objects with `url` and `signature`) or both flat `url` and
// `signature`.
Result<ReleaseManifest> parse_release_manifest(std::string_view body);

// "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)" with real calendar days ("T"/"Z" in either case).
bool is_rfc3339_date_time(std::string_view text);

// The installer kind the build was packaged as: "deb", "rpm", "appimage", "msi" or "nsis"; anything else
// (a build from source) is "unknown".
std::string bundle_type_of(std::string_view marker);

// The platform keys tried in order: "<target>-<arch>-<bundle>" when the kind is known, then "<target>-<arch>".
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view bundle_type);

// The release when the manifest's version takes precedence over the running one (its platform entry must
// exist then); none when it does not, whatever its entries.
Result<std::optional<Release>> newer_release(const ReleaseManifest& manifest, std::string_view running_version,
                                             const std::vector<std::string>& keys);

}  // namespace pv::updater
