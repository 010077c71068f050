// Cost of painting the overlay images on the CPU: one subtitle cue per look at 1080p and 2160p (the font
// loaded once, as a renderer does), the font lookup itself, and the shortcut label. Prints milliseconds per
// image (median of several rounds). Not run by ctest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "export/overlays/shortcut_texture.h"
#include "export/overlays/subtitle_texture.h"

namespace {

using pv::export_overlays::SubtitleFrame;

constexpr int kRounds = 9;

double median_ms(const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  double load_ms = 0;
  std::unique_ptr<pv::export_overlays::SubtitleFont> font;
  load_ms = median_ms([&] { font = pv::export_overlays::load_subtitle_font(false); });
  if (!font) {
    std::fprintf(stderr, "no subtitle font with Chinese glyphs on this machine\n");
    return 1;
  }
  std::printf("font lookup and open: %.2f ms\n", load_ms);
  const char* looks[] = {"clean", "outline", "boxed"};
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (int look = 0; look < 3; ++look) {
      SubtitleFrame frame{"The quick brown fox jumps over the lazy dog 敏捷的棕色狐狸跳过了懒狗", {}};
      frame.style.preset = static_cast<pv::records::SubtitlePreset>(look);
      const double ms = median_ms([&] { (void)pv::export_overlays::render_subtitle_texture(*font, w, h, frame); });
      std::printf("subtitle %dx%d %-7s two lines: %.2f ms\n", w, h, looks[look], ms);
    }
  }
  const double label_ms = median_ms([] { (void)pv::export_overlays::render_shortcut_texture("CTRL + SHIFT + S"); });
  std::printf("shortcut label: %.3f ms\n", label_ms);
  return 0;
}
