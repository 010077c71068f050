// Where the preview draws things: the picture's crop and zoom transform, the background gradient laid as the
// compositor lays it, the cursor's hot spot, and the frame's padding and shadow.
import type { ZoomState } from "../export_rules";
import type { Rgb } from "./style_config";

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export interface CropFields {
  crop_x?: number | null;
  crop_y?: number | null;
  crop_width?: number | null;
  crop_height?: number | null;
}

// The crop as the preview draws it: each side 0.1..1, inside the picture.
export function cropBox(crop: CropFields): { cx: number; cy: number; cw: number; ch: number } {
  const cw = clamp(crop.crop_width || 1, 0.1, 1);
  const ch = clamp(crop.crop_height || 1, 0.1, 1);
  return { cw, ch, cx: clamp(crop.crop_x || 0, 0, 1 - cw), cy: clamp(crop.crop_y || 0, 0, 1 - ch) };
}

// The point of the picture at the view's centre, in 0..1 of the picture.
export function viewCentre(zoom: ZoomState, crop: CropFields): { px: number; py: number; scale: number } {
  const { cx, cy, cw, ch } = cropBox(crop);
  const scale = zoom.scale > 1 ? zoom.scale : 1;
  const x = scale > 1 ? zoom.offsetX : 0.5;
  const y = scale > 1 ? zoom.offsetY : 0.5;
  return { px: cx + cw * x, py: cy + ch * y, scale };
}

// The picture's transform (origin at its top-left corner) for a zoom state and the crop.
export function pictureTransform(zoom: ZoomState, crop: CropFields): string {
  const { cw, ch } = cropBox(crop);
  const { px, py, scale } = viewCentre(zoom, crop);
  const sx = scale / cw;
  const sy = scale / ch;
  return `scale(${sx}, ${sy}) translate(${(0.5 / sx - px) * 100}%, ${(0.5 / sy - py) * 100}%)`;
}

export interface GradientLayout {
  angle: number; // CSS degrees
  fromStop: number; // percent along the CSS gradient line
  toStop: number;
}

// The compositor mixes by dot(uv - 0.5, (cos r, sin r)) + 0.5 in the frame's 0..1 coordinates (0 degrees runs
// left to right, 90 top to bottom), turned at time x speed x 45 degrees when animated. In a W x H box its lines
// of equal colour are normal to (cos r / W, sin r / H); CSS measures its angle from the top, clockwise, and its
// stops along a line that spans the box's corners, so the stops move in from 0 % and 100 % to keep the mix.
export function gradientLayout(angleDeg: number, width: number, height: number, timeSeconds = 0, speed = 0, animated = false): GradientLayout {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const r = ((angleDeg + (animated ? timeSeconds * speed * 45 : 0)) * Math.PI) / 180;
  const nx = Math.cos(r) / w;
  const ny = Math.sin(r) / h;
  const length = Math.hypot(nx, ny);
  const theta = Math.atan2(nx, -ny);
  const line = Math.abs(w * Math.sin(theta)) + Math.abs(h * Math.cos(theta));
  const half = 50 / (length * line);
  return { angle: (theta * 180) / Math.PI, fromStop: 50 - half, toStop: 50 + half };
}

const rgb = (c: Rgb) => `rgb(${c.map((v) => Math.round(clamp(v, 0, 1) * 255)).join(", ")})`;

export function gradientCss(from: Rgb, to: Rgb, layout: GradientLayout): string {
  return `linear-gradient(${layout.angle}deg, ${rgb(from)} ${layout.fromStop}%, ${rgb(to)} ${layout.toStop}%)`;
}

export function colourCss(c: Rgb): string {
  return rgb(c);
}

// The mix factor a CSS gradient of this layout shows at a point of the box (0..1 coordinates): what the
// compositor's rule must equal there.
export function cssGradientMix(layout: GradientLayout, u: number, v: number, width: number, height: number): number {
  const theta = (layout.angle * Math.PI) / 180;
  const dx = Math.sin(theta);
  const dy = -Math.cos(theta);
  const line = Math.abs(width * dx) + Math.abs(height * dy);
  const along = ((u - 0.5) * width * dx + (v - 0.5) * height * dy) / line + 0.5;
  return clamp((along * 100 - layout.fromStop) / (layout.toStop - layout.fromStop), 0, 1);
}

// Hot spots of the 40 px cursor box, by shape number (0 arrow, 1 hand, 2 i-beam).
export const CURSOR_BOX_PX = 40;
export const CURSOR_HOTSPOT: readonly [number, number][] = [
  [-10, -2],
  [-11, -3],
  [-20, -20],
];

// Padding as a percentage rounded to two decimals; the shadow of intensity s.
export function paddingPercent(padding: number): number {
  return Math.round(clamp(padding, 0, 1) * 10000) / 100;
}

// The export darkens the background around the picture by the intensity at its edge, fading smoothly to
// nothing at 14 % of the picture's size. A box shadow spread by half that reach and blurred by about half of it
// (a Gaussian of sigma 0.27 reach) follows that fade within a few per cent; it is sized by the picture's height.
export const SHADOW_REACH = 0.14;
export function frameShadow(shadow: number, frameHeightPx: number): string {
  const s = clamp(shadow, 0, 1);
  if (s === 0 || !(frameHeightPx > 0)) return "none";
  const reach = SHADOW_REACH * frameHeightPx;
  return `0 0 ${Math.round(reach * 0.53)}px ${Math.round(reach / 2)}px rgba(0, 0, 0, ${s})`;
}

// The picture's corners as the export rounds them: the radius is a share of the output's shorter side, taken
// of the picture's width across and of its height down (so a wide picture's corner is a flat ellipse), which
// is what a CSS percentage radius draws. The box's own corners stay square, as the exported frame's are.
export function pictureCornerRadius(cornerRadiusPx: number, output: { width: number; height: number }): string {
  const share = clamp(cornerRadiusPx / Math.max(1, Math.min(output.width, output.height)), 0, 0.5);
  return `${Math.round(share * 1e6) / 1e4}%`;
}

// The largest box of the ratio inside the space.
export function fitBox(ratio: number, width: number, height: number): { width: number; height: number } {
  const r = ratio > 0 && Number.isFinite(ratio) ? ratio : 16 / 9;
  return width / Math.max(1, height) > r ? { width: height * r, height } : { width, height: width / r };
}
