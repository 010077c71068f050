// The export timeline: the kept stretches of source time (trim range minus removed segments), each with its
// speed, mapping output time to source time and back, exactly as the export renders it.

import type { RemovedSegment, SpeedSegment } from "./records";
import { fmax, fmin } from "./numeric";

export interface TimelineSegment {
  start: number; // source seconds
  end: number;
  speed: number; // 1..3
}

export const CUT_POINT_MERGE_SECONDS = 0.0001;
export const MIN_SPEED = 1;
export const MAX_SPEED = 3;
export const EMPTY_TIMELINE_TEXT = "Timeline cannot remove every video segment";

function clampTo(x: number, a: number, b: number): number {
  return fmin(fmax(x, a), b);
}

// The total order of doubles for the values a request can hold (-0 before +0).
function totalOrder(x: number, y: number): number {
  if (x < y) return -1;
  if (x > y) return 1;
  const xNeg = Object.is(x, -0);
  const yNeg = Object.is(y, -0);
  return xNeg === yNeg ? 0 : xNeg ? -1 : 1;
}

export function buildExportTimeline(trimStart: number, trimEnd: number, removed: readonly RemovedSegment[], speed: readonly SpeedSegment[]): TimelineSegment[] {
  const a = fmax(trimStart, 0);
  const b = fmax(trimEnd, a);
  if (!(a < b)) return [];
  const cuts = [a, b];
  for (const r of removed) cuts.push(clampTo(r.start, a, b), clampTo(r.end, a, b));
  for (const s of speed) cuts.push(clampTo(s.start, a, b), clampTo(s.end, a, b));
  cuts.sort(totalOrder);
  const kept: number[] = [];
  for (const p of cuts) {
    if (kept.length === 0 || Math.abs(p - kept[kept.length - 1]) >= CUT_POINT_MERGE_SECONDS) kept.push(p);
  }
  const out: TimelineSegment[] = [];
  for (let i = 0; i + 1 < kept.length; i++) {
    const p = kept[i];
    const q = kept[i + 1];
    if (!(p < q)) continue;
    const m = (p + q) / 2;
    if (removed.some((r) => r.start <= m && m < r.end)) continue;
    const hit = speed.find((s) => s.start <= m && m < s.end);
    const rate = hit ? fmin(fmax(hit.rate, MIN_SPEED), MAX_SPEED) : 1;
    out.push({ start: p, end: q, speed: rate });
  }
  return out;
}

export function segmentOutputDuration(segment: TimelineSegment): number {
  return fmax(0, segment.end - segment.start) / fmax(segment.speed, 0.001);
}

export function timelineDuration(timeline: readonly TimelineSegment[]): number {
  let total = 0;
  for (const segment of timeline) total += segmentOutputDuration(segment);
  return total;
}

export function timelineFrameCount(timeline: readonly TimelineSegment[], frameRate: number): number {
  const frames = Math.ceil(timelineDuration(timeline) * frameRate);
  return frames > 0 ? frames : 0;
}

// The source instant at output time t: before 0 the first segment's start, at or past the end the last
// segment's end; null for an empty timeline.
export function sourceTimeAt(outputTime: number, timeline: readonly TimelineSegment[]): number | null {
  let acc = 0;
  for (let i = 0; i < timeline.length; i++) {
    const segment = timeline[i];
    const dur = segmentOutputDuration(segment);
    if (i + 1 === timeline.length || acc + dur > outputTime) {
      const local = fmin(fmax(outputTime - acc, 0), fmax(dur, 0));
      return clampTo(segment.start + segment.speed * local, segment.start, segment.end);
    }
    acc += dur;
  }
  return null;
}

// The output time of a source instant, or null when it was trimmed or removed.
export function outputTimeOf(sourceTime: number, timeline: readonly TimelineSegment[]): number | null {
  let acc = 0;
  for (let i = 0; i < timeline.length; i++) {
    const segment = timeline[i];
    const last = i + 1 === timeline.length;
    if (segment.start <= sourceTime && (sourceTime < segment.end || (last && sourceTime <= segment.end))) {
      return acc + fmax(0, sourceTime - segment.start) / fmax(segment.speed, 0.001);
    }
    acc += segmentOutputDuration(segment);
  }
  return null;
}
