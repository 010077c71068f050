#include "driver/driver_protocol.h"

#include "common/base64.h"

namespace pv::driver {

Result<Line> parse_line(const std::string& text) {
  Json line = Json::parse(text, nullptr, false);
  if (line.is_discarded()) return Error("not valid JSON");
  if (!line.is_object()) return Error("a line must be a JSON object");
  if (line.contains("invoke")) {
    InvokeLine invoke;
    if (!line["invoke"].is_string()) return Error("invoke must name a command");
    invoke.command = line["invoke"].get<std::string>();
    if (line.contains("window")) {
      if (!line["window"].is_string()) return Error("window must be a label");
      invoke.window = line["window"].get<std::string>();
    }
    if (line.contains("id")) invoke.id = line["id"];
    if (line.contains("bytes_b64")) {
      if (!line["bytes_b64"].is_string()) return Error("bytes_b64 must be a text");
      auto bytes = decode_base64(line["bytes_b64"].get<std::string>());
      if (!bytes) return std::move(bytes).error().context("bytes_b64 is not base64");
      invoke.body = std::vector<uint8_t>(bytes->begin(), bytes->end());
      invoke.args = nullptr;
      if (line.contains("headers")) {
        if (!line["headers"].is_object()) return Error("headers must be an object");
        for (auto& [name, value] : line["headers"].items()) {
          if (!value.is_string()) return Error("header values must be texts");
          std::string key = name;
          for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          invoke.headers[key] = value.get<std::string>();
        }
      }
    } else if (line.contains("args")) {
      invoke.args = line["args"];
    }
    return Line(std::move(invoke));
  }
  if (line.contains("wait")) {
    if (!line["wait"].is_string()) return Error("wait must name an event");
    WaitLine wait;
    wait.event = line["wait"].get<std::string>();
    if (line.contains("timeout_ms")) {
      if (!line["timeout_ms"].is_number_unsigned() && !line["timeout_ms"].is_number_integer()) {
        return Error("timeout_ms must be a whole number");
      }
      auto t = line["timeout_ms"].get<int64_t>();
      wait.timeout_ms = t < 0 ? 0 : static_cast<uint64_t>(t);
    }
    return Line(std::move(wait));
  }
  return Error("a line needs \"invoke\" or \"wait\"");
}

std::string reply_line(const Json& id, bool ok, const std::string& json_value) {
  return "{\"id\":" + id.dump() + (ok ? ",\"ok\":" : ",\"err\":") + json_value + "}";
}
std::string event_line(const std::string& name, const std::string& payload_json) {
  return "{\"event\":" + Json(name).dump() + ",\"payload\":" + payload_json + "}";
}
std::string waited_line(const std::string& name, const std::string& payload_json) {
  return "{\"waited\":" + Json(name).dump() + ",\"payload\":" + payload_json + "}";
}
std::string timeout_line(const std::string& name) { return "{\"timeout\":" + Json(name).dump() + "}"; }
std::string error_line(const std::string& text) { return "{\"error\":" + Json(text).dump() + "}"; }

}  // namespace pv::driver
