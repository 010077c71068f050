#pragma once
// The export's look as the renderer takes it: the front end's style configuration reduced to a flat
// RenderStyle with every default filled in, every range clamped and the background kind turned into a mode.
// Never fails.
//
// Threads: pure function (writes debug log lines).

#include <optional>

#include "export/rules/render_style.h"
#include "records/export_style.h"

namespace pv::export_rules {

// Called after the camera preparation, which may have switched the camera off for this export. An absent
// configuration maps like one with nothing set.
export_rules::RenderStyle map_background_style(const std::optional<records::ExportStyleConfig>& config);

}  // namespace pv::export_rules
