#pragma once
// The system's text for an error, followed by " (os error N)", as every message of the program shows it.

#include <string>
#include <system_error>

namespace pv {

inline std::string system_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

inline std::string system_error_text(int errno_value) {
  return system_error_text(std::error_code(errno_value, std::system_category()));
}

}  // namespace pv
