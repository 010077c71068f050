#pragma once
// What a capture back end leaves when a recording ends well.

#include <filesystem>
#include <string>
#include <vector>

namespace pv::capture {

struct CaptureOutcome {
  std::filesystem::path final_path;   // <output folder>/raw.mp4
  std::vector<std::string> warnings;  // what was lost on the way (an audio source that failed), to show or log
};

}  // namespace pv::capture
