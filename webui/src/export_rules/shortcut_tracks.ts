// The click and shortcut-label tracks of a recording and what of them a frame shows, exactly as the export
// renders them (its event time base, not a guess from the video start delay).

import type { InputEvent, RecordingMetadata } from "./records";
import { clamp, f32, fmax, partitionPoint, saturatingU64, U64_MAX } from "./numeric";

export interface ClickMark {
  time: number; // source seconds
  x: number; // fraction of the recorded display
  y: number;
  right: boolean;
}

export interface ShortcutMark {
  label: string;
  start: number; // source seconds
  end: number;
}

export interface InputOverlayTracks {
  clicks: ClickMark[];
  shortcuts: ShortcutMark[];
}

export enum ClickKind {
  Left = 0,
  Right = 1,
  None = 2,
}

export interface OverlayFrameState {
  label: string | null;
  opacity: number;
  clickX: number;
  clickY: number;
  clickProgress: number;
  clickKind: ClickKind;
}

export const CLICK_EFFECT_SECONDS = 0.45;
export const SHORTCUT_SHOW_SECONDS = 1.25;
export const SHORTCUT_FADE_SECONDS = 0.25;

export interface ModifierEntry {
  name: string;
  left: number;
  right: number;
}

// The modifiers in the order a label names them, with their left and right keyboard usage codes.
export const MODIFIER_TABLE: readonly ModifierEntry[] = [
  { name: "CTRL", left: 0xe0, right: 0xe4 },
  { name: "SHIFT", left: 0xe1, right: 0xe5 },
  { name: "ALT", left: 0xe2, right: 0xe6 },
  { name: "CMD", left: 0xe3, right: 0xe7 },
];

const NANOS_PER_SECOND = 1e9;
// Stamps in a unit 125/3 times too small or too large show as a ratio of about 41.7 to the base.
const UNIT_RATIO = 125 / 3;
const UNIT_RATIO_LOW = 40;
const UNIT_RATIO_HIGH = 43;

const NAMED_KEYS: Readonly<Record<number, string>> = {
  0x27: "0",
  0x28: "ENTER",
  0x29: "ESC",
  0x2a: "DELETE",
  0x2b: "TAB",
  0x2c: "SPACE",
  0x2d: "-",
  0x2e: "=",
  0x2f: "[",
  0x30: "]",
  0x31: "\\",
  0x33: ";",
  0x34: "'",
  0x35: "`",
  0x36: ",",
  0x37: ".",
  0x38: "/",
  0x49: "INSERT",
  0x4a: "HOME",
  0x4b: "PAGE UP",
  0x4c: "FORWARD DELETE",
  0x4d: "END",
  0x4e: "PAGE DOWN",
  0x4f: "RIGHT",
  0x50: "LEFT",
  0x51: "DOWN",
  0x52: "UP",
};

export function isModifierCode(code: number): boolean {
  return code >= 0xe0 && code <= 0xe7;
}

// The label name of a USB HID keyboard usage, or null for a key that is never shown.
export function keyNameForCode(code: number): string | null {
  if (code >= 0x04 && code <= 0x1d) return String.fromCharCode(65 + code - 0x04);
  if (code >= 0x1e && code <= 0x26) return String(code - 0x1e + 1);
  if (code >= 0x3a && code <= 0x45) return `F${code - 0x3a + 1}`;
  for (const m of MODIFIER_TABLE) if (code === m.left || code === m.right) return m.name;
  return NAMED_KEYS[code] ?? null;
}

// The names of the table's entries with either code held, in table order (not press order).
export function heldModifierNames(table: readonly ModifierEntry[], held: ReadonlySet<number>): string[] {
  return table.filter((m) => held.has(m.left) || held.has(m.right)).map((m) => m.name);
}

export function formatShortcutLabel(metadata: RecordingMetadata): InputOverlayTracks {
  const durationNs = metadata.precise_duration != null ? saturatingU64(Math.ceil(fmax(metadata.precise_duration, 0) * NANOS_PER_SECOND)) : 0;
  let tMax = 0;
  let tMin = 0;
  if (metadata.events.length > 0) {
    tMax = metadata.events[0].timestamp_ns;
    tMin = tMax;
    for (const e of metadata.events) {
      tMax = Math.max(tMax, e.timestamp_ns);
      tMin = Math.min(tMin, e.timestamp_ns);
    }
  }
  const firstFrame = metadata.first_frame_pts ?? null;
  const rebase = firstFrame !== null || (durationNs !== 0 && Math.min(durationNs + 1e9, U64_MAX) < tMax);
  const base = firstFrame ?? tMin;
  const ratio = rebase && base !== 0 ? tMax / base : 0;
  const unitSwitch = ratio >= UNIT_RATIO_LOW && ratio < UNIT_RATIO_HIGH && base <= Math.floor(U64_MAX / 10);

  const s = f32(fmax(metadata.scale_factor, 0.001));
  const width = metadata.display_points_width > 0 ? f32(metadata.display_points_width) : f32(f32(Math.max(metadata.screen_width, 1)) / s);
  const height = metadata.display_points_height > 0 ? f32(metadata.display_points_height) : f32(f32(Math.max(metadata.screen_height, 1)) / s);
  const originX = f32(metadata.display_origin_x);
  const originY = f32(metadata.display_origin_y);

  const events: InputEvent[] = metadata.events
    .map((e, i) => ({ e, i }))
    .sort((a, b) => a.e.timestamp_ns - b.e.timestamp_ns || a.i - b.i)
    .map((x) => x.e);

  const tracks: InputOverlayTracks = { clicks: [], shortcuts: [] };
  const held = new Set<number>();
  for (const e of events) {
    let stamp = e.timestamp_ns;
    if (rebase) {
      if (unitSwitch && stamp > base * 10) {
        stamp = saturatingU64(stamp / UNIT_RATIO);
      } else if (stamp !== 0) {
        const back = base / stamp;
        if (back >= UNIT_RATIO_LOW && back < UNIT_RATIO_HIGH) stamp = saturatingU64(stamp * UNIT_RATIO);
      }
      stamp = stamp < base ? 0 : stamp - base;
    }
    const time = stamp / NANOS_PER_SECOND;
    const type = e.event_type;
    if (type === "LeftClick" || type === "RightClick") {
      tracks.clicks.push({
        time,
        x: f32(f32(f32(e.mouse_x) - originX) / width),
        y: f32(f32(f32(e.mouse_y) - originY) / height),
        right: type === "RightClick",
      });
    } else if (typeof type === "object" && "KeyDown" in type) {
      const code = type.KeyDown.keycode;
      if (isModifierCode(code)) {
        held.add(code);
        continue;
      }
      const key = keyNameForCode(code);
      if (key === null) continue;
      const names = heldModifierNames(MODIFIER_TABLE, held);
      if (names.length === 0) continue;
      tracks.shortcuts.push({ label: [...names, key].join(" + "), start: time, end: time + SHORTCUT_SHOW_SECONDS });
    } else if (typeof type === "object" && "KeyUp" in type) {
      if (isModifierCode(type.KeyUp.keycode)) held.delete(type.KeyUp.keycode);
    }
  }
  return tracks;
}

// The click effect and shortcut label visible at source time t.
export function shortcutOverlayOpacity(tracks: InputOverlayTracks, t: number, clickEffect: boolean, showShortcuts: boolean): OverlayFrameState {
  const state: OverlayFrameState = {
    label: null,
    opacity: 0,
    clickX: 0,
    clickY: 0,
    clickProgress: 0,
    clickKind: ClickKind.None,
  };
  if (clickEffect && tracks.clicks.length > 0) {
    const after = partitionPoint(tracks.clicks, (c) => c.time <= t);
    if (after > 0) {
      const click = tracks.clicks[after - 1];
      const age = t - click.time;
      if (age >= 0 && age <= CLICK_EFFECT_SECONDS) {
        state.clickKind = click.right ? ClickKind.Right : ClickKind.Left;
        state.clickX = click.x;
        state.clickY = click.y;
        state.clickProgress = f32(age / CLICK_EFFECT_SECONDS);
      }
    }
  }
  if (showShortcuts && tracks.shortcuts.length > 0) {
    const after = partitionPoint(tracks.shortcuts, (m) => m.start <= t);
    if (after > 0) {
      const mark = tracks.shortcuts[after - 1];
      if (t <= mark.end) {
        state.label = mark.label;
        state.opacity = t <= mark.end - SHORTCUT_FADE_SECONDS ? 1 : f32(clamp((mark.end - t) * 4, 0, 1));
      }
    }
  }
  return state;
}
