#pragma once
// The test driver's line protocol, apart from the application: parsing input lines and writing output lines.
//
// Input lines (JSON objects):
//   {"invoke": NAME, "args": {...}, "window": LABEL?, "id": ID?}            a command with JSON arguments
//   {"invoke": NAME, "bytes_b64": "...", "headers": {...}, "window": LABEL?, "id": ID?}   with a raw body
//     (standard padded base64)
//   {"wait": EVENT, "timeout_ms": T}                                        hold input until EVENT was emitted
// Output lines: {"id": N, "ok": V} / {"id": N, "err": V}, {"event": NAME, "payload": P},
//   {"waited": NAME, "payload": P}, {"timeout": NAME}, {"error": TEXT}.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace pv::driver {

using Json = nlohmann::json;

struct InvokeLine {
  std::string command;
  std::string window = "main";
  Json id;  // the line's own id, or null
  Json args = Json::object();
  std::optional<std::vector<uint8_t>> body;
  std::map<std::string, std::string> headers;
};

struct WaitLine {
  std::string event;
  uint64_t timeout_ms = 0;
};

using Line = std::variant<InvokeLine, WaitLine>;

// Reads one input line; the error is the text of the {"error": ...} reply.
Result<Line> parse_line(const std::string& text);

// Output lines; json_value is already compact JSON text.
std::string reply_line(const Json& id, bool ok, const std::string& json_value);
std::string event_line(const std::string& name, const std::string& payload_json);
std::string waited_line(const std::string& name, const std::string& payload_json);
std::string timeout_line(const std::string& name);
std::string error_line(const std::string& text);

}  // namespace pv::driver
