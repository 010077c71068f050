#include "transcription/recognizer_threads.h"

#include <algorithm>

namespace pv::transcription {

int recognizer_threads(int usable_cores) { return std::clamp(usable_cores, 1, most_recognizer_threads); }

}  // namespace pv::transcription
