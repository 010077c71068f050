#pragma once
// The system's text for an error number followed by " (os error N)", as the usage messages show it.

#include <cstring>
#include <string>

#include "common/error.h"

namespace pv::client_events {

inline Error os_error(int code) {
  return Error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

}  // namespace pv::client_events
