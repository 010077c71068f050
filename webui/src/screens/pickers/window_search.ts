// The window list picker's search and grouping.
import type { WindowInfo } from "../../shell/commands";

// The windows whose application name, title or bundle id holds the trimmed query, case-insensitively.
export function searchWindows(windows: readonly WindowInfo[], query: string): WindowInfo[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [...windows];
  return windows.filter((w) => [w.app_name, w.title, w.bundle_id].some((field) => field.toLowerCase().includes(needle)));
}

export interface WindowGroup {
  appName: string;
  windows: WindowInfo[];
}

// Grouped by application name (`unnamed` when empty), in order of first appearance.
export function groupWindows(windows: readonly WindowInfo[], unnamed = "Window"): WindowGroup[] {
  const groups = new Map<string, WindowInfo[]>();
  for (const window of windows) {
    const name = window.app_name || unnamed;
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name)!.push(window);
  }
  return Array.from(groups, ([appName, list]) => ({ appName, windows: list }));
}
