// The subtitle the preview shows: the transcript's segment at a time, and its text style, sized from the
// preview box so it scales with it.
import type { CSSProperties } from "react";
import type { TranscriptDocument, TranscriptSegment } from "../shell/commands";
import type { ExportState } from "../editor/export_state";

type SubtitleStyle = ExportState["subtitles"];

// The first segment in list order with start <= t < end whose text is not blank.
export function activeSubtitleAt(transcript: TranscriptDocument | null, seconds: number): TranscriptSegment | null {
  if (!transcript || !Number.isFinite(seconds)) return null;
  const t = Math.max(0, seconds * 1000);
  return transcript.segments.find((s) => s.start_ms <= t && t < s.end_ms && s.text.trim() !== "") ?? null;
}

const clamp = (v: number, lo: number, hi: number, fallback: number) => (Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : fallback);

const FAMILIES = {
  serif: '"Songti SC", "STSong", "SimSun", "Noto Serif CJK SC", serif',
  sans: '"PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", sans-serif',
};

// Sizes in container units of the preview box (cqmin: 1/100 of its smaller side).
export function subtitleCss(style: SubtitleStyle): CSSProperties {
  const lines = Math.round(clamp(style.maxLines, 1, 3, 2));
  const base: CSSProperties = {
    position: "absolute",
    top: `${clamp(style.position, 0.55, 0.92, 0.84) * 100}%`,
    left: "50%",
    transform: "translate(-50%, -50%)",
    maxWidth: `min(86%, ${clamp(style.maxWidth, 0.55, 0.94, 0.86) * 100}%)`,
    fontSize: `${clamp(style.fontSize, 32, 80, 52) / 10.8}cqmin`,
    color: /^#[0-9a-fA-F]{6}$/.test(style.color) ? style.color : "#FFFFFF",
    fontFamily: style.fontFamily === "serif" ? FAMILIES.serif : FAMILIES.sans,
    fontWeight: clamp(style.fontWeight, 500, 900, 700),
    lineHeight: clamp(style.lineHeight, 0.9, 1.6, 1.18),
    letterSpacing: `${clamp(style.letterSpacing, -0.04, 0.2, 0)}em`,
    textAlign: "center",
    whiteSpace: "pre-wrap",
    lineBreak: "strict",
    overflowWrap: "anywhere",
    display: "-webkit-box",
    WebkitBoxOrient: "vertical",
    WebkitLineClamp: lines,
    overflow: "hidden",
  };
  if (style.preset === "boxed") {
    return { ...base, background: "rgba(10, 10, 13, 0.82)", borderRadius: "0.55em", padding: "0.28em 0.65em", boxShadow: "0 10px 30px rgba(0, 0, 0, 0.28)" };
  }
  if (style.preset === "clean") return { ...base, textShadow: "0 2px 10px rgba(0, 0, 0, 0.92)" };
  return { ...base, WebkitTextStroke: "0.075em rgba(0, 0, 0, 0.92)", paintOrder: "stroke fill", textShadow: "0 3px 10px rgba(0, 0, 0, 0.55)" };
}
