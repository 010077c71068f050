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

// One drawImage of a tap: a source rectangle of the video frame onto a rectangle of the canvas.
export interface TapDraw {
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  dx: number;
  dy: number;
  dw: number;
  dh: number;
}

// Below this many canvas pixels a border is not worth a draw.
const MIN_BORDER_PX = 0.01;

// The draws of one tap on a w x h canvas from a vw x vh frame: the frame itself, then, where it leaves the
// canvas uncovered, its edge columns and rows stretched out to the canvas's sides and its corner pixels into
// the corners, as a sampler that clamps at the edge would show them.
export function tapDraws(tap: { zoom: number; ox: number; oy: number }, w: number, h: number, vw: number, vh: number): TapDraw[] {
  const x0 = (0 - tap.ox * w) / tap.zoom;
  const y0 = (0 - tap.oy * h) / tap.zoom;
  const x1 = x0 + w / tap.zoom;
  const y1 = y0 + h / tap.zoom;
  const draws: TapDraw[] = [{ sx: 0, sy: 0, sw: vw, sh: vh, dx: x0, dy: y0, dw: x1 - x0, dh: y1 - y0 }];
  // Columns: left of the frame, the frame, right of it; rows likewise. Each uncovered cell takes the frame's
  // pixels on its side: a column, a row or a corner pixel.
  const columns = [
    { from: 0, to: Math.min(x0, w), sx: 0, sw: 1 },
    { from: Math.max(x0, 0), to: Math.min(x1, w), sx: 0, sw: vw },
    { from: Math.max(x1, 0), to: w, sx: vw - 1, sw: 1 },
  ];
  const rows = [
    { from: 0, to: Math.min(y0, h), sy: 0, sh: 1 },
    { from: Math.max(y0, 0), to: Math.min(y1, h), sy: 0, sh: vh },
    { from: Math.max(y1, 0), to: h, sy: vh - 1, sh: 1 },
  ];
  for (let c = 0; c < 3; c++) {
    for (let r = 0; r < 3; r++) {
      if (c === 1 && r === 1) continue;
      const column = columns[c];
      const row = rows[r];
      if (column.to - column.from < MIN_BORDER_PX || row.to - row.from < MIN_BORDER_PX) continue;
      // The middle cell's source follows the part of the frame that lies on the canvas.
      const sx = c === 1 ? ((column.from - x0) / (x1 - x0)) * vw : column.sx;
      const sw = c === 1 ? ((column.to - column.from) / (x1 - x0)) * vw : column.sw;
      const sy = r === 1 ? ((row.from - y0) / (y1 - y0)) * vh : row.sy;
      const sh = r === 1 ? ((row.to - row.from) / (y1 - y0)) * vh : row.sh;
      draws.push({ sx, sy, sw: Math.max(sw, 1), sh: Math.max(sh, 1), dx: column.from, dy: row.from, dw: column.to - column.from, dh: row.to - row.from });
    }
  }
  return draws;
}

// The blur canvas's size for a video frame: at most `cap` px on its longer side.
export function blurCanvasSize(videoWidth: number, videoHeight: number, cap = BLUR_CANVAS_MAX_PX): { width: number; height: number } {
  const scale = Math.min(1, cap / Math.max(videoWidth, videoHeight));
  return { width: Math.max(1, Math.round(videoWidth * scale)), height: Math.max(1, Math.round(videoHeight * scale)) };
}

// The cap for a blur canvas: the element may ask for a smaller one (data-max-side), as a measurement of the
// canvas's cost does; never a larger one.
export function blurCanvasCap(canvas: { dataset: DOMStringMap }): number {
  const own = Number(canvas.dataset.maxSide);
  return Number.isFinite(own) && own >= 1 ? Math.min(own, BLUR_CANVAS_MAX_PX) : BLUR_CANVAS_MAX_PX;
}

// The video frame at the blur canvas's size, one per blur canvas. The taps are drawn from this copy: in a
// software-rendered webview every drawImage of a <video> converts its whole current frame again, and a blurred
// frame draws up to nine pieces of each of nine taps.
const frameCopies = new WeakMap<HTMLCanvasElement, HTMLCanvasElement>();

function frameCopy(canvas: HTMLCanvasElement, video: HTMLVideoElement, w: number, h: number): HTMLCanvasElement | null {
  let copy = frameCopies.get(canvas);
  if (!copy) {
    copy = canvas.ownerDocument.createElement("canvas");
    frameCopies.set(canvas, copy);
  }
  if (copy.width !== w) copy.width = w;
  if (copy.height !== h) copy.height = h;
  const context = copy.getContext("2d");
  if (!context) return null;
  context.drawImage(video, 0, 0, w, h);
  return copy;
}

// Draws the taps; false when the video has no frame to draw.
export function drawZoomBlur(canvas: HTMLCanvasElement, video: HTMLVideoElement, motion: ZoomMotion, crop: CropFields, cap = BLUR_CANVAS_MAX_PX): boolean {
  const vw = video.videoWidth;
  const vh = video.videoHeight;
  if (video.readyState < 2 || !vw || !vh) return false;
  const { width: w, height: h } = blurCanvasSize(vw, vh, cap);
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const context = canvas.getContext("2d");
  if (!context) return false;
  const frame = frameCopy(canvas, video, w, h);
  if (!frame) return false;
  for (let k = 0; k < BLUR_TAPS; k++) {
    const tap = blurTap(motion, crop, k);
    context.globalAlpha = tap.alpha;
    for (const d of tapDraws(tap, w, h, w, h)) context.drawImage(frame, d.sx, d.sy, d.sw, d.sh, d.dx, d.dy, d.dw, d.dh);
  }
  context.globalAlpha = 1;
  return true;
}
