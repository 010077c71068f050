#pragma once
// Reading a command's keyed arguments from the call, with the program's exact error texts.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "common/error.h"
#include "os/shell/invoke.h"

namespace pv::commands {

using Json = nlohmann::json;

// Checks a record value; returns the reader's error text when the value breaks the record's rules.
using RecordReader = std::function<std::optional<std::string>(const Json& value)>;

// The text the JSON reader gives for a value of the wrong type: "invalid type: integer `5`, expected a string".
std::string invalid_type_text(const Json& found, std::string_view expected);

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause);

// The keyed values of one call, after reading: key -> the JSON value (absent optional values are missing).
class Arguments {
public:
  [[nodiscard]] bool has(std::string_view key) const { return values_.count(std::string(key)) > 0; }
  [[nodiscard]] const Json& json(std::string_view key) const;
  [[nodiscard]] std::string string(std::string_view key) const;
  [[nodiscard]] bool boolean(std::string_view key) const;
  [[nodiscard]] double number(std::string_view key) const;
  void set(std::string_view key, Json value) { values_[std::string(key)] = std::move(value); }

private:
  std::map<std::string, Json> values_;
};

// The largest JSON body a call may carry. An editor state holds the edits of one recording (a few hundred
// kilobytes for an hour of zooms, cuts and captions), a zoom list a few thousand segments of under 200 bytes;
// the limits leave ten times that room and keep a runaway page from stalling the program.
inline constexpr size_t max_editor_state_bytes = 8u << 20;
inline constexpr size_t max_zoom_list_bytes = 2u << 20;
inline constexpr size_t max_json_args_bytes = 16u << 20;  // any other command
static_assert(max_zoom_list_bytes > shell::inline_json_args_bytes, "the limits are checked on unread bodies");

// Refuses a JSON body above its command's limit: "The editor state is too large to save: 30.0 MB (the limit
// is 8 MB)", "The zoom list is too large: ...", or "The arguments of {command} are too large: ...".
Status check_arguments_size(std::string_view command, size_t json_bytes);

// Reads one keyed value of the call by the argument rules; the error is the complete reply text.
Result<std::optional<Json>> read_keyed_value(const shell::InvokeRequest& call, const ArgSpec& spec,
                                             const RecordReader* reader);

}  // namespace pv::commands
