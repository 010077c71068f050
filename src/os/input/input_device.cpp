#include <algorithm>
#include <thread>

#include "os/input/input.h"

namespace pv::os {

bool InputDevice::next_state(InputSnapshot& out, std::chrono::milliseconds timeout) {
  std::this_thread::sleep_for(std::min(timeout, kInputReadInterval));
  return read(out);
}

}  // namespace pv::os
