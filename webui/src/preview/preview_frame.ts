// What the preview shows at one moment of the video, from the export's own rules: the cursor, the click ring,
// the shortcut label and the picture's zoom.
import {
  cameraStateAt,
  cursorMotionBlur,
  cursorStateAt,
  shortcutOverlayOpacity,
  smoothCursorPath,
  formatShortcutLabel,
  ClickKind,
  type CameraPathSample,
  type CursorState,
  type InputOverlayTracks,
  type RecordingMetadata,
  type SmoothedCursorSample,
  type ZoomState,
} from "../export_rules";

export const CURSOR_SYNC_OFFSET_MS = 35;
// The click ring's radius as the export draws it: a share of the recorded picture's height, growing with the
// click's progress, so it zooms with the picture as the export's does.
export const RING_START_RADIUS = 0.008;
export const RING_GROWTH_RADIUS = 0.035;

export interface CursorOptions {
  hidden: boolean;
  size: number;
  smoothing: number;
  hideWhenIdle: boolean;
  clickEffect: boolean;
  clickSound: boolean;
  shortcuts: boolean;
}

// What stays the same from frame to frame: computed once per change of samples or options.
export interface PreviewTracks {
  metadata: RecordingMetadata;
  path: SmoothedCursorSample[];
  overlay: InputOverlayTracks;
}

export function previewTracks(metadata: RecordingMetadata, options: Pick<CursorOptions, "smoothing" | "hideWhenIdle">): PreviewTracks {
  return {
    metadata,
    path: smoothCursorPath(metadata.frame_events, metadata.frame_rate, options.smoothing, options.hideWhenIdle),
    overlay: formatShortcutLabel(metadata),
  };
}

export interface PreviewFrame {
  t: number;
  frame: number;
  cursor: { x: number; y: number; shape: number; opacity: number } | null;
  // The cursor's motion-blur vector (fractions of the picture, towards where it was a frame ago), or null.
  trail: { x: number; y: number } | null;
  ring: { x: number; y: number; radius: number; opacity: number; right: boolean } | null;
  label: { text: string; opacity: number } | null;
  zoom: ZoomState;
}

export interface MotionBlurOptions {
  enabled: boolean;
  strength: number;
}

export const DEFAULT_MOTION_BLUR_STRENGTH = 0.35;

// The style's motion-blur switch and strength as the preview reads them (0.35 when no strength is stored).
export function motionBlurOptions(style: { motion_blur?: boolean | null; motion_blur_strength?: number | null }): MotionBlurOptions {
  return { enabled: style.motion_blur === true, strength: style.motion_blur_strength ?? DEFAULT_MOTION_BLUR_STRENGTH };
}

const NO_BLUR: MotionBlurOptions = { enabled: false, strength: DEFAULT_MOTION_BLUR_STRENGTH };

export function previewFrame(
  tracks: PreviewTracks | null,
  cameraPath: readonly CameraPathSample[],
  options: CursorOptions,
  videoTime: number,
  blur: MotionBlurOptions = NO_BLUR,
): PreviewFrame {
  const t = Math.max(0, videoTime + CURSOR_SYNC_OFFSET_MS / 1000);
  const zoom = cameraStateAt(videoTime, cameraPath);
  if (!tracks) return { t, frame: 0, cursor: null, trail: null, ring: null, label: null, zoom };
  // The recording's rate as the export counts it: at least one frame a second.
  const rate = Math.max(1, tracks.metadata.frame_rate);
  const frame = Math.round(t * rate);
  let cursor: PreviewFrame["cursor"] = null;
  let trail: PreviewFrame["trail"] = null;
  if (!options.hidden && (tracks.path.length > 0 || tracks.metadata.events.length > 0)) {
    cursor = cursorStateAt(tracks.metadata, tracks.path, videoTime, frame, CURSOR_SYNC_OFFSET_MS);
    if (blur.enabled) trail = cursorTrail(tracks, videoTime, frame, rate, cursor, blur.strength);
  }
  const overlay = shortcutOverlayOpacity(tracks.overlay, t, options.clickEffect, options.shortcuts);
  const ring =
    overlay.clickKind === ClickKind.None
      ? null
      : {
          x: overlay.clickX,
          y: overlay.clickY,
          radius: RING_START_RADIUS + RING_GROWTH_RADIUS * overlay.clickProgress,
          opacity: 1 - overlay.clickProgress,
          right: overlay.clickKind === ClickKind.Right,
        };
  const label = overlay.label === null ? null : { text: overlay.label, opacity: overlay.opacity };
  return { t, frame, cursor, trail, ring, label, zoom };
}

// The export's cursor blur: the cursor one recording frame earlier, blurred only when it kept its shape and
// was visible; no vector for a still cursor or a jump.
function cursorTrail(tracks: PreviewTracks, videoTime: number, frame: number, rate: number, cursor: CursorState, strength: number): PreviewFrame["trail"] {
  const previous = cursorStateAt(tracks.metadata, tracks.path, Math.max(videoTime - 1 / rate, 0), frame === 0 ? 0 : frame - 1, CURSOR_SYNC_OFFSET_MS);
  const s = previous.shape === cursor.shape && previous.opacity > 0 ? strength : 0;
  const motion = cursorMotionBlur(cursor.x, cursor.y, previous.x, previous.y, rate, s);
  return motion.x === 0 && motion.y === 0 ? null : motion;
}

export const TRAIL_COPIES = 8;

// Offsets in px of the cursor box's own (unscaled) coordinates for the copies n = 1..8, each at n/8 of the
// vector and drawn over the running result at 1/(n+1): together the mean of the cursor and its eight copies.
// None when the offsets are too small to see.
export function trailCopies(trail: { x: number; y: number } | null, pictureWidth: number, pictureHeight: number, cursorScale: number): { dx: number; dy: number; opacity: number }[] {
  if (!trail) return [];
  const scale = cursorScale > 0 ? cursorScale : 1;
  const dx = (trail.x * pictureWidth) / scale;
  const dy = (trail.y * pictureHeight) / scale;
  if (!(Math.abs(dx) + Math.abs(dy) > 0.001)) return [];
  return Array.from({ length: TRAIL_COPIES }, (_, i) => {
    const n = i + 1;
    return { dx: (dx * n) / TRAIL_COPIES, dy: (dy * n) / TRAIL_COPIES, opacity: 1 / (n + 1) };
  });
}
