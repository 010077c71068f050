#pragma once
// Records of the usage-event queue: one event, the queue file client-events.json, and the endpoint's
// acknowledgement of a delivered batch. Every field is required in both the object and the array form.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace pv::records {

struct Event {
  std::string id;            // 32 lower-case hexadecimal digits
  std::string session_id;    // 32 lower-case hexadecimal digits, one per program run
  std::string name;          // "app_open", "recording_started", ...
  uint64_t occurred_at = 0;  // Unix milliseconds
  std::string version;
  std::string platform;
  std::string environment;
  bool operator==(const Event&) const = default;
};

struct Queue {
  std::string installation_id;
  std::vector<Event> pending;
  bool operator==(const Queue&) const = default;
};

struct Ack {
  bool success = false;
  std::vector<std::string> accepted_ids;
  bool operator==(const Ack&) const = default;
};

}  // namespace pv::records

namespace pv::json {

template <>
struct Record<records::Event> {
  using T = records::Event;
  static constexpr std::string_view name = "Event";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("session_id", &T::session_id),
      required("name", &T::name),
      required("occurred_at", &T::occurred_at),
      required("version", &T::version),
      required("platform", &T::platform),
      required("environment", &T::environment),
  };
};

template <>
struct Record<records::Queue> {
  using T = records::Queue;
  static constexpr std::string_view name = "Queue";
  static constexpr auto fields =
      std::tuple{required("installation_id", &T::installation_id), required("pending", &T::pending)};
};

template <>
struct Record<records::Ack> {
  using T = records::Ack;
  static constexpr std::string_view name = "Ack";
  static constexpr auto fields =
      std::tuple{required("success", &T::success), required("accepted_ids", &T::accepted_ids)};
};

}  // namespace pv::json
