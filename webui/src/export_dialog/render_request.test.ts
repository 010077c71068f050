import { describe, expect, it } from "vitest";
import { newExportState, type ExportState } from "../editor/export_state";
import { buildRenderRequest } from "./render_request";

function documentFor(): ExportState {
  const doc = newExportState(9);
  return {
    ...doc,
    trim: { startMs: 250, endMs: 9000 },
    timeline: { cutsMs: [], removedSegments: [{ startMs: 1500, endMs: 4250 }], speedSegments: [{ startMs: 5000, endMs: 6000, rate: 2 }] },
    background: { ...doc.background, kind: "gradient", gradient: "linear-gradient(to right, #4facfe 0%, #00f2fe 100%)" },
    export: { format: "gif", fps: 60, quality: "best" },
    subtitles: { ...doc.subtitles, fontFamily: "serif" },
  };
}

const base = {
  projectFolder: "/p/project-1/",
  // As the back end names it: the page sends it as it is.
  inputVideo: "/mnt/p/project-1/raw.mp4",
  outputPath: "/home/u/Desktop/vireo_recording_2026-12-16T09-05-07-123.gif",
  metadata: { screen_width: 2560, screen_height: 1600 },
  document: documentFor(),
  transcript: null,
  cameraPath: [{ timestamp: 0, zoom: 1, x: 0.5, y: 0.5 }],
  volume: 5,
};

describe("buildRenderRequest", () => {
  it("sends every key in the program's order, times in seconds, the style section in snake case", () => {
    const request = buildRenderRequest(base);
    expect(Object.keys(request)).toEqual([
      "audio_volume",
      "input_video",
      "metadata_path",
      "output_path",
      "output_format",
      "output_width",
      "output_height",
      "render_cursor",
      "cursor_scale",
      "cursor_smoothing",
      "cursor_hide_when_idle",
      "click_effect",
      "click_sound",
      "show_shortcuts",
      "camera_path",
      "cursor_sync_offset",
      "style_config",
      "frame_rate",
      "export_quality",
      "trim_start",
      "trim_end",
      "removed_segments",
      "speed_segments",
      "subtitles",
      "subtitle_style",
    ]);
    expect(request.input_video).toBe("/mnt/p/project-1/raw.mp4");
    expect(request.metadata_path).toBe("/p/project-1");
    expect(request.cursor_sync_offset).toBe(35);
    expect([request.trim_start, request.trim_end]).toEqual([0.25, 9]);
    expect(request.removed_segments).toEqual([{ start: 1.5, end: 4.25 }]);
    expect(request.speed_segments).toEqual([{ start: 5, end: 6, rate: 2 }]);
    // A GIF keeps the stored rate and quality: the program ignores them for the GIF.
    expect([request.output_format, request.frame_rate, request.export_quality]).toEqual(["gif", 60, "best"]);
    expect(request.subtitles).toEqual([]);
    // The preview's own mapping: 1080p of a 2560 × 1600 screen, the gradient's colours and its keyword angle.
    expect([request.output_width, request.output_height]).toEqual([1728, 1080]);
    expect(request.style_config.background_kind).toBe("gradient");
    expect(request.style_config.gradient_angle).toBe(135);
    expect(request.subtitle_style).toEqual({
      enabled: true,
      preset: "outline",
      font_family: "serif",
      font_weight: 700,
      color: "#FFFFFF",
      font_size: 52,
      position: 0.84,
      line_height: 1.18,
      letter_spacing: 0,
      max_lines: 2,
      max_width: 0.86,
    });
  });

  it("sends the transcript's segments as cues", () => {
    const transcript = {
      schema_version: 1,
      engine_id: "whisper",
      model_name: "tiny",
      language: "en",
      created_at_ms: 1,
      source_name: "raw.mp4",
      segments: [{ id: "s1", start_ms: 100, end_ms: 900, text: "Hello" }],
    };
    expect(buildRenderRequest({ ...base, transcript }).subtitles).toEqual([{ id: "s1", start_ms: 100, end_ms: 900, text: "Hello" }]);
  });

  it("sends the editor's volume as the factor on the recorded sound: 5 keeps it as recorded", () => {
    const cases: [number, number][] = [
      [5, 1],
      [0, 0],
      [10, 2],
      [2.5, 0.5],
      [Number.NaN, 1],
    ];
    for (const [volume, gain] of cases) expect(buildRenderRequest({ ...base, volume }).audio_volume, `volume ${volume}`).toBe(gain);
  });
});

describe("the output size of the request", () => {
  const doc = newExportState(5, 1280, 800);
  it.each([
    ["the recording's screen", { screen_width: 2560, screen_height: 1600 }, "source", "1080p", [1728, 1080]],
    ["the canvas without metadata", null, "source", "720p", [1152, 720]],
    ["a 9:16 output", null, "9:16", "1080p", [1080, 1920]],
  ] as const)("uses %s", (_, metadata, aspectRatio, resolution, size) => {
    const document = { ...doc, canvas: { ...doc.canvas, aspectRatio, resolution } };
    const request = buildRenderRequest({ ...base, metadata, document });
    expect([request.output_width, request.output_height]).toEqual(size);
  });
});
