#pragma once
// The system's text for an error number followed by " (os error N)", as the usage messages show it.

#include "common/error.h"
#include "common/system_error_text.h"

namespace pv::client_events {

inline Error os_error(int code) { return Error(system_error_text(code)); }

}  // namespace pv::client_events
