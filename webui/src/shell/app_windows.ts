// The program's windows: the page mode each one loads (`index.html?mode=...`) and the label the shell knows it
// by. The one table of both; everything else asks it.
export type PageMode = "main" | "overlay" | "recording-control" | "camera" | "crop" | "settings";

interface AppWindow {
  mode: PageMode;
  // The window's label; overlays add their monitor's index to it.
  label: string;
  perMonitor: boolean;
}

export const APP_WINDOWS = {
  main: { mode: "main", label: "main", perMonitor: false },
  overlay: { mode: "overlay", label: "overlay_monitor_", perMonitor: true },
  recordingControl: { mode: "recording-control", label: "recording_control", perMonitor: false },
  camera: { mode: "camera", label: "camera", perMonitor: false },
  crop: { mode: "crop", label: "crop-editor", perMonitor: false },
  settings: { mode: "settings", label: "settings", perMonitor: false },
} as const satisfies Record<string, AppWindow>;

export type AppWindowName = keyof typeof APP_WINDOWS;

const PAGE_MODES = Object.values(APP_WINDOWS).map((w) => w.mode) as readonly PageMode[];

// The screen a `mode` query value selects: the main window's for a missing or unknown value.
export function parsePageMode(value: string | null): PageMode {
  return value !== null && value !== "main" && PAGE_MODES.includes(value as PageMode) ? (value as PageMode) : "main";
}

// The label of a window; `monitor` is the overlay's monitor index.
export function windowLabel(name: AppWindowName, monitor = 0): string {
  const window = APP_WINDOWS[name];
  return window.perMonitor ? `${window.label}${monitor}` : window.label;
}

// Which of the program's windows a label names, or null for a label the program never gives.
export function windowOfLabel(label: string): AppWindowName | null {
  for (const [name, window] of Object.entries(APP_WINDOWS) as [AppWindowName, AppWindow][]) {
    if (window.perMonitor ? /^\d+$/.test(label.slice(window.label.length)) && label.startsWith(window.label) : label === window.label) {
      return name;
    }
  }
  return null;
}
