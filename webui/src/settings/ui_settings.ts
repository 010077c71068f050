// The front end's own preferences, kept as one JSON object in local storage (shared by all windows).
import { storedSetting } from "./stored_setting";

export const UI_SETTINGS_KEY = "vs_settings";

export interface UiSettings {
  showCursor: boolean;
  hideDesktopIcons: boolean;
  autoZoom: boolean;
}

export const DEFAULT_UI_SETTINGS: UiSettings = { showCursor: false, hideDesktopIcons: false, autoZoom: true };

// Anything unreadable gives the defaults; the two opt-ins need a stored `true`, the opt-out a stored `false`.
export function parseUiSettings(text: string | null): UiSettings {
  if (text === null) return { ...DEFAULT_UI_SETTINGS };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ...DEFAULT_UI_SETTINGS };
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_UI_SETTINGS };
  const record = value as Record<string, unknown>;
  return {
    showCursor: record.showCursor === true,
    hideDesktopIcons: record.hideDesktopIcons === true,
    autoZoom: record.autoZoom !== false,
  };
}

// Always the whole record, and nothing else.
function serializeUiSettings(settings: UiSettings): string {
  const whole: UiSettings = {
    showCursor: settings.showCursor,
    hideDesktopIcons: settings.hideDesktopIcons,
    autoZoom: settings.autoZoom,
  };
  return JSON.stringify(whole);
}

// Written by the settings window; the main window follows it through `useStoredSetting(uiSettings)`.
export const uiSettings = storedSetting<UiSettings>({
  key: UI_SETTINGS_KEY,
  changeEvent: "vs-settings-change",
  parse: parseUiSettings,
  serialize: serializeUiSettings,
});

export function readUiSettings(): UiSettings {
  return uiSettings.get();
}

export function writeUiSettings(settings: UiSettings): void {
  uiSettings.set(settings);
}
