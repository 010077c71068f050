#pragma once
// How a recording start turns the front end's target choice into what is captured: the resolved target, its
// size in pixels, its scale factor and its display. Pure functions over the display and window lists, so every
// rule is tested without a display server.
//
// Threads: any.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "capture/capture_params.h"
#include "common/error.h"
#include "desktop/capture_target.h"
#include "records/recording.h"

namespace pv::recorder {

// The largest video we encode: 4K UHD. Larger targets are scaled down to fit, keeping their aspect.
inline constexpr uint32_t max_capture_width = 3840;
inline constexpr uint32_t max_capture_height = 2160;
// An area smaller than this (in points) is almost surely a mis-drag in the selection overlay.
inline constexpr double min_area_points = 128.0;

// Within the limits the size is kept as it is (odd sides too); beyond them it is scaled to fit, floored,
// at least 2 and made even on each side.
std::pair<uint32_t, uint32_t> fit_capture_size(uint32_t width, uint32_t height);

// Finite values and at least 128 x 128 points; the origin is not checked against the display.
Status validate_capture_area(double x, double y, double width, double height);

struct ResolvedTarget {
  desktop::CaptureTarget target;
  uint32_t raw_width = 0;
  uint32_t raw_height = 0;
  double scale_factor = 1.0;
  uint32_t display_id = 0;
};

// The main display: the first marked main, else the first of the list (which must not be empty).
const records::DisplayInfo& main_display(const std::vector<records::DisplayInfo>& displays);

// Resolves the configured target against the lists. Windows are listed only when a window target asks for
// them (the list is slower to make than the display list).
Result<ResolvedTarget> resolve_capture_target(
    const records::RecordingConfig& config, const std::vector<records::DisplayInfo>& displays,
    const std::function<Result<std::vector<records::WindowInfo>>()>& list_windows);

// The settings of the recording `request` starts in `folder`, once its target is resolved: the target's size
// fitted to the encoder's limits (fit_capture_size), its display, the request's switches and the devices the
// audio takes.
capture::RecordingSettings recording_settings(const records::RecordingConfig& request, const ResolvedTarget& resolved,
                                              std::filesystem::path folder, audio_capture::ChosenSources audio_sources);

}  // namespace pv::recorder
