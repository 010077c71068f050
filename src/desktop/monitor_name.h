#pragma once
// The name a monitor is shown by: the one its user gave it, else the model its EDID names, else its number.

#include <cstdint>
#include <span>
#include <string>

#include "os/display/display.h"

namespace pv::desktop {

// The model name of an EDID block (its display-name descriptor), trimmed; empty when the block is not an
// EDID or names no model.
std::string edid_model_name(std::span<const uint8_t> edid);

// `id` counts from 1. X names a monitor after its output ("screen", "HDMI-1") unless it was given a name of
// its own (xrandr --setmonitor); an output's name means nothing to a user and is not shown.
std::string monitor_display_name(const os::MonitorRecord& monitor, uint32_t id);

}  // namespace pv::desktop
