#pragma once
// Records of the updater as the front end receives them: the phase, the progress event, the error object
// a failing updater command is rejected with, and the two command results.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace pv::records {

enum class UpdatePhase : uint8_t { checking = 0, downloading = 1, verifying = 2, installing = 3 };

// Payload of "update-progress"; keys in camelCase.
struct UpdateProgress {
  uint64_t operation_id = 0;
  UpdatePhase phase = UpdatePhase::checking;
  uint64_t downloaded_bytes = 0;
  std::optional<uint64_t> total_bytes;
  std::optional<double> percent;
  std::optional<double> bytes_per_second;
  bool operator==(const UpdateProgress&) const = default;
};

// Written as a generic object would be: keys in ascending byte order (code, message, phase).
struct UpdaterError {
  UpdatePhase phase = UpdatePhase::checking;
  std::string code;  // "check_failed", "download_client_failed", "download_failed", "missing_public_key", ...
  std::string message;
  bool operator==(const UpdaterError&) const = default;
};

struct UpdateCheckResult {
  bool available = false;
  std::optional<std::string> version;  // null when no update is offered
  bool operator==(const UpdateCheckResult&) const = default;
};

enum class UpdateInstallStatus : uint8_t { latest, ready };

struct UpdateInstallResult {
  UpdateInstallStatus status = UpdateInstallStatus::latest;
  std::optional<std::string> version;
  bool operator==(const UpdateInstallResult&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Enum<records::UpdatePhase> {
  static constexpr std::string_view name = "UpdatePhase";
  static constexpr std::array variants{EnumVariant{"checking", records::UpdatePhase::checking},
                                       EnumVariant{"downloading", records::UpdatePhase::downloading},
                                       EnumVariant{"verifying", records::UpdatePhase::verifying},
                                       EnumVariant{"installing", records::UpdatePhase::installing}};
};

template <>
struct Record<records::UpdateProgress> {
  using T = records::UpdateProgress;
  static constexpr std::string_view name = "UpdateProgress";
  static constexpr auto fields = std::tuple{
      required("operationId", &T::operation_id),
      required("phase", &T::phase),
      required("downloadedBytes", &T::downloaded_bytes),
      optional("totalBytes", &T::total_bytes),
      optional("percent", &T::percent),
      optional("bytesPerSecond", &T::bytes_per_second),
  };
};

template <>
struct Record<records::UpdaterError> {
  using T = records::UpdaterError;
  static constexpr std::string_view name = "UpdaterError";
  static constexpr auto fields =
      std::tuple{required("code", &T::code), required("message", &T::message), required("phase", &T::phase)};
};

template <>
struct Record<records::UpdateCheckResult> {
  using T = records::UpdateCheckResult;
  static constexpr std::string_view name = "UpdateCheckResult";
  static constexpr auto fields = std::tuple{required("available", &T::available), optional("version", &T::version)};
};

template <>
struct Enum<records::UpdateInstallStatus> {
  static constexpr std::string_view name = "UpdateInstallStatus";
  static constexpr std::array variants{EnumVariant{"latest", records::UpdateInstallStatus::latest},
                                       EnumVariant{"ready", records::UpdateInstallStatus::ready}};
};

template <>
struct Record<records::UpdateInstallResult> {
  using T = records::UpdateInstallResult;
  static constexpr std::string_view name = "UpdateInstallResult";
  static constexpr auto fields = std::tuple{required("status", &T::status), optional("version", &T::version)};
};

}  // namespace pv::json
