#include "commands/arguments.h"

namespace pv::commands {

std::string invalid_type_text(const Json& found, std::string_view expected) {
  std::string what;
  switch (found.type()) {
    case Json::value_t::null: what = "null"; break;
    case Json::value_t::boolean: what = std::string("boolean `") + (found.get<bool>() ? "true" : "false") + "`"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: what = "integer `" + found.dump() + "`"; break;
    case Json::value_t::number_float: what = "floating point `" + found.dump() + "`"; break;
    case Json::value_t::string: what = "string " + found.dump(); break;
    case Json::value_t::array: what = "sequence"; break;
    case Json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return "invalid type: " + what + ", expected " + std::string(expected);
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
      if (!value->is_string()) return fail(invalid_type_text(*value, "a string"));
      break;
    case ArgType::boolean:
      if (!value->is_boolean()) return fail(invalid_type_text(*value, "a boolean"));
      break;
    case ArgType::number:
      if (!value->is_number()) return fail(invalid_type_text(*value, "f64"));
      break;
    case ArgType::any:
      break;
    case ArgType::record_list:
      if (!value->is_array()) return fail(invalid_type_text(*value, "a sequence"));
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
