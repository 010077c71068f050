// The exported cursor from the recorded pointer samples: zero-phase smoothing with the idle fade, and the
// lookup of position, shape and opacity at a source instant, exactly as the export renders it.

import type { CursorType, FrameEvent, RecordingMetadata } from "./records";
import { clamp, f32, partitionPoint, saturatingU64, wrapU64 } from "./numeric";

export interface SmoothedCursorSample {
  frameIndex: number;
  x: number; // desktop units
  y: number;
  opacity: number;
  shape: number; // 0 arrow, 1 hand, 2 i-beam
}

export interface CursorState {
  x: number; // normalised source coordinates
  y: number;
  shape: number;
  opacity: number;
}

export const DEFAULT_CURSOR_STATE: Readonly<CursorState> = { x: 0.5, y: 0.5, shape: 0, opacity: 1 };
export const CURSOR_WAKE_DISTANCE = 0.75;
export const MAX_SMOOTHING_PULL = 0.82;

const SHAPE_NUMBER: Record<CursorType, number> = { arrow: 0, hand: 1, ibeam: 2 };

export function cursorShapeNumber(type: CursorType | number): number {
  return typeof type === "number" ? type : SHAPE_NUMBER[type];
}

export function smoothCursorPath(frameEvents: readonly FrameEvent[], recordingFrameRate: number, smoothing: number, hideWhenIdle: boolean): SmoothedCursorSample[] {
  // A stable sort by frame index.
  const events = frameEvents.map((e, i) => ({ e, i }));
  events.sort((a, b) => a.e.frame_index - b.e.frame_index || a.i - b.i);
  const n = events.length;
  if (n === 0) return [];
  const p = events.map((x) => x.e);

  const alpha = 1 - MAX_SMOOTHING_PULL * clamp(f32(smoothing), 0, 1);
  const fx = new Array<number>(n);
  const fy = new Array<number>(n);
  const bx = new Array<number>(n);
  const by = new Array<number>(n);
  fx[0] = p[0].mouse_x;
  fy[0] = p[0].mouse_y;
  for (let i = 1; i < n; i++) {
    fx[i] = fx[i - 1] + alpha * (p[i].mouse_x - fx[i - 1]);
    fy[i] = fy[i - 1] + alpha * (p[i].mouse_y - fy[i - 1]);
  }
  bx[n - 1] = p[n - 1].mouse_x;
  by[n - 1] = p[n - 1].mouse_y;
  for (let i = n - 2; i >= 0; i--) {
    bx[i] = bx[i + 1] + alpha * (p[i].mouse_x - bx[i + 1]);
    by[i] = by[i + 1] + alpha * (p[i].mouse_y - by[i + 1]);
  }

  const rate = Math.max(recordingFrameRate, 1);
  const fadeFrames = Math.max(Math.round(rate * 0.25), 1);
  let lastMove = p[0].frame_index;
  const out: SmoothedCursorSample[] = [];
  for (let i = 0; i < n; i++) {
    const e = p[i];
    if (i > 0 && Math.hypot(e.mouse_x - p[i - 1].mouse_x, e.mouse_y - p[i - 1].mouse_y) >= CURSOR_WAKE_DISTANCE) {
      lastMove = e.frame_index;
    }
    let opacity = 1;
    if (hideWhenIdle) {
      const idle = Math.max(e.frame_index - lastMove, 0);
      const over = Math.max(idle - rate, 0);
      opacity = clamp(f32(1 - f32(f32(over) / f32(fadeFrames))), 0, 1);
    }
    out.push({
      frameIndex: e.frame_index,
      x: (fx[i] + bx[i]) / 2,
      y: (fy[i] + by[i]) / 2,
      opacity,
      shape: cursorShapeNumber(e.cursor_type),
    });
  }
  return out;
}

// The nearest sample to frame k: an exact match wins, else the later neighbour when strictly nearer, else
// the earlier one.
function nearestSample(path: readonly SmoothedCursorSample[], k: number): number {
  const later = partitionPoint(path, (s) => s.frameIndex < k);
  if (later === 0) return 0;
  if (later === path.length) return path.length - 1;
  if (path[later].frameIndex === k) return later;
  return path[later].frameIndex - k < k - path[later - 1].frameIndex ? later : later - 1;
}

export function cursorStateAt(metadata: RecordingMetadata, path: readonly SmoothedCursorSample[], t: number, k: number, syncOffsetMs: number): CursorState {
  let width: number;
  let height: number;
  if (metadata.display_points_width > 0) {
    width = f32(metadata.display_points_width);
    height = f32(metadata.display_points_height);
  } else if (metadata.screen_width !== 0 && metadata.screen_height !== 0 && metadata.scale_factor !== 0) {
    width = f32(metadata.screen_width / metadata.scale_factor);
    height = f32(metadata.screen_height / metadata.scale_factor);
  } else {
    return { ...DEFAULT_CURSOR_STATE };
  }
  if (width === 0 || height === 0) return { ...DEFAULT_CURSOR_STATE };
  const originX = f32(metadata.display_origin_x);
  const originY = f32(metadata.display_origin_y);
  const normalise = (x: number, y: number) => ({
    x: f32(f32(f32(x) - originX) / width),
    y: f32(f32(f32(y) - originY) / height),
  });

  if (path.length > 0) {
    const s = path[nearestSample(path, k)];
    return { ...normalise(s.x, s.y), shape: s.shape, opacity: s.opacity };
  }
  const events = metadata.events;
  if (events.length === 0) return { ...DEFAULT_CURSOR_STATE };
  // Unsigned wrapping arithmetic as the export does it, so a negative offset works against any base.
  const base = metadata.first_frame_pts ?? metadata.start_time_ns;
  const target = wrapU64(saturatingU64(t * 1e9) + syncOffsetMs * 1e6 + base);
  const after = partitionPoint(events, (e) => e.timestamp_ns < target);
  let x: number;
  let y: number;
  if (after === 0) {
    ({ mouse_x: x, mouse_y: y } = events[0]);
  } else if (after === events.length) {
    ({ mouse_x: x, mouse_y: y } = events[events.length - 1]);
  } else {
    const a = events[after - 1];
    const b = events[after];
    if (a.timestamp_ns === b.timestamp_ns) {
      x = a.mouse_x;
      y = a.mouse_y;
    } else {
      const u = Math.min((target - a.timestamp_ns) / (b.timestamp_ns - a.timestamp_ns), 1);
      x = a.mouse_x + (b.mouse_x - a.mouse_x) * u;
      y = a.mouse_y + (b.mouse_y - a.mouse_y) * u;
    }
  }
  return { ...normalise(x, y), shape: 0, opacity: 1 };
}
