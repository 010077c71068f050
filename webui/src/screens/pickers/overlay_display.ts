// Which display an overlay window covers, from its page query (the monitor's physical origin and index) and
// the page's device pixel ratio.
import type { DisplayInfo } from "../../shell/commands";

// How far, in either axis, a display's origin may lie from the overlay's and still be its display.
export const OVERLAY_MATCH_TOLERANCE = 50;

export function matchOverlayDisplay(displays: readonly DisplayInfo[], x: number, y: number, index: number | null, devicePixelRatio: number): DisplayInfo | null {
  if (displays.length === 0) return null;
  const points: [number, number][] = [[x, y]];
  if (Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(devicePixelRatio) && devicePixelRatio > 0) {
    points.push([x / devicePixelRatio, y / devicePixelRatio]);
  }
  for (const [px, py] of points) {
    if (!Number.isFinite(px) || !Number.isFinite(py)) continue;
    let best: DisplayInfo | null = null;
    let bestDistance = Infinity;
    for (const display of displays) {
      const dx = Math.abs(display.x - px);
      const dy = Math.abs(display.y - py);
      if (dx > OVERLAY_MATCH_TOLERANCE || dy > OVERLAY_MATCH_TOLERANCE) continue;
      const distance = dx * dx + dy * dy;
      if (distance < bestDistance) {
        best = display;
        bestDistance = distance;
      }
    }
    if (best) return best;
  }
  if (index !== null && Number.isInteger(index) && index >= 0 && index < displays.length) return displays[index];
  return displays[0];
}
