// The document's timeline edits: the trim range, the cut points and the pieces between them, removed pieces
// and the speed of a piece. Times are milliseconds of source time.
import type { ExportState, MsRange } from "./export_state";

export const MIN_TRIM_MS = 1000;
export const CUT_EDGE_MS = 250;
export const CUT_SPACING_MS = 120;
export const PLAYBACK_RATES = [1, 1.5, 2, 2.5, 3] as const;

// The trim start a handle may take: 0..end - 1000 (whole ms). A recording shorter than the minimum keeps 0.
export function limitTrimStart(startMs: number, endMs: number): number {
  return Math.round(Math.min(Math.max(0, startMs), Math.max(0, endMs - MIN_TRIM_MS)));
}

// The trim end a handle may take: start + 1000..duration (whole ms); never past the recording's end.
export function limitTrimEnd(endMs: number, startMs: number, durationMs: number): number {
  const lowest = Math.min(startMs + MIN_TRIM_MS, durationMs);
  return Math.round(Math.min(Math.max(lowest, endMs), durationMs));
}

// The trim once the recording's duration is known: a new project's end becomes the full duration; a stored end
// is only clamped into start + 1000..duration. With a recording shorter than a second the range is 0..duration.
export function fitTrimToDuration(trim: MsRange, durationSeconds: number, isNew: boolean): MsRange {
  const durationMs = Math.max(0, durationSeconds * 1000);
  if (durationMs < MIN_TRIM_MS) return { startMs: 0, endMs: durationMs };
  const startMs = Math.min(trim.startMs, Math.max(0, durationMs - MIN_TRIM_MS));
  if (isNew) return { startMs, endMs: durationMs };
  return { startMs, endMs: Math.min(Math.max(trim.endMs, startMs + MIN_TRIM_MS), durationMs) };
}

// [start, the cuts inside the trim range, end], ascending, without duplicates.
export function cutPoints(doc: ExportState): number[] {
  const { startMs, endMs } = doc.trim;
  const inside = doc.timeline.cutsMs.filter((t) => t >= startMs && t <= endMs);
  return [...new Set([startMs, ...inside, endMs])].sort((a, b) => a - b);
}

export function pieces(doc: ExportState): MsRange[] {
  const points = cutPoints(doc);
  const out: MsRange[] = [];
  for (let k = 1; k < points.length; k++) out.push({ startMs: points[k - 1], endMs: points[k] });
  return out;
}

// The piece at `t`: from point k - 1 to point k, k the first point after the first that lies beyond t, else the
// last one.
export function pieceAt(doc: ExportState, t: number): MsRange | null {
  const points = cutPoints(doc);
  if (points.length < 2) return null;
  let k = points.findIndex((p, i) => i >= 1 && p > t);
  if (k < 0) k = points.length - 1;
  return { startMs: points[k - 1], endMs: points[k] };
}

const samePiece = (a: MsRange, b: MsRange) => a.startMs === b.startMs && a.endMs === b.endMs;

export function isRemoved(doc: ExportState, piece: MsRange): boolean {
  return doc.timeline.removedSegments.some((r) => samePiece(r, piece));
}

// A cut at t, unless it lies within 250 ms of a trim end or within 120 ms of another cut.
export function addCut(doc: ExportState, timeMs: number): ExportState {
  const t = Math.round(timeMs);
  const { startMs, endMs } = doc.trim;
  if (t <= startMs + CUT_EDGE_MS || t >= endMs - CUT_EDGE_MS) return doc;
  if (doc.timeline.cutsMs.some((c) => Math.abs(c - t) < CUT_SPACING_MS)) return doc;
  const cutsMs = [...doc.timeline.cutsMs, t].sort((a, b) => a - b);
  return { ...doc, timeline: { ...doc.timeline, cutsMs } };
}

// How many pieces are still kept.
export function keptPieceCount(doc: ExportState): number {
  return pieces(doc).filter((p) => !isRemoved(doc, p)).length;
}

// Whether the timeline offers Remove for this piece: not when it is removed already or the last one kept.
export function canRemovePiece(doc: ExportState, piece: MsRange): boolean {
  return !isRemoved(doc, piece) && keptPieceCount(doc) > 1;
}

export function removePiece(doc: ExportState, piece: MsRange): ExportState {
  if (isRemoved(doc, piece)) return doc;
  const removedSegments = [...doc.timeline.removedSegments, { startMs: piece.startMs, endMs: piece.endMs }];
  return { ...doc, timeline: { ...doc.timeline, removedSegments } };
}

// Sets the speed of the piece under the playhead, replacing any entry for exactly that piece.
export function setPieceSpeed(doc: ExportState, timeMs: number, rate: number): ExportState {
  const piece = pieceAt(doc, timeMs);
  if (!piece) return doc;
  const others = doc.timeline.speedSegments.filter((s) => !samePiece(s, piece));
  return { ...doc, timeline: { ...doc.timeline, speedSegments: [...others, { ...piece, rate }] } };
}

// The speed set for exactly this piece, 1 when none is.
export function pieceRate(doc: ExportState, piece: MsRange): number {
  return doc.timeline.speedSegments.find((s) => samePiece(s, piece))?.rate ?? 1;
}

// The rate the preview plays at: that of the piece under the playhead, 1 when it has none.
export function playbackRateAt(doc: ExportState, timeMs: number): number {
  const piece = pieceAt(doc, timeMs);
  return piece ? pieceRate(doc, piece) : 1;
}

// A playhead inside a removed piece moves to that piece's end; null when it is in a kept one.
export function skipRemoved(doc: ExportState, timeMs: number): number | null {
  const hit = doc.timeline.removedSegments.find((r) => timeMs >= r.startMs && timeMs < r.endMs);
  return hit ? hit.endMs : null;
}
