// The zoom of one frame from the camera path, exactly as the export renders it.

import type { CameraPathSample } from "./records";
import { clamp, f32, fmax, partitionPoint } from "./numeric";

export interface ZoomState {
  scale: number; // at least 1
  offsetX: number; // centre of the zoomed view, normalised source coordinates
  offsetY: number;
}

// Linear interpolation on the path (ascending timestamps), held at both ends, the centre clamped so the
// zoomed view stays inside the source frame.
export function cameraStateAt(t: number, path: readonly CameraPathSample[]): ZoomState {
  if (path.length === 0) return { scale: 1, offsetX: 0.5, offsetY: 0.5 };
  const n = partitionPoint(path, (s) => s.timestamp <= t);
  let zoom: number;
  let x: number;
  let y: number;
  if (n === 0 || n === path.length) {
    const s = n === 0 ? path[0] : path[path.length - 1];
    ({ zoom, x, y } = s);
  } else {
    const a = path[n - 1];
    const b = path[n];
    const u = clamp((t - a.timestamp) / fmax(b.timestamp - a.timestamp, 0.000001), 0, 1);
    zoom = a.zoom + (b.zoom - a.zoom) * u;
    x = a.x + (b.x - a.x) * u;
    y = a.y + (b.y - a.y) * u;
  }
  const scale = fmax(f32(zoom), 1);
  const half = f32(0.5 / scale);
  return { scale, offsetX: clamp(f32(x), half, f32(1 - half)), offsetY: clamp(f32(y), half, f32(1 - half)) };
}
