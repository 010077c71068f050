#include "commands/arguments.h"

#include <cstdio>

#include "json/codec.h"
#include "json/error_text.h"

namespace pv::commands {

std::string invalid_type_text(const Json& found, std::string_view expected) {
  return json::text::invalid_type(json::found_text(found), expected);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

namespace {

std::string megabytes(size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

Status check_arguments_size(std::string_view command, size_t json_bytes) {
  std::string what;
  size_t limit = max_json_args_bytes;
  if (command == "save_project_editor_state") {
    what = "The editor state is too large to save";
    limit = max_editor_state_bytes;
  } else if (command == "save_zoom_segments" || command == "generate_auto_zoom_plan") {
    what = "The zoom list is too large";
    limit = max_zoom_list_bytes;
  } else {
    what = "The arguments of " + std::string(command) + " are too large";
  }
  if (json_bytes <= limit) return ok();
  return Error(what + ": " + megabytes(json_bytes) + " (the limit is " + std::to_string(limit >> 20) + " MB)");
}

const Json& Arguments::json(std::string_view key) const {
  static const Json null_value;
  auto it = values_.find(std::string(key));
  return it == values_.end() ? null_value : it->second;
}
std::string Arguments::string(std::string_view key) const {
  const Json& v = json(key);
  return v.is_string() ? v.get<std::string>() : std::string();
}
bool Arguments::boolean(std::string_view key) const {
  const Json& v = json(key);
  return v.is_boolean() && v.get<bool>();
}
double Arguments::number(std::string_view key) const {
  const Json& v = json(key);
  return v.is_number() ? v.get<double>() : 0.0;
}

Result<std::optional<Json>> read_keyed_value(const shell::InvokeRequest& call, const ArgSpec& spec,
                                             const RecordReader* reader) {
  const std::string& command = call.command;
  auto fail = [&](const std::string& cause) { return Error(invalid_args_text(spec.key, command, cause)); };
  if (call.has_raw_body()) {
    return fail("command " + command + " expected a value for key " + std::string(spec.key) +
                " but the IPC call used a bytes payload");
  }
  const Json* value = nullptr;
  if (call.args.is_object()) {
    auto it = call.args.find(std::string(spec.key));
    if (it != call.args.end()) value = &*it;
  }
  if (spec.optional && (!value || value->is_null())) return std::optional<Json>();
  if (!value) return fail("command " + command + " missing required key " + std::string(spec.key));

  switch (spec.type) {
    case ArgType::string:
      if (!value->is_string()) return fail(invalid_type_text(*value, json::text::kExpectString));
      break;
    case ArgType::boolean:
      if (!value->is_boolean()) return fail(invalid_type_text(*value, json::text::kExpectBool));
      break;
    case ArgType::number:
      if (!value->is_number()) return fail(invalid_type_text(*value, "f64"));
      break;
    case ArgType::any:
      break;
    case ArgType::record_list:
      if (!value->is_array()) return fail(invalid_type_text(*value, json::text::kExpectSequence));
      if (reader && *reader) {
        for (const auto& element : *value) {
          if (auto cause = (*reader)(element)) return fail(*cause);
        }
      }
      break;
    case ArgType::record:
      if (reader && *reader) {
        if (auto cause = (*reader)(*value)) return fail(*cause);
      }
      break;
    default:
      break;
  }
  return std::optional<Json>(*value);
}

}  // namespace pv::commands
