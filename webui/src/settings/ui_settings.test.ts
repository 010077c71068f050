import { describe, expect, it } from "vitest";
import { DEFAULT_UI_SETTINGS, parseUiSettings, readUiSettings, writeUiSettings } from "./ui_settings";

describe("reading UiSettings", () => {
  it.each([
    ["a missing key", null, DEFAULT_UI_SETTINGS],
    ["text that is not JSON", "{oops", DEFAULT_UI_SETTINGS],
    ["a JSON array", "[true]", DEFAULT_UI_SETTINGS],
    ["a JSON number", "1", DEFAULT_UI_SETTINGS],
    ["JSON null", "null", DEFAULT_UI_SETTINGS],
    ["an empty object", "{}", DEFAULT_UI_SETTINGS],
    ["the text no for autoZoom", '{"autoZoom":"no"}', { ...DEFAULT_UI_SETTINGS, autoZoom: true }],
    ["the number 1 for showCursor", '{"showCursor":1}', { ...DEFAULT_UI_SETTINGS, showCursor: false }],
    ["the boolean false for autoZoom", '{"autoZoom":false}', { ...DEFAULT_UI_SETTINGS, autoZoom: false }],
    ["booleans true for both opt-ins", '{"showCursor":true,"hideDesktopIcons":true}', { showCursor: true, hideDesktopIcons: true, autoZoom: true }],
  ])("%s", (_, stored, expected) => {
    expect(parseUiSettings(stored)).toEqual(expected);
  });

  it("writes the whole record and reads it back", () => {
    writeUiSettings({ showCursor: true, hideDesktopIcons: false, autoZoom: false });
    expect(JSON.parse(window.localStorage.getItem("vs_settings")!)).toEqual({
      showCursor: true,
      hideDesktopIcons: false,
      autoZoom: false,
    });
    expect(readUiSettings()).toEqual({ showCursor: true, hideDesktopIcons: false, autoZoom: false });
  });
});
