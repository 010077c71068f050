// The exported picture's size for an aspect ratio and a resolution (the preview box keeps its ratio too).
import type { AspectRatio, Resolution } from "./export_state";

export interface Size {
  width: number;
  height: number;
}

const SHORT_SIDE: Partial<Record<Resolution, number>> = { "480p": 480, "720p": 720, "1080p": 1080, "4k": 2160 };

const even = (v: number) => Math.max(2, Math.floor(v / 2) * 2);

export function exportOutputSize(aspect: AspectRatio | string, resolution: Resolution | string, sourceWidth: number, sourceHeight: number): Size {
  if (aspect === "source" && resolution === "source") return { width: sourceWidth, height: sourceHeight };
  const short = SHORT_SIDE[resolution as Resolution] ?? Math.min(sourceWidth, sourceHeight);
  const long = Math.round((short * 16) / 9);
  const ratio = aspect === "source" ? sourceWidth / Math.max(1, sourceHeight) : aspect === "9:16" ? 9 / 16 : aspect === "1:1" ? 1 : aspect === "4:5" ? 4 / 5 : 16 / 9;
  const landscape = ratio >= 1;
  const h = Math.min(landscape ? short : long, (landscape ? long : short) / ratio);
  return { width: even(h * ratio), height: even(h) };
}
