#include "transcription/recognizer_threads.h"

#include <algorithm>

namespace pv::transcription {

int recognizer_threads(int usable_cores, double busy_share) {
  if (busy_share >= busy_cores_share) return most_recognizer_threads;
  return std::clamp(usable_cores, 1, most_recognizer_threads);
}

}  // namespace pv::transcription
