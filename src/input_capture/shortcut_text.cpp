#include "input_capture/shortcut_text.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace pv::input_capture {
namespace {

struct NamedKey {
  std::string_view name;
  uint16_t vk;
};

// The keys a shortcut may end with besides letters, digits and F1-F12.
constexpr NamedKey kNamedKeys[] = {
    {"Space", 0x20},    {"Enter", 0x0D},  {"Tab", 0x09},  {"Backspace", 0x08}, {"Escape", 0x1B},
    {"Insert", 0x2D},   {"Delete", 0x2E}, {"Home", 0x24}, {"End", 0x23},       {"PageUp", 0x21},
    {"PageDown", 0x22}, {"Left", 0x25},   {"Up", 0x26},   {"Right", 0x27},     {"Down", 0x28},
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::optional<uint16_t> key_by_name(std::string_view name) {
  const std::string n = lower(name);
  if (n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0])))
    return static_cast<uint16_t>(0x41 + (n[0] - 'a'));
  if (n.size() == 1 && std::isdigit(static_cast<unsigned char>(n[0])))
    return static_cast<uint16_t>(0x30 + (n[0] - '0'));
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f' &&
      std::all_of(n.begin() + 1, n.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    const int number = std::stoi(n.substr(1));
    if (number >= 1 && number <= 12) return static_cast<uint16_t>(0x70 + number - 1);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (lower(key.name) == n) return key.vk;
  }
  return std::nullopt;
}

std::string key_name(uint16_t vk) {
  if (vk >= 0x41 && vk <= 0x5A) return std::string(1, static_cast<char>(vk));
  if (vk >= 0x30 && vk <= 0x39) return std::string(1, static_cast<char>(vk));
  if (vk >= 0x70 && vk <= 0x7B) return "F" + std::to_string(vk - 0x70 + 1);
  for (const NamedKey& key : kNamedKeys) {
    if (key.vk == vk) return std::string(key.name);
  }
  return "?";
}

}  // namespace

Result<os::KeyCombination> parse_shortcut(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t plus = text.find('+', start);
    parts.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  const std::string quoted = "\"" + std::string(text) + "\"";
  os::KeyCombination out;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string m = lower(parts[i]);
    if (m == "ctrl" || m == "control") {
      out.ctrl = true;
    } else if (m == "shift") {
      out.shift = true;
    } else if (m == "alt") {
      out.alt = true;
    } else if (m == "super" || m == "win" || m == "meta" || m == "cmd") {
      out.super = true;
    } else {
      return Error("Unknown modifier \"" + std::string(parts[i]) + "\" in the shortcut " + quoted);
    }
  }
  const auto key = key_by_name(parts.back());
  if (!key) return Error("The shortcut " + quoted + " does not end with a key it can use");
  out.vk = *key;
  if (!out.ctrl && !out.alt && !out.super) return Error("The shortcut " + quoted + " needs Ctrl, Alt or Super");
  return out;
}

std::string shortcut_text(const os::KeyCombination& shortcut) {
  std::string out;
  if (shortcut.ctrl) out += "Ctrl+";
  if (shortcut.alt) out += "Alt+";
  if (shortcut.shift) out += "Shift+";
  if (shortcut.super) out += "Super+";
  return out + key_name(shortcut.vk);
}

}  // namespace pv::input_capture
