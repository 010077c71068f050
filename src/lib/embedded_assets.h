#pragma once
// The front end's files as built into the program (webui/dist when it was built, else a small page that says
// so). Generated at build time; immutable.
#include "os/shell/assets.h"

namespace pv::app {
shell::AssetTable embedded_assets();
}  // namespace pv::app
