#include "recorder/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace pv::recorder {
namespace {

uint32_t clamp_to_u32(double value) {
  if (!(value > 0)) return 0;  // also NaN
  if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

uint32_t even(uint32_t n) { return n & ~1u; }

const records::DisplayInfo& display_with_id(const std::vector<records::DisplayInfo>& displays,
                                            std::optional<uint32_t> id) {
  if (id) {
    for (const auto& d : displays) {
      if (d.id == *id) return d;
    }
  }
  return main_display(displays);
}

ResolvedTarget display_target(const records::DisplayInfo& d) {
  return {desktop::DisplayTarget{d.id}, d.width, d.height, d.scale_factor, d.id};
}

}  // namespace

std::pair<uint32_t, uint32_t> fit_capture_size(uint32_t width, uint32_t height) {
  if (width <= max_capture_width && height <= max_capture_height) return {width, height};
  double s = static_cast<double>(max_capture_width) / width;
  double sh = static_cast<double>(max_capture_height) / height;
  if (!std::isnan(sh)) s = std::min(s, sh);
  auto side = [s](uint32_t v) {
    uint32_t n = clamp_to_u32(std::floor(v * s));
    if (n < 3) n = 2;
    return even(n);
  };
  return {side(width), side(height)};
}

Status validate_capture_area(double x, double y, double width, double height) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) {
    return Error("Area coordinates must be finite numbers");
  }
  if (width < min_area_points || height < min_area_points) return Error("Selected area is too small");
  return ok();
}

const records::DisplayInfo& main_display(const std::vector<records::DisplayInfo>& displays) {
  for (const auto& d : displays) {
    if (d.is_main) return d;
  }
  return displays.front();
}

Result<ResolvedTarget> resolve_capture_target(
    const records::RecordingConfig& config, const std::vector<records::DisplayInfo>& displays,
    const std::function<Result<std::vector<records::WindowInfo>>()>& list_windows) {
  if (!config.target) return display_target(display_with_id(displays, config.display_id));
  const auto& target = static_cast<const records::CaptureTargetConfig::variant&>(*config.target);
  if (auto* d = std::get_if<records::CaptureDisplay>(&target)) {
    return display_target(display_with_id(displays, d->display_id));
  }
  if (auto* w = std::get_if<records::CaptureWindow>(&target)) {
    PV_TRY(auto windows, list_windows());
    for (const auto& info : windows) {
      if (info.id != w->window_id) continue;
      desktop::WindowTarget t{info.title, info.app_name, info.bundle_id, info.id,
                              info.x,     info.y,        info.width,     info.height};
      return ResolvedTarget{t, info.width, info.height, info.scale_factor, info.display_id};
    }
    return Error("Selected window is no longer available");
  }
  const auto& area = std::get<records::CaptureArea>(target);
  const records::DisplayInfo& d = display_with_id(displays, area.display_id);
  PV_TRY_STATUS(validate_capture_area(area.x, area.y, area.width, area.height));
  auto side = [&](double points) { return even(std::max(clamp_to_u32(std::round(points * d.scale_factor)), 2u)); };
  return ResolvedTarget{desktop::AreaTarget{area.x, area.y, area.width, area.height, d.id}, side(area.width),
                        side(area.height), d.scale_factor, d.id};
}

capture::RecordingSettings recording_settings(const records::RecordingConfig& request, const ResolvedTarget& resolved,
                                              std::filesystem::path folder,
                                              audio_capture::ChosenSources audio_sources) {
  capture::RecordingSettings settings;
  settings.output_dir = std::move(folder);
  settings.target = resolved.target;
  settings.frame_rate = request.frame_rate;
  std::tie(settings.capture_width, settings.capture_height) = fit_capture_size(resolved.raw_width, resolved.raw_height);
  settings.scale_factor = resolved.scale_factor;
  settings.display_id = resolved.display_id;
  settings.show_cursor = request.show_cursor;
  settings.hide_desktop_icons = request.hide_desktop_icons;
  settings.mic_enabled = request.mic_enabled;
  settings.audio_enabled = request.audio_enabled;
  settings.audio_sources = std::move(audio_sources);
  return settings;
}

}  // namespace pv::recorder
