// The preview's zoom motion blur: nine taps of the video frame between the view a moment ago and now, drawn on
// a canvas over the picture while the view moves (never across a cut, never on a still view).
import { cameraStateAt, zoomMotionBlur, type CameraPathSample, type ZoomMotion } from "../export_rules";
import { cropBox, type CropFields } from "./preview_geometry";

export const BLUR_CANVAS_MAX_PX = 1920;
export const BLUR_TAPS = 9;

export function zoomBlurAt(path: readonly CameraPathSample[], t: number, enabled: boolean, strength: number | null | undefined): ZoomMotion | null {
  if (!enabled || path.length === 0) return null;
  const s = Math.min(1, Math.max(0, strength ?? 0.35));
  const motion = zoomMotionBlur(cameraStateAt(t, path), cameraStateAt(Math.max(0, t - s / 60), path), true);
  return motion.ratio === 1 && motion.x === 0 && motion.y === 0 ? null : motion;
}

// One tap's zoom and offset (fractions of the picture) at n = k / 8.
export function blurTap(motion: ZoomMotion, crop: CropFields, k: number): { zoom: number; ox: number; oy: number; alpha: number } {
  const n = k / (BLUR_TAPS - 1);
  const { cx, cy, cw, ch } = cropBox(crop);
  return {
    zoom: 1 + (motion.ratio - 1) * n,
    ox: (cx * (1 - motion.ratio) + motion.x * cw) * n,
    oy: (cy * (1 - motion.ratio) + motion.y * ch) * n,
    alpha: 1 / (k + 1),
  };
}

// Draws the taps; false when the video has no frame to draw.
export function drawZoomBlur(canvas: HTMLCanvasElement, video: HTMLVideoElement, motion: ZoomMotion, crop: CropFields): boolean {
  if (video.readyState < 2 || !video.videoWidth || !video.videoHeight) return false;
  const scale = Math.min(1, BLUR_CANVAS_MAX_PX / Math.max(video.videoWidth, video.videoHeight));
  const w = Math.max(1, Math.round(video.videoWidth * scale));
  const h = Math.max(1, Math.round(video.videoHeight * scale));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const context = canvas.getContext("2d");
  if (!context) return false;
  for (let k = 0; k < BLUR_TAPS; k++) {
    const tap = blurTap(motion, crop, k);
    context.globalAlpha = tap.alpha;
    context.drawImage(video, (-tap.ox * w) / tap.zoom, (-tap.oy * h) / tap.zoom, w / tap.zoom, h / tap.zoom);
  }
  context.globalAlpha = 1;
  return true;
}
