#pragma once
// The active cue's text and style, as the render loop hands it to the renderer for one frame.

#include <string>

#include "records/export_style.h"

namespace pv::export_rules {

struct SubtitleFrame {
  std::string text;
  records::SubtitleStyle style;
  bool operator==(const SubtitleFrame&) const = default;
};

}  // namespace pv::export_rules
