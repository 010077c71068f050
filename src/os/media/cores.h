#pragma once
// The number of cores this process may run on (its affinity, e.g. under taskset), at least 1.

#include "os/cpu/cores.h"

namespace pv::os::media {

using os::usable_cores;

}  // namespace pv::os::media
