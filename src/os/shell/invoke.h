#pragma once
// One call of the front end into the back end, as the shell hands it to the command handler.
//
// The Responder settles the front end's promise exactly once: the first resolve/reject wins, later ones are
// ignored, and a call whose every Responder copy is dropped unsettled is rejected with a clear text, so a
// promise never hangs. Responders may be copied, moved and settled from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pv::shell {

using Json = nlohmann::json;

class Responder {
public:
  // ok = resolved; the text is the compact JSON of the value.
  using Sink = std::function<void(bool ok, std::string json_text)>;

  Responder() = default;
  explicit Responder(Sink sink);

  // Both return false when the call was already settled.
  bool resolve(const Json& value) const;
  bool reject(const Json& value) const;
  bool resolve_text(std::string json_text) const;  // already compact JSON
  bool reject_text(std::string json_text) const;
  [[nodiscard]] bool settled() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

// JSON bodies up to this size are read into `args` on the UI thread as they arrive (well under a millisecond);
// a larger one stays text in `args_text`, for the command handler to read on another thread, so that one large
// call never holds up the windows (reading costs tens of milliseconds per megabyte).
inline constexpr size_t inline_json_args_bytes = 64 * 1024;

inline constexpr const char* invalid_json_args_text = "the command's arguments are not valid JSON";

struct InvokeRequest {
  std::string command;
  // The JSON arguments; null when the call carries a raw byte body instead.
  Json args = Json::object();
  // A large JSON body not read yet (see inline_json_args_bytes); read_pending_args() moves it into `args`.
  std::optional<std::string> args_text;
  std::optional<std::vector<uint8_t>> body;
  // Request headers of the call, names in lower case.
  std::map<std::string, std::string> headers;
  // The label of the window whose webview sent the call.
  std::string window_label;
  Responder reply;

  [[nodiscard]] bool has_raw_body() const { return body.has_value(); }
};

// Reads a pending args_text into args; false when it is not valid JSON. Nothing to do without one.
bool read_pending_args(InvokeRequest& request);

}  // namespace pv::shell
