#include "recording_commands/recording_shortcuts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"

namespace pv::recording_commands {
namespace {

const records::RecordingShortcuts kDefaults{default_pause_resume_shortcut, default_stop_shortcut};

TEST(RecordingShortcuts, SavedOnesAreReadBackAndAnythingElseGivesTheDefaults) {
  os::ScopedTempDir dir("pv-shortcuts");
  const auto file = dir.path / "settings" / "recording-shortcuts.json";
  EXPECT_EQ(load_recording_shortcuts(file), kDefaults);

  auto saved = save_recording_shortcuts(file, {"shift+ctrl+f9", "Super + End"});
  ASSERT_TRUE(saved) << saved.error().to_string();
  const records::RecordingShortcuts written{"Ctrl+Shift+F9", "Super+End"};
  EXPECT_EQ(*saved, written);
  EXPECT_EQ(load_recording_shortcuts(file), written);

  struct Refused {
    records::RecordingShortcuts wanted;
    const char* error;
  } refused[] = {
      {{"Ctrl+F9", "control+f9"}, "Pause and stop need different shortcuts, not both Ctrl+F9"},
      {{"Shift+P", "Ctrl+S"}, "The shortcut \"Shift+P\" needs Ctrl, Alt or Super"},
      {{"Ctrl+P", "Ctrl+Pause"}, "The shortcut \"Ctrl+Pause\" does not end with a key it can use"},
  };
  for (const auto& r : refused) {
    auto result = save_recording_shortcuts(file, r.wanted);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), r.error);
    EXPECT_EQ(load_recording_shortcuts(file), written) << "a refused change keeps the saved ones";
  }

  const std::pair<const char*, records::RecordingShortcuts> files[] = {
      {"not json", kDefaults},
      {R"({"pause_resume":"Ctrl+F1"})", kDefaults},
      {R"({"pause_resume":"P","stop":"Alt+F2"})", {default_pause_resume_shortcut, "Alt+F2"}},
      {R"({"pause_resume":"Alt+F2","stop":"alt+f2"})", kDefaults},
  };
  for (const auto& [text, expected] : files) {
    std::ofstream(file) << text;
    EXPECT_EQ(load_recording_shortcuts(file), expected) << text;
  }
}

}  // namespace
}  // namespace pv::recording_commands
