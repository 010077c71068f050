// The test services answer: an X server with a window manager, and PulseAudio with its two null sinks.
#include <gtest/gtest.h>

#include "os/process/process.h"

namespace pv {
namespace {

TEST(TestServices, XServerAndWindowManagerAnswer) {
  auto out = os::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
  ASSERT_TRUE(out) << out.error().to_string();
  EXPECT_TRUE(out->status.success()) << out->stderr_text;
  EXPECT_NE(out->stdout_text.find("window id"), std::string::npos);
}

TEST(TestServices, PulseAudioHasSpeakerAndMic) {
  auto out = os::run({"pactl", "info"});
  ASSERT_TRUE(out) << out.error().to_string();
  EXPECT_NE(out->stdout_text.find("Default Sink: speaker"), std::string::npos) << out->stdout_text;
  EXPECT_NE(out->stdout_text.find("Default Source: mic"), std::string::npos) << out->stdout_text;
}

}  // namespace
}  // namespace pv
