// What the preview shows at one moment of the video, from the export's own rules: the cursor, the click ring,
// the shortcut label and the picture's zoom.
import {
  cameraStateAt,
  cursorStateAt,
  shortcutOverlayOpacity,
  smoothCursorPath,
  formatShortcutLabel,
  ClickKind,
  type CameraPathSample,
  type InputOverlayTracks,
  type RecordingMetadata,
  type SmoothedCursorSample,
  type ZoomState,
} from "../export_rules";

export const CURSOR_SYNC_OFFSET_MS = 35;
export const RING_MIN_PX = 24;
export const RING_GROWTH_PX = 42;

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

export function previewTracks(metadata: RecordingMetadata, options: CursorOptions): PreviewTracks {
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
  ring: { x: number; y: number; diameter: number; opacity: number; right: boolean } | null;
  label: { text: string; opacity: number } | null;
  zoom: ZoomState;
}

export function previewFrame(tracks: PreviewTracks | null, cameraPath: readonly CameraPathSample[], options: CursorOptions, videoTime: number): PreviewFrame {
  const t = Math.max(0, videoTime + CURSOR_SYNC_OFFSET_MS / 1000);
  const zoom = cameraStateAt(videoTime, cameraPath);
  if (!tracks) return { t, frame: 0, cursor: null, ring: null, label: null, zoom };
  const frame = Math.round(t * Math.max(0, tracks.metadata.frame_rate));
  let cursor: PreviewFrame["cursor"] = null;
  if (!options.hidden && (tracks.path.length > 0 || tracks.metadata.events.length > 0)) {
    cursor = cursorStateAt(tracks.metadata, tracks.path, videoTime, frame, CURSOR_SYNC_OFFSET_MS);
  }
  const overlay = shortcutOverlayOpacity(tracks.overlay, t, options.clickEffect, options.shortcuts);
  const ring =
    overlay.clickKind === ClickKind.None
      ? null
      : {
          x: overlay.clickX,
          y: overlay.clickY,
          diameter: RING_MIN_PX + RING_GROWTH_PX * overlay.clickProgress,
          opacity: 1 - overlay.clickProgress,
          right: overlay.clickKind === ClickKind.Right,
        };
  const label = overlay.label === null ? null : { text: overlay.label, opacity: overlay.opacity };
  return { t, frame, cursor, ring, label, zoom };
}
