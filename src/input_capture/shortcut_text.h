#pragma once
// Keyboard shortcuts written as text, the way the settings show them: modifiers then the key, joined by "+"
// ("Ctrl+Alt+Shift+P"). Reading accepts any case, spaces around the parts and the names Control, Win, Meta
// and Cmd for the modifiers; writing gives Ctrl, Alt, Shift, Super in that order and the key's own name.
// A shortcut needs Ctrl, Alt or Super: with Shift alone or no modifier it would take ordinary typing away.

#include <string>
#include <string_view>

#include "common/error.h"
#include "os/input/key_grab.h"

namespace pv::input_capture {

Result<os::KeyCombination> parse_shortcut(std::string_view text);
std::string shortcut_text(const os::KeyCombination& shortcut);

}  // namespace pv::input_capture
