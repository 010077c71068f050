import { describe, expect, it } from "vitest";
import { editorStateToSave, loadEditorState, newExportState } from "./export_state";

const defaults = newExportState(12, 2560, 1600);

describe("newExportState", () => {
  it("holds the defaults of a new document for the duration and source size", () => {
    expect(defaults.trim).toEqual({ startMs: 0, endMs: 12000 });
    expect(defaults.canvas).toEqual({ aspectRatio: "source", resolution: "1080p", width: 2560, height: 1600, crop: { x: 0, y: 0, width: 1, height: 1 } });
    expect(defaults.background).toMatchObject({ kind: "image", color: "#000000", gradientAnimated: false, gradientSpeed: 0.15, imageFit: "cover" });
    expect(defaults.background.imageDataUrl).toBeTruthy();
    expect(defaults.background.blurAmount).toBeUndefined();
    expect(defaults.layout).toEqual({ motionBlur: false, motionBlurStrength: 0.35, padding: 0.05, cornerRadius: 12, shadow: "none", shadowIntensity: 0, scale: 1 });
    expect(defaults.cursor).toEqual({ visible: true, scale: 1.5, smoothing: 0.65, hideWhenIdle: true, clickEffect: true, clickSound: false, showShortcuts: true });
    expect(defaults.export).toEqual({ format: "mp4", fps: 30, quality: "high" });
    expect(defaults.camera).toEqual({ enabled: true, x: 0.75, y: 0.7, scale: 0.18, radius: 0.08 });
    expect(defaults.subtitles).toEqual({
      enabled: true,
      preset: "outline",
      fontFamily: "sans",
      fontWeight: 700,
      color: "#FFFFFF",
      fontSize: 52,
      position: 0.84,
      lineHeight: 1.18,
      letterSpacing: 0,
      maxLines: 2,
      maxWidth: 0.86,
    });
    expect(newExportState(3).canvas).toMatchObject({ width: 1920, height: 1080 });
    expect(newExportState(-2).trim.endMs).toBe(0);
  });
});

describe("loadEditorState", () => {
  it.each([
    ["null", null],
    ["a number", 7],
    ["an empty object", {}],
    ["an array", [1, 2]],
    ["an exportState that is not an object", { exportState: "x" }],
  ])("opens %s with the defaults and volume 5", (_, stored) => {
    expect(loadEditorState(stored, defaults)).toEqual({ exportState: defaults, volume: 5 });
  });

  const subtitleCases: [string, Record<string, unknown>, Record<string, unknown>][] = [
    ["a lower-case colour is upper-cased", { color: "#a1b2c3" }, { color: "#A1B2C3" }],
    ["a three-digit colour is the default", { color: "#abc" }, { color: "#FFFFFF" }],
    ["a size of 120 is 80", { fontSize: 120 }, { fontSize: 80 }],
    ["a size of 10 is 32", { fontSize: 10 }, { fontSize: 32 }],
    ["weight 600 is 700", { fontWeight: 600 }, { fontWeight: 700 }],
    ["weight 900 stays", { fontWeight: 900 }, { fontWeight: 900 }],
    ["an unknown family is sans", { fontFamily: "mono" }, { fontFamily: "sans" }],
    ["maxLines 4 is 2", { maxLines: 4 }, { maxLines: 2 }],
    ["a non-finite position is the default", { position: "low" }, { position: 0.84 }],
    ["the other ranges clamp", { lineHeight: 3, letterSpacing: -1, maxWidth: 0.1 }, { lineHeight: 1.6, letterSpacing: -0.04, maxWidth: 0.55 }],
  ];
  it.each(subtitleCases)("subtitles: %s", (_, stored, expected) => {
    const loaded = loadEditorState({ exportState: { subtitles: stored } }, defaults);
    expect(loaded.exportState.subtitles).toEqual({ ...defaults.subtitles, ...expected });
  });

  it.each([
    [12, 10],
    [-1, 0],
    [7.5, 7.5],
    ["7", 5],
    [Number.NaN, 5],
  ])("stored volume %s loads as %s", (volume, expected) => {
    expect(loadEditorState({ volume }, defaults).volume).toBe(expected);
  });

  it("lays each stored section over its defaults, the crop too, and keeps what is not a section", () => {
    const loaded = loadEditorState(
      {
        exportState: {
          trim: { endMs: 9000 },
          timeline: { cutsMs: [4000] },
          canvas: { aspectRatio: "9:16", crop: { x: 0.2 } },
          background: { kind: "solid", color: "#112233" },
          cursor: "broken",
          layout: { padding: 0.1 },
        },
        volume: 3,
      },
      defaults,
    );
    const doc = loaded.exportState;
    expect(doc.trim).toEqual({ startMs: 0, endMs: 9000 });
    expect(doc.timeline).toEqual({ cutsMs: [4000], removedSegments: [], speedSegments: [] });
    expect(doc.canvas).toEqual({ ...defaults.canvas, aspectRatio: "9:16", crop: { x: 0.2, y: 0, width: 1, height: 1 } });
    expect(doc.background).toEqual({ ...defaults.background, kind: "solid", color: "#112233" });
    expect(doc.cursor).toEqual(defaults.cursor);
    expect(doc.layout).toEqual({ ...defaults.layout, padding: 0.1 });
    expect(loaded.volume).toBe(3);
  });

  it("does not share objects with the defaults", () => {
    const loaded = loadEditorState({}, defaults);
    loaded.exportState.timeline.cutsMs.push(1);
    expect(defaults.timeline.cutsMs).toEqual([]);
  });
});

describe("editorStateToSave", () => {
  it("carries the document and the volume clamped to 0..10", () => {
    expect(editorStateToSave(defaults, 14)).toEqual({ exportState: defaults, volume: 10 });
    expect(editorStateToSave(defaults, 2.5).volume).toBe(2.5);
  });
});
