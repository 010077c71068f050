#pragma once
// The system's text for an error, in one place for every layer. Most messages show it followed by
// " (os error N)"; the platform layer's own messages and the log show the text alone. Unlike strerror, both are
// safe from any thread.

#include <string>
#include <system_error>

namespace pv {

inline std::string system_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

inline std::string system_error_text(int errno_value) {
  return system_error_text(std::error_code(errno_value, std::system_category()));
}

// The text alone, as strerror words it ("No such file or directory").
inline std::string system_error_message(int errno_value) { return std::system_category().message(errno_value); }

}  // namespace pv
