#include "commands/arguments.h"

#include "json/codec.h"
#include "json/error_text.h"

namespace pv::commands {

std::string invalid_type_text(const Json& found, std::string_view expected) {
  return json::text::invalid_type(json::found_text(found), expected);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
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
