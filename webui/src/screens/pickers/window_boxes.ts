// The windows an overlay can pick, as boxes in the overlay page's CSS pixels, and the hit test at the pointer.
// The window list reports physical desktop pixels, so positions and sizes are both divided by the page's device
// pixel ratio, whatever platform the webview claims to be.
import type { DisplayInfo, WindowInfo } from "../../shell/commands";

export const MINIMUM_BOX_WIDTH = 80;
export const MINIMUM_BOX_HEIGHT = 60;

export interface WindowBox {
  window: WindowInfo;
  left: number;
  top: number;
  width: number;
  height: number;
  area: number;
  zOrder: number;
}

export function windowBoxes(windows: readonly WindowInfo[], display: DisplayInfo, devicePixelRatio: number, viewport: { width: number; height: number }): WindowBox[] {
  const ratio = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  const boxes: WindowBox[] = [];
  windows.forEach((window, position) => {
    if (window.display_id !== display.id) return;
    const left = (window.x - display.x) / ratio;
    const top = (window.y - display.y) / ratio;
    const width = window.width / ratio;
    const height = window.height / ratio;
    if (width < MINIMUM_BOX_WIDTH || height < MINIMUM_BOX_HEIGHT) return;
    if (left + width <= 0 || top + height <= 0 || left >= viewport.width || top >= viewport.height) return;
    const zOrder = Number.isFinite(window.z_order) ? window.z_order : position;
    boxes.push({ window, left, top, width, height, area: width * height, zOrder });
  });
  return boxes;
}

// The topmost box under the point (edges included): lowest z order first, then the smaller box.
export function hoveredBox(boxes: readonly WindowBox[], x: number, y: number): WindowBox | null {
  const under = boxes.filter((box) => x >= box.left && x <= box.left + box.width && y >= box.top && y <= box.top + box.height);
  under.sort((a, b) => a.zOrder - b.zOrder || a.area - b.area);
  return under[0] ?? null;
}

// The badge shown when a window has no icon: the first letters of the application name's first two words.
export function appInitials(appName: string): string {
  const initials = appName
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join("");
  return initials || "W";
}
