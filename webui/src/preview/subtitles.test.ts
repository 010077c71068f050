import { describe, expect, it } from "vitest";
import { activeSubtitleAt, subtitleCss } from "./subtitles";
import { newExportState } from "../editor/export_state";
import type { TranscriptDocument } from "../shell/commands";

const transcript = {
  schema_version: 1,
  engine_id: "whisper_cpp",
  model_name: "tiny",
  language: "zh",
  created_at_ms: 0,
  source_name: "raw.mp4",
  segments: [
    { id: "a", start_ms: 1000, end_ms: 3000, text: "first" },
    { id: "b", start_ms: 2000, end_ms: 4000, text: "second" },
    { id: "blank", start_ms: 4000, end_ms: 5000, text: "   " },
    { id: "c", start_ms: 4500, end_ms: 6000, text: "third" },
  ],
} as TranscriptDocument;

describe("activeSubtitleAt", () => {
  it.each([
    [0.5, null],
    [2.5, "a"],
    [3, "b"],
    [4.2, null],
    [4.6, "c"],
    [6, null],
    [Number.NaN, null],
  ])("at %s s shows %s", (time, id) => {
    expect(activeSubtitleAt(transcript, time)?.id ?? null).toBe(id);
  });

  it("shows nothing without a transcript", () => {
    expect(activeSubtitleAt(null, 2)).toBeNull();
  });
});

describe("subtitleCss", () => {
  const style = newExportState(5).subtitles;
  it("draws a stored size of 30 at 32 / 10.8 of the smaller side", () => {
    expect(subtitleCss({ ...style, fontSize: 30 }).fontSize).toBe(`${32 / 10.8}cqmin`);
  });
  it.each([
    ["outline", { WebkitTextStroke: "0.075em rgba(0, 0, 0, 0.92)", textShadow: "0 3px 10px rgba(0, 0, 0, 0.55)" }],
    ["clean", { textShadow: "0 2px 10px rgba(0, 0, 0, 0.92)" }],
    ["boxed", { background: "rgba(10, 10, 13, 0.82)", padding: "0.28em 0.65em" }],
  ] as const)("preset %s", (preset, expected) => {
    expect(subtitleCss({ ...style, preset })).toMatchObject(expected);
  });
  it("clamps the place, lines and colour", () => {
    const css = subtitleCss({ ...style, position: 0.2, maxLines: 5 as 3, color: "#abc", fontFamily: "serif", letterSpacing: 1 });
    expect(parseFloat(String(css.top))).toBeCloseTo(55, 9);
    expect(css).toMatchObject({ WebkitLineClamp: 3, color: "#FFFFFF", letterSpacing: "0.2em" });
    expect(String(css.fontFamily)).toMatch(/serif$/);
  });
});
