import { describe, expect, it } from "vitest";
import { shortcutFromKeyEvent } from "./shortcut_keys";

const press = (code: string, mods: string) => ({
  code,
  ctrlKey: mods.includes("c"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
  metaKey: mods.includes("m"),
});

describe("a key press as a shortcut", () => {
  it.each([
    ["KeyP", "cas", "Ctrl+Alt+Shift+P"],
    ["KeyS", "sc", "Ctrl+Shift+S"],
    ["Digit7", "a", "Alt+7"],
    ["F9", "m", "Super+F9"],
    ["F12", "c", "Ctrl+F12"],
    ["ArrowUp", "ca", "Ctrl+Alt+Up"],
    ["PageDown", "c", "Ctrl+PageDown"],
    ["KeyQ", "", "Q"],
  ])("%s with %s", (code, mods, text) => {
    expect(shortcutFromKeyEvent(press(code, mods))).toBe(text);
  });

  it.each(["ControlLeft", "ShiftRight", "AltLeft", "MetaLeft", "F13", "Numpad1", "IntlBackslash", "CapsLock"])("%s alone makes no shortcut yet", (code) => {
    expect(shortcutFromKeyEvent(press(code, "c"))).toBeNull();
  });
});
