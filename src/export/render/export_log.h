#pragma once
// The log targets of the export's render loop: its own lines, and the timing lines that the filter can switch
// off on their own.

#include <string_view>

namespace pv::export_render {

inline constexpr std::string_view export_log_target = "vireoscope_lib::compositor::render_loop";
inline constexpr std::string_view export_perf_target = "vireoscope::export_perf";

}  // namespace pv::export_render
