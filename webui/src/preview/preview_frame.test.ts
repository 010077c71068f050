import { describe, expect, it } from "vitest";
import { motionBlurOptions, previewFrame, previewTracks, trailCopies, type CursorOptions } from "./preview_frame";
import { cursorMotionBlur, cursorStateAt, shortcutOverlayOpacity, smoothCursorPath, formatShortcutLabel, type RecordingMetadata } from "../export_rules";

const options: CursorOptions = { hidden: false, size: 1.5, smoothing: 0.65, hideWhenIdle: true, clickEffect: true, clickSound: false, shortcuts: true };

// 3 s at 30 fps: the pointer walks right, a left click at 1 s and Ctrl+S at 2 s (relative stamps).
const metadata = {
  start_time_ns: 0,
  screen_width: 1920,
  screen_height: 1080,
  frame_rate: 30,
  scale_factor: 1,
  display_origin_x: 0,
  display_origin_y: 0,
  display_points_width: 1920,
  display_points_height: 1080,
  video_start_delay_ns: 0,
  precise_duration: 3,
  frame_events: Array.from({ length: 90 }, (_, i) => ({ frame_index: i, mouse_x: 100 + i * 10, mouse_y: 500, cursor_type: i > 60 ? "hand" : "arrow" })),
  events: [
    { timestamp_ns: 1e9, mouse_x: 400, mouse_y: 500, event_type: "LeftClick" },
    { timestamp_ns: 2e9, mouse_x: 700, mouse_y: 500, event_type: { KeyDown: { keycode: 224 } } },
    { timestamp_ns: 2.01e9, mouse_x: 700, mouse_y: 500, event_type: { KeyDown: { keycode: 22 } } },
  ],
} as unknown as RecordingMetadata;

describe("previewFrame", () => {
  const tracks = previewTracks(metadata, options);
  const path = smoothCursorPath(metadata.frame_events, 30, options.smoothing, options.hideWhenIdle);
  const labels = formatShortcutLabel(metadata);

  it.each([0, 0.5, 1.1, 1.3, 2.2, 3.1])("shows at %s s what the export's rules give", (time) => {
    const frame = previewFrame(tracks, [], options, time);
    const t = time + 0.035;
    expect(frame.t).toBeCloseTo(t, 9);
    expect(frame.frame).toBe(Math.round(t * 30));
    expect(frame.cursor).toEqual(cursorStateAt(metadata, path, time, Math.round(t * 30), 35));
    const overlay = shortcutOverlayOpacity(labels, t, true, true);
    expect(frame.label).toEqual(overlay.label === null ? null : { text: overlay.label, opacity: overlay.opacity });
    if (overlay.clickKind === 2) expect(frame.ring).toBeNull();
    else expect(frame.ring).toEqual({ x: overlay.clickX, y: overlay.clickY, radius: 0.008 + 0.035 * overlay.clickProgress, opacity: 1 - overlay.clickProgress, right: false });
  });

  it("rings a click for 0.45 s and labels Ctrl+S", () => {
    expect(previewFrame(tracks, [], options, 1.0)?.ring?.radius).toBeCloseTo(0.008 + 0.035 * (0.035 / 0.45), 6);
    expect(previewFrame(tracks, [], options, 1.5).ring).toBeNull();
    expect(previewFrame(tracks, [], options, 2.5).label).toEqual({ text: "CTRL + S", opacity: 1 });
  });

  it("draws no cursor when hidden, and no zoom without a camera path", () => {
    const frame = previewFrame(tracks, [], { ...options, hidden: true }, 1);
    expect(frame.cursor).toBeNull();
    expect(frame.zoom).toEqual({ scale: 1, offsetX: 0.5, offsetY: 0.5 });
  });
});

describe("cursor motion blur", () => {
  const tracks = previewTracks(metadata, options);
  const path = smoothCursorPath(metadata.frame_events, 30, options.smoothing, options.hideWhenIdle);
  const blur = { enabled: true, strength: 0.35 };

  it("blurs towards the cursor one recording frame earlier, with the export's factor", () => {
    const time = 1.2;
    const k = Math.round((time + 0.035) * 30);
    const now = cursorStateAt(metadata, path, time, k, 35);
    const before = cursorStateAt(metadata, path, time - 1 / 30, k - 1, 35);
    const frame = previewFrame(tracks, [], options, time, blur);
    expect(frame.trail).toEqual(cursorMotionBlur(now.x, now.y, before.x, before.y, 30, 0.35));
    expect(frame.trail!.x).toBeLessThan(0);
    expect(frame.trail!.y).toBe(0);
  });

  const still = { ...metadata, frame_events: metadata.frame_events.map((e) => ({ ...e, mouse_x: 300 })) } as RecordingMetadata;
  it.each([
    ["blur switched off", tracks, 1.2, { enabled: false, strength: 0.35 }],
    ["a strength of 0", tracks, 1.2, { enabled: true, strength: 0 }],
    ["the shape changing between the two frames", tracks, (61 - 0.5) / 30 - 0.035 + 0.01, blur],
    ["a cursor that stands still", previewTracks(still, options), 1.2, blur],
    ["a hidden cursor", tracks, 1.2, blur, { ...options, hidden: true }],
  ])("none for %s", (_, given, time, motion, cursor = options) => {
    expect(previewFrame(given, [], cursor, time, motion).trail).toBeNull();
  });

  it("reads the style's switch and strength, 0.35 when none is stored", () => {
    expect(motionBlurOptions({ motion_blur: true, motion_blur_strength: null })).toEqual({ enabled: true, strength: 0.35 });
    expect(motionBlurOptions({ motion_blur: false, motion_blur_strength: 0.8 })).toEqual({ enabled: false, strength: 0.8 });
  });

  it("spreads eight copies along the vector in the box's own pixels, each drawn lighter over the last", () => {
    const copies = trailCopies({ x: -0.01, y: 0.005 }, 1000, 600, 2);
    expect(copies).toHaveLength(8);
    expect(copies[0]).toEqual({ dx: (-5 * 1) / 8, dy: (1.5 * 1) / 8, opacity: 1 / 2 });
    expect(copies[7]).toEqual({ dx: -5, dy: 1.5, opacity: 1 / 9 });
    // The running mean: step n keeps n / (n + 1) of what was drawn, so every layer weighs 1 / 9 in the end.
    const weights = [1];
    for (const copy of copies) {
      for (let i = 0; i < weights.length; i++) weights[i] *= 1 - copy.opacity;
      weights.push(copy.opacity);
    }
    for (const weight of weights) expect(weight).toBeCloseTo(1 / 9, 12);
  });

  it.each([
    ["no vector", null, 1000],
    ["offsets too small to see", { x: 0.0000004, y: 0.0000004 }, 1000],
  ])("no copies for %s", (_, trail, width) => {
    expect(trailCopies(trail, width, width, 1)).toEqual([]);
  });
});
