// The front end's own preferences, kept as one JSON object in local storage (shared by all windows).
export const UI_SETTINGS_KEY = "vs_settings";

export interface UiSettings {
  showCursor: boolean;
  hideDesktopIcons: boolean;
  autoZoom: boolean;
}

export const DEFAULT_UI_SETTINGS: UiSettings = { showCursor: false, hideDesktopIcons: false, autoZoom: true };

// Anything unreadable gives the defaults; the two opt-ins need a stored `true`, the opt-out a stored `false`.
export function parse_ui_settings(text: string | null): UiSettings {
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

export function readUiSettings(): UiSettings {
  try {
    return parse_ui_settings(window.localStorage.getItem(UI_SETTINGS_KEY));
  } catch {
    return { ...DEFAULT_UI_SETTINGS };
  }
}

// Always stores the whole record.
export function writeUiSettings(settings: UiSettings): void {
  const whole: UiSettings = {
    showCursor: settings.showCursor,
    hideDesktopIcons: settings.hideDesktopIcons,
    autoZoom: settings.autoZoom,
  };
  window.localStorage.setItem(UI_SETTINGS_KEY, JSON.stringify(whole));
}
