#include "desktop/monitor_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv::desktop {
namespace {

// A 128-byte EDID base block with the given 18-byte descriptors from offset 54.
std::vector<uint8_t> edid_with(const std::vector<std::vector<uint8_t>>& descriptors) {
  std::vector<uint8_t> block = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  block.resize(128, 0);
  size_t at = 54;
  for (const auto& d : descriptors) {
    std::copy(d.begin(), d.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    at += 18;
  }
  return block;
}

// A display descriptor: tag, then 13 bytes of text ended by a line feed and padded with spaces.
std::vector<uint8_t> text_descriptor(uint8_t tag, const std::string& text) {
  std::vector<uint8_t> d = {0, 0, 0, tag, 0};
  for (char c : text) d.push_back(static_cast<uint8_t>(c));
  if (d.size() < 18) d.push_back('\n');
  d.resize(18, ' ');
  return d;
}

const std::vector<uint8_t> timing = {0x02, 0x3a, 0x80, 0x18, 0x71, 0x38, 0x2d, 0x40, 0x58,
                                     0x2c, 0x45, 0x00, 0x56, 0x50, 0x21, 0x00, 0x00, 0x1e};

TEST(EdidModelName, ReadsTheNameDescriptorWherever) {
  struct Case {
    const char* what;
    std::vector<uint8_t> edid;
    const char* model;
  } cases[] = {
      {"after a timing and a serial",
       edid_with({timing, text_descriptor(0xff, "SN123"), text_descriptor(0xfc, "DELL U2720Q")}), "DELL U2720Q"},
      {"thirteen characters, no line feed", edid_with({text_descriptor(0xfc, "ABCDEFGHIJKLM")}), "ABCDEFGHIJKLM"},
      {"no name descriptor", edid_with({timing, text_descriptor(0xff, "SN123")}), ""},
      {"blank name", edid_with({text_descriptor(0xfc, "   ")}), ""},
      {"no EDID header", std::vector<uint8_t>(128, 0), ""},
      {"too short", std::vector<uint8_t>{0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00}, ""},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(edid_model_name(c.edid), c.model) << c.what;
}

TEST(MonitorDisplayName, OwnNameElseModelElseNumber) {
  const auto model = edid_with({text_descriptor(0xfc, "LG HDR 4K")});
  struct Case {
    os::MonitorRecord monitor;
    const char* shown;
  } cases[] = {
      {{"screen", {0, 0, 1920, 1080}, true, "screen", {}}, "Display 2"},     // Xvfb's one output
      {{"HDMI-1", {0, 0, 1920, 1080}, true, "HDMI-1", model}, "LG HDR 4K"},  // named after its output
      {{"pv-left", {0, 0, 960, 1080}, true, "screen", model}, "pv-left"},    // given its own name
      {{"", {0, 0, 960, 1080}, true, "", {}}, "Display 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor_display_name(c.monitor, 2), c.shown) << c.monitor.name;
}

}  // namespace
}  // namespace pv::desktop
