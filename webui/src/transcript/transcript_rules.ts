// The transcript's pure rules: the segment under the playhead, the m:ss label of a start, and an edit of
// one segment's text by its id.
import type { TranscriptDocument } from "../shell/commands";

// The first segment in list order with start <= t < end whose text is not blank; none without a transcript
// or for a time that is not finite.
export function activeSegmentAt(transcript: TranscriptDocument | null, timeSeconds: number) {
  if (!transcript || !Number.isFinite(timeSeconds)) return null;
  const t = Math.max(0, timeSeconds * 1000);
  return transcript.segments.find((s) => s.start_ms <= t && t < s.end_ms && s.text.trim() !== "") ?? null;
}

// Whole seconds of the start as minutes and two-digit seconds: 75_900 ms -> "1:15".
export function segmentClock(startMs: number): string {
  const seconds = Math.floor(Math.max(0, startMs) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

// A new document with that segment's text replaced; the rest untouched.
export function withSegmentText(transcript: TranscriptDocument, id: string, text: string): TranscriptDocument {
  return { ...transcript, segments: transcript.segments.map((s) => (s.id === id ? { ...s, text } : s)) };
}
