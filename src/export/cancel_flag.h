#pragma once
// The cancel flag of one export: set once by `cancel_export`, never reset, read by everything the export runs.
//
// Threads: any thread may read it with a plain load; only the export registry stores to it. Holders keep it
// through a shared pointer, so a run that is still winding down keeps its flag after the export's slot is gone.

#include <atomic>
#include <memory>

namespace pv {

using ExportCancelFlag = std::atomic<bool>;
using SharedCancelFlag = std::shared_ptr<ExportCancelFlag>;

inline SharedCancelFlag new_cancel_flag() { return std::make_shared<ExportCancelFlag>(false); }

// The text every cancelled export ends with.
inline constexpr const char* export_cancelled_text = "EXPORT_CANCELLED";

}  // namespace pv
