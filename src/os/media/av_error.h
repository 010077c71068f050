#pragma once
// FFmpeg's error codes as our error values: "what: FFmpeg's text (error N)".

extern "C" {
#include <libavutil/error.h>
}

#include <string>

#include "common/error.h"

namespace pv::os::media {

inline Error av_error(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return Error(what + ": " + text + " (error " + std::to_string(code) + ")");
}

}  // namespace pv::os::media
