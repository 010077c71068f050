#include "desktop/monitor_name.h"

#include <algorithm>
#include <array>

#include "desktop/text_cleanup.h"

namespace pv::desktop {
namespace {

constexpr size_t kMaxMonitorNameChars = 32;
constexpr std::array<uint8_t, 8> kEdidHeader = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
constexpr size_t kBaseBlockSize = 128;
constexpr size_t kFirstDescriptor = 54, kDescriptorSize = 18, kDescriptors = 4;
constexpr uint8_t kNameTag = 0xfc;

}  // namespace

std::string edid_model_name(std::span<const uint8_t> edid) {
  if (edid.size() < kBaseBlockSize || !std::equal(kEdidHeader.begin(), kEdidHeader.end(), edid.begin())) return {};
  for (size_t i = 0; i < kDescriptors; ++i) {
    std::span<const uint8_t> d = edid.subspan(kFirstDescriptor + i * kDescriptorSize, kDescriptorSize);
    // A display descriptor starts with a zero pixel clock; its tag says what its 13 bytes of text are.
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != kNameTag) continue;
    std::string name;
    for (uint8_t c : d.subspan(5)) {
      if (c == '\n') break;
      name.push_back(static_cast<char>(c));
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    return clean_window_text(name, kMaxMonitorNameChars);
  }
  return {};
}

std::string monitor_display_name(const os::MonitorRecord& monitor, uint32_t id) {
  std::string own = clean_window_text(monitor.name, kMaxMonitorNameChars);
  if (!own.empty() && monitor.name != monitor.output) return own;
  std::string model = edid_model_name(monitor.edid);
  if (!model.empty()) return model;
  return "Display " + std::to_string(id);
}

}  // namespace pv::desktop
