// The crop frame's rules: a rectangle of fractions of the picture, each side at least 0.18, inside the picture.
import type { CropRect } from "../editor/export_state";

export const MIN_CROP_SIDE = 0.18;
export type Corner = "nw" | "ne" | "sw" | "se";

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const finiteOr = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

export function clampCrop(rect: CropRect): CropRect {
  const width = clamp(finiteOr(rect.width, 1), MIN_CROP_SIDE, 1);
  const height = clamp(finiteOr(rect.height, 1), MIN_CROP_SIDE, 1);
  return {
    x: clamp(finiteOr(rect.x, 0), 0, 1 - width),
    y: clamp(finiteOr(rect.y, 0), 0, 1 - height),
    width,
    height,
  };
}

export function moveCrop(start: CropRect, dx: number, dy: number): CropRect {
  return clampCrop({ ...start, x: start.x + dx, y: start.y + dy });
}

// Resizing from a corner keeps the opposite corner where it was.
export function resizeCrop(start: CropRect, corner: Corner, dx: number, dy: number): CropRect {
  const west = corner === "nw" || corner === "sw";
  const north = corner === "nw" || corner === "ne";
  const width = clamp(start.width + (west ? -dx : dx), MIN_CROP_SIDE, 1);
  const height = clamp(start.height + (north ? -dy : dy), MIN_CROP_SIDE, 1);
  return clampCrop({
    x: west ? start.x + start.width - width : start.x,
    y: north ? start.y + start.height - height : start.y,
    width,
    height,
  });
}
