// Zoom segments as the editor keeps them: each within the recording's bounds, and overlaps resolved by fixed
// rules, whether the list came from the automatic plan, the saved file or an edit.
import type { ZoomSegment } from "../shell/commands";

export type { ZoomSegment };

export const MIN_ZOOM_SECONDS = 1.2;
export const MIN_ZOOM_LEVEL = 1;
export const MAX_ZOOM_LEVEL = 4;
export const PUSH_GAP_SECONDS = 0.05;
export const MIN_AUTO_REMAINDER_SECONDS = 0.05;
export const MERGE_DISTANCE = 0.08;
const TOLERANCE = 1e-6;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function focusAndLevel(segment: ZoomSegment): Pick<ZoomSegment, "x" | "y" | "zoomLevel"> {
  const zoomLevel = clamp(segment.zoomLevel, MIN_ZOOM_LEVEL, MAX_ZOOM_LEVEL);
  const margin = zoomLevel > 1 ? 0.5 / zoomLevel : 0;
  return { zoomLevel, x: clamp(segment.x, margin, 1 - margin), y: clamp(segment.y, margin, 1 - margin) };
}

// Within 0..D, at least 1.2 s long (even past D in a recording shorter than that), level 1..4, focus inside the
// margin the level leaves.
export function normaliseZoomSegment(segment: ZoomSegment, duration: number): ZoomSegment {
  const d = Math.max(0, duration);
  const start = clamp(segment.start, 0, Math.max(0, d - MIN_ZOOM_SECONDS));
  const lower = start + MIN_ZOOM_SECONDS;
  const end = lower > d ? lower : clamp(segment.end, lower, d);
  return { ...segment, start, end, ...focusAndLevel(segment) };
}

function prepare(segment: ZoomSegment, duration: number): ZoomSegment {
  if (segment.source === "manual") return normaliseZoomSegment(segment, duration);
  const d = Math.max(0, duration);
  const start = clamp(segment.start, 0, d);
  return { ...segment, start, end: clamp(segment.end, start, d), ...focusAndLevel(segment) };
}

export function resolveZoomSegments(segments: readonly ZoomSegment[], duration: number): ZoomSegment[] {
  const d = Math.max(0, duration);
  const sorted = segments.map((s) => prepare(s, d)).sort((a, b) => a.start - b.start);
  const kept: ZoomSegment[] = [];
  for (const s of sorted) {
    const k = kept[kept.length - 1];
    if (!k || s.start >= k.end + PUSH_GAP_SECONDS) {
      kept.push(s);
    } else if (Math.hypot(s.x - k.x, s.y - k.y) < MERGE_DISTANCE) {
      kept[kept.length - 1] = { ...k, end: Math.max(k.end, s.end), x: s.x, y: s.y, zoomLevel: Math.max(k.zoomLevel, s.zoomLevel) };
    } else if (k.source !== "manual" && s.source !== "manual") {
      const shortened = { ...k, end: Math.min(k.end, s.start) };
      if (shortened.end - shortened.start < MIN_AUTO_REMAINDER_SECONDS) kept.pop();
      else kept[kept.length - 1] = shortened;
      kept.push(s);
    } else {
      const start = Math.min(d, k.end + PUSH_GAP_SECONDS);
      const pushed = normaliseZoomSegment({ ...s, start, end: Math.max(s.end, start + MIN_ZOOM_SECONDS) }, d);
      if (pushed.end - pushed.start + TOLERANCE >= MIN_ZOOM_SECONDS) kept.push(pushed);
    }
  }
  return kept;
}

export const MANUAL_ZOOM_LEVEL = 2;
export const MANUAL_ZOOM_SECONDS = 2.4;

// A zoom added by clicking the picture at time t, focused on the clicked point, normalised to the recording.
export function manualZoomAt(t: number, x: number, y: number, duration: number): ZoomSegment {
  const end = Number.isFinite(duration) ? Math.min(t + MANUAL_ZOOM_SECONDS, duration) : t + MANUAL_ZOOM_SECONDS;
  const segment: ZoomSegment = { id: `manual-${Math.round(t * 1000)}`, start: t, end, x, y, zoomLevel: MANUAL_ZOOM_LEVEL, source: "manual", edited: true };
  return Number.isFinite(duration) ? normaliseZoomSegment(segment, duration) : segment;
}

// The zoom a right click on the picture takes away: the selected one when it covers the time, else the first
// that does; null when none does.
export function zoomAtTime(segments: readonly ZoomSegment[], time: number, selectedId: string | null): ZoomSegment | null {
  const covering = segments.filter((s) => time >= s.start && time <= s.end);
  return covering.find((s) => s.id === selectedId) ?? covering[0] ?? null;
}
