// The motion-blur factors of a frame, exactly as the export computes them.

import type { ZoomState } from "./camera_state";
import { clamp, f32, fmax } from "./numeric";

export interface ZoomMotion {
  ratio: number;
  x: number;
  y: number;
}

export interface CursorMotion {
  x: number;
  y: number;
}

// Below the lower bound a still view, above the upper one a jump (a cut): neither is blurred.
export const MIN_MOTION = f32(0.00001);
export const MAX_ZOOM_CHANGE = f32(0.1);
export const MAX_CURSOR_STEP = f32(0.1);

export function zoomMotionBlur(current: ZoomState, previous: ZoomState, enabled: boolean): ZoomMotion {
  const none = { ratio: 1, x: 0, y: 0 };
  if (!enabled) return none;
  const ratio = f32(f32(current.scale) / fmax(f32(previous.scale), 1));
  const change = f32(f32(Math.abs(ratio - 1)) + f32(Math.abs(f32(current.offsetX) - f32(previous.offsetX))) + f32(Math.abs(f32(current.offsetY) - f32(previous.offsetY))));
  if (!(change >= MIN_MOTION && change <= MAX_ZOOM_CHANGE)) return none;
  return {
    ratio,
    x: f32(f32(previous.offsetX) - f32(f32(current.offsetX) * ratio)),
    y: f32(f32(previous.offsetY) - f32(f32(current.offsetY) * ratio)),
  };
}

// k = min(0.02 / d, clamp(strength, 0, 1) x fps / 60) for a step d within the blurred range, else 0.
export function cursorMotionFactor(currentX: number, currentY: number, previousX: number, previousY: number, fps: number, strength: number): number {
  const d = f32(Math.hypot(f32(previousX) - f32(currentX), f32(previousY) - f32(currentY)));
  if (!(d >= MIN_MOTION && d <= MAX_CURSOR_STEP)) return 0;
  return Math.min(f32(0.02 / d), f32(f32(clamp(f32(strength), 0, 1) * f32(fps)) / 60));
}

export function cursorMotionBlur(currentX: number, currentY: number, previousX: number, previousY: number, fps: number, strength: number): CursorMotion {
  const k = cursorMotionFactor(currentX, currentY, previousX, previousY, fps, strength);
  if (k === 0) return { x: 0, y: 0 };
  return { x: f32(f32(f32(previousX) - f32(currentX)) * k), y: f32(f32(f32(previousY) - f32(currentY)) * k) };
}
