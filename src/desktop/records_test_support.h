#pragma once
// Lets tests print the shared records through their JSON form, which is what callers see (the records
// compare equal by their own operator==).

#include <ostream>

#include "json/json.h"
#include "records/recording.h"

namespace pv::records {

#define PV_RECORD_BY_JSON(Type) \
  inline void PrintTo(const Type& value, std::ostream* out) { *out << json::to_compact(value); }

PV_RECORD_BY_JSON(DisplayInfo)
PV_RECORD_BY_JSON(WindowInfo)
PV_RECORD_BY_JSON(FrameEvent)
PV_RECORD_BY_JSON(InputEvent)

#undef PV_RECORD_BY_JSON

}  // namespace pv::records
