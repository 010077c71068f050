// The shared vectors of the export rules, evaluated in the front end: the same named cases the C++ tests
// read. A case is {name, fn, input, expect}; evaluating fn on input must give expect, numbers within
// PARITY_TOLERANCE (relative above 1), everything else equal, only the keys present in expect compared.

import type { CameraPathSample, FrameEvent, InputEvent, RecordingMetadata } from "./records";
import { buildExportTimeline, outputTimeOf, sourceTimeAt, timelineDuration, timelineFrameCount } from "./timeline";
import { cursorStateAt, smoothCursorPath, type SmoothedCursorSample } from "./cursor_path";
import { cameraStateAt, type ZoomState } from "./camera_state";
import { cursorMotionBlur, cursorMotionFactor, zoomMotionBlur } from "./motion_blur";
import { formatShortcutLabel, heldModifierNames, keyNameForCode, MODIFIER_TABLE, shortcutOverlayOpacity } from "./shortcut_tracks";

export const PARITY_FILES = ["timeline.json", "cursor.json", "camera.json", "shortcuts.json", "motion.json"] as const;
export const PARITY_TOLERANCE = 1e-6;

export interface ParityCase {
  name: string;
  fn: string;
  input: Record<string, unknown>;
  expect: unknown;
}

// The vectors are trusted test data; their inputs are read loosely, with the records' defaults.
type Loose = any;

function metadataOf(m: Loose): RecordingMetadata {
  return {
    start_time_ns: m.start_time_ns ?? 0,
    screen_width: m.screen_width ?? 0,
    screen_height: m.screen_height ?? 0,
    frame_rate: m.frame_rate ?? 0,
    scale_factor: m.scale_factor ?? 1,
    display_origin_x: m.display_origin_x ?? 0,
    display_origin_y: m.display_origin_y ?? 0,
    display_points_width: m.display_points_width ?? 0,
    display_points_height: m.display_points_height ?? 0,
    video_start_delay_ns: m.video_start_delay_ns ?? 0,
    precise_duration: m.precise_duration ?? null,
    first_frame_pts: m.first_frame_pts ?? undefined,
    events: (m.events ?? []).map((e: Loose): InputEvent => ({
      timestamp_ns: e.timestamp_ns,
      mouse_x: e.mouse_x ?? 0,
      mouse_y: e.mouse_y ?? 0,
      event_type: e.event_type,
    })),
    frame_events: (m.frame_events ?? []) as FrameEvent[],
  };
}

function sampleJson(s: SmoothedCursorSample) {
  return { frame_index: s.frameIndex, x: s.x, y: s.y, opacity: s.opacity, shape: s.shape };
}

function zoomOf(z: Loose): ZoomState {
  return { scale: z.scale ?? 1, offsetX: z.offset_x ?? 0.5, offsetY: z.offset_y ?? 0.5 };
}

const RULES: Record<string, (input: Loose) => unknown> = {
  timeline(input) {
    const t = buildExportTimeline(input.trim_start, input.trim_end, input.removed ?? [], input.speed ?? []);
    return {
      segments: t.map((s) => ({ start: s.start, end: s.end, speed: s.speed })),
      duration: timelineDuration(t),
      frames: timelineFrameCount(t, input.frame_rate ?? 60),
      source_time_at: (input.output_times ?? []).map((v: number) => sourceTimeAt(v, t)),
      output_time_of: (input.source_times ?? []).map((v: number) => outputTimeOf(v, t)),
    };
  },
  smooth_cursor_path(input) {
    const path = smoothCursorPath(input.frame_events, input.frame_rate, input.smoothing, input.hide_when_idle ?? false);
    const wanted: Set<number> | null = input.report_frames ? new Set(input.report_frames) : null;
    return { samples: path.filter((s) => wanted === null || wanted.has(s.frameIndex)).map(sampleJson) };
  },
  cursor_state_at(input) {
    const md = metadataOf(input.metadata);
    const path = smoothCursorPath(md.frame_events, md.frame_rate, input.smoothing ?? 0, input.hide_when_idle ?? false);
    return {
      states: input.queries.map((q: Loose) => {
        const c = cursorStateAt(md, path, q.t, q.k ?? 0, q.offset_ms ?? 0);
        return { x: c.x, y: c.y, shape: c.shape, opacity: c.opacity };
      }),
    };
  },
  camera_state_at(input) {
    const path = (input.path ?? []) as CameraPathSample[];
    return {
      states: input.times.map((t: number) => {
        const z = cameraStateAt(t, path);
        return { scale: z.scale, offset_x: z.offsetX, offset_y: z.offsetY };
      }),
    };
  },
  format_shortcut_label(input) {
    return formatShortcutLabel(metadataOf(input.metadata));
  },
  shortcut_overlay_opacity(input) {
    const tracks = formatShortcutLabel(metadataOf(input.metadata));
    return {
      frames: input.times.map((t: number) => {
        const f = shortcutOverlayOpacity(tracks, t, input.click_effect ?? true, input.show_shortcuts ?? true);
        return {
          label: f.label,
          opacity: f.label === null ? 0 : f.opacity,
          click_kind: f.clickKind,
          click_progress: f.clickProgress,
          click_x: f.clickX,
          click_y: f.clickY,
        };
      }),
    };
  },
  key_name_for_code(input) {
    return { names: input.codes.map((c: number) => keyNameForCode(c)) };
  },
  held_modifier_names(input) {
    return { names: heldModifierNames(MODIFIER_TABLE, new Set<number>(input.held)) };
  },
  zoom_motion_blur(input) {
    return zoomMotionBlur(zoomOf(input.current), zoomOf(input.previous), input.enabled ?? true);
  },
  cursor_motion_blur(input) {
    const [cx, cy] = input.current;
    const [px, py] = input.previous;
    return {
      k: cursorMotionFactor(cx, cy, px, py, input.fps, input.strength),
      ...cursorMotionBlur(cx, cy, px, py, input.fps, input.strength),
    };
  },
};

export function evaluateParityCase(fn: string, input: Record<string, unknown>): unknown {
  const rule = RULES[fn];
  if (!rule) throw new Error(`unknown rule "${fn}"`);
  return rule(input);
}

// Empty when actual matches expected, else where and how they differ.
export function parityMismatch(expected: unknown, actual: unknown, where = "value"): string {
  if (typeof expected === "number" && typeof actual === "number") {
    return Math.abs(actual - expected) <= PARITY_TOLERANCE * Math.max(1, Math.abs(expected)) ? "" : `${where}: ${actual} != ${expected}`;
  }
  if (Array.isArray(expected) && Array.isArray(actual)) {
    if (expected.length !== actual.length) return `${where}: ${actual.length} items != ${expected.length}`;
    for (let i = 0; i < expected.length; i++) {
      const m = parityMismatch(expected[i], actual[i], `${where}[${i}]`);
      if (m) return m;
    }
    return "";
  }
  if (isObject(expected) && isObject(actual)) {
    for (const [key, value] of Object.entries(expected)) {
      const next = where === "value" ? key : `${where}.${key}`;
      if (!(key in actual)) return `${next}: missing`;
      const m = parityMismatch(value, actual[key], next);
      if (m) return m;
    }
    return "";
  }
  return expected === actual ? "" : `${where}: ${JSON.stringify(actual)} != ${JSON.stringify(expected)}`;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
