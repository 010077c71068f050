#pragma once
// Lets tests compare and print the shared records through their JSON form, which is what callers see.

#include <ostream>

#include "json/json.h"
#include "records/recording.h"

namespace pv::records {

#define PV_RECORD_BY_JSON(Type)                                                                       \
  inline bool operator==(const Type& a, const Type& b) { return json::to_compact(a) == json::to_compact(b); } \
  inline void PrintTo(const Type& value, std::ostream* out) { *out << json::to_compact(value); }

PV_RECORD_BY_JSON(DisplayInfo)
PV_RECORD_BY_JSON(WindowInfo)
PV_RECORD_BY_JSON(FrameEvent)
PV_RECORD_BY_JSON(InputEvent)

#undef PV_RECORD_BY_JSON

}  // namespace pv::records
