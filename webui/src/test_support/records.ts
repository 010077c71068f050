// Records as the program sends them, for tests: sensible values, overridden per test.
import type { DisplayInfo, WindowInfo } from "../shell/commands";

// Displays side by side, 1920 x 1080 each, the first one the main display.
export function displayInfo(id: number, fields: Partial<DisplayInfo> = {}): DisplayInfo {
  return {
    id,
    name: `Display ${id}`,
    width: 1920,
    height: 1080,
    scale_factor: 1,
    x: (id - 1) * 1920,
    y: 0,
    is_main: id === 1,
    ...fields,
  };
}

// An 800 x 600 window at the first display's origin, its z order its id.
export function windowInfo(id: number, fields: Partial<WindowInfo> = {}): WindowInfo {
  return {
    id,
    title: `Window ${id}`,
    app_name: "App",
    bundle_id: "",
    process_id: 100 + id,
    z_order: id,
    width: 800,
    height: 600,
    x: 0,
    y: 0,
    display_id: 1,
    scale_factor: 1,
    ...fields,
  };
}
