#include "input_capture/shortcut_text.h"

#include <gtest/gtest.h>

namespace pv::input_capture {
namespace {

TEST(ShortcutText, ReadsAndWritesTheSettingsForm) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"Ctrl+Alt+Shift+P", "Ctrl+Alt+Shift+P"},
      {"shift + ctrl + alt + s", "Ctrl+Alt+Shift+S"},
      {"Control+F9", "Ctrl+F9"},
      {"Win+Shift+pageup", "Shift+Super+PageUp"},
      {"Alt+0", "Alt+0"},
      {"Meta+F12", "Super+F12"},
      {"Ctrl+Space", "Ctrl+Space"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().to_string();
    EXPECT_EQ(shortcut_text(*parsed), c.written) << c.text;
    EXPECT_EQ(parse_shortcut(shortcut_text(*parsed)).value_or(os::KeyCombination{}), *parsed) << c.text;
  }
  EXPECT_EQ(parse_shortcut("Ctrl+Shift+K").value_or(os::KeyCombination{}),
            (os::KeyCombination{0x4B, true, true, false, false}));
}

TEST(ShortcutText, RefusesWhatWouldTakeTypingAwayOrCannotBeGrabbed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"P", "The shortcut \"P\" needs Ctrl, Alt or Super"},
      {"Shift+P", "The shortcut \"Shift+P\" needs Ctrl, Alt or Super"},
      {"Ctrl+", "The shortcut \"Ctrl+\" does not end with a key it can use"},
      {"Ctrl+F13", "The shortcut \"Ctrl+F13\" does not end with a key it can use"},
      {"Ctrl+Alt", "The shortcut \"Ctrl+Alt\" does not end with a key it can use"},
      {"Hyper+P", "Unknown modifier \"Hyper\" in the shortcut \"Hyper+P\""},
      {"", "The shortcut \"\" does not end with a key it can use"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().to_string(), c.error);
  }
}

}  // namespace
}  // namespace pv::input_capture
